// The new-material dialog and the material quotation window without their
// windows, over a small library folder and a project.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "../grid/type_into_cell.h"
#include "lib_world.h"
#include "libraries/material_quote_dlg.h"
#include "libraries/new_material_dlg.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "pricing/xt_grid.h"

namespace {

using lib_test::SmallWorld;

// The main frame as the dialogs see it: the libraries and a find-material
// dialog answered from a script ("" = 退出, kChoseNothing = 确定 with no
// material chosen).
constexpr const char* kChoseNothing = "(确定)";

// Answers the frame services the dialogs call. Libraries and CurrentBillItem hand out the fields
// below, and PickMaterial replays the script in picks. The menu, text and message calls do
// nothing, and TrackChoiceMenu always returns choice 0.
struct FakeFrame : IMainFrameServices {
    SystemLibraries* libs = nullptr;
    CCurrentBillItem current;
    // Entries are used front first, one for each PickMaterial call. pickCount counts every call,
    // including calls made after the script ran out, so a test can tell whether a dialog asked for
    // a pick at all.
    std::vector<std::string> picks;
    int pickCount = 0;
    SystemLibraries* Libraries() override { return libs; }
    CCurrentBillItem& CurrentBillItem() override { return current; }
    void SetDialogBarText(int, const std::string&) override {}
    void TrackContextMenu(const XTContextMenu&, GridPoint) override {}
    int TrackChoiceMenu(const std::vector<std::string>&, GridPoint) override { return 0; }
    void ShowBillGuide(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    bool PickMaterial(std::string* code) override
    {
        ++pickCount;
        // When the script has run out, the call acts like 退出: it returns false and leaves *code as
        // it was.
        if (picks.empty()) return false;
        const std::string pick = picks.front();
        picks.erase(picks.begin());
        // An empty entry is 退出 as well. kChoseNothing returns true with an empty code, so the
        // dialog sees 确定 with no material; any other entry is handed back as the code.
        if (pick.empty()) return false;
        *code = pick == kChoseNothing ? std::string() : pick;
        return true;
    }
};

// The number inputs every price field is tried with: all refused but "-0".
const std::vector<std::string> kNumberInputs{"abc", "nan", "inf", "-inf", "1e308", "", "1e-320", "-0"};

// Builds a quotation-kind record named "名称" plus the code; spec and unit keep CXCLO's defaults.
// For example, Record("70001", 1) shows in the quotation grid as "1|70001|名称70001|||1.00|材料".
std::unique_ptr<CXCLO> Record(const std::string& code, double price, const std::string& category = "材料")
{
    auto r = std::make_unique<CXCLO>();
    r->m_nKind = CXCLO::kKindQuotation;
    r->m_strCode = code;
    r->m_strName = "名称" + code;
    r->m_dPrice = price;
    r->m_strCategory = category;
    return r;
}

// ---- new material ----

struct NewMaterialWorld : SmallWorld {
    CKORVANTEDoc doc;
    CNewMaterialDlg dlg{prompts};
    int projectRefills = 0, selfRefills = 0;
    // Together with SmallWorld's catalogue (which holds 04001), this makes three taken codes:
    // 800001 in the project supplement and 900001 in the self library. The map is rebuilt after
    // the add so that a lookup by code finds 900001.
    NewMaterialWorld()
    {
        doc.AddSuppMaterial(*Record("800001", 5));
        libs.AddSelfMaterial(*Record("900001", 6));
        libs.RebuildSelfMaterialMap();
        dlg.m_pLibs = &libs;
        dlg.m_pDoc = &doc;
        // The refresh callbacks only count their calls, so a test can check which destination's
        // list was told to refresh.
        dlg.m_refreshProjectMaterials = [this] { ++projectRefills; };
        dlg.m_refreshSelfMaterials = [this] { ++selfRefills; };
    }
};

TEST(NewMaterial, ACodeFillsTheFieldsFromTheFirstLibraryHoldingIt)
{
    NewMaterialWorld w;
    // 04001 is a catalogue code, so every field is filled from that record and the code is not
    // free.
    w.dlg.OnChangeCode("04001");
    EXPECT_EQ(w.dlg.m_strName, "材料04001");
    EXPECT_EQ(w.dlg.m_strUnit, "kg");
    EXPECT_EQ(w.dlg.m_dPrice, 10);
    EXPECT_EQ(w.dlg.m_strCategory, "材料");
    EXPECT_FALSE(w.dlg.m_bCodeFree);
    // 800001 is held only by the project supplement, and the name comes from there.
    w.dlg.OnChangeCode("800001");
    EXPECT_EQ(w.dlg.m_strName, "名称800001");
    EXPECT_FALSE(w.dlg.m_bCodeFree);
    w.dlg.m_strName = "typed";
    w.dlg.m_strPrice = "abc";  // not read on a change of the code
    // 8123 is held nowhere, so the typed name and spec are cleared, the unit falls back to "m",
    // the price to 0, and the code is marked free.
    w.dlg.OnChangeCode("8123");
    EXPECT_EQ(w.dlg.m_strName, "");
    EXPECT_EQ(w.dlg.m_strSpec, "");
    EXPECT_EQ(w.dlg.m_strUnit, "m");
    EXPECT_EQ(w.dlg.m_dPrice, 0);
    EXPECT_EQ(w.dlg.m_strCategory, "材料");
    EXPECT_TRUE(w.dlg.m_bCodeFree);
    EXPECT_TRUE(w.prompts.messages.empty());
}

// Taken codes, an untouched code and an empty code are all refused; a price
// that is no number is told on 确定 only.
TEST(NewMaterial, ConfirmRefusals)
{
    struct Case {
        const char* code;  // null: the code edit never changed
        const char* price;
        const char* message;
    };
    // Each case runs in a fresh world, so the message list and both material lists start from the
    // state the constructor left.
    const Case cases[] = {
        {"04001", "10", CNewMaterialDlg::kCodeTaken},
        {"800001", "1", CNewMaterialDlg::kCodeTaken},
        {"900001", "1", CNewMaterialDlg::kCodeTaken},
        {nullptr, "1", CNewMaterialDlg::kCodeTaken},
        {"", "1", CNewMaterialDlg::kCodeTaken},
        {"8555", "12x", kNotANumber},
    };
    for (const Case& c : cases) {
        NewMaterialWorld w;
        // With a null code, OnChangeCode is never called; the untouched code is refused with the
        // same kCodeTaken message as an empty one.
        if (c.code) w.dlg.OnChangeCode(c.code);
        w.dlg.m_strPrice = c.price;
        EXPECT_FALSE(w.dlg.OnConfirm()) << (c.code ? c.code : "(untouched)");
        EXPECT_EQ(w.prompts.messages, std::vector<std::string>{c.message});
        // A refusal adds to neither destination: the supplement still holds only 800001 and the
        // self library only 900001.
        EXPECT_EQ(w.doc.m_pSuppMaterialList.size(), 1u);
        EXPECT_EQ(w.libs.m_pSelfMaterialList.size(), 1u);
    }
}

// Typed texts the files cannot keep are refused, naming them, and nothing is
// added; unit and diameter signs are written as the libraries write them. A
// code is never written otherwise: it could be another material's.
TEST(NewMaterial, TypedTextsTheFilesCannotKeep)
{
    struct Case {
        const char* code;
        const char* name;
        const char* spec;
        const char* unit;
        const char* named;  // in the one message
        bool added;
    };
    // The first four cases are refused, and the message names the offending character as U+ plus
    // its hex code, even in the code field. In the last case Ø and ² are rewritten and the one
    // message quotes the sign “²”, but the material is still added.
    const Case cases[] = {
        {"8555", "\U00020000砖", "", "m", "U+20000", false},
        {"8555", "砖", "\U0001F9F1", "m", "U+1F9F1", false},
        {"8555", "砖", "", "A\uEF81", "U+EF81", false},
        {"8555\u00B2", "砖", "", "m", "U+00B2", false},
        {"8555", "钢管", "\u00D850", "m\u00B2", "“\u00B2”", true},
    };
    for (const Case& c : cases) {
        NewMaterialWorld w;
        w.dlg.OnChangeCode(c.code);
        w.dlg.m_strName = c.name;
        w.dlg.m_strSpec = c.spec;
        w.dlg.m_strUnit = c.unit;
        w.dlg.m_strPrice = "1";
        EXPECT_EQ(w.dlg.OnConfirm(), c.added) << c.named;
        ASSERT_EQ(w.prompts.messages.size(), 1u) << c.named;
        EXPECT_NE(w.prompts.messages[0].find(c.named), std::string::npos) << w.prompts.messages[0];
        EXPECT_EQ(w.doc.m_pSuppMaterialList.size(), c.added ? 2u : 1u);
        if (c.added) {
            // The added record holds the rewritten texts: Ø becomes φ and m² becomes m2.
            const CXCLO& added = *w.doc.m_mapSuppMaterials.at("8555");
            EXPECT_EQ(added.m_strSpec, "\u03C650");
            EXPECT_EQ(added.m_strUnit, "m2");
        }
    }
}

TEST(NewMaterial, APriceIsAWholeFigure)
{
    // Every input in kNumberInputs is refused with kNotANumber and adds nothing, except "-0",
    // which is stored as a positive zero.
    for (const std::string& input : kNumberInputs) {
        NewMaterialWorld w;
        w.dlg.OnChangeCode("8555");
        w.dlg.m_strPrice = input;
        const bool accepted = input == "-0";
        EXPECT_EQ(w.dlg.OnConfirm(), accepted) << input;
        if (!accepted) {
            EXPECT_EQ(w.prompts.messages, std::vector<std::string>{kNotANumber}) << input;
            EXPECT_EQ(w.doc.m_pSuppMaterialList.size(), 1u) << input;
            continue;
        }
        ASSERT_EQ(w.doc.m_pSuppMaterialList.size(), 2u);
        const CXCLO& added = *w.doc.m_mapSuppMaterials.at("8555");
        EXPECT_EQ(added.m_dPrice, 0);
        EXPECT_FALSE(std::signbit(added.m_dPrice));
    }
}

// A price typed with a Chinese input method is read as its ASCII form, as
// in every figure cell.
TEST(NewMaterial, AFullWidthPriceIsReadAsItsAsciiForm)
{
    NewMaterialWorld w;
    w.dlg.OnChangeCode("8555");
    // Full-width digits and the full-width point are read as 12.5, with no message.
    w.dlg.m_strPrice = "１２．５";
    EXPECT_TRUE(w.dlg.OnConfirm());
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{});
    ASSERT_EQ(w.doc.m_pSuppMaterialList.size(), 2u);
    EXPECT_EQ(w.doc.m_mapSuppMaterials.at("8555")->m_dPrice, 12.5);
}

TEST(NewMaterial, TheProjectDestinationKeepsCodeOrder)
{
    NewMaterialWorld w;
    // 800000 sorts before the 800001 already held, so the new record lands at index 0. The doc is
    // marked modified and only the project refresh runs.
    w.dlg.OnChangeCode("800000");
    w.dlg.m_strName = "新材料";
    // Spaces around the figure do not stop it being read as 12.5.
    w.dlg.m_strPrice = " 12.5 ";
    ASSERT_TRUE(w.dlg.OnConfirm());
    ASSERT_EQ(w.doc.m_pSuppMaterialList.size(), 2u);
    const CXCLO& added = *w.doc.m_pSuppMaterialList[0];
    EXPECT_EQ(added.m_strCode, "800000");
    EXPECT_EQ(added.m_nKind, 1);
    EXPECT_EQ(added.m_dPrice, 12.5);
    EXPECT_EQ(added.m_dBasePrice, 0);
    EXPECT_EQ(w.doc.m_mapSuppMaterials.count("800000"), 1u);
    EXPECT_EQ(w.projectRefills, 1);
    EXPECT_TRUE(w.doc.IsModified());
}

TEST(NewMaterial, TheSelfDestinationIsOnDiskAtOnce)
{
    NewMaterialWorld w;
    // The supplement folder has to exist for the self file to be written; with m_nDestination 1
    // the record goes to the self library.
    std::filesystem::create_directories(w.folder.Supp());
    w.dlg.OnChangeCode("900000");
    w.dlg.m_strPrice = "3";
    w.dlg.m_nDestination = 1;
    ASSERT_TRUE(w.dlg.OnConfirm());
    EXPECT_EQ(w.libs.m_pSelfMaterialList.front()->m_strCode, "900000");
    EXPECT_EQ(w.libs.m_mapSelfMaterials.count("900000"), 1u);
    EXPECT_EQ(w.selfRefills, 1);
    // A second SystemLibraries loads the file from disk again, proving that the record was written
    // at once and holds its place at the front.
    SystemLibraries reloaded(w.libs.LibDir(), w.libs.SuppDir());
    std::vector<std::string> messages;
    EXPECT_TRUE(reloaded.LoadSelfMaterials(messages)) << (messages.empty() ? "" : messages[0]);
    ASSERT_EQ(reloaded.m_pSelfMaterialList.size(), 2u);
    EXPECT_EQ(reloaded.m_pSelfMaterialList.front()->m_strCode, "900000");
    EXPECT_TRUE(w.prompts.messages.empty());
}

// A self-supplement file that cannot be written keeps the material out of the
// library, which stays what its file holds; the dialog says why and stays open.
TEST(NewMaterial, AnUnwritableSelfFileIsReportedAndKeepsTheMaterialOut)
{
    NewMaterialWorld w;
    const std::size_t held = w.libs.m_pSelfMaterialList.size();
    // The supplement folder is pointed at a path that does not exist, so writing the self file
    // fails.
    w.libs.SetFolders(w.libs.LibDir(), w.folder.Lib() + "/no/such/folder");
    w.dlg.OnChangeCode("900000");
    w.dlg.m_nDestination = 1;
    EXPECT_FALSE(w.dlg.OnConfirm());
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    // rfind from position 0 tests that the message starts with kSelfFileNotWritten; the reason may
    // follow it.
    EXPECT_EQ(w.prompts.messages[0].rfind(CNewMaterialDlg::kSelfFileNotWritten, 0), 0u);
    EXPECT_EQ(w.libs.m_pSelfMaterialList.size(), held);
    EXPECT_EQ(w.libs.m_mapSelfMaterials.count("900000"), 0u);
    EXPECT_FALSE(w.dlg.m_bSelfLibraryChanged);
    EXPECT_EQ(w.selfRefills, 0);
}

// ---- quotation ----

struct QuoteWorld : SmallWorld {
    CKORVANTEDoc doc;
    FakeFrame frame;
    std::unique_ptr<CMaterialQuoteDlg> dlg;
    // Fills the doc's own price list with records 7000i priced i, then builds the dialog and lets
    // OnInitDialog fill the grid.
    explicit QuoteWorld(int rows = 0)
    {
        frame.libs = &libs;
        for (int i = 1; i <= rows; ++i) doc.m_pOwnPriceList.push_back(Record("7000" + std::to_string(i), i));
        dlg = std::make_unique<CMaterialQuoteDlg>(prompts, frame, doc, folder.Path());
        dlg->OnInitDialog();
        // The modified flag is cleared after setup, so later checks see only what the dialog's
        // actions changed.
        doc.SetModifiedFlag(false);
    }
    std::vector<std::string> Codes() const
    {
        std::vector<std::string> codes;
        for (const auto& r : doc.m_pOwnPriceList) codes.push_back(r->m_strCode);
        return codes;
    }
    std::string File(const std::string& name) const { return folder.Path() + "/" + name; }
};

TEST(MaterialQuote, TheGridShowsTheListWithItsColumns)
{
    QuoteWorld w(2);
    // Two records plus the heading row make three rows. Prices show with two decimals.
    const CGridCtrl& g = w.dlg->m_grid;
    ASSERT_EQ(g.GetRowCount(), 3);
    EXPECT_EQ(lib_test::Rows(g, 0),
              (std::vector<std::string>{"序号|编号|名称|规格|单位|单价|类别", "1|70001|名称70001|||1.00|材料",
                                        "2|70002|名称70002|||2.00|材料"}));
    EXPECT_EQ(g.GetColumnWidth(2), 200);
    EXPECT_EQ(g.GetRowHeight(0), 25);
    // The code and category columns are read-only, while the price column (5) can be edited.
    EXPECT_TRUE(g.GetItemState(1, 1) & GVIS_READONLY);
    EXPECT_TRUE(g.GetItemState(1, 6) & GVIS_READONLY);
    EXPECT_FALSE(g.GetItemState(1, 5) & GVIS_READONLY);
}

TEST(MaterialQuote, AddGoesAfterTheFocusRowOrAtTheEnd)
{
    QuoteWorld w(4);
    w.frame.picks = {"04001", "99999", ""};
    // The focus is on row 3 (record 70003), so the picked 04001 goes in at list index 3. The rows
    // after it are renumbered, and 70004 now shows "5".
    w.dlg->m_grid.SetFocusCell(3, 2);
    w.dlg->OnAdd();
    EXPECT_EQ(w.Codes(), (std::vector<std::string>{"70001", "70002", "70003", "04001", "70004"}));
    EXPECT_EQ(lib_test::Rows(w.dlg->m_grid)[3], "4|04001|材料04001||kg|10.00|材料");
    EXPECT_EQ(w.dlg->m_grid.GetItemText(5, 0), "5");
    EXPECT_EQ(w.doc.m_pOwnPriceList[3]->m_nKind, CXCLO::kKindQuotation);
    EXPECT_TRUE(w.doc.IsModified());
    // The last row focused: appended, holding only its code.
    w.dlg->m_grid.SetFocusCell(5, 2);
    // 99999 is not in the catalogue, so it is appended with only its code filled.
    w.dlg->OnAdd();
    EXPECT_EQ(w.Codes().back(), "99999");
    EXPECT_EQ(w.doc.m_pOwnPriceList.back()->m_strName, "");
    // The find dialog cancelled: nothing is added.
    w.dlg->OnAdd();
    // The third pick is "", so nothing is added: six records and seven grid rows. The map entry
    // for 04001 still points at the record in list slot 3.
    EXPECT_EQ(w.Codes().size(), 6u);
    EXPECT_EQ(w.dlg->m_grid.GetRowCount(), 7);
    EXPECT_EQ(w.doc.m_mapOwnPrices.at("04001"), w.doc.m_pOwnPriceList[3].get());
}

// 确定 in the find dialog with nothing chosen adds and replaces nothing.
TEST(MaterialQuote, NothingChosenAddsNothing)
{
    QuoteWorld w(2);
    // Both picks are 确定 with an empty code. pickCount ends at 2, showing that both commands asked
    // the find dialog, yet no record is added or changed and the doc stays unmodified.
    w.frame.picks = {kChoseNothing, kChoseNothing};
    w.dlg->m_grid.SetFocusCell(1, 2);
    w.dlg->OnAdd();
    EXPECT_EQ(w.Codes(), (std::vector<std::string>{"70001", "70002"}));
    EXPECT_EQ(w.dlg->m_grid.GetRowCount(), 3);
    EXPECT_EQ(w.doc.m_mapOwnPrices.count(""), 0u);
    w.dlg->OnReplace();
    EXPECT_EQ(w.Codes(), (std::vector<std::string>{"70001", "70002"}));
    EXPECT_EQ(w.doc.m_pOwnPriceList[0]->m_strName, "名称70001");
    EXPECT_EQ(w.frame.pickCount, 2);
    EXPECT_FALSE(w.doc.m_bModified);
}

TEST(MaterialQuote, APriceIsAWholeFigure)
{
    for (const std::string& input : kNumberInputs) {
        QuoteWorld w(1);
        CGridCtrl& g = w.dlg->m_grid;
        // Setting the text and then ending the edit with it matches what the grid does when a
        // typed value is committed.
        g.SetItemText(1, 5, input);
        g.OnEndEditCell(1, 5, input, true);
        const CXCLO& r = *w.doc.m_pOwnPriceList[0];
        if (input == "-0") {
            EXPECT_TRUE(w.prompts.messages.empty());
            EXPECT_EQ(r.m_dPrice, 0);
            EXPECT_FALSE(std::signbit(r.m_dPrice));
            continue;
        }
        EXPECT_EQ(w.prompts.messages, std::vector<std::string>{kNotANumber}) << input;
        // A refused price keeps the record's 1, puts "1.00" back in the cell and leaves the doc
        // unmodified.
        EXPECT_EQ(r.m_dPrice, 1) << input;
        EXPECT_EQ(g.GetItemText(1, 5), "1.00") << input;
        EXPECT_FALSE(w.doc.m_bModified) << input;
    }
}

// A quotation file whose price is no figure is damaged: the list stays.
TEST(MaterialQuote, AFileWithAPriceThatIsNoFigureIsRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The file is written through the same writer that saving uses, with the second record's price
    // being NaN, infinity, minus infinity or 1e308; each file is refused as a whole.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e308}) {
        QuoteWorld w(2);
        OwningList<CXCLO> list;
        list.push_back(Record("60001", 1));
        list.push_back(Record("60002", bad));
        ASSERT_TRUE(WriteQuoteFile(w.File("坏.BJ"), list));
        w.prompts.openPaths = {w.File("坏.BJ")};
        w.dlg->OnOpen();
        EXPECT_EQ(w.Codes(), (std::vector<std::string>{"70001", "70002"})) << bad;
        EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CMaterialQuoteDlg::kNotOpened + w.File("坏.BJ")});
    }
}

TEST(MaterialQuote, ReplaceAndDeleteNeedADataRow)
{
    QuoteWorld w(3);
    w.frame.picks = {"04001", "", "55555"};
    // OnReplace with no focused cell returns before asking for a pick, so pickCount stays 0.
    w.dlg->OnReplace();  // no focus
    EXPECT_EQ(w.frame.pickCount, 0);
    w.dlg->m_grid.SetFocusCell(2, 2);
    w.dlg->OnReplace();
    // Replacing with a catalogue code copies that record's data, including price 10, and keeps the
    // quotation kind.
    EXPECT_EQ(w.doc.m_pOwnPriceList[1]->m_strCode, "04001");
    EXPECT_EQ(w.doc.m_pOwnPriceList[1]->m_dPrice, 10);
    EXPECT_EQ(w.doc.m_pOwnPriceList[1]->m_nKind, CXCLO::kKindQuotation);
    w.dlg->OnReplace();  // cancelled: unchanged
    EXPECT_EQ(w.doc.m_pOwnPriceList[1]->m_strCode, "04001");
    w.dlg->OnReplace();  // a code the catalogue lacks: only the code changes
    EXPECT_EQ(w.doc.m_pOwnPriceList[1]->m_strCode, "55555");
    EXPECT_EQ(w.doc.m_pOwnPriceList[1]->m_strName, "材料04001");
    // The focus is still on row 2, so deleting removes list index 1, and the rows below are
    // renumbered.
    w.dlg->OnDelete();
    EXPECT_EQ(w.Codes(), (std::vector<std::string>{"70001", "70003"}));
    EXPECT_EQ(lib_test::Rows(w.dlg->m_grid)[1].substr(0, 8), "2|70003|");
    // Row 0 is the heading row, so the delete that follows removes nothing.
    w.dlg->m_grid.SetFocusCell(0, 2);
    w.dlg->OnDelete();
    EXPECT_EQ(w.Codes().size(), 2u);
}

TEST(MaterialQuote, EditsGoIntoTheRecord)
{
    QuoteWorld w(1);
    CGridCtrl& g = w.dlg->m_grid;
    CXCLO& r = *w.doc.m_pOwnPriceList[0];
    // Each edit sets the text and ends the edit on row 1, so the value is written into the single
    // record.
    const auto edit = [&](int col, const std::string& text) {
        g.SetItemText(1, col, text);
        g.OnEndEditCell(1, col, text, true);
    };
    edit(2, "新名称");
    edit(3, "Φ10");
    edit(4, "t");
    edit(5, "12.5");
    EXPECT_EQ(r.m_strName, "新名称");
    EXPECT_EQ(r.m_strSpec, "Φ10");
    EXPECT_EQ(r.m_strUnit, "t");
    EXPECT_EQ(r.m_dPrice, 12.5);
    EXPECT_EQ(g.GetItemText(1, 5), "12.5");  // as typed until the grid is filled again
    edit(5, "abc");
    EXPECT_EQ(r.m_dPrice, 12.5);
    // The refused "abc" leaves the price at 12.5 and puts the formatted "12.50" back in the cell.
    EXPECT_EQ(g.GetItemText(1, 5), "12.50");
    EXPECT_TRUE(w.doc.IsModified());
    w.dlg->FillGrid();
    EXPECT_EQ(g.GetItemText(1, 5), "12.50");
}

// The price takes no sign the files cannot keep: it is refused by name and
// the record keeps its price; name, 规格 and unit write it as the
// libraries do.
TEST(MaterialQuote, SignsAreRefusedInThePriceWrittenOtherwiseInTexts)
{
    const struct {
        int col;
        const char* typed;
        const char* sign;
        const char* kept;  // nullptr: refused
        // field is a pointer to the CXCLO member a column writes; the price case is refused, so it
        // has none.
        std::string CXCLO::*field;
    } cases[] = {
        {5, "12\u00B2", "\u00B2", nullptr, nullptr},
        {2, "\u00D810钢筋", "\u00D8", "\u03C610钢筋", &CXCLO::m_strName},
        {3, "\u00D810", "\u00D8", "\u03C610", &CXCLO::m_strSpec},
        {4, "m\u00B3", "\u00B3", "m3", &CXCLO::m_strUnit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QuoteWorld w(1);
        CGridCtrl& g = w.dlg->m_grid;
        const CXCLO& r = *w.doc.m_pOwnPriceList[0];
        // TypeIntoCell enters the text as typing would. Every case yields exactly one message, and
        // that message contains the sign.
        TypeIntoCell(g, 1, c.col, c.typed);
        ASSERT_EQ(w.prompts.messages.size(), 1u);
        EXPECT_NE(w.prompts.messages[0].find(c.sign), std::string::npos) << w.prompts.messages[0];
        if (c.kept) {
            // The member pointer reads back the rewritten text, for example "m³" becomes "m3" in
            // the unit and "Ø" becomes "φ" in the name and spec.
            EXPECT_EQ(r.*c.field, c.kept);
            EXPECT_EQ(g.GetItemText(1, c.col), c.kept);
            continue;
        }
        EXPECT_EQ(r.m_dPrice, 1);
        EXPECT_EQ(g.GetItemText(1, 5), "1.00");
        EXPECT_FALSE(w.doc.m_bModified);
    }
}

std::string ReadAll(const std::string& path)
{
    // Reads the file as raw bytes. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MaterialQuote, AnEmptyListSavesSixteenBytes)
{
    QuoteWorld w;
    w.prompts.savePaths = {w.File("空.BJ")};
    w.dlg->OnSave();
    ASSERT_EQ(w.prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(w.prompts.saveDialogs[0].defaultName, w.folder.Path() + "/");
    EXPECT_EQ(w.prompts.saveDialogs[0].defaultExt, "BJ");
    EXPECT_EQ(w.prompts.saveDialogs[0].filter, kQuoteFileFilter);
    const std::string bytes = ReadAll(w.File("空.BJ"));
    // Sixteen bytes are a 4-byte version, an 8-byte tag and a 4-byte record count, with no records
    // after them.
    ASSERT_EQ(bytes.size(), 16u);
    std::int32_t version = 0, count = -1;
    double tag = 0;
    // memcpy copies the bytes into typed values without alignment or aliasing issues.
    std::memcpy(&version, bytes.data(), 4);
    std::memcpy(&tag, bytes.data() + 4, 8);
    std::memcpy(&count, bytes.data() + 12, 4);
    EXPECT_EQ(version, 10);
    EXPECT_EQ(tag, 722230.0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{w.File("空.BJ") + "文件保存成功!"});
}

TEST(MaterialQuote, SaveThenOpenGivesTheSameRows)
{
    QuoteWorld saved(3);
    // m_strNature has no grid column, so only the opened record shows that it survives the save
    // and the reload.
    saved.doc.m_pOwnPriceList[1]->m_strNature = "主材";
    saved.prompts.savePaths = {saved.File("报价.bj")};
    saved.dlg->OnSave();
    QuoteWorld opened(1);
    opened.prompts.openPaths = {saved.File("报价.bj")};
    opened.dlg->OnOpen();
    ASSERT_EQ(opened.prompts.openDialogs.size(), 1u);
    EXPECT_EQ(opened.prompts.openDialogs[0].folder, opened.folder.Path());
    EXPECT_EQ(opened.prompts.openDialogs[0].defaultExt, "BJ");
    EXPECT_EQ(opened.Codes(), saved.Codes());
    EXPECT_EQ(lib_test::Rows(opened.dlg->m_grid), lib_test::Rows(saved.dlg->m_grid));
    // The opened records report version 11. The opened doc counts as modified and its map is
    // rebuilt with three codes.
    for (const auto& r : opened.doc.m_pOwnPriceList) EXPECT_EQ(r->m_nVersion, 11);
    EXPECT_EQ(opened.doc.m_pOwnPriceList[1]->m_strNature, "主材");
    EXPECT_EQ(opened.doc.m_mapOwnPrices.size(), 3u);
    EXPECT_TRUE(opened.doc.IsModified());
}

TEST(MaterialQuote, VersionTenRecordsHaveNoCategory)
{
    QuoteWorld w;
    CArchive ar;
    // The header is written by hand: version 10, the tag and a count of 1.
    ar.WriteInt32(10);
    ar.WriteDouble(722230.0);
    ar.WriteInt32(1);
    // Each record in this layout starts with its own version 10 and the integer 3, then code,
    // name, spec and unit, then two doubles, a string and two more doubles.
    ar.WriteInt32(10);
    ar.WriteInt32(3);
    for (const char* text : {"04001", "水泥", "P.O42.5", "t"}) ar.WriteString(text);
    ar.WriteDouble(300);
    ar.WriteDouble(320);
    ar.WriteString("");
    ar.WriteDouble(0);
    ar.WriteDouble(0);
    ASSERT_TRUE(ar.SaveToFile(w.File("旧.BJ")));
    w.prompts.openPaths = {w.File("旧.BJ")};
    w.dlg->OnOpen();
    ASSERT_EQ(w.doc.m_pOwnPriceList.size(), 1u);
    EXPECT_EQ(w.doc.m_pOwnPriceList[0]->m_strCategory, "");
    // The grid shows 320, the second of the two doubles, and the category stays empty because a
    // version-10 record has none.
    EXPECT_EQ(lib_test::Rows(w.dlg->m_grid), std::vector<std::string>{"1|04001|水泥|P.O42.5|t|320.00|"});
}

// A file cut short, one claiming a huge count, one that is not there, and a
// cancelled dialog: the list stays as it was; the first three are named.
TEST(MaterialQuote, AFileThatCannotBeReadWholeLeavesTheList)
{
    QuoteWorld source(3);
    source.prompts.savePaths = {source.File("好.BJ")};
    source.dlg->OnSave();
    const std::string good = ReadAll(source.File("好.BJ"));
    std::string huge = good;
    // Overwriting the count at byte offset 12 claims 2147483647 records while keeping the good
    // file's bytes.
    const std::int32_t count = 0x7FFFFFFF;
    std::memcpy(&huge[12], &count, 4);
    // Dropping the last five bytes cuts the final record short.
    lib_test::WriteBytes(source.File("短.BJ"), good.substr(0, good.size() - 5));
    lib_test::WriteBytes(source.File("大.BJ"), huge);
    for (const std::string name : {"短.BJ", "大.BJ", "无.BJ", ""}) {
        QuoteWorld w(2);
        // 无.BJ is never created. An empty path acts as a cancelled dialog: it leaves the list
        // alone and shows no message.
        w.prompts.openPaths = {name.empty() ? "" : source.File(name)};
        w.dlg->OnOpen();
        EXPECT_EQ(w.Codes(), (std::vector<std::string>{"70001", "70002"})) << name;
        EXPECT_EQ(w.dlg->m_grid.GetRowCount(), 3) << name;
        if (name.empty())
            EXPECT_TRUE(w.prompts.messages.empty());
        else
            EXPECT_EQ(w.prompts.messages,
                      std::vector<std::string>{CMaterialQuoteDlg::kNotOpened + source.File(name)});
        // A refused file neither changes the list nor marks the doc modified.
        EXPECT_FALSE(w.doc.m_bModified) << name;
    }
}

TEST(MaterialQuote, AFailedSaveIsReported)
{
    QuoteWorld w(1);
    // The folder is missing, so the message ends with the reason line saying the folder does not
    // exist.
    w.prompts.savePaths = {w.File("no/such/folder/x.BJ")};
    w.dlg->OnSave();
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CMaterialQuoteDlg::kNotSaved +
                                                           w.File("no/such/folder/x.BJ") + "\n原因：文件夹不存在。"});
}

TEST(MaterialQuote, RebuildPriceMapLetsALaterCodeWin)
{
    OwningList<CXCLO> list;
    list.push_back(Record("1", 1));
    list.push_back(Record("1", 2));
    CodeMap<CXCLO> map;
    // With the code "1" held twice, the map ends on the later record, list[1].
    CMaterialQuoteDlg::RebuildPriceMap(list, map);
    EXPECT_EQ(map.at("1"), list[1].get());
}

}  // namespace
