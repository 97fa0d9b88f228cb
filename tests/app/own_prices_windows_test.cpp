// The project's own material prices are used at once: typed on 材料报价, set in
// the 本工程自报材料价格 dialog or put back to the catalogue's, every window of
// the project shows what a fresh pricing of the saved file gives, and so after a
// catalogue price was saved in 材料库. A project the person only looked at,
// printed, exported or read its default rates into stays unchanged, and 退出
// asks nothing.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "model/info_prices.h"
#include "platform/numbers.h"
#include "program_world.h"

namespace {

using namespace program_world;
using project_rows::RowTexts;

constexpr const char* kWire = "0200004";  // 镀锌铁丝, 5.80 in the catalogue

// Tab 10's columns.
constexpr int kColCode = kQuoteColCode, kColBasePrice = kQuoteColBasePrice, kColPrice = kQuoteColPrice;

// A material of the sample's summaries that the project has no own price for
// and that is not `except`.
std::string OtherMaterial(const CKORVANTEDoc& doc, const CXTGridCtrl& grid, const std::string& except)
{
    for (const auto& rec : grid.m_pAllMaterials)
        if (rec->m_strCode != except && !doc.m_mapOwnPrices.count(rec->m_strCode) && rec->m_dPrice > 0)
            return rec->m_strCode;
    return {};
}

// Each route of an own price in turn, with another edit between, in two
// windows of a sample.
void CheckOwnPriceRoutes(Program& p, const char* sample)
{
    CKORVANTEDoc* doc = p.Open(sample);
    ASSERT_NE(doc, nullptr);
    // The parts and items shown open, their quotas there to type into.
    OpenEverything(*doc);
    CChildFrame* one = p.frame->ActiveChild();
    CChildFrame* two = p.NewWindow();
    ASSERT_NE(one, two);
    const std::vector<CChildFrame*> both{one, two};
    one->m_pView->SelectTable(kTabMaterialPrices);
    two->m_pView->SelectTable(kTabCostProgram);
    ExpectFresh(p, *doc, both, "opened");
    const double opened = doc->m_dCostComputed;
    const std::string bar = p.Bar(cmd::kGuideEntityTotal);

    // 单价 typed on tab 10 of the first window.
    CXTGridCtrl& quotes = one->m_pView->Grid();
    const int wireRow = MaterialRow(quotes, kWire);
    ASSERT_GT(wireRow, 0);
    p.Type(one, wireRow, kColPrice, "100");
    ASSERT_TRUE(doc->m_mapOwnPrices.count(kWire));
    EXPECT_GT(doc->m_dCostComputed, opened + 1);
    EXPECT_NE(p.Bar(cmd::kGuideEntityTotal), bar);
    EXPECT_EQ(quotes.GetItemText(MaterialRow(quotes, kWire), kColPrice), "100.00");
    EXPECT_TRUE(doc->IsModified());
    ExpectFresh(p, *doc, both, "100 typed on tab 10");

    // Another edit between: a quota's quantity typed on 项目清单 of the second window.
    two->m_pView->SelectTable(kTabBill);
    CXTGridCtrl& bill = two->m_pView->Grid();
    int quotaRow = 0;
    for (int row = 1; row < bill.GetRowCount() && !quotaRow; ++row)
        if (dynamic_cast<CQDDEO*>(bill.RowRecord(row))) quotaRow = row;
    ASSERT_GT(quotaRow, 0);
    p.Type(two, quotaRow, 4, "7.5");
    ExpectFresh(p, *doc, both, "a quantity typed on 项目清单", {.costAtOnce = false});

    // The 本工程自报材料价格 dialog from tab 0: the wire at 80 and one more material.
    one->m_pView->SelectTable(kTabOverview);
    const std::string other = OtherMaterial(*doc, quotes, kWire);
    ASSERT_FALSE(other.empty());
    p.windows.found = other;
    p.windows.quote = [&](CMaterialQuoteDlg& dlg) {
        const int row = QuoteRow(dlg, kWire);
        ASSERT_GT(row, 0);
        TypeQuotePrice(dlg, row, "80");
        dlg.m_grid.SetFocusCell(row, 1);
        dlg.OnAdd();
        TypeQuotePrice(dlg, QuoteRow(dlg, other), "123.45");
    };
    p.Click(one, 4, 4);
    EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dPrice, 80);
    ASSERT_TRUE(doc->m_mapOwnPrices.count(other));
    ExpectFresh(p, *doc, both, "the dialog from tab 0");

    // The dialog from tab 10's menu of the second window: the other material's
    // own price goes, so the catalogue's prices it again.
    two->m_pView->SelectTable(kTabMaterialPrices);
    p.windows.quote = [&](CMaterialQuoteDlg& dlg) {
        const int row = QuoteRow(dlg, other);
        ASSERT_GT(row, 0);
        dlg.m_grid.SetFocusCell(row, 1);
        dlg.OnDelete();
    };
    ASSERT_TRUE(p.Run(two, viewcmd::kOwnMaterialPrices));
    EXPECT_FALSE(doc->m_mapOwnPrices.count(other));
    ExpectFresh(p, *doc, both, "an own price deleted in the dialog from tab 10");

    // The catalogue's price typed back on tab 10: the project prices as it
    // did before any own price, apart from the quantity typed.
    one->m_pView->SelectTable(kTabMaterialPrices);
    p.Type(one, MaterialRow(one->m_pView->Grid(), kWire), kColPrice, "5.8");
    EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dPrice, 5.8);
    ExpectFresh(p, *doc, both, "the catalogue's price typed back");

    // A cancelled dialog that changed a price changed it all the same.
    p.windows.quote = [&](CMaterialQuoteDlg& dlg) { TypeQuotePrice(dlg, QuoteRow(dlg, kWire), "60"); };
    ASSERT_TRUE(p.Run(one, viewcmd::kOwnMaterialPrices));
    EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dPrice, 60);
    ExpectFresh(p, *doc, both, "the wire at 60 from the dialog of tab 10");
}

}  // namespace

TEST(OwnMaterialPrices, EachRouteRepricesEveryWindowOfTheProjectAtOnce)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        Program p("kv_ownprices");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CheckOwnPriceRoutes(p, sample);
    }
}

TEST(OwnMaterialPrices, BasePricesFollowACatalogueSaveInEveryWindow)
{
    Program p("kv_ownprices");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* doc = p.Open(kBillSample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* one = p.frame->ActiveChild();
    CChildFrame* two = p.NewWindow();
    one->m_pView->SelectTable(kTabMaterialPrices);
    two->m_pView->SelectTable(kTabMaterialPrices);
    // A material the project prices at its information price.
    CXTGridCtrl& grid = one->m_pView->Grid();
    std::string code;
    int row = 1;
    for (; row < grid.GetRowCount() && code.empty(); ++row)
        if (doc->m_mapInfoPrices.count(grid.GetItemText(row, kColCode))) code = grid.GetItemText(row, kColCode);
    ASSERT_FALSE(code.empty()) << "the sample uses no information price";
    --row;
    const double base = p.frame->m_libs.m_mapMaterials.at(code)->m_dPrice;
    EXPECT_EQ(grid.GetItemText(row, kColBasePrice), FormatFixed(base, 2));

    p.windows.material = CataloguePrice(code, FormatFixed(base * 1.5, 2));
    p.frame->OnMaterialLibrary();
    Settle();
    ASSERT_EQ(p.frame->m_libs.m_mapMaterials.at(code)->m_dPrice, base * 1.5);
    for (CChildFrame* child : {one, two}) {
        const CXTGridCtrl& g = child->m_pView->Grid();
        EXPECT_EQ(g.GetItemText(MaterialRow(g, code), kColBasePrice), FormatFixed(base * 1.5, 2));
    }
    EXPECT_FALSE(doc->IsModified());
    ExpectFresh(p, *doc, {one, two}, "the catalogue price saved");
}

// Each sample visited table after table, every table after every other one:
// looking changes nothing that the project file keeps.
TEST(LookingAtAProject, EveryTabAfterEveryOtherLeavesBothSamplesUnchanged)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        Program p("kv_ownprices");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CKORVANTEDoc* doc = p.Open(sample);
        ASSERT_NE(doc, nullptr);
        CKORVANTEView* view = p.frame->ActiveChild()->m_pView;
        EXPECT_FALSE(doc->IsModified());
        std::string firstChange;
        for (int from = 0; from < kTabCount && firstChange.empty(); ++from) {
            for (int to = 0; to < kTabCount && firstChange.empty(); ++to) {
                if (to == from) continue;
                view->SelectTable(from);
                view->SelectTable(to);
                if (doc->IsModified())
                    firstChange = std::string(kTableCaptions[from]) + " → " + kTableCaptions[to];
            }
        }
        EXPECT_EQ(firstChange, "") << "the first switch after which the project counts as changed";
    }
}

// Windows on every table, then a library save, printing, the export and the
// default rates read again: nothing is changed, and 退出 asks nothing. A real
// edit then makes the project changed, and 退出 offers to save it.
TEST(LookingAtAProject, LibrarySavePrintExportAndDefaultRatesLeaveItUnchanged)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        Program p("kv_ownprices");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        p.EnablePrinting();
        CKORVANTEDoc* doc = p.Open(sample);
        ASSERT_NE(doc, nullptr);
        std::vector<CChildFrame*> windows{p.frame->ActiveChild()};
        while (windows.size() < static_cast<std::size_t>(kTabCount)) windows.push_back(p.NewWindow());
        for (int tab = 0; tab < kTabCount; ++tab) windows[static_cast<std::size_t>(tab)]->m_pView->SelectTable(tab);
        EXPECT_FALSE(doc->IsModified());

        p.windows.material = CataloguePrice(kWire, "100");
        p.frame->OnMaterialLibrary();
        Settle();
        ASSERT_EQ(p.frame->m_libs.m_mapMaterials.at(kWire)->m_dPrice, 100);
        EXPECT_FALSE(doc->IsModified()) << "after a library save";
        // The wire is priced at the catalogue's price: every window shows the
        // project priced with the new one, and looking at every table of every
        // window leaves it unchanged.
        ExpectFresh(p, *doc, windows, "a catalogue price saved in 材料库");
        EXPECT_FALSE(doc->IsModified()) << "after every table was looked at";

        ASSERT_TRUE(p.Run(windows[kTabOverview], viewcmd::kPrint));
        EXPECT_FALSE(doc->IsModified()) << "after 打印";

        const fs::path book = p.root / "导出.xlsx";
        p.prompts.savePaths = {book.string()};
        ASSERT_TRUE(p.Run(windows[kTabBill], viewcmd::kExportExcel));
        EXPECT_TRUE(fs::is_regular_file(book));
        EXPECT_FALSE(doc->IsModified()) << "after 导到Excel文件";

        p.prompts.yesNoAnswers = {IPrompts::Yes};
        ASSERT_TRUE(p.Run(windows[kTabFeeRates], viewcmd::kLoadDefaultRates));
        EXPECT_FALSE(doc->IsModified()) << "after 读取默认费率 with the rates the project had";

        p.prompts.messages.clear();
        EXPECT_TRUE(p.Exit());
        EXPECT_TRUE(p.prompts.saveDialogs.empty()) << "退出 offered to save";
        EXPECT_TRUE(p.prompts.messages.empty()) << (p.prompts.messages.empty() ? "" : p.prompts.messages[0]);
        EXPECT_EQ(p.docs->DocumentCount(), 0u);
    }
}

TEST(LookingAtAProject, ARealEditMakesItChangedAndExitOffersToSave)
{
    Program p("kv_ownprices");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* doc = p.Open(kQuotaSample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* child = p.frame->ActiveChild();
    child->m_pView->SelectTable(kTabFeeRates);
    CXTGridCtrl& grid = child->m_pView->Grid();
    int rateRow = 0;
    for (int row = 1; row < grid.GetRowCount() && !rateRow; ++row)
        if (grid.RowRecord(row)) rateRow = row;
    ASSERT_GT(rateRow, 0);
    const std::string rate = grid.GetItemText(rateRow, 3);
    p.Type(child, rateRow, 3, "12.5");
    EXPECT_TRUE(doc->IsModified());
    // Typed back as it was, the project is the one its file holds again.
    p.Type(child, rateRow, 3, rate);
    EXPECT_FALSE(doc->IsModified());
    p.Type(child, rateRow, 3, "12.5");
    ASSERT_TRUE(doc->IsModified());

    // 退出: the Save-As is cancelled, then closing without saving is confirmed.
    p.prompts.savePaths = {""};
    p.prompts.yesNoAnswers = {IPrompts::Yes};
    EXPECT_TRUE(p.Exit());
    EXPECT_EQ(p.prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(p.docs->DocumentCount(), 0u);
}

// Prices typed as they stand, on 材料报价 or in the quotation dialog, are no
// change of the project: after them 退出 asks nothing.
TEST(LookingAtAProject, PricesTypedAsTheyStandLeaveItUnchanged)
{
    Program p("kv_ownprices");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* doc = p.Open(kQuotaSample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* child = p.frame->ActiveChild();
    child->m_pView->SelectTable(kTabMaterialPrices);
    const auto wireRow = [&] { return MaterialRow(child->m_pView->Grid(), kWire); };
    ASSERT_EQ(child->m_pView->Grid().GetItemText(wireRow(), kColPrice), "5.80");

    // The catalogue's price, typed otherwise than shown, is the price pricing takes.
    p.Type(child, wireRow(), kColPrice, "5.8");
    EXPECT_TRUE(doc->m_pOwnPriceList.empty());
    EXPECT_FALSE(doc->IsModified());
    p.Type(child, wireRow(), kColPrice, "100");
    EXPECT_TRUE(doc->IsModified());
    p.prompts.savePaths = {(p.root / kQuotaSample).string()};
    ASSERT_TRUE(p.Run(child, viewcmd::kSaveProject));
    ASSERT_FALSE(doc->IsModified());
    // The own price typed again as it stands.
    p.Type(child, wireRow(), kColPrice, "100.0");
    EXPECT_FALSE(doc->IsModified());

    // The dialog from tab 0: edits ended without a change, an own price added
    // and deleted again.
    child->m_pView->SelectTable(kTabOverview);
    p.windows.found = OtherMaterial(*doc, child->m_pView->Grid(), kWire);
    p.windows.quote = [&](CMaterialQuoteDlg& dlg) {
        const int row = QuoteRow(dlg, kWire);
        ASSERT_GT(row, 0);
        TypeQuotePrice(dlg, row, dlg.m_grid.GetItemText(row, 5));
        dlg.OnEndEditCell(row, 2, dlg.m_grid.GetItemText(row, 2));
        dlg.OnAdd();
        dlg.m_grid.SetFocusCell(QuoteRow(dlg, p.windows.found), 1);
        dlg.OnDelete();
    };
    p.Click(child, 4, 4);
    EXPECT_EQ(doc->m_pOwnPriceList.size(), 1u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(p.Exit());
    EXPECT_TRUE(p.prompts.saveDialogs.empty()) << "退出 offered to save";
}

// The 费用 column of each program table (措施项目, 其他项目, 规费项目,
// 工程造价) shows a ten-digit amount and the reason a formula gives no figure
// whole, on the grid's own face.
TEST(ProgramTables, TheValueColumnTakesItsWidestTextWhole)
{
    Program p("kv_ownprices");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* doc = p.Open(kQuotaSample);
    ASSERT_NE(doc, nullptr);
    CKORVANTEView* view = p.frame->ActiveChild()->m_pView;
    doc->m_strAmountFormat = "%.2f";
    const struct {
        int tab;
        OwningList<CZJO>* rows;
    } tables[] = {{kTabMeasureProgram, &doc->m_pMeasureProg},
                  {kTabOtherProgram, &doc->m_pOtherProg},
                  {kTabFeeProgram, &doc->m_pFeeProg},
                  {kTabCostProgram, &doc->m_pCostProg}};
    for (const auto& table : tables) {
        SCOPED_TRACE(kTableCaptions[table.tab]);
        OwningList<CZJO>& rows = *table.rows;
        ASSERT_GE(rows.size(), 2u);
        view->SelectTable(table.tab);
        CXTGridCtrl& grid = view->Grid();
        EXPECT_EQ(grid.GetColumnWidth(5), 80);  // the project's own amounts fit the heading width

        const auto fits = [&](const std::string& step) {
            SCOPED_TRACE(step);
            const QFontMetrics metrics(view->GridView()->font());
            for (int row = 1; row < grid.GetRowCount(); ++row) {
                GridRect rect{0, 0, grid.GetColumnWidth(5), 20};
                const CGridCell* cell = grid.FindCell(row, 5);
                ASSERT_NE(cell, nullptr);
                ASSERT_TRUE(cell->GetTextRect(rect));
                const QString text = QString::fromStdString(cell->GetText());
                EXPECT_LE(metrics.horizontalAdvance(text), rect.Width()) << text.toStdString();
            }
        };
        const std::string formula0 = rows[0]->m_strFormula, formula1 = rows[1]->m_strFormula;
        rows[0]->m_strFormula = "-9876543210.55";
        rows[1]->m_strFormula = "1+*2";
        view->SelectTable(kTabOverview);
        view->SelectTable(table.tab);
        EXPECT_EQ(grid.GetItemText(1, 5), "-9876543210.55");
        EXPECT_EQ(grid.GetItemText(2, 5).rfind("Syntax Error", 0), 0u) << grid.GetItemText(2, 5);
        EXPECT_GT(grid.GetColumnWidth(5), 80);
        fits("a ten-digit amount and a formula without a figure");

        // Mended, the column is as wide as its heading again.
        rows[0]->m_strFormula = formula0;
        rows[1]->m_strFormula = formula1;
        grid.RefreshCalcProgram();
        EXPECT_EQ(grid.GetColumnWidth(5), 80);
        fits("the project's own amounts");
    }
}

// A quantity typed and saved: the file holds the cost a fresh pricing gives,
// though no window showed the programs since, so looking at them afterwards
// leaves the project as saved.
TEST(LookingAtAProject, AnEditSavedThenEveryTabLookedAtStaysSaved)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        Program p("kv_ownprices");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CKORVANTEDoc* doc = p.Open(sample);
        ASSERT_NE(doc, nullptr);
        CChildFrame* child = p.frame->ActiveChild();
        CKORVANTEView* view = child->m_pView;
        view->SelectTable(kTabBill);
        CXTGridCtrl& grid = view->Grid();
        // Parts and items are opened until a quota row shows.
        int row = 0;
        for (int pass = 0; pass < 3 && !row; ++pass) {
            for (int r = 1; r < grid.GetRowCount() && !row; ++r)
                if (dynamic_cast<CQDDEO*>(grid.RowRecord(r))) row = r;
            for (int r = 1; r < grid.GetRowCount() && !row; ++r)
                if (grid.RowRecord(r)) grid.OnExpandBox(r, true);
        }
        ASSERT_GT(row, 0);
        p.Type(child, row, 4, "77");
        EXPECT_TRUE(doc->IsModified());
        p.prompts.savePaths = {(p.root / sample).string()};
        ASSERT_TRUE(p.Run(child, viewcmd::kSaveProject));
        ASSERT_FALSE(doc->IsModified());
        std::string firstChange;
        for (int to = 0; to < kTabCount && firstChange.empty(); ++to) {
            view->SelectTable(to);
            if (doc->IsModified()) firstChange = kTableCaptions[to];
        }
        EXPECT_EQ(firstChange, "") << "the first table whose look made the project changed";
    }
}

// A download that puts in place the information-price file a project is
// priced with: that project takes the new prices at once, in every window,
// as a fresh pricing of it gives them; a project priced with another file
// stays as it was, unchanged.
TEST(InfoPriceDownload, AProjectPricedWithAReplacedFileTakesItsNewPrices)
{
    Program p("kv_ownprices");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    constexpr const char* kFile = "福州地区\\2005年01月.XXJ";
    CKORVANTEDoc* other = p.Open(kQuotaSample);
    ASSERT_NE(other, nullptr);
    CKORVANTEDoc* doc = p.Open(kBillSample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* one = p.frame->ActiveChild();
    CChildFrame* two = p.NewWindow();
    ASSERT_EQ(doc->m_strInfoPriceFile, kFile);
    ASSERT_FALSE(doc->m_pInfoPriceList.empty());
    other->m_strInfoPriceFile = "厦门地区\\2005年01月.XXJ";
    other->LoadInfoPrices();
    p.frame->RecalculateOpenProjects();
    ExpectFresh(p, *doc, {one, two}, "priced with the file");
    const double cost = doc->m_dCostComputed;
    const double otherCost = other->m_dCostComputed;
    other->TakeUnchangedState();  // as when saved with that file

    // The download puts in a file whose prices are all half again as high.
    const std::string path = doc->InfoPricePath();
    InfoPriceFileRead read = ReadInfoPriceFile(path);
    ASSERT_TRUE(read.complete);
    for (InfoPriceEntry& entry : read.entries) entry.price *= 1.5;
    ASSERT_TRUE(WriteInfoPriceFile(path, read.entries));
    p.frame->TakeInstalledInfoPrices({kFile, "泉州地区\\2005年第1季度.XXJ"});
    Settle();

    EXPECT_NE(doc->m_dCostComputed, cost);
    ExpectFresh(p, *doc, {one, two}, "after the download");
    EXPECT_EQ(other->m_dCostComputed, otherCost);
    EXPECT_FALSE(other->IsModified());
    EXPECT_TRUE(p.prompts.messages.empty());
}

