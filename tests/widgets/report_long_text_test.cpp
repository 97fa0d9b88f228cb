// A text longer than its cell, on paper: a wrapped name shows the lines its
// cell holds, whole, the last of them cut with "…"; a single-line text is cut
// with "…" at its cell's width. Checked on what the painter hands the page,
// run by run, in the print font: every run of glyphs stands inside its cell,
// never relying on a clip; a name with line breaks of its own is measured in
// the lines they make, as it is drawn. Tables 101 to 104 of the bill sample
// with a bill item of 360 characters, and with one of six short lines, are
// printed so too.
#include <gtest/gtest.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <string>
#include <vector>

#include "../../tools/print_reports/headless_project.h"
#include "model/bill_records.h"
#include "platform/grid_print.h"
#include "platform/paths.h"
#include "platform/widgets/grid_painter.h"
#include "print_font_painter.h"
#include "reports/print_master.h"
#include "reports/report_settings.h"
#include "widgets_app.h"

namespace {

// A run of glyphs as QPainter hands it to the page: its text, its baseline's
// start (logical units) and the extent of its font about the baseline.
struct GlyphRun {
    QString text;
    QPointF at;
    qreal ascent = 0, descent = 0, width = 0;
};

class RunEngine : public QPaintEngine {
public:
    RunEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Lines and frames end here (the engine's own forms of them come back
    // to these).
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        runs.push_back({item.text(), p, item.ascent(), item.descent(), item.width()});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<GlyphRun> runs;
};

// A page of the printer's size that keeps the runs drawn on it.
class RunPage : public QPaintDevice {
public:
    explicit RunPage(GridSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<GlyphRun>& Runs() const { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.cx;
        case PdmHeight: return m_size.cy;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 600;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmWidthMM: return m_size.cx * 254 / 6000;
        case PdmHeightMM: return m_size.cy * 254 / 6000;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    GridSize m_size;
    mutable RunEngine m_engine;
};

// The runs of a cell's text inside the cell, every glyph of them.
void ExpectInside(const std::vector<GlyphRun>& runs, const GridRect& cell, const std::string& what)
{
    ASSERT_FALSE(runs.empty()) << what;
    constexpr qreal kRounding = 0.5;
    for (const GlyphRun& r : runs) {
        const std::string text = r.text.toStdString();
        EXPECT_GE(r.at.x(), cell.left - kRounding) << what << ": " << text;
        EXPECT_LE(r.at.x() + r.width, cell.right + kRounding) << what << ": " << text;
        EXPECT_GE(r.at.y() - r.ascent, cell.top - kRounding) << what << ": " << text;
        EXPECT_LE(r.at.y() + r.descent, cell.bottom + kRounding) << what << ": " << text;
    }
}

QString Joined(const std::vector<GlyphRun>& runs)
{
    QString all;
    for (const GlyphRun& r : runs) all += r.text;
    return all;
}

// A name of `count` characters, a work description repeated.
std::string LongName(int count)
{
    const QString piece = QStringLiteral("现浇混凝土矩形柱含模板制作安装及拆除");
    QString name;
    while (name.size() < count) name += piece;
    return name.left(count).toStdString();
}

// A bill name as estimators write one: the work, then its features a line each.
const char* const kNameWithLineBreaks = "砖砌体\n一、砂浆M5\n二、MU10标准砖\n三、墙厚240\n四、清水墙勾缝\n五、含脚手架";

// A text as its glyphs show it: without the line breaks and blanks between
// its lines (the line cut with "…" stands its rest on one line).
QString Unbroken(QString text)
{
    text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char(' ')).remove(QChar::LineSeparator);
    return text;
}

// A cell's text drawn on a page of its own in the print font, on paper or on
// screen: the runs the page was handed.
std::vector<GlyphRun> DrawnRuns(const GridRect& cell, const std::string& text, unsigned format, bool printing)
{
    RunPage page({1000, 1000});
    QPainter painter(&page);
    QtGridPainter dc(painter, nullptr, printing);
    GridFontSpec font{"宋体"};
    font.height = PrintFontHeight(90);
    dc.SelectFont(font);
    dc.DrawText(cell, text, format | DT_NOPREFIX, RGB(0, 0, 0));
    painter.end();
    return page.Runs();
}

struct CellCase {
    const char* what;
    std::string text;
    unsigned format;
    bool cut;  // shows less than the whole text, ending in "…"
};

// On paper and on screen alike.
TEST(ReportLongText, ACellsTextStaysInsideItOnPaper)
{
    App();
    const std::string latin(120, 'W');
    std::string crlf = kNameWithLineBreaks;
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    const CellCase cases[] = {
        {"a wrapped name of 360 characters", LongName(360), kFormatWrapped, true},
        {"a wrapped name that fits", LongName(40), kFormatWrapped, false},
        {"a wrapped word longer than its cell", latin, kFormatWrapped, true},
        {"a single line too long", LongName(60), kFormatLeft, true},
        {"a single line that fits", LongName(10), kFormatLeft, false},
        // Lines of its own: the measure breaks them as the drawing does.
        {"a wrapped name of six short lines", kNameWithLineBreaks, kFormatWrapped, true},
        {"a wrapped name of six lines ending CR LF", crlf, kFormatWrapped, true},
        {"a wrapped name of two short lines", "砖砌体\n一、砂浆M5", kFormatWrapped, false},
        {"a wrapped name of three lines, the last long", "砖砌体\n一、砂浆M5\n" + LongName(30), kFormatWrapped, true},
        {"a single line of six", kNameWithLineBreaks, kFormatLeft, true},
    };
    const GridRect cell{10, 10, 230, 50};  // 220 wide, 40 high: a long name's row
    for (const bool printing : {true, false})
    for (const CellCase& c : cases) {
        SCOPED_TRACE(printing ? "on paper" : "on screen");
        const std::vector<GlyphRun> runs = DrawnRuns(cell, c.text, c.format, printing);
        ExpectInside(runs, cell, c.what);
        QString shown = Unbroken(Joined(runs));
        const QString whole = Unbroken(QString::fromStdString(c.text));
        if (!c.cut) {
            EXPECT_EQ(shown, whole) << c.what;
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << c.what << ": " << shown.toStdString();
        shown.chop(1);
        EXPECT_TRUE(whole.startsWith(shown)) << c.what << ": " << shown.toStdString();
        EXPECT_LT(shown.size(), whole.size()) << c.what;
    }
}

// A cell too narrow for its text and "…": from the least column width on, a
// character and its "…" in the print font; below it, however narrow, the
// text's first character, never "…" alone. On paper and on screen, single
// line and wrapped.
TEST(ReportLongText, ANarrowCellShowsACharacterOfItsText)
{
    App();
    const int margin = CGridCell().GetMargin();
    const int least = LeastColumnWidth() - 2 * margin;
    const QString ellipsis(QChar(0x2026));
    for (const bool printing : {true, false})
        for (const unsigned format : {kFormatLeft, kFormatWrapped, kFormatCentred})
            for (const char* text : {"平整场地", "挖基础土方", "M5水泥砂浆", "Ａ型钢"})
                for (int width = 1; width <= least + 6; ++width) {
                    const std::string what = std::string(printing ? "on paper, " : "on screen, ") + text + " in " +
                                             std::to_string(width) + ", format " + std::to_string(format);
                    const GridRect cell{10, 10, 10 + width, 30};
                    const std::vector<GlyphRun> runs = DrawnRuns(cell, text, format, printing);
                    const QString shown = Unbroken(Joined(runs));
                    const QString whole = QString::fromUtf8(text);
                    ASSERT_FALSE(shown.isEmpty()) << what;
                    EXPECT_EQ(shown.front(), whole.front()) << what << ": " << shown.toStdString();
                    if (width < least) continue;
                    // From the least width on: the character with its "…",
                    // all of it inside the cell.
                    ExpectInside(runs, cell, what);
                    if (shown != whole) {
                        EXPECT_TRUE(shown.endsWith(ellipsis)) << what << ": " << shown.toStdString();
                        EXPECT_GE(shown.size(), 2) << what << ": " << shown.toStdString();
                    }
                }
}

void CheckBillNameInsideItsRow(int report, const std::string& billName)
{
    HeadlessProject p;
    std::string error;
    ASSERT_TRUE(p.Open(KV_DEMO_DIR, JoinPath(KV_DEMO_DIR, "示例工程(清单计价).vq5"), "", &error)) << error;
    CQDXMO& item = *p.doc.m_pPartList.at(0)->m_pBillItems.at(0);
    item.m_strName = billName;
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    master.ShowSelectedReport(report);
    CReportGrid& grid = master.m_grid;
    int row = -1;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount() && row < 0; ++r)
        if (grid.GetItemText(r, 2) == item.m_strName) row = r;
    ASSERT_GE(row, 0);

    RunPage page(PrintFontPainter::A4Page(grid.m_bPortrait != 0));
    QPainter painter(&page);
    QtGridPainter dc(painter, nullptr, true);
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    info.m_nCurPage = 1;
    grid.OnPrint(&dc, &info);
    grid.OnEndPrinting(&dc, &info);
    painter.end();

    // The name's cell on page 1, in logical units.
    const GridPageLayout& L = grid.GetPrintLayout();
    ASSERT_GE(row, L.FirstRow(1));
    ASSERT_LE(row, L.LastRow(1));
    GridRect cell{0, L.RowsTop(), 0, 0};
    for (int c = 0; c < 2; ++c) cell.left += grid.GetPrintColumnWidth(c);
    cell.right = cell.left + grid.GetPrintColumnWidth(2);
    for (int r = L.FirstRow(1); r < row; ++r) cell.top += grid.GetRowHeight(r);
    // (A block of table 104 reaches over the item's quota rows.)
    const CGridCell* owner = grid.FindCell(row, 2);
    ASSERT_TRUE(owner);
    cell.bottom = cell.top;
    for (int r = row; r <= row + owner->m_nExtraRows && r <= L.LastRow(1); ++r) cell.bottom += grid.GetRowHeight(r);
    const QString name = Unbroken(QString::fromStdString(item.m_strName));
    std::vector<GlyphRun> nameRuns;
    const bool lines = billName.find('\n') != std::string::npos;
    for (const GlyphRun& r : page.Runs()) {
        QString text = Unbroken(r.text);
        if (text.endsWith(QChar(0x2026))) text.chop(1);
        // (Names of other rows are a few characters of the same words; the
        // lines of a name with line breaks are words of their own, in runs
        // of a script each, taken about the cell.)
        const bool near = r.at.x() >= cell.left - 1 && r.at.x() < cell.right && r.at.y() > cell.top - 8 &&
                          r.at.y() < cell.bottom + 8;
        if ((lines ? !text.isEmpty() && near : text.size() > 8) && name.contains(text)) nameRuns.push_back(r);
    }
    // Inside the cell's lines: the cell less the grid lines along its
    // bottom and right edges.
    ExpectInside(nameRuns, {cell.left, cell.top, cell.right - 1, cell.bottom - 1}, "the name");
    // Its first lines, whole, and "…" where more follows.
    QString shown = Unbroken(Joined(nameRuns));
    if (report == 101 || shown.endsWith(QChar(0x2026))) {
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        shown.chop(1);
        EXPECT_TRUE(name.startsWith(shown)) << shown.toStdString();
        EXPECT_GE(shown.size(), 3) << shown.toStdString();
    } else {
        EXPECT_EQ(shown, name);
    }
}

// A bill name of 360 characters and one of six lines, in tables 101 to 104:
// whole lines inside the row, "…" where more follows.
TEST(ReportLongText, ALongBillNamePrintsInsideItsRow)
{
    App();
    for (const int report : {101, 102, 103, 104})
        for (const std::string& name : {LongName(360), std::string(kNameWithLineBreaks)}) {
            SCOPED_TRACE(std::to_string(report) + " " + name.substr(0, 12));
            CheckBillNameInsideItsRow(report, name);
        }
}

}  // namespace
