#include "reports/report_grid.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "model/application.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "reports/report_settings.h"

// ---------------------------------------------------------------------------
// The report map

std::string ReportInfo::Section() const
{
    return ReportSection(id);
}

const std::vector<ReportInfo>& ReportMap()
{
    using G = CReportGrid;
    static const std::vector<ReportInfo> map = {
        {1, kCoverColumns, -1, nullptr},
        {2, kCoverColumns, -1, nullptr},
        {3, kCoverColumns, -1, nullptr},
        {4, kCoverColumns, -1, nullptr},
        {101, 7, -1, &G::BuildBillPricing},
        {102, 7, -1, &G::BuildBillPricingWithQuotas},
        {103, 13, 10, &G::BuildUnitPriceAnalysis},
        {104, 17, 13, &G::BuildUnitPriceComposition},
        {105, 6, -1, &G::BuildMeasure1Table},
        {106, 7, -1, &G::BuildMeasure2Pricing},
        {107, 16, 13, &G::BuildMeasure2Composition},
        {108, 5, -1, &G::BuildMeasureProgramTable},
        {109, 7, -1, &G::BuildSporadicPricing},
        {110, 16, 13, &G::BuildSporadicComposition},
        {111, 5, -1, &G::BuildOtherItemsTable},
        {112, 5, -1, &G::BuildStatutoryFeesTable},
        {113, 5, -1, &G::BuildCostSummaryTable},
        {114, 8, -1, &G::BuildMaterialSummary},
        {115, 8, -1, &G::BuildMainMaterialSummary},
        {116, 8, -1, &G::BuildEquipmentSummary},
    };
    return map;
}

const ReportInfo* FindReport(int id)
{
    for (const ReportInfo& r : ReportMap())
        if (r.id == id) return &r;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Building

CReportGrid::CReportGrid() = default;
CReportGrid::~CReportGrid() = default;

std::string CReportGrid::IniPath() const
{
    return m_pApp ? m_pApp->m_strReportIniPath : std::string();
}

std::shared_ptr<const CProfileFile> CReportGrid::Settings()
{
    std::shared_ptr<const CProfileFile> read = CProfileFile::Refresh(m_settings, IniPath());
    // A file changed since it was last read may say again what it said.
    if (m_settings && read != m_settings) m_settingsSaid.clear();
    // What the file lacks, the installed one gives (kept by later readings).
    if (!m_settings) read = read->OverInstalled(InstalledReportSettings());
    m_settings = std::move(read);
    return m_settings;
}

void CReportGrid::SettingsWrittenHere()
{
    m_settings = CProfileFile::Refresh(m_settings, IniPath());
}

const CProfileFile& CReportGrid::BuiltSettings()
{
    return m_settings ? *m_settings : *Settings();
}

void CReportGrid::SaySetting(std::string message, bool ofReport)
{
    // Each report that takes another value than the file's says so, once.
    std::string said = (ofReport ? std::to_string(m_nReportId) : std::string()) + '\n' + message;
    if (m_settingsSaid.insert(std::move(said)).second) m_settingsMessages.push_back(std::move(message));
}

std::vector<std::string> CReportGrid::TakeSettingsMessages()
{
    return std::exchange(m_settingsMessages, {});
}

void CReportGrid::Build()
{
    Settings();
    m_builtWidths.clear();
    m_installedWidths.clear();
    DeleteAllItems();
    SetEditable(true);
    SetListMode(false);
    EnableDragAndDrop(false);
    EnableTitleTips(false);
    SetVirtualMode(false);
    GetDefaultCell(false, false)->SetBackClr(kReportBackground);
    SetRowCount(2);
    SetColumnCount(std::max(m_nColumnCount, 0));
    SetFixedRowCount(2);
    SetFixedColumnCount(1);

    const ReportInfo* report = FindReport(m_nReportId);
    if (report && report->IsTable() && m_pDoc) {
        ApplyTableLayout(*report);
        m_nSerial = 1;
        (this->*report->build)();
    }
    for (int c = 0; c < GetColumnCount(); ++c) m_builtWidths.push_back(GetColumnWidth(c));
    Invalidate();
}

void CReportGrid::ApplyTableLayout(const ReportInfo& report)
{
    // Each column's width is decided in one place, for the screen and the
    // paper, and what the file says that cannot be used so is said there.
    ColumnWidths decided = DecideColumnWidths(BuiltSettings(), report.id, GetColumnCount(), m_bRiskColumn != 0);
    for (std::string& message : decided.messages) SaySetting(std::move(message));
    for (int c = 0; c < GetColumnCount(); ++c) SetColumnWidth(c, std::max(decided.widths[static_cast<std::size_t>(c)], 0));
    m_installedWidths = std::move(decided.installed);
    if (report.id != 105)
        for (int r = 0; r < GetFixedRowCount(); ++r) SetRowHeight(r, kHeadingRowHeight);
}

int CReportGrid::DraggedColumnWidth(int col, int width)
{
    // A width the file's reader would refuse is never written: a column
    // dragged narrower than a character and its "…", or so wide that the
    // page's glyphs would print below half their size, stops there.
    const ReportInfo* report = FindReport(m_nReportId);
    if (!report || !report->IsTable() || col < 0 || col >= GetColumnCount() ||
        m_installedWidths.size() != static_cast<std::size_t>(GetColumnCount()))
        return width;
    std::vector<int> widths;
    for (int c = 0; c < GetColumnCount(); ++c) widths.push_back(std::max(GetColumnWidth(c), 0));
    int widest = WidestLegibleColumn(widths, m_installedWidths, col);
    // The width is read again with the risk box in its other state too (the
    // box follows each project's rate): it must be legible there as well,
    // the risk-fee column then shown in the width the file gives it, or
    // hidden. A hidden risk-fee column's own width is nobody's concern.
    const int risk = report->riskColumn;
    if (risk >= 0 && risk < GetColumnCount() && !(col == risk && m_bRiskColumn)) {
        const ColumnWidths other = DecideColumnWidths(BuiltSettings(), report->id, GetColumnCount(), !m_bRiskColumn);
        widths[static_cast<std::size_t>(risk)] = other.widths[static_cast<std::size_t>(risk)];
        widest = std::min(widest, WidestLegibleColumn(widths, other.installed, col));
    }
    return std::clamp(width, LeastColumnWidth(), std::max(widest, LeastColumnWidth()));
}

int CReportGrid::BuiltColumnWidth(int col) const
{
    return col >= 0 && static_cast<std::size_t>(col) < m_builtWidths.size() ? m_builtWidths[static_cast<std::size_t>(col)]
                                                                            : -1;
}

int CReportGrid::AppendNumberedRow()
{
    const std::string number = std::to_string(m_nSerial++);
    const int row = InsertRow(number, -1);
    SetItemFormat(row, 0, kFormatCentred);
    return row;
}

void CReportGrid::SetHeading(int row, int col, const std::string& text)
{
    GridItem item;
    item.mask = GridItem::Text | GridItem::Format;
    item.row = row;
    item.col = col;
    item.text = text;
    item.format = kFormatCentred;
    SetItem(item);
}

void CReportGrid::ApplyLongNameRule(int row, int col, const std::string& name, int wrapAbove, int tallFrom)
{
    const auto n = static_cast<int>(GbkLength(name));
    if (n > wrapAbove) {
        SetItemFormat(row, col, kFormatWrapped);
        SetRowHeight(row, n < tallFrom ? 30 : 40);
    } else {
        SetItemFormat(row, col, kFormatLeft);
    }
}

std::string CReportGrid::Amount(double value) const
{
    return FormatAmount(m_pDoc ? m_pDoc->m_strAmountFormat : std::string("%.2f"), value);
}

std::string CReportGrid::Quantity(double value)
{
    return FormatFixed(value, 3);
}

std::string CReportGrid::Price(double value)
{
    return FormatFixed(value, 2);
}

// ---------------------------------------------------------------------------
// Part rows of tables 101 to 104

int CReportGrid::AddPartRows(CWNBFO* part, int row)
{
    if (!part) return row;
    const int partRow = AppendNumberedRow();
    SetItemData(partRow, 0, part);
    SetItemText(partRow, 1, "");
    SetItemText(partRow, 2, part->m_strName);
    row = partRow;

    if (m_pDoc && m_pDoc->m_nPricingMode == 1) {
        for (const auto& quota : part->m_pQuotaItems)
            if (!quota->IsEmptyEntry()) row = AddQuotaRowsByReport(quota.get(), row);
    } else {
        for (const auto& item : part->m_pBillItems) row = AddBillItemRowsByReport(item.get(), row);
    }

    const int subtotal = AppendNumberedRow();
    SetItemData(subtotal, 0, part);
    SetItemText(subtotal, 1, "");
    SetItemText(subtotal, 2, "小计");
    int totalCol = -1;
    switch (m_nReportId) {
    case 101:
    case 102: totalCol = 6; break;
    case 103: totalCol = 12; break;
    case 104: totalCol = 16; break;
    default: break;
    }
    if (totalCol >= 0) {
        SetItemText(subtotal, totalCol, Amount(part->BillTotal()));
        SetItemFormat(subtotal, totalCol, kFormatRight);
    }
    return subtotal;
}

int CReportGrid::AddBillItemRowsByReport(CQDXMO* item, int row)
{
    switch (m_nReportId) {
    case 101: return AddBillPricingRow(item, row);
    case 102: return AddBillPricingRowWithQuotas(item, row);
    case 103: return AddBillAnalysisRows(item, row);
    case 104: return AddBillCompositionRows(item, row);
    default: return row;
    }
}

int CReportGrid::AddQuotaRowsByReport(CQDDEO* quota, int row)
{
    switch (m_nReportId) {
    case 101: return AddQuotaPricingRow(quota, row);
    case 102: return AddQuotaDetailRow(quota, row);
    case 103: return AddQuotaAnalysisRows(quota, row);
    // Under a part, a quota of table 104 takes a numbered row of its own.
    case 104: return AddPartQuotaCompositionRow(quota, row);
    default: return row;
    }
}

// ---------------------------------------------------------------------------
// Printing and drawing

void CReportGrid::PrintTitle(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) return;
    CGridPainter& dc = *pDC;
    const GridRect r = pInfo->m_rectDraw;
    const std::string pageText = PageText(pInfo->m_nCurPage, pInfo->GetMaxPage());
    const std::string projectLine = ProjectLine();
    constexpr unsigned kLine = DT_SINGLELINE | DT_NOPREFIX;
    constexpr GridColour kBlack = RGB(0, 0, 0);

    SetPrintFont("宋体", 160, 0);
    dc.SelectFont(*GetPrintFont());
    const GridRect upper{r.left, r.top, r.right, r.bottom - (r.bottom - r.top) / 3};
    dc.DrawText(upper, m_strTitle, DT_CENTER | DT_VCENTER | kLine, kBlack);

    SetPrintFont("宋体", 120, 0);
    dc.SelectFont(*GetPrintFont());
    dc.DrawText(r, pageText, DT_RIGHT | DT_BOTTOM | kLine, kBlack);
    SetPrintFont("宋体", 120, 0);
    dc.SelectFont(*GetPrintFont());
    dc.DrawText(r, projectLine, DT_LEFT | DT_BOTTOM | kLine, kBlack);

    SetPrintFont("宋体", 90, 0);
    dc.SelectFont(*GetPrintFont());
}

std::string CReportGrid::PageText(int page, int pages)
{
    return "第" + std::to_string(page) + "页 共" + std::to_string(pages) + "页";
}

std::string CReportGrid::ProjectLine() const
{
    return "工程名称:" + (m_pDoc ? m_pDoc->m_strProjectName : std::string());
}

void CReportGrid::OnBeginPrinting(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) {
        CGridCtrl::OnBeginPrinting(pDC, pInfo);
        return;
    }
    // What the file gives the pages that cannot be used as it stands is said
    // now, as the print or preview begins.
    for (std::string& message : CheckPrintSettings(m_nReportId, BuiltSettings())) SaySetting(std::move(message));
    for (std::string& message : CheckPageBands(m_nReportId, BuiltSettings()))
        SaySetting(std::move(message), /*ofReport=*/false);
    // Each print judges the settings afresh: the columns print in their own
    // widths, a cover's elements where the file puts them, unless they
    // cannot.
    SetPrintColumnWidths({});
    m_coverFallbacks.clear();
    SetMinimumPrintWidth(PrintWidthNeeded(*pDC));
    CGridCtrl::OnBeginPrinting(pDC, pInfo);
    // Settings the page cannot be printed with give way to the shipped ones,
    // each said once: first what the title block's texts need, then what
    // keeps the glyphs legible (which makes the page's height), then the
    // room for rows, last a cover's elements on the page so made.
    bool changed = FitTitleBand(*pDC);
    changed = FitLegibleWidth() || changed;
    changed = FitPageBands() || changed;
    if (changed) CGridCtrl::OnBeginPrinting(pDC, pInfo);
    if (IsCoverReport(m_nReportId)) FitCoverElements(*pDC);
}

int CReportGrid::PrintWidthNeeded(CGridPainter& dc)
{
    int columns = 0;
    for (int c = 0; c < GetColumnCount(); ++c) columns += std::max(GetColumnWidth(c), 0);
    int needed = 0;
    if (IsCoverReport(m_nReportId)) {
        // A cover's column count only makes its page's width: a count that
        // leaves the cover's lines no room, or gives them far more than they
        // need (the cover then prints small in the page's corner), gives way
        // to the cover's own.
        const ReportInfo* report = FindReport(m_nReportId);
        const int own = report ? report->columns : kDefaultColumnCount;
        const int columnWidth = std::max(GetDefaultColumnWidth(), 1);
        const int ownWidth = own * columnWidth;
        const int reach = CoverWidth(dc);
        const int countNeeded = std::max(own, (reach + columnWidth - 1) / columnWidth);
        auto say = [&](const std::string& why) {
            const std::string* text = BuiltSettings().Find(m_strSection, "列数");
            if (text && !text->empty() && !BuiltSettings().KeyFromInstalled(m_strSection, "列数")) {
                SaySetting(ReportSettingMessage(IniPath(), m_strSection, "列数", *text, why, own));
                return;
            }
            // No count in the file: the message names the count it gave.
            SaySetting(ReportSettingMessage(IniPath(), m_strSection, "列数", "", "(没有填写,默认为" +
                                            std::to_string(m_nColumnCount) + ")" + why, own));
        };
        if (columns < reach && columns < ownWidth) {
            say("使页面放不下封面");
            needed = ownWidth;
        } else if (GetColumnCount() > countNeeded) {
            say("多于封面所需");
            m_nColumnCount = own;
            SetColumnCount(own);
        }
    } else if (IsTableReport(m_nReportId)) {
        // However few and narrow the columns, the title block holds its texts
        // side by side: the page is then wider than the table, never its
        // texts larger than the page. A page holds a row at least, so there
        // are no more pages than rows.
        const int pages = std::max(GetRowCount() - GetFixedRowCount(), 1);
        SetPrintFont("宋体", 160, 0);
        dc.SelectFont(*GetPrintFont());
        needed = dc.TextExtent(m_strTitle).cx;
        SetPrintFont("宋体", 120, 0);
        dc.SelectFont(*GetPrintFont());
        needed = std::max(needed, dc.TextExtent(ProjectLine() + "　" + PageText(pages, pages)).cx);
    }
    SetPrintFont("宋体", 90, 0);
    dc.SelectFont(*GetPrintFont());
    return needed;
}

bool CReportGrid::PageHasRoom(const GridPageLayout& L)
{
    if (IsCoverReport(m_nReportId)) {
        const GridPrintMargins& m = L.margins;
        return L.Hp - (m.header + m.footer) * L.ch >= CoverDepth(L);
    }
    const int tallest = TallestRow();
    // Bands within their bounds may still leave a page a strip of rows under
    // a wide header: the page keeps at least half the rows' room the shipped
    // bands give it.
    return L.pageHeight >= tallest && 2 * static_cast<std::int64_t>(L.pageHeight) >= ShippedRowRoom(L);
}

int CReportGrid::TallestRow() const
{
    int tallest = 1;
    for (int r = GetFixedRowCount(); r < GetRowCount(); ++r) tallest = std::max(tallest, GetRowHeight(r));
    return tallest;
}

int CReportGrid::ShippedRowRoom(const GridPageLayout& L)
{
    const std::int64_t bands = kShippedHeaderBand + kShippedFooterBand + kShippedTitleBand;
    return static_cast<int>(std::max<std::int64_t>(L.Hp - bands * L.ch - L.fixedHeight, 0));
}

void CReportGrid::SetPrintMargins(const GridPrintMargins& m)
{
    SetPrintMarginInfo(m.header, m.footer, m.left, m.right, m.top, m.bottom, m.gap);
}

GridPageLayout CReportGrid::LayOutWith(const GridPrintMargins& m)
{
    const GridPageLayout& printed = GetPrintLayout();
    const GridPrintMargins asSet = GetPrintMargins();
    SetPrintMargins(m);
    GridPageLayout layout = LayOutPages(printed.cw, printed.ch, printed.paper);
    SetPrintMargins(asSet);
    return layout;
}

namespace {

// A band of 页面 the printing may set back, with the shipped value.
struct PageBandField {
    const char* key;
    int GridPrintMargins::*field;
    int shipped;
};

// Sets back, the largest excess over the shipped value first, the bands of
// `bands` until `fits` holds for the margins or none is left above its
// shipped value; each band set back is said through `say` with the value it
// had. `apply` makes the margins the grid's.
template <typename Fits, typename Say, typename Apply>
void SetBandsBack(GridPrintMargins& m, std::initializer_list<PageBandField> bands, Fits fits, Say say, Apply apply)
{
    auto excess = [&m](const PageBandField& b) { return m.*b.field - b.shipped; };
    while (!fits(m)) {
        const PageBandField* largest = nullptr;
        for (const PageBandField& b : bands)
            if (excess(b) > 0 && (!largest || excess(b) > excess(*largest))) largest = &b;
        if (!largest) return;
        say(*largest, m.*largest->field);
        m.*largest->field = largest->shipped;
        if (largest->field == &GridPrintMargins::header) m.top = m.header;
        if (largest->field == &GridPrintMargins::footer) m.bottom = m.footer;
        apply(m);
    }
}

}  // namespace

bool CReportGrid::TitleBlockHolds(int height, int titleHeight, int lineHeight)
{
    // The title is centred in the upper two thirds; the page text and the
    // project line stand on the bottom edge: the title fits its part and
    // ends above them.
    const int upper = height - height / 3;
    const int titleBottom = (upper - titleHeight + 1) / 2 + titleHeight;
    return upper >= titleHeight && titleBottom <= height - lineHeight;
}

bool CReportGrid::FitTitleBand(CGridPainter& dc)
{
    const GridPageLayout& printed = GetPrintLayout();
    if (!IsTableReport(m_nReportId) || printed.ch <= 0) return false;
    // The title block's texts in their own fonts.
    const int pages = std::max(printed.PageCount(), 1);
    SetPrintFont("宋体", 160, 0);
    dc.SelectFont(*GetPrintFont());
    const int titleHeight = dc.TextExtent(m_strTitle.empty() ? std::string("报表") : m_strTitle).cy;
    SetPrintFont("宋体", 120, 0);
    dc.SelectFont(*GetPrintFont());
    const int lineHeight = std::max(dc.TextExtent(PageText(pages, pages)).cy, dc.TextExtent(ProjectLine()).cy);
    SetPrintFont("宋体", 90, 0);
    dc.SelectFont(*GetPrintFont());

    GridPrintMargins m = GetPrintMargins();
    if (TitleBlockHolds(m.gap * printed.ch, titleHeight, lineHeight)) return false;
    int used = kShippedTitleBand;
    while (used < kMaxPageBand && !TitleBlockHolds(used * printed.ch, titleHeight, lineHeight)) ++used;
    SaySetting(ReportSettingMessage(IniPath(), kPageSection, "标题", std::to_string(m.gap),
                                    "使标题栏放不下标题和页码", used));
    m.gap = used;
    SetPrintMargins(m);
    return true;
}

bool CReportGrid::FitLegibleWidth()
{
    // Side bands widen the logical page that is mapped onto the paper's
    // width, so everything on it prints smaller: no smaller than half the
    // size the shipped widths and bands give. The band that widens the page
    // most beyond the shipped one gives way first. (The columns were made
    // legible as they were decided.)
    const GridPageLayout& printed = GetPrintLayout();
    std::int64_t columns = 0, shipped = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        const int width = std::max(GetColumnWidth(c), 0);
        columns += width;
        shipped += i < m_installedWidths.size() ? m_installedWidths[i] : width;
    }
    const std::int64_t cw = printed.cw;
    const std::int64_t least = GetMinimumPrintWidth();
    auto pageWidth = [&](std::int64_t sum, const GridPrintMargins& m) {
        return std::max(sum, least) + (std::int64_t{m.left} + m.right) * cw;
    };
    GridPrintMargins m = GetPrintMargins();
    GridPrintMargins shippedSides = m;
    shippedSides.left = kShippedLeftBand;
    shippedSides.right = kShippedRightBand;
    const std::int64_t limit = 2 * pageWidth(shipped, shippedSides);
    bool changed = false;
    while (pageWidth(columns, m) > limit) {
        const std::int64_t left = m.left - kShippedLeftBand, right = m.right - kShippedRightBand;
        if (left <= 0 && right <= 0) break;
        const bool isLeft = left >= right;
        int& band = isLeft ? m.left : m.right;
        const int to = isLeft ? kShippedLeftBand : kShippedRightBand;
        SaySetting(ReportSettingMessage(IniPath(), kPageSection, isLeft ? "左边" : "右边", std::to_string(band),
                                        "使页面上的字小于正常的一半", to));
        band = to;
        SetPrintMargins(m);
        changed = true;
    }
    return changed;
}

bool CReportGrid::FitPageBands()
{
    auto fits = [this](const GridPrintMargins& m) { return PageHasRoom(LayOutWith(m)); };
    GridPrintMargins m = GetPrintMargins();
    if (fits(m)) return false;
    // When even the shipped bands leave no room, the bands are not what is wrong.
    GridPrintMargins shipped = m;
    shipped.header = shipped.top = std::min(m.header, kShippedHeaderBand);
    shipped.footer = shipped.bottom = std::min(m.footer, kShippedFooterBand);
    shipped.gap = std::min(m.gap, kShippedTitleBand);
    if (!fits(shipped)) return false;
    // The bands that take height from the rows (顶部 also gives the top, 底部
    // the bottom); a cover has no title block, so its 标题 takes nothing.
    std::initializer_list<PageBandField> tableBands = {{"顶部", &GridPrintMargins::header, kShippedHeaderBand},
                                                       {"底部", &GridPrintMargins::footer, kShippedFooterBand},
                                                       {"标题", &GridPrintMargins::gap, kShippedTitleBand}};
    std::initializer_list<PageBandField> coverBands = {{"顶部", &GridPrintMargins::header, kShippedHeaderBand},
                                                       {"底部", &GridPrintMargins::footer, kShippedFooterBand}};
    const int tallest = TallestRow();
    const bool cover = IsCoverReport(m_nReportId);
    SetBandsBack(
        m, cover ? coverBands : tableBands, fits,
        [&](const PageBandField& b, int value) {
            const bool noRow = cover || LayOutWith(m).pageHeight < tallest;
            SaySetting(ReportSettingMessage(IniPath(), kPageSection, b.key, std::to_string(value),
                                            noRow ? "使页面放不下一行" : "使页面上的行少于正常的一半", b.shipped));
        },
        [this](const GridPrintMargins& set) { SetPrintMargins(set); });
    return true;
}

void CReportGrid::PrintHeader(CGridPainter*, CPrintInfo*) {}

void CReportGrid::PrintFooter(CGridPainter*, CPrintInfo*) {}

void CReportGrid::OnPrint(CGridPainter* pDC, CPrintInfo* pInfo)
{
    switch (m_nReportId) {
    case 1: PrintCoverBillQuote(pDC, pInfo); break;
    case 2: PrintCoverBillQuoteAlt(pDC, pInfo); break;
    case 3: PrintCoverTenderTotal(pDC, pInfo); break;
    case 4: PrintCoverTenderTotalRegional(pDC, pInfo); break;
    default: CGridCtrl::OnPrint(pDC, pInfo); break;
    }
}

bool CReportGrid::OnDraw(CGridPainter& painter, const GridRect&)
{
    switch (m_nReportId) {
    case 1: DrawCoverBillQuote(painter); return true;
    case 2: DrawCoverBillQuoteAlt(painter); return true;
    case 3: DrawCoverTenderTotal(painter); return true;
    case 4: DrawCoverTenderTotalRegional(painter); return true;
    default: return false;
    }
}

GridDropEffect CReportGrid::OnDragEnter(GridPoint)
{
    return GridDropEffect::Copy;
}

GridDropEffect CReportGrid::OnDragOver(GridPoint)
{
    return GridDropEffect::None;
}

void CReportGrid::OnLButtonUp(GridPoint point)
{
    CGridCtrl::OnLButtonUp(point);
    Invalidate();
}

void CReportGrid::OnRButtonUp(GridPoint point)
{
    CGridCtrl::OnRButtonUp(point);
    Invalidate();
}

void CReportGrid::OnKeyUp(GridKey key)
{
    CGridCtrl::OnKeyUp(key);
    Invalidate();
}
