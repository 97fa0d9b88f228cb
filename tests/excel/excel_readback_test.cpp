// The written file read back by a real spreadsheet program: both sample
// projects exported, every sheet converted to CSV by LibreOffice (texts as
// shown, UTF-8) and the filled sheets compared with small reference files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "excel/xls_row_heights.h"
#include "excel_fixture.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using excel_test::World;

std::string Soffice()
{
    for (const char* path : {"/usr/bin/soffice", "/usr/local/bin/soffice"})
        if (fs::exists(path)) return path;
    return {};
}

// A private office profile that starts without its first-run work.
void SeedProfile(const std::string& dir)
{
    fs::create_directories(dir + "/user");
    std::ofstream(dir + "/user/registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
           "<value>99.0</value></prop></item>\n</oor:items>\n";
}

// Every sheet of each book as DIR/<book>-<sheet>.csv.
bool ConvertToCsv(const std::string& soffice, const std::string& profile, const std::vector<std::string>& books,
                  const std::string& outDir)
{
    std::string command = "LC_ALL=C.UTF-8 HOME=" + profile + " " + soffice +
                          " --headless --norestore -env:UserInstallation=file://" + profile +
                          " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1'"
                          " --outdir " + outDir;
    for (const std::string& b : books) command += " '" + b + "'";
    command += " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string ReferencePath(const std::string& name) { return std::string(KV_TEST_DATA) + "/excel/" + name; }

TEST(ExcelReadBack, SampleProjectsShowAsTheReferencesSay)
{
    const std::string soffice = Soffice();
    if (soffice.empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    TempFolder out;
    SeedProfile(out.File("profile"));
    const std::pair<const char*, int> samples[] = {{"bill", 0}, {"quota", 1}};
    std::vector<std::string> books;
    for (const auto& [name, mode] : samples) {
        World w;
        mode == 0 ? w.FillBillSample() : w.FillQuotaSample();
        std::string error;
        books.push_back(out.File(std::string(name) + ".xlsx"));
        ASSERT_TRUE(CExcelExport(w.grid).ExportToFile(books.back(), &error)) << error;
    }
    // KV_KEEP_WORKBOOKS=<folder> keeps the exported workbooks there for a look.
    if (const char* keep = std::getenv("KV_KEEP_WORKBOOKS"))
        for (const std::string& b : books) fs::copy_file(b, fs::path(keep) / fs::path(b).filename(), fs::copy_options::overwrite_existing);
    fs::create_directories(out.File("csv"));
    ASSERT_TRUE(ConvertToCsv(soffice, out.File("profile"), books, out.File("csv")));

    // The reference of each book: "== <sheet>" then the sheet's CSV lines.
    XlsWorkbook names;
    ASSERT_TRUE(LoadExcelTemplate(excel_test::DemoTemplatePath(), names, nullptr));
    for (const auto& [name, mode] : samples) {
        std::string shown;
        for (int sheet = 1; sheet <= kExcelSheetCount; ++sheet) {
            if (sheet == 2) continue;
            const std::string csv = out.File("csv/" + std::string(name) + "-" + names.Sheet(sheet)->Name() + ".csv");
            ASSERT_TRUE(fs::exists(csv)) << csv;
            shown += "== " + names.Sheet(sheet)->Name() + "\n" + excel_test::ReadFile(csv);
        }
        const std::string reference = ReferencePath(std::string(name) + "_sheets.txt");
        if (std::getenv("KV_UPDATE_REFERENCES")) std::ofstream(reference, std::ios::binary) << shown;
        EXPECT_EQ(shown, excel_test::ReadFile(reference)) << "reference " << reference;
        // Sheet 2 is the template's blank form in every export.
        const std::string cover2 = excel_test::ReadFile(out.File("csv/" + std::string(name) + "-" + names.Sheet(2)->Name() + ".csv"));
        EXPECT_NE(cover2.find("其委托代理人:"), std::string::npos);
    }
}

// The merged blocks of the analysis and composition sheets reach the file
// exactly as the workbook holds them.
TEST(ExcelReadBack, MergedBlocksReachTheFile)
{
    if (!fs::exists("/usr/bin/unzip")) GTEST_SKIP() << "unzip is not installed";
    TempFolder out;
    for (int mode : {0, 1}) {
        World w;
        mode == 0 ? w.FillBillSample() : w.FillQuotaSample();
        std::string error;
        const std::string book = out.File("book" + std::to_string(mode) + ".xlsx");
        ASSERT_TRUE(CExcelExport(w.grid).ExportToFile(book, &error)) << error;
        CExcelApplication excel;
        XlsWorkbook& held = w.Build(excel);
        for (int sheet : {7, 8, 14, 17}) {
            const std::string xml = out.File("sheet.xml");
            const std::string command = "unzip -p '" + book + "' xl/worksheets/sheet" + std::to_string(sheet) + ".xml > '" + xml + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            const std::string text = excel_test::ReadFile(xml);
            std::size_t count = 0;
            for (std::size_t at = text.find("<mergeCell "); at != std::string::npos; at = text.find("<mergeCell ", at + 1)) ++count;
            EXPECT_EQ(count, held.Sheet(sheet)->MergeCount()) << mode << " sheet " << sheet;
            for (const XlsRange& block : held.Sheet(sheet)->Merges()) {
                const std::string ref = "ref=\"" + CellAddress(block.row1, block.col1) + ":" + CellAddress(block.row2, block.col2) + "\"";
                EXPECT_NE(text.find(ref), std::string::npos) << mode << " sheet " << sheet << " " << ref;
            }
        }
    }
}

}  // namespace

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The printed workbook, as LibreOffice prints it to PDF: every page of a table
// begins with the table's title and headings, and a wrapped name keeps its
// lines apart from the next row's.
TEST(ExcelReadBack, PrintedTablesRepeatTheirHeadingsOnEveryPage)
{
    const std::string soffice = Soffice();
    if (soffice.empty() || !fs::exists("/usr/bin/pdftotext") || !fs::exists("/usr/bin/unzip"))
        GTEST_SKIP() << "LibreOffice, pdftotext or unzip is not installed";
    TempFolder out;
    SeedProfile(out.File("profile"));
    World w;
    w.FillBillSample();
    // Enough bill items for the analysis and composition sheets to fill pages.
    CWNBFO& part = *w.doc.m_pPartList[0];
    for (int i = 0; i < 40; ++i)
        w.AddBillItem(part, "0101010010" + std::to_string(10 + i), "现浇构件钢筋 螺纹钢φ10以上 制作安装及运输", 2, 3, 2);
    const std::string book = out.File("book.xlsx");
    std::string error;
    ASSERT_TRUE(CExcelExport(w.grid).ExportToFile(book, &error)) << error;

    // The file names the heading rows of each table as its print titles.
    const std::string names = Output("unzip -p '" + book + "' xl/workbook.xml");
    XlsWorkbook held;
    ASSERT_TRUE(LoadExcelTemplate(excel_test::DemoTemplatePath(), held, nullptr));
    for (int sheet = 5; sheet <= kExcelSheetCount; ++sheet)
        EXPECT_NE(names.find("'" + held.Sheet(sheet)->Name() + "'!$1:$5"), std::string::npos) << sheet;
    EXPECT_EQ(names.find("'" + held.Sheet(1)->Name() + "'!$1:$5"), std::string::npos);

    const std::string command = "HOME=" + out.File("profile") + " " + soffice +
                                " --headless --norestore -env:UserInstallation=file://" + out.File("profile") +
                                " --convert-to pdf --outdir " + out.File("pdf") + " '" + book + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string pdf = out.File("pdf/book.pdf");
    ASSERT_TRUE(fs::exists(pdf));
    // Each page's first line is a table title, and the pages of sheets 7 and 8
    // are more than one each.
    std::vector<std::string> titles;
    for (int sheet = 5; sheet <= kExcelSheetCount; ++sheet)
        titles.push_back(held.Sheet(sheet)->Value(0, 1).text);
    int pages = 0, analysisPages = 0;
    for (int page = 5;; ++page) {
        const std::string text =
            Output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
        if (text.empty()) break;
        ++pages;
        const std::string first = text.substr(0, text.find('\n'));
        bool titled = false;
        for (const std::string& t : titles) titled = titled || (!t.empty() && first.find(t) != std::string::npos);
        EXPECT_TRUE(titled) << "page " << page << ": " << first;
        if (first.find(titles[7 - 5]) != std::string::npos) ++analysisPages;
        EXPECT_NE(text.find("工程名称:"), std::string::npos) << "page " << page;
    }
    EXPECT_GT(analysisPages, 1);
    EXPECT_GT(pages, kExcelSheetCount - 4);

    // The long names wrap in their cells: their rows are as high as the lines.
    CExcelApplication excel;
    XlsWorkbook& filled = w.Build(excel);
    const XlsSheet& analysis = *filled.Sheet(7);
    const double width = analysis.ColumnWidths().at(3);  // D: the names
    int tall = 0;
    for (int row = 5; row < analysis.RowCount(); ++row) {
        const XlsValue name = analysis.Value(row, 3);
        if (name.kind != XlsCellKind::Text || analysis.MergeAt(row, 3) || GbkLength(name.text) <= width) continue;
        const auto height = analysis.RowHeights().find(row);
        ASSERT_NE(height, analysis.RowHeights().end()) << row;
        EXPECT_GE(height->second, WrappedRowHeight(WrappedLineCount(name.text, width), 10.5)) << row;
        ++tall;
    }
    EXPECT_GT(tall, 0);
}

}  // namespace
