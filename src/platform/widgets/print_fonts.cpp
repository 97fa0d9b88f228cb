/*
 * Maps the face names of grid font specs to installed font families, keeping each answer in a
 * cache, and builds a pixel-sized QFont with the spec's style flags for printing and page drawing.
 */
#include "platform/widgets/print_fonts.h"

#include <QFontDatabase>
#include <algorithm>
#include <QHash>
#include <cstdlib>

namespace {

constexpr const char* kSerifCjk = "AR PL UMing CN";
constexpr const char* kFallback = "WenQuanYi Micro Hei";
constexpr int kDefaultHeight = 12;  // 9 points on a 96-dpi screen

bool IsSongTi(const QString& face)
{
    static const QStringList names = {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                      QStringLiteral("NSimSun")};
    return names.contains(face, Qt::CaseInsensitive);
}

}  // namespace

QString MapFontFace(const QString& face)
{
    // Keyed by the requested face and never cleared, so a family installed after a face was first
    // looked up is not picked up for that face.
    static QHash<QString, QString> cache;
    auto it = cache.constFind(face);
    if (it != cache.constEnd()) return *it;
    QString family;
    // An empty face is treated like the SongTi names and gets the serif CJK family.
    if (IsSongTi(face) || face.isEmpty())
        family = QString::fromLatin1(kSerifCjk);
    else if (QFontDatabase::hasFamily(face))
        family = face;
    else
        family = QString::fromLatin1(kFallback);
    // The chosen serif family may itself be missing, so it is checked again; the fallback family
    // is used without a check.
    if (!QFontDatabase::hasFamily(family)) family = QString::fromLatin1(kFallback);
    cache.insert(face, family);
    return family;
}

QFont PrintQFont(const GridFontSpec& spec)
{
    QFont font(MapFontFace(QString::fromStdString(spec.face)));
    // The sign of the height is dropped, so -16 and 16 both give 16 pixels, and 0 gives 12.
    const int height = spec.height == 0 ? kDefaultHeight : std::abs(spec.height);
    font.setPixelSize(std::max(height, 1));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    // Exact shapes at every scale of the page mapping.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Outline glyphs keep the shapes exact at every scale of the page mapping.
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}
