// The four covers of a tender document (reports 1 to 4). On screen each is a
// fixed drawing at pixel positions, drawn smaller where the window is too
// small for it; printed, every element is laid out from the cover's section
// of the report settings file and filled with the project's values, the
// tender total in figures and in capital numerals.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
// nearest bound (CheckCoverSettings says so). Switches (外边, I, B) are any
// whole number.
constexpr int kCoverPositionDefault = 10;
constexpr int kCoverPointsDefault = 0;

// A font size's key (工程S); the others are positions.
bool IsFontSizeKey(const std::string& key)
{
    return !key.empty() && key.back() == 'S';
}

int CoverSwitch(const CProfileFile& ini, const std::string& section, const std::string& key, int def,
                std::vector<std::string>* problems = nullptr)
{
    return ReadBoundedSetting(ini, section, key, def, INT_MIN, INT_MAX, problems);
}

}  // namespace

void CheckCoverSettings(int id, const CProfileFile& ini, std::vector<std::string>& problems)
{
    const std::string section = ReportSection(id);
    CoverSwitch(ini, section, "外边", 1, &problems);
    for (const CoverElement* e : CoverElements(id)) {
        const std::string key = e->key;
        for (const char* end : {"Y", "L", "R"})
            ReadBoundedSetting(ini, section, key + end, kCoverPositionDefault, 0, kMaxCoverPosition, &problems);
        if (e->firstLineY)
            ReadBoundedSetting(ini, section, e->firstLineY, kCoverPositionDefault, 0, kMaxCoverPosition, &problems);
        ReadBoundedSetting(ini, section, key + "S", kCoverPointsDefault, 0, kMaxCoverFontPoints, &problems);
        for (const char* style : {"I", "B"}) CoverSwitch(ini, section, key + style, 0, &problems);
    }
}

int CReportGrid::CoverNumber(const std::string& key)
{
    const auto fallback = m_coverFallbacks.find(key);
    if (fallback != m_coverFallbacks.end()) return fallback->second;
    if (IsFontSizeKey(key)) return ReadBoundedSetting(BuiltSettings(), m_strSection, key, kCoverPointsDefault, 0,
                                                      kMaxCoverFontPoints);
    return ReadBoundedSetting(BuiltSettings(), m_strSection, key, kCoverPositionDefault, 0, kMaxCoverPosition);
}

GridRect CReportGrid::CoverArea() const
{
    const GridPageLayout& L = GetPrintLayout();
    const GridPrintMargins& m = L.margins;
    return {0, 0, L.Wp - (m.left + m.right) * L.cw, L.Hp - (m.header + m.footer) * L.ch};
}

int CReportGrid::CoverDepth(const GridPageLayout& L)
{
    // A baseline below even the page the shipped bands give goes back to the
    // installed one (FitCoverElements), which the bands then make room for.
    const std::int64_t shippedArea =
        L.Hp - std::int64_t{kShippedHeaderBand + kShippedFooterBand} * L.ch;
    int depth = 0;
    auto deepest = [&](const std::string& key) {
        int y = CoverNumber(key);
        if (y > shippedArea) y = std::min(y, ShippedReportNumber(m_strSection, key, y));
        depth = std::max(depth, y);
    };
    for (const CoverElement* e : CoverElements(m_nReportId)) {
        deepest(std::string(e->key) + "Y");
        if (e->firstLineY) deepest(e->firstLineY);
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

// Room kept free at the right of, and below, a cover drawn in a small window.
constexpr int kScreenCoverMargin = 20;
// However small the window, a cover is never drawn smaller than this (its
// 16-point texts then stand about 14 pixels high); the window scrolls over
// what it then leaves out.
constexpr double kScreenCoverLeastScale = 0.65;
// Where a text is drawn from its top-left corner: it runs on past its line,
// never cut.
constexpr int kScreenTextRoom = 4000;

int Scaled(int v, double scale)
{
    return static_cast<int>(v * scale + 0.5);
}

}  // namespace

// A cover's screen drawing laid out at one size: each text in its box and its
// font, each line; and how far right and down the labels, the lines and the
// texts after them reach (the project's values run on as long as they are).
struct CReportGrid::ScreenCover {
    struct Piece {
        bool line = false;
        int font = 0;  // tenths of a point
        GridRect box;  // a text's box; a line from its top-left to its bottom-right corner
        std::string text;
    };
    double scale = 1;
    std::vector<Piece> pieces;
    GridSize reach;
};

CReportGrid::ScreenCover CReportGrid::LayOutScreenCover(int id, double scale, CGridPainter& dc)
{
    CoverValues values;
    values.doc = m_pDoc;
    values.date = m_pDoc ? m_pDoc->m_strDate : std::string();  // as stored
    ScreenCover cover;
    cover.scale = scale;
    int font = 0;
    auto select = [&](int tenths) {
        font = tenths;
        SetPrintFont("宋体", font, 0);
        dc.SelectFont(*GetPrintFont());
    };
    select(Scaled(160, scale));
    auto extend = [&](int right, int bottom) {
        cover.reach.cx = std::max(cover.reach.cx, right);
        cover.reach.cy = std::max(cover.reach.cy, bottom);
    };
    for (const ScreenBlock* block : ScreenBlocks(id)) {
        int label = -1;  // the block's last text so far
        for (const ScreenItem& item : *block) {
            const int x = Scaled(item.x, scale), y = Scaled(item.y, scale);
            switch (item.kind) {
            case ScreenItem::Font: select(Scaled(item.x, scale)); break;
            case ScreenItem::Text: {
                const GridSize size = dc.TextExtent(item.text);
                ScreenCover::Piece piece{false, font, {x, y, x + size.cx, y + size.cy}, item.text};
                // The first line of a two-line label ("法定代表人或" over
                // "其委托代理人:") stands above the second, not touching it,
                // where their places are closer than the texts are high.
                if (label >= 0) {
                    GridRect& above = cover.pieces[static_cast<std::size_t>(label)].box;
                    const int overlap = above.bottom - piece.box.top;
                    if (above.left == piece.box.left && above.top < piece.box.top && overlap > 0) {
                        above.top -= overlap;
                        above.bottom -= overlap;
                    }
                }
                extend(piece.box.right, piece.box.bottom);
                cover.pieces.push_back(std::move(piece));
                label = static_cast<int>(cover.pieces.size()) - 1;
                break;
            }
            case ScreenItem::Value: {
                // A label wider than the room before its value ("算员及注册证号:")
                // would run into it: the value then starts after the label.
                int left = x;
                if (label >= 0) {
                    const GridRect& before = cover.pieces[static_cast<std::size_t>(label)].box;
                    if (before.top == y && before.left < left)
                        left = std::max(left, before.right + dc.TextExtent(" ").cx);
                }
                const std::string text = values.Get(item.value);
                const GridSize size = dc.TextExtent(text);
                cover.pieces.push_back({false, font, {left, y, left + size.cx, y + size.cy}, text});
                break;
            }
            case ScreenItem::Line: {
                const GridRect ends{x, y, Scaled(item.x2, scale), Scaled(item.y2, scale)};
                extend(ends.right, ends.bottom + 1);
                cover.pieces.push_back({true, font, ends, {}});
                break;
            }
            }
        }
    }
    return cover;
}

CReportGrid::ScreenCover CReportGrid::FitScreenCover(int id, CGridPainter& dc)
{
    ScreenCover cover = LayOutScreenCover(id, 1, dc);
    const GridSize client = GetClientSize();
    if (client.cx <= 0 || client.cy <= 0) return cover;
    const double roomX = std::max(client.cx - kScreenCoverMargin, 1);
    const double roomY = std::max(client.cy - kScreenCoverMargin, 1);
    // Texts shrink about as their font, a little less in whole pixels: a few
    // steps bring the reach within the room.
    for (int step = 0; step < 8 && cover.scale > kScreenCoverLeastScale; ++step) {
        const double fit = std::min(roomX / std::max(cover.reach.cx, 1), roomY / std::max(cover.reach.cy, 1));
        if (fit >= 1) break;
        cover = LayOutScreenCover(id, std::max(kScreenCoverLeastScale, cover.scale * fit * 0.99), dc);
    }
    return cover;
}

GridSize CReportGrid::OwnDrawingSize(CGridPainter& dc)
{
    if (!IsCoverReport(m_nReportId)) return {};
    const ScreenCover cover = FitScreenCover(m_nReportId, dc);
    return {cover.reach.cx + kScreenCoverMargin, cover.reach.cy + kScreenCoverMargin};
}

void CReportGrid::DrawCover(int id, CGridPainter& dc)
{
    constexpr unsigned kAt = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
    const ScreenCover cover = FitScreenCover(id, dc);
    int font = -1;
    for (const ScreenCover::Piece& piece : cover.pieces) {
        const GridRect& r = piece.box;
        if (piece.line) {
            dc.DrawLine({r.left, r.top}, {r.right, r.bottom}, kInk);
            continue;
        }
        if (piece.font != font) {
            font = piece.font;
            SetPrintFont("宋体", font, 0);
            dc.SelectFont(*GetPrintFont());
        }
        dc.DrawText({r.left, r.top, r.left + kScreenTextRoom, r.top + kScreenTextRoom / 10}, piece.text, kAt, kInk);
    }
}

namespace {

// The project's values as the printed covers show them.
CoverValues PrintedValues(CReportGrid& grid)
{
    CoverValues values;
    values.doc = grid.m_pDoc;
    values.total = grid.TenderTotalText();
    values.capitals = grid.m_capitalAmount.AmountToCapital(values.total);
    values.date = CReportGrid::CoverDateText(grid.m_pDoc ? grid.m_pDoc->m_strDate : std::string());
    return values;
}

}  // namespace

void CReportGrid::PrintCover(int id, CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) return;
    CGridPainter& dc = *pDC;
    // The settings the report was chosen with: one reading for the whole print.
    const CProfileFile& ini = BuiltSettings();
    const std::string& section = m_strSection;
    auto text = [&](const std::string& key) { return ini.GetString(section, key, "", kReportTextBytes); };

    // The page: the logical page mapped onto the paper, origin at the drawing
    // area's top-left corner inside the margins.
    if (const GridFontSpec* font = GetPrintFont()) dc.SelectFont(*font);
    const GridPageLayout& L = GetPrintLayout();
    const GridPrintMargins& m = L.margins;
    const int x0 = -m.left * L.cw, y0 = -m.header * L.ch;
    dc.SetMapping({x0, y0, x0 + L.Wp, y0 + L.Hp}, L.paper);
    const GridRect area = CoverArea();
    pInfo->m_rectDraw = area;
    if (CoverSwitch(ini, section, "外边", 1)) dc.FrameRect(area, kInk);

    const CoverValues values = PrintedValues(*this);

    constexpr unsigned kLine = DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX;
    // Each text is cut at the edges of its box (the painter clips what does
    // not fit).
    auto draw = [&](const GridRect& box, const std::string& s, unsigned align) {
        if (!box.IsEmpty() && !s.empty()) dc.DrawText(box, s, kLine | align, kInk);
    };
    int top = 0;
    for (const CoverElement* e : CoverElements(id)) {
        const std::string key = e->key;
        const int y = CoverNumber(key + "Y");
        const int left = CoverNumber(key + "L");
        const int right = CoverNumber(key + "R");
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
                draw({area.left, top, left, CoverNumber(e->firstLineY)}, text(key + "0"), DT_RIGHT);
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

bool CReportGrid::FitCoverElements(CGridPainter& dc)
{
    const CProfileFile& ini = BuiltSettings();
    const std::string& section = m_strSection;
    const GridRect area = CoverArea();
    const CoverValues values = PrintedValues(*this);
    const std::vector<const CoverElement*> elements = CoverElements(m_nReportId);
    auto text = [&](const std::string& key) { return ini.GetString(section, key, "", kReportTextBytes); };
    auto size = [&](const std::string& s) { return s.empty() ? GridSize{} : dc.TextExtent(s); };

    // Every text of the element stands on the page, each in its box as
    // PrintCover draws it: under the band top, above its baseline, between
    // the page's edges (a value longer than its line is cut at the line's
    // end, as a cover has it). What does not gives the keys that put it
    // there, in the order they give way: none when the element is whole.
    auto misplaced = [&](std::size_t i, int top) -> std::vector<std::string> {
        const CoverElement& e = *elements[i];
        const std::string key = e.key;
        const std::string keyY = key + "Y", keyS = key + "S", keyL = key + "L", keyR = key + "R";
        const std::string above = i > 0 ? std::string(elements[i - 1]->key) + "Y" : std::string();
        const int y = CoverNumber(keyY);
        if (y > area.bottom) return {keyY};
        SelectCoverFont(ini, key, dc);
        if (e.kind == ElementKind::Title) {
            const GridSize title = size(text(key));
            if (title.cy > y - top) return {keyY, keyS, above};
            if (title.cx > area.Width()) return {keyS};
            return {};
        }
        const int left = CoverNumber(keyL), right = CoverNumber(keyR);
        if (left > right || right > area.right) return {keyR, keyL};
        const GridSize label = size(e.kind == ElementKind::Project ? std::string() : text(key));
        const GridSize value = size(values.Get(e.value));
        const GridSize after = size(e.kind == ElementKind::Project ? text(key)
                                    : e.kind == ElementKind::Bidder || e.kind == ElementKind::Person
                                        ? text(key + "盖章")
                                        : std::string());
        if (std::max({label.cy, value.cy, after.cy}) > y - top) return {keyY, keyS, above};
        if (label.cx > left - area.left) return {keyL, keyS};
        if (after.cx > area.right - right) return {keyR, keyS};
        if (!e.firstLineY) return {};
        const int firstY = CoverNumber(e.firstLineY);
        const GridSize first = size(text(key + "0"));
        if (firstY > area.bottom) return {e.firstLineY};
        if (first.cy > firstY - top) return {e.firstLineY, keyS, above};
        if (first.cx > left - area.left) return {keyL, keyS};
        return {};
    };
    // The first of the keys that the file gives otherwise than the installed
    // file does takes the installed value, said once.
    auto setBack = [&](const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            const std::string* written = key.empty() ? nullptr : ini.Find(section, key);
            const std::string* shipped = key.empty() ? nullptr : ShippedReportSetting(section, key);
            if (!written || written->empty() || !shipped || !IsWholeNumber(*shipped)) continue;
            const int to = std::clamp(ShippedReportNumber(section, key, 0), 0,
                                      IsFontSizeKey(key) ? kMaxCoverFontPoints : kMaxCoverPosition);
            if (CoverNumber(key) == to) continue;
            SaySetting(ReportSettingMessage(IniPath(), section, key, *written, "使封面上的文字印不全", to));
            m_coverFallbacks[key] = to;
            return true;
        }
        return false;
    };
    // Each key set back may let an element below stand, or not: the cover is
    // gone over again until nothing more can be set back.
    bool changed = false;
    for (bool again = true; again;) {
        again = false;
        int top = 0;
        for (std::size_t i = 0; i < elements.size() && !again; ++i) {
            const std::vector<std::string> keys = misplaced(i, top);
            if (!keys.empty()) again = setBack(keys);
            top = CoverNumber(std::string(elements[i]->key) + "Y");
        }
        changed = changed || again;
    }
    SetPrintFont("宋体", 90, 0);
    dc.SelectFont(*GetPrintFont());
    return changed;
}

void CReportGrid::SelectCoverFont(const CProfileFile& ini, const std::string& key, CGridPainter& dc)
{
    const std::string face = ini.GetString(m_strSection, key + "N", "宋体", kReportTextBytes);
    const int style = (CoverSwitch(ini, m_strSection, key + "I", 0) ? 2 : 0) +
                      (CoverSwitch(ini, m_strSection, key + "B", 0) ? 1 : 0);
    SetPrintFont(face, 10 * CoverNumber(key + "S"), style);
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
        const int left = CoverNumber(key + "L");
        const int right = CoverNumber(key + "R");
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
