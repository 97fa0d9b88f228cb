/*
 * Loads, indexes and saves the shared libraries: catalogue trees with their code maps, materials,
 * semi-finished products, speciality and supplementary quotas, bill items and measure tables.
 * LoadAll works in a fixed order, with semi-finished products before any quota record, because
 * quota lines resolve their codes through m_mapSemiFinished. Small files are read whole and
 * replace their list and map only when read to the last byte. The speciality quota files and the
 * bill library stay open and are read at offsets held by catalogue nodes. A file found but not
 * read whole is recorded in m_notRead, and every later save of it is refused with the loading's
 * message.
 */
#include "model/system_libraries.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/bill_records.h"
#include "model/record_sizes.h"
#include "platform/archive.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

namespace {

// Written at the head of every library file saved here. Readers skip the version without examining
// it.
constexpr std::int32_t kFileVersion = 10;

// Smallest sizes of the raw records, used to refuse a count the rest of a file
// cannot hold before anything is built from it.
constexpr std::int64_t kMinRawText = 4;
// Four texts and the sub-line count, each text counted at kMinRawText: 4*4+4 = 20 bytes.
constexpr std::int64_t kMinQuotaRecord = 4 * kMinRawText + 4;
// A quota line is a code, a content figure and a tail text: 2*4+8 = 16 bytes.
constexpr std::int64_t kMinQuotaLine = 2 * kMinRawText + 8;
// Six texts and two prices: 6*4+16 = 40 bytes.
constexpr std::int64_t kMinSelfMaterial = 6 * kMinRawText + 16;
// Version and kind, a name and a line count: 8+4+4 = 16 bytes.
constexpr std::int64_t kMinGuideGroup = 8 + kMinRawText + 4;

// version, kind, two texts, three doubles.
constexpr std::size_t kMinMeasureElementBytes = 8 + 2 + 24;
// version, kind, two texts, subtotal, element count.
constexpr std::size_t kMinMeasureTemplateBytes = 8 + 2 + 8 + 4;

// Library files larger than this are refused as damaged rather than read whole.
constexpr std::uintmax_t kMaxWholeFileBytes = std::uintmax_t(1) << 30;

// Both tables are indexed directly by speciality number. Index 0 holds an empty entry, so
// 1..kSpecialityCount need no offset.
const char* const kSpecialityNames[kSpecialityCount + 1] = {
    "", "土建", "装饰", "安装", "市政", "园林", "修缮"};
const char* const kQuotaFileNames[kSpecialityCount + 1] = {
    "", "WNTJDE.lib", "WNZSDE.lib", "WNAZDE.lib", "WNSZDE.lib", "WNYLDE.lib", "WNXSDE.lib"};

// Every array indexed by speciality is guarded by this check first.
bool ValidSpeciality(int s) { return s >= 1 && s <= kSpecialityCount; }

// True when `count` items of at least `minBytes` each fit into what is left of
// the file.
bool CountFits(const RawFile& file, std::int32_t count, std::int64_t minBytes)
{
    // A negative count is refused, and so is a position beyond the end. Example: 100 bytes left
    // and 20 bytes per record allow at most 5 records, so a count of 6 is refused. Dividing the
    // bytes left means count and size are never multiplied.
    if (count < 0) return false;
    const std::int64_t left = file.Size() - file.Position();
    return left >= 0 && static_cast<std::int64_t>(count) <= left / minBytes;
}

std::string DamagedMessage(const std::string& fileName)
{
    return "文件" + fileName + "已损坏,未能读入!";
}

// The program's sentence naming the file, and below it why the save failed.
std::string SaveFailedMessage(const std::string& fileName, const std::string& why)
{
    return "不能保存文件" + fileName + "!" + SaveReasonLine(why);
}

enum class FileRead { Missing, Damaged, NotAFile, Unreadable, Read };

// The whole of a library file in `dir`, its name looked up without regard to
// case. A folder, FIFO or device in its place is refused by kind without being
// opened in a way that blocks.
FileRead ReadWholeFile(const std::string& dir, const std::string& name, std::string& bytes)
{
    // The name is matched without regard to case; no match counts as missing.
    const std::string path = FindFileNoCase(dir, name);
    if (path.empty()) return FileRead::Missing;
    switch (ReadRegularFile(path, bytes, kMaxWholeFileBytes)) {
    case FileReadStatus::Read: return FileRead::Read;
    // The file can vanish between the lookup and the read; this is still reported as missing.
    case FileReadStatus::Missing: return FileRead::Missing;
    case FileReadStatus::NotAFile: return FileRead::NotAFile;
    // An oversized file counts as damaged, so it is recorded as not read and its saves are
    // refused.
    case FileReadStatus::TooLarge: return FileRead::Damaged;
    case FileReadStatus::Unreadable: break;
    }
    return FileRead::Unreadable;
}

FileRead OpenArchive(const std::string& dir, const std::string& name, CArchive& ar)
{
    std::string bytes;
    const FileRead r = ReadWholeFile(dir, name, bytes);
    if (r != FileRead::Read) return r;
    // The archive gets its own copy of the bytes and reads from memory from then on.
    ar = CArchive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return FileRead::Read;
}

FileRead OpenRaw(const std::string& dir, const std::string& name, RawFile& file)
{
    std::string bytes;
    const FileRead r = ReadWholeFile(dir, name, bytes);
    if (r != FileRead::Read) return r;
    // From here on the raw file reads from memory, not from the disk.
    file.OpenMemory(std::move(bytes));
    return FileRead::Read;
}

// The message naming a file that was there but not read whole; empty otherwise.
std::string NotReadText(FileRead r, const std::string& name)
{
    // Missing and Read give no text. A missing library is therefore neither reported nor marked as
    // not read, and a later save may create it.
    switch (r) {
    case FileRead::Damaged: return DamagedMessage(name);
    case FileRead::NotAFile: return FileReadMessage(FileReadStatus::NotAFile, name);
    case FileRead::Unreadable: return FileReadMessage(FileReadStatus::Unreadable, name);
    case FileRead::Missing:
    case FileRead::Read: break;
    }
    return {};
}

std::string UpperName(const std::string& name)
{
    std::string upper = name;
    // Only ASCII letters change, and bytes of GBK names are kept as they are. So "wntjde.lib" and
    // "WNTJDE.LIB" share one key in m_notRead.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string_view BytesOf(const CArchive& ar)
{
    const auto& buffer = ar.Buffer();
    // The view points into the archive's buffer and is valid only while ar lives; every caller
    // copies it into a string at once.
    return {reinterpret_cast<const char*>(buffer.data()), buffer.size()};
}

// A library file as a save writes it.
struct LibraryFile {
    std::string name;  // the name the message gives, and its key in LibraryBytes
    std::string path;
    std::string bytes;
};

LibraryBytes BytesByName(const std::vector<LibraryFile>& files)
{
    LibraryBytes bytes;
    // When two files share a name, the later one's bytes are kept.
    for (const LibraryFile& f : files) bytes[f.name] = f.bytes;
    return bytes;
}

// Writes the files whose bytes differ from `opened` (every file when there is
// none): one alone through the safe save; several staged beside their targets
// and then replacing the old files at once, or none of them. On failure every
// file stays as it was and *message names the file and says why.
bool SaveTogether(std::vector<LibraryFile> files, const LibraryBytes* opened, std::string* message)
{
    // Files whose bytes equal those given as opened are dropped. Example: if opened holds a
    // library and its catalogue and only the library changed, one file is left and goes through
    // the single-file path.
    if (opened)
        std::erase_if(files, [opened](const LibraryFile& f) {
            const auto was = opened->find(f.name);
            return was != opened->end() && was->second == f.bytes;
        });
    std::string why;
    if (files.size() == 1) {
        if (SafeSave(files.front().path, files.front().bytes, &why)) return true;
        if (message) *message = SaveFailedMessage(files.front().name, why);
        return false;
    }
    SafeSaveSet set;
    for (const LibraryFile& f : files) {
        // Staging stops at the first file that cannot be staged, and the message names that file.
        if (set.Stage(f.path, f.bytes, &why)) continue;
        if (message) *message = SaveFailedMessage(f.name, why);
        return false;
    }
    std::string failed;
    if (set.Commit(&why, &failed)) return true;
    // Only the last path component is compared. If there is no '/', rfind gives npos and npos+1
    // wraps to 0, so the whole string is used.
    const std::string failedName = failed.substr(failed.rfind('/') + 1);
    // If no staged file matches the failed path, the message names the first file.
    std::string named = files.empty() ? std::string() : files.front().name;
    for (const LibraryFile& f : files)
        if (SameNameNoCase(failedName, f.path.substr(f.path.rfind('/') + 1))) named = f.name;
    if (message) *message = SaveFailedMessage(named, why);
    return false;
}

// Reads a catalogue file (version, then the root with its subtree, every node
// entered in `map`). Only a whole tree replaces the old one.
template <class Node>
FileRead LoadCatalogue(const std::string& dir, const std::string& name,
                       std::unique_ptr<Node>& root, CodeMap<Node>& map)
{
    CArchive ar;
    const FileRead r = OpenArchive(dir, name, ar);
    if (r != FileRead::Read) return r;
    auto tree = std::make_unique<Node>();
    CodeMap<Node> index;
    ar.ReadInt32();  // version, not examined
    tree->SerializeIndexed(ar, index);
    // RequireEnd and any earlier read error both show in ar.Failed(), so a tree is accepted only
    // when the archive ends with it.
    ar.RequireEnd();
    if (ar.Failed()) return FileRead::Damaged;
    // Root and map change only on success. Callers reset both to an empty tree beforehand, so a
    // failed load leaves that empty tree.
    root = std::move(tree);
    map = std::move(index);
    return FileRead::Read;
}

template <class Node>
void WriteCatalogueOf(CArchive& ar, Node& root, CodeMap<Node>& map)
{
    ar.WriteInt32(kFileVersion);
    // SerializeIndexed enters every node in map as it writes it, so map ends up matching the tree
    // that was written.
    root.SerializeIndexed(ar, map);
}

// The loading outcome of one file, turned into the messages of the loaders; a
// file not read whole is noted so that nothing writes it back.
bool Report(FileRead r, const std::string& name, std::vector<std::string>& messages,
            std::map<std::string, std::string>& notRead)
{
    const std::string text = NotReadText(r, name);
    // Missing or Read clears an earlier mark, so a successful reload lets saves through again.
    // Missing still returns false.
    if (text.empty()) {
        notRead.erase(UpperName(name));
        return r == FileRead::Read;
    }
    messages.push_back(text);
    // The key is upper-cased, so later lookups by any ASCII spelling of the name find it.
    notRead[UpperName(name)] = text;
    return false;
}

bool ReadGuideGroup(RawFile& file, CNLO& group)
{
    group.m_nVersion = file.ReadInt32();
    group.m_nKind = file.ReadInt32();
    group.m_strName = file.ReadString();
    const std::int32_t n = file.ReadInt32();
    // The count is checked against the bytes left before any storage is reserved.
    if (file.Failed() || !CountFits(file, n, kMinRawText)) return false;
    // Lines already in the group are replaced, not added to.
    group.m_arrLines.clear();
    group.m_arrLines.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        std::string line = file.ReadString();
        if (file.Failed()) return false;
        group.m_arrLines.push_back(std::move(line));
    }
    return true;
}

bool ReadGuideGroups(RawFile& file, OwningList<CNLO>& groups)
{
    const std::int32_t n = file.ReadInt32();
    // A group takes at least kMinGuideGroup bytes. Any group that fails to read ends the whole
    // read, and the groups read so far stay in the list.
    if (file.Failed() || !CountFits(file, n, kMinGuideGroup)) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        auto group = std::make_unique<CNLO>();
        if (!ReadGuideGroup(file, *group)) return false;
        groups.push_back(std::move(group));
    }
    return true;
}

}  // namespace

std::string QuotaLibraryFileName(int speciality)
{
    // A speciality out of range gives an empty name.
    return ValidSpeciality(speciality) ? kQuotaFileNames[speciality] : std::string();
}

std::string SpecialityName(int speciality)
{
    return ValidSpeciality(speciality) ? kSpecialityNames[speciality] : std::string();
}

bool ReadQuotaLibraryRecord(RawFile& file, CQDDEO& quota, const CodeMap<CHLO>& semiFinished)
{
    // A raw library record holds no version or kind. It starts with the code, and these four
    // fields are overwritten even if the record fails later.
    quota.m_strCode = file.ReadString();
    quota.m_strName = file.ReadString();
    quota.m_strUnit = file.ReadString();
    quota.m_strFeeCategory = file.ReadString();
    // The sub-lines go first, so a bad count leaves the item with none.
    quota.ClearSubItems(false);
    const std::int32_t n = file.ReadInt32();
    if (file.Failed() || !CountFits(file, n, kMinQuotaLine)) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::string code = file.ReadString();
        const double content = file.ReadFigure();
        std::string tail = file.ReadString();
        if (file.Failed()) {
            // Lines read so far are dropped; the four texts keep the values just read.
            quota.ClearSubItems(false);
            return false;
        }
        const auto product = semiFinished.find(code);
        // A code found in the semi-finished map with a null entry is treated as a plain line.
        if (product != semiFinished.end() && product->second) {
            // The product's own nature stands; the file's tail text is not taken.
            auto line = std::make_unique<CHLO>();
            line->CopyFrom(*product->second);
            // The content from the quota file replaces the product's own content, and the
            // expressions are reset to the plain base forms.
            line->m_dContent = content;
            line->m_strContentExpr = "HL";
            line->m_strPriceExpr = "DJ";
            quota.m_pSubLines.push_back(std::move(line));
        } else {
            // A plain line takes the file's tail text as its nature; its kind, price and
            // expressions keep their defaults.
            auto line = std::make_unique<CQDZMO>();
            line->m_strCode = std::move(code);
            line->m_dContent = content;
            line->m_strNature = std::move(tail);
            quota.m_pSubLines.push_back(std::move(line));
        }
    }
    return true;
}

void WriteQuotaLibraryRecord(RawWriter& file, const CQDDEO& quota)
{
    file.WriteString(quota.m_strCode);
    file.WriteString(quota.m_strName);
    file.WriteString(quota.m_strUnit);
    file.WriteString(quota.m_strFeeCategory);
    // Only resource lines and products are counted. A nested quota item is neither counted nor
    // written, so the count always equals the lines that follow.
    std::int32_t n = 0;
    for (const auto& line : quota.m_pSubLines)
        if (dynamic_cast<const CQDZMO*>(line.get()) || dynamic_cast<const CHLO*>(line.get())) ++n;
    file.WriteInt32(n);
    for (const auto& obj : quota.m_pSubLines) {
        if (const auto* line = dynamic_cast<const CQDZMO*>(obj.get())) {
            file.WriteString(line->m_strCode);
            file.WriteDouble(line->m_dContent);
            file.WriteString(line->m_strNature);
        } else if (const auto* product = dynamic_cast<const CHLO*>(obj.get())) {
            // A product is written in the same three fields as a plain line. On reading it becomes
            // a product again only if its code is still in the semi-finished map.
            file.WriteString(product->m_strCode);
            file.WriteDouble(product->m_dContent);
            file.WriteString(product->m_strNature);
        }
    }
}

void WriteCatalogue(CArchive& ar, CMLO& root, CodeMap<CMLO>& map) { WriteCatalogueOf(ar, root, map); }

void WriteCatalogue(CArchive& ar, CCLMLO& root, CodeMap<CCLMLO>& map)
{
    WriteCatalogueOf(ar, root, map);
}

void WriteSemiFinishedLibrary(CArchive& ar, OwningList<CHLO>& products)
{
    ar.WriteInt32(kFileVersion);
    SerializePlainList(ar, products);
}

void WriteSelfMaterialRecord(RawWriter& file, const CXCLO& material)
{
    file.WriteString(material.m_strCode);
    file.WriteString(material.m_strName);
    file.WriteString(material.m_strSpec);
    file.WriteString(material.m_strUnit);
    // The field order matches the reads in LoadSelfMaterials, and the kind is not written.
    file.WriteDouble(material.m_dBasePrice);
    file.WriteDouble(material.m_dPrice);
    file.WriteString(material.m_strCategory);
    file.WriteString(material.m_strNature);
}

bool ReadBillItemRecord(RawFile& file, CQDXMO& item)
{
    const std::int32_t version = file.ReadInt32();
    // The kind stored in the file is discarded; every library bill item gets kind 3.
    file.ReadInt32();  // replaced by the kind of a library bill item
    std::string code = file.ReadString();
    std::string name = file.ReadString();
    std::string unit = file.ReadString();
    // On a failed read the item is left unchanged, since nothing is assigned before this check.
    if (file.Failed()) return false;
    item.m_nVersion = version;
    item.m_nKind = 3;
    item.m_strCode = std::move(code);
    item.m_strName = std::move(name);
    item.m_strUnit = std::move(unit);
    return true;
}

bool ReadBillGuideRecord(RawFile& file, CQDO& entry)
{
    const std::int32_t first = file.ReadInt32();
    const std::int32_t second = file.ReadInt32();
    std::string code = file.ReadString();
    std::string name = file.ReadString();
    std::string unit = file.ReadString();
    std::string rule = file.ReadString();
    if (file.Failed()) return false;
    OwningList<CNLO> features;
    OwningList<CNLO> workContents;
    // Features and work contents are read into locals, so a failure leaves the entry untouched.
    if (!ReadGuideGroups(file, features) || !ReadGuideGroups(file, workContents)) return false;
    entry.m_nVersion = first;
    entry.m_nKind = second;
    entry.m_strCode = std::move(code);
    entry.m_strName = std::move(name);
    entry.m_strUnit = std::move(unit);
    entry.m_strRule = std::move(rule);
    entry.m_pFeatures = std::move(features);
    entry.m_pWorkContents = std::move(workContents);
    return true;
}

// ---------------------------------------------------------------------------

SystemLibraries::SystemLibraries()
    : m_pMaterialRoot(std::make_unique<CCLMLO>()),
      m_pSemiFinishedCatalogue(std::make_unique<CMLO>()),
      m_pQuotaCatalogue(std::make_unique<CMLO>()),
      m_pProvQuotaCatalogue(std::make_unique<CMLO>()),
      m_pBillCatalogue(std::make_unique<CMLO>())
{
}

SystemLibraries::SystemLibraries(std::string libDir, std::string suppDir) : SystemLibraries()
{
    SetFolders(std::move(libDir), std::move(suppDir));
}

SystemLibraries::~SystemLibraries() = default;

void SystemLibraries::SetFolders(std::string libDir, std::string suppDir)
{
    m_strLibDir = std::move(libDir);
    m_strSuppDir = std::move(suppDir);
}

std::vector<std::string> SystemLibraries::LoadAll(const Progress& progress)
{
    // The progress callback is optional; an empty one is skipped.
    auto say = [&](const char* text) {
        if (progress) progress(text);
    };
    std::vector<std::string> damaged;
    std::vector<std::string> notOpened;

    // The semi-finished library must be loaded before any quota record is read, because quota
    // lines are matched against its code map.
    say(kSplashReadingMaterials);
    LoadMaterialCatalogue(damaged);
    LoadSelfMaterials(damaged);
    LoadSemiFinishedCatalogue(damaged);
    LoadSemiFinishedLibrary(damaged);

    say(kSplashReadingQuotas);
    LoadQuotaCatalogue(damaged);
    // A speciality file that cannot be opened costs only that speciality: the
    // others and every library after them still load.
    for (int s = 1; s <= kSpecialityCount; ++s) {
        if (OpenQuotaLibrary(s)) continue;
        const std::string name = QuotaLibraryFileName(s);
        const std::string found = FindFileNoCase(m_strLibDir, name);
        // A name that is found but is not an ordinary file gets the not-a-file message. A missing
        // file, or one that cannot be opened, gets the speciality's own sentence.
        notOpened.push_back(!found.empty() && KindOfPath(found) == PathKind::Other
                                ? FileReadMessage(FileReadStatus::NotAFile, name)
                                : "不能打开" + SpecialityName(s) + "定额文件!");
    }
    // Supplementary quotas are read after the semi-finished library, for the same code matching as
    // the speciality files.
    LoadProvQuotaCatalogue(damaged);
    LoadProvQuotas(damaged);
    LoadSelfQuotas(damaged);

    say(kSplashReadingBills);
    LoadBillCatalogue(damaged);
    // A bill library that cannot be opened is announced at once through progress and also
    // collected with the other open failures.
    if (!OpenBillLibrary()) {
        say(kBillLibraryOpenFailed);
        const std::string found = FindFileNoCase(m_strLibDir, kBillLibraryFile);
        notOpened.push_back(!found.empty() && KindOfPath(found) == PathKind::Other
                                ? FileReadMessage(FileReadStatus::NotAFile, kBillLibraryFile)
                                : std::string(kBillLibraryOpenFailed));
    }
    LoadMeasureLibraries(damaged);

    std::vector<std::string> messages;
    // All open failures are joined into one message, one per line. Example: two specialities
    // missing give one message of two lines, followed by each damaged-file message on its own.
    if (!notOpened.empty()) {
        std::string text;
        for (const auto& line : notOpened) text += (text.empty() ? "" : "\n") + line;
        messages.push_back(std::move(text));
    }
    messages.insert(messages.end(), damaged.begin(), damaged.end());
    return messages;
}

bool SystemLibraries::LoadMaterialCatalogue(std::vector<std::string>& messages)
{
    // The map is cleared before the tree it points into is replaced.
    m_mapMaterials.clear();
    m_pMaterialRoot = std::make_unique<CCLMLO>();
    return Report(LoadCatalogue(m_strLibDir, kMaterialCatalogueFile, m_pMaterialRoot, m_mapMaterials),
                  kMaterialCatalogueFile, messages, m_notRead);
}

bool SystemLibraries::LoadSelfMaterials(std::vector<std::string>& messages)
{
    // Cleared first, so a missing or damaged file leaves the list and map empty.
    ClearSelfMaterials();
    RawFile file;
    FileRead r = OpenRaw(m_strSuppDir, kSelfMaterialFile, file);
    if (r == FileRead::Read) {
        file.ReadInt32();  // version, not examined
        const std::int32_t n = file.ReadInt32();
        // A bad count marks the file as damaged, and the loop condition then skips every record.
        if (file.Failed() || !CountFits(file, n, kMinSelfMaterial)) r = FileRead::Damaged;
        for (std::int32_t i = 0; i < n && r == FileRead::Read; ++i) {
            auto m = std::make_unique<CXCLO>();
            m->m_strCode = file.ReadString();
            m->m_strName = file.ReadString();
            m->m_strSpec = file.ReadString();
            m->m_strUnit = file.ReadString();
            m->m_dBasePrice = file.ReadFigure();
            m->m_dPrice = file.ReadFigure();
            m->m_strCategory = file.ReadString();
            m->m_strNature = file.ReadString();
            // The file stores no kind, so each material read gets the kind of a library price.
            m->m_nKind = CXCLO::kKindInfoPrice;
            if (file.Failed()) {
                r = FileRead::Damaged;
                break;
            }
            // For duplicate codes the list keeps every record and the map points to the last one
            // read.
            m_mapSelfMaterials[m->m_strCode] = m.get();
            m_pSelfMaterialList.push_back(std::move(m));
        }
        // Bytes after the last record make the file count as damaged.
        if (r == FileRead::Read && !file.AtEnd()) r = FileRead::Damaged;
        // A damaged file leaves nothing behind, not even the records read before the damage.
        if (r == FileRead::Damaged) ClearSelfMaterials();
    }
    return Report(r, kSelfMaterialFile, messages, m_notRead);
}

bool SystemLibraries::LoadSemiFinishedCatalogue(std::vector<std::string>& messages)
{
    m_mapSemiFinishedCatalogue.clear();
    m_pSemiFinishedCatalogue = std::make_unique<CMLO>();
    return Report(LoadCatalogue(m_strLibDir, kSemiFinishedCatalogueFile, m_pSemiFinishedCatalogue,
                                m_mapSemiFinishedCatalogue),
                  kSemiFinishedCatalogueFile, messages, m_notRead);
}

bool SystemLibraries::LoadSemiFinishedLibrary(std::vector<std::string>& messages)
{
    ClearSemiFinishedLibrary();
    CArchive ar;
    FileRead r = OpenArchive(m_strLibDir, kSemiFinishedLibraryFile, ar);
    if (r == FileRead::Read) {
        ar.ReadInt32();  // version, not examined
        OwningList<CHLO> list;
        // The smallest product size lets a count be refused before products are built.
        SerializePlainList(ar, list, kMinSemiFinishedBytes);
        ar.RequireEnd();
        if (ar.Failed()) {
            r = FileRead::Damaged;
        } else {
            // The map is filled only after the whole file has read well. For duplicate codes the
            // map keeps the last product.
            for (auto& p : list) m_mapSemiFinished[p->m_strCode] = p.get();
            m_pSemiFinishedLib = std::move(list);
        }
    }
    return Report(r, kSemiFinishedLibraryFile, messages, m_notRead);
}

bool SystemLibraries::LoadQuotaCatalogue(std::vector<std::string>& messages)
{
    m_mapQuotaIndex.clear();
    m_pQuotaCatalogue = std::make_unique<CMLO>();
    return Report(LoadCatalogue(m_strLibDir, kQuotaCatalogueFile, m_pQuotaCatalogue, m_mapQuotaIndex),
                  kQuotaCatalogueFile, messages, m_notRead);
}

bool SystemLibraries::LoadProvQuotaCatalogue(std::vector<std::string>& messages)
{
    m_mapProvQuotaCatalogue.clear();
    m_pProvQuotaCatalogue = std::make_unique<CMLO>();
    const FileRead r = LoadCatalogue(m_strSuppDir, kProvQuotaCatalogueFile, m_pProvQuotaCatalogue,
                                     m_mapProvQuotaCatalogue);
    // Both a missing file and a damaged one get the default tree. Only the damaged case also adds
    // a message and refuses later saves.
    if (r != FileRead::Read) {
        // The default tree: one node per speciality, not entered in the map.
        static const char* const kChildren[kSpecialityCount][2] = {
            {"01", "土建补充定额"}, {"02", "装饰补充定额"}, {"03", "安装补充定额"},
            {"04", "市政补充定额"}, {"05", "园林补充定额"}, {"06", "修缮补充定额"}};
        CMLO& root = *m_pProvQuotaCatalogue;
        root.m_strCode = "BCDE";
        root.m_strName = "补充定额";
        root.m_nKind = 0;
        for (const auto& c : kChildren) {
            auto node = std::make_unique<CMLO>();
            node->m_strCode = c[0];
            node->m_strName = c[1];
            // The child nodes point back to the root but are not entered in
            // m_mapProvQuotaCatalogue.
            node->m_pParent = &root;
            root.m_pChildren.push_back(std::move(node));
        }
    }
    return Report(r, kProvQuotaCatalogueFile, messages, m_notRead);
}

namespace {

// Reads a supplementary quota file into list and map; a damaged file leaves both
// empty.
FileRead LoadSuppQuotaFile(const SystemLibraries& libs, const std::string& dir,
                           const std::string& name, OwningList<CQDDEO>& list,
                           CodeMap<CQDDEO>& map)
{
    RawFile file;
    const FileRead r = OpenRaw(dir, name, file);
    if (r != FileRead::Read) return r;
    file.ReadInt32();  // version, not examined
    const std::int32_t n = file.ReadInt32();
    // A record takes at least kMinQuotaRecord bytes, so an impossible count is refused before
    // anything is reserved.
    if (file.Failed() || !CountFits(file, n, kMinQuotaRecord)) return FileRead::Damaged;
    OwningList<CQDDEO> read;
    read.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        auto quota = std::make_unique<CQDDEO>();
        // Supplementary records share the speciality library's layout and are matched against the
        // semi-finished map in the same way.
        if (!libs.ReadSuppQuotaRecord(file, *quota)) return FileRead::Damaged;
        read.push_back(std::move(quota));
    }
    // Bytes after the last record count as damage. List and map are filled only once every record
    // has been read.
    if (!file.AtEnd()) return FileRead::Damaged;
    for (auto& q : read) map[q->m_strCode] = q.get();
    list = std::move(read);
    return FileRead::Read;
}

}  // namespace

bool SystemLibraries::LoadProvQuotas(std::vector<std::string>& messages)
{
    // Cleared first, so a failed load leaves both empty, as LoadSuppQuotaFile's contract needs.
    ClearProvQuotas();
    return Report(LoadSuppQuotaFile(*this, m_strSuppDir, kProvQuotaFile, m_pProvQuotaList,
                                    m_mapProvQuotas),
                  kProvQuotaFile, messages, m_notRead);
}

bool SystemLibraries::LoadSelfQuotas(std::vector<std::string>& messages)
{
    ClearSelfQuotas();
    return Report(LoadSuppQuotaFile(*this, m_strSuppDir, kSelfQuotaFile, m_pSelfQuotaList,
                                    m_mapSelfQuotas),
                  kSelfQuotaFile, messages, m_notRead);
}

bool SystemLibraries::LoadBillCatalogue(std::vector<std::string>& messages)
{
    m_mapBillCatalogue.clear();
    m_pBillCatalogue = std::make_unique<CMLO>();
    return Report(LoadCatalogue(m_strLibDir, kBillCatalogueFile, m_pBillCatalogue, m_mapBillCatalogue),
                  kBillCatalogueFile, messages, m_notRead);
}

bool SystemLibraries::LoadMeasureLibraries(std::vector<std::string>& messages)
{
    // Elements and templates are cleared together, so a missing file leaves its part empty.
    ClearMeasureElements();
    bool whole = true;

    CArchive ar;
    FileRead r = OpenArchive(m_strLibDir, kMeasureElementFile, ar);
    if (r == FileRead::Read) {
        ar.ReadInt32();  // version, not examined
        OwningList<CCSXMYS> elements;
        SerializePlainList(ar, elements, kMinMeasureElementBytes);
        ar.RequireEnd();
        if (ar.Failed()) {
            r = FileRead::Damaged;
        } else {
            // For duplicate codes the map keeps the last element.
            for (auto& e : elements) m_mapMeasureElements[e->m_strCode] = e.get();
            m_pMeasureElements = std::move(elements);
        }
    }
    // Each file is loaded and reported on its own; a damaged element file does not stop the
    // template file from loading.
    whole = Report(r, kMeasureElementFile, messages, m_notRead) && whole;

    CArchive tar;
    r = OpenArchive(m_strLibDir, kMeasureTemplateFile, tar);
    if (r == FileRead::Read) {
        tar.ReadInt32();  // version, not examined
        // Index 0 stays unused, so lists are indexed by speciality number as elsewhere.
        std::array<OwningList<CCSXM>, kSpecialityCount + 1> groups;
        // The template file holds one plain list per speciality, in speciality order. Reading
        // stops after the first failure.
        for (int s = 1; s <= kSpecialityCount && !tar.Failed(); ++s)
            SerializePlainList(tar, groups[s], kMinMeasureTemplateBytes);
        tar.RequireEnd();
        if (tar.Failed()) {
            r = FileRead::Damaged;
        } else {
            for (int s = 1; s <= kSpecialityCount; ++s) {
                // Templates are keyed by category within each speciality; for a duplicate category
                // the last template is kept.
                for (auto& t : groups[s]) m_mapMeasureTemplates[s][t->m_strCategory] = t.get();
                m_pMeasureTemplates[s] = std::move(groups[s]);
            }
        }
    }
    whole = Report(r, kMeasureTemplateFile, messages, m_notRead) && whole;
    return whole;
}

bool SystemLibraries::OpenQuotaLibrary(int speciality)
{
    if (!ValidSpeciality(speciality)) return false;
    RawFile& file = m_fileQuotaLib[speciality];
    // Closing first means that a failed reopen leaves the file closed, and every read at an offset
    // then returns false.
    file.Close();
    const std::string path = FindFileNoCase(m_strLibDir, QuotaLibraryFileName(speciality));
    return !path.empty() && file.Open(path);
}

bool SystemLibraries::OpenBillLibrary()
{
    // The bill library is closed before reopening, so a failed reopen leaves every bill read
    // returning false.
    m_fileBillLib.Close();
    const std::string path = FindFileNoCase(m_strLibDir, kBillLibraryFile);
    return !path.empty() && m_fileBillLib.Open(path);
}

std::string SystemLibraries::QuotaLibraryPath(int speciality) const
{
    if (!ValidSpeciality(speciality)) return {};
    // A path is given only for a valid speciality.
    return ResolveForWrite(m_strLibDir, QuotaLibraryFileName(speciality));
}

bool SystemLibraries::ReadQuotaRecordAt(int speciality, std::int64_t offset, CQDDEO& quota)
{
    if (!ValidSpeciality(speciality)) return false;
    RawFile& file = m_fileQuotaLib[speciality];
    if (!file.IsOpen()) return false;
    // A failure left by an earlier read is cleared first, so one bad record does not block the
    // next lookup.
    file.ClearFailure();
    return file.Seek(offset) && ReadQuotaLibraryRecord(file, quota, m_mapSemiFinished);
}

bool SystemLibraries::ReadBillItemAt(std::int64_t offset, CQDXMO& item)
{
    if (!m_fileBillLib.IsOpen()) return false;
    m_fileBillLib.ClearFailure();
    return m_fileBillLib.Seek(offset) && ReadBillItemRecord(m_fileBillLib, item);
}

bool SystemLibraries::ReadBillGuideAt(std::int64_t offset, CQDO& entry)
{
    if (!m_fileBillLib.IsOpen()) return false;
    m_fileBillLib.ClearFailure();
    return m_fileBillLib.Seek(offset) && ReadBillGuideRecord(m_fileBillLib, entry);
}

bool SystemLibraries::ReadSuppQuotaRecord(RawFile& file, CQDDEO& quota) const
{
    return ReadQuotaLibraryRecord(file, quota, m_mapSemiFinished);
}

void SystemLibraries::WriteSuppQuotaRecord(RawWriter& file, const CQDDEO& quota) const
{
    WriteQuotaLibraryRecord(file, quota);
}

// ---------------------------------------------------------------------------

bool SystemLibraries::ReadWhole(const std::string& fileName) const
{
    // A file counts as read whole unless it is recorded as not read, so a missing file passes too.
    return m_notRead.find(UpperName(fileName)) == m_notRead.end();
}

std::string SystemLibraries::NotReadMessage(const std::string& fileName) const
{
    const auto found = m_notRead.find(UpperName(fileName));
    return found == m_notRead.end() ? std::string() : found->second;
}

std::string SystemLibraries::FirstNotRead(std::initializer_list<const char*> fileNames) const
{
    for (const char* name : fileNames)
        if (!ReadWhole(name)) return NotReadMessage(name);
    return {};
}

std::string SystemLibraries::EditRefusal(const std::vector<std::string>& fileNames) const
{
    // A file not read whole is refused first, with its loading message.
    for (const std::string& name : fileNames)
        if (!ReadWhole(name)) return NotReadMessage(name);
    for (const std::string& name : fileNames) {
        // Supplementary files are looked for in the supplementary folder, and all other files in
        // the library folder.
        const bool supplement = SameNameNoCase(name, kProvQuotaFile) || SameNameNoCase(name, kProvQuotaCatalogueFile) ||
                                SameNameNoCase(name, kSelfQuotaFile) || SameNameNoCase(name, kSelfMaterialFile);
        const std::string reason =
            SaveRefusalReason(ResolveForWrite(supplement ? m_strSuppDir : m_strLibDir, name));
        // The first file that cannot be written refuses the edit and gives the reason.
        if (!reason.empty()) return "不能写入库文件" + name + "：" + reason + "。";
    }
    return {};
}

namespace {

// A file not read whole refuses its save with the loading's message.
bool Refused(const SystemLibraries& libs, std::initializer_list<const char*> fileNames, std::string* message)
{
    // Only the first file not read whole is reported.
    const std::string text = libs.FirstNotRead(fileNames);
    if (text.empty()) return false;
    if (message) *message = text;
    return true;
}

// The library files as the save operations write them. A catalogue enters
// every node in `map` while it is written.
LibraryFile MaterialCatalogueFile(SystemLibraries& libs, CodeMap<CCLMLO>& map)
{
    CArchive ar;
    // While the tree is written, map is filled with its nodes.
    WriteCatalogue(ar, *libs.m_pMaterialRoot, map);
    return {kMaterialCatalogueFile, ResolveForWrite(libs.LibDir(), kMaterialCatalogueFile), std::string(BytesOf(ar))};
}

LibraryFile CatalogueFile(const std::string& dir, const char* name, CMLO& root, CodeMap<CMLO>& map)
{
    CArchive ar;
    WriteCatalogue(ar, root, map);
    return {name, ResolveForWrite(dir, name), std::string(BytesOf(ar))};
}

LibraryFile SemiFinishedCatalogueFile(SystemLibraries& libs, CodeMap<CMLO>& map)
{
    return CatalogueFile(libs.LibDir(), kSemiFinishedCatalogueFile, *libs.m_pSemiFinishedCatalogue, map);
}

LibraryFile SemiFinishedLibraryFile(SystemLibraries& libs)
{
    CArchive ar;
    WriteSemiFinishedLibrary(ar, libs.m_pSemiFinishedLib);
    // The file is written under the save name, and the message and LibraryBytes key use that same
    // name.
    return {kSemiFinishedLibrarySaveName, ResolveForWrite(libs.LibDir(), kSemiFinishedLibrarySaveName),
            std::string(BytesOf(ar))};
}

LibraryFile ProvQuotaCatalogueFile(SystemLibraries& libs)
{
    // A scratch map is used, so m_mapProvQuotaCatalogue is left alone; RebuildProvQuotaMaps
    // refreshes it separately.
    CodeMap<CMLO> scratch;
    return CatalogueFile(libs.SuppDir(), kProvQuotaCatalogueFile, *libs.m_pProvQuotaCatalogue, scratch);
}

LibraryFile ProvQuotasFile(const SystemLibraries& libs)
{
    RawWriter w;
    w.WriteInt32(kFileVersion);
    // The count is written first, followed by each quota record in list order.
    w.WriteInt32(static_cast<std::int32_t>(libs.m_pProvQuotaList.size()));
    for (const auto& q : libs.m_pProvQuotaList) libs.WriteSuppQuotaRecord(w, *q);
    return {kProvQuotaFile, ResolveForWrite(libs.SuppDir(), kProvQuotaFile), w.Bytes()};
}

void RebuildSemiFinishedMap(SystemLibraries& libs)
{
    libs.m_mapSemiFinished.clear();
    // The map is refilled from the list as it is before a save, so it follows every edit; for
    // duplicate codes the last product wins.
    for (auto& p : libs.m_pSemiFinishedLib) libs.m_mapSemiFinished[p->m_strCode] = p.get();
}

}  // namespace

LibraryBytes SystemLibraries::MaterialCatalogueBytes()
{
    // The bytes only describe the file; the scratch map keeps m_mapMaterials as it is. Passed
    // later as opened, they let an unchanged file be skipped.
    CodeMap<CCLMLO> scratch;
    return BytesByName({MaterialCatalogueFile(*this, scratch)});
}

LibraryBytes SystemLibraries::SemiFinishedBytes()
{
    CodeMap<CMLO> scratch;
    // Both files of the semi-finished library are described together, under the same names their
    // save uses.
    return BytesByName({SemiFinishedLibraryFile(*this), SemiFinishedCatalogueFile(*this, scratch)});
}

LibraryBytes SystemLibraries::ProvQuotaLibraryBytes()
{
    return BytesByName({ProvQuotasFile(*this), ProvQuotaCatalogueFile(*this)});
}

bool SystemLibraries::SaveMaterialCatalogue(std::string* message) { return SaveMaterialCatalogueOf(nullptr, message); }

bool SystemLibraries::SaveMaterialCatalogue(const LibraryBytes& opened, std::string* message)
{
    return SaveMaterialCatalogueOf(&opened, message);
}

bool SystemLibraries::SaveMaterialCatalogueOf(const LibraryBytes* opened, std::string* message)
{
    // A file not read whole is not written, but the map is still rebuilt from the tree in memory.
    if (Refused(*this, {kMaterialCatalogueFile}, message)) {
        // The map still follows the tree the window left.
        m_mapMaterials.clear();
        ForEachCatalogueNode(*m_pMaterialRoot, [this](CCLMLO& n) { m_mapMaterials[n.m_strCode] = &n; });
        return false;
    }
    // The map is rebuilt while the tree is written, whether or not the file
    // can be replaced.
    m_mapMaterials.clear();
    // The map is cleared and refilled by the write. A failed save therefore still leaves it
    // matching the tree.
    return SaveTogether({MaterialCatalogueFile(*this, m_mapMaterials)}, opened, message);
}

bool SystemLibraries::SaveSemiFinishedCatalogue(std::string* message)
{
    // Only a catalogue that was read whole may be saved. Its map is rebuilt while the tree is
    // written.
    if (Refused(*this, {kSemiFinishedCatalogueFile}, message)) return false;
    m_mapSemiFinishedCatalogue.clear();
    return SaveTogether({SemiFinishedCatalogueFile(*this, m_mapSemiFinishedCatalogue)}, nullptr, message);
}

bool SystemLibraries::SaveSemiFinishedLibrary(std::string* message)
{
    if (Refused(*this, {kSemiFinishedLibraryFile}, message)) return false;
    // The product map is refreshed before writing, so lookups match the list being saved.
    RebuildSemiFinishedMap(*this);
    return SaveTogether({SemiFinishedLibraryFile(*this)}, nullptr, message);
}

bool SystemLibraries::SaveSemiFinished(std::string* message) { return SaveSemiFinishedOf(nullptr, message); }

bool SystemLibraries::SaveSemiFinished(const LibraryBytes& opened, std::string* message)
{
    return SaveSemiFinishedOf(&opened, message);
}

bool SystemLibraries::SaveSemiFinishedOf(const LibraryBytes* opened, std::string* message)
{
    // Both files must have been read whole; if either was not, nothing is written.
    if (Refused(*this, {kSemiFinishedLibraryFile, kSemiFinishedCatalogueFile}, message)) return false;
    RebuildSemiFinishedMap(*this);
    m_mapSemiFinishedCatalogue.clear();
    return SaveTogether({SemiFinishedLibraryFile(*this), SemiFinishedCatalogueFile(*this, m_mapSemiFinishedCatalogue)},
                        opened, message);
}

bool SystemLibraries::SaveQuotaCatalogue(std::string* message)
{
    if (Refused(*this, {kQuotaCatalogueFile}, message)) return false;
    // The index holds the tree's own nodes; it is left as it is.
    CodeMap<CMLO> scratch;
    return SaveTogether({CatalogueFile(m_strLibDir, kQuotaCatalogueFile, *m_pQuotaCatalogue, scratch)}, nullptr,
                        message);
}

bool SystemLibraries::SaveProvQuotaCatalogue(std::string* message)
{
    if (Refused(*this, {kProvQuotaCatalogueFile}, message)) return false;
    // A save refused or failed leaves the file as it was; the message says which case occurred.
    return SaveTogether({ProvQuotaCatalogueFile(*this)}, nullptr, message);
}

bool SystemLibraries::SaveProvQuotas(std::string* message)
{
    if (Refused(*this, {kProvQuotaFile}, message)) return false;
    return SaveTogether({ProvQuotasFile(*this)}, nullptr, message);
}

bool SystemLibraries::SaveProvQuotaLibrary(std::string* message) { return SaveProvQuotaLibraryOf(nullptr, message); }

bool SystemLibraries::SaveProvQuotaLibrary(const LibraryBytes& opened, std::string* message)
{
    return SaveProvQuotaLibraryOf(&opened, message);
}

bool SystemLibraries::SaveProvQuotaLibraryOf(const LibraryBytes* opened, std::string* message)
{
    // The quota list and its catalogue are saved together, or neither is.
    if (Refused(*this, {kProvQuotaFile, kProvQuotaCatalogueFile}, message)) return false;
    return SaveTogether({ProvQuotasFile(*this), ProvQuotaCatalogueFile(*this)}, opened, message);
}

bool SystemLibraries::SaveSelfMaterials(std::string* message)
{
    if (Refused(*this, {kSelfMaterialFile}, message)) return false;
    RawWriter w;
    w.WriteInt32(kFileVersion);
    // The layout is the one LoadSelfMaterials reads: version, count, then each record.
    w.WriteInt32(static_cast<std::int32_t>(m_pSelfMaterialList.size()));
    for (const auto& m : m_pSelfMaterialList) WriteSelfMaterialRecord(w, *m);
    return SaveTogether({{kSelfMaterialFile, ResolveForWrite(m_strSuppDir, kSelfMaterialFile), w.Bytes()}}, nullptr,
                        message);
}

SystemLibraries::MaterialUse SystemLibraries::CountMaterialUse(const std::vector<std::string>& codes)
{
    MaterialUse use;
    // An empty code list gives zero counts without reading any library.
    if (codes.empty()) return use;
    const std::unordered_set<std::string> wanted(codes.begin(), codes.end());
    // Only top-level resource lines are counted, one per line. Product lines and lines inside
    // nested items are not counted.
    auto countLines = [&](const OwningList<CQDDEO>& quotas) {
        for (const auto& q : quotas)
            for (const auto& sub : q->m_pSubLines)
                if (const auto* line = dynamic_cast<const CQDZMO*>(sub.get()); line && wanted.count(line->m_strCode))
                    ++use.quotaLines;
    };
    for (int s = 1; s <= kSpecialityCount; ++s) {
        // A damaged file counts the records before the damage.
        OwningList<CQDDEO> list;
        CodeMap<CQDDEO> map;
        // Each speciality file is read whole into a local list, which is deleted after counting.
        ReadQuotaLibrary(s, list, map);
        countLines(list);
    }
    countLines(m_pProvQuotaList);
    countLines(m_pSelfQuotaList);
    for (const auto& p : m_pSemiFinishedLib) {
        // A product counts once, however many of its components match.
        const bool uses = std::any_of(p->m_pComponents.begin(), p->m_pComponents.end(),
                                      [&](const auto& part) { return wanted.count(part->m_strCode) > 0; });
        if (uses) ++use.products;
    }
    return use;
}

bool SystemLibraries::AddSelfMaterial(const CXCLO& material)
{
    // The list is kept in GBK code order. A new material goes before the first code that sorts
    // after it, so it lands after any equal codes.
    auto pos = m_pSelfMaterialList.begin();
    for (; pos != m_pSelfMaterialList.end(); ++pos) {
        const CXCLO& m = **pos;
        // A material counts as a duplicate only with the same code and exactly the same price. The
        // same code at another price is added.
        if (m.m_strCode == material.m_strCode && m.m_dPrice == material.m_dPrice) return false;
        if (CompareGbk(m.m_strCode, material.m_strCode) > 0) break;
    }
    auto copy = std::make_unique<CXCLO>();
    copy->CopyFrom(material);
    // The library holds what its file keeps and gives back: the file keeps no
    // kind, and its reading gives every material that of a library price.
    copy->m_nKind = CXCLO::kKindInfoPrice;
    // The code map is not updated here; RebuildSelfMaterialMap brings it up to date.
    m_pSelfMaterialList.insert(pos, std::move(copy));
    return true;
}

bool SystemLibraries::AddSelfMaterialAndSave(const CXCLO& material, bool* added, std::string* message)
{
    *added = false;
    // A snapshot of the current records is taken so that a failed save can find the new one.
    std::vector<const CXCLO*> before;
    for (const auto& m : m_pSelfMaterialList) before.push_back(m.get());
    // A duplicate returns true with *added left false, and nothing is saved.
    if (!AddSelfMaterial(material)) return true;
    if (SaveSelfMaterials(message)) {
        *added = true;
        return true;
    }
    // What the file does not hold, no project may price with.
    std::erase_if(m_pSelfMaterialList, [&before](const std::unique_ptr<CXCLO>& m) {
        // The record removed is the one whose pointer was not in the snapshot, which is the one
        // just inserted.
        return std::find(before.begin(), before.end(), m.get()) == before.end();
    });
    return false;
}

void SystemLibraries::RebuildSelfMaterialMap()
{
    // For duplicate codes the map keeps the last material in list order.
    m_mapSelfMaterials.clear();
    for (auto& m : m_pSelfMaterialList) m_mapSelfMaterials[m->m_strCode] = m.get();
}

void SystemLibraries::ClearSemiFinishedLibrary(bool deleteList)
{
    // Each map is cleared before its list, because the map points into the records the list
    // deletes.
    m_mapSemiFinished.clear();
    m_pSemiFinishedLib.clear();
    if (deleteList) m_pSemiFinishedLib.shrink_to_fit();
}

void SystemLibraries::ClearProvQuotas(bool deleteList)
{
    m_mapProvQuotas.clear();
    m_pProvQuotaList.clear();
    if (deleteList) m_pProvQuotaList.shrink_to_fit();
}

void SystemLibraries::ClearSelfQuotas(bool deleteList)
{
    m_mapSelfQuotas.clear();
    m_pSelfQuotaList.clear();
    if (deleteList) m_pSelfQuotaList.shrink_to_fit();
}

void SystemLibraries::ClearSelfMaterials(bool deleteList)
{
    m_mapSelfMaterials.clear();
    m_pSelfMaterialList.clear();
    if (deleteList) m_pSelfMaterialList.shrink_to_fit();
}

void SystemLibraries::ClearMeasureElements(bool deleteList)
{
    m_mapMeasureElements.clear();
    m_pMeasureElements.clear();
    if (deleteList) m_pMeasureElements.shrink_to_fit();
    for (int s = 1; s <= kSpecialityCount; ++s) {
        // Template maps and lists are cleared per speciality, index 0 excepted.
        m_mapMeasureTemplates[s].clear();
        m_pMeasureTemplates[s].clear();
        if (deleteList) m_pMeasureTemplates[s].shrink_to_fit();
    }
}

// ---------------------------------------------------------------------------
// The quota library files as a whole

bool SystemLibraries::ReadQuotaRecordOf(const CMLO& node, CQDDEO& quota)
{
    CQDDEO record;
    // The record is read into a local object first, so a failed read leaves quota unchanged.
    if (!ReadQuotaRecordAt(node.Speciality(), node.m_nOffset, record)) return false;
    // A record at the offset whose code differs from the node's code is rejected, so a node
    // holding a stale offset fills nothing.
    if (record.m_strCode != node.m_strCode) return false;
    quota.m_strCode = std::move(record.m_strCode);
    quota.m_strName = std::move(record.m_strName);
    quota.m_strUnit = std::move(record.m_strUnit);
    quota.m_strFeeCategory = std::move(record.m_strFeeCategory);
    quota.ClearSubItems(false);
    // Only the four texts and the sub-lines are taken; all other fields of quota keep their
    // values.
    quota.m_pSubLines = std::move(record.m_pSubLines);
    return true;
}

bool SystemLibraries::ReadQuotaLibrary(int speciality, OwningList<CQDDEO>& list, CodeMap<CQDDEO>& map)
{
    // Both are cleared first. A failure later on leaves the records read before it, and their map
    // entries.
    list.clear();
    map.clear();
    if (!ValidSpeciality(speciality)) return false;
    RawFile& open = m_fileQuotaLib[speciality];
    if (!open.IsOpen()) return false;
    // One read of the whole file, then the records from memory.
    open.ClearFailure();
    const std::int64_t size = open.Size();
    // A file whose size is unknown, or larger than kMaxWholeFileBytes, is refused before anything
    // is allocated.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxWholeFileBytes || !open.Seek(0)) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!open.ReadBytes(bytes.data(), bytes.size())) return false;
    RawFile file;
    file.OpenMemory(std::move(bytes));
    file.ReadInt32();  // version, not examined
    const std::int32_t n = file.ReadInt32();
    if (file.Failed()) return false;
    // A count of 0 succeeds only if nothing follows it. A negative count fails.
    if (n <= 0) return n == 0 && file.AtEnd();
    if (!CountFits(file, n, kMinQuotaRecord)) return false;
    list.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        auto quota = std::make_unique<CQDDEO>();
        if (!ReadQuotaLibraryRecord(file, *quota, m_mapSemiFinished)) return false;
        // For duplicate codes the map keeps the last record and the list keeps all of them.
        map[quota->m_strCode] = quota.get();
        list.push_back(std::move(quota));
    }
    // Bytes after the last record are part of no record the list holds: a
    // window writing the list back would drop them.
    return file.AtEnd();
}

namespace {

// A catalogue node and the record offset its quota takes in a rewritten library.
using MovedOffsets = std::vector<std::pair<CMLO*, std::int32_t>>;

// The quota library of a speciality written from `quotas` in list order, and
// the quota catalogue with the offsets the records take there (each node of
// `nodes` the offset of its own quota; `moved` lists them). The nodes keep
// their offsets; the caller gives them the new ones once the files are saved.
std::vector<LibraryFile> QuotaLibraryFiles(SystemLibraries& libs, int speciality, const OwningList<CQDDEO>& quotas,
                                           const std::vector<SystemLibraries::QuotaNodeRecord>& nodes,
                                           MovedOffsets& moved)
{
    const std::string libName = QuotaLibraryFileName(speciality);
    RawWriter lib;
    lib.WriteInt32(kFileVersion);
    lib.WriteInt32(static_cast<std::int32_t>(quotas.size()));
    std::unordered_map<const CQDDEO*, std::int32_t> offsets;
    offsets.reserve(quotas.size());
    for (const auto& q : quotas) {
        // Each record's offset is the writer's position before it is written; after the version
        // and count the first record starts at 8.
        offsets[q.get()] = static_cast<std::int32_t>(lib.Position());
        WriteQuotaLibraryRecord(lib, *q);
    }
    moved.clear();
    for (const SystemLibraries::QuotaNodeRecord& nr : nodes) {
        // A node that is null, or whose quota is not in quotas, keeps its offset and is not
        // listed.
        const auto found = nr.node ? offsets.find(nr.quota) : offsets.end();
        if (found != offsets.end()) moved.emplace_back(nr.node, found->second);
    }
    std::vector<std::int32_t> old;
    old.reserve(moved.size());
    for (auto& [node, offset] : moved) {
        // The node offsets are switched to the new values only while the catalogue is written,
        // then restored, so the tree in memory still matches the open library.
        old.push_back(node->m_nOffset);
        node->m_nOffset = offset;
    }
    CodeMap<CMLO> scratch;
    LibraryFile cat = CatalogueFile(libs.LibDir(), kQuotaCatalogueFile, *libs.m_pQuotaCatalogue, scratch);
    for (std::size_t i = 0; i < moved.size(); ++i) moved[i].first->m_nOffset = old[i];
    return {{libName, ResolveForWrite(libs.LibDir(), libName), lib.Bytes()}, std::move(cat)};
}

}  // namespace

LibraryBytes SystemLibraries::QuotaLibraryBytes(int speciality, const OwningList<CQDDEO>& quotas,
                                                const std::vector<QuotaNodeRecord>& nodes)
{
    // A speciality out of range gives no bytes.
    if (!ValidSpeciality(speciality)) return {};
    MovedOffsets moved;
    return BytesByName(QuotaLibraryFiles(*this, speciality, quotas, nodes, moved));
}

bool SystemLibraries::SaveQuotaLibrary(int speciality, const OwningList<CQDDEO>& quotas,
                                       const std::vector<QuotaNodeRecord>& nodes, std::string* message,
                                       const LibraryBytes* opened)
{
    if (!ValidSpeciality(speciality)) return false;
    // Only the catalogue is checked, because the library file is rewritten whole from quotas.
    if (Refused(*this, {kQuotaCatalogueFile}, message)) return false;
    MovedOffsets moved;
    const std::vector<LibraryFile> files = QuotaLibraryFiles(*this, speciality, quotas, nodes, moved);
    const LibraryFile& lib = files.front();
    const auto was = opened ? opened->find(lib.name) : LibraryBytes::const_iterator();
    // Whether the library changed is worked out before saving: with no opened bytes, or no entry
    // for its name, it counts as changed.
    const bool libraryChanged = !opened || was == opened->end() || was->second != lib.bytes;
    if (!SaveTogether(files, opened, message)) return false;
    // New offsets are given to the nodes only once both files are saved.
    for (auto& [node, offset] : moved) node->m_nOffset = offset;
    // The open file is the old one until it is opened again.
    if (libraryChanged && !OpenQuotaLibrary(speciality) && message) *message = kQuotaLibraryOpenFailed;
    return true;
}

void SystemLibraries::RebuildQuotaIndex()
{
    // The index is refilled from the tree, one entry per node code; for duplicate codes the last
    // node visited wins.
    m_mapQuotaIndex.clear();
    ForEachCatalogueNode(*m_pQuotaCatalogue, [this](CMLO& n) { m_mapQuotaIndex[n.m_strCode] = &n; });
}

void SystemLibraries::RebuildProvQuotaMaps()
{
    // Both supplementary maps are refilled from the tree and from the list as they now stand.
    m_mapProvQuotaCatalogue.clear();
    ForEachCatalogueNode(*m_pProvQuotaCatalogue, [this](CMLO& n) { m_mapProvQuotaCatalogue[n.m_strCode] = &n; });
    m_mapProvQuotas.clear();
    for (auto& q : m_pProvQuotaList) m_mapProvQuotas[q->m_strCode] = q.get();
}
