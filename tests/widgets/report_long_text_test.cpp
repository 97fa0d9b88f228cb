// A text longer than its cell, on paper: a wrapped name shows the lines its
// cell holds, whole, the last of them cut with "…"; a single-line text is cut
// with "…" at its cell's width. Checked on what the painter hands the page,
// run by run, in the print font: every run of glyphs stands inside its cell,
// never relying on a clip. Table 101 of the bill sample with a bill item of
// 360 characters is printed so too.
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

struct CellCase {
    const char* what;
    std::string text;
    unsigned format;
    bool cut;  // shows less than the whole text, ending in "…"
};

TEST(ReportLongText, ACellsTextStaysInsideItOnPaper)
{
    App();
    const std::string latin(120, 'W');
    const CellCase cases[] = {
        {"a wrapped name of 360 characters", LongName(360), kFormatWrapped, true},
        {"a wrapped name that fits", LongName(40), kFormatWrapped, false},
        {"a wrapped word longer than its cell", latin, kFormatWrapped, true},
        {"a single line too long", LongName(60), kFormatLeft, true},
        {"a single line that fits", LongName(10), kFormatLeft, false},
    };
    const GridRect cell{10, 10, 230, 50};  // 220 wide, 40 high: a long name's row
    for (const CellCase& c : cases) {
        RunPage page({1000, 1000});
        QPainter painter(&page);
        QtGridPainter dc(painter, nullptr, true);
        GridFontSpec font{"宋体"};
        font.height = PrintFontHeight(90);
        dc.SelectFont(font);
        dc.DrawText(cell, c.text, c.format | DT_NOPREFIX, RGB(0, 0, 0));
        painter.end();
        const std::vector<GlyphRun>& runs = page.Runs();
        ExpectInside(runs, cell, c.what);
        QString shown = Joined(runs);
        const QString whole = QString::fromStdString(c.text);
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

TEST(ReportLongText, ABillNameOf360CharactersPrintsInsideItsRow)
{
    App();
    HeadlessProject p;
    std::string error;
    ASSERT_TRUE(p.Open(KV_DEMO_DIR, JoinPath(KV_DEMO_DIR, "示例工程(清单计价).vq5"), "", &error)) << error;
    CQDXMO& item = *p.doc.m_pPartList.at(0)->m_pBillItems.at(0);
    item.m_strName = LongName(360);
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    master.ShowSelectedReport(101);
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
    cell.bottom = cell.top + grid.GetRowHeight(row);
    const QString name = QString::fromStdString(item.m_strName);
    std::vector<GlyphRun> nameRuns;
    for (const GlyphRun& r : page.Runs()) {
        QString text = r.text;
        if (text.endsWith(QChar(0x2026))) text.chop(1);
        // (Names of other rows are a few characters of the same words.)
        if (text.size() > 8 && name.contains(text)) nameRuns.push_back(r);
    }
    // Inside the cell's lines: the cell less the grid lines along its
    // bottom and right edges.
    ExpectInside(nameRuns, {cell.left, cell.top, cell.right - 1, cell.bottom - 1}, "the name");
    EXPECT_TRUE(Joined(nameRuns).endsWith(QChar(0x2026)));
}

}  // namespace
