// The semi-finished product library window on the demo libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "../grid/type_into_cell.h"
#include "libraries/library_commands.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "lib_world.h"
#include "material_world.h"

using namespace mat_test;
namespace fs = std::filesystem;

namespace {

struct OpenSemi {
    // dlg is declared before controls, so the FakeControls constructor receives an already
    // constructed dialog.
    CSemiFinishedLibDlg dlg;
    FakeControls controls;
    std::string picked;  // what the material picker hands back
    int pickerRuns = 0;
    explicit OpenSemi(DemoWorld& world) : dlg(world.prompts, world.libs), controls(dlg)
    {
        // The window is wired to the loaded library's catalogue, code map and product list before
        // OnInitDialog. That call reprices every product.
        dlg.m_pRoot = world.libs.m_pSemiFinishedCatalogue.get();
        dlg.m_pCodeMap = &world.libs.m_mapSemiFinished;
        dlg.m_pProductList = &world.libs.m_pSemiFinishedLib;
        // The hook stands in for the material picker: it counts runs, checks the picker will not
        // save on close, and hands back picked as the chosen code.
        dlg.m_runMaterialPicker = [this](CMaterialLibDlg& picker) {
            ++pickerRuns;
            EXPECT_EQ(picker.m_bSaveOnClose, 0);
            picker.m_strCode = picked;
        };
        dlg.OnInitDialog();
    }
    CMLO* Node(const std::string& code) { return dlg.m_pTree->FindCatalogueNode(code); }
    void Select(const CMLO* node) { dlg.m_pTree->SelectItem(dlg.ItemOfNode(node)); }
    void ClickProduct(int row)
    {
        // Setting the focus cell and then calling the row handler reproduces a click on a product
        // row.
        dlg.m_pProductGrid->SetFocusCell(row, 1);
        dlg.OnProductRowSelected();
    }
};

CHLO* Product(DemoWorld& world, const std::string& code)
{
    // The search is linear by code and returns nullptr when no product has it.
    for (auto& p : world.libs.m_pSemiFinishedLib)
        if (p->m_strCode == code) return p.get();
    return nullptr;
}

void SetParts(CHLO& product, const std::vector<std::pair<std::string, double>>& parts)
{
    // Components are replaced wholesale; an empty list leaves the product with none.
    product.m_pComponents.clear();
    for (const auto& [code, content] : parts) {
        auto part = std::make_unique<CQDZMO>();
        part->m_strCode = code;
        part->m_dContent = content;
        product.m_pComponents.push_back(std::move(part));
    }
}

}  // namespace

TEST(SemiFinishedWindow, PricesEachComponentAtTwoDecimalsFromCurrentCataloguePrices)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    CHLO* product = Product(world, "8000001");
    ASSERT_NE(product, nullptr);
    world.Node("1100001")->m_dPrice = 10;
    struct Case {
        std::vector<std::pair<std::string, double>> parts;
        double price;
    };
    // Each component costs content times catalogue price, rounded to two decimals before summing.
    // So 0.3333 × 10 = 3.333 → 3.33 twice gives 6.66, not 6.67 as the unrounded 6.666 would. With
    // no components the price is 0.
    const Case cases[] = {
        {{{"1100001", 0.3333}, {"1100001", 0.3333}}, 6.66},  // 3.33 + 3.33, not 6.67
        {{{"1100001", 0.3333}, {"9999999", 5}}, 3.33},       // an unknown code adds nothing
        {{}, 0},
    };
    OpenSemi w(world);
    for (const Case& c : cases) {
        SetParts(*product, c.parts);
        w.dlg.PriceProduct(*product);
        EXPECT_DOUBLE_EQ(product->m_dPrice, c.price);
    }
    // Opening reprices every product from the prices of the moment.
    SetParts(*product, {{"1100001", 2}});
    world.Node("1100001")->m_dPrice = 4.5;
    // A second window reprices at opening from the changed catalogue: 2 × 4.5 = 9.
    OpenSemi again(world);
    EXPECT_DOUBLE_EQ(product->m_dPrice, 9);
}

TEST(SemiFinishedWindow, BrowsesGroupsAndProductsWithTheirComponents)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenSemi w(world);
    CSemiFinishedLibDlg& d = w.dlg;
    // With no product selected, the component grid has no columns at all.
    EXPECT_EQ(d.m_pPartGrid->GetColumnCount(), 0);
    CMLO* concrete = w.Node("HL01");
    ASSERT_NE(concrete, nullptr);
    EXPECT_EQ(concrete->m_strLabel, "目录");
    EXPECT_EQ(w.Node("8000001")->m_strLabel, "半成品");

    // Selecting a group makes its first product current, fills the code control, and lists four
    // components under the header.
    w.Select(concrete);
    EXPECT_EQ(d.m_pCurProduct, Product(world, "8000001"));
    EXPECT_EQ(w.controls.code, "8000001");
    EXPECT_EQ(d.m_pPartGrid->GetRowCount(), 5);
    // Column 6 is the catalogue price, column 5 the content.
    EXPECT_EQ(d.m_pPartGrid->GetItemText(2, 1), "0400001");
    // Content is shown to five decimals, the catalogue price to two.
    EXPECT_EQ(d.m_pPartGrid->GetItemText(2, 5), "0.49000");
    EXPECT_EQ(d.m_pPartGrid->GetItemText(2, 6), "62.00");

    w.ClickProduct(2);
    EXPECT_EQ(d.m_pCurProduct, Product(world, "8000002"));
    EXPECT_EQ(d.m_pTree->GetSelectedItem(), d.ItemOfNode(w.Node("8000002")));

    // A group row empties the component grid.
    w.Select(world.libs.m_pSemiFinishedCatalogue.get());
    w.ClickProduct(1);
    EXPECT_EQ(d.m_pCurProduct, nullptr);
    EXPECT_EQ(d.m_pPartGrid->GetRowCount(), 1);
    EXPECT_EQ(w.controls.category, "目录");
}

TEST(SemiFinishedWindow, ComponentCommandsTakeOnlyAMaterialFromThePicker)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenSemi w(world);
    CSemiFinishedLibDlg& d = w.dlg;
    w.Select(w.Node("8000001"));
    CHLO* product = d.m_pCurProduct;
    ASSERT_NE(product, nullptr);
    // Focus on row 1 targets component index 0 for replace and add.
    d.m_pPartGrid->SetFocusCell(1, 1);
    const std::string before = product->m_pComponents[0]->m_strCode;
    // Nothing, or a group: nothing changes.
    for (const char* picked : {"", "04", "nothing"}) {
        w.picked = picked;
        d.OnReplaceComponent();
        d.OnAddComponent();
        EXPECT_EQ(product->m_pComponents.size(), 4u);
        EXPECT_EQ(product->m_pComponents[0]->m_strCode, before);
    }
    const double price = product->m_dPrice;
    w.picked = "1100001";
    d.OnReplaceComponent();
    EXPECT_EQ(product->m_pComponents[0]->m_strCode, "1100001");
    EXPECT_EQ(d.m_pPartGrid->GetItemText(1, 2), "水");
    EXPECT_NE(product->m_dPrice, price);
    // Replacing a component reprices the product, and the product grid's price column shows the
    // new price to two decimals.
    EXPECT_EQ(d.m_pProductGrid->GetItemText(1, 4), FormatFixed(product->m_dPrice, 2));

    // Add inserts the picked material after the focused row with content 0. It becomes index 1 and
    // is numbered 2 in the grid.
    d.OnAddComponent();
    ASSERT_EQ(product->m_pComponents.size(), 5u);
    EXPECT_EQ(product->m_pComponents[1]->m_strCode, "1100001");
    EXPECT_EQ(product->m_pComponents[1]->m_dContent, 0);
    EXPECT_EQ(d.m_pPartGrid->GetItemText(2, 0), "2");

    // Editing the content reprices; deleting asks first.
    d.m_pPartGrid->SetItemText(2, 5, "3");
    d.OnComponentEdited(2, 5, "3");
    EXPECT_EQ(product->m_pComponents[1]->m_dContent, 3);
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    d.m_pPartGrid->SetFocusCell(2, 1);
    d.OnDeleteComponent();
    EXPECT_EQ(product->m_pComponents.size(), 4u);

    // A product without components takes its first one.
    CMLO* node = w.Node("8000002");
    // With focus on the header cell and no components, add appends the product's first component:
    // the grid shows the header plus one row.
    d.m_pPartGrid->SetFocusCell(0, 0);
    SetParts(*Product(world, "8000002"), {});
    w.Select(node);
    d.OnAddComponent();
    EXPECT_EQ(Product(world, "8000002")->m_pComponents.size(), 1u);
    EXPECT_EQ(d.m_pPartGrid->GetRowCount(), 2);
}

TEST(SemiFinishedWindow, AddModifyAndDeleteKeepNodesAndProductsPairedAndRefuseClashingCodes)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenSemi w(world);
    CSemiFinishedLibDlg& d = w.dlg;
    const std::size_t count = world.libs.m_pSemiFinishedLib.size();
    CMLO* concrete = w.Node("HL01");
    w.Select(concrete);
    d.m_pProductGrid->SetFocusCell(1, 1);
    d.OnAdd();
    w.Select(concrete);
    d.m_pProductGrid->SetFocusCell(1, 1);
    d.OnAdd();
    // Both adds put a new product into the library list as well as a node under the group.
    ASSERT_EQ(world.libs.m_pSemiFinishedLib.size(), count + 2);
    // The later 增加 lands right after 8000001, before the earlier one.
    CMLO* second = concrete->m_pChildren[1].get();
    CMLO* first = concrete->m_pChildren[2].get();
    ASSERT_NE(d.ProductOfNode(first), d.ProductOfNode(second));

    // Each new product takes its own code; a clash or an empty code is refused.
    w.Select(concrete);
    // Row 3 of the group's product grid is the first-added product.
    w.ClickProduct(3);
    // In order: a code another product holds is refused, an empty code is refused, and a valid
    // code with a non-numeric price gets kBadNumber. Nothing changes on any of the three.
    w.controls.code = "8000001";
    d.OnModify();
    w.controls.code = "";
    d.OnModify();
    w.controls.code = "8900001";
    w.controls.price = "abc";
    d.OnModify();
    EXPECT_EQ(world.prompts.messages,
              (std::vector<std::string>{CLibWindowBase::kCodeTaken, CLibWindowBase::kEmptyCode,
                                        CSemiFinishedLibDlg::kBadNumber}));
    w.controls.price = "0";
    w.controls.name = "新砂浆";
    w.controls.category = "砂浆";
    // A valid modify gives the code to both product and node, the category to the node's label and
    // the name to the tree item. The other new product keeps its empty code.
    d.OnModify();
    EXPECT_EQ(d.ProductOfNode(first)->m_strCode, "8900001");
    EXPECT_EQ(first->m_strCode, "8900001");
    EXPECT_EQ(first->m_strLabel, "砂浆");
    EXPECT_EQ(d.ItemOfNode(first)->text, "新砂浆");
    EXPECT_EQ(d.ProductOfNode(second)->m_strCode, "");

    // Deleting a product drops it from the list and the frame's map.
    world.prompts.yesNoAnswers = {IPrompts::Yes, IPrompts::Yes};
    w.Select(concrete);
    w.ClickProduct(1);
    d.OnDelete();
    EXPECT_EQ(Product(world, "8000001"), nullptr);
    EXPECT_EQ(world.libs.m_mapSemiFinished.count("8000001"), 0u);
    // Deleting a group leaves its products in the library.
    w.Select(world.libs.m_pSemiFinishedCatalogue.get());
    w.ClickProduct(1);
    d.OnDelete();
    EXPECT_EQ(w.Node("HL01"), nullptr);
    EXPECT_NE(Product(world, "8000002"), nullptr);
}

TEST(SemiFinishedWindow, CombinedFindListsCopiesAndAResultActsOnItsProduct)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenSemi w(world);
    CSemiFinishedLibDlg& d = w.dlg;
    w.controls.nameOn = 1;
    w.controls.name = "砂浆";
    d.OnCombinedFind();
    ASSERT_GT(d.m_pResults.size(), 0u);
    // Result row 1's code identifies the real product that a click should make current.
    const std::string code = d.m_pProductGrid->GetItemText(1, 1);
    w.ClickProduct(1);
    EXPECT_EQ(d.m_pCurProduct, Product(world, code));
    d.OnCombinedFind();
    w.controls.name = "改名";
    d.m_pProductGrid->SetFocusCell(1, 1);
    w.controls.code = code;
    // Modify on a result row with the product's own code is not a clash, and it renames the real
    // product, not only its copy.
    d.OnModify();
    EXPECT_EQ(Product(world, code)->m_strName, "改名");
}

// The prices worked out again at opening are no edit: a window closed
// without one writes nothing. With an edit the library goes into the
// existing file, its prices those of the opening; the catalogue, unchanged,
// is not written.
TEST(SemiFinishedWindow, ReturnWritesAnEditedLibraryIntoTheExistingFileOnly)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    const fs::path lib = fs::path(world.folder.Lib()) / "WNHL.LIB";
    const fs::path cat = fs::path(world.folder.Lib()) / "WNHL.MLL";
    ASSERT_TRUE(fs::exists(lib));
    const auto old = fs::last_write_time(lib);
    const auto catalogue = fs::last_write_time(cat);
    // The pause lets a later write get a modification time distinct from the one recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This price change alters what opening computes, but a recomputation alone must not count as
    // an edit.
    world.Node("1100001")->m_dPrice = 99;
    {
        OpenSemi w(world);
        w.dlg.OnCommand(semicmd::kReturn);
        EXPECT_FALSE(w.dlg.m_bSaved);
    }
    EXPECT_EQ(fs::last_write_time(lib), old);
    {
        OpenSemi w(world);
        w.Select(w.Node("8000002"));
        // Changing one content is an edit, so return saves.
        w.dlg.m_pPartGrid->SetItemText(1, 5, "3");
        w.dlg.OnComponentEdited(1, 5, "3");
        w.dlg.OnCommand(semicmd::kReturn);
        EXPECT_TRUE(w.dlg.m_bSaved);
    }
    EXPECT_GT(fs::last_write_time(lib), old);
    EXPECT_EQ(fs::last_write_time(cat), catalogue);
    // Exactly one file named WNHL.LIB in either letter case must exist, so the save reused the
    // existing file instead of adding a second one.
    int libs = 0;
    for (const auto& e : fs::directory_iterator(world.folder.Lib()))
        if (e.path().filename().string() == "WNHL.LIB" || e.path().filename().string() == "WNHL.lib") ++libs;
    EXPECT_EQ(libs, 1);
    // The prices computed at opening are in the file.
    SystemLibraries reread(world.folder.Lib(), world.folder.Supp());
    std::vector<std::string> messages;
    ASSERT_TRUE(reread.LoadSemiFinishedLibrary(messages));
    // The reread price of 8000001 equals the one computed at opening from the raised catalogue
    // price.
    EXPECT_DOUBLE_EQ(reread.m_mapSemiFinished.at("8000001")->m_dPrice, Product(world, "8000001")->m_dPrice);
}

// A component's code and content take no sign the files cannot keep: it is
// refused by name and nothing changes; its texts write it as the libraries do.
TEST(SemiFinishedWindow, SignsAreRefusedInCodeAndContentWrittenOtherwiseInTexts)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenSemi w(world);
    CSemiFinishedLibDlg& d = w.dlg;
    w.Select(w.Node("8000001"));
    CHLO* product = d.m_pCurProduct;
    ASSERT_NE(product, nullptr);
    // Row 2 of the component grid is component index 1.
    const CQDZMO& part = *product->m_pComponents[1];  // row 2
    const std::string code = part.m_strCode;
    const double content = part.m_dContent;
    const double price = product->m_dPrice;
    // In the code and content columns a refused sign restores the old cell text. In the name
    // column the message still names the sign, but the text is kept with φ in its place. Code,
    // content and price stay unchanged in every case.
    const struct {
        int col;
        const char* typed;
        const char* sign;
        const char* shown;
    } cases[] = {
        {1, "\u00D80400001", "\u00D8", "0400001"},
        {5, "0.5\u00B2", "\u00B2", "0.49000"},
        {2, "\u00D820砂", "\u00D8", "\u03C620砂"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        world.prompts.messages.clear();
        TypeIntoCell(*d.m_pPartGrid, 2, c.col, c.typed);
        ASSERT_EQ(world.prompts.messages.size(), 1u);
        EXPECT_NE(world.prompts.messages[0].find(c.sign), std::string::npos) << world.prompts.messages[0];
        EXPECT_EQ(d.m_pPartGrid->GetItemText(2, c.col), c.shown);
        EXPECT_EQ(part.m_strCode, code);
        EXPECT_EQ(part.m_dContent, content);
        EXPECT_EQ(product->m_dPrice, price);
    }
}

// A window whose edits are not kept puts the library back as it was opened,
// each product whole with its mix texts (concrete grade, aggregate, ...),
// which the concrete conversion looks products up by: after a read-only
// library was only looked at, and after a save that failed.
TEST(SemiFinishedWindow, APutBackLibraryKeepsItsProductsWhole)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    // Each product becomes one line joining its code and five mix fields, so losing any field
    // changes a line.
    const auto mixes = [&world] {
        std::vector<std::string> texts;
        for (const auto& p : world.libs.m_pSemiFinishedLib)
            texts.push_back(p->m_strCode + " " + p->m_strConcreteGrade + " " + p->m_strAggregateSize + " " +
                            p->m_strAggregateKind + " " + p->m_strImpermeability + " " + p->m_strPumping);
        return texts;
    };
    const std::vector<std::string> opened = mixes();
    ASSERT_NE(Product(world, "8000001"), nullptr);
    // Without a concrete grade on 8000001 the comparisons below would prove nothing.
    ASSERT_FALSE(Product(world, "8000001")->m_strConcreteGrade.empty());
    const fs::path lib = fs::path(world.folder.Lib()) / "WNHL.LIB";

    // A read-only library file makes the window not editable; returning from it must still put the
    // products back whole.
    fs::permissions(lib, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        OpenSemi w(world);
        EXPECT_FALSE(w.dlg.Editable());
        w.dlg.OnCommand(semicmd::kReturn);
    }
    EXPECT_EQ(mixes(), opened) << "after a read-only library was looked at";

    fs::permissions(lib, fs::perms::owner_read | fs::perms::owner_write);
    // The folder may not be written when 返回 saves: the window closes unsaved.
    world.prompts.defaultYesNo = IPrompts::Yes;
    {
        OpenSemi w(world);
        w.Select(w.Node("8000001"));
        w.dlg.m_pPartGrid->SetItemText(1, 5, "3");
        w.dlg.OnComponentEdited(1, 5, "3");
        // A folder left without write permission makes the save on return fail. Full permission is
        // restored right after so the following steps can write again.
        fs::permissions(world.folder.Lib(), fs::perms::owner_read | fs::perms::owner_exec);
        w.dlg.OnCommand(semicmd::kReturn);
        fs::permissions(world.folder.Lib(), fs::perms::owner_all);
        EXPECT_FALSE(w.dlg.m_bSaved);
    }
    EXPECT_EQ(mixes(), opened) << "after a save that failed";
}
