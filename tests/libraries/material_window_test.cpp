// The material library window and the find-material dialog on the demo catalogue.
#include <gtest/gtest.h>

#include <filesystem>

#include "libraries/library_commands.h"
#include "libraries/material_lib_dlg.h"
#include "lib_world.h"
#include "material_world.h"

using namespace mat_test;
namespace fs = std::filesystem;

namespace {

struct OpenWindow {
    CMaterialLibDlg dlg;
    FakeControls controls;
    OpenWindow(DemoWorld& world, int saveOnClose = 1) : dlg(world.prompts, world.libs), controls(dlg)
    {
        controls.spec = &dlg.m_strSpec;
        controls.specCriterion = &dlg.m_bSpecCriterion;
        dlg.m_pRoot = world.libs.m_pMaterialRoot.get();
        dlg.m_bSaveOnClose = saveOnClose;
        dlg.OnInitDialog();
    }
    void Select(const CCLMLO* node) { dlg.m_pTree->SelectItem(dlg.ItemOfNode(node)); }
    void Click(int row)
    {
        dlg.m_pGrid->SetFocusCell(row, 1);
        dlg.OnRowSelected();
    }
    CCLMLO* Selected() const
    {
        LibTreeItem* item = dlg.m_pTree->GetSelectedItem();
        return item ? dynamic_cast<CCLMLO*>(item->data) : nullptr;
    }
};

std::vector<std::string> Codes(const CGridCtrl& g)
{
    std::vector<std::string> codes;
    for (int r = 1; r < g.GetRowCount(); ++r) codes.push_back(g.GetItemText(r, 1));
    return codes;
}

}  // namespace

TEST(MaterialTests, TheThreeMaterialTestsReadCodeLengthInGbkKindAndKindBits)
{
    CCLMLO n;
    struct Case {
        const char* code;
        int kind;
        bool byCode, byKind, byBits;
    };
    // "材料" is four GBK bytes (six in UTF-8); "材料12" six.
    const Case cases[] = {{"12345", 6, false, true, true},  {"123456", 0, true, false, false},
                          {"材料", 2, false, false, true},   {"材料12", 4, true, false, true},
                          {"0400001", 7, true, false, true}, {"", 1, false, false, false}};
    for (const Case& c : cases) {
        n.m_strCode = c.code;
        n.m_nKind = c.kind;
        EXPECT_EQ(HasMaterialCode(n), c.byCode) << c.code;
        EXPECT_EQ(IsMaterialKind(n), c.byKind) << c.code;
        EXPECT_EQ(HasMaterialKindBits(n.m_nKind), c.byBits) << c.code;
    }
}

TEST(MaterialLibraryWindow, OpensOnTheRootAndBrowsesGroupsAndMaterials)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    // Only the root is expanded; the grid holds the headings only.
    LibTreeItem* root = d.m_pTree->GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->expanded);
    for (const auto& c : root->children) EXPECT_FALSE(c->expanded);
    EXPECT_EQ(d.m_pGrid->GetRowCount(), 1);
    EXPECT_EQ(lib_test::Rows(*d.m_pGrid, 0)[0], "序号|编号|名称|规格|单位|单价|类别");
    EXPECT_EQ(root->children[4]->text, "04砂石灰");

    // A group lists its children and shows the first.
    CCLMLO* sand = world.Node("04");
    w.Select(sand);
    EXPECT_EQ(d.m_pGrid->GetRowCount(), 9);
    EXPECT_EQ(lib_test::Rows(*d.m_pGrid)[1], "2|0400002|碎石|5~20mm|m3|58.000|材料");
    EXPECT_EQ(d.m_pCurRecord, world.Node("0400001"));
    EXPECT_EQ(w.controls.code, "0400001");
    EXPECT_EQ(w.controls.price, "62");

    // A material lists its group with itself selected and in the fields.
    w.Select(world.Node("0400003"));
    EXPECT_EQ(d.m_pGrid->GetFocusCell().row, 3);
    EXPECT_EQ(w.controls.code, "0400003");
    EXPECT_EQ(d.m_pTree->GetSelectedItem()->text, "碎石5~40mm");

    // An empty group leaves the grid empty and the fields as they were.
    auto empty = std::make_unique<CCLMLO>();
    empty->m_strCode = "77";
    empty->m_strName = "空组";
    world.libs.m_pMaterialRoot->m_pChildren.push_back(std::move(empty));
    d.FillTree();
    w.Select(world.libs.m_pMaterialRoot->m_pChildren.back().get());
    EXPECT_EQ(d.m_pGrid->GetRowCount(), 1);
    EXPECT_EQ(w.controls.code, "0400003");

    // A material row moves the tree to it; a group row only fills the fields.
    w.Select(sand);
    w.Click(5);
    EXPECT_EQ(w.Selected(), world.Node("0400005"));
    w.Select(world.libs.m_pMaterialRoot.get());
    w.Click(2);
    EXPECT_EQ(w.Selected(), world.libs.m_pMaterialRoot.get());
    EXPECT_EQ(w.controls.code, "01");
    EXPECT_EQ(d.m_pCurRecord, world.Node("01"));
    EXPECT_TRUE(d.m_pGrid->GetSingleRowSelection());
}

TEST(MaterialLibraryWindow, AddCopiesTheRecordOrTheWholeGroupRightAfterIt)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    d.OnAdd();
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CLibWindowBase::kChooseInsertPlace});

    CCLMLO* sand = world.Node("04");
    w.Select(world.Node("0400002"));
    d.OnAdd();
    ASSERT_EQ(sand->m_pChildren.size(), 9u);
    CCLMLO* copy = sand->m_pChildren[2].get();
    EXPECT_NE(copy, world.Node("0400002"));
    EXPECT_EQ(copy->m_strCode, "0400002");
    EXPECT_EQ(w.Selected(), copy);
    EXPECT_EQ(d.m_pGrid->GetFocusCell().row, 3);

    // A group row copies the group with its subtree right after it.
    w.Select(world.libs.m_pMaterialRoot.get());
    w.Click(5);  // 04 砂石灰
    d.OnAdd();
    auto& groups = world.libs.m_pMaterialRoot->m_pChildren;
    ASSERT_EQ(groups[5]->m_strCode, "04");
    EXPECT_EQ(groups[5]->m_pChildren.size(), 9u);
    EXPECT_EQ(groups[5]->m_pChildren[0]->m_pParent, groups[5].get());
    EXPECT_EQ(groups[6]->m_strCode, "05");
}

TEST(MaterialLibraryWindow, ModifyWritesTheFieldsOrRefusesAndChangesNothing)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    CCLMLO* gravel = world.Node("0400004");
    w.Select(gravel);

    struct Refusal {
        const char* code;
        const char* price;
        const char* message;
    };
    const Refusal refusals[] = {{"", "1", CLibWindowBase::kEmptyCode},
                                {"0400005", "1", CLibWindowBase::kCodeTaken},
                                {"0400099", "1,5", CMaterialWindowBase::kBadNumber},
                                {"0400099", "", CMaterialWindowBase::kBadNumber}};
    for (const Refusal& r : refusals) {
        world.prompts.messages.clear();
        w.controls.code = r.code;
        w.controls.price = r.price;
        w.controls.name = "改过的名称";
        d.OnModify();
        EXPECT_EQ(world.prompts.messages, std::vector<std::string>{r.message}) << r.code;
        EXPECT_EQ(gravel->m_strCode, "0400004");
        EXPECT_EQ(gravel->m_strName, "砾石");
        EXPECT_EQ(gravel->m_dPrice, 52);
    }

    // The demo's quotas use 砾石: the recode is asked about first.
    world.prompts.messages.clear();
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    w.controls.code = "0400099";
    w.controls.price = " 12.345678901234 ";
    d.OnModify();
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("0400004"), std::string::npos);
    EXPECT_EQ(gravel->m_strCode, "0400099");
    EXPECT_EQ(gravel->m_dPrice, 12.345678901234);
    EXPECT_EQ(lib_test::Rows(*d.m_pGrid)[3], "4|0400099|改过的名称|5~20mm|m3|12.346|材料");
    EXPECT_EQ(d.ItemOfNode(gravel)->text, "改过的名称5~20mm");

    // Shortened to five bytes the node reads as a group: code and name, "目录".
    w.controls.code = "04099";
    d.OnModify();
    EXPECT_EQ(d.ItemOfNode(gravel)->text, "04099改过的名称");
    EXPECT_EQ(gravel->m_strCategory, "目录");
    EXPECT_EQ(d.m_pGrid->GetItemText(4, 6), "目录");
}

// 修改 with a typed text the files cannot keep is refused and changes
// nothing; unit and diameter signs are written as the libraries write them,
// shown in the fields and told. A text read from the library and left as it
// was is not checked: it is the file's, not the person's typing.
TEST(MaterialLibraryWindow, ModifyRefusesTextsTheFilesCannotKeep)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    CCLMLO* gravel = world.Node("0400004");
    gravel->m_strCategory = "材料\uEF81";  // bytes the file held that decode to nothing
    w.Select(gravel);
    ASSERT_EQ(w.controls.category, "材料\uEF81");

    const struct {
        const char* field;
        const char* typed;
        const char* named;
    } refusals[] = {{"name", "\U00020000石", "U+20000"},
                    {"spec", "5~20mm\U0001FAA8", "U+1FAA8"},
                    {"unit", "m\u00BD", "U+00BD"},
                    {"code", "0400004\u00B2", "U+00B2"}};
    const auto typeRecordAgain = [&] {
        w.controls.code = "0400004";
        w.controls.name = "砾石";
        w.controls.specText = "5~20mm";
        w.controls.unit = "m3";
        w.controls.category = "材料\uEF81";
    };
    for (const auto& r : refusals) {
        world.prompts.messages.clear();
        typeRecordAgain();
        std::string& control = std::string(r.field) == "name"   ? w.controls.name
                               : std::string(r.field) == "spec" ? w.controls.specText
                               : std::string(r.field) == "unit" ? w.controls.unit
                                                                : w.controls.code;
        control = r.typed;
        d.OnModify();
        ASSERT_EQ(world.prompts.messages.size(), 1u) << r.field;
        EXPECT_NE(world.prompts.messages[0].find(r.named), std::string::npos) << world.prompts.messages[0];
        EXPECT_EQ(gravel->m_strCode, "0400004");
        EXPECT_EQ(gravel->m_strName, "砾石");
        EXPECT_EQ(gravel->m_strSpec, "5~20mm");
        EXPECT_EQ(gravel->m_strUnit, "m3");
    }

    world.prompts.messages.clear();
    typeRecordAgain();
    w.controls.unit = "m\u00B3";
    w.controls.specText = "\u00D85~20mm";
    d.OnModify();
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("“\u00B3”"), std::string::npos) << world.prompts.messages[0];
    EXPECT_EQ(gravel->m_strUnit, "m3");
    EXPECT_EQ(gravel->m_strSpec, "\u03C65~20mm");
    EXPECT_EQ(gravel->m_strCategory, "材料\uEF81");
    EXPECT_EQ(w.controls.unit, "m3");
    EXPECT_EQ(w.controls.specText, "\u03C65~20mm");
}

TEST(MaterialLibraryWindow, DeleteAsksFirstAndTheFrameMapForgetsTheNodes)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    d.OnDelete();
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CLibWindowBase::kChooseDeletePlace});
    w.Select(world.libs.m_pMaterialRoot.get());
    w.Click(5);  // 04 砂石灰
    world.prompts.yesNoAnswers = {IPrompts::No, IPrompts::Yes};
    d.OnDelete();
    EXPECT_NE(world.Node("04"), nullptr);
    d.OnDelete();
    EXPECT_EQ(world.Node("04"), nullptr);
    EXPECT_EQ(world.Node("0400001"), nullptr);
    EXPECT_EQ(d.m_pCurRecord, nullptr);
    EXPECT_EQ(d.m_pGrid->GetRowCount(), 1);
}

TEST(MaterialLibraryWindow, FindListsCopiesInCatalogueOrderAndResultRowsActOnTheirNodes)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    // Nothing ticked, or nothing typed: the message, nothing searched.
    w.controls.name = "砂";
    d.OnFind();
    w.controls.name.clear();
    w.controls.specOn = 1;
    d.OnFind();
    EXPECT_EQ(world.prompts.messages.size(), 2u);
    EXPECT_EQ(d.m_pResults.size(), 0u);

    // 编号 ticked but empty while a name is typed unticked: every material, in order.
    world.prompts.messages.clear();
    w.controls.specOn = 0;
    w.controls.codeOn = 1;
    w.controls.name = "砂";
    d.OnFind();
    EXPECT_TRUE(world.prompts.messages.empty());
    std::vector<std::string> all;
    ForEachCatalogueNode(*world.libs.m_pMaterialRoot, [&](CCLMLO& n) {
        if (n.m_nKind == CCLMLO::kKindMaterial) all.push_back(n.m_strCode);
    });
    EXPECT_EQ(Codes(*d.m_pGrid), all);
    EXPECT_GT(all.size(), 50u);

    // 规格 and name together.
    w.controls.codeOn = 0;
    w.controls.nameOn = 1;
    w.controls.name = "碎石";
    w.controls.specOn = 1;
    w.controls.specText = "40";
    d.OnFind();
    EXPECT_EQ(Codes(*d.m_pGrid), std::vector<std::string>{"0400003"});
    CCLMLO* shown = d.m_pResults.front().get();
    EXPECT_NE(shown, world.Node("0400003"));

    // Clicking a material result moves to the catalogue node; 增加 then
    // copies the node, not the result.
    w.Click(1);
    EXPECT_EQ(w.Selected(), world.Node("0400003"));
    d.OnAdd();
    EXPECT_EQ(world.Node("04")->m_pChildren.size(), 9u);
}

TEST(MaterialLibraryWindow, ReturnWritesTheCatalogueFromTheFrameOnlyAndThePickerCannotEdit)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    const fs::path file = fs::path(world.folder.Lib()) / "WNCLML.MLL";
    {
        OpenWindow picker(world, 0);
        fs::remove(file);
        picker.Select(world.Node("0400002"));
        picker.controls.code = "typed later";
        picker.dlg.OnCommand(matcmd::kAdd);
        picker.dlg.OnCommand(matcmd::kModify);
        picker.dlg.OnCommand(matcmd::kDelete);
        EXPECT_EQ(world.Node("04")->m_pChildren.size(), 8u);
        EXPECT_EQ(world.Node("0400002")->m_strName, "碎石");
        EXPECT_TRUE(world.prompts.messages.empty());
        for (const LibMenuItem& item : picker.dlg.GridMenu().items)
            EXPECT_EQ(item.enabled, item.id == matcmd::kFind) << item.text;
        picker.dlg.OnCommand(matcmd::kReturn);
        EXPECT_EQ(picker.dlg.Result(), IPrompts::Cancel);
        EXPECT_FALSE(fs::exists(file));
        // The picker hands back the code shown last, not the one typed after.
        EXPECT_EQ(picker.dlg.m_strCode, "0400002");
    }
    // The frame's window writes the catalogue once it changed it.
    OpenWindow frame(world);
    frame.Select(world.Node("0400002"));
    frame.controls.price = "71";
    frame.dlg.OnModify();
    frame.dlg.OnCancel();
    EXPECT_TRUE(frame.dlg.m_bSaved);
    EXPECT_TRUE(fs::exists(file));
    // The map is rebuilt from the tree as it was saved.
    EXPECT_EQ(world.Node("0400002")->m_pParent, world.Node("04"));
}

TEST(FindMaterialDialog, EnterConfirmsTheTypedCodeAndExitHandsBackTheCodeShownLast)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    const std::size_t before = world.libs.m_mapMaterials.size();
    {
        CFindMaterialDlg d(world.prompts, world.libs);
        FakeControls c(d);
        d.m_pRoot = world.libs.m_pMaterialRoot.get();
        d.OnInitDialog();
        c.code = "0400007";
        // A price that is no number keeps the dialog open.
        c.price = "x";
        d.OnOK();
        EXPECT_FALSE(d.IsClosed());
        EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CMaterialWindowBase::kBadNumber});
        c.price = "0";
        d.OnOK();
        EXPECT_EQ(d.Result(), IPrompts::Ok);
        EXPECT_EQ(d.m_strCode, "0400007");
    }
    {
        CFindMaterialDlg d(world.prompts, world.libs);
        FakeControls c(d);
        d.m_pRoot = world.libs.m_pMaterialRoot.get();
        d.OnInitDialog();
        d.m_pTree->SelectItem(d.ItemOfNode(world.Node("1100002")));
        c.code = "typed";
        for (int id : {matcmd::kAdd, matcmd::kDelete, matcmd::kModify}) d.OnCommand(id);
        d.OnCommand(matcmd::kReturn);
        EXPECT_EQ(d.Result(), IPrompts::Cancel);
        EXPECT_EQ(d.m_strCode, "1100002");
    }
    EXPECT_EQ(world.libs.m_mapMaterials.size(), before);
    EXPECT_EQ(world.Node("11")->m_pChildren.size(), 6u);
}

namespace {

struct ScriptedWindows : ILibraryWindows {
    std::function<int(CFindMaterialDlg&)> find;
    std::vector<std::string> opened;
    void RunQuotaLibrary(CQuotaLibDlg&) override {}
    void RunProvQuotaLibrary(CProvQuotaLibDlg&) override {}
    void RunMaterialLibrary(CMaterialLibDlg& dlg) override
    {
        opened.push_back("material " + std::to_string(dlg.m_bSaveOnClose));
        dlg.OnInitDialog();
        dlg.OnCancel();
    }
    int RunFindMaterial(CFindMaterialDlg& dlg) override
    {
        dlg.OnInitDialog();
        return find(dlg);
    }
};

}  // namespace

TEST(FindMaterialDialog, PickMaterialCodeGivesTheCodeAndTellsHowTheDialogEnded)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    ScriptedWindows windows;
    windows.find = [&](CFindMaterialDlg& d) {
        d.m_pTree->SelectItem(d.ItemOfNode(world.Node("0400006")));
        d.OnCancel();
        return d.Result();
    };
    std::string code;
    EXPECT_FALSE(PickMaterialCode(world.libs, world.prompts, windows, &code));
    EXPECT_EQ(code, "0400006");
    windows.find = [](CFindMaterialDlg& d) {
        d.m_strCode = "0100001";
        d.OnConfirm();
        return d.Result();
    };
    EXPECT_TRUE(PickMaterialCode(world.libs, world.prompts, windows, &code));
    EXPECT_EQ(code, "0100001");

    RunMaterialLibraryCommand(world.libs, world.prompts, windows);
    EXPECT_EQ(windows.opened, std::vector<std::string>{"material 1"});
}

TEST(MaterialLibraryWindow, AfterAddTheOriginalStaysEditableAndSharedCodesAreToldBeforeTheSave)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    const fs::path file = fs::path(world.folder.Lib()) / "WNCLML.MLL";
    const std::string before = ReadBytes(file.string());
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    CCLMLO* gravel = world.Node("0400004");
    w.Select(gravel);
    d.OnAdd();
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CMaterialLibDlg::kCopyKeepsCode});
    CCLMLO* copy = w.Selected();
    ASSERT_NE(copy, gravel);

    // A price change of the original keeps its code: taken.
    world.prompts.messages.clear();
    w.Select(gravel);
    w.controls.price = "60";
    d.OnModify();
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_EQ(gravel->m_dPrice, 60);
    // Another node's code is still refused.
    w.controls.code = "0400005";
    d.OnModify();
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CLibWindowBase::kCodeTaken});

    // 返回 names the shared code, the one projects will price with (the
    // copy, last in the catalogue) and the price they will not use, and
    // asks; No stays in the window unsaved.
    world.prompts.messages.clear();
    world.prompts.yesNoAnswers = {IPrompts::No};
    d.OnCancel();
    EXPECT_FALSE(d.IsClosed());
    EXPECT_EQ(world.prompts.messages,
              std::vector<std::string>{"0400004编号重复,工程计价时用排在最后的一条(" + copy->m_strName +
                                       copy->m_strSpec + ",单价" + FormatFixed(copy->m_dPrice, 3) +
                                       "),不用排在前面的一条(单价60.000)。\n" +
                                       CMaterialLibDlg::kKeepDuplicatesQuestion});
    EXPECT_EQ(ReadBytes(file.string()), before);

    // The copy takes a code of its own: the close asks nothing more and saves.
    world.prompts.messages.clear();
    w.Select(copy);
    w.controls.code = "0400098";
    d.OnModify();
    d.OnCancel();
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_TRUE(d.m_bSaved);
    SystemLibraries fresh(world.folder.Lib(), world.folder.Supp());
    fresh.LoadAll();
    EXPECT_EQ(fresh.m_mapMaterials.at("0400004")->m_dPrice, 60);
    EXPECT_EQ(fresh.m_mapMaterials.count("0400098"), 1u);
}

// After 是 the catalogue is saved with the code held three times, and every
// project prices the material the question named as used.
TEST(MaterialLibraryWindow, AfterYesProjectsPriceTheMaterialTheDuplicateQuestionNamed)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    CCLMLO* gravel = world.Node("0400004");
    // Each copy goes right after the original: in catalogue order the
    // original (60), the second copy (70), the first copy (the old price),
    // which as the last one is used.
    double used = 0;
    for (const char* price : {"70", "60"}) {
        w.Select(gravel);
        d.OnAdd();
        if (used == 0) used = w.Selected()->m_dPrice;
        w.Select(gravel);
        w.controls.price = price;
        d.OnModify();
    }
    world.prompts.messages.clear();
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    d.OnCancel();
    ASSERT_TRUE(d.m_bSaved);
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    const std::string& question = world.prompts.messages[0];
    EXPECT_NE(question.find("单价" + FormatFixed(used, 3) + "),不用排在前面的2条(单价60.000、70.000)"),
              std::string::npos)
        << question;
    EXPECT_EQ(world.libs.m_mapMaterials.at("0400004")->m_dPrice, used);
    SystemLibraries fresh(world.folder.Lib(), world.folder.Supp());
    fresh.LoadAll();
    EXPECT_EQ(fresh.m_mapMaterials.at("0400004")->m_dPrice, used);
}

TEST(MaterialLibraryWindow, ACopiedGroupLeavesBothGroupsEditableAndIsNamedOnSaving)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CMaterialLibDlg& d = w.dlg;
    w.Select(world.libs.m_pMaterialRoot.get());
    w.Click(5);  // 04 砂石灰
    d.OnAdd();
    w.Select(world.Node("0400002"));
    ASSERT_EQ(w.Selected()->m_pParent, world.libs.m_pMaterialRoot->m_pChildren[4].get());
    world.prompts.messages.clear();
    w.controls.price = "70";
    d.OnModify();
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_EQ(w.Selected()->m_dPrice, 70);
    // Nine shared codes (the group and its eight materials), the first five named.
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    d.OnCancel();
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    const std::string& question = world.prompts.messages[0];
    EXPECT_EQ(question.rfind("04编号重复,工程计价时用排在最后的一条(", 0), 0u) << question;
    for (const char* code : {"\n0400001编号重复", "\n0400002编号重复", "\n0400003编号重复", "\n0400004编号重复"})
        EXPECT_NE(question.find(code), std::string::npos) << code;
    EXPECT_NE(question.find("\n另有4个编号重复。\n仍然保存材料库吗?"), std::string::npos) << question;
    EXPECT_TRUE(d.m_bSaved);
}

// A catalogue of two materials that the 安装 quotas, a provincial quota and a
// semi-finished product use: 00001 in three 安装 lines and one provincial
// line, 04001 in two 安装 lines and one product.
struct UsedMaterials : lib_test::SmallWorld {
    CMaterialLibDlg dlg{prompts, libs};
    FakeControls controls{dlg};
    UsedMaterials()
    {
        libs.m_pProvQuotaList.push_back(lib_test::Quota("B1", "补充", {{"00001", 1}}));
        auto product = std::make_unique<CHLO>();
        product->m_strCode = "80001";
        auto part = std::make_unique<CQDZMO>();
        part->m_strCode = "04001";
        product->m_pComponents.push_back(std::move(part));
        libs.m_pSemiFinishedLib.push_back(std::move(product));
        dlg.m_pRoot = libs.m_pMaterialRoot.get();
        dlg.OnInitDialog();
        dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem());
    }
    void Focus(int row)
    {
        dlg.m_pGrid->SetFocusCell(row, 1);
        dlg.OnRowSelected();
    }
    std::size_t Count() const { return libs.m_pMaterialRoot->m_pChildren.size(); }
};

TEST(MaterialLibraryWindow, DeletingOrRecodingAUsedMaterialSaysHowManyUseItAndNoChangesNothing)
{
    UsedMaterials w;
    const std::string deleteQuestion =
        "编号04001的材料被2条定额子目和1个半成品使用,删除后它们不再计算该材料的费用。确实要删除吗?";
    w.Focus(2);
    w.prompts.yesNoAnswers = {IPrompts::No};
    w.dlg.OnDelete();
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{deleteQuestion});
    EXPECT_EQ(w.Count(), 2u);

    w.prompts.messages.clear();
    w.Focus(1);
    w.controls.code = "00002";
    w.prompts.yesNoAnswers = {IPrompts::No};
    w.dlg.OnModify();
    EXPECT_EQ(w.prompts.messages,
              std::vector<std::string>{
                  "编号00001的材料被4条定额子目使用,修改后它们不再计算该材料的费用。确实要修改吗?"});
    EXPECT_EQ(w.libs.m_pMaterialRoot->m_pChildren[0]->m_strCode, "00001");
    // Yes goes on.
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.dlg.OnModify();
    EXPECT_EQ(w.libs.m_pMaterialRoot->m_pChildren[0]->m_strCode, "00002");

    // While a copy still bears the code nothing is lost: the plain question.
    w.prompts.messages.clear();
    w.Focus(2);
    w.dlg.OnAdd();
    w.dlg.m_pTree->SelectItem(w.dlg.m_pTree->GetRootItem());
    w.Focus(2);
    w.prompts.messages.clear();
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.dlg.OnDelete();
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CLibWindowBase::kConfirmDelete});
    EXPECT_EQ(w.Count(), 2u);
    EXPECT_EQ(w.libs.m_pMaterialRoot->m_pChildren[1]->m_strCode, "04001");
}

TEST(MaterialLibraryWindow, TheDemosScaffoldClampIsAskedAboutBeforeItGoes)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    OpenWindow w(world);
    CCLMLO* clamp = world.Node("0200009");
    ASSERT_NE(clamp, nullptr);
    w.Select(clamp);
    world.prompts.yesNoAnswers = {IPrompts::No};
    w.dlg.OnDelete();
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_EQ(world.prompts.messages[0].rfind("编号0200009的材料被", 0), 0u) << world.prompts.messages[0];
    EXPECT_NE(world.prompts.messages[0].find("条定额子目"), std::string::npos);
    EXPECT_EQ(world.Node("0200009"), clamp);
}
