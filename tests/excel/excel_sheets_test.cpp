// The covers, the bill sheet, the material sheets and the export driver, on
// the in-memory workbook.
#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

#include "../platform/time_limit.h"
#include "excel_fixture.h"
#include "model/capital_amount.h"
#include "platform/numbers.h"

namespace {

using excel_test::World;

using excel_test::Row;
using excel_test::Shown;

// The table pins the display code case by case, so any change to the rule must keep every pair:
// "1010001" becomes "T10001" and "3020105" becomes "A20105", with the zero after the first
// character dropped; "8010001" keeps its leading digit as "810001"; and the short, empty, lettered
// and Chinese inputs fix the edge cases ("" gives "0", "1" gives "T0").
TEST(ExcelQuotaDisplayCode, SpecialityLetterChapterNumberAndRest)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1010001", "T10001"}, {"6150012", "X150012"}, {"3020105", "A20105"}, {"2010001", "Z10001"},
        {"4010001", "S10001"}, {"5120003", "Y120003"}, {"8010001", "810001"}, {"B010001", "B10001"},
        {"12", "T2"},          {"", "0"},              {"1", "T0"},          {"1ab99", "T099"},
        {"1010001~3", "T10001~3"}, {"补010001", "补10001"}, {"1补0001", "T0001"}, {"0010001", "010001"},
    };
    for (const auto& [code, shown] : cases) EXPECT_EQ(CExcelExport::QuotaDisplayCode(code), shown) << code;
}

// The amount format is a printf pattern, so "%.1f" turns 12345.26 into "12345.3". The capitals are
// checked against the conversion of that printed text, not of the raw cost, so they follow the
// rounding.
TEST(ExcelCovers, FiguresAndCapitalsFollowTheAmountFormat)
{
    const struct {
        const char* format;
        double cost;
        const char* figures;
    } cases[] = {{"%.0f", 12345, "12345"}, {"%.2f", 12345, "12345.00"}, {"%.1f", 12345.26, "12345.3"}};
    for (const auto& c : cases) {
        World w;
        w.FillOverview(0);
        w.doc.m_strAmountFormat = c.format;
        w.doc.m_dCostComputed = c.cost;
        CExcelApplication excel;
        XlsWorkbook& book = w.Build(excel);
        // Sheets 3 and 4 hold the figures and the capitals in different cells: E8/E10 on one and
        // E12/E14 on the other.
        for (const auto& [sheet, figures, capitals] :
             {std::tuple{3, "E8", "E10"}, std::tuple{4, "E12", "E14"}}) {
            EXPECT_EQ(Shown(*book.Sheet(sheet), figures), c.figures) << c.format;
            EXPECT_EQ(Shown(*book.Sheet(sheet), capitals), CCapitalAmount::AmountToCapital(c.figures)) << c.format;
        }
    }
    // Pins the conversion itself on one value, so the loop above is not only comparing the
    // conversion with itself.
    EXPECT_EQ(CCapitalAmount::AmountToCapital("12345"), "壹万贰仟叁佰肆拾伍元");
}

TEST(ExcelCovers, PartiesAndDateInTheirCells)
{
    World w;
    w.FillOverview(0);
    // With the computed cost switched off, the cover shows the entered 99, printed as "99.00", in
    // E12.
    w.doc.m_bUseComputedCost = 0;
    w.doc.m_dCostEntered = 99;
    CExcelApplication excel;
    XlsWorkbook& book = w.Build(excel);
    const XlsSheet& cover = *book.Sheet(1);
    EXPECT_EQ(Shown(cover, "B3"), "示例工程(清单计价)");  // the name alone
    EXPECT_EQ(Shown(cover, "D13"), "岚澈建筑公司");
    EXPECT_EQ(Shown(cover, "D16"), "王中介");
    EXPECT_EQ(Shown(cover, "D18"), "李法人");
    EXPECT_EQ(Shown(cover, "D21"), "张工 闽0001");
    EXPECT_EQ(Shown(cover, "D23"), "2005年10月31日");
    const XlsSheet& regional = *book.Sheet(4);
    // A name beginning with "=" reaches the cell as shown text, not as a formula.
    EXPECT_EQ(Shown(regional, "D4"), "=A1*2 建设单位");
    EXPECT_EQ(Shown(regional, "D6"), "示例工程(清单计价)");
    EXPECT_EQ(Shown(regional, "E12"), "99.00");  // the entered cost
    EXPECT_EQ(Shown(regional, "D27"), "2005年10月31日");
    // The template's labels beside the cells stay.
    EXPECT_EQ(Shown(regional, "B17"), "投  标  人:");

    // The examples show the split: the first four characters are the year, the next two the month,
    // the rest the day. Missing parts leave only the 年/月/日 marks, and a four-character Chinese
    // year counts as four characters, not as its UTF-8 bytes.
    EXPECT_EQ(CExcelExport::CoverDate(""), "年月日");
    EXPECT_EQ(CExcelExport::CoverDate("200510"), "2005年10月日");
    EXPECT_EQ(CExcelExport::CoverDate("二〇〇五1031"), "二〇〇五年10月31日");
}

TEST(ExcelBillSheet, BillItemsByPartNumberedWithoutGaps)
{
    World w;
    w.FillBillSample();
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(5);
    EXPECT_EQ(Shown(s, "B3"), "工程名称:示例工程(清单计价)");
    // Numbering in column B runs through part rows, items, subtotals and the project total without
    // a gap. The empty ninth row shows that nothing is written below the total.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "", "土石方工程", "", "", "", ""},
        {"2", "010101001001", "平整场地", "m2", "120.500", "3.46", "416.45"},
        {"3", "010101003001", "=A1*2 挖基础土方", "m2", "12.500", "200.00", "2500.00"},
        {"4", "010103001001", "+FY1", "m2", "0.000", "0.00", "0.00"},
        {"5", "", "小计", "", "", "", "3034.79"},
        {"6", "", "砌筑工程", "", "", "", ""},
        {"7", "", "小计", "", "", "", "0.00"},
        {"8", "", "工程实体费", "", "", "", "3034.79"},
        {"", "", "", "", "", "", ""},
    };
    // Row i of the table is compared with sheet row i + 6, columns B to H. Style() below takes
    // zero-based indexes, so Style(5, 3) is D6, the first part's name cell.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Row(s, static_cast<int>(i) + 6, 'B', 'H'), rows[i]) << i;
    // Looks of the part row and an item row.
    EXPECT_EQ(s.Style(5, 3).hAlign, XlsAlign::Centre);
    EXPECT_TRUE(s.Style(5, 3).wrap);
    EXPECT_EQ(s.Style(6, 2).hAlign, XlsAlign::Left);
    EXPECT_FALSE(s.Style(6, 2).wrap);
    EXPECT_EQ(s.Style(6, 7).hAlign, XlsAlign::Right);
    EXPECT_TRUE(s.Style(5, 7).border);  // a blank cell is bordered too
    XlsWorkbook pristine;
    ASSERT_TRUE(LoadExcelTemplate(excel_test::DemoTemplatePath(), pristine, nullptr));
    // An equal merge count to the untouched template shows that filling the rows adds no merged
    // block.
    EXPECT_EQ(s.MergeCount(), pristine.Sheet(5)->MergeCount());  // the writer merges nothing
}

TEST(ExcelBillSheet, QuotaModeShowsDisplayCodesAndNoBillItems)
{
    World w;
    w.FillQuotaSample();
    w.doc.m_strAmountFormat = "%.0f";
    // A bill item left in a part is not the quota mode's concern.
    w.AddBillItem(*w.doc.m_pPartList.front(), "010101001001", "清单", 1, 1, 1);
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(5);
    // With "%.0f", 0.5 × 3326.50 = 1663.25 prints as "1663", and the subtotal prints 1250 + 1663 =
    // 2913.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "", "土石方工程", "", "", "", ""},
        {"2", "T10001", "人工挖土方", "m3", "100.000", "12.50", "1250"},
        {"3", "A20105", "=1+1", "m3", "0.500", "3326.50", "1663"},
        {"4", "", "小计", "", "", "", "2913"},
        {"5", "", "砌筑工程", "", "", "", ""},
        {"6", "", "小计", "", "", "", "0"},
        {"7", "", "工程实体费", "", "", "", "2913"},
        {"", "", "", "", "", "", ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Row(s, static_cast<int>(i) + 6, 'B', 'H'), rows[i]) << i;
}

TEST(ExcelBillSheet, NoPartsGivesTheTotalOnRowSix)
{
    // In both pricing modes, a project without parts still gets its total row, numbered 1 on row
    // 6, and nothing below it.
    for (int mode : {0, 1}) {
        World w;
        w.doc.m_nPricingMode = mode;
        w.doc.m_billTotals.amount = 0;
        CExcelApplication excel;
        const XlsSheet& s = *w.Build(excel).Sheet(5);
        EXPECT_EQ(Row(s, 6, 'B', 'H'), (std::vector<std::string>{"1", "", "工程实体费", "", "", "", "0"}));
        EXPECT_EQ(Shown(s, "B7"), "");
    }
}

// Sheets 9, 10 and 11 are the all-materials, main-materials and equipment lists. The first row
// shows 2.5 × 3.33 = 8.325 printed as "8.33".
TEST(ExcelMaterialSheets, AmountsByTheEvaluatorZeroOnesSkipped)
{
    World w;
    w.FillBillSample();
    CExcelApplication excel;
    XlsWorkbook& book = w.Build(excel);
    const XlsSheet& all = *book.Sheet(9);
    EXPECT_EQ(Shown(all, "B3"), "工程名称:示例工程(清单计价)");
    EXPECT_EQ(Row(all, 6, 'B', 'I'),
              (std::vector<std::string>{"1", "0101001", "水泥", "规格1", "t", "2.500", "3.33", "8.33"}));
    EXPECT_EQ(Row(all, 7, 'B', 'I'),
              (std::vector<std::string>{"2", "0201001", "钢筋", "规格1", "t", "1.200", "3500.00", "4200.00"}));
    EXPECT_EQ(Shown(all, "B8"), "");
    // Stored in the records, 0 included; the evaluator's two decimals, not the product.
    EXPECT_EQ(w.grid.m_pAllMaterials[0]->m_dAmount, 8.33);
    EXPECT_EQ(w.grid.m_pAllMaterials[1]->m_dAmount, 0);
    // The export leaves nothing in the table a formula of the project reads.
    EXPECT_EQ(w.grid.m_mapVars.count("CLYL"), 0u);
    EXPECT_EQ(w.grid.m_mapVars.count("CLDJ"), 0u);
    // The main-material and equipment sheets are filled from their own lists, each numbered from
    // 1.
    EXPECT_EQ(Row(*book.Sheet(10), 6, 'B', 'I'),
              (std::vector<std::string>{"1", "8000001", "铸铁管", "规格1", "t", "10.000", "85.50", "855.00"}));
    EXPECT_EQ(Row(*book.Sheet(11), 6, 'B', 'I'),
              (std::vector<std::string>{"1", "9000001", "水泵", "规格1", "t", "1.000", "2400.00", "2400.00"}));
    EXPECT_EQ(all.Style(5, 3).hAlign, XlsAlign::Left);
    EXPECT_TRUE(all.Style(5, 3).wrap);
    EXPECT_EQ(all.Style(5, 8).hAlign, XlsAlign::Right);
}

TEST(ExcelMaterialSheets, EmptyOrAllZeroListsWriteOnlyTheName)
{
    World w;
    // One record has a zero in one figure and the other has a zero in the other, so neither has an
    // amount. All three material sheets then keep only the project name and their five heading
    // rows.
    w.grid.m_pMainMaterials.push_back(World::Material("8000001", "铸铁管", "主材", 0, 85.5));
    w.grid.m_pEquipment.push_back(World::Material("9000001", "水泵", "设备", 3, 0));
    CExcelApplication excel;
    XlsWorkbook& book = w.Build(excel);
    for (int sheet : {9, 10, 11}) {
        EXPECT_EQ(Shown(*book.Sheet(sheet), "B3"), "工程名称:新工程") << sheet;
        EXPECT_EQ(book.Sheet(sheet)->RowCount(), 5) << sheet;  // nothing below the headings
    }
}

// ---- Driver ----

TEST(ExcelDriver, SheetsActivatedInOrderAndUntouchedOnesKeepTheTemplate)
{
    XlsWorkbook pristine;
    ASSERT_TRUE(LoadExcelTemplate(excel_test::DemoTemplatePath(), pristine, nullptr));
    // Compares the row count, the merge count and each cell's value and style, up to the wider of
    // the two sheets' column counts for each row. Any difference means the sheet was written.
    auto sameAsTemplate = [&](const XlsSheet& sheet, int number) {
        const XlsSheet& t = *pristine.Sheet(number);
        if (sheet.RowCount() != t.RowCount() || sheet.MergeCount() != t.MergeCount()) return false;
        for (int row = 0; row < t.RowCount(); ++row)
            for (int col = 0; col < std::max(sheet.ColumnCount(row), t.ColumnCount(row)); ++col)
                if (!(sheet.Value(row, col) == t.Value(row, col)) || !(sheet.Style(row, col) == t.Style(row, col)))
                    return false;
        return true;
    };
    for (int mode : {0, 1}) {
        World w;
        mode == 0 ? w.FillBillSample() : w.FillQuotaSample();
        CExcelApplication excel;
        XlsWorkbook& book = w.Build(excel);
        // Sheet 2 is never activated, and the last activation leaves sheet 20 active. This holds
        // in both modes.
        EXPECT_EQ(book.Activations(),
                  (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
        EXPECT_EQ(book.ActiveSheet(), 20);
        EXPECT_TRUE(sameAsTemplate(*book.Sheet(2), 2)) << mode;
        // In quota mode, sheets 6 and 8 are activated but keep the template unchanged. Sheet 5,
        // the bill sheet, always differs from it.
        if (mode == 1) {
            EXPECT_TRUE(sameAsTemplate(*book.Sheet(6), 6));
            EXPECT_TRUE(sameAsTemplate(*book.Sheet(8), 8));
        }
        EXPECT_FALSE(sameAsTemplate(*book.Sheet(5), 5));
    }
}

TEST(ExcelDriver, ProposedFileName)
{
    EXPECT_EQ(CExcelExport::ProposedFileName("新工程"), "新工程.xlsx");
    // Each of '/', '\\', tab and DEL becomes '_', and the extension is appended.
    EXPECT_EQ(CExcelExport::ProposedFileName("a/b\\c\td\x7f"), "a_b_c_d_.xlsx");
}

TEST(ExcelDriver, ExportWritesTheChosenFileAndHandsItOver)
{
    World w;
    w.FillBillSample();
    const std::string target = w.folder.File("报价.xlsx");
    w.prompts.savePaths = {target};
    // Calling through the grid with nothing installed does not consume the prepared save path, so
    // the path is still there for the next call.
    w.grid.ExportToExcel();  // nothing installed: nothing happens
    EXPECT_EQ(w.prompts.savePaths.size(), 1u);

    CExcelExport(w.grid).ExportToExcel();
    EXPECT_TRUE(w.prompts.messages.empty()) << w.prompts.messages.front();
    // An xlsx file is a zip archive, whose first two bytes are "PK".
    EXPECT_EQ(excel_test::ReadFile(target).substr(0, 2), "PK");
    EXPECT_EQ(w.prompts.openedFiles, std::vector<std::string>{target});

    // The desktop cannot open it: said, and the file stays.
    w.prompts.savePaths = {target};
    w.prompts.desktopOpens = false;
    // When the desktop refuses to open the file, exactly one message names the target, and the
    // written file stays in place.
    CExcelExport(w.grid).ExportToExcel();
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_NE(w.prompts.messages[0].find(target), std::string::npos);
    EXPECT_EQ(excel_test::ReadFile(target).substr(0, 2), "PK");

    // Cancelled: nothing.
    w.prompts.savePaths = {""};
    // A cancelled dialog (empty path) adds no message and no open attempt. The count of 2 includes
    // the refused open from the step above.
    CExcelExport(w.grid).ExportToExcel();
    EXPECT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.openedFiles.size(), 2u);
}

TEST(ExcelDriver, FailedExportLeavesTheChosenFileAsItWas)
{
    // Each fault sits either in the template read from the library folder or in the write. The
    // text in "says" must appear in the single message that the fault produces.
    enum Fault { MissingTemplate, DamagedTemplate, ShortTemplate, FailedWrite, FolderTemplate, FifoTemplate,
                 WholeSheetBlock };
    const struct {
        Fault fault;
        const char* says;
    } cases[] = {{MissingTemplate, "岚澈工程模板.txt"},
                 {DamagedTemplate, "岚澈工程模板.txt第2行"},
                 {ShortTemplate, "缺少第2张工作表"},
                 {FailedWrite, "old.xlsx：工作簿的内容不能写入("},
                 // Refused by name at once: no exception, no wait for a writer.
                 {FolderTemplate, "岚澈工程模板.txt不是一个文件"},
                 {FifoTemplate, "岚澈工程模板.txt不是一个文件"},
                 // 1.7 x 10^10 cells are refused, not styled one by one.
                 {WholeSheetBlock, "岚澈工程模板.txt第3行有误(cell A1:XFD1048576"}};
    for (const auto& c : cases) {
        World w;
        w.FillBillSample();
        const std::string templatePath = w.app.m_strLibDir + "/" + kExcelTemplateName;
        switch (c.fault) {
        case MissingTemplate: std::filesystem::remove(templatePath); break;
        case DamagedTemplate: std::ofstream(templatePath) << "sheet\tx\ncell\tZ\tplain\tx\n"; break;
        case ShortTemplate: std::ofstream(templatePath) << "sheet\tx\n"; break;
        // A project name of 40000 characters makes writing the workbook fail after the template
        // has loaded.
        case FailedWrite: w.doc.m_strProjectName = std::string(40000, 'x'); break;
        case FolderTemplate:
            std::filesystem::remove(templatePath);
            std::filesystem::create_directory(templatePath);
            break;
        case FifoTemplate:
            std::filesystem::remove(templatePath);
            // The template path becomes a named pipe. Opening a pipe for reading could wait for a
            // writer, which is why the export runs under GuardAgainstEndlessBlock.
            ASSERT_EQ(::mkfifo(templatePath.c_str(), 0600), 0);
            break;
        case WholeSheetBlock:
            std::ofstream(templatePath) << "sheet\tx\ncell\tB1\ttitle\tx\ncell\tA1:XFD1048576\tplain\t\n";
            break;
        }
        w.folder.Write("old.xlsx", "the old file");
        w.prompts.savePaths = {w.folder.File("old.xlsx")};
        GuardAgainstEndlessBlock(c.says, [&] { CExcelExport(w.grid).ExportToExcel(); });
        ASSERT_EQ(w.prompts.messages.size(), 1u) << c.says;
        EXPECT_NE(w.prompts.messages[0].find(c.says), std::string::npos) << w.prompts.messages[0];
        // In every case the previous file's content is kept, nothing is opened, and the listing
        // shows that no temporary file is left.
        EXPECT_EQ(w.folder.Read("old.xlsx"), "the old file");
        EXPECT_TRUE(w.prompts.openedFiles.empty());
        EXPECT_EQ(w.folder.Listing(), "old.xlsx 系统库");  // no temporary left
    }
}

// The workbook goes through the program's safe save: a short temporary name
// in the target's folder (so a name of 82 Chinese characters is written), a
// failure naming the file and saying why, and the temporary file an export
// that did not finish left behind removed by the next.
TEST(ExcelDriver, TargetsAtTheFileSystemsLimitFailuresAndLeftovers)
{
    World w;
    w.FillBillSample();
    std::string name;
    for (int i = 0; i < 82; ++i) name += "表";
    name += ".xlsx";
    // Each '表' is 3 bytes in UTF-8, so 82 × 3 + 5 = 251 bytes. That is close to the common
    // 255-byte limit for a file name.
    ASSERT_EQ(name.size(), 251u);
    // A leftover temporary file placed in the target folder must be gone after this export, as the
    // listing below checks.
    w.folder.Write(".~kvQ3x9Zt.tmp", "left by an export that did not finish");
    std::string error;
    ASSERT_TRUE(CExcelExport(w.grid).ExportToFile(w.folder.File(name), &error)) << error;
    EXPECT_EQ(excel_test::ReadFile(w.folder.File(name)).substr(0, 2), "PK");
    EXPECT_EQ(w.folder.Listing(), "系统库 " + name);

    std::filesystem::create_directory(w.folder.File("目录.xlsx"));
    const struct {
        std::string target;
        const char* why;
    } failures[] = {
        {w.folder.File("目录.xlsx"), "同名的是一个文件夹"},
        {w.folder.File("没有/报价.xlsx"), "文件夹不存在"},
        {w.folder.File(std::string(86, 'x') + name), "文件名太长"},
    };
    for (const auto& f : failures) {
        w.prompts.messages.clear();
        w.prompts.savePaths = {f.target};
        CExcelExport(w.grid).ExportToExcel();
        ASSERT_EQ(w.prompts.messages.size(), 1u) << f.target;
        // The full message has the form: prefix, then the target, then the full-width colon, then
        // the reason, then a final full stop.
        EXPECT_EQ(w.prompts.messages[0], "不能创建Excel文件" + f.target + "：" + f.why + "。");
    }
    // The failed targets leave nothing behind. Only the folder made as an obstacle is added to the
    // listing.
    EXPECT_EQ(w.folder.Listing(), "目录.xlsx 系统库 " + name);
}

TEST(ExcelDriver, TemplateFoundWithoutRegardToCase)
{
    World w;
    // The template is renamed with an upper-case extension. TemplatePath must still find it under
    // that spelling.
    const std::string lower = w.app.m_strLibDir + "/岚澈工程模板.TXT";
    std::filesystem::rename(w.app.m_strLibDir + "/" + kExcelTemplateName, lower);
    EXPECT_EQ(CExcelExport(w.grid).TemplatePath(), lower);
    CExcelApplication excel;
    // The template found under its other spelling loads with the full sheet count.
    EXPECT_EQ(w.Build(excel).SheetCount(), kExcelSheetCount);
}

}  // namespace
