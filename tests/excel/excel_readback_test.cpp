// The written file read back by a real spreadsheet program: both sample
// projects exported, every sheet converted to CSV by LibreOffice (texts as
// shown, UTF-8) and the filled sheets compared with small reference files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "excel_fixture.h"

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
