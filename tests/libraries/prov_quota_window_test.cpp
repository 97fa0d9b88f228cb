// The provincial supplementary quota window: the unit-price analysis in
// library mode, the editable content grid, its saves and the maps projects use.
#include <cerrno>
#include <filesystem>
#include <functional>

#include "../grid/type_into_cell.h"
#include "lib_world.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"

using namespace lib_test;

namespace {

// Sets the parent and takes the map's raw pointer before the move, because after
// push_back(std::move(m)) the local m is null; the material root's children own the node and
// m_mapMaterials only points at it, so a second material of one code replaces the map entry while
// both stay in the tree.
void AddMaterial(SystemLibraries& libs, std::unique_ptr<CCLMLO> m)
{
    m->m_pParent = libs.m_pMaterialRoot.get();
    libs.m_mapMaterials[m->m_strCode] = m.get();
    libs.m_pMaterialRoot->m_pChildren.push_back(std::move(m));
}

// Builds a semi-finished line coded 80001 whose components each carry a code and a per-unit
// content; the analysis case below expects (1 x 10 + 0.5 x 4) x content 2 = 24 in FY2.
std::unique_ptr<CHLO> SemiLine(double content, const std::vector<std::pair<std::string, double>>& parts)
{
    auto h = std::make_unique<CHLO>();
    h->m_strCode = "80001";
    h->m_dContent = content;
    for (const auto& [code, c] : parts) {
        auto z = std::make_unique<CQDZMO>();
        z->m_strCode = code;
        z->m_dContent = c;
        h->m_pComponents.push_back(std::move(z));
    }
    return h;
}

// Field order must match the braced values of each case: the five fee units FY1 to FY5, main
// material, equipment, direct unit, unit price (ZHDJ), cement quantity and amount, as the EXPECT
// lines below pair them with the quota's fields.
struct Expect {
    double fy1, fy2, fy3, fy4, fy5, zc, sb, direct, zhdj, cement, amount;
};

TEST(ProvQuotaAnalysis, LibraryModeCases)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CQDDEO>()> make;
        Expect e;
    };
    // Material prices come from the materials registered below: R30 at 30, M10 at 10, M4 at 4,
    // MAIN at 100, EQUIP at 200, MACH5 at 5; e.g. the first case gives 1.5 x 30 = 45 labour, which
    // is also the direct unit and the unit price.
    const Case cases[] = {
        {"1.5 x 30 人工", [] { return Quota("B1", "", {{"R30", 1.5}}); },
         {45, 0, 0, 0, 0, 0, 0, 45, 45, 0, 0}},
        {"quantity 0 gives amounts 0, per-unit values in full", [] { return Quota("B1", "", {{"M10", 3}}); },
         {0, 30, 0, 0, 0, 0, 0, 30, 30, 0, 0}},
        {"semi-finished 1 x 10 + 0.5 x 4 at content 2",
         [] {
             auto q = Quota("B1", "", {});
             // Content 2 multiplies the whole component sum, so 12 per unit of the semi-finished
             // line becomes 24.
             q->m_pSubLines.push_back(SemiLine(2, {{"M10", 1}, {"M4", 0.5}}));
             return q;
         },
         {0, 24, 0, 0, 0, 0, 0, 24, 24, 0, 0}},
        {"01 counts as cement, 10 does not",
         [] {
             auto q = Quota("B1", "", {{"01001", 2}, {"10001", 3}});
             // Quantity 2 turns the per-unit material 2 x 10 + 3 x 10 = 50 into amount 100, and
             // the cement quantity 2 x 2 = 4 counts only the line coded 01001.
             q->m_strQuantityExpr = "2";
             return q;
         },
         {0, 50, 0, 0, 0, 0, 0, 50, 50, 4, 100}},
        {"主材 in FY2 and ZC, 设备 in FY2 and SB and off the profit base",
         [] {
             auto q = Quota("B1", "", {{"MAIN", 1}, {"EQUIP", 1}});
             // The nature is the line's own, as the library file gives it.
             dynamic_cast<CQDZMO&>(*q->m_pSubLines[0]).m_strNature = "主材";
             dynamic_cast<CQDZMO&>(*q->m_pSubLines[1]).m_strNature = "设备";
             // With profit base FY2 at 10 percent the expected profit is 10, that is 10 percent of
             // 300 minus the 200 of equipment; unit price 310 = direct 300 + profit 10.
             q->m_strProfitBase = "FY2";
             q->m_dProfitRate = 10;
             return q;
         },
         {0, 300, 0, 0, 10, 100, 200, 300, 310, 0, 0}},
        {"an unknown code changes no sum", [] { return Quota("B1", "", {{"R30", 1.5}, {"NONE", 7}}); },
         {45, 0, 0, 0, 0, 0, 0, 45, 45, 0, 0}},
        {"JS4 CL sees the machine cost",
         [] {
             auto q = Quota("B1", "", {{"M10", 1}, {"MACH5", 1}});
             // At manage base CL and rate 100 the expected FY4 is 5, the machine cost of MACH5, so
             // the unit price is direct 15 + 5 = 20.
             q->m_strManageBase = "CL";
             q->m_dManageRate = 100;
             return q;
         },
         {0, 10, 5, 5, 0, 0, 0, 15, 20, 0, 0}},
    };
    SmallWorld world;
    AddMaterial(world.libs, Material("R30", 30, "人工"));
    AddMaterial(world.libs, Material("M10", 10, "材料"));
    AddMaterial(world.libs, Material("M4", 4, "材料"));
    AddMaterial(world.libs, Material("01001", 10, "材料"));
    AddMaterial(world.libs, Material("10001", 10, "材料"));
    AddMaterial(world.libs, Material("MAIN", 100, "材料", "主材"));
    AddMaterial(world.libs, Material("EQUIP", 200, "材料", "设备"));
    AddMaterial(world.libs, Material("MACH5", 5, "机械"));
    // AnalyseUnitPrice is called without OnInitDialog; the dialog only needs the prompts and the
    // libraries here.
    CProvQuotaLibDlg dlg(world.prompts, world.libs);
    for (const Case& c : cases) {
        // Each case builds a fresh quota, so no result of one case carries into the next.
        auto q = c.make();
        dlg.AnalyseUnitPrice(*q);
        EXPECT_DOUBLE_EQ(q->m_dLabourUnit, c.e.fy1) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dMaterialUnit, c.e.fy2) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dMachineUnit, c.e.fy3) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dManageUnit, c.e.fy4) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dProfitUnit, c.e.fy5) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dMainMaterialUnit, c.e.zc) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dEquipmentUnit, c.e.sb) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dDirectUnit, c.e.direct) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dUnitPrice, c.e.zhdj) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dCementQuantity, c.e.cement) << c.what;
        EXPECT_DOUBLE_EQ(q->m_dAmount, c.e.amount) << c.what;
    }
    // A line the catalogue lacks keeps its fields as they were.
    auto q = Quota("B1", "", {{"NONE", 7}});
    // The line's price and category are preset so the test can see that the analysis leaves a line
    // of an unknown code untouched.
    auto* line = dynamic_cast<CQDZMO*>(q->m_pSubLines[0].get());
    line->m_dPrice = 99;
    line->m_strCategory = "人工";
    dlg.AnalyseUnitPrice(*q);
    EXPECT_EQ(line->m_dPrice, 99);
    EXPECT_EQ(line->m_strCategory, "人工");
    EXPECT_EQ(q->m_dUnitPrice, 0);
    // The variables stay in the window's own table.
    EXPECT_EQ(dlg.Variables().count("ZHDJ"), 1u);
}

// A 市政 branch with one chapter holding the provincial quotas 4B1 and 4B2.
struct ProvWorld : SmallWorld {
    ProvWorld()
    {
        // The supplementary folder must exist before any save writes WNBCDEL.LIB or WNBCDE.MLL
        // into it.
        std::filesystem::create_directories(folder.Supp());
        AddMaterial(libs, Material("R30", 30, "人工"));
        // Child 3 of the provincial catalogue is the branch Open() reaches through speciality 4;
        // the chapter node has kind 4 and each quota node kind 4 | 8.
        CMLO& branch = *libs.m_pProvQuotaCatalogue->m_pChildren[3];
        CMLO* chapter = AddChild(branch, Node("4B", "道路补充", 4));
        for (const char* code : {"4B1", "4B2"}) {
            AddChild(*chapter, Node(code, std::string("补充") + code, 4 | 8));
            auto q = Quota(code, std::string("补充") + code, {{"R30", 1}}, "市政二类");
            // Registered under its code in the map and owned by m_pProvQuotaList; each quota has
            // one R30 line of content 1, so its unit price is 30.
            libs.m_mapProvQuotas[code] = q.get();
            libs.m_pProvQuotaList.push_back(std::move(q));
        }
    }
    // Children are 4B1 then 4B2 until the window inserts a node; after an add behind 4B1 the new
    // node sits at index 1 and 4B2 moves to index 2.
    CMLO& Chapter() { return *libs.m_pProvQuotaCatalogue->m_pChildren[3]->m_pChildren[0]; }
    std::unique_ptr<CProvQuotaLibDlg> Open()
    {
        // The fields are set before OnInitDialog, which fills the grids from the branch at
        // m_pRoot; m_bSaveOnClose makes OnCancel write the files.
        auto dlg = std::make_unique<CProvQuotaLibDlg>(prompts, libs);
        dlg->m_bSaveOnClose = 1;
        dlg->m_nSpeciality = 4;
        dlg->m_pRoot = SpecialityBranch(*libs.m_pProvQuotaCatalogue, 4);
        dlg->OnInitDialog();
        return dlg;
    }
};

TEST(ProvQuotaWindow, AContentEditRepricesTheQuotaInItsListRow)
{
    ProvWorld world;
    auto dlg = world.Open();
    SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
    EXPECT_EQ(dlg->m_pListGrid->GetItemText(1, 4), "30.00");
    EXPECT_TRUE(dlg->m_pContentGrid->IsCellEditable(1, 5));
    // The text goes into the cell first and OnEndEditCell then takes the value 2, so the quota is
    // repriced at 2 x 30 = 60 in both its list row and its record.
    dlg->m_pContentGrid->SetItemText(1, 5, "2");
    dlg->m_pContentGrid->OnEndEditCell(1, 5, "2", true);
    EXPECT_EQ(dlg->m_pListGrid->GetItemText(1, 4), "60.00");
    EXPECT_EQ(world.libs.m_pProvQuotaList[0]->m_dUnitPrice, 60);
    // A code that is no material keeps the old texts, and the line drops out.
    dlg->m_pContentGrid->OnEndEditCell(1, 1, "NOPE", true);
    EXPECT_EQ(dlg->m_pContentGrid->GetItemText(1, 1), "NOPE");
    EXPECT_EQ(dlg->m_pContentGrid->GetItemText(1, 2), "材料R30");
    EXPECT_EQ(dlg->m_pListGrid->GetItemText(1, 4), "0.00");
    // The content menu's commands have no handler here.
    for (const auto& item : dlg->ContentMenu().items) EXPECT_FALSE(item.enabled) << item.text;
}

TEST(ProvQuotaWindow, ReturnWritesTheQuotasThenTheCatalogueAndProjectsFindTheChanges)
{
    ProvWorld world;
    auto dlg = world.Open();
    SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
    // OnAdd with focus on row 1 inserts a quota behind 4B1; the code, name and category set next
    // are applied by OnModify to the new row 2.
    FocusRow(*dlg, 1);
    dlg->OnAdd();
    dlg->m_strCode = "4B9";
    dlg->m_strName = "新补充";
    dlg->m_strCategory = "市政二类";
    FocusRow(*dlg, 2);
    dlg->OnModify();
    SelectNode(*dlg, world.Chapter().m_pChildren[2].get());  // 4B2
    // The Yes answers the delete question; row 3 in the list is 4B2, behind 4B1 and 4B9.
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    FocusRow(*dlg, 3);
    dlg->OnDelete();
    // OnCancel saves because of m_bSaveOnClose; the maps are checked at once, then a fresh
    // SystemLibraries reads both files from disk.
    dlg->OnCancel();
    ASSERT_TRUE(dlg->IsClosed());
    EXPECT_TRUE(world.libs.m_mapProvQuotas.count("4B9"));
    EXPECT_FALSE(world.libs.m_mapProvQuotas.count("4B2"));
    EXPECT_TRUE(world.libs.m_mapProvQuotaCatalogue.count("4B9"));

    SystemLibraries fresh(world.folder.Lib(), world.folder.Supp());
    fresh.LoadAll();
    EXPECT_EQ(fresh.m_mapProvQuotas.at("4B9")->m_strName, "新补充");
    EXPECT_FALSE(fresh.m_mapProvQuotas.count("4B2"));
    EXPECT_TRUE(fresh.m_mapProvQuotaCatalogue.count("4B9"));

    // WNBCDEL.LIB goes first: when it cannot be written, WNBCDE.MLL is left alone.
    ProvWorld blocked;
    // A directory under the library's file name makes WNBCDEL.LIB impossible to write.
    std::filesystem::create_directories(blocked.folder.Supp() + "/WNBCDEL.LIB");
    auto again = blocked.Open();
    SelectNode(*again, blocked.Chapter().m_pChildren[0].get());  // 4B1
    FocusRow(*again, 1);
    again->m_strName = "改过的名称";
    again->OnModify();
    // The Yes answers the question that follows the failed save, so the window closes unsaved.
    blocked.prompts.yesNoAnswers = {IPrompts::Yes};
    again->OnCancel();
    EXPECT_TRUE(again->IsClosed());
    // The catalogue is expected never to be written once the quota file fails; the first of the
    // two messages names WNBCDEL.LIB.
    EXPECT_FALSE(std::filesystem::exists(blocked.folder.Supp() + "/WNBCDE.MLL"));
    ASSERT_EQ(blocked.prompts.messages.size(), 2u);
    EXPECT_NE(blocked.prompts.messages[0].find("WNBCDEL.LIB"), std::string::npos);
}

std::string g_failFile;
std::string g_failStep;

int FailProvStep(const std::string& target, const char* step)
{
    // The file name after the last '/' (the whole path when there is none, since npos + 1 is 0) is
    // compared case-insensitively with g_failFile; EIO fails that step and 0 lets every other step
    // pass.
    return SameNameNoCase(target.substr(target.rfind('/') + 1), g_failFile) && g_failStep == step ? EIO : 0;
}

TEST(ProvQuotaWindow, TheQuotasAndTheirCatalogueChangeTogetherAndAFailedSaveLeavesNoEdit)
{
    const std::pair<const char*, const char*> faults[] = {
        {"WNBCDE.MLL", "stage"}, {"WNBCDE.MLL", "commit"}, {"WNBCDEL.LIB", "commit"}};
    for (const auto& [file, step] : faults) {
        const std::string what = std::string(file) + " " + step;
        ProvWorld world;
        // Both files are saved once so their bytes exist to compare after the failed save.
        ASSERT_TRUE(world.libs.SaveProvQuotaLibrary());  // both files on disk
        const std::string quotas = ReadBytes(world.folder.Supp() + "/WNBCDEL.LIB");
        const std::string catalogue = ReadBytes(world.folder.Supp() + "/WNBCDE.MLL");

        auto dlg = world.Open();
        // Without an add, 4B2 is child 1 and list row 2.
        SelectNode(*dlg, world.Chapter().m_pChildren[1].get());  // 4B2
        world.prompts.yesNoAnswers = {IPrompts::Yes};
        FocusRow(*dlg, 2);
        dlg->OnDelete();
        SelectNode(*dlg, world.Chapter().m_pChildren[0].get());  // 4B1
        dlg->m_strName = "改过的名称";
        dlg->OnModify();
        // One quota is left after the delete, with 4B1 renamed.
        ASSERT_EQ(world.libs.m_pProvQuotaList.size(), 1u) << what;

        g_failFile = file;
        g_failStep = step;
        SetSaveFaultHookForTesting(&FailProvStep);
        world.prompts.messages.clear();
        // No to the first leave-unsaved question keeps the window open; Yes to the second closes
        // it without saving.
        world.prompts.yesNoAnswers = {IPrompts::No, IPrompts::Yes};
        dlg->OnCancel();  // stays open
        EXPECT_FALSE(dlg->IsClosed()) << what;
        dlg->OnCancel();  // closes unsaved
        SetSaveFaultHookForTesting(nullptr);
        EXPECT_TRUE(dlg->IsClosed()) << what;
        EXPECT_FALSE(dlg->m_bSaved) << what;
        // Four messages are expected from the two cancels; the first names the failing file and
        // the second is the leave-unsaved question.
        ASSERT_EQ(world.prompts.messages.size(), 4u) << what;
        EXPECT_NE(world.prompts.messages[0].find(file), std::string::npos) << what << ": " << world.prompts.messages[0];
        EXPECT_EQ(world.prompts.messages[1], CLibWindowBase::kLeaveUnsaved) << what;

        // Neither file changed, and the edits are gone from what projects use.
        EXPECT_EQ(ReadBytes(world.folder.Supp() + "/WNBCDEL.LIB"), quotas) << what;
        EXPECT_EQ(ReadBytes(world.folder.Supp() + "/WNBCDE.MLL"), catalogue) << what;
        ASSERT_EQ(world.libs.m_pProvQuotaList.size(), 2u) << what;
        EXPECT_EQ(world.libs.m_mapProvQuotas.at("4B1")->m_strName, "补充4B1") << what;
        EXPECT_EQ(world.libs.m_mapProvQuotas.count("4B2"), 1u) << what;
        EXPECT_EQ(world.libs.m_mapProvQuotaCatalogue.count("4B2"), 1u) << what;
        EXPECT_EQ(world.Chapter().m_pChildren.size(), 2u) << what;
    }
}

// A line's code and content take no sign the files cannot keep: it is
// refused by name and the quota keeps its price; the line's texts write it as
// the libraries do.
TEST(ProvQuotaWindow, SignsAreRefusedInCodeAndContentWrittenOtherwiseInTexts)
{
    ProvWorld world;
    auto dlg = world.Open();
    SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
    CGridCtrl& g = *dlg->m_pContentGrid;
    // A reference to the record, so the loop can check that no refused text reached the line.
    const CQDZMO& line = *dynamic_cast<CQDZMO*>(world.libs.m_pProvQuotaList[0]->m_pSubLines[0].get());
    const struct {
        int col;
        const char* typed;
        const char* sign;
        // The expected cell text after typing: for content the text captured before the loop, and
        // for column 3 the sign written the way the libraries write it.
        std::string shown;
    } cases[] = {
        {1, "\u00D8R30", "\u00D8", "R30"},
        {5, "2\u00B2", "\u00B2", g.GetItemText(1, 5)},
        {3, "\u00D810", "\u00D8", "\u03C610"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        world.prompts.messages.clear();
        // Each typed text must give exactly one message naming the sign, leave code R30 and
        // content 1 on the line and keep the list's 30.00.
        TypeIntoCell(g, 1, c.col, c.typed);
        ASSERT_EQ(world.prompts.messages.size(), 1u);
        EXPECT_NE(world.prompts.messages[0].find(c.sign), std::string::npos) << world.prompts.messages[0];
        EXPECT_EQ(g.GetItemText(1, c.col), c.shown);
        EXPECT_EQ(line.m_strCode, "R30");
        EXPECT_EQ(line.m_dContent, 1);
        EXPECT_EQ(dlg->m_pListGrid->GetItemText(1, 4), "30.00");
    }
}

}  // namespace
