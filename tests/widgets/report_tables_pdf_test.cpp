// Every report of the fixture project printed to PDF and read back with
// pdftotext: the title block of every page, headings, total labels and
// figures, and on the tender cover the total in capitals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <string>

#include "../reports/report_tables_fixture.h"
#include "model/capital_amount.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "reports/widgets/dyf_view.h"

namespace {

using report_fixture::World;

// Creates a QApplication once per test process and never deletes it; argc and argv are static
// because QApplication keeps using them for as long as it exists.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "report_tables_pdf_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Returns only the program's standard output, after waiting up to 60 seconds; if the tool cannot
// start or fails, the result may be empty, and every Has check on it then fails.
std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput().toStdString();
}

// Plain byte substring search, so UTF-8 Chinese text is matched exactly as printed.
bool Has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

TEST(ReportTablesPdf, EveryReportPrintsItsTitleBlockHeadingsAndTotals)
{
    EnsureApp();
    World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk(report_fixture::SettingsText() + report_fixture::CoverSection(3)));
    // These two fields feed the tender cover, where the date 20051031 is expected to print as
    // 2005年10月31日.
    w.doc.m_strOwnerUnit = "福州市示例置业有限公司";
    w.doc.m_strDate = "20051031";
    ScriptedPrompts prompts;
    // The view prints whatever grid m_pGrid points to, so each w.Show call below must refill
    // w.grid before PrintToPdf.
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
        // The page count comes from the grid's print layout, not from the PDF, so a mismatch shows
        // up in the per-page checks.
        const int pages = w.grid.GetPrintLayout().PageCount();
        std::string all;
        // Each page is extracted on its own with -f and -l, so the title block and the page text
        // must appear on every page, not just once.
        for (int p = 1; p <= pages; ++p) {
            const std::string page =
                RunTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), "-layout", pdf, "-"});
            EXPECT_TRUE(Has(page, "报表" + std::to_string(id))) << id << " page " << p;
            EXPECT_TRUE(Has(page, "工程名称:报表测试工程")) << id << " page " << p;
            // For example, page 2 of a three-page report must carry 第2页 共3页.
            EXPECT_TRUE(Has(page, "第" + std::to_string(p) + "页 共" + std::to_string(pages) + "页")) << id;
            EXPECT_TRUE(Has(page, "序号")) << id << " page " << p;
            all += page;
        }
        // Labels and figures may fall on any page, so they are checked against all pages joined
        // together.
        for (const std::string& t : texts) EXPECT_TRUE(Has(all, t)) << id << ": " << t << "\n" << all;
    }

    // The tender cover: its labels, the figures and the capitals of exactly them.
    w.Show(3);
    const QString cover = QString::fromStdString(w.dir.File("3.pdf"));
    ASSERT_TRUE(view.PrintToPdf(cover));
    const std::string text = RunTool("pdftotext", {"-layout", cover, "-"});
    // The capitals come from the same AmountToCapital routine, so this checks that the cover
    // prints that routine's output for the total.
    for (const std::string& t : {std::string("投标总价"), std::string("建设单位:"), std::string("福州市示例置业有限公司"),
                                 std::string("15480.16"), CCapitalAmount::AmountToCapital("15480.16"),
                                 std::string("2005年10月31日")})
        EXPECT_TRUE(Has(text, t)) << t << "\n" << text;
    EXPECT_FALSE(Has(text, "宋体"));
    // Covers 1, 2 and 4 only have to print without error; their text is not checked.
    for (int id : {1, 2, 4}) {
        w.Show(id);
        EXPECT_TRUE(view.PrintToPdf(QString::fromStdString(w.dir.File(std::to_string(id) + ".pdf")))) << id;
    }
}

}  // namespace
