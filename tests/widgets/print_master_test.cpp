// Reports on paper and on screen, offscreen: a fixture table printed to PDF and
// read back with the poppler tools, the print master window and its preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <regex>
#include <string>

#include "../../tools/print_reports/headless_project.h"
#include "../platform/temp_folder.h"
#include "../reports/report_fixture.h"
#include "../reports/report_tables_fixture.h"
#include "model/application.h"
#include "model/capital_amount.h"
#include "model/project_doc.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "platform/widgets/grid_painter.h"
#include "platform/widgets/grid_view.h"
#include "reports/print_master.h"
#include "reports/report_settings.h"
#include "reports/widgets/dyf_view.h"
#include "reports/widgets/print_master_dlg.h"
#include "reports/widgets/report_printer.h"
#include "widgets_app.h"

namespace {

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The value of a pdfinfo field, blanks trimmed.
std::string InfoField(const std::string& info, const std::string& field)
{
    const std::size_t at = info.find(field);
    if (at == std::string::npos) return {};
    std::size_t from = info.find_first_not_of(' ', at + field.size());
    const std::size_t to = info.find('\n', from);
    return info.substr(from, to - from);
}

// The text of page p alone.
std::string PageText(const QString& pdf, int p)
{
    return RunTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), "-layout", pdf, "-"});
}

class ReportPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        doc.m_strProjectName = "滨江小区3号楼";
        grid.m_pDoc = &doc;
        view = std::make_unique<CDYFView>([] { return nullptr; }, prompts);
        view->m_pDoc = &doc;
        view->m_pGrid = &grid;
    }
    // Rows for exactly `pages` pages, the last one half full.
    int RowsForPages(int pages)
    {
        FillAnalysisLikeTable(grid, 400);
        EXPECT_TRUE(view->PrintToPdf(QString::fromStdString(dir.File("probe.pdf"))));
        const GridPageLayout& L = grid.GetPrintLayout();
        const int perPage = L.FirstRow(2) - L.FirstRow(1);
        return perPage * (pages - 1) + perPage / 2;
    }
    TempFolder dir;
    CKORVANTEDoc doc;
    CReportGrid grid;
    ScriptedPrompts prompts;
    std::unique_ptr<CDYFView> view;
};

TEST_F(ReportPdfTest, ThreePagesWithTitleBlockHeadingsAndEveryRowOnce)
{
    for (int portrait : {0, 1}) {
        grid.m_bPortrait = portrait;
        const int rows = RowsForPages(3);
        FillAnalysisLikeTable(grid, rows, "综合单价分析表");
        grid.m_bPortrait = portrait;
        const QString pdf = QString::fromStdString(dir.File("table.pdf"));
        ASSERT_TRUE(view->PrintToPdf(pdf));

        const std::string info = RunTool("pdfinfo", {pdf});
        EXPECT_EQ(InfoField(info, "Pages:"), "3") << info;
        // A4 in points: 595 x 842 portrait.
        EXPECT_EQ(InfoField(info, "Page size:").substr(0, 9), portrait ? "595 x 842" : "842 x 595") << info;

        std::string all;
        for (int p = 1; p <= 3; ++p) {
            const std::string text = PageText(pdf, p);
            all += text;
            EXPECT_EQ(CountOf(text, "综合单价分析表"), 1) << "page " << p;
            EXPECT_EQ(CountOf(text, "第" + std::to_string(p) + "页 共3页"), 1) << "page " << p;
            EXPECT_EQ(CountOf(text, "工程名称:滨江小区3号楼"), 1) << "page " << p;
            EXPECT_EQ(CountOf(text, "综合单价组成"), 1) << "page " << p;
            EXPECT_EQ(CountOf(text, "项目名称"), 1) << "page " << p;
        }
        for (int n = 1; n <= rows; ++n) EXPECT_EQ(CountOf(all, FixtureRowText(n)), 1) << "row " << n;

        const std::string fonts = RunTool("pdffonts", {pdf});
        EXPECT_NE(fonts.find("UMing"), std::string::npos) << fonts;
    }
}

TEST_F(ReportPdfTest, PreviewWithoutPrinterFailsWithTheFrameworksMessage)
{
    FillAnalysisLikeTable(grid, 5);
    EXPECT_FALSE(view->PrintPreview());
    EXPECT_EQ(view->m_bPreview, 1);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kPreviewFailed});
}

TEST_F(ReportPdfTest, PreviewShowsTheReportInItsOrientation)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("preview.pdf")));
    printer.setPageOrientation(QPageLayout::Portrait);
    CDYFView preview([&printer] { return &printer; }, prompts);
    preview.m_pDoc = &doc;
    preview.m_pGrid = &grid;
    FillAnalysisLikeTable(grid, 10);
    grid.m_bPortrait = 0;
    bool shown = false;
    QObject::connect(&preview, &CDYFView::previewOpened, [&](QWidget* dlg) {
        shown = true;
        dlg->close();
    });
    EXPECT_TRUE(preview.PrintPreview());
    EXPECT_TRUE(shown);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // A later print of a portrait report takes its own orientation again.
    grid.m_bPortrait = 1;
    EXPECT_TRUE(preview.OnPreparePrinting(&printer));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(preview.CountPages(printer), 1);
}

// The preview opens in the report's orientation; its portrait and landscape
// buttons then turn the pages, and the report's next repaint keeps the turn.
TEST_F(ReportPdfTest, PreviewOrientationButtonsTurnThePages)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("preview.pdf")));
    CDYFView preview([&printer] { return &printer; }, prompts);
    preview.m_pDoc = &doc;
    preview.m_pGrid = &grid;
    FillAnalysisLikeTable(grid, 120);
    grid.m_bPortrait = 1;
    struct Look {
        QPageLayout::Orientation shown;
        QPageLayout::Orientation printer;
        int pages;
    };
    std::vector<Look> looks;
    QObject::connect(&preview, &CDYFView::previewOpened, [&](QWidget* dlg) {
        auto* widget = dlg->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(widget);
        auto look = [&] { looks.push_back({widget->orientation(), printer.pageLayout().orientation(), widget->pageCount()}); };
        auto button = [&](const char* text) -> QAction* {
            const QString wanted = QCoreApplication::translate("QPrintPreviewDialog", text);
            for (QAction* a : dlg->findChildren<QAction*>())
                if (a->text() == wanted) return a;
            return nullptr;
        };
        QAction* landscape = button("Landscape");
        QAction* portrait = button("Portrait");
        ASSERT_TRUE(landscape && portrait);
        look();
        landscape->trigger();
        look();
        widget->updatePreview();  // a repaint
        look();
        portrait->trigger();
        look();
        dlg->close();
    });
    EXPECT_TRUE(preview.PrintPreview());
    ASSERT_EQ(looks.size(), 4u);
    EXPECT_EQ(looks[0].shown, QPageLayout::Portrait);
    for (int i : {1, 2}) {
        EXPECT_EQ(looks[i].shown, QPageLayout::Landscape) << i;
        EXPECT_EQ(looks[i].printer, QPageLayout::Landscape) << i;
        // A landscape page holds fewer rows of the same table.
        EXPECT_GT(looks[i].pages, looks[0].pages) << i;
    }
    EXPECT_EQ(looks[3].shown, QPageLayout::Portrait);
    EXPECT_EQ(looks[3].pages, looks[0].pages);
}

namespace {

// The print master over a world's project, its preview going to a PDF
// printer: what was said before each preview's pages showed, and how many
// pages each had.
struct PreviewRig {
    explicit PreviewRig(report_fixture::World& w)
        : printer(QPrinter::HighResolution), master(&w.app, &w.doc, &w.calc), view([this] { return &printer; }, prompts)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(w.dir.File("preview.pdf")));
        view.m_pDoc = &w.doc;
        view.m_pGrid = &master.m_grid;
        QObject::connect(&view, &CDYFView::previewOpened, [this](QWidget* dlg) {
            saidBeforePages.push_back(prompts.messages.size());
            if (auto* widget = dlg->findChild<QPrintPreviewWidget*>()) pages.push_back(widget->pageCount());
            dlg->close();
        });
    }
    ScriptedPrompts prompts;
    QPrinter printer;
    CPrintMaster master;
    CDYFView view;
    std::vector<std::size_t> saidBeforePages;
    std::vector<int> pages;
};

}  // namespace

// A page band that leaves no room for a row: the preview is laid out with the
// shipped band, said once before the pages show; the next preview says nothing.
TEST(ReportPreviewBands, BandWithoutRoomIsSaidOnceBeforeThePages)
{
    App();
    report_fixture::World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk(report_fixture::SettingsText() + "[页面]\r\n顶部=100\r\n底部=3\r\n"
                                                                         "左边=3\r\n右边=3\r\n标题=6\r\n"));
    PreviewRig rig(w);
    rig.master.ShowSelectedReport(101);
    EXPECT_TRUE(rig.master.TakeSettingsMessages().empty());  // 100 is within the bound
    for (int preview = 0; preview < 2; ++preview) EXPECT_TRUE(rig.view.PrintPreview());
    ASSERT_EQ(rig.prompts.messages.size(), 1u);
    EXPECT_NE(rig.prompts.messages[0].find("报表设置.ini中[页面]的顶部=100使页面放不下一行,按4使用."),
              std::string::npos)
        << rig.prompts.messages[0];
    EXPECT_EQ(rig.saidBeforePages, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(rig.pages, (std::vector<int>{1, 1}));  // the fixture's rows on one page, not one page each
    EXPECT_EQ(rig.master.m_grid.GetPrintMargins().header, kShippedHeaderBand);
}

// A page band that is no whole number is said as the preview begins, not
// when the report is chosen; once, whichever reports print with the band
// given instead, while the file stays as it is (the widths the program itself
// writes into it change nothing), and again once the person changed the file.
TEST(ReportPreviewBands, BandThatIsNoNumberIsSaidAsThePreviewBeginsOncePerFile)
{
    App();
    report_fixture::World w;
    auto write = [&](const char* footer) {
        w.dir.Write("报表设置.ini", Utf8ToGbk(report_fixture::SettingsText() + "[页面]\r\n顶部=abc\r\n底部=" + footer +
                                              "\r\n左边=3\r\n右边=3\r\n标题=6\r\n"));
    };
    write("3");
    PreviewRig rig(w);
    ScriptedPrompts& prompts = rig.prompts;
    CPrintMaster& master = rig.master;
    CDYFView& view = rig.view;
    const std::vector<std::size_t>& saidBeforePages = rig.saidBeforePages;
    auto preview = [&] {
        prompts.messages.clear();
        EXPECT_TRUE(view.PrintPreview());
        return prompts.messages;
    };
    const std::string band = "报表设置.ini中[页面]的顶部=abc不是整数,按4使用.";

    master.SelectReport(101);
    EXPECT_TRUE(master.TakeSettingsMessages().empty());  // nothing said on choosing
    std::vector<std::string> said = preview();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(band), std::string::npos) << said[0];
    EXPECT_EQ(saidBeforePages.back(), 1u);  // before the pages show
    EXPECT_TRUE(preview().empty());

    // A width dragged on screen is written back when another report is
    // chosen: the file changed, what it says did not. The other report prints
    // with the shipped band too, said already.
    master.m_grid.SetColumnWidth(2, 333);
    master.SelectReport(102);
    ASSERT_NE(GbkToUtf8(w.dir.Read("报表设置.ini")).find("列2=333"), std::string::npos);
    EXPECT_TRUE(preview().empty());
    EXPECT_EQ(master.m_grid.GetPrintMargins().header, kShippedHeaderBand);
    master.SelectReport(101);
    EXPECT_TRUE(master.TakeSettingsMessages().empty());
    EXPECT_TRUE(preview().empty());

    // The person changed the file, the band still no number.
    write("2");
    master.SelectReport(103);
    EXPECT_TRUE(master.TakeSettingsMessages().empty());
    said = preview();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(band), std::string::npos) << said[0];
    EXPECT_TRUE(preview().empty());
}

class PrintMasterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        app.m_strReportIniPath = dir.File("报表设置.ini");
        dir.Write("报表设置.ini", Utf8ToGbk("[WN001]\r\n表名=封面一\r\n列数=6\r\n[WN103]\r\n表名=分析表\r\n列数=13\r\n"));
    }
    TempFolder dir;
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    ScriptedPrompts prompts;
};

TEST_F(PrintMasterWindowTest, OpensOnTheFirstCoverAndGroupsShowAnEmptyGrid)
{
    int closed = 0;
    auto* dlg = new CPrintMasterDlg(&app, &doc, nullptr, [] { return nullptr; }, prompts,
                                    [&](IPrintMasterWindow*) { ++closed; });
    dlg->show();
    EXPECT_EQ(dlg->Grid().m_nReportId, 1);
    EXPECT_EQ(dlg->Grid().GetColumnCount(), 6);
    auto* tree = dlg->findChild<QTreeWidget*>("tree1001");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->currentItem()->text(0), QString("封面一"));
    auto* box = dlg->findChild<QCheckBox*>("check1100");
    ASSERT_TRUE(box);

    dlg->SelectItem(dlg->ItemOfReport(103));
    EXPECT_EQ(dlg->Grid().m_nReportId, 103);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());

    dlg->SelectItem(tree->topLevelItem(0)->child(1));  // 原样打印部分
    EXPECT_EQ(dlg->Grid().m_nReportId, 0);
    EXPECT_EQ(dlg->Grid().GetRowCount(), 2);
    EXPECT_FALSE(box->isEnabled());
    QImage shot = dlg->grab().toImage();
    EXPECT_FALSE(shot.isNull());

    dlg->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, 1);
}

// The window over settings it cannot use as written shows the installed
// reports and says so once, as it opens: a folder in the file's place, or an
// older file holding only the widths of [WN101], whose other sections are
// told in one message. Choosing the other reports says nothing more.
TEST_F(PrintMasterWindowTest, SettingsReadAsInstalledAreSaidOnceAsTheWindowOpens)
{
    std::string widths;
    for (int col = 0; col < 7; ++col)
        widths += "列" + std::to_string(col) + "=" + std::to_string(ShippedColumnWidth("WN101", col, -1)) + "\r\n";
    std::string lacking;
    for (const int id : {1, 2, 3, 4, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116})
        lacking += (lacking.empty() ? "[" : "、[") + ReportSection(id) + "]";
    lacking += "、[页面]";
    struct Case {
        const char* what;
        const char* text;  // null: a folder
        std::string said;
    };
    const Case cases[] = {
        {"a folder", nullptr, "报表设置文件报表设置.ini是一个文件夹,不是文件,按安装时的设置使用."},
        {"only [WN101]", "[WN101]\r\n", "报表设置文件报表设置.ini中没有" + lacking + ",按安装时的设置使用."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(app.m_strReportIniPath);
        if (c.text)
            dir.Write("报表设置.ini", Utf8ToGbk(c.text + widths));
        else
            std::filesystem::create_directory(app.m_strReportIniPath);
        prompts.messages.clear();
        auto* dlg = new CPrintMasterDlg(&app, &doc, nullptr, [] { return nullptr; }, prompts, [](IPrintMasterWindow*) {});
        dlg->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(prompts.messages, std::vector<std::string>{c.said});
        auto* tree = dlg->findChild<QTreeWidget*>("tree1001");
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->currentItem()->text(0).toStdString(), *ShippedReportSetting("WN001", "表名"));
        prompts.messages.clear();
        for (const int id : {101, 103, 2}) {
            dlg->SelectItem(dlg->ItemOfReport(id));
            QCoreApplication::processEvents();
            EXPECT_EQ(dlg->Grid().m_strTitle, *ShippedReportSetting(ReportSection(id), "标题")) << id;
        }
        EXPECT_EQ(dlg->Grid().GetColumnCount(), ShippedReportNumber("WN002", "列数", -1));
        // (What the file lacks of [WN101] itself is said as 101 is chosen.)
        for (const std::string& m : prompts.messages) EXPECT_EQ(m.find("安装时的设置"), std::string::npos) << m;
        dlg->CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A column edge dragged shut, or far out, stops at the narrowest and widest
// width the settings' reader takes: what the program writes back, it reads
// back as written, without a word; a width between them goes in as dragged.
TEST_F(PrintMasterWindowTest, ADraggedColumnStopsWhereTheSettingsReaderTakesIt)
{
    auto* dlg = new CPrintMasterDlg(&app, &doc, nullptr, [] { return nullptr; }, prompts, [](IPrintMasterWindow*) {});
    dlg->show();
    QHeaderView* header = dlg->GridView()->horizontalHeader();
    CReportGrid& grid = dlg->Grid();
    struct Case {
        int report, col, dragged, taken;
    };
    const int least = LeastColumnWidth();
    const Case cases[] = {
        {101, 2, 1, least},
        {101, 2, 0, least},
        {101, 2, least - 1, least},
        {101, 2, least, least},
        {101, 2, 150, 150},
        {103, 4, 5, least},
        {101, 2, 20000, -1},  // the widest legible with the others as they are
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.report) + " 列" + std::to_string(c.col) + " dragged to " +
                                 std::to_string(c.dragged);
        dlg->SelectItem(dlg->ItemOfReport(c.report));
        QCoreApplication::processEvents();  // the window shows the report
        const int fixed = grid.GetFixedColumnCount();
        header->resizeSection(c.col - fixed, c.dragged);
        const int taken = grid.GetColumnWidth(c.col);
        if (c.taken > 0) {
            EXPECT_EQ(taken, c.taken) << what;
        } else {
            EXPECT_GT(taken, 220) << what;
            EXPECT_LT(taken, 20000) << what;
        }
        EXPECT_EQ(header->sectionSize(c.col - fixed), taken) << what;
        dlg->SelectItem(dlg->ItemOfReport(c.report == 101 ? 102 : 101));
        EXPECT_EQ(GetPrivateProfileInt(ReportSection(c.report), "列" + std::to_string(c.col), -1, app.m_strReportIniPath),
                  taken)
            << what;
        QCoreApplication::processEvents();
        prompts.messages.clear();
        dlg->SelectItem(dlg->ItemOfReport(c.report));
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.GetColumnWidth(c.col), taken) << what;
        for (const std::string& m : prompts.messages)
            EXPECT_EQ(m.find("列" + std::to_string(c.col) + "="), std::string::npos) << what << ": " << m;
    }
    dlg->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PrintMasterWindowTest, SettingsButtonClosesTheWindow)
{
    int closed = 0;
    auto* dlg = new CPrintMasterDlg(&app, &doc, nullptr, [] { return nullptr; }, prompts,
                                    [&](IPrintMasterWindow*) { ++closed; });
    dlg->show();
    dlg->OnEditSettings();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kEditSettingsNotice});
    EXPECT_EQ(prompts.openedFiles, std::vector<std::string>{app.m_strReportIniPath});
}

// The print master belongs to the main window: it stands above it (its
// window is the main window's transient) and goes when the main window goes.
TEST_F(PrintMasterWindowTest, WindowBelongsToTheMainWindow)
{
    auto main = std::make_unique<QMainWindow>();
    main->resize(800, 600);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), kEndlessBlockMs));
    EXPECT_EQ(MainWindowOfApplication(), main.get());

    int closed = 0;
    for (bool givenOwner : {false, true}) {
        QMainWindow* owner = main.get();
        CPrintMasterWindowOpener opener([] { return nullptr; }, prompts,
                                        givenOwner ? std::function<QWidget*()>([owner] { return owner; })
                                                   : std::function<QWidget*()>());
        auto* window = opener.OpenPrintMaster(&app, &doc, nullptr, [&](IPrintMasterWindow*) { ++closed; });
        auto* dlg = dynamic_cast<CPrintMasterDlg*>(window);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(dlg->isWindow());
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(dlg->isModal());
        EXPECT_EQ(dlg->parentWidget(), owner);
        ASSERT_TRUE(dlg->windowHandle());
        EXPECT_EQ(dlg->windowHandle()->transientParent(), owner->windowHandle());
        // A click on the main window leaves the print master shown.
        QTest::mouseClick(owner, Qt::LeftButton, {}, QPoint(400, 300));
        QApplication::processEvents();
        EXPECT_TRUE(dlg->isVisible());
    }
    // Both windows are open until the main window goes, and go with it.
    EXPECT_EQ(closed, 0);
    main.reset();
    EXPECT_EQ(closed, 2);
}

// No program opens the settings file: said, with the file's name, after the notice.
TEST_F(PrintMasterWindowTest, SettingsFileNobodyOpensIsReported)
{
    prompts.desktopOpens = false;
    auto* dlg = new CPrintMasterDlg(&app, &doc, nullptr, [] { return nullptr; }, prompts, [](IPrintMasterWindow*) {});
    dlg->show();
    dlg->OnEditSettings();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0], kEditSettingsNotice);
    EXPECT_NE(prompts.messages[1].find(app.m_strReportIniPath), std::string::npos) << prompts.messages[1];
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Contains(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

// Every report of the fixture project printed to PDF and read back: the title
// block of every page, headings, total labels and figures, and on the tender
// cover the total in capitals.
TEST(ReportTablesPdf, EveryReportPrintsItsTitleBlockHeadingsAndTotals)
{
    App();
    report_fixture::World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk(report_fixture::SettingsText() + report_fixture::CoverSection(3)));
    w.doc.m_strOwnerUnit = "福州市示例置业有限公司";
    w.doc.m_strDate = "20051031";
    ScriptedPrompts prompts;
    CDYFView view([] { return nullptr; }, prompts);
    view.m_pDoc = &w.doc;
    view.m_pGrid = &w.grid;

    // What each table must show besides its title block.
    const std::vector<std::pair<int, std::vector<std::string>>> expected = {
        {101, {"项目编号", "综合合价", "平整场地", "工程实体费", "12595.50"}},
        {102, {"金额(元)", "人工平整场地", "1-4", "工程实体费"}},
        {103, {"分部分项工程名称", "费率", "12.50", "工程实体费", "12595.50"}},
        {104, {"综合单价组成", "工程量", "小计", "1-6", "12595.50"}},
        {105, {"措施项目名称", "安全文明施工费", "措施(一)总计", "387.42"}},
        {106, {"脚手架", "外脚手架", "工程非实体费", "1530.50"}},
        {107, {"措施项目名称", "外脚手架", "工程非实体费"}},
        {108, {"计算式", "措施项目费(一)", "387.42"}},
        {109, {"零星用工", "工程零星项目费", "452.50"}},
        {110, {"零星项目名称", "零星用工", "工程零星项目费"}},
        {111, {"零星工作项目费", "452.50"}},
        {112, {"社会保障费", "494.46"}},
        {113, {"含税工程造价", "15480.16"}},
        {114, {"材料名称", "水泥", "3880.00", "320.000"}},
        {115, {"镀锌钢管", "1511.03"}},
        {116, {"水泵", "3700.00"}},
    };
    for (const auto& [id, texts] : expected) {
        w.Show(id, 1);
        const QString pdf = QString::fromStdString(w.dir.File(std::to_string(id) + ".pdf"));
        ASSERT_TRUE(view.PrintToPdf(pdf)) << id;
        const int pages = w.grid.GetPrintLayout().PageCount();
        std::string all;
        for (int p = 1; p <= pages; ++p) {
            const std::string page =
                RunTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), "-layout", pdf, "-"});
            EXPECT_TRUE(Contains(page, "报表" + std::to_string(id))) << id << " page " << p;
            EXPECT_TRUE(Contains(page, "工程名称:报表测试工程")) << id << " page " << p;
            EXPECT_TRUE(Contains(page, "第" + std::to_string(p) + "页 共" + std::to_string(pages) + "页")) << id;
            EXPECT_TRUE(Contains(page, "序号")) << id << " page " << p;
            all += page;
        }
        for (const std::string& t : texts) EXPECT_TRUE(Contains(all, t)) << id << ": " << t << "\n" << all;
    }

    // The tender cover: its labels, the figures and the capitals of exactly them.
    w.Show(3);
    const QString cover = QString::fromStdString(w.dir.File("3.pdf"));
    ASSERT_TRUE(view.PrintToPdf(cover));
    const std::string text = RunTool("pdftotext", {"-layout", cover, "-"});
    for (const std::string& t : {std::string("投标总价"), std::string("建设单位:"), std::string("福州市示例置业有限公司"),
                                 std::string("15480.16"), CCapitalAmount::AmountToCapital("15480.16"),
                                 std::string("2005年10月31日")})
        EXPECT_TRUE(Contains(text, t)) << t << "\n" << text;
    EXPECT_FALSE(Contains(text, "宋体"));
    for (int id : {1, 2, 4}) {
        w.Show(id);
        EXPECT_TRUE(view.PrintToPdf(QString::fromStdString(w.dir.File(std::to_string(id) + ".pdf")))) << id;
    }
}

struct AppFirst {
    AppFirst() { App(); }
};

constexpr const char* kTenBands = "[页面]\r\n顶部=10\r\n底部=10\r\n左边=10\r\n右边=10\r\n标题=10\r\n";

// Table 101 of the fixture project in a report view printing on `printer`.
struct PrintToFileWorld : AppFirst {
    report_fixture::World w;
    ScriptedPrompts prompts;
    QPrinter printer;
    CDYFView view{[this] { return &printer; }, prompts};

    PrintToFileWorld()
    {
        // Every band of 页面 given, as the print asks of its settings.
        w.dir.Write("报表设置.ini", Utf8ToGbk(report_fixture::SettingsText() + kTenBands));
        view.m_pDoc = &w.doc;
        view.m_pGrid = &w.grid;
        w.Show(101, 1);
    }
};

// A report printed to a file is written as a save writes: a file or folder
// the person may not write stays as it is and the person hears why; a file
// they may write gets the whole print.
TEST(ReportPrintToFile, WritesOnlyWhereThePersonMayWrite)
{
    PrintToFileWorld p;
    auto& [w, prompts, printer, view] = p;
    const std::string folder = w.dir.File("打印");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/报表101.pdf";
    const struct {
        const char* what;
        mode_t fileMode;    // 0: no file there before
        mode_t folderMode;
        bool printer;       // through the print dialog's printer, else PrintToPdf
        const char* reason; // empty: written
    } cases[] = {
        {"read-only file, print dialog", 0444, 0755, true, "文件是只读的"},
        {"read-only file, PDF", 0444, 0755, false, "文件是只读的"},
        {"folder without rights", 0, 0555, true, "没有在这个文件夹里写文件的权限"},
        {"writable file, print dialog", 0644, 0755, true, ""},
        {"new file, PDF", 0, 0755, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(folder.c_str(), 0755);
        ::unlink(target.c_str());
        if (c.fileMode != 0) {
            w.dir.Write("打印/报表101.pdf", "old bytes");
            ::chmod(target.c_str(), c.fileMode);
        }
        ::chmod(folder.c_str(), c.folderMode);
        prompts.messages.clear();
        bool written = false;
        if (c.printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(target));
            printer.setFromTo(1, 1);
            written = view.PrintChosenPages(printer);
            EXPECT_EQ(printer.outputFileName().toStdString(), target);
        } else {
            written = view.PrintToPdf(QString::fromStdString(target));
        }
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (*c.reason) {
            EXPECT_FALSE(written);
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_NE(prompts.messages[0].find(target), std::string::npos) << prompts.messages[0];
            EXPECT_NE(prompts.messages[0].find(c.reason), std::string::npos) << prompts.messages[0];
            EXPECT_EQ(exists, c.fileMode != 0);
            if (exists) {
                EXPECT_EQ(ReadFileText(target).substr(0, 16), "old bytes");  // no more than the start of a print
                EXPECT_EQ(st.st_mode & 0777, c.fileMode);
            }
        } else {
            EXPECT_TRUE(written);
            EXPECT_TRUE(prompts.messages.empty());
            ASSERT_TRUE(exists);
            EXPECT_EQ(ReadFileText(target).rfind("%PDF", 0), 0u);
        }
    }
    ::chmod(folder.c_str(), 0755);
    // Nothing printed is left behind beside the file.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.path() != target;
    EXPECT_EQ(entries, 0);
}

// The preview's print button closes the preview and runs the print command:
// printed to a file, the file is written as the print command writes it (the
// report's own file, in the folder printed to last).
TEST(ReportPrintToFile, ThePreviewsPrintButtonPrintsAsThePrintCommand)
{
    PrintToFileWorld p;
    auto& [w, prompts, printer, view] = p;
    const std::string target = w.dir.File("报表测试工程-岚澈报表.pdf");
    QObject::connect(&view, &CDYFView::previewOpened, [&](QWidget* dlg) {
        const QString wanted = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        QAction* print = nullptr;
        for (QAction* a : dlg->findChildren<QAction*>())
            if (a->text() == wanted) print = a;
        ASSERT_NE(print, nullptr);
        // The print dialog the button leads to is answered 打印 as it stands.
        auto* answer = new QTimer(dlg->parent() ? dlg->parent() : QCoreApplication::instance());
        QObject::connect(answer, &QTimer::timeout, [answer] {
            if (auto* printDialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                answer->stop();
                answer->deleteLater();
                printDialog->done(QDialog::Accepted);
            }
        });
        answer->start(20);
        print->trigger();
    });
    for (const mode_t mode : {mode_t(0444), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        ::unlink(target.c_str());
        w.dir.Write("报表测试工程-岚澈报表.pdf", "old bytes");
        ::chmod(target.c_str(), mode);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(w.dir.File("上次的报表.pdf")));
        prompts.messages.clear();
        EXPECT_TRUE(view.PrintPreview());
        EXPECT_EQ(view.m_bPreview, 0);
        if (mode == 0444) {
            EXPECT_EQ(ReadFileText(target).substr(0, 16), "old bytes");  // no more than the start of a print
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_NE(prompts.messages[0].find("文件是只读的"), std::string::npos) << prompts.messages[0];
        } else {
            EXPECT_EQ(ReadFileText(target).rfind("%PDF", 0), 0u);
            EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        }
    }
}

// Answers the next print dialog with 打印 as it stands, noting what it offered
// to print to.
struct PrintDialogAnswer {
    QString offeredFile, offeredName;
    explicit PrintDialogAnswer(QPrinter& printer)
    {
        auto* answer = new QTimer(QCoreApplication::instance());
        QObject::connect(answer, &QTimer::timeout, [this, answer, &printer] {
            if (auto* printDialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                answer->stop();
                answer->deleteLater();
                offeredFile = printer.outputFileName();
                offeredName = printer.docName();
                printDialog->done(QDialog::Accepted);
            }
        });
        answer->start(20);
    }
};

// Printed to a file, each report is offered a file of its own, named after
// the project and the report, in the folder printed to last, so the second
// report printed does not ask to replace the first; the print job itself
// bears the project's name.
TEST(ReportPrintToFile, EachReportIsOfferedAFileOfItsOwn)
{
    PrintToFileWorld p;
    auto& [w, prompts, printer, view] = p;
    std::string ini = report_fixture::SettingsText();
    ini.replace(ini.find("[WN101]\r\n"), 9, "[WN101]\r\n表名=分部分项/计价表\r\n");
    ini.replace(ini.find("[WN102]\r\n"), 9, "[WN102]\r\n表名=计价表(含定额)\r\n");
    w.dir.Write("报表设置.ini", Utf8ToGbk(ini + kTenBands));
    const std::string folder = w.dir.File("打印");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder + "/上次的报表.pdf"));
    const struct {
        int id;
        const char* file;
    } reports[] = {{101, "报表测试工程-分部分项_计价表.pdf"}, {102, "报表测试工程-计价表(含定额).pdf"}};
    for (const auto& r : reports) {
        SCOPED_TRACE(r.id);
        w.Show(r.id, 1);
        PrintDialogAnswer answer(printer);
        view.DoFilePrint();
        const std::string target = folder + "/" + r.file;
        EXPECT_EQ(answer.offeredFile.toStdString(), target);
        EXPECT_EQ(answer.offeredName.toStdString(), r.file);
        EXPECT_EQ(ReadFileText(target).rfind("%PDF", 0), 0u);
        EXPECT_EQ(printer.docName().toStdString(), "报表测试工程");
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    }
    EXPECT_EQ(TempFolder::ListingOf(folder), "报表测试工程-分部分项_计价表.pdf 报表测试工程-计价表(含定额).pdf");
}

// A word of a printed page and where pdftotext finds it, in points.
struct PrintedWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// Every page of a PDF, its words in the order pdftotext gives them.
std::vector<std::vector<PrintedWord>> PrintedWords(const std::string& pdf)
{
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<std::vector<PrintedWord>> pages;
    std::istringstream in(RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"}));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.find("<page ") != std::string::npos)
            pages.emplace_back();
        else if (std::regex_search(line, m, word) && !pages.empty())
            pages.back().push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return pages;
}

// print_reports writes each report as the window's print to a file writes
// it with the printer as the program starts: a saved project of some hundred
// bill items, a portrait and a landscape table of several pages, a one-page
// table and a cover, each printed by the tool and in the window (its preview
// too) come out on the same paper, in as many pages, every word in the same
// place.
TEST(ReportPrintToFile, PrintReportsPrintsAsTheWindowsPrintToAFile)
{
    App();
    TempFolder dir;
    const std::string project = dir.File("大样工程.vq5");
    {
        // The sample project grown to 120 bill items, saved.
        HeadlessProject sample;
        std::string error;
        ASSERT_TRUE(sample.Open(KV_DEMO_DIR, JoinPath(KV_DEMO_DIR, "示例工程(清单计价).vq5"), "", &error)) << error;
        int items = 0;
        for (const auto& part : sample.doc.m_pPartList) items += static_cast<int>(part->m_pBillItems.size());
        for (std::size_t k = 0; items < 120; ++k)
            for (const auto& part : sample.doc.m_pPartList) {
                if (part->m_pBillItems.empty() || items >= 120) continue;
                auto copy = std::make_unique<CQDXMO>();
                copy->CopyFrom(*part->m_pBillItems[k % part->m_pBillItems.size()]);
                part->m_pBillItems.push_back(std::move(copy));
                ++items;
            }
        ASSERT_TRUE(sample.doc.SaveFile(project, &error)) << error;
    }
    const std::string toolOut = dir.File("print_reports");
    RunTool(KV_PRINT_REPORTS, {KV_DEMO_DIR, QString::fromStdString(project), QString::fromStdString(toolOut)});

    HeadlessProject opened;
    std::string error;
    ASSERT_TRUE(opened.Open(KV_DEMO_DIR, project, "", &error)) << error;
    CPrintMaster master(&opened.app, &opened.doc, &opened.calc);
    const std::unique_ptr<QPrinter> printer = NewReportPrinter();  // as the application's
    ScriptedPrompts prompts;
    CDYFView view([&printer] { return printer.get(); }, prompts);
    view.m_pDoc = &opened.doc;
    view.m_pGrid = &master.m_grid;
    view.m_pView = &opened.calc;
    int previewPages = 0;
    QObject::connect(&view, &CDYFView::previewOpened, [&](QWidget* dlg) {
        if (auto* widget = dlg->findChild<QPrintPreviewWidget*>()) previewPages = widget->pageCount();
        dlg->close();
    });
    const std::string windowOut = dir.File("窗口");
    ASSERT_EQ(::mkdir(windowOut.c_str(), 0755), 0);

    const struct {
        int id;
        int leastPages;
    } reports[] = {{101, 3}, {103, 3}, {113, 1}, {3, 1}};
    for (const auto& r : reports) {
        SCOPED_TRACE(r.id);
        master.ShowSelectedReport(r.id);
        previewPages = 0;
        EXPECT_TRUE(view.PrintPreview());
        // Printed to a file from the print dialog, answered as it stands.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(windowOut + "/上次的报表.pdf"));
        PrintDialogAnswer answer(*printer);
        view.DoFilePrint();
        const std::string windowPdf = answer.offeredFile.toStdString();
        const std::string toolPdf = JoinPath(toolOut, std::to_string(r.id) + ".pdf");

        const std::string windowInfo = RunTool("pdfinfo", {QString::fromStdString(windowPdf)});
        const std::string toolInfo = RunTool("pdfinfo", {QString::fromStdString(toolPdf)});
        const std::string pages = InfoField(windowInfo, "Pages:");
        ASSERT_FALSE(pages.empty()) << windowPdf;
        EXPECT_GE(std::stoi(pages), r.leastPages);
        EXPECT_EQ(InfoField(toolInfo, "Pages:"), pages);
        EXPECT_EQ(std::to_string(previewPages), pages);
        EXPECT_EQ(InfoField(toolInfo, "Page size:"), InfoField(windowInfo, "Page size:"));
        EXPECT_NE(InfoField(windowInfo, "Page size:").find("(A4)"), std::string::npos) << windowInfo;

        const auto inWindow = PrintedWords(windowPdf);
        const auto byTool = PrintedWords(toolPdf);
        ASSERT_EQ(byTool.size(), inWindow.size());
        for (std::size_t p = 0; p < inWindow.size(); ++p) {
            ASSERT_EQ(byTool[p].size(), inWindow[p].size()) << "page " << p + 1;
            EXPECT_FALSE(inWindow[p].empty()) << "page " << p + 1;
            for (std::size_t i = 0; i < inWindow[p].size(); ++i) {
                const PrintedWord& w = inWindow[p][i];
                const PrintedWord& t = byTool[p][i];
                ASSERT_EQ(t.text, w.text) << "page " << p + 1;
                for (const auto& [a, b] : {std::pair{t.xMin, w.xMin}, {t.yMin, w.yMin}, {t.xMax, w.xMax},
                                           {t.yMax, w.yMax}})
                    EXPECT_NEAR(a, b, 0.01) << w.text << " on page " << p + 1;
            }
        }
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// The ink (pixels darker than mid grey) of a grab in columns left to right - 1
// and rows top to bottom - 1: how many pixels, and the rightmost column and
// the lowest row it reaches (-1 for none).
struct Ink {
    int pixels = 0;
    int rightmost = -1;
    int lowest = -1;
};

Ink InkIn(const QImage& image, int left, int top, int right, int bottom)
{
    Ink ink;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++ink.pixels;
                ink.rightmost = std::max(ink.rightmost, x);
                ink.lowest = y;
            }
    return ink;
}

// A cover on screen fills the whole grid window: the places of the fixed
// heading rows and column show the cover, not empty headings.
TEST(ReportCoverOnScreen, DrawsOverTheFixedRowsAndColumn)
{
    App();
    report_fixture::World w;
    w.doc.m_strTenderer = "福建示例建设工程有限公司";
    w.Show(3);
    CGridView view(&w.grid);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    // "投  标  人:" starts at x 60, y 180: in the fixed column (80 wide).
    ASSERT_GE(w.grid.GetFixedColumnWidth(), 70);
    EXPECT_GT(InkIn(image, 60, 180, 70, 200).pixels, 0);
    // The heading rows (y 0..40) carry no grid lines across the window.
    int lines = 0;
    for (int x = 100; x < 800; ++x) lines += qGray(image.pixel(x, 20)) < 200;
    EXPECT_EQ(lines, 0);
}

// A cover on screen keeps its places in a window wide enough for it; in a
// narrower one it is drawn smaller, in proportion, so the text after the
// engineer's line ("(签字盖执业专用章)") ends inside the window instead of
// under its edge.
TEST(ReportCoverOnScreen, FitsTheWindowsWidth)
{
    App();
    report_fixture::World w;
    w.doc.m_strCostEngineer = "王敏";
    for (int id : {1, 2, 3, 4}) {
        w.Show(id);
        for (int width : {1000, 700, 480}) {
            SCOPED_TRACE(std::to_string(id) + ", " + std::to_string(width) + " wide");
            CGridView view(&w.grid);
            view.resize(width, 640);
            view.show();
            QApplication::processEvents();
            const QImage image = view.grab().toImage();
            const int inside = view.frameWidth() + 1;
            // Above the bottom scroll bar.
            const int right = InkIn(image, inside, inside, image.width() - inside, 560).rightmost;
            EXPECT_GT(right, 0);
            EXPECT_LT(right, width - 12);
            if (width == 1000) {
                // At its places: the seal text after the line that ends at 500.
                EXPECT_GT(right, 600);
                EXPECT_GT(InkIn(image, 60, 180, 70, 200).pixels, 0);
            }
        }
    }
}

// A cover in a window too low for it is drawn smaller, so its date line stays
// in the window; in one too small even for the least size it is drawn at, the
// scroll bars reach what is left out, and scrolled to their ends they show
// the date line whole.
TEST(ReportCoverOnScreen, FitsTheWindowsHeightAndScrollsOverWhatItLeavesOut)
{
    App();
    report_fixture::World w;
    w.doc.m_strDate = "20050315";
    for (int id : {1, 2, 3, 4}) {
        w.Show(id);
        for (const QSize size : {QSize(1000, 640), QSize(1000, 400), QSize(700, 260), QSize(400, 200)}) {
            SCOPED_TRACE(std::to_string(id) + ", " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            CGridView view(&w.grid);
            view.resize(size);
            view.show();
            QApplication::processEvents();
            QScrollBar* across = view.horizontalScrollBar();
            QScrollBar* down = view.verticalScrollBar();
            const bool fits = size.height() >= 400;
            EXPECT_EQ(down->maximum() == 0, fits);
            EXPECT_EQ(across->maximum() == 0, size.width() >= 700);
            // Scrolled to the ends, the date line (the lowest ink) stands clear
            // of the window's lower edge, and of the scroll bar.
            across->setValue(across->maximum());
            down->setValue(down->maximum());
            QApplication::processEvents();
            const QImage image = view.grab().toImage();
            const int inside = view.frameWidth() + 1;
            const int bottom = view.viewport()->geometry().bottom();
            // Between the frames, left of the vertical scroll bar and above
            // the horizontal one.
            const int lowest = InkIn(image, inside, inside, view.viewport()->geometry().right(), bottom).lowest;
            EXPECT_GT(lowest, bottom / 2);
            EXPECT_LT(lowest, bottom - 8);
            if (!fits) {
                // Scrolled back to the top, the whole drawing moves down by as
                // much, the pieces over the heading rows and column too.
                const int scrolled = down->value();
                ASSERT_GT(scrolled, 0);
                down->setValue(0);
                QApplication::processEvents();
                const QImage top = view.grab().toImage();
                int differ = 0, inkedBoth = 0;
                for (int y = inside; y + scrolled < bottom; ++y)
                    for (int x = inside; x < view.viewport()->geometry().right(); ++x) {
                        const bool atEnd = qGray(image.pixel(x, y)) < 128;
                        const bool atTop = qGray(top.pixel(x, y + scrolled)) < 128;
                        differ += atEnd != atTop;
                        inkedBoth += atEnd && atTop;
                    }
                EXPECT_GT(inkedBoth, 20);
                EXPECT_LE(differ, inkedBoth / 50);
            }
        }
    }
}

// The two lines of a label ("法定代表人或" over "其委托代理人:", "中介机构" over
// "法定代表人:") stand apart, with blank pixels between them, at any size.
TEST(ReportCoverOnScreen, TwoLineLabelsStandApart)
{
    App();
    report_fixture::World w;
    for (int id : {1, 2}) {
        w.Show(id);
        for (int width : {1000, 700, 560}) {
            SCOPED_TRACE(std::to_string(id) + ", " + std::to_string(width) + " wide");
            CGridView view(&w.grid);
            view.resize(width, 700);
            view.show();
            QApplication::processEvents();
            const QImage image = view.grab().toImage();
            // The rows of the labels' column (left of the values, x 60 to 150
            // at full size) that carry ink, from the bidder's line to the
            // representative's: two runs, one per line, apart.
            const double scale = std::min(1.0, (width - 22.0) / 700);
            std::vector<bool> inked;
            for (int y = static_cast<int>(205 * scale); y < static_cast<int>(305 * scale); ++y) {
                bool any = false;
                for (int x = static_cast<int>(55 * scale); x < static_cast<int>(150 * scale); ++x)
                    any = any || qGray(image.pixel(x, y)) < 160;
                inked.push_back(any);
            }
            int runs = 0;
            for (std::size_t i = 0; i < inked.size(); ++i) runs += inked[i] && (i == 0 || !inked[i - 1]);
            EXPECT_EQ(runs, 2);
        }
    }
}

}  // namespace
