/*
 * Lists the .XXJ files of each region folder and keeps the file chosen for each region.
 * FillFileCombos fills both arrays through ListInfoPriceFiles, and ChosenText and KeepTypedFile
 * work on the current region, clamped to the known regions.
 */
#include "libraries/info_price_choice.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QString>
#include <algorithm>

#include "platform/paths.h"
#include "platform/text.h"

std::vector<std::string> ListInfoPriceFiles(const std::string& infoPriceDir, const std::string& region)
{
    std::vector<std::string> names;
    // The folder is matched by name in any letter case; an empty result means no such folder.
    const std::string folder = FindFileNoCase(infoPriceDir, region);
    if (folder.empty()) return names;
    const QDir dir(QString::fromStdString(folder));
    QStringList found;
    // Hidden and system files count too. A name must be longer than four characters, so ".XXJ"
    // alone is left out and "a.xxj" is kept.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.size() > 4 && name.right(4).compare(QLatin1String(".XXJ"), Qt::CaseInsensitive) == 0)
            found << name;
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    for (const QString& name : found) names.push_back(name.toStdString());
    return names;
}

void CInfoPriceFileChoice::FillFileCombos(const std::string& infoPriceDir)
{
    for (int i = 0; i < kRegionCount; ++i) {
        m_files[i] = ListInfoPriceFiles(infoPriceDir, kInfoPriceRegions[i]);
        // The default is the last file in collation order.
        m_strFiles[i] = m_files[i].empty() ? std::string() : m_files[i].back();
    }
}

std::string CInfoPriceFileChoice::ChosenText() const
{
    // A region out of range is clamped, so -1 shows region 0.
    const int region = std::clamp(m_nRegion, 0, kRegionCount - 1);
    return std::string(kInfoPriceRegions[region]) + "\\" + m_strFiles[region];
}

bool CInfoPriceFileChoice::KeepTypedFile(std::string* message)
{
    const auto region = static_cast<std::size_t>(std::clamp(m_nRegion, 0, kRegionCount - 1));
    const std::vector<std::string>& listed = m_files[region];
    std::string& file = m_strFiles[region];
    // A listed file is kept without the typed-text check.
    if (std::find(listed.begin(), listed.end(), file) != listed.end()) return true;
    // A file name is never written otherwise: it would name another file.
    const TypedTextCheck check = CheckTypedText(file, false);
    if (check.accepted) return true;
    *message = check.message;
    // On refusal the typed name becomes the region's last listed file, or empty when none is
    // listed.
    file = listed.empty() ? std::string() : listed.back();
    return false;
}
