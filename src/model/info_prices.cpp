// The project's material prices: information prices read from the chosen
// information-price file, the own prices the estimator types, and the
// project's supplementary materials.
#include "model/info_prices.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/application.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/raw_file.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

namespace {

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Sorted insertion shared by the own prices and the supplementary materials:
// nothing when a record of the same code and current price is there; else a
// copy goes before the first record whose code sorts after the material's
// (after any record of the same code) and becomes the map's record of the code.
bool InsertByCode(OwningList<CXCLO>& list, CodeMap<CXCLO>& map, const CXCLO& material)
{
    auto at = list.begin();
    for (; at != list.end(); ++at) {
        const CXCLO& rec = **at;
        if (rec.m_strCode == material.m_strCode && rec.m_dPrice == material.m_dPrice) return false;
        if (CompareGbk(rec.m_strCode, material.m_strCode) > 0) break;
    }
    auto copy = std::make_unique<CXCLO>();
    copy->CopyFrom(material);
    map[copy->m_strCode] = copy.get();
    list.insert(at, std::move(copy));
    return true;
}

template <class T>
const T* Find(const CodeMap<T>& map, const std::string& code)
{
    auto it = map.find(code);
    return it == map.end() ? nullptr : it->second;
}

// A material record that pricing would take as it stands counts as the typed
// price when prices and texts agree.
bool SameAsRecord(const CXCLO& reference, const CXCLO& material)
{
    return reference.m_dBasePrice == material.m_dBasePrice &&
           reference.m_dPrice == material.m_dPrice && reference.m_strName == material.m_strName &&
           reference.m_strSpec == material.m_strSpec && reference.m_strUnit == material.m_strUnit;
}

// What an own price takes from the material typed for it (its kind, code and
// nature stay as they are).
void TakeTypedPrice(CXCLO& own, const CXCLO& material)
{
    own.m_strName = material.m_strName;
    own.m_strSpec = material.m_strSpec;
    own.m_strUnit = material.m_strUnit;
    own.m_dBasePrice = material.m_dBasePrice;
    own.m_dPrice = material.m_dPrice;
    own.m_strCategory = material.m_strCategory;
}

}  // namespace

std::string InfoPriceRelativePath(const std::string& infoPriceFile)
{
    const auto sep = infoPriceFile.find('\\');
    if (sep == std::string::npos) return {};
    const std::string region = infoPriceFile.substr(0, sep);
    const std::string file = infoPriceFile.substr(sep + 1);
    const bool knownRegion = std::any_of(kInfoPriceRegions.begin(), kInfoPriceRegions.end(),
                                         [&](const char* r) { return region == r; });
    if (!knownRegion || !IsPlainFileName(file)) return {};
    return region + "/" + file;
}

namespace {

InfoPriceFileRead ReadEntries(RawFile& file)
{
    InfoPriceFileRead result;
    result.opened = true;
    file.ReadInt32();
    file.ReadInt32();
    const std::int32_t count = file.ReadInt32();
    if (file.Failed()) return result;
    // RawFile refuses a code length outside 0..299 and any read past the end,
    // so a damaged entry or a count beyond the file ends the loop.
    for (std::int32_t i = 0; i < count; ++i) {
        InfoPriceEntry entry;
        entry.code = file.ReadString();
        entry.price = file.ReadDouble();
        // Only a damaged file gives a price that is no number.
        if (file.Failed() || !std::isfinite(entry.price)) return result;
        result.entries.push_back(std::move(entry));
    }
    // Bytes after the last entry: the file is damaged.
    result.complete = file.AtEnd();
    return result;
}

}  // namespace

InfoPriceFileRead ReadInfoPriceFile(const std::string& path)
{
    RawFile file;
    if (path.empty()) return {};
    if (!file.Open(path)) {
        InfoPriceFileRead refused;
        refused.notAFile = KindOfPath(ResolvePathForWrite(path)) == PathKind::Other;
        return refused;
    }
    return ReadEntries(file);
}

std::string DamagedInfoPriceMessage(const std::string& infoPriceFile)
{
    return "信息价文件" + infoPriceFile + "已损坏,其中的价格都没有使用!";
}

std::string NotAnInfoPriceFileMessage(const std::string& infoPriceFile)
{
    return "信息价文件" + infoPriceFile + "不是一个文件,没有信息价可用!";
}

InfoPriceFileRead ReadInfoPriceBytes(std::string bytes, bool* whole)
{
    RawFile file;
    file.OpenMemory(std::move(bytes));
    InfoPriceFileRead result = ReadEntries(file);
    if (whole) *whole = result.complete && file.Position() == file.Size();
    return result;
}

std::string EncodeInfoPriceFile(const std::vector<InfoPriceEntry>& entries, std::int32_t version)
{
    RawWriter out;
    out.WriteInt32(version);
    out.WriteInt32(0);
    out.WriteInt32(static_cast<std::int32_t>(entries.size()));
    for (const auto& e : entries) {
        out.WriteString(e.code);
        out.WriteDouble(e.price);
    }
    return out.Bytes();
}

bool WriteInfoPriceFile(const std::string& path, const std::vector<InfoPriceEntry>& entries,
                        std::string* error, std::int32_t version)
{
    return SafeSave(path, EncodeInfoPriceFile(entries, version), error);
}

// ---- CKORVANTEDoc ----

std::string CKORVANTEDoc::InfoPricePath() const
{
    if (!m_env.app) return {};
    const std::string relative = InfoPriceRelativePath(m_strInfoPriceFile);
    if (relative.empty()) return {};
    return FindFileNoCase(m_env.app->m_strInfoPriceDir, relative);
}

void CKORVANTEDoc::LoadInfoPrices()
{
    const std::string problem = RebuildInfoPrices();
    if (!problem.empty() && m_env.prompts) m_env.prompts->Message(problem);
}

std::string CKORVANTEDoc::RebuildInfoPrices()
{
    // Quotas take their materials' prices from here.
    NoteFigureChange();
    ClearInfoPrices();
    const InfoPriceFileRead read = ReadInfoPriceFile(InfoPricePath());
    // A file read in part is used not at all: some prices of a period and the
    // catalogue's for the rest would give a cost nobody asked for.
    if (read.opened && !read.complete) return DamagedInfoPriceMessage(m_strInfoPriceFile);
    if (read.notAFile) return NotAnInfoPriceFileMessage(m_strInfoPriceFile);
    for (const auto& entry : read.entries) {
        auto rec = std::make_unique<CXCLO>();
        rec->m_nKind = CXCLO::kKindInfoPrice;
        rec->m_strCode = entry.code;
        TakeCatalogueEntry(*rec);
        rec->m_dPrice = entry.price;
        m_mapInfoPrices[rec->m_strCode] = rec.get();
        m_pInfoPriceList.push_back(std::move(rec));
    }
    return {};
}

void CKORVANTEDoc::TakeCatalogueEntry(CXCLO& price) const
{
    // A code the catalogue does not hold has no texts and no base price.
    const CCLMLO* node = m_env.libs ? Find(m_env.libs->m_mapMaterials, price.m_strCode) : nullptr;
    price.m_strName = node ? node->m_strName : std::string();
    price.m_strSpec = node ? node->m_strSpec : std::string();
    price.m_strUnit = node ? node->m_strUnit : std::string();
    price.m_strCategory = node ? node->m_strCategory : std::string();
    price.m_dBasePrice = node ? node->m_dPrice : 0;
}

void CKORVANTEDoc::TakeCatalogueIntoInfoPrices()
{
    for (auto& price : m_pInfoPriceList) TakeCatalogueEntry(*price);
}

bool CKORVANTEDoc::AddOwnPrice(const CXCLO& material)
{
    const bool added = InsertByCode(m_pOwnPriceList, m_mapOwnPrices, material);
    if (added) {
        SetModifiedFlag();
        NoteFigureChange();
    }
    return added;
}

bool CKORVANTEDoc::AddSuppMaterial(const CXCLO& material)
{
    const bool added = InsertByCode(m_pSuppMaterialList, m_mapSuppMaterials, material);
    if (added) {
        SetModifiedFlag();
        NoteFigureChange();
    }
    return added;
}

bool CKORVANTEDoc::IsCataloguePrice(const CCLMLO& node, const CXCLO& material) const
{
    return node.m_dPrice == material.m_dPrice && node.m_strName == material.m_strName &&
           node.m_strSpec == material.m_strSpec && node.m_strUnit == material.m_strUnit;
}

bool CKORVANTEDoc::IsPricingReference(const CXCLO& material) const
{
    // The sources pricing takes a material from, after the own prices, in the
    // order it searches them: the first that holds the code is the reference.
    const std::string& code = material.m_strCode;
    if (const CXCLO* rec = Find(m_mapSuppMaterials, code)) return SameAsRecord(*rec, material);
    if (m_env.libs)
        if (const CXCLO* rec = Find(m_env.libs->m_mapSelfMaterials, code))
            return SameAsRecord(*rec, material);
    if (const CXCLO* rec = Find(m_mapInfoPrices, code)) return SameAsRecord(*rec, material);
    if (m_env.libs)
        if (const CCLMLO* node = Find(m_env.libs->m_mapMaterials, code))
            return IsCataloguePrice(*node, material);
    return false;
}

void CKORVANTEDoc::SetOwnMaterialPrice(const CXCLO& material)
{
    if (auto it = m_mapOwnPrices.find(material.m_strCode); it != m_mapOwnPrices.end()) {
        // Once a material has an own price it keeps it, whatever is typed;
        // the same price typed again changes nothing of the project's file.
        TakeTypedPrice(*it->second, material);
        NoteFigureChange();
    } else if (!IsPricingReference(material)) {
        CXCLO own;
        own.m_nKind = material.m_nKind;
        own.m_strCode = material.m_strCode;
        TakeTypedPrice(own, material);
        AddOwnPrice(own);
    }
    UpdateOwnPriceMode();
}
