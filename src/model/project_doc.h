// The project: overview, options, fee rates, the bill with its parts, measure,
// sporadic and calculation-program tables, the project's own materials, and its
// file (.vq5), which is nothing but these members and lists in a fixed order.
//
// The data lives in ProjectDocData so that a file can be read into a fresh copy
// and taken over only once the whole file was read: a damaged or cut-off file
// leaves the open project exactly as it was.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/doc_lifecycle.h"
#include "model/material_records.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/record_base.h"

// Indexes of the fee-rate lists: the profit list, then one per speciality.
enum RateListIndex { kRateProfit = 0, kRateCivil, kRateDecoration, kRateInstallation,
                     kRateMunicipal, kRateLandscape, kRateRepair, kRateListCount };

// Indexes of the calculation-program file names and row maps.
enum ProgramIndex { kProgMeasure = 0, kProgOther, kProgFee, kProgCost, kProgCount };

inline constexpr const char* kOwnPricesPresent = "本工程有自己控制材料价格";
inline constexpr const char* kOwnPricesAbsent = "本工程无自己输入材料价格";

struct ProjectDocData {
    // Dates come from Today() (model/clock.h).
    ProjectDocData();
    ProjectDocData(ProjectDocData&&) = default;
    ProjectDocData& operator=(ProjectDocData&&) = default;
    ProjectDocData(const ProjectDocData&) = delete;
    ProjectDocData& operator=(const ProjectDocData&) = delete;

    // ---- Overview and options, in file order ----
    std::int32_t m_nVersion = 10;  // written as 10; any value is read
    std::int32_t m_nReserved1 = 0;
    std::string m_strProjectNo;                 // 工程编号
    std::string m_strProjectName = "新工程";     // 工程名称
    std::string m_strProjectClass = "二类";      // 工程类别
    std::int32_t m_nPricingMode = 0;            // 0 清单计价, 1 定额计价
    std::int32_t m_nPassword = 0;               // 0..999999, 0 = none
    std::string m_strDate;                      // 编制日期, "YYYYMMDD" of construction
    std::string m_strOwnerUnit;                 // 建设单位
    std::string m_strDesignUnit;                // 设计单位
    std::string m_strBuildUnit;                 // 施工单位
    std::string m_strCompileUnit;               // 编制单位
    std::string m_strAuditUnit;                 // 审核单位
    std::string m_strSuperviseUnit;             // 监理单位
    std::string m_strCompileKind = "投标";       // 编制类别
    std::string m_strReservedText;
    std::string m_strArea;                      // 建筑面积
    std::string m_strInfoPriceFile = "福州地区\\请单击这里选好材料信息价";
    std::string m_strOwnPriceMode = kOwnPricesAbsent;
    std::string m_strAmountFormat = "%.0f";     // "%.0f", "%.1f" or "%.2f" only
    std::string m_strLabourInsurance = "甲类";   // 劳保费用
    std::string m_strCompanyInsurance = "不计";  // 企业劳保
    std::string m_strQuotaFeeRegion = "福州厦门漳州泉州莆田";  // 定额测定费
    std::string m_strTaxArea;                   // 税金, "YYYY市区" of construction
    double m_dRiskRate = 0;                     // 风险费率(%)
    std::string m_strRiskBase = "FY1+FY2+FY3+FY4";
    std::int32_t m_nReserved2 = 0;
    double m_dCostComputed = 0;
    double m_dCostEntered = 0;
    std::int32_t m_bUseComputedCost = 1;        // 造价取计算值
    std::string m_strTenderee, m_strTendereeCert;          // 招标人
    std::string m_strTenderer, m_strTendererCert;          // 投标人
    std::string m_strLegalRep, m_strLegalRepCert;          // 法定代表人
    std::string m_strAgentRep, m_strAgentRepCert;          // 中介机构代表人
    std::string m_strCostEngineer, m_strCostEngineerCert;  // 造价工程师
    double m_dReserved1 = 0, m_dReserved2 = 0, m_dReserved3 = 0;
    double m_dReserved4 = 0, m_dReserved5 = 0, m_dReserved6 = 0;

    // ---- Not stored ----
    std::array<std::string, kProgCount> m_strProgFiles{
        "标准措施项目计算程序.CSM", "标准其他项目计算程序.QTM", "标准规费计算程序.GFM",
        "单位工程费汇总表.ZJM"};
    std::int32_t m_bReady = 0;  // set once created or opened successfully

    // Run-time totals; none of them is saved.
    CostVector m_billTotals;      // bill table (GCSTF, FYnS, ZCFS, ...)
    CostVector m_measure2Totals;  // measure(二) table (GCNST, FYnN, ZCFN, ...)
    CostVector m_sporadicTotals;  // sporadic table (GCLXF, FYnL)
    double m_dMeasure1Total = 0;  // CSF
    double m_dMeasureProgAmount = 0;  // GCCSF
    double m_dOtherProgAmount = 0;    // GCQTF
    double m_dFeeProgAmount = 0;      // GCGFF
    double m_dSubcontractTotal = 0;   // GCSJF; nothing sets it
    // Tunnel-work (洞体) labour days of the bill parts and the measure(二) items,
    // as last written to the dialog bar.
    double m_dHoleLabourDays = 0;
    // The statutory rates (section and key) the person was told the settings
    // ini does not give as a number: each is told once.
    std::set<std::string> m_toldRates;

    // ---- Lists and maps (maps own nothing) ----
    OwningList<CWNBFO> m_pPartList;
    OwningList<CQDXMO> m_pMeasure2List;
    std::array<OwningList<CGLFO>, kRateListCount> m_pRateLists;
    std::array<CodeMap<CGLFO>, kRateListCount> m_mapRates;  // by name
    OwningList<CZJO> m_pMeasureProg;
    OwningList<CQDXMO> m_pSporadicList;
    OwningList<CZJO> m_pOtherProg;
    OwningList<CZJO> m_pFeeProg;
    OwningList<CZJO> m_pCostProg;
    std::array<CodeMap<CZJO>, kProgCount> m_mapProgRows;  // by row code, one per program
    OwningList<CQDDEO> m_pSuppQuotaList;
    CodeMap<CQDDEO> m_mapSuppQuotas;
    OwningList<CXCLO> m_pSuppMaterialList;
    CodeMap<CXCLO> m_mapSuppMaterials;
    OwningList<CXCLO> m_pOwnPriceList;
    CodeMap<CXCLO> m_mapOwnPrices;
    OwningList<CHLO> m_pSemiFinishedList;
    CodeMap<CHLO> m_mapSemiFinished;
    OwningList<CXCLO> m_pInfoPriceList;  // rebuilt from the information-price file
    CodeMap<CXCLO> m_mapInfoPrices;
    // Every bill item code given out while the project is open; not in the file.
    std::set<std::string> m_mapBillCodes;

    // The file body in both directions. Reading goes into this object as it
    // stands; CKORVANTEDoc::Serialize wraps it so that a failed read changes
    // nothing.
    void SerializeData(CArchive& ar);
};

class CKORVANTEDoc;

// A window that shows a project. A project may have several; when one of them
// adds, deletes or reprices records, the document tells every other one, so no
// window keeps rows of records that are gone or figures that are out of date.
// A view leaves its document's list when either of them goes.
class ProjectDocView {
public:
    ProjectDocView() = default;
    ProjectDocView(const ProjectDocView&) = delete;
    ProjectDocView& operator=(const ProjectDocView&) = delete;
    virtual ~ProjectDocView();

    // The records changed through `sender` (another view of the same project):
    // show the project as it is now.
    virtual void OnDocumentUpdate(const ProjectDocView* sender) = 0;
    // The project is about to be written: figures it stores that a view works
    // out only when it shows them (the measure(一) rows, the programs and the
    // cost) are worked out now, so the file holds what a fresh pricing gives
    // and a later look at them changes nothing.
    virtual void SettleStoredFigures() {}
    // The document the view is in the list of; none before AddView and after
    // either has gone.
    CKORVANTEDoc* ViewedDocument() const { return m_pViewedDoc; }

private:
    friend class CKORVANTEDoc;
    CKORVANTEDoc* m_pViewedDoc = nullptr;
};

class CKORVANTEDoc : public ProjectDocData {
public:
    CKORVANTEDoc();
    ~CKORVANTEDoc();
    CKORVANTEDoc(const CKORVANTEDoc&) = delete;
    CKORVANTEDoc& operator=(const CKORVANTEDoc&) = delete;

    // The project file. Storing writes every stored member and list. Loading
    // reads the whole file into a fresh project and takes it over only when the
    // archive has not failed; on failure this project is left untouched and the
    // archive reports why. After a successful read the information prices are
    // rebuilt (LoadInfoPrices).
    void Serialize(CArchive& ar);

    // Whole-file helpers over Serialize. Load returns false (with a reason) for
    // a file that cannot be read or is damaged, leaving the project unchanged;
    // Save writes through the safe save (temporary file, then rename).
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    bool SaveFile(const std::string& path, std::string* error = nullptr);

    // Clear operations: each deletes the records of its list. The lists are
    // values that live as long as the project, so the flag (delete the list
    // object too) changes nothing. Every one also empties the list's map, so no
    // map is left pointing at deleted records.
    void ClearParts(bool deleteList = false);
    void ClearMeasure2Items(bool deleteList = false);
    void ClearSporadicItems(bool deleteList = false);
    void ClearRateLists(bool deleteList = false);
    void ClearMeasureProgram(bool deleteList = false);
    void ClearOtherProgram(bool deleteList = false);
    void ClearFeeProgram(bool deleteList = false);
    void ClearCostProgram(bool deleteList = false);
    void ClearSuppQuotas(bool deleteList = false);
    void ClearSuppMaterials(bool deleteList = false);
    void ClearOwnPrices(bool deleteList = false);
    void ClearSemiFinished(bool deleteList = false);
    void ClearInfoPrices(bool deleteList = false);

    // Rebuilds the information prices from the file named by m_strInfoPriceFile.
    // A missing file gives none, silently; a damaged file (one not read whole)
    // or something that is no file in its place gives none either, and says so
    // by its name through the prompts.
    void LoadInfoPrices();
    // The same without the message: what would have been said, or empty.
    // Reading a project file rebuilds the prices this way and keeps the
    // message for the opening to show (InfoPriceProblem).
    std::string RebuildInfoPrices();
    const std::string& InfoPriceProblem() const { return m_strInfoPriceProblem; }
    // The information prices take the texts and base prices the material
    // catalogue gives their codes now, as reading the price file again would:
    // run after the catalogue was saved.
    void TakeCatalogueIntoInfoPrices();

    // "本工程有自己控制材料价格" while the own-price list holds a record.
    void UpdateOwnPriceMode();

    // Lifecycle and the project's material prices
    // The folders, libraries, prompts and recent files the project works with;
    // set before any of the operations below.
    DocEnvironment m_env;
    std::string m_strPathName;  // the project's file; empty until it has one
    bool m_bModified = false;
    std::string m_strSavedBytes;  // the file as last saved or opened, to tell changes

    // New: part 1 and the default tables, then the Save-As dialog writes the
    // complete project. False only for the start-up's own New.
    bool OnNewDocument();
    // Reads the file, then asks for the project password when one is set.
    // False (with a message shown) when the file cannot be read or the password
    // is cancelled or wrong; the project then holds nothing of the file.
    bool OnOpenDocument(const std::string& path);
    // The Save-As dialog, proposing the project name; the given path is not
    // used. The file is written through the safe save; path, name and the
    // recent-file entry change only once it was written.
    bool OnSaveDocument(const std::string& path = {});
    SaveOutcome SaveWithDialog();
    // Closing: a project with unsaved work offers the Save-As; when that is
    // cancelled or fails, the person is asked whether to close without saving.
    // False when the project stays open (the caller stops closing or exiting).
    bool OnCloseDocument();
    // True when the project differs from its file or has none.
    bool IsModified();
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // What the project holds now is its unchanged state (figures the program
    // works out after opening are not changes of the person).
    void TakeUnchangedState();
    const std::string& GetPathName() const { return m_strPathName; }

    // Default tables from 系统库. A missing file leaves its table unchanged; a
    // damaged one empties it, with a message naming the file.
    void LoadDefaultMeasure2();
    void LoadDefaultSporadic();
    void LoadDefaultRates();
    void LoadMeasureProgram();
    void LoadOtherProgram();
    void LoadFeeProgram();
    void LoadCostProgram();

    // The information-price file m_strInfoPriceFile names, inside 信息价; empty
    // when the text is not a region folder and a plain file name, or there is
    // no such file.
    std::string InfoPricePath() const;
    // Sorted insertion of a copy (code order; nothing when the same code and
    // current price is there). True when a copy was added.
    bool AddOwnPrice(const CXCLO& material);
    bool AddSuppMaterial(const CXCLO& material);
    // A price typed in the material price table: updates the material's own
    // price, or records a new one unless it is the price pricing already takes.
    void SetOwnMaterialPrice(const CXCLO& material);
    bool IsCataloguePrice(const CCLMLO& node, const CXCLO& material) const;
    // True when the material matches the record pricing takes for its code
    // after the own prices (supplementary, self-supplement, information price,
    // catalogue, in that order); false when no source holds the code.
    bool IsPricingReference(const CXCLO& material) const;

    // ---- The views of the project ----
    // A view is in the list of one document at a time.
    void AddView(ProjectDocView* view);
    void RemoveView(ProjectDocView* view);
    const std::vector<ProjectDocView*>& Views() const { return m_views; }
    // Every view but the sender (none: every view) shows the records again. A
    // view that goes while the others are told is not told.
    void UpdateAllViews(const ProjectDocView* sender);

    // ---- Whether the priced tables' figures are current ----
    // The bill, measure(二) and sporadic tables hold figures worked out by
    // pricing every quota; building a table again prices it again only when
    // something pricing reads changed since its last pricing. Whatever changes
    // what pricing reads without pricing it at once notes a change (a library
    // saved, information or own prices, supplementary materials, a project
    // read); the edits that price what they change and sum the totals again
    // leave the tables priced.
    enum PricedTable { kPricedBill = 0, kPricedMeasure2, kPricedSporadic, kPricedTableCount };
    void NoteFigureChange() { ++m_nFigureChanges; }
    bool IsPriced(PricedTable table) const { return m_pricedAt[table] == m_nFigureChanges; }
    std::uint64_t FigureChanges() const { return m_nFigureChanges; }
    // The table was priced whole just now.
    void TakePriced(PricedTable table) { m_pricedAt[table] = m_nFigureChanges; }

private:
    // An information price's texts and base price from the catalogue entry of
    // its code (none: empty texts, base price 0).
    void TakeCatalogueEntry(CXCLO& price) const;
    std::vector<ProjectDocView*> m_views;
    // Nothing is priced before the first pricing.
    std::uint64_t m_nFigureChanges = 1;
    std::array<std::uint64_t, kPricedTableCount> m_pricedAt{};
    std::string m_strInfoPriceProblem;  // from the last project file read
};
