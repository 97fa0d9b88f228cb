#include "pricing/xt_grid.h"

#include <algorithm>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "pricing/xt_cells.h"

const std::array<const char*, kTabCount> kTableCaptions{
    "工程概况", "费率设置", "项目清单", "措施(一)", "措施(二)", "措施项目",
    "零星项目", "其他项目", "规费项目", "工程造价", "材料报价"};

namespace {

// Whether a row's record lies under a part or an item: an item of the part, a
// quota of the part or of one of its items, a quota of the item.
bool LiesUnder(const CObject* record, const CObject* owner)
{
    if (!record || !owner) return false;
    if (const auto* quota = dynamic_cast<const CQDDEO*>(record)) {
        const CQDXMO* item = quota->m_pParentItem;
        return item ? item == owner || item->m_pParentPart == owner : quota->m_pParentPart == owner;
    }
    if (const auto* item = dynamic_cast<const CQDXMO*>(record)) return item->m_pParentPart == owner;
    return false;
}

// What a row shows, read from the row alone, never from its record, which
// may have gone: the record's address with the serial it bore (an address
// alone may come back for another record), or on 材料报价, whose summaries
// are collected anew for every build, the material by its code and the label
// of its price's source, with how many rows of both stand above it.
struct RowIdentity {
    const CObject* record = nullptr;  // compared only
    std::uint64_t serial = 0;
    bool material = false;
    std::string code;
    std::string label;
    int nth = 0;
    bool Known() const { return record || material; }
};

constexpr int kQuoteCodeCol = 1;
constexpr int kQuoteLabelCol = 9;

// The identities of the data rows from the first to `last`, in row order.
std::vector<RowIdentity> RowIdentities(const CXTGridCtrl& g, int last)
{
    std::vector<RowIdentity> rows;
    std::map<std::pair<std::string, std::string>, int> seen;
    for (int row = g.GetFixedRowCount(); row <= last && row < g.GetRowCount(); ++row) {
        RowIdentity id;
        if (const CObject* record = g.GetItemData(row, 0)) {
            if (g.m_nCurTab == kTabMaterialPrices) {
                id.material = true;
                id.code = g.GetItemText(row, kQuoteCodeCol);
                id.label = g.GetItemText(row, kQuoteLabelCol);
                id.nth = seen[{id.code, id.label}]++;
            } else {
                id.record = record;
                id.serial = g.GetItemDataSerial(row, 0);
            }
        }
        rows.push_back(std::move(id));
    }
    return rows;
}

// The rows of a table built anew, looked up by what rows of the table before
// showed.
class RowFinder {
public:
    explicit RowFinder(const CXTGridCtrl& g) : m_grid(g)
    {
        int row = g.GetFixedRowCount();
        for (RowIdentity& id : RowIdentities(g, g.GetRowCount() - 1)) {
            if (id.material) {
                m_codes.emplace(id.code, row);
                m_materials.emplace(std::make_tuple(std::move(id.code), std::move(id.label), id.nth), row);
            } else if (id.record) {
                m_records.emplace(id.record, row);
            }
            ++row;
        }
    }

    // The row that shows what the row `row` of `before` showed: its record;
    // when that is no longer shown (it went, or its part or item was closed),
    // the nearest record above it that is. A row without a record (a caption,
    // a subtotal) is found as far below the nearest row above it with one. A
    // table whose rows carry no record at all keeps the row number; -1 when
    // nothing is left to stand on.
    int FindAgain(const std::vector<RowIdentity>& before, int row) const
    {
        const int fixed = m_grid.GetFixedRowCount();
        const int last = m_grid.GetRowCount() - 1;
        if (row < fixed || row - fixed >= static_cast<int>(before.size())) return std::min(row, last);
        const std::size_t at = static_cast<std::size_t>(row - fixed);
        bool known = false;
        for (std::size_t i = at + 1; i-- > 0;) {
            const RowIdentity& id = before[i];
            if (!id.Known()) continue;
            known = true;
            const int found = Find(id);
            if (found < 0) continue;
            if (i == at || before[at].Known()) return found;
            return StepOverRowsWithoutRecord(found, static_cast<int>(at - i));
        }
        if (!known) return std::min(row, last);
        return last >= fixed ? fixed : -1;
    }

private:
    int Find(const RowIdentity& id) const
    {
        if (id.material) {
            const auto exact = m_materials.find(std::make_tuple(id.code, id.label, id.nth));
            if (exact != m_materials.end()) return exact->second;
            // A price typed changes where the price comes from: the material
            // is the one of the code.
            const auto code = m_codes.find(id.code);
            return code != m_codes.end() ? code->second : -1;
        }
        const auto found = m_records.find(id.record);
        if (found == m_records.end() || m_grid.GetItemDataSerial(found->second, 0) != id.serial) return -1;
        return found->second;
    }
    int StepOverRowsWithoutRecord(int row, int steps) const
    {
        while (steps-- > 0 && row + 1 < m_grid.GetRowCount() && !m_grid.GetItemData(row + 1, 0)) ++row;
        return row;
    }

    const CXTGridCtrl& m_grid;
    std::unordered_map<const CObject*, int> m_records;
    std::map<std::tuple<std::string, std::string, int>, int> m_materials;
    std::map<std::string, int> m_codes;  // the first row of each code
};

struct Heading {
    const char* text;
    int width;  // -1: the main-material column, whose width the grid keeps
};

using HeadingList = std::vector<Heading>;

const HeadingList& HeadingsOf(int tab)
{
    static const HeadingList overview{
        {"序号", 40}, {"名 称", 100}, {"内 容", 200}, {"名 称", 120}, {"内 容", 200}};
    static const HeadingList feeRates{
        {"序号", 40}, {"编 号", 80}, {"名 称", 250}, {"费 率(%)", 80}, {"取费基数", 150}};
    static const HeadingList bill{
        {"序号", 50}, {"定额编号", 95}, {"分部分项工程名称", 200}, {"单位", 60}, {"工程量", 70},
        {"主材费", -1}, {"综合单价", 70}, {"综合合价", 80}, {"类别", 80}, {"备注", 70}};
    static const HeadingList measure1{
        {"序号", 40}, {"编号", 40}, {"名 称", 345}, {"取费基数", 75}, {"费率(%)", 80}, {"合计", 80}};
    static const HeadingList items{
        {"序号", 44}, {"定额编号", 100}, {"分部分项工程名称", 200}, {"单位", 70}, {"工程量", 80},
        {"主材费", -1}, {"综合单价", 70}, {"综合合价", 80}, {"类别", 80}, {"备注", 70}};
    static const HeadingList program{
        {"序号", 40}, {"编号", 40}, {"名 称", 200}, {"数学公式", 180}, {"计算式", 200}, {"费用", 80}};
    static const HeadingList prices{
        {"序号", 40}, {"编 号", 70}, {"名 称", 180}, {"规 格", 100}, {"单 位", 70},
        {"用 量", 90}, {"基 价", 80}, {"单 价", 80}, {"合 计", 90}, {"备注", 40}};
    static const HeadingList none;
    switch (tab) {
    case kTabOverview: return overview;
    case kTabFeeRates: return feeRates;
    case kTabBill: return bill;
    case kTabMeasure1: return measure1;
    case kTabMeasure2:
    case kTabSporadic: return items;
    case kTabMeasureProgram:
    case kTabOtherProgram:
    case kTabFeeProgram:
    case kTabCostProgram: return program;
    case kTabMaterialPrices: return prices;
    default: return none;
    }
}

// Three levels of a calculation program: the menu of each table differs only in
// its ids and in the name of the program it opens and saves.
XTContextMenu ProgramMenu(int resourceId, int firstId, const char* programName)
{
    const std::string name = programName;
    return {resourceId,
            {{firstId, "增加一级"}, {firstId + 1, "增加二级"}, {firstId + 2, "增加三级"}, {firstId + 3, "删除"},
             {firstId + 4, "打开" + name + "计算程序表"}, {firstId + 5, "保存" + name + "计算程序表"},
             {32823, "显示系统变量"}}};
}

}  // namespace

// ---------------------------------------------------------------------------
// CCurrentBillItem

int CCurrentBillItem::Row() const
{
    if (!m_pItem || !m_pOwner) return 0;
    const int row = m_pOwner->FindRecordRow(m_pItem);
    return row > 0 ? row : 0;
}

void CCurrentBillItem::Set(CQDXMO* item, const CXTGridCtrl* owner)
{
    m_pItem = item;
    m_pOwner = item ? owner : nullptr;
    m_pGuideItem = item;
    m_pGuidePart = item ? item->m_pParentPart : nullptr;
}

void CCurrentBillItem::Clear()
{
    m_pItem = nullptr;
    m_pOwner = nullptr;
}

bool CCurrentBillItem::ForgetRecord(const CObject* record)
{
    if (!record) return false;
    if (m_pItem && (record == m_pItem || (m_pItem->m_pParentPart && record == m_pItem->m_pParentPart))) Clear();
    if (!m_pGuideItem || (record != m_pGuideItem && record != m_pGuidePart)) return false;
    m_pGuideItem = nullptr;
    m_pGuidePart = nullptr;
    return true;
}

void CCurrentBillItem::ForgetGrid(const CXTGridCtrl* grid)
{
    if (grid && grid == m_pOwner) Clear();
}

// ---------------------------------------------------------------------------
// CXTGridCtrl: construction and tables

CXTGridCtrl::CXTGridCtrl() = default;

CXTGridCtrl::~CXTGridCtrl()
{
    if (CKORVANTEDoc* doc = ViewedDocument()) doc->RemoveView(this);
    if (m_pFrame) m_pFrame->CurrentBillItem().ForgetGrid(this);
}

int CXTGridCtrl::TableColumnCount(int tab)
{
    return static_cast<int>(HeadingsOf(tab).size());
}

bool CXTGridCtrl::RefreshTable(Pricing pricing)
{
    // The builders move the focus row by row; the window scrolls once, at the end.
    const ScrollHold hold(*this);
    // The tables feed one another (the bill the measures, all three the
    // programs and the dialog bar): when a build prices only what changed,
    // those not shown are brought up to date first, the one shown while it
    // is built.
    if (pricing == Pricing::WhenChanged) PriceStaleTables(m_nCurTab);
    struct BuildPricing {
        Pricing& mode;
        BuildPricing(Pricing& m, Pricing p) : mode(m) { mode = p; }
        ~BuildPricing() { mode = Pricing::Always; }
    } buildPricing(m_buildPricing, pricing);
    if (m_pDoc) m_nBuiltAtChanges = m_pDoc->FigureChanges();
    DeleteAllItems();
    SetEditable(true);
    SetListMode(false);
    EnableDragAndDrop(true);
    EnableTitleTips(true);
    GetDefaultCell(false, false)->SetBackClr(kTableBackground);
    SetVirtualMode(false);

    if (!m_imgList) {
        auto images = std::make_shared<CGridImageList>();
        images->source = ":/images/grid_rows.png";
        images->imageWidth = 16;
        images->imageHeight = 16;
        images->maskColour = RGB(0, 128, 128);
        m_imgList = std::move(images);
    }
    SetImageList(m_imgList);

    try {
        SetRowCount(1);
        SetColumnCount(TableColumnCount(m_nCurTab));
        if (m_nCurTab == kTabOverview) SetRowCount(kOverviewRowCount);
        SetFixedRowCount(1);
        SetFixedColumnCount(1);
    } catch (const std::bad_alloc&) {
        if (m_pFrame) m_pFrame->ShowMessage(kOutOfMemory);
        return false;
    }

    SetColumnHeadings();
    switch (m_nCurTab) {
    case kTabOverview: FillOverviewTable(); break;
    case kTabFeeRates: FillFeeRateTable(); break;
    case kTabBill: FillBillTable(); break;
    case kTabMeasure1: FillMeasure1Table(); break;
    case kTabMeasure2: FillMeasure2Table(); break;
    case kTabMeasureProgram: FillMeasureProgramTable(); break;
    case kTabSporadic: FillSporadicTable(); break;
    case kTabOtherProgram: FillOtherProgramTable(); break;
    case kTabFeeProgram: FillFeeProgramTable(); break;
    case kTabCostProgram: FillCostProgramTable(); break;
    case kTabMaterialPrices: FillMaterialPriceTable(); break;
    default: break;
    }
    Invalidate();
    return true;
}

void CXTGridCtrl::FitCostValueColumn()
{
    if (!ProgramRows(m_nCurTab)) return;
    // The grid's face (a Song face 12 pixels high) draws each GBK byte 6
    // pixels wide. The column of a program table holds the project's largest
    // amounts and, on a row whose formula gives no figure, why: it takes its
    // widest text whole, and is never narrower than its heading width.
    constexpr int kPixelsPerGbkByte = 6;
    constexpr int kValueCol = 5;
    int width = HeadingsOf(m_nCurTab)[kValueCol].width;
    for (int row = GetFixedRowCount(); row < GetRowCount(); ++row) {
        const CGridCell* cell = FindCell(row, kValueCol);
        if (!cell) continue;
        const int text = kPixelsPerGbkByte * static_cast<int>(GbkLength(cell->GetText()));
        width = std::max(width, text + 2 * cell->GetMargin() + 2);
    }
    SetColumnWidth(kValueCol, width);
}

void CXTGridCtrl::SetColumnHeadings()
{
    const HeadingList& headings = HeadingsOf(m_nCurTab);
    for (int col = 0; col < static_cast<int>(headings.size()); ++col) {
        const Heading& h = headings[static_cast<std::size_t>(col)];
        SetItemText(0, col, h.text);
        SetItemFormat(0, col, kFormatCentred);
        SetColumnWidth(col, h.width < 0 ? m_nMainMaterialColWidth : h.width);
    }
    SetRowHeight(0, 25);
}

// The builders write the rows of their tables from the document.
void CXTGridCtrl::FillBillTable()
{
    // A build prices the whole bill again (always when asked to, otherwise when
    // something pricing reads changed since its last pricing) and sums its
    // totals again from the records.
    if (!m_pDoc) return;
    const bool recalc = PricesWhileBuilding(CKORVANTEDoc::kPricedBill);
    ZeroBillDocTotals();
    for (auto& part : m_pDoc->m_pPartList) {
        WritePartRow(GetRowCount() - 1, *part, recalc);
        AddPartToDoc(*part);
    }
    if (recalc) m_pDoc->TakePriced(CKORVANTEDoc::kPricedBill);
    UpdateStatusTotals();
}

bool CXTGridCtrl::PricesWhileBuilding(CKORVANTEDoc::PricedTable table) const
{
    return m_buildPricing == Pricing::Always || !m_pDoc || !m_pDoc->IsPriced(table);
}

void CXTGridCtrl::PriceStaleTables(int exceptTab)
{
    if (!m_pDoc) return;
    if (exceptTab != kTabBill && !m_pDoc->IsPriced(CKORVANTEDoc::kPricedBill)) RecalculateBillTable();
    for (int tab : {kTabMeasure2, kTabSporadic})
        if (exceptTab != tab && !m_pDoc->IsPriced(PricedTableOf(tab))) RecalculateItemTable(tab);
}

// ---------------------------------------------------------------------------
// Choice lists

void CXTGridCtrl::FillFeeCategoryLists()
{
    // Filled again after the default rates are read: the quotas of no
    // speciality keep their one choice.
    m_arrFeeCategories[0] = {kNoFeeCategory};
    if (!m_pDoc) return;
    for (std::size_t s = 1; s < m_arrFeeCategories.size(); ++s) {
        m_arrFeeCategories[s].clear();
        for (const auto& rate : m_pDoc->m_pRateLists[s]) m_arrFeeCategories[s].push_back(rate->m_strName);
    }
}

void CXTGridCtrl::FillPartCategories()
{
    m_arrPartCategories.clear();
    m_mapPartTemplates.clear();
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (!libs) return;
    for (int s = 1; s <= kSpecialityCount; ++s) {
        for (const auto& tmpl : libs->m_pMeasureTemplates[static_cast<std::size_t>(s)]) {
            m_arrPartCategories.push_back(tmpl->m_strCategory);
            m_mapPartTemplates[tmpl->m_strCategory] = tmpl.get();
        }
    }
}

void CXTGridCtrl::FillMeasureElementNames()
{
    m_arrMeasureElementNames.clear();
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (!libs) return;
    for (const auto& element : libs->m_pMeasureElements) m_arrMeasureElementNames.push_back(element->m_strName);
}

// ---------------------------------------------------------------------------
// Rows and records

CObject* CXTGridCtrl::RowRecord(int nRow) const
{
    if (nRow < GetFixedRowCount() || nRow >= GetRowCount()) return nullptr;
    return GetItemData(nRow, 0);
}

int CXTGridCtrl::FindRecordRow(const CObject* record) const
{
    if (!record) return -1;
    for (int row = GetFixedRowCount(); row < GetRowCount(); ++row)
        if (GetItemData(row, 0) == record) return row;
    return -1;
}

void CXTGridCtrl::ForgetRecord(const CObject* record)
{
    // The bill guide pane shows nothing of a bill item that is gone.
    if (m_pFrame && m_pFrame->CurrentBillItem().ForgetRecord(record)) m_pFrame->ShowBillGuide({}, {});
}

void CXTGridCtrl::UpdateOtherViews()
{
    if (!m_pDoc) return;
    // A step that changed what pricing reads (a price source) shows the new
    // figures here too; the other windows' builds price them first. The
    // material quotation keeps the summaries it collected until the next
    // collection.
    const bool sourcesChanged = m_nBuiltAtChanges != 0 && m_pDoc->FigureChanges() != m_nBuiltAtChanges;
    m_pDoc->UpdateAllViews(this);
    if (sourcesChanged && m_nCurTab != kTabMaterialPrices) OnDocumentUpdate(this);
}

int CXTGridCtrl::LastRowUnder(int nRow) const
{
    const CObject* record = RowRecord(nRow);
    if (!record) return nRow;
    int last = nRow;
    while (last + 1 < GetRowCount() && LiesUnder(RowRecord(last + 1), record)) ++last;
    return last;
}

bool CXTGridCtrl::ShowsOpen(int nRow) const
{
    return LastRowUnder(nRow) > nRow;
}

void CXTGridCtrl::OnDocumentUpdate(const ProjectDocView*)
{
    if (!m_pDoc) return;
    // What the rows up to the focus and the top row show, read from the rows
    // alone: their records may go with the rebuild (the material quotation's
    // always do).
    const CCellID focus = GetFocusCell();
    const CCellID topLeft = GetTopleftNonFixedCell();
    const std::vector<RowIdentity> before =
        RowIdentities(*this, std::max(focus.IsValid() ? focus.row : 0, topLeft.row));
    // The window stays where the person scrolled it: at the first row, or on
    // the record at its top; the focus is brought into view only when it was
    // in view.
    GridRect focusRect;
    const bool focusInView = focus.IsValid() && GetCellRect(focus.row, focus.col, focusRect) &&
                             focusRect.top < GetClientSize().cy;
    const ScrollHold hold(*this);
    // The material quotation shows summaries collected from the records.
    if (m_nCurTab == kTabMaterialPrices) {
        PriceStaleTables(-1);
        CollectMaterialSummaries();
    }
    if (!RefreshTable(Pricing::WhenChanged)) return;
    const RowFinder finder(*this);
    const int fixed = GetFixedRowCount();
    const int top = topLeft.row > fixed ? finder.FindAgain(before, topLeft.row) : topLeft.row;
    SetScrollPosition(top >= fixed ? top : topLeft.row, topLeft.col);
    if (!focus.IsValid()) {
        // A window without a focus keeps none, and stays where it was: the
        // focus the builders leave on the rows they write is no one's choice,
        // and a command would act on it.
        SetFocusCell(-1, -1);
        EnsureVisible(GetTopleftNonFixedCell().row, GetTopleftNonFixedCell().col);
        return;
    }
    const int row = finder.FindAgain(before, focus.row);
    if (row >= fixed && focus.col < GetColumnCount()) SetFocusCell(row, focus.col);
    // Under the hold only the last cell asked for is brought into view: the
    // top row where it now stands, in place of the focus.
    if (!focusInView) EnsureVisible(GetTopleftNonFixedCell().row, GetTopleftNonFixedCell().col);
}

void CXTGridCtrl::SettleStoredFigures()
{
    if (!m_pDoc) return;
    // An edit prices its own rows and totals; the cost chain runs when a
    // table that shows it is built.
    PriceStaleTables(-1);
    UpdateProjectCost();
}

void CXTGridCtrl::ClearCurrentBillItem()
{
    if (m_pFrame) m_pFrame->CurrentBillItem().Clear();
}

// ---------------------------------------------------------------------------
// The main frame: menus and totals

XTContextMenu CXTGridCtrl::ContextMenuForTab(int tab)
{
    switch (tab) {
    case kTabOverview:
    case kTabFeeRates:
        return {159, {{32805, "读取默认费率"}}};
    case kTabBill:
        return {160,
                {{32813, "定额换算     热键F4"}, {32807, "增加项目     热键F5"}, {32808, "增加定额     热键F6"},
                 {32806, "增加部分     热键F7"}, {32809, "删除子目     热键F8"}, {0, ""},
                 {32844, "恢复定额标准费率"}, {32845, "修改定额费率"}, {32854, "清单计价定额复制到定额计价"}}};
    case kTabMeasure1:
        // The main menu's file popup.
        return {128,
                {{57600, "新建(&N)\tCtrl+N"}, {57601, "打开(&O)...\tCtrl+O"}, {0, ""},
                 {57606, "打印设置(&R)..."}, {0, ""}, {57616, "最近文件", true}, {0, ""},
                 {57665, "退出(&X)"}}};
    case kTabMeasure2:
        return {163,
                {{32815, "增加措施项目   热键F5"}, {32813, "定额换算       热键F4"}, {32808, "增加定额       热键F6"},
                 {32816, "删除"}, {0, ""}, {32849, "打开措施项目"}, {32850, "保存措施项目"},
                 {32844, "恢复定额标准费率"}, {32845, "修改定额费率"}}};
    case kTabMeasureProgram: return ProgramMenu(164, 32817, "措施项目");
    case kTabSporadic:
        return {168,
                {{32842, "增加零项目   热键F5"}, {32813, "定额换算       热键F4"}, {32808, "增加定额       热键F6"},
                 {32843, "删除"}, {0, ""}, {32851, "打开零星项目表"}, {32852, "保存零星项目表"},
                 {32844, "恢复定额标准费率"}, {32845, "修改定额费率"}}};
    case kTabOtherProgram: return ProgramMenu(165, 32824, "其他项目");
    case kTabFeeProgram: return ProgramMenu(166, 32830, "规费项目");
    case kTabCostProgram: return ProgramMenu(167, 32836, "造价项目");
    case kTabMaterialPrices:
        return {1022,
                {{32846, "工程材料报价"}, {32847, "主要材料报价"}, {32848, "设备材料报价"},
                 {32853, "本工程自报材料价格"}}};
    default:
        return {};
    }
}

double CXTGridCtrl::HoleLabourDays(const CKORVANTEDoc& doc)
{
    double holeDays = 0;
    for (const auto& part : doc.m_pPartList) holeDays += part->m_totals.holeLabourDays;
    for (const auto& item : doc.m_pMeasure2List) holeDays += item->m_totals.holeLabourDays;
    return holeDays;
}

std::array<std::string, 3> CXTGridCtrl::StatusTotalsTexts(const CKORVANTEDoc& doc)
{
    const double holeDays = HoleLabourDays(doc);
    const std::string& format = doc.m_strAmountFormat;
    // Labour days are a quantity, not money: three decimals whatever the
    // rounding of amounts.
    return {std::string("工程实体费:") + FormatAmount(format, doc.m_billTotals.amount),
            std::string("工程非实体:") + FormatAmount(format, doc.m_measure2Totals.amount),
            std::string("洞体人工日:") + FormatFixed(holeDays, 3)};
}

void CXTGridCtrl::UpdateStatusTotals()
{
    if (!m_pDoc) return;
    m_pDoc->m_dHoleLabourDays = HoleLabourDays(*m_pDoc);
    if (!m_pFrame) return;
    const auto texts = StatusTotalsTexts(*m_pDoc);
    m_pFrame->SetDialogBarText(kBarEntityTotal, texts[0]);
    m_pFrame->SetDialogBarText(kBarNonEntityTotal, texts[1]);
    m_pFrame->SetDialogBarText(kBarHoleLabourDays, texts[2]);
}

void CXTGridCtrl::ShowPartCategoryMenu(int nRow, CWNBFO& part, GridPoint screenPoint)
{
    if (!m_pFrame || m_arrPartCategories.empty()) return;
    const int chosen = m_pFrame->TrackChoiceMenu(m_arrPartCategories, screenPoint);
    if (chosen < 1 || chosen > static_cast<int>(m_arrPartCategories.size())) return;
    const std::string& category = m_arrPartCategories[static_cast<std::size_t>(chosen - 1)];
    SetItemText(nRow, 8, category);
    part.m_strCategory = category;
    const auto found = m_mapPartTemplates.find(category);
    if (found != m_mapPartTemplates.end() && found->second) part.m_pMeasure1->CopyFrom(*found->second);
    RedrawCell(nRow, 8);
    UpdateOtherViews();
}

void CXTGridCtrl::PaintQuotaCategory(int nRow, CQDDEO& quota)
{
    // A painted category is a category the person chose: library reloads keep it.
    quota.m_strFeeCategory = m_strPaintCategory;
    quota.m_bCategoryEdited = 1;
    // The new category changes the quota's rates: its amounts, its item's and
    // part's rows and the dialog-bar totals follow at once.
    RepriceQuotaRow(nRow, quota);
    Invalidate();
    UpdateOtherViews();
}

// ---------------------------------------------------------------------------
// End of an edit

void CXTGridCtrl::OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed)
{
    // Leaving a cell as it was must never reload, recompute or ask anything.
    if (!changed) return;
    // Compared only: the handler may delete what the row showed.
    const CObject* record = RowRecord(nRow);
    switch (m_nCurTab) {
    case kTabOverview: ApplyOverviewEdit(nRow, nCol); break;
    case kTabFeeRates: ApplyFeeRateEdit(nRow, nCol, text); break;
    case kTabBill: ApplyBillEdit(nRow, nCol, text); break;
    case kTabMeasure1: ApplyMeasure1Edit(nRow, nCol, text); break;
    case kTabMeasure2: ApplyMeasure2Edit(nRow, nCol, text); break;
    case kTabMeasureProgram:
    case kTabOtherProgram:
    case kTabFeeProgram:
    case kTabCostProgram: ApplyProgramEdit(nRow, nCol, text); break;
    case kTabSporadic: ApplySporadicEdit(nRow, nCol, text); break;
    case kTabMaterialPrices: ApplyMaterialPriceEdit(nRow, nCol, text); break;
    default: break;
    }
    // The edited row shows its record, whatever the cell took: a text typed
    // where the record keeps nothing does not stay behind.
    const bool rowTable = m_nCurTab == kTabBill || m_nCurTab == kTabMeasure2 || m_nCurTab == kTabSporadic;
    if (rowTable && record && RowRecord(nRow) == record) ShowRecordOfRow(nRow);
    UpdateOtherViews();
}

// ---------------------------------------------------------------------------
// Mouse, menus, drag and drop

void CXTGridCtrl::OnLButtonDown(GridPoint point)
{
    // Clicks on the headings or outside the table do nothing (the focus cell
    // is still the one clicked before). The row clicked decides, not the focus:
    // an expand box has already written rows below it and moved the focus.
    const CCellID hit = GetPressedCell();
    if (!hit.IsValid() || IsCellFixed(hit.row, hit.col)) return;
    const int row = hit.row;
    const int col = hit.col;
    if (row <= 0 || row >= GetRowCount()) return;
    if (m_nCurTab == kTabOverview) {
        OnOverviewClick(row, col);
        return;
    }
    CObject* record = RowRecord(row);
    if (!record) return;
    switch (m_nCurTab) {
    case kTabFeeRates:
        if (dynamic_cast<CGLFO*>(record)) m_tip.Show(kFeeRateTip);
        break;
    case kTabBill:
        OnBillClick(row, col, record, point);
        break;
    default:
        break;
    }
}

void CXTGridCtrl::OnBillClick(int nRow, int nCol, CObject* record, GridPoint point)
{
    if (auto* part = dynamic_cast<CWNBFO*>(record)) {
        ClearCurrentBillItem();
        if (nCol == 8)
            ShowPartCategoryMenu(nRow, *part, ClientToScreen(point));
        else
            m_tip.Show(kPartCategoryTip);
    } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        if (item->m_strCode.empty() || !m_pFrame) return;
        m_pFrame->CurrentBillItem().Set(item, this);
        m_pFrame->ShowBillGuide(CutToGbkBytes(item->m_strCode, 9), item->m_strName);
    } else if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        if (m_bPaintCategory == 1) PaintQuotaCategory(nRow, *quota);
        ClearCurrentBillItem();
    }
}

void CXTGridCtrl::PreTranslateInput(GridInput input, GridPoint)
{
    switch (input) {
    case GridInput::MouseMove:
        m_tip.RelayEvent(CInfoTipWnd::Event::MouseMove);
        break;
    case GridInput::LButtonDown:
    case GridInput::LButtonDblClk:
    case GridInput::RButtonDown:
    case GridInput::MButtonDown:
        m_tip.RelayEvent(CInfoTipWnd::Event::ButtonDown);
        break;
    default:
        m_tip.RelayEvent(CInfoTipWnd::Event::Other);
        break;
    }
}

void CXTGridCtrl::OnContextMenu(GridPoint screenPoint)
{
    if (m_pFrame) m_pFrame->TrackContextMenu(ContextMenuForTab(m_nCurTab), screenPoint);
}

GridDropEffect CXTGridCtrl::OnDragEnter(GridPoint)
{
    return GridDropEffect::Copy;
}

GridDropEffect CXTGridCtrl::OnDragOver(GridPoint)
{
    const bool takesRows = m_nCurTab == kTabBill || m_nCurTab == kTabMeasure2 || m_nCurTab == kTabSporadic;
    return takesRows ? GridDropEffect::Copy : GridDropEffect::None;
}

void CXTGridCtrl::OnDragLeave() {}

bool CXTGridCtrl::OnDrop(GridPoint)
{
    // The grid has already moved its focus to the cell under the point; the
    // dragging tree inserts its items after the focus row.
    return true;
}

void CXTGridCtrl::OnExpandBox(int nRow, bool expanded)
{
    const ScrollHold hold(*this);
    CObject* record = RowRecord(nRow);
    auto* part = dynamic_cast<CWNBFO*>(record);
    auto* item = dynamic_cast<CQDXMO*>(record);
    if (!part && !item) return;
    // The rows shown under the record go, whatever its open state says:
    // another window of the project may have turned it since they were written.
    for (int row = LastRowUnder(nRow); row > nRow; --row) DeleteRow(row);
    std::int32_t& kind = part ? part->m_nKind : item->m_nKind;
    if (expanded) kind |= 1;
    else kind &= ~1;
    if (expanded) {
        // Shown with the figures they have; priced when something changed.
        const int tab = part ? kTabBill : TableOfItem(*item);
        const bool recalc = !m_pDoc || !m_pDoc->IsPriced(PricedTableOf(tab));
        int row = nRow;
        int index = 0;
        if (item) {
            for (auto& quota : item->m_pQuotaItems) row = WriteQuotaRow(row, ++index, *quota, *item, recalc);
        } else if (m_pDoc && m_pDoc->m_nPricingMode == 1) {
            for (auto& quota : part->m_pQuotaItems) row = WritePartQuotaRow(row, ++index, *quota, *part, recalc);
        } else {
            for (auto& billItem : part->m_pBillItems) row = WriteBillItemRow(row, ++index, *billItem, *part, recalc);
        }
        SetFocusCell(nRow, GetFocusCell().col >= 0 ? GetFocusCell().col : 1);
    }
    if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(expanded);
    Invalidate();
    // Whether a part or item shows open is kept in its record, so every window
    // of the project shows it open or closed.
    UpdateOtherViews();
}
