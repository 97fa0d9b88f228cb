// Texts typed into the project's tables must be ones its file can keep: what
// the file cannot keep is refused with the old text shown again, the common
// unit signs are written as the libraries write them, and after a save and a
// reopen every text reads back as the table showed it.
#include <gtest/gtest.h>

#include "../platform/temp_folder.h"
#include "view_world.h"

namespace {

using namespace view_test;

// Ends an edit as the grid view does: the editor opens on the cell, the text
// typed goes through the grid's end of edit.
void TypeThroughEditor(ViewWorld& w, int row, int col, const std::string& text)
{
    w.grid.SetFocusCell(row, col);
    ASSERT_TRUE(w.grid.OnEditCell(row, col, {}, {})) << row << "," << col;
    w.grid.EndEditing(text, GridKey::Enter);
}

struct TextCase {
    const char* typed;
    const char* kept;  // nullptr: refused, the old text stays
    const char* named;  // in the message
};

const TextCase kTexts[] = {
    {"m\u00B2", "m2", "\u00B2"},
    {"\u00D850钢管", "\u03C650钢管", "\u00D8"},
    {"\U00020000", nullptr, "U+20000"},
    {"楼\U0001F3E0", nullptr, "U+1F3E0"},
    {"A\uEF81B", nullptr, "U+EF81"},
};

TEST(TypedTexts, RefusedOrWrittenAsTheLibrariesDoAndReadBackAsShown)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    CWNBFO& earth = AddPart(w, "土方");
    CQDXMO& item = AddItem(w, earth, "010101001001", "120");
    CQDDEO& q = AddQuota(w, item, "101001", "1.2");

    // The cells of the bill and the overview that hold typed texts.
    struct Cell {
        const char* what;
        int tab;
        std::function<int()> row;
        int col;
        std::function<std::string&(CKORVANTEDoc&)> field;  // of the project given
    };
    const auto partOf = [](CKORVANTEDoc& d) -> CWNBFO& { return *d.m_pPartList[0]; };
    const auto itemOf = [&](CKORVANTEDoc& d) -> CQDXMO& { return *partOf(d).m_pBillItems[0]; };
    const auto quotaOf = [&](CKORVANTEDoc& d) -> CQDDEO& { return *itemOf(d).m_pQuotaItems[0]; };
    const std::vector<Cell> cells{
        {"part name", kTabBill, [&] { return w.Row(&earth); }, 2,
         [&](CKORVANTEDoc& d) -> std::string& { return partOf(d).m_strName; }},
        {"item name", kTabBill, [&] { return w.Row(&item); }, 2,
         [&](CKORVANTEDoc& d) -> std::string& { return itemOf(d).m_strName; }},
        {"item unit", kTabBill, [&] { return w.Row(&item); }, 3,
         [&](CKORVANTEDoc& d) -> std::string& { return itemOf(d).m_strUnit; }},
        {"quota name", kTabBill, [&] { return w.Row(&q); }, 2,
         [&](CKORVANTEDoc& d) -> std::string& { return quotaOf(d).m_strName; }},
        {"quota unit", kTabBill, [&] { return w.Row(&q); }, 3,
         [&](CKORVANTEDoc& d) -> std::string& { return quotaOf(d).m_strUnit; }},
        {"owner unit", kTabOverview, [] { return 9; }, 2,
         [](CKORVANTEDoc& d) -> std::string& { return d.m_strOwnerUnit; }},
        {"project name", kTabOverview, [] { return 1; }, 4,
         [](CKORVANTEDoc& d) -> std::string& { return d.m_strProjectName; }},
    };

    TempFolder folder;
    for (const TextCase& t : kTexts) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            SCOPED_TRACE(std::string(c.what) + " typed " + t.typed);
            w.Show(c.tab);
            const int row = c.row();
            const std::string before = c.field(w.doc);
            const std::string beforeShown = w.Text(row, c.col);
            w.prompts.messages.clear();
            TypeThroughEditor(w, row, c.col, t.typed);
            ASSERT_EQ(w.prompts.messages.size(), 1u);
            EXPECT_NE(w.prompts.messages[0].find(t.named), std::string::npos) << w.prompts.messages[0];
            if (t.kept) {
                EXPECT_EQ(c.field(w.doc), t.kept);
                EXPECT_EQ(w.Text(row, c.col), t.kept);
            } else {
                EXPECT_EQ(c.field(w.doc), before);
                EXPECT_EQ(w.Text(row, c.col), beforeShown);
            }
        }
        // Saved and opened again, every text is what the table shows.
        const std::string file = folder.File("项目.vq5");
        w.prompts.savePaths = {file};
        w.prompts.messages.clear();
        ASSERT_EQ(w.doc.SaveWithDialog(), SaveOutcome::Saved);
        EXPECT_TRUE(w.prompts.messages.empty());  // nothing the file cannot keep
        CKORVANTEDoc reread;
        reread.m_env = w.doc.m_env;
        ASSERT_TRUE(reread.OnOpenDocument(file));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            w.Show(cells[i].tab);  // the project name follows the file it was saved as
            EXPECT_EQ(cells[i].field(reread), w.Text(cells[i].row(), cells[i].col))
                << cells[i].what << " after " << t.typed;
        }
    }
}

}  // namespace
