// The page section, the column counts and widths, the orientation and a
// cover's layout keys of the report settings as an estimator may mistype them
// (full-width digits of a Chinese input method among them), each laid out
// page by page in the print font on the sample project: a table keeps its
// title block whole (title above the page text and the project line, all
// three inside it), carries its page number on every page and every row
// inside its page; a table or a cover prints no smaller than half the size
// the shipped settings give, a cover's texts whole on its page; a value given
// way prints as shipped; and every value that cannot be used as it stands is
// said once, naming the value and the value used.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../../tools/print_reports/headless_project.h"
#include "../grid/recording_painter.h"
#include "../platform/temp_folder.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "print_font_painter.h"
#include "reports/print_master.h"
#include "reports/report_settings.h"
#include "widgets_app.h"

namespace {

// A text as a page places it, measured in the font selected for it.
struct Placed {
    GridRect rect;
    std::string text;
    unsigned format = 0;
    int advance = 0;
    int height = 0;
};

// Lays pages out as the printer does, on A4, and keeps every single-line text
// of each page.
class PagePainter : public PrintFontPainter {
public:
    explicit PagePainter(bool portrait) : PrintFontPainter(A4Page(portrait)) {}
    void DrawText(const GridRect& rect, const std::string& text, unsigned format, GridColour) override
    {
        if (text.empty() || !(format & DT_SINGLELINE)) return;
        placed.push_back({rect, text, format, Metrics().horizontalAdvance(QString::fromStdString(text)),
                          Metrics().height()});
    }

    std::vector<Placed> placed;
};

// Every page of the report shown, as printed.
struct Printed {
    std::vector<std::vector<Placed>> pages;
    GridPageLayout layout;
};

Printed PrintShown(CReportGrid& grid)
{
    Printed out;
    PagePainter dc(grid.m_bPortrait != 0);
    PrintEveryPage(grid, dc, [&](int) {
        out.pages.push_back(std::move(dc.placed));
        dc.placed.clear();
    });
    out.layout = grid.GetPrintLayout();
    return out;
}

// The sample project, opened once: the cases change only the settings file.
HeadlessProject& Sample()
{
    static HeadlessProject* p = [] {
        auto* project = new HeadlessProject;
        std::string error;
        EXPECT_TRUE(project->Open(KV_DEMO_DIR, JoinPath(KV_DEMO_DIR, "示例工程(清单计价).vq5"), "", &error)) << error;
        return project;
    }();
    return *p;
}

const std::string& ShippedIni()
{
    static const std::string path = JoinPath(KV_DEMO_DIR, "报表设置.ini");
    return path;
}

// The shipped file's text (UTF-8).
std::string ShippedText()
{
    std::ifstream in(ShippedIni(), std::ios::binary);
    return GbkToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A settings file's text with `key` of `section` set to `value`, or taken out
// when value is null.
std::string WithKey(const std::string& text, const std::string& section, const std::string& key, const char* value)
{
    std::string out, current;
    bool done = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        std::string bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
        if (!bare.empty() && bare.front() == '[') {
            if (current == section && !done && value) out += key + "=" + value + "\r\n";
            done = done || current == section;
            current = bare.substr(1, bare.find(']') - 1);
        } else if (current == section && bare.rfind(key + "=", 0) == 0) {
            if (value) out += key + "=" + value + "\r\n";
            done = true;
            continue;
        }
        out += line;
    }
    if (!done && value) out += "\r\n[" + section + "]\r\n" + key + "=" + value + "\r\n";
    return out;
}

struct PageCase {
    const char* what;
    int id;                     // the report printed
    std::string section, key;   // the key changed
    const char* value;          // null: taken out
    std::vector<std::string> said;  // what is said, one message each
    bool asShipped = false;     // prints exactly as the shipped settings
};

const char* const kPage = "页面";

// The bands with the values an estimator may leave: missing (read as
// installed, said), 0, negative, no number, at the bound and beyond it.
const PageCase kCases[] = {
    {"顶部 missing", 103, kPage, "顶部", nullptr, {"[页面]没有顶部,按安装时的顶部=4使用."}, true},
    {"顶部 of 0", 103, kPage, "顶部", "0", {}},
    // A negative band, or an empty one, gives the shipped band.
    {"顶部 negative", 103, kPage, "顶部", "-4", {"[页面]的顶部=-4小于0,按4使用."}, true},
    {"顶部 negative in full-width forms", 102, kPage, "顶部", "－４", {"[页面]的顶部=－４小于0,按4使用."}, true},
    {"顶部 left empty", 102, kPage, "顶部", "", {"[页面]的顶部=不是整数,按4使用."}, true},
    {"顶部 of abc", 103, kPage, "顶部", "abc", {"[页面]的顶部=abc不是整数,按4使用."}},
    {"顶部 at its bound", 103, kPage, "顶部", "100", {"[页面]的顶部=100使页面放不下一行,按4使用."}},
    {"顶部 beyond its bound", 103, kPage, "顶部", "101", {"[页面]的顶部=101大于100,按4使用."}},
    {"底部 missing", 103, kPage, "底部", nullptr, {"[页面]没有底部,按安装时的底部=3使用."}, true},
    {"底部 of 0", 103, kPage, "底部", "0", {}},
    {"底部 negative", 103, kPage, "底部", "-1", {"[页面]的底部=-1小于0,按3使用."}, true},
    {"底部 left empty", 103, kPage, "底部", "", {"[页面]的底部=不是整数,按3使用."}, true},
    {"底部 of 十", 103, kPage, "底部", "十", {"[页面]的底部=十不是整数,按3使用."}},
    {"底部 at its bound", 103, kPage, "底部", "100", {"[页面]的底部=100使页面放不下一行,按3使用."}},
    {"底部 beyond its bound", 103, kPage, "底部", "2147483648", {"[页面]的底部=2147483648大于100,按3使用."}},
    {"左边 missing", 101, kPage, "左边", nullptr, {"[页面]没有左边,按安装时的左边=3使用."}, true},
    {"左边 of 0", 101, kPage, "左边", "0", {}},
    {"左边 negative", 101, kPage, "左边", "-3", {"[页面]的左边=-3小于0,按3使用."}, true},
    {"左边 of 1e3", 101, kPage, "左边", "1e3", {"[页面]的左边=1e3不是整数,按3使用."}},
    {"左边 at its bound", 101, kPage, "左边", "100", {}},
    {"左边 beyond its bound", 101, kPage, "左边", "1000", {"[页面]的左边=1000大于100,按3使用."}},
    {"右边 missing", 101, kPage, "右边", nullptr, {"[页面]没有右边,按安装时的右边=3使用."}, true},
    {"右边 of 0", 101, kPage, "右边", "0", {}},
    {"右边 negative", 101, kPage, "右边", "-9", {"[页面]的右边=-9小于0,按3使用."}, true},
    {"右边 of \"5 mm\"", 101, kPage, "右边", "\"5 mm\"", {"[页面]的右边=5 mm不是整数,按3使用."}},
    {"右边 at its bound", 114, kPage, "右边", "100", {}},
    {"右边 beyond its bound", 114, kPage, "右边", "101", {"[页面]的右边=101大于100,按3使用."}},
    {"标题 missing", 103, kPage, "标题", nullptr, {"[页面]没有标题,按安装时的标题=6使用."}, true},
    {"标题 of 0", 103, kPage, "标题", "0", {"[页面]的标题=0使标题栏放不下标题和页码,按6使用."}},
    {"标题 of 1", 101, kPage, "标题", "1", {"[页面]的标题=1使标题栏放不下标题和页码,按6使用."}},
    {"标题 of 2", 114, kPage, "标题", "2", {"[页面]的标题=2使标题栏放不下标题和页码,按6使用."}},
    {"标题 negative", 103, kPage, "标题", "-6", {"[页面]的标题=-6小于0,按6使用."}, true},
    {"标题 left empty", 101, kPage, "标题", "", {"[页面]的标题=不是整数,按6使用."}, true},
    // A cover has no title block: its 标题 is none of its business.
    {"标题 of abc on a cover", 1, kPage, "标题", "abc", {}, true},
    {"标题 left empty on a cover", 3, kPage, "标题", "", {}, true},
    {"标题 negative on a cover", 4, kPage, "标题", "-6", {}, true},
    {"标题 of abc", 103, kPage, "标题", "abc", {"[页面]的标题=abc不是整数,按6使用."}},
    {"标题 of 0x10", 101, kPage, "标题", "0x10", {"[页面]的标题=0x10不是整数,按6使用."}},
    {"标题 at its bound", 103, kPage, "标题", "100", {"[页面]的标题=100使页面放不下一行,按6使用."}},
    {"标题 beyond its bound", 103, kPage, "标题", "1000", {"[页面]的标题=1000大于100,按6使用."}},
    // A table's column counts.
    // A missing count reads as installed, said.
    {"a table's 列数 missing", 101, "WN101", "列数", nullptr, {"[WN101]没有列数,按安装时的列数=7使用."}, true},
    {"another table's 列数 missing", 103, "WN103", "列数", nullptr, {"[WN103]没有列数,按安装时的列数=13使用."}, true},
    {"a table's 列数 left empty", 101, "WN101", "列数", "", {"[WN101]的列数=不是整数,按7使用."}, true},
    {"a table's 列数 of 0", 101, "WN101", "列数", "0", {"[WN101]的列数=0小于1,按7使用."}},
    {"a table's 列数 negative", 103, "WN103", "列数", "-13", {"[WN103]的列数=-13小于1,按13使用."}},
    {"a table's 列数 of 八", 101, "WN101", "列数", "八", {"[WN101]的列数=八不是整数,按7使用."}},
    {"a table's 列数 of 3", 101, "WN101", "列数", "3", {}},
    {"a table's 列数 one above its own", 101, "WN101", "列数", "8", {"[WN101]的列数=8多于报表的7列,按7使用."}},
    {"a table's 列数 of 1000", 103, "WN103", "列数", "1000", {"[WN103]的列数=1000多于报表的13列,按13使用."}},
    // A cover's.
    {"a cover's 列数 missing", 1, "WN001", "列数", nullptr, {"[WN001]没有列数,按安装时的列数=8使用."}, true},
    {"a cover's 列数 of 0", 2, "WN002", "列数", "0", {"[WN002]的列数=0小于1,按8使用."}},
    {"a cover's 列数 of abc", 3, "WN003", "列数", "abc", {"[WN003]的列数=abc不是整数,按8使用."}},
    {"a cover's 列数 of 4", 4, "WN004", "列数", "4", {"[WN004]的列数=4使页面放不下封面,按8使用."}},
    {"a cover's 列数 of 9", 1, "WN001", "列数", "9", {"[WN001]的列数=9多于封面所需,按8使用."}},
    {"a cover's 列数 of 40", 4, "WN004", "列数", "40", {"[WN004]的列数=40多于封面所需,按8使用."}},
    {"a cover's 列数 of 100", 1, "WN001", "列数", "100", {"[WN001]的列数=100多于封面所需,按8使用."}},
    {"a cover's 列数 of 1000", 2, "WN002", "列数", "1000", {"[WN002]的列数=1000大于100,按8使用."}},
    // Full-width digits and signs and the ideographic space read as ASCII.
    {"a width in full-width digits", 101, "WN101", "列2", "２２０", {}, true},
    {"顶部 after an ideographic space", 103, kPage, "顶部", "　４", {}, true},
    {"左边 with a full-width sign", 101, kPage, "左边", "＋３", {}, true},
    {"a table's 列数 in full-width digits", 104, "WN104", "列数", "１７", {}, true},
    {"纵向 of a full-width 0", 101, "WN101", "纵向", "０", {}},
    // A width that is no number prints in the shipped width; one that would
    // bring the glyphs below half their shipped size prints in it too.
    {"a width of abc", 101, "WN101", "列2", "abc", {"[WN101]的列2=abc不是整数,按220使用."}, true},
    {"a width of 二百二", 103, "WN103", "列2", "二百二", {"[WN103]的列2=二百二不是整数,按180使用."}, true},
    {"a width legible at 900", 101, "WN101", "列2", "900", {}},
    {"a width of 2200", 101, "WN101", "列2", "2200", {"[WN101]的列2=2200使页面上的字小于正常的一半,按220使用."}, true},
    {"a width of 5000", 104, "WN104", "列5", "5000", {"[WN104]的列5=5000使页面上的字小于正常的一半,按130使用."},
     true},
    // One beyond the bound, below 0, left empty or too narrow for a character
    // prints in the shipped width, said once; one read as meant prints as it.
    {"a width of 99999", 101, "WN101", "列2", "99999", {"[WN101]的列2=99999大于5000,按220使用."}, true},
    {"a width left empty", 101, "WN101", "列2", "", {"[WN101]的列2=不是整数,按220使用."}, true},
    {"a width of 0", 101, "WN101", "列2", "0", {"[WN101]的列2=0容不下一个字,按220使用."}, true},
    {"a width of a full-width 5", 102, "WN102", "列2", "５", {"[WN102]的列2=５容不下一个字,按220使用."}, true},
    {"a width of 17", 101, "WN101", "列3", "17", {"[WN101]的列3=17容不下一个字,按60使用."}, true},
    {"a width of 5.5", 101, "WN101", "列2", "5.5", {"[WN101]的列2=5.5不是整数且容不下一个字,按220使用."}, true},
    {"a width of -50", 101, "WN101", "列2", "-50", {"[WN101]的列2=-50小于0,按220使用."}, true},
    {"a width of full-width -50", 101, "WN101", "列2", "－５０", {"[WN101]的列2=－５０小于0,按220使用."}, true},
    {"a width of 36, a character's and its …", 101, "WN101", "列0", "36", {}},
    {"a width of 31, a character's without its …", 101, "WN101", "列0", "31", {"[WN101]的列0=31容不下一个字,按40使用."},
     true},
    // One value, one message: what was written and what is used.
    {"a width of 2200.5", 101, "WN101", "列2", "2200.5",
     {"[WN101]的列2=2200.5不是整数且使页面上的字小于正常的一半,按220使用."}, true},
    {"a width of 2200px", 101, "WN101", "列2", "2200px",
     {"[WN101]的列2=2200px不是整数且使页面上的字小于正常的一半,按220使用."}, true},
    {"a width of 3000.0", 104, "WN104", "列5", "3000.0",
     {"[WN104]的列5=3000.0不是整数且使页面上的字小于正常的一半,按130使用."}, true},
    {"a width of ５０００", 104, "WN104", "列5", "５０００",
     {"[WN104]的列5=５０００使页面上的字小于正常的一半,按130使用."}, true},
    {"a width of 220.5", 101, "WN101", "列2", "220.5", {"[WN101]的列2=220.5不是整数,按220使用."}, true},
    // A width left out takes the installed one, said once for the section.
    {"a width missing", 101, "WN101", "列2", nullptr, {"[WN101]没有列2,按220使用."}, true},
    {"the risk-fee column's width missing", 104, "WN104", "列13", nullptr, {"[WN104]没有列13,按70使用."}, true},
    {"a width of +220", 101, "WN101", "列2", "+220", {}, true},
    {"a width of ＋２２０", 101, "WN101", "列2", "＋２２０", {}, true},
    {"a width of 0220", 101, "WN101", "列2", "0220", {}, true},
    // The risk-fee column alone takes 0 (shown, 70 wide); too narrow for a
    // character it prints as shipped too.
    {"the risk-fee column's 0", 103, "WN103", "列10", "0", {}, true},
    {"the risk-fee column's 5", 104, "WN104", "列13", "5", {"[WN104]的列13=5容不下一个字,按70使用."}, true},
    {"纵向 left empty", 101, "WN101", "纵向", "", {"[WN101]的纵向=不是整数,按1使用."}, true},
    // 纵向 that is no number: the report's shipped orientation.
    {"纵向 of abc", 101, "WN101", "纵向", "abc", {"[WN101]的纵向=abc不是整数,按1使用."}, true},
    {"纵向 of 横", 103, "WN103", "纵向", "横", {"[WN103]的纵向=横不是整数,按0使用."}, true},
    // A band that leaves rows, but fewer than half the shipped bands leave.
    {"顶部 of 45 on a table", 101, kPage, "顶部", "45", {"[页面]的顶部=45使页面上的行少于正常的一半,按4使用."}, true},
    {"顶部 of 45 on a landscape table", 103, kPage, "顶部", "45",
     {"[页面]的顶部=45使页面上的行少于正常的一半,按4使用."}, true},
    {"顶部 of 45 on a cover", 1, kPage, "顶部", "45", {"[页面]的顶部=45使页面放不下一行,按4使用."}, true},
    // A cover's element off its page, or its texts cut, takes its shipped
    // position or size.
    {"a cover's 工程Y of 3000", 1, "WN001", "工程Y", "3000", {"[WN001]的工程Y=3000使封面上的文字印不全,按130使用."},
     true},
    {"a cover's 标题Y of 0", 1, "WN001", "标题Y", "0", {"[WN001]的标题Y=0使封面上的文字印不全,按230使用."}, true},
    {"a cover's 工程S of 200", 1, "WN001", "工程S", "200", {"[WN001]的工程S=200使封面上的文字印不全,按16使用."},
     true},
    {"a cover's 标题S of 200", 2, "WN002", "标题S", "200", {"[WN002]的标题S=200使封面上的文字印不全,按26使用."},
     true},
    {"a cover's 投标人R off the page", 3, "WN003", "投标人R", "5000",
     {"[WN003]的投标人R=5000使封面上的文字印不全,按480使用."}, true},
    {"a cover's 工程Y that leaves the title no room", 1, "WN001", "工程Y", "200",
     {"[WN001]的工程Y=200使封面上的文字印不全,按130使用."}, true},
    {"a cover's 编制时间Y below the page", 4, "WN004", "编制时间Y", "2000",
     {"[WN004]的编制时间Y=2000使封面上的文字印不全,按745使用."}, true},
    {"a cover's 编制时间Y lower down", 4, "WN004", "编制时间Y", "820", {}},
    {"a cover's 外边 of abc", 1, "WN001", "外边", "abc", {"[WN001]的外边=abc不是整数,按1使用."}, true},
    {"a cover's 标题B of 是", 3, "WN003", "标题B", "是", {"[WN003]的标题B=是不是整数,按1使用."}, true},
    {"a cover's 工程S in full-width digits", 2, "WN002", "工程S", "１６", {}, true},
};

// The title block of a page: the title over the page text and the project
// line, each inside the block, the two lower ones side by side.
void CheckTitleBlock(const std::vector<Placed>& page, const GridRect& block, int pageNo, int pages)
{
    std::vector<const Placed*> inBlock;
    for (const Placed& t : page)
        if (t.rect == block || (t.rect.top == block.top && t.rect.left == block.left && t.rect.right == block.right))
            inBlock.push_back(&t);
    ASSERT_EQ(inBlock.size(), 3u) << "page " << pageNo;
    const Placed* title = nullptr;
    const Placed* left = nullptr;
    const Placed* right = nullptr;
    for (const Placed* t : inBlock) {
        if (t->format & DT_VCENTER) title = t;
        else if (t->format & DT_RIGHT) right = t;
        else left = t;
    }
    ASSERT_TRUE(title && left && right) << "page " << pageNo;
    EXPECT_EQ(right->text, "第" + std::to_string(pageNo) + "页 共" + std::to_string(pages) + "页");
    EXPECT_EQ(left->text.rfind("工程名称:", 0), 0u) << left->text;
    for (const Placed* t : inBlock) {
        EXPECT_LE(t->advance, t->rect.Width()) << "page " << pageNo << ": " << t->text;
        EXPECT_LE(t->height, t->rect.Height()) << "page " << pageNo << ": " << t->text;
    }
    EXPECT_LE(left->advance + right->advance, block.Width()) << "page " << pageNo;
    // The title, centred in its part, ends above the lower texts.
    const int titleBottom = title->rect.top + (title->rect.Height() - title->height + 1) / 2 + title->height;
    EXPECT_LE(titleBottom, block.bottom - std::max(left->height, right->height)) << "page " << pageNo;
}

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.what; }

class ReportPageSettings : public ::testing::TestWithParam<PageCase> {};

TEST_P(ReportPageSettings, PrintWholeAndLegibleSayingEachValueOnce)
{
    App();
    const PageCase& c = GetParam();
    HeadlessProject& p = Sample();
    ASSERT_TRUE(p.doc.m_pPartList.size() > 0);

    // As shipped, for the size the glyphs keep.
    p.app.m_strReportIniPath = ShippedIni();
    CPrintMaster shipped(&p.app, &p.doc, &p.calc);
    shipped.ShowSelectedReport(c.id);
    const Printed asShipped = PrintShown(shipped.m_grid);
    ASSERT_TRUE(shipped.TakeSettingsMessages().empty());

    TempFolder dir;
    dir.Write("报表设置.ini", Utf8ToGbk(WithKey(ShippedText(), c.section, c.key, c.value)));
    p.app.m_strReportIniPath = dir.File("报表设置.ini");
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    master.ShowSelectedReport(c.id);
    CReportGrid& grid = master.m_grid;
    const Printed printed = PrintShown(grid);
    const GridPageLayout& L = printed.layout;

    // One message for each value, naming it and what was used instead.
    const std::vector<std::string> said = master.TakeSettingsMessages();
    EXPECT_EQ(said.size(), c.said.size());
    for (const std::string& expected : c.said) {
        int matching = 0;
        for (const std::string& message : said) matching += message.find(expected) != std::string::npos;
        EXPECT_EQ(matching, 1) << expected;
    }
    for (const std::string& message : said) EXPECT_EQ(message.rfind("报表设置文件报表设置.ini中[", 0), 0u) << message;

    // Glyphs no smaller than half their shipped size: the logical page, which
    // fills the paper's width, at most twice as wide.
    EXPECT_LE(L.Wp, 2 * asShipped.layout.Wp) << L.Wp << " against " << asShipped.layout.Wp;
    if (c.asShipped) {
        // Every page as the shipped settings print it, each text in its place.
        EXPECT_EQ(L.Wp, asShipped.layout.Wp);
        EXPECT_EQ(L.Hp, asShipped.layout.Hp);
        ASSERT_EQ(printed.pages.size(), asShipped.pages.size());
        for (std::size_t page = 0; page < printed.pages.size(); ++page) {
            const std::vector<Placed>& texts = printed.pages[page];
            const std::vector<Placed>& shippedTexts = asShipped.pages[page];
            ASSERT_EQ(texts.size(), shippedTexts.size()) << "page " << page + 1;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(texts[i].text, shippedTexts[i].text) << "page " << page + 1;
                EXPECT_EQ(texts[i].rect, shippedTexts[i].rect) << texts[i].text;
                EXPECT_EQ(texts[i].height, shippedTexts[i].height) << texts[i].text;
            }
        }
    }

    if (IsCoverReport(c.id)) {
        // The cover's texts, every one whole and inside its page.
        ASSERT_EQ(printed.pages.size(), 1u);
        std::multiset<std::string> texts, shippedTexts;
        const GridPrintMargins& m = L.margins;
        const GridRect page{0, 0, L.Wp - (m.left + m.right) * L.cw, L.Hp - (m.header + m.footer) * L.ch};
        for (const Placed& t : printed.pages[0]) {
            texts.insert(t.text);
            EXPECT_LE(t.advance, t.rect.Width()) << t.text;
            EXPECT_LE(t.height, t.rect.Height()) << t.text;
            EXPECT_GE(t.rect.left, page.left) << t.text;
            EXPECT_GE(t.rect.top, page.top) << t.text;
            EXPECT_LE(t.rect.right, page.right) << t.text;
            EXPECT_LE(t.rect.bottom, page.bottom) << t.text;
        }
        for (const Placed& t : asShipped.pages[0]) shippedTexts.insert(t.text);
        EXPECT_EQ(texts, shippedTexts);
    } else {
        // Every page: its title block whole with its page number; every row
        // once, inside the page above its footer band.
        const int pages = static_cast<int>(printed.pages.size());
        ASSERT_GE(pages, 1);
        const int rowsBottom = L.Hp - L.margins.footer * L.ch;
        EXPECT_EQ(L.RowsBottom(), rowsBottom);
        std::multiset<std::string> numbers;
        for (int page = 1; page <= pages; ++page) {
            const std::vector<Placed>& texts = printed.pages[static_cast<std::size_t>(page - 1)];
            CheckTitleBlock(texts, L.TitleRect(), page, pages);
            for (const Placed& t : texts) {
                // The running numbers, in the first column under the headings.
                if (t.rect.left >= grid.GetColumnWidth(0) || t.rect.top < L.RowsTop()) continue;
                numbers.insert(t.text);
                EXPECT_LE(t.rect.bottom, rowsBottom) << "page " << page << ": row " << t.text;
            }
        }
        for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
            EXPECT_EQ(numbers.count(grid.GetItemText(r, 0)), 1u) << "row " << r;
    }

    // Printed again: nothing more to say.
    master.ShowSelectedReport(c.id);
    PrintShown(grid);
    EXPECT_TRUE(master.TakeSettingsMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, ReportPageSettings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Side bands that together shrink a table below half its shipped size: the
// larger is set back first, and only as many as that takes, each said once.
TEST(ReportPageSettingsSides, BothSideBandsAtTheirBoundSetBackTheFirst)
{
    App();
    HeadlessProject& p = Sample();
    TempFolder dir;
    dir.Write("报表设置.ini", Utf8ToGbk(WithKey(WithKey(ShippedText(), kPage, "左边", "100"), kPage, "右边", "100")));
    p.app.m_strReportIniPath = dir.File("报表设置.ini");
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    master.ShowSelectedReport(101);
    const Printed printed = PrintShown(master.m_grid);
    const std::vector<std::string> said = master.TakeSettingsMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("[页面]的左边=100使页面上的字小于正常的一半,按3使用."), std::string::npos) << said[0];
    EXPECT_EQ(printed.layout.margins.left, kShippedLeftBand);
    EXPECT_EQ(printed.layout.margins.right, 100);
}

// A band of 页面 is one value for every report: printing all twenty says it
// once, and the covers, which have no title block, say nothing of 标题.
TEST(ReportPageSettingsAll, ABandIsSaidOnceForEveryReport)
{
    App();
    HeadlessProject& p = Sample();
    struct Case {
        const char* key;
        const char* value;
        const char* said;  // null: nothing
    };
    const Case cases[] = {
        {"标题", "abc", "[页面]的标题=abc不是整数,按6使用."},
        {"顶部", "－４", "[页面]的顶部=－４小于0,按4使用."},
        {"底部", "", "[页面]的底部=不是整数,按3使用."},
        {"标题", "6", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        TempFolder dir;
        dir.Write("报表设置.ini", Utf8ToGbk(WithKey(ShippedText(), kPage, c.key, c.value)));
        p.app.m_strReportIniPath = dir.File("报表设置.ini");
        CPrintMaster master(&p.app, &p.doc, &p.calc);
        std::vector<std::string> said;
        for (int id : master.m_arrReportIds) {
            master.ShowSelectedReport(id);
            PrintShown(master.m_grid);
            for (std::string& message : master.TakeSettingsMessages()) said.push_back(std::move(message));
        }
        ASSERT_EQ(said.size(), c.said ? 1u : 0u);
        if (c.said) {
            EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        }
    }
    p.app.m_strReportIniPath = ShippedIni();
}

}  // namespace
