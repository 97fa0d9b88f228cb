// The four covers of a tender document (reports 1 to 4). On screen each is a
// fixed drawing at pixel positions; printed, every element is laid out from
// the cover's section of the report settings file and filled with the
// project's values, the tender total in figures and in capital numerals.
#include <algorithm>

#include "model/application.h"
#include "model/project_doc.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "reports/report_grid.h"
#include "reports/report_settings.h"

namespace {

constexpr GridColour kInk = RGB(0, 0, 0);

// What a cover shows of the project.
enum class CoverValue { None, ProjectName, OwnerUnit, Total, Capitals, Tenderer, AgentRep, LegalRep, CostEngineer, Date };

struct CoverValues {
    const CKORVANTEDoc* doc = nullptr;
    std::string total, capitals, date;

    std::string Get(CoverValue v) const
    {
        if (!doc) return {};
        switch (v) {
        case CoverValue::ProjectName: return doc->m_strProjectName;
        case CoverValue::OwnerUnit: return doc->m_strOwnerUnit;
        case CoverValue::Total: return total;
        case CoverValue::Capitals: return capitals;
        case CoverValue::Tenderer: return doc->m_strTenderer;
        case CoverValue::AgentRep: return doc->m_strAgentRep;
        case CoverValue::LegalRep: return doc->m_strLegalRep;
        case CoverValue::CostEngineer: return doc->m_strCostEngineer;
        case CoverValue::Date: return date;
        case CoverValue::None: break;
        }
        return {};
    }
};

// ---- the screen drawing ----

struct ScreenItem {
    enum Kind { Font, Text, Value, Line } kind;
    int x = 0, y = 0, x2 = 0, y2 = 0;
    const char* text = "";
    CoverValue value = CoverValue::None;
};

ScreenItem Font(int tenths) { return {ScreenItem::Font, tenths}; }
ScreenItem Text(int x, int y, const char* text) { return {ScreenItem::Text, x, y, 0, 0, text}; }
ScreenItem Value(int x, int y, CoverValue v) { return {ScreenItem::Value, x, y, 0, 0, "", v}; }
ScreenItem Line(int x, int y, int x2, int y2) { return {ScreenItem::Line, x, y, x2, y2}; }

using ScreenBlock = std::vector<ScreenItem>;

const ScreenBlock kProjectBlock = {Font(160), Text(550, 50, "工程"), Value(100, 50, CoverValue::ProjectName),
                                   Line(100, 70, 550, 70), Font(200), Text(220, 100, "工程量清单报价表")};
const ScreenBlock kBidderBlock = {Font(160), Text(60, 180, "投  标  人:"), Value(190, 180, CoverValue::Tenderer),
                                  Line(190, 200, 500, 200), Text(502, 180, "(单位签字盖章)")};
const ScreenBlock kAgentBlock = {Font(160), Text(60, 240, "中介机构"), Text(60, 260, "法定代表人:"),
                                 Value(190, 260, CoverValue::AgentRep), Line(190, 280, 500, 280),
                                 Text(502, 260, "(签字盖章)")};
const ScreenBlock kLegalBlock = {Font(160), Text(60, 320, "法定代表人:"), Value(190, 320, CoverValue::LegalRep),
                                 Line(190, 340, 500, 340), Text(502, 320, "(签字盖章)")};
const ScreenBlock kEngineerBlock = {Font(160), Text(60, 360, "造价工程师"), Text(60, 400, "及注册证号:"),
                                    Value(190, 400, CoverValue::CostEngineer), Line(190, 420, 500, 420),
                                    Text(502, 400, "(签字盖执业专用章)")};
const ScreenBlock kLegalOrAgentBlock = {Font(160), Text(60, 260, "法定代表人或"), Text(60, 280, "其委托代理人:"),
                                        Value(190, 280, CoverValue::LegalRep), Line(190, 300, 500, 300),
                                        Text(502, 280, "(签字盖章)")};
const ScreenBlock kEngineerOrBudgeterBlock = {Font(160), Text(60, 360, "造价工程师或预"),
                                              Text(60, 400, "算员及注册证号:"),
                                              Value(190, 400, CoverValue::CostEngineer), Line(190, 420, 500, 420),
                                              Text(502, 400, "(签字盖执业专用章)")};
const ScreenBlock kDateBlock = {Font(160), Text(60, 500, "编 制 时 间:"), Value(190, 500, CoverValue::Date),
                                Line(190, 520, 500, 520)};

std::vector<const ScreenBlock*> ScreenBlocks(int id)
{
    static const ScreenBlock total = {Font(160), Text(220, 50, "投标总价")};
    static const ScreenBlock regional = {Font(160), Text(220, 50, "投标总价(厦门)")};
    switch (id) {
    case 1: return {&kProjectBlock, &kBidderBlock, &kAgentBlock, &kLegalBlock, &kEngineerBlock, &kDateBlock};
    case 2: return {&kProjectBlock, &kBidderBlock, &kLegalOrAgentBlock, &kEngineerOrBudgeterBlock, &kDateBlock};
    case 3: return {&total, &kBidderBlock, &kLegalOrAgentBlock, &kEngineerOrBudgeterBlock, &kDateBlock};
    case 4: return {&regional, &kBidderBlock, &kLegalOrAgentBlock, &kEngineerOrBudgeterBlock, &kDateBlock};
    default: return {};
    }
}

// ---- the printed cover ----

enum class ElementKind { Project, Title, Value, Bidder, Person, Date };

struct CoverElement {
    const char* key;
    ElementKind kind;
    CoverValue value;
    const char* firstLineY = nullptr;  // baseline key of a two-line label
};

const CoverElement kProject{"工程", ElementKind::Project, CoverValue::ProjectName};
const CoverElement kTitle{"标题", ElementKind::Title, CoverValue::None};
const CoverElement kOwner{"单位", ElementKind::Value, CoverValue::OwnerUnit};
const CoverElement kName{"名称", ElementKind::Value, CoverValue::ProjectName};
const CoverElement kFigures{"小写", ElementKind::Value, CoverValue::Total};
const CoverElement kCapitals{"大写", ElementKind::Value, CoverValue::Capitals};
const CoverElement kFigures1{"小写1", ElementKind::Value, CoverValue::Total};
const CoverElement kCapitals1{"大写1", ElementKind::Value, CoverValue::Capitals};
const CoverElement kBidder{"投标人", ElementKind::Bidder, CoverValue::Tenderer};
const CoverElement kAgent{"中代人", ElementKind::Person, CoverValue::AgentRep, "中介Y"};
const CoverElement kLegal{"代表人", ElementKind::Person, CoverValue::LegalRep, "代表Y"};
const CoverElement kEngineer{"工程师", ElementKind::Person, CoverValue::CostEngineer, "造价师Y"};
const CoverElement kDate{"编制时间", ElementKind::Date, CoverValue::Date};

std::vector<const CoverElement*> CoverElements(int id)
{
    switch (id) {
    case 1: return {&kProject, &kTitle, &kBidder, &kAgent, &kLegal, &kEngineer, &kDate};
    case 2: return {&kProject, &kTitle, &kBidder, &kLegal, &kEngineer, &kDate};
    case 3: return {&kTitle, &kOwner, &kName, &kFigures, &kCapitals, &kBidder, &kLegal, &kEngineer, &kDate};
    case 4:
        return {&kTitle, &kOwner, &kName, &kFigures, &kCapitals, &kFigures1, &kCapitals1,
                &kBidder, &kLegal, &kEngineer, &kDate};
    default: return {};
    }
}

// Characters (not bytes) from `first` (0-based), at most `count`.
std::string CharSlice(const std::string& s, std::size_t first, std::size_t count)
{
    std::size_t i = 0, ch = 0, begin = s.size();
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (ch == first) begin = i;
        if (ch == first + count) return s.substr(begin, i - begin);
        ++ch;
    }
    return begin < s.size() ? s.substr(begin) : std::string();
}

// The numbers of an element: its baselines and line ends lie on the page,
// its font size is one a printer can make; a value outside is taken as the
// nearest bound (CheckCoverSettings says so).
int CoverPosition(const CProfileFile& ini, const std::string& section, const std::string& key,
                  std::vector<std::string>* problems = nullptr)
{
    return ReadBoundedSetting(ini, section, key, 10, 0, kMaxCoverPosition, problems);
}

int CoverFontPoints(const CProfileFile& ini, const std::string& section, const std::string& key,
                    std::vector<std::string>* problems = nullptr)
{
    return ReadBoundedSetting(ini, section, key, 0, 0, kMaxCoverFontPoints, problems);
}

}  // namespace

void CheckCoverSettings(int id, const CProfileFile& ini, std::vector<std::string>& problems)
{
    const std::string section = ReportSection(id);
    for (const CoverElement* e : CoverElements(id)) {
        const std::string key = e->key;
        for (const char* end : {"Y", "L", "R"}) CoverPosition(ini, section, key + end, &problems);
        if (e->firstLineY) CoverPosition(ini, section, e->firstLineY, &problems);
        CoverFontPoints(ini, section, key + "S", &problems);
    }
}

int CReportGrid::CoverDepth()
{
    const CProfileFile& ini = BuiltSettings();
    int depth = 0;
    for (const CoverElement* e : CoverElements(m_nReportId)) {
        depth = std::max(depth, CoverPosition(ini, m_strSection, std::string(e->key) + "Y"));
        if (e->firstLineY) depth = std::max(depth, CoverPosition(ini, m_strSection, e->firstLineY));
    }
    return depth;
}

std::string CReportGrid::CoverDateText(const std::string& date)
{
    return CharSlice(date, 0, 4) + "年" + CharSlice(date, 4, 2) + "月" + CharSlice(date, 6, 2) + "日";
}

std::string CReportGrid::TenderTotalText() const
{
    if (!m_pDoc) return {};
    const double cost = m_pDoc->m_bUseComputedCost ? m_pDoc->m_dCostComputed : m_pDoc->m_dCostEntered;
    return FormatAmount(m_pDoc->m_strAmountFormat, cost);
}

namespace {

// Room kept free at the right of a cover drawn in a narrow window.
constexpr int kScreenCoverMargin = 20;
// However narrow the window, a cover is never drawn smaller than this.
constexpr double kScreenCoverLeastScale = 0.25;

int Scaled(int v, double scale)
{
    return static_cast<int>(v * scale + 0.5);
}

}  // namespace

double CReportGrid::ScreenCoverScale(int id, CGridPainter& dc)
{
    // The labels, the lines and the texts after them at their places; the
    // project's values run on past their lines as they are long.
    const int width = GetClientSize().cx;
    if (width <= 0) return 1;
    const int room = width - kScreenCoverMargin;
    auto reach = [&](double scale) {
        int right = 0;
        for (const ScreenBlock* block : ScreenBlocks(id)) {
            for (const ScreenItem& item : *block) {
                switch (item.kind) {
                case ScreenItem::Font:
                    SetPrintFont("宋体", Scaled(item.x, scale), 0);
                    dc.SelectFont(*GetPrintFont());
                    break;
                case ScreenItem::Text:
                    right = std::max(right, Scaled(item.x, scale) + dc.TextExtent(item.text).cx);
                    break;
                case ScreenItem::Line: right = std::max(right, Scaled(item.x2, scale)); break;
                case ScreenItem::Value: break;
                }
            }
        }
        return right;
    };
    double scale = 1;
    // Texts shrink about as their font, a little less in whole pixels: a few
    // steps bring the reach within the room.
    for (int step = 0; step < 8 && scale > kScreenCoverLeastScale; ++step) {
        const int right = reach(scale);
        if (right <= room) break;
        scale = std::max(kScreenCoverLeastScale, scale * std::max(room, 1) / right * 0.99);
    }
    return scale;
}

void CReportGrid::DrawCover(int id, CGridPainter& dc)
{
    CoverValues values;
    values.doc = m_pDoc;
    values.date = m_pDoc ? m_pDoc->m_strDate : std::string();  // as stored
    // Drawn at its places, or smaller, in proportion, where the window is too
    // narrow for the texts after the lines.
    const double scale = ScreenCoverScale(id, dc);
    constexpr unsigned kAt = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
    constexpr int kRoom = 4000;  // a text runs on past its line, never cut
    // A label wider than the room before its value ("算员及注册证号:") would
    // run into the value: the value then starts after the label.
    int labelTop = -1, labelLeft = 0, labelEnd = 0;
    auto textAt = [&](int x, int y, const std::string& text) {
        const int left = Scaled(x, scale), top = Scaled(y, scale);
        dc.DrawText({left, top, left + kRoom, top + kRoom / 10}, text, kAt, kInk);
        labelTop = top;
        labelLeft = left;
        labelEnd = left + dc.TextExtent(text).cx;
    };
    auto valueAt = [&](int x, int y, const std::string& text) {
        const int top = Scaled(y, scale);
        int left = Scaled(x, scale);
        if (top == labelTop && labelLeft < left) left = std::max(left, labelEnd + dc.TextExtent(" ").cx);
        dc.DrawText({left, top, left + kRoom, top + kRoom / 10}, text, kAt, kInk);
    };
    for (const ScreenBlock* block : ScreenBlocks(id)) {
        for (const ScreenItem& item : *block) {
            switch (item.kind) {
            case ScreenItem::Font:
                SetPrintFont("宋体", Scaled(item.x, scale), 0);
                dc.SelectFont(*GetPrintFont());
                break;
            case ScreenItem::Text: textAt(item.x, item.y, item.text); break;
            case ScreenItem::Value: valueAt(item.x, item.y, values.Get(item.value)); break;
            case ScreenItem::Line:
                dc.DrawLine({Scaled(item.x, scale), Scaled(item.y, scale)}, {Scaled(item.x2, scale), Scaled(item.y2, scale)},
                            kInk);
                break;
            }
        }
    }
}

void CReportGrid::PrintCover(int id, CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) return;
    CGridPainter& dc = *pDC;
    // The settings the report was chosen with: one reading for the whole print.
    const CProfileFile& ini = BuiltSettings();
    const std::string& section = m_strSection;
    auto text = [&](const std::string& key) { return ini.GetString(section, key, "", kReportTextBytes); };
    auto number = [&](const std::string& key, int def) { return ini.GetInt(section, key, def); };

    // The page: the logical page mapped onto the paper, origin at the drawing
    // area's top-left corner inside the margins.
    if (const GridFontSpec* font = GetPrintFont()) dc.SelectFont(*font);
    const GridPageLayout& L = GetPrintLayout();
    const GridPrintMargins& m = L.margins;
    const int x0 = -m.left * L.cw, y0 = -m.header * L.ch;
    dc.SetMapping({x0, y0, x0 + L.Wp, y0 + L.Hp}, L.paper);
    const GridRect area{0, 0, L.Wp - (m.left + m.right) * L.cw, L.Hp - (m.header + m.footer) * L.ch};
    pInfo->m_rectDraw = area;
    if (number("外边", 1)) dc.FrameRect(area, kInk);

    CoverValues values;
    values.doc = m_pDoc;
    values.total = TenderTotalText();
    values.capitals = m_capitalAmount.AmountToCapital(values.total);
    values.date = CoverDateText(m_pDoc ? m_pDoc->m_strDate : std::string());

    constexpr unsigned kLine = DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX;
    // Each text is cut at the edges of its box (the painter clips what does
    // not fit).
    auto draw = [&](const GridRect& box, const std::string& s, unsigned align) {
        if (!box.IsEmpty() && !s.empty()) dc.DrawText(box, s, kLine | align, kInk);
    };
    int top = 0;
    for (const CoverElement* e : CoverElements(id)) {
        const std::string key = e->key;
        const int y = CoverPosition(ini, section, key + "Y");
        const int left = CoverPosition(ini, section, key + "L");
        const int right = CoverPosition(ini, section, key + "R");
        const GridRect label{area.left, top, left, y};
        const GridRect value{left, top, right, y};
        const GridRect suffix{right, top, area.right, y};
        const GridRect band{area.left, top, area.right, y};
        SelectCoverFont(ini, key, dc);

        const std::string shown = values.Get(e->value);
        auto line = [&] { dc.DrawLine({left, y}, {right, y}, kInk); };
        switch (e->kind) {
        case ElementKind::Project:
            line();
            draw(suffix, text(key), DT_LEFT);
            draw(value, shown, DT_LEFT);
            break;
        case ElementKind::Title: draw(band, text(key), DT_CENTER); break;
        case ElementKind::Value:
            draw(label, text(key), DT_RIGHT);
            draw(value, shown, DT_LEFT);
            line();
            break;
        case ElementKind::Bidder:
        case ElementKind::Person:
            if (e->firstLineY)
                draw({area.left, top, left, CoverPosition(ini, section, e->firstLineY)}, text(key + "0"), DT_RIGHT);
            draw(label, text(key), DT_RIGHT);
            draw(value, shown, DT_LEFT);
            line();
            draw(suffix, text(key + "盖章"), DT_LEFT);
            break;
        case ElementKind::Date:
            line();
            draw(label, text(key), DT_RIGHT);
            draw(value, shown, DT_LEFT);
            break;
        }
        top = y;
    }
}

void CReportGrid::SelectCoverFont(const CProfileFile& ini, const std::string& key, CGridPainter& dc)
{
    const std::string face = ini.GetString(m_strSection, key + "N", "宋体", kReportTextBytes);
    const int style =
        (ini.GetInt(m_strSection, key + "I", 0) ? 2 : 0) + (ini.GetInt(m_strSection, key + "B", 0) ? 1 : 0);
    SetPrintFont(face, 10 * CoverFontPoints(ini, m_strSection, key + "S"), style);
    dc.SelectFont(*GetPrintFont());
}

int CReportGrid::CoverWidth(CGridPainter& dc)
{
    const CProfileFile& ini = BuiltSettings();
    auto width = [&](const std::string& key) {
        return dc.TextExtent(ini.GetString(m_strSection, key, "", kReportTextBytes)).cx;
    };
    int reach = 0;
    for (const CoverElement* e : CoverElements(m_nReportId)) {
        const std::string key = e->key;
        SelectCoverFont(ini, key, dc);
        if (e->kind == ElementKind::Title) {
            reach = std::max(reach, width(key));
            continue;
        }
        const int left = CoverPosition(ini, m_strSection, key + "L");
        const int right = CoverPosition(ini, m_strSection, key + "R");
        reach = std::max({reach, left, right});
        // The texts printed after the line, from its end.
        if (e->kind == ElementKind::Project) reach = std::max(reach, right + width(key));
        if (e->kind == ElementKind::Bidder || e->kind == ElementKind::Person)
            reach = std::max(reach, right + width(key + "盖章"));
    }
    return reach;
}

void CReportGrid::DrawCoverBillQuote(CGridPainter& dc) { DrawCover(1, dc); }
void CReportGrid::DrawCoverBillQuoteAlt(CGridPainter& dc) { DrawCover(2, dc); }
void CReportGrid::DrawCoverTenderTotal(CGridPainter& dc) { DrawCover(3, dc); }
void CReportGrid::DrawCoverTenderTotalRegional(CGridPainter& dc) { DrawCover(4, dc); }
void CReportGrid::PrintCoverBillQuote(CGridPainter* pDC, CPrintInfo* pInfo) { PrintCover(1, pDC, pInfo); }
void CReportGrid::PrintCoverBillQuoteAlt(CGridPainter* pDC, CPrintInfo* pInfo) { PrintCover(2, pDC, pInfo); }
void CReportGrid::PrintCoverTenderTotal(CGridPainter* pDC, CPrintInfo* pInfo) { PrintCover(3, pDC, pInfo); }
void CReportGrid::PrintCoverTenderTotalRegional(CGridPainter* pDC, CPrintInfo* pInfo) { PrintCover(4, pDC, pInfo); }
