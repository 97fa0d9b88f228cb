/*
 * Command handling of the project view's calculation grid. Two tables fix the ids the view answers
 * to: one with menu texts, and one describing the open and save dialogs of each table file.
 * ProjectViewCommandState decides whether an id is enabled from the table, the pricing mode and
 * the category painting. Run checks that state, dispatches through RunHandler to one handler, and
 * then refreshes the project's other windows unless the command leaves records alone. The handlers
 * act on the grid and its document, and the row commands end in FinishRowCommand so numbering and
 * focus stay valid.
 */
#include "pricing/project_view_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/application.h"
#include "model/table_files.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "pricing/pricing_rules.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing/xt_grid.h"

namespace viewcmd {

// Every id the view handles must appear here: IsViewCommand looks only at this table, so an id
// absent from it is reported disabled and Run refuses it. A null text marks an entry with no menu
// text of its own.
const ProjectViewCommand kProjectViewCommands[] = {
    // Ctrl+P prints the report of the print master window (57607), not this.
    {kPrint, "打印(&P)..."},
    {kSaveProject, nullptr},
    {kLoadDefaultRates, "读取默认费率"},
    {kAddPart, "增加部分     热键F7"},
    {kAddItem, "增加项目     热键F5"},
    {kAddQuota, "增加定额     热键F6"},
    {kDeleteBillRow, "删除子目     热键F8"},
    {kCategoryCopy, nullptr},
    {kQuotaConversion, "定额换算     热键F4"},
    {kAddMeasure2Item, "增加措施项目   热键F5"},
    {kDeleteMeasure2Row, "删除"},
    {kMeasureProgramFirst, "增加一级"}, {kMeasureProgramFirst + 1, "增加二级"},
    {kMeasureProgramFirst + 2, "增加三级"}, {kMeasureProgramFirst + 3, "删除"},
    {32821, "打开措施项目计算程序表"}, {32822, "保存措施项目计算程序表"},
    {kShowSystemVariables, "显示系统变量"},
    {kOtherProgramFirst, "增加一级"}, {kOtherProgramFirst + 1, "增加二级"},
    {kOtherProgramFirst + 2, "增加三级"}, {kOtherProgramFirst + 3, "删除"},
    {32828, "打开其他项目计算程序表"}, {32829, "保存其他项目计算程序表"},
    {kFeeProgramFirst, "增加一级"}, {kFeeProgramFirst + 1, "增加二级"},
    {kFeeProgramFirst + 2, "增加三级"}, {kFeeProgramFirst + 3, "删除"},
    {32834, "打开规费项目计算程序表"}, {32835, "保存规费项目计算程序表"},
    {kCostProgramFirst, "增加一级"}, {kCostProgramFirst + 1, "增加二级"},
    {kCostProgramFirst + 2, "增加三级"}, {kCostProgramFirst + 3, "删除"},
    {32840, "打开造价项目计算程序表"}, {32841, "保存造价项目计算程序表"},
    {kAddSporadicItem, "增加零项目   热键F5"},
    {kDeleteSporadicRow, "删除"},
    {kRestoreQuotaRates, "恢复定额标准费率"},
    {kEditQuotaRates, "修改定额费率"},
    {32846, "工程材料报价"}, {32847, "主要材料报价"}, {32848, "设备材料报价"},
    {32849, "打开措施项目"}, {32850, "保存措施项目"},
    {32851, "打开零星项目表"}, {32852, "保存零星项目表"},
    {kOwnMaterialPrices, "本工程自报材料价格"},
    {kCopyBillQuotas, "清单计价定额复制到定额计价"},
    {kExportExcel, nullptr},
    {kPrintCurrent, nullptr},
};
const int kProjectViewCommandCount = static_cast<int>(std::size(kProjectViewCommands));

// Each entry gives the id, whether it saves, the tab whose table it reads or writes, the dialog
// title, the proposed file name, the default extension and the dialog filter ("text|pattern" pairs
// closed by "||"). The ids match the menu entries above.
const TableFileCommand kTableFileCommands[] = {
    {32821, false, kTabMeasureProgram, "打开措施项目计算程序表", "措施项目计算程序.CSM", "CSM",
     "措施项目计算程序表(*.CSM)|*.CSM|所有文件(*.*)|*.*||"},
    {32822, true, kTabMeasureProgram, "保存措施项目计算程序表", "标准措施项目计算程序.CSM", "CSM",
     "标准措施项目计算程序表(*.CSM)|*.CSM|所有文件(*.*)|*.*||"},
    {32828, false, kTabOtherProgram, "打开其他项目计算程序表", "其他项目计算程序.QTM", "QTM",
     "其他项目计算程序表(*.QTM)|*.QTM|所有文件(*.*)|*.*||"},
    {32829, true, kTabOtherProgram, "保存其他项目计算程序表", "标准其他项目计算程序.QTM", "QTM",
     "标准其他项目计算程序表(*.QTM)|*.QTM|所有文件(*.*)|*.*||"},
    {32834, false, kTabFeeProgram, "打开规费项目计算程序表", "规费项目计算程序.GFM", "GFM",
     "规费项目计算程序表(*.GFM)|*.GFM|所有文件(*.*)|*.*||"},
    {32835, true, kTabFeeProgram, "保存规费项目计算程序表", "标准规费项目计算程序.GFM", "GFM",
     "标准规费项目计算程序表(*.GFM)|*.GFM|所有文件(*.*)|*.*||"},
    {32840, false, kTabCostProgram, "打开造价项目计算程序表", "造价项目计算程序.ZJM", "ZJM",
     "造价项目计算程序表(*.ZJM)|*.ZJM|所有文件(*.*)|*.*||"},
    {32841, true, kTabCostProgram, "保存造价项目计算程序表", "标准造价项目计算程序.ZJM", "ZJM",
     "标准造价项目计算程序表(*.ZJM)|*.ZJM|所有文件(*.*)|*.*||"},
    {32849, false, kTabMeasure2, "打开措施项目", "标准措施(二)表.cs2", "cs2",
     "标准措施(二)表(*.cs2)|*.cs2|所有文件(*.*)|*.*||"},
    {32850, true, kTabMeasure2, "保存措施项目", "标准措施(二)表.cs2", "cs2",
     "其他措施(二)表(*.cs2)|*.cs2|所有文件(*.*)|*.*||"},
    {32851, false, kTabSporadic, "打开零星项目表", "标准零星项目表.LXM", "LXM",
     "标准零星项目表(*.LXM)|*.LXM|所有文件(*.*)|*.*||"},
    {32852, true, kTabSporadic, "保存零星项目表", "标准零星项目表.LXM", "LXM",
     "标准零星项目表(*.LXM)|*.LXM|所有文件(*.*)|*.*||"},
};
const int kTableFileCommandCount = static_cast<int>(std::size(kTableFileCommands));

// A linear search that returns the first entry with the id, or null for every other id. Both
// RunHandler and LeavesRecordsAsTheyWere rely on the null.
const TableFileCommand* FindTableFileCommand(int id)
{
    for (const TableFileCommand& c : kTableFileCommands)
        if (c.id == id) return &c;
    return nullptr;
}

namespace {

// Commands whose windows come with later parts of the program: the print
// master windows and the export until the program installs them.
bool ComesLater(int id)
{
    // Printing is disabled while no print master opener is installed, and the export is disabled
    // while the grid has no export.
    switch (id) {
    case kPrint: case kPrintCurrent:
        return PrintMasterOpener() == nullptr;
    case kExportExcel:
        return !CXTGridCtrl::HasExcelExport();
    default:
        return false;
    }
}

bool IsViewCommand(int id)
{
    return std::any_of(std::begin(kProjectViewCommands), std::end(kProjectViewCommands),
                       [id](const ProjectViewCommand& c) { return c.id == id; });
}

}  // namespace

ViewCommandState ProjectViewCommandState(int id, int tab, int pricingMode, bool painting)
{
    // Unknown ids and those waiting on a missing window return the default state. Adding a bill
    // item needs pricing mode 0, and copying bill quotas needs mode 1 on the bill tab. The
    // category copy passes the painting state as its second value.
    if (!IsViewCommand(id) || ComesLater(id)) return {};
    switch (id) {
    case kAddItem: return {pricingMode == 0, false};
    case kCategoryCopy: return {tab == kTabBill || tab == kTabMeasure2, painting};
    case kCopyBillQuotas: return {tab == kTabBill && pricingMode == 1, false};
    default: return {true, false};
    }
}

}  // namespace viewcmd

using namespace viewcmd;

namespace {

template <class T, class List>
void EraseRecord(List& list, const T* record)
{
    // Entries are matched by pointer identity through get(). Callers first have the grid forget
    // the record, so no row keeps pointing at it once it leaves the list.
    list.erase(std::remove_if(list.begin(), list.end(), [record](const auto& r) { return r.get() == record; }),
               list.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// State and dispatch

CKORVANTEDoc* CProjectViewCommands::Doc() const
{
    return m_grid.m_pDoc;
}

IMainFrameServices* CProjectViewCommands::Frame() const
{
    return m_grid.m_pFrame;
}

IPrompts* CProjectViewCommands::Prompts() const
{
    // Null when the grid has no document or the document's environment holds no prompts.
    return m_grid.m_pDoc ? m_grid.m_pDoc->m_env.prompts : nullptr;
}

bool CProjectViewCommands::Ask(const char* question) const
{
    // With nobody to ask (a tool), destructive commands do not run.
    IPrompts* prompts = Prompts();
    return prompts && prompts->AskYesNo(question) == IPrompts::Yes;
}

ViewCommandState CProjectViewCommands::State(int id) const
{
    const CKORVANTEDoc* doc = Doc();
    if (!doc) return {};
    // Without a document every command reports the default state, so Run refuses all of them.
    return ProjectViewCommandState(id, m_grid.m_nCurTab, doc->m_nPricingMode, m_grid.m_bPaintCategory == 1);
}

namespace {

// Commands that change how this window shows the project, or print, export or
// save it, but add, delete and reprice nothing.
bool LeavesRecordsAsTheyWere(int id)
{
    switch (id) {
    case kSaveProject: case kCategoryCopy: case kPrint: case kPrintCurrent: case kExportExcel:
    case kQuoteAllMaterials: case kQuoteMainMaterials: case kQuoteEquipment: case kShowSystemVariables:
        return true;
    default:
        // A table-file save only writes the table out, whereas opening one replaces the table's
        // rows and so needs the other windows refreshed.
        if (const TableFileCommand* file = FindTableFileCommand(id)) return file->save;
        return false;
    }
}

}  // namespace

bool CProjectViewCommands::Run(int id)
{
    // A disabled command returns false without running its handler.
    if (!State(id).enabled) return false;
    const bool ran = RunHandler(id);
    // Whatever the command added, deleted or repriced, the project's other
    // windows show at once; none keeps a row of a record that went.
    if (ran && !LeavesRecordsAsTheyWere(id)) m_grid.UpdateOtherViews();
    return ran;
}

bool CProjectViewCommands::RunHandler(int id)
{
    // Ids that match neither a case nor a table file go to the grid's program-table handler, whose
    // answer is returned; the program tables' add and delete entries are among them.
    switch (id) {
    case kSaveProject: OnSaveProject(); break;
    case kLoadDefaultRates: OnLoadDefaultRates(); break;
    case kAddPart: OnAddPart(); break;
    case kAddItem: OnAddItem(); break;
    case kAddQuota: OnAddQuota(); break;
    case kDeleteBillRow: OnDeleteBillRow(); break;
    case kCategoryCopy: OnCategoryCopy(); break;
    case kAddMeasure2Item: OnAddMeasure2Item(); break;
    case kAddSporadicItem: OnAddSporadicItem(); break;
    case kDeleteMeasure2Row: OnDeleteItemTableRow(kTabMeasure2); break;
    case kDeleteSporadicRow: OnDeleteItemTableRow(kTabSporadic); break;
    case kOwnMaterialPrices: OnOwnMaterialPrices(); break;
    case kCopyBillQuotas: OnCopyBillQuotas(); break;
    case kQuotaConversion: OnConvertQuota(); break;
    case kEditQuotaRates: OnEditQuotaRates(); break;
    case kRestoreQuotaRates: OnRestoreQuotaRates(); break;
    case kPrint: OnPrintTables(); break;
    case kPrintCurrent: OnPrintCurrentReport(); break;
    case kExportExcel: OnExportExcel(); break;
    case kQuoteAllMaterials: OnQuoteMode(0); break;
    case kQuoteMainMaterials: OnQuoteMode(1); break;
    case kQuoteEquipment: OnQuoteMode(2); break;
    default:
        if (const TableFileCommand* file = FindTableFileCommand(id)) {
            OnTableFileCommand(*file);
            break;
        }
        return m_grid.OnProgramCommand(id);
    }
    return true;
}

int CProjectViewCommands::FocusDataRow() const
{
    const int row = m_grid.GetFocusCell().row;
    // Row 0 is the header, so 0 serves callers as "no data row"; a focus past the last row also
    // gives 0.
    return row >= 1 && row < m_grid.GetRowCount() ? row : 0;
}

void CProjectViewCommands::FinishRowCommand(int focusRow, int focusCol)
{
    // Renumbering comes before placing the focus. With ten rows (data rows 1..9) and row 9
    // deleted, nine rows remain and a focus of 9 is clamped to 8; a table left with only its
    // header gets no focus.
    m_grid.RenumberRows();
    m_grid.Invalidate();
    const int last = m_grid.GetRowCount() - 1;
    if (last >= 1) m_grid.SetFocusCell(std::clamp(focusRow, 1, last), focusCol);
}

// ---------------------------------------------------------------------------
// The project and its rates

void CProjectViewCommands::OnSaveProject()
{
    CKORVANTEDoc* doc = Doc();
    if (!doc) return;
    // The project's windows show the name the file gave once it is saved.
    doc->OnSaveDocument(doc->GetPathName());
}

void CProjectViewCommands::OnLoadDefaultRates()
{
    CKORVANTEDoc* doc = Doc();
    if (!doc || !Ask(kDefaultRatesQuestion)) return;
    // Order matters: the rates are loaded first, then the fee-category lists are refilled so the
    // grid offers the new categories, and only then is the project repriced and redrawn.
    doc->LoadDefaultRates();
    m_grid.FillFeeCategoryLists();
    m_grid.RepriceProject();
    m_grid.RefreshTable();
}

void CProjectViewCommands::OnOwnMaterialPrices()
{
    m_grid.EditOwnMaterialPrices();
}

// ---------------------------------------------------------------------------
// The bill table

void CProjectViewCommands::OnAddPart()
{
    CKORVANTEDoc* doc = Doc();
    if (!doc || m_grid.m_nCurTab != kTabBill) return;
    auto part = std::make_unique<CWNBFO>();
    char number[16];
    // The number is the count of parts before this one, right-aligned in three places: with two
    // parts the new one is numbered "  2".
    std::snprintf(number, sizeof number, "%3d", static_cast<int>(doc->m_pPartList.size()));
    part->m_strNumber = number;
    part->m_strName = kNewPartName;
    part->m_strCategory = "建筑" + doc->m_strProjectClass;
    // Templates are keyed by the category, so a part of a "一类" project takes the measure(一)
    // template stored under "建筑一类" when one is stored.
    const auto found = m_grid.m_mapPartTemplates.find(part->m_strCategory);
    if (found != m_grid.m_mapPartTemplates.end() && found->second) part->m_pMeasure1->CopyFrom(*found->second);

    // A table without data rows takes the part at its end: a project without
    // parts could never get one otherwise.
    const int focus = FocusDataRow();
    // A focus on no data row while data rows exist adds nothing; only a table holding just its
    // header lets focus 0 through.
    if (!focus && m_grid.GetRowCount() > 1) return;
    const int row = m_grid.InsertPart(focus, part, true);
    // The row work below runs only when the grid has emptied `part`, taking the record over.
    if (part) return;
    m_grid.UpdateStatusTotals();
    FinishRowCommand(row, 1);
}

void CProjectViewCommands::OnAddItem()
{
    const int focus = FocusDataRow();
    const int tab = m_grid.m_nCurTab;
    if (!focus || (tab != kTabBill && tab != kTabMeasure2)) return;
    auto item = std::make_unique<CQDXMO>();
    const int row = tab == kTabBill ? m_grid.InsertBillItem(focus, item, false)
                                    : m_grid.InsertMeasure2Item(focus, item, false);
    if (item) return;
    FinishRowCommand(row, 1);
}

void CProjectViewCommands::OnAddQuota()
{
    const int tab = m_grid.m_nCurTab;
    if (tab != kTabBill && tab != kTabMeasure2 && tab != kTabSporadic) return;
    // The sporadic table needs at least one data row to hang the quota under.
    if (tab == kTabSporadic && m_grid.GetRowCount() <= 1) return;
    auto quota = std::make_unique<CQDDEO>();
    std::string code;
    // The library load below runs whether or not a code was picked; without one the quota keeps an
    // empty code.
    if (Frame() && Frame()->PickQuota(&code)) quota->m_strCode = code;
    // Without a choice the row stays empty, to be typed into.
    m_grid.LoadQuotaFromLibrary(*quota);
    const int focus = FocusDataRow();
    if (!focus) return;
    int row = focus;
    if (tab == kTabBill) row = m_grid.InsertQuotaItem(focus, quota, false);
    else if (tab == kTabMeasure2) row = m_grid.InsertMeasure2Quota(focus, quota, false);
    else row = m_grid.InsertSporadicQuota(focus, quota, false);
    if (quota) return;
    // The focus lands on column 4 of the new quota row instead of the name column used for parts
    // and items.
    FinishRowCommand(row, 4);
}

void CProjectViewCommands::OnDeleteBillRow()
{
    CKORVANTEDoc* doc = Doc();
    const int row = FocusDataRow();
    if (!doc || !row || m_grid.m_nCurTab != kTabBill) return;
    CObject* record = m_grid.RowRecord(row);
    if (auto* part = dynamic_cast<CWNBFO*>(record)) {
        // The last remaining part is never deleted.
        if (doc->m_pPartList.size() <= 1) return;
        const bool holdsWork = !part->m_pBillItems.empty() || !part->m_pQuotaItems.empty();
        if (holdsWork && !Ask(kDeletePartQuestion)) return;
        m_grid.ForgetRecord(part);
        // Rows go from the bottom up: deleting a row shifts those below it, so walking upward
        // keeps every remaining index valid.
        for (int r = m_grid.LastRowUnder(row); r >= row; --r) m_grid.DeleteRow(r);
        EraseRecord(doc->m_pPartList, part);
        // The codes of its bill items are free again.
        m_grid.RebuildBillCodeMap();
        // Null part and item settle the whole bill.
        m_grid.SettleBillTotals(nullptr, nullptr);
    } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        CWNBFO* part = item->m_pParentPart;
        if (!part) return;
        if (!item->m_pQuotaItems.empty() && !Ask(kDeleteItemQuestion)) return;
        m_grid.ForgetRecord(item);
        for (int r = m_grid.LastRowUnder(row); r >= row; --r) m_grid.DeleteRow(r);
        EraseRecord(part->m_pBillItems, item);
        m_grid.RebuildBillCodeMap();
        m_grid.SettleBillTotals(part, nullptr);
        const int partRow = m_grid.FindRecordRow(part);
        if (partRow > 0) m_grid.WritePartTotalsRow(partRow, *part);
    } else if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        // In pricing mode 1 quotas hang directly on their part, as OnCopyBillQuotas places them,
        // so the parent item is ignored and the quota is looked for in the part's list.
        CQDXMO* item = doc->m_nPricingMode == 1 ? nullptr : quota->m_pParentItem;
        CWNBFO* part = item ? item->m_pParentPart : quota->m_pParentPart;
        if (!item && !part) return;
        m_grid.ForgetRecord(quota);
        m_grid.DeleteRow(row);
        if (item) EraseRecord(item->m_pQuotaItems, quota);
        else EraseRecord(part->m_pQuotaItems, quota);
        m_grid.SettleBillTotals(part, item);
        if (item) {
            const int itemRow = m_grid.FindRecordRow(item);
            if (itemRow > 0) m_grid.UpdateBillItemRow(itemRow, *item, false);
        }
        // -1 when the quota has no part, which skips the totals row.
        const int partRow = part ? m_grid.FindRecordRow(part) : -1;
        if (partRow > 0) m_grid.WritePartTotalsRow(partRow, *part);
    } else {
        return;
    }
    FinishRowCommand(row, 1);
    // Status totals are updated after FinishRowCommand has renumbered the rows.
    m_grid.UpdateStatusTotals();
}

void CProjectViewCommands::OnCategoryCopy()
{
    // A second click ends painting and resets the category to none.
    if (m_grid.m_bPaintCategory == 1) {
        m_grid.m_strPaintCategory = CXTGridCtrl::kNoFeeCategory;
        m_grid.m_bPaintCategory = 0;
        return;
    }
    m_grid.m_strPaintCategory = CXTGridCtrl::kNoFeeCategory;
    m_grid.m_bPaintCategory = 1;
    // When the focus row holds a quota, its category becomes the one painted; otherwise painting
    // starts with no category.
    if (auto* quota = dynamic_cast<CQDDEO*>(m_grid.RowRecord(FocusDataRow())))
        m_grid.m_strPaintCategory = quota->m_strFeeCategory;
}

void CProjectViewCommands::OnCopyBillQuotas()
{
    CKORVANTEDoc* doc = Doc();
    if (!doc) return;
    // Any part already holding quotas counts as an earlier copy.
    const bool copiedBefore = std::any_of(doc->m_pPartList.begin(), doc->m_pPartList.end(),
                                          [](const auto& part) { return !part->m_pQuotaItems.empty(); });
    // A second copy would price every quota twice.
    if (copiedBefore && !Ask(kCopyAgainQuestion)) return;
    for (auto& part : doc->m_pPartList) {
        for (const auto& item : part->m_pBillItems) {
            for (const auto& quota : item->m_pQuotaItems) {
                auto copy = std::make_unique<CQDDEO>();
                copy->CopyFrom(*quota);
                // Copies hang on the part with no item, the layout that pricing mode 1 and the
                // quota branch of OnDeleteBillRow expect.
                copy->m_pParentPart = part.get();
                copy->m_pParentItem = nullptr;
                part->m_pQuotaItems.push_back(std::move(copy));
            }
        }
    }
    m_grid.RefreshTable();
}

// ---------------------------------------------------------------------------
// Measure(二) and sporadic items

void CProjectViewCommands::AddItemTableItem(int tab, const char* name)
{
    if (m_grid.m_nCurTab != tab) return;
    auto item = std::make_unique<CQDXMO>();
    if (name) item->m_strName = name;
    // Without a focus row inside the table the item goes to its end.
    const int focus = FocusDataRow();
    // With focus 0 the item is inserted at the table's end, so an empty table can still take one.
    const int row = tab == kTabMeasure2 ? m_grid.InsertMeasure2Item(focus, item, false)
                                        : m_grid.InsertSporadicItem(focus, item, false);
    if (item) return;
    FinishRowCommand(row, 1);
}

void CProjectViewCommands::OnAddMeasure2Item()
{
    AddItemTableItem(kTabMeasure2, kNewMeasure2Name);
}

void CProjectViewCommands::OnAddSporadicItem()
{
    AddItemTableItem(kTabSporadic, kNewSporadicName);
}

void CProjectViewCommands::OnDeleteItemTableRow(int tab)
{
    CKORVANTEDoc* doc = Doc();
    const int row = FocusDataRow();
    if (!doc || !row || m_grid.m_nCurTab != tab) return;
    // The document list the tab shows: measure(二) items or sporadic items.
    OwningList<CQDXMO>& items = tab == kTabMeasure2 ? doc->m_pMeasure2List : doc->m_pSporadicList;
    CObject* record = m_grid.RowRecord(row);
    if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        CQDXMO* item = quota->m_pParentItem;
        if (!item) return;
        m_grid.ForgetRecord(quota);
        m_grid.DeleteRow(row);
        EraseRecord(item->m_pQuotaItems, quota);
        // The quota's own item is settled and its row rewritten, so the item row shows totals
        // without the deleted quota.
        m_grid.SettleItemTotals(item, tab);
        const int itemRow = m_grid.FindRecordRow(item);
        if (tab == kTabMeasure2) m_grid.UpdateMeasure2ItemRow(itemRow, *item);
        else m_grid.UpdateSporadicItemRow(itemRow, *item);
    } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        if (!item->m_pQuotaItems.empty() && !Ask(kDeleteItemQuestion)) return;
        m_grid.ForgetRecord(item);
        for (int r = m_grid.LastRowUnder(row); r >= row; --r) m_grid.DeleteRow(r);
        EraseRecord(items, item);
        // A null item settles the whole table after the item has left it.
        m_grid.SettleItemTotals(nullptr, tab);
    } else {
        return;
    }
    FinishRowCommand(row, 1);
    m_grid.UpdateStatusTotals();
}

// ---------------------------------------------------------------------------
// The feature list of the dialog bar

void CProjectViewCommands::OnFeatureSelected(const std::string& group)
{
    IMainFrameServices* frame = Frame();
    if (!frame) return;
    // Only the bill item clicked in this window's grid takes the feature.
    CQDXMO* item = frame->CurrentBillItem().ItemFor(&m_grid);
    const CQDO* entry = frame->CurrentGuideEntry();
    if (!item || !entry) return;
    const auto found = std::find_if(entry->m_pFeatures.begin(), entry->m_pFeatures.end(),
                                    [&group](const auto& g) { return g->m_strName == group; });
    if (found == entry->m_pFeatures.end()) return;
    const std::vector<std::string>& lines = (*found)->m_arrLines;
    // The menu opens at a fixed point and returns a 1-based choice, with 0 for none: with three
    // lines, 2 appends lines[1].
    const int chosen = frame->TrackChoiceMenu(lines, GridPoint{150, 80});
    if (chosen < 1 || chosen > static_cast<int>(lines.size())) return;
    // The chosen line is appended to the name; repeated choices keep adding to it.
    item->m_strName += lines[static_cast<std::size_t>(chosen - 1)];
    if (m_grid.m_nCurTab == kTabBill) {
        const int row = frame->CurrentBillItem().Row();
        if (row > 0) m_grid.UpdateBillItemRow(row, *item, false);
    }
    m_grid.Invalidate();
    // This handler is not reached through Run, so it refreshes the other windows itself.
    m_grid.UpdateOtherViews();
}

// ---------------------------------------------------------------------------
// The full recalculation, printing and the export

void CProjectViewCommands::RecalculateAll()
{
    if (!Doc()) return;
    // Each table's totals feed the programs built after it.
    for (int tab = kTabBill; tab <= kTabCostProgram; ++tab) {
        // The grid is left on the cost program tab after the loop, not the tab shown before.
        m_grid.m_nCurTab = tab;
        // The optional callback lets the window show each tab as the grid switches to it.
        if (m_showTab) m_showTab(tab);
        m_grid.RefreshTable();
    }
    CollectMaterialSummaries();
}

void CProjectViewCommands::CollectMaterialSummaries()
{
    m_grid.CollectMaterialSummaries();
}

void CProjectViewCommands::OnPrintTables()
{
    if (!Doc()) return;
    // The project is recalculated before the window opens, so the reports read current totals.
    // Each call opens one more window.
    RecalculateAll();
    m_printMasters.Open(m_grid.m_pApp, Doc(), &m_grid);
}

void CProjectViewCommands::OnPrintCurrentReport()
{
    m_printMasters.PrintCurrentReport();
}

void CProjectViewCommands::OnExportExcel()
{
    if (!Doc()) return;
    RecalculateAll();
    m_grid.ExportToExcel();
}

void CProjectViewCommands::OnQuoteMode(int mode)
{
    // Mode 0 quotes all materials, 1 the main materials and 2 the equipment, as RunHandler maps
    // the commands.
    m_grid.m_nQuoteMode = mode;
    m_grid.RefreshTable();
}

// ---------------------------------------------------------------------------
// The table files

namespace {

// Every tab not listed, the cost program tab among them, maps to the cost program.
int ProgramIndexOf(int tab)
{
    switch (tab) {
    case kTabMeasureProgram: return kProgMeasure;
    case kTabOtherProgram: return kProgOther;
    case kTabFeeProgram: return kProgFee;
    default: return kProgCost;
    }
}

std::string NameOf(const std::string& path)
{
    // Only "/" separates folders here: "lib/a/b.CSM" gives "b.CSM".
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OpenFailedMessage(const std::string& name)
{
    return "不能打开文件" + name + "!";
}

// The file's name, and below it why the save failed, as every save says it.
std::string SaveFailedMessage(const std::string& name, const std::string& why)
{
    return "不能保存文件" + name + "!" + SaveReasonLine(why);
}

// Runs the open dialog of a table file and reads the chosen file whole into
// `into`. False when the person cancelled, or when the file could not be read
// (the person is told which file).
template <class T>
bool ReadChosenFile(IPrompts& prompts, const std::string& folder, const TableFileCommand& command,
                    TableFileStatus (*read)(const std::string&, OwningList<T>&, std::string*), OwningList<T>& into,
                    std::string* name)
{
    std::string path;
    if (!prompts.ChooseOpenFileIn(command.title, folder, command.proposedName, command.defaultExt, command.filter,
                                  &path))
        return false;
    *name = NameOf(path);
    const TableFileStatus status = read(path, into, nullptr);
    if (status == TableFileStatus::Read) return true;
    // A missing file gets the open-failed message, and any other status that is not Read gets the
    // damaged-table message.
    prompts.Message(status == TableFileStatus::Missing ? OpenFailedMessage(*name) : DamagedTableMessage(*name));
    return false;
}

}  // namespace

std::string CProjectViewCommands::LibraryFolder() const
{
    return m_grid.m_pApp ? m_grid.m_pApp->m_strLibDir : std::string();
}

void CProjectViewCommands::OnTableFileCommand(const TableFileCommand& command)
{
    // Every table-file command runs a file dialog, so nothing happens without prompts.
    if (!Doc() || !Prompts()) return;
    // Only measure(二) and sporadic tables are item tables; every other tab of a command is a
    // program table.
    const bool program = command.tab != kTabMeasure2 && command.tab != kTabSporadic;
    if (program && command.save) SaveProgramFile(command);
    else if (program) OpenProgramFile(command);
    else if (command.save) SaveItemTableFile(command);
    else OpenItemTableFile(command);
}

// A table file is read whole into a fresh list before the table takes it: a
// file that cannot be read leaves the table, its row map and its file name as
// they were, and the person is told which file.
void CProjectViewCommands::OpenProgramFile(const TableFileCommand& command)
{
    CKORVANTEDoc& doc = *Doc();
    std::string name;
    OwningList<CZJO> rows;
    if (!ReadChosenFile(*Prompts(), LibraryFolder(), command, ReadProgramFile, rows, &name)) return;
    const int index = ProgramIndexOf(command.tab);
    OwningList<CZJO>& list = *m_grid.ProgramRows(command.tab);
    list = std::move(rows);
    CodeMap<CZJO>& map = doc.m_mapProgRows[static_cast<std::size_t>(index)];
    map.clear();
    // The code map is rebuilt from the new rows; when two rows share a code, the later one wins.
    for (auto& row : list) map[row->m_strCode] = row.get();
    // Only the name: the overview looks for it in 系统库.
    doc.m_strProgFiles[static_cast<std::size_t>(index)] = name;
    doc.SetModifiedFlag();
    // The chain forgets the texts of the rows that went.
    m_grid.UpdateProjectCost();
    m_grid.RefreshTable();
}

void CProjectViewCommands::SaveProgramFile(const TableFileCommand& command)
{
    CKORVANTEDoc& doc = *Doc();
    std::string path;
    // The dialog proposes the command's file name inside the library folder.
    if (!Prompts()->ChooseSaveFile(command.title, JoinPath(LibraryFolder(), command.proposedName),
                                   command.defaultExt, command.filter, &path))
        return;
    const std::string name = NameOf(path);
    std::string why;
    // On failure the person sees the file name and the reason, and the project's file name stays
    // as it was.
    if (!WriteProgramFile(path, *m_grid.ProgramRows(command.tab), &why)) {
        Prompts()->Message(SaveFailedMessage(name, why));
        return;
    }
    // The name is recorded only after a successful write.
    doc.m_strProgFiles[static_cast<std::size_t>(ProgramIndexOf(command.tab))] = name;
    // Every open project's 工程概况 names the templates whose rows it holds,
    // this one among them.
    if (Frame()) Frame()->LibraryFileWritten();
}

void CProjectViewCommands::OpenItemTableFile(const TableFileCommand& command)
{
    CKORVANTEDoc& doc = *Doc();
    std::string name;
    OwningList<CQDXMO> items;
    if (!ReadChosenFile(*Prompts(), LibraryFolder(), command, ReadItemTableFile, items, &name)) return;
    OwningList<CQDXMO>& list = command.tab == kTabMeasure2 ? doc.m_pMeasure2List : doc.m_pSporadicList;
    // The grid forgets each old record before the list is cleared and replaced, so no row keeps a
    // record that went.
    for (const auto& item : list) m_grid.ForgetRecord(item.get());
    if (command.tab == kTabMeasure2) doc.ClearMeasure2Items();
    else doc.ClearSporadicItems();
    list = std::move(items);
    doc.SetModifiedFlag();
    m_grid.RefreshTable();
}

void CProjectViewCommands::SaveItemTableFile(const TableFileCommand& command)
{
    const CKORVANTEDoc& doc = *Doc();
    std::string path;
    if (!Prompts()->ChooseSaveFile(command.title, JoinPath(LibraryFolder(), command.proposedName),
                                   command.defaultExt, command.filter, &path))
        return;
    // A template of the table: each item's code, name and unit, nothing priced.
    const OwningList<CQDXMO>& list = command.tab == kTabMeasure2 ? doc.m_pMeasure2List : doc.m_pSporadicList;
    OwningList<CQDXMO> stripped;
    for (const auto& item : list) {
        // Only the code, name and unit are copied; everything else keeps a new item's defaults.
        auto copy = std::make_unique<CQDXMO>();
        copy->m_strCode = item->m_strCode;
        copy->m_strName = item->m_strName;
        copy->m_strUnit = item->m_strUnit;
        stripped.push_back(std::move(copy));
    }
    std::string why;
    // A failed write is reported under the file's name with the reason; nothing in the project
    // changes either way.
    if (!WriteItemTableFile(path, stripped, &why)) Prompts()->Message(SaveFailedMessage(NameOf(path), why));
}

// ---------------------------------------------------------------------------
// Quota conversion and the rates of one quota

namespace {

// The quota record of a row of tabs 2, 4 and 6 the commands act on.
CQDDEO* QuotaAt(CXTGridCtrl& grid, int row, int firstRow)
{
    const int tab = grid.m_nCurTab;
    if (tab != kTabBill && tab != kTabMeasure2 && tab != kTabSporadic) return nullptr;
    // Rows before `firstRow` or past the last row give null. Conversion passes 2 and the rate
    // commands pass 1.
    if (row < firstRow || row > grid.GetRowCount() - 1) return nullptr;
    return dynamic_cast<CQDDEO*>(grid.RowRecord(row));
}

}  // namespace

void CProjectViewCommands::SettleQuotaRow(int row, CQDDEO& quota)
{
    const int tab = m_grid.m_nCurTab;
    if (tab == kTabBill) {
        // On the bill tab the grid reprices the row on its own; the other tabs settle row, item
        // and status here.
        m_grid.RepriceQuotaRow(row, quota);
    } else {
        CQDXMO* item = quota.m_pParentItem;
        m_grid.UpdateQuotaRow(row, quota, true);
        m_grid.SettleItemTotals(item, tab);
        if (item) {
            // The item row is guessed by stepping up by the quota's index in its item, checked
            // against the record, and searched for when the guess misses.
            int itemRow = row - m_grid.QuotaIndexInItem(quota);
            if (m_grid.RowRecord(itemRow) != item) itemRow = m_grid.FindRecordRow(item);
            if (itemRow > 0 && tab == kTabMeasure2) m_grid.UpdateMeasure2ItemRow(itemRow, *item);
            else if (itemRow > 0) m_grid.UpdateSporadicItemRow(itemRow, *item);
        }
        m_grid.UpdateStatusTotals();
    }
    m_grid.Invalidate();
}

void CProjectViewCommands::OnEditQuotaRates()
{
    const int row = m_grid.GetFocusCell().row;
    CQDDEO* quota = QuotaAt(m_grid, row, 1);
    IMainFrameServices* frame = Frame();
    if (!quota || !frame) return;
    CQuotaRateDlg dlg;
    dlg.m_pQuota = quota;
    dlg.m_pPrompts = Prompts();
    // The dialog is initialised from the quota before the frame runs it.
    dlg.OnInitDialog();
    // 取消 leaves the rates as they were; the quota is priced again all the same.
    frame->RunQuotaRateDialog(dlg);
    SettleQuotaRow(row, *quota);
}

void CProjectViewCommands::OnRestoreQuotaRates()
{
    const int row = m_grid.GetFocusCell().row;
    CQDDEO* quota = QuotaAt(m_grid, row, 1);
    if (!quota) return;
    // The rates of a new quota first: a category the lists hold no rate for
    // must not keep the hand-made ones.
    const CQDDEO fresh;
    quota->m_dManageRate = fresh.m_dManageRate;
    quota->m_dProfitRate = fresh.m_dProfitRate;
    quota->m_dRiskRate = fresh.m_dRiskRate;
    quota->m_strManageBase = fresh.m_strManageBase;
    quota->m_strProfitBase = fresh.m_strProfitBase;
    quota->m_strRiskBase = fresh.m_strRiskBase;
    quota->m_bRatesEdited = 0;
    SettleQuotaRow(row, *quota);
}

void CProjectViewCommands::OnConvertQuota()
{
    const int tab = m_grid.m_nCurTab;
    // On tabs without quotas the command only repaints.
    if (tab != kTabBill && tab != kTabMeasure2 && tab != kTabSporadic) {
        m_grid.Invalidate();
        return;
    }
    const int row = m_grid.GetFocusCell().row;
    // Conversion needs the focus on row 2 or below.
    if (row < 2 || row > m_grid.GetRowCount() - 1) return;
    CQDDEO* quota = QuotaAt(m_grid, row, 2);
    CKORVANTEDoc* doc = Doc();
    IMainFrameServices* frame = Frame();
    if (!quota || !doc || !frame) {
        m_grid.Invalidate();
        return;
    }
    CQDXMO* item = quota->m_pParentItem;
    CWNBFO* part = quota->m_pParentPart;
    // Copies and the library quota get the original's parents, so pricing and code assignment
    // place them as the original is placed.
    const auto relink = [item, part](CQDDEO& q) {
        q.m_pParentItem = item;
        q.m_pParentPart = part;
    };
    // What 取消 takes out again: the materials the dialog added to the project.
    std::vector<std::string> materialsBefore;
    // Codes of the project's supplementary materials before the dialog; 取消 removes any code not in
    // this list.
    for (const auto& m : doc->m_pSuppMaterialList) materialsBefore.push_back(m->m_strCode);

    CQuotaConvertDlg dlg;
    dlg.m_pFrame = frame;
    dlg.m_pApp = m_grid.m_pApp;
    dlg.m_pDoc = doc;
    dlg.m_pGrid = &m_grid;
    // The dialog works on a copy; the quota itself changes only after 确定.
    dlg.m_pQuota->CopyFrom(*quota);
    relink(*dlg.m_pQuota);
    dlg.OnInitDialog();
    if (frame->RunQuotaConvertDialog(dlg) == IPrompts::Ok) {
        const CQDDEO& converted = *dlg.m_pQuota;
        // The library's quota under the base code, loaded as a typed code is.
        CQDDEO library;
        library.m_strCode = BaseQuotaCode(quota->m_strCode);
        relink(library);
        m_grid.LoadTypedQuotaCode(library);
        // Relinked again after loading, so the pricing below sees the original's parents whatever
        // the load left.
        relink(library);
        m_grid.CalcQuotaItem(library, m_grid.TableOfQuota(library));
        std::string code = BaseQuotaCode(quota->m_strCode);
        // A conversion that ends equal to the library quota keeps the base code ("1001~2"
        // converted back gives "1001"); any other result gets a variant code from the grid.
        if (!CXTGridCtrl::IsSameQuota(&library, &converted)) {
            CQDDEO variant;
            variant.CopyFrom(converted);
            relink(variant);
            m_grid.AssignQuotaVariantCode(variant);
            code = variant.m_strCode;
        }
        quota->CopyFrom(converted);
        // CopyFrom brings the dialog copy's code, so the chosen code is set after it.
        quota->m_strCode = code;
        relink(*quota);
    } else {
        RemoveMaterialsAddedSince(materialsBefore);
    }
    // The row is settled after 确定 and 取消 alike.
    SettleQuotaRow(row, *quota);
}

void CProjectViewCommands::RemoveMaterialsAddedSince(const std::vector<std::string>& before)
{
    CKORVANTEDoc* doc = Doc();
    if (!doc) return;
    auto& list = doc->m_pSuppMaterialList;
    const auto added = [&before](const auto& m) {
        return std::find(before.begin(), before.end(), m->m_strCode) == before.end();
    };
    // When nothing was added, the project's materials are not refreshed.
    if (std::none_of(list.begin(), list.end(), added)) return;
    for (const auto& m : list)
        if (added(m)) doc->m_mapSuppMaterials.erase(m->m_strCode);
    list.erase(std::remove_if(list.begin(), list.end(), added), list.end());
    if (IMainFrameServices* frame = Frame()) frame->RefreshProjectMaterials();
}
