// The system libraries the program works with: catalogue trees with their code
// maps, record lists with code maps, the measure(一) libraries, and the seven
// library files kept open for reading by byte offset (six speciality quota
// libraries and the bill-item library). The main frame owns one object of this
// class for the program's life; library windows edit its containers in place and
// call its save operations when they close. Nothing here shows a message: loading
// and saving return the texts the caller shows.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/quota_records.h"
#include "model/record_base.h"
#include "platform/raw_file.h"

class CQDXMO;

// The bytes of library files as a save would write them now, by file name. A
// library window takes them when it opens and at close writes only the files
// whose bytes differ: a window closed without an edit writes nothing.
using LibraryBytes = std::map<std::string, std::string>;

// File names of the system libraries (looked up without regard to case).
inline constexpr const char* kMaterialCatalogueFile = "WNCLML.MLL";
inline constexpr const char* kSelfMaterialFile = "wnzbcl.lib";
inline constexpr const char* kSemiFinishedCatalogueFile = "WNHL.MLL";
inline constexpr const char* kSemiFinishedLibraryFile = "WNHL.LIB";
inline constexpr const char* kSemiFinishedLibrarySaveName = "WNHL.lib";
inline constexpr const char* kQuotaCatalogueFile = "WNDE.MLL";
inline constexpr const char* kProvQuotaCatalogueFile = "WNBCDE.MLL";
inline constexpr const char* kProvQuotaFile = "WNBCDEL.LIB";
inline constexpr const char* kSelfQuotaFile = "WNZBDEL.LIB";
inline constexpr const char* kBillCatalogueFile = "WNQD.MLL";
inline constexpr const char* kBillLibraryFile = "WNQD.lib";
inline constexpr const char* kMeasureElementFile = "WNCSXMYS.LIB";
inline constexpr const char* kMeasureTemplateFile = "WNCSXM.LIB";

inline constexpr int kSpecialityCount = 6;

// The quota library file of speciality 1..6 (土建, 装饰, 安装, 市政, 园林, 修缮);
// empty for any other number.
std::string QuotaLibraryFileName(int speciality);
// "土建" .. "修缮" for 1..6; empty otherwise.
std::string SpecialityName(int speciality);

// Texts the loading shows while it runs.
inline constexpr const char* kSplashReadingMaterials = "正在读材料库,请稍等片刻!";
inline constexpr const char* kSplashReadingQuotas = "正在读定额库,请稍等片刻!";
inline constexpr const char* kSplashReadingBills = "正在读清单库,请稍等片刻!";
inline constexpr const char* kBillLibraryOpenFailed = "不能打开项目清单文件!";
inline constexpr const char* kQuotaLibraryOpenFailed = "不能打开定额库文件!";

// One record of a quota library file (and of the supplementary quota files,
// which share its layout) at the file's current position: code, name, unit, fee
// category, line count, then per line its code, content and tail text. A line
// whose code is a semi-finished product of `semiFinished` becomes a copy of that
// product with the line's content (content and price variables "HL" and "DJ");
// any other line a resource line with the code, content and nature read. The
// quota's sub-lines are replaced. False when the record is damaged or runs past
// the end of the file; the quota then holds no sub-lines.
bool ReadQuotaLibraryRecord(RawFile& file, CQDDEO& quota, const CodeMap<CHLO>& semiFinished);
// Writes one record in the same layout: a resource line gives its code, content
// and nature, a semi-finished line its code, content and its own nature. Nested
// quota items are not part of the layout and are skipped.
void WriteQuotaLibraryRecord(RawWriter& file, const CQDDEO& quota);

// The whole of a catalogue file into `ar`: the version, then the root with its
// subtree, every node entered in `map`.
void WriteCatalogue(CArchive& ar, CMLO& root, CodeMap<CMLO>& map);
void WriteCatalogue(CArchive& ar, CCLMLO& root, CodeMap<CCLMLO>& map);
// The whole of the semi-finished library file into `ar`: the version, then the
// products.
void WriteSemiFinishedLibrary(CArchive& ar, OwningList<CHLO>& products);

// One record of the self-supplement material file: code, name, size (规格),
// unit, base price, price, category and nature.
void WriteSelfMaterialRecord(RawWriter& file, const CXCLO& material);

// The head of a bill-item library record at the file's current position: the
// first integer becomes the item's version, the kind becomes 3, then code, name
// and unit. False when the record is damaged.
bool ReadBillItemRecord(RawFile& file, CQDXMO& item);
// A whole bill-guide entry at the file's current position: the two integers,
// code, name, unit, rule, the feature groups and the work-content groups (each
// group: two integers, its text and its strings). The entry changes only when
// the whole record was read; false otherwise.
bool ReadBillGuideRecord(RawFile& file, CQDO& entry);

class SystemLibraries {
public:
    using Progress = std::function<void(const std::string&)>;

    SystemLibraries();
    SystemLibraries(std::string libDir, std::string suppDir);
    ~SystemLibraries();
    SystemLibraries(const SystemLibraries&) = delete;
    SystemLibraries& operator=(const SystemLibraries&) = delete;

    void SetFolders(std::string libDir, std::string suppDir);
    const std::string& LibDir() const { return m_strLibDir; }
    const std::string& SuppDir() const { return m_strSuppDir; }

    // The loading of start-up, in its order, with the progress texts. Returns the
    // messages to show once it has finished: one naming every library file that
    // could not be opened (the speciality quota libraries and the bill-item
    // library; a folder or the like in the place of one is named as such), then
    // one per file that is damaged or is no file. A file that is missing or damaged
    // leaves only its own container empty; everything else loads.
    std::vector<std::string> LoadAll(const Progress& progress = {});

    // Loaders. Each empties its containers first; a missing file leaves them
    // empty silently; a damaged or unreadable one, or a folder, FIFO or device
    // in its place, leaves them empty and adds a message naming the file. True
    // when the file was read whole.
    bool LoadMaterialCatalogue(std::vector<std::string>& messages);
    bool LoadSelfMaterials(std::vector<std::string>& messages);
    bool LoadSemiFinishedCatalogue(std::vector<std::string>& messages);
    bool LoadSemiFinishedLibrary(std::vector<std::string>& messages);
    bool LoadQuotaCatalogue(std::vector<std::string>& messages);
    // A missing or damaged provincial catalogue gives the default tree.
    bool LoadProvQuotaCatalogue(std::vector<std::string>& messages);
    bool LoadProvQuotas(std::vector<std::string>& messages);
    bool LoadSelfQuotas(std::vector<std::string>& messages);
    bool LoadBillCatalogue(std::vector<std::string>& messages);
    bool LoadMeasureLibraries(std::vector<std::string>& messages);

    // Opens (again) the quota library of speciality 1..6, or the bill-item
    // library, for reading; false when it cannot be opened.
    bool OpenQuotaLibrary(int speciality);
    bool OpenBillLibrary();
    // The path of the quota library of a speciality as it is found on disk, or
    // where it is written when there is none.
    std::string QuotaLibraryPath(int speciality) const;

    // Record readers over the open files, at a byte offset from a catalogue node.
    // False when the file is not open, the offset lies outside it or the record
    // is damaged.
    bool ReadQuotaRecordAt(int speciality, std::int64_t offset, CQDDEO& quota);
    // The record a quota catalogue node points at, taken only when it bears the
    // node's code: an offset that has come to point at another quota counts as
    // damage, never as that other quota.
    bool ReadQuotaRecordOf(const CMLO& node, CQDDEO& quota);

    // The whole quota library of a speciality from its open file, in file order,
    // into `list`, each record entered in `map` under its code (a later record
    // of a code replaces an earlier one there; both stay in the list). What list
    // and map held is replaced. False when the file is not open or not read
    // whole (a damaged record, or bytes after the last record); the records
    // before the damage stay in the list.
    bool ReadQuotaLibrary(int speciality, OwningList<CQDDEO>& list, CodeMap<CQDDEO>& map);

    // A catalogue node and the quota record it stands for.
    struct QuotaNodeRecord {
        CMLO* node;
        const CQDDEO* quota;
    };
    // Rewrites the quota library of a speciality from `quotas`, in list order,
    // together with the quota catalogue WNDE.MLL that holds the record offsets:
    // both are written to temporaries first and replace the old files as a pair.
    // Only then does each node of `nodes` take the offset of its own quota
    // (nodes whose quota is not in the list keep theirs) and is the file
    // reopened for reading. On failure files, offsets and the open file stay as
    // they were, false is returned and *message names the file. When the new
    // file was written but cannot be opened again, the result is true and
    // *message says so.
    // With `opened` only the files whose bytes differ from it are written (the
    // file is opened again only when it was written).
    bool SaveQuotaLibrary(int speciality, const OwningList<CQDDEO>& quotas,
                          const std::vector<QuotaNodeRecord>& nodes, std::string* message = nullptr,
                          const LibraryBytes* opened = nullptr);
    // The two files SaveQuotaLibrary would write now.
    LibraryBytes QuotaLibraryBytes(int speciality, const OwningList<CQDDEO>& quotas,
                                   const std::vector<QuotaNodeRecord>& nodes);

    // The code maps again from the current trees and lists, after a library
    // window changed them (a later node or quota of a code wins).
    void RebuildQuotaIndex();
    void RebuildProvQuotaMaps();
    bool ReadBillItemAt(std::int64_t offset, CQDXMO& item);
    bool ReadBillGuideAt(std::int64_t offset, CQDO& entry);

    // A supplementary quota record at the file's position / into the writer,
    // semi-finished lines resolved through m_mapSemiFinished.
    bool ReadSuppQuotaRecord(RawFile& file, CQDDEO& quota) const;
    void WriteSuppQuotaRecord(RawWriter& file, const CQDDEO& quota) const;

    // ---- which library files may be written back ----
    // A library file that its last loading did not read whole (damaged, cut
    // short, unreadable, or a folder, FIFO or device in its place) is never
    // written: every save operation of it refuses with the loading's message.
    // A file read whole, or one that was not there, may be written. Names are
    // the file names above, compared without regard to case.
    bool ReadWhole(const std::string& fileName) const;
    // The loading's message naming a file that was not read whole; empty for a
    // file that may be written.
    std::string NotReadMessage(const std::string& fileName) const;
    // The message of the first of the files that was not read whole; empty
    // when every one of them may be written.
    std::string FirstNotRead(std::initializer_list<const char*> fileNames) const;
    // Why a library window over these files may only show them: one was not
    // read whole (the loading's message), or a save would refuse one (it is
    // read-only, or its folder may not be written: the message names the
    // file and says why). Empty when the window may edit them.
    std::string EditRefusal(const std::vector<std::string>& fileNames) const;

    // Save operations, called when a library window closes. Each replaces its
    // file through the safe save; false with a message to show when the file
    // could not be written (the message names it and says why; the old file
    // is then intact) or was not read whole (nothing is written). Given the
    // bytes of a window's opening (`opened`), a file whose bytes are still
    // those is not written.
    bool SaveMaterialCatalogue(std::string* message = nullptr);
    bool SaveMaterialCatalogue(const LibraryBytes& opened, std::string* message);
    bool SaveSemiFinishedCatalogue(std::string* message = nullptr);
    bool SaveSemiFinishedLibrary(std::string* message = nullptr);
    bool SaveQuotaCatalogue(std::string* message = nullptr);
    bool SaveProvQuotaCatalogue(std::string* message = nullptr);
    bool SaveProvQuotas(std::string* message = nullptr);
    bool SaveSelfMaterials(std::string* message = nullptr);
    // The pairs a window writes together: every file is staged first and all
    // replace the old ones at once, or none does. The semi-finished library
    // with its catalogue; the provincial quotas with their catalogue.
    bool SaveSemiFinished(std::string* message = nullptr);
    bool SaveSemiFinished(const LibraryBytes& opened, std::string* message);
    bool SaveProvQuotaLibrary(std::string* message = nullptr);
    bool SaveProvQuotaLibrary(const LibraryBytes& opened, std::string* message);
    // What the material catalogue, the semi-finished pair and the provincial
    // pair would be written with now.
    LibraryBytes MaterialCatalogueBytes();
    LibraryBytes SemiFinishedBytes();
    LibraryBytes ProvQuotaLibraryBytes();

    // How many lines of the quota libraries (the six speciality files as they
    // stand, the provincial and the self-supplement quotas) and how many
    // semi-finished products name one of the material codes.
    struct MaterialUse {
        int quotaLines = 0;
        int products = 0;
        bool Any() const { return quotaLines > 0 || products > 0; }
    };
    MaterialUse CountMaterialUse(const std::vector<std::string>& codes);

    // Inserts a copy of the material into the self-supplement list, kept in code
    // order (GBK bytes), with the kind the file's reading gives (2). Nothing is added when a material of the same code and
    // current price is there; a same code with another price goes after the
    // materials of that code. True when a copy was inserted.
    bool AddSelfMaterial(const CXCLO& material);
    // AddSelfMaterial, then the self-supplement file written at once: the
    // library is what its file holds. When the file cannot be written the
    // material is taken out again and false returned with the message (which
    // names the file and says why). *added says whether a copy went in (a
    // material already there with its price writes nothing).
    bool AddSelfMaterialAndSave(const CXCLO& material, bool* added, std::string* message);
    // Empties m_mapSelfMaterials and enters every list element by code (a later
    // element with the same code wins).
    void RebuildSelfMaterialMap();

    // Delete every record of a list and empty its map. The lists are values, so
    // the flag (delete the list object too) only gives their storage back.
    void ClearSemiFinishedLibrary(bool deleteList = false);
    void ClearProvQuotas(bool deleteList = false);
    void ClearSelfQuotas(bool deleteList = false);
    void ClearSelfMaterials(bool deleteList = false);
    void ClearMeasureElements(bool deleteList = false);

    // Library containers. Catalogue roots are never null.
    int m_nDocCount = 0;
    std::unique_ptr<CCLMLO> m_pMaterialRoot;
    CodeMap<CCLMLO> m_mapMaterials;
    std::unique_ptr<CMLO> m_pSemiFinishedCatalogue;
    CodeMap<CMLO> m_mapSemiFinishedCatalogue;
    OwningList<CHLO> m_pSemiFinishedLib;
    CodeMap<CHLO> m_mapSemiFinished;
    CodeMap<CXCLO> m_mapSelfMaterials;
    OwningList<CXCLO> m_pSelfMaterialList;
    std::array<RawFile, kSpecialityCount + 1> m_fileQuotaLib;  // index 1..6
    std::unique_ptr<CMLO> m_pQuotaCatalogue;
    CodeMap<CMLO> m_mapQuotaIndex;
    std::unique_ptr<CMLO> m_pProvQuotaCatalogue;
    CodeMap<CMLO> m_mapProvQuotaCatalogue;
    CodeMap<CQDDEO> m_mapProvQuotas;
    OwningList<CQDDEO> m_pProvQuotaList;
    CodeMap<CQDDEO> m_mapSelfQuotas;
    OwningList<CQDDEO> m_pSelfQuotaList;
    RawFile m_fileBillLib;
    std::unique_ptr<CMLO> m_pBillCatalogue;
    CodeMap<CMLO> m_mapBillCatalogue;
    OwningList<CCSXMYS> m_pMeasureElements;
    std::array<OwningList<CCSXM>, kSpecialityCount + 1> m_pMeasureTemplates;  // index 1..6
    CodeMap<CCSXMYS> m_mapMeasureElements;
    std::array<CodeMap<CCSXM>, kSpecialityCount + 1> m_mapMeasureTemplates;  // index 1..6

private:
    // The save operations above; with `opened`, only files whose bytes differ.
    bool SaveMaterialCatalogueOf(const LibraryBytes* opened, std::string* message);
    bool SaveSemiFinishedOf(const LibraryBytes* opened, std::string* message);
    bool SaveProvQuotaLibraryOf(const LibraryBytes* opened, std::string* message);

    std::string m_strLibDir;
    std::string m_strSuppDir;
    std::map<std::string, std::string> m_notRead;  // upper-case file name -> message
};
