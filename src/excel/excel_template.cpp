/*
 * Builds the export's blank workbook from a line-based text template. Each "sheet" line opens a
 * new sheet; the width, page, height and cell lines after it style that sheet, and cell lines may
 * merge a block and give its top-left cell a text. LoadExcelTemplate reads the file up to a size
 * limit, converts it from GBK to UTF-8 and hands it to ParseExcelTemplate. Any bad line stops the
 * parse with a message naming the file and line. Cell lines are held to per-block and overall cell
 * counts, and the template must define at least kExcelSheetCount sheets.
 */
#include "excel/excel_template.h"

#include <set>
#include <sstream>
#include <vector>

#include "platform/file_read.h"
#include "platform/text.h"

namespace {

// What one line of a template may style: titles, headings and cover labels
// take a few thousand cells in all; a block beyond this is a damaged line, not
// a heading (A1:XFD1048576 alone would be 1.7 x 10^10 cells).
constexpr long long kMaxTemplateBlockCells = 100000;
// What the lines of a template may style together, so that many large blocks
// cannot keep the export busy either.
constexpr long long kMaxTemplateCells = 10 * kMaxTemplateBlockCells;
// No template is anywhere near this long.
constexpr std::size_t kMaxTemplateBytes = std::size_t(16) << 20;

// There is always at least one field, and empty fields are kept: "cell\tB2\tplain\t" gives four
// fields, the last one empty.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// "B2" gives a single-cell range and "B2:D4" a block. A block whose second corner lies above or
// left of the first is rejected.
bool ParseBlock(const std::string& text, XlsRange* range)
{
    const std::size_t colon = text.find(':');
    const std::string first = text.substr(0, colon);
    const std::string last = colon == std::string::npos ? first : text.substr(colon + 1);
    return ParseCellAddress(first, &range->row1, &range->col1) &&
           ParseCellAddress(last, &range->row2, &range->col2) && range->row1 <= range->row2 &&
           range->col1 <= range->col2;
}

// "C" or "C:F".
bool ParseColumns(const std::string& text, int* first, int* last)
{
    const std::size_t colon = text.find(':');
    const std::string a = text.substr(0, colon);
    const std::string b = colon == std::string::npos ? a : text.substr(colon + 1);
    // Appending "1" lets the cell parser read a bare column letter; the row it yields is
    // discarded.
    int row = 0;
    return ParseCellAddress(a + "1", &row, first) && ParseCellAddress(b + "1", &row, last) && *first <= *last;
}

// A whole number or a number with a fraction, 0 < value <= limit.
bool ParseSize(const std::string& text, double limit, double* value)
{
    // At most eight characters of digits with at most one point. For example, "12.75" gives 12
    // from the whole digits, then adds .7 and .05. A second point, a sign or "." alone, which
    // gives 0, fails.
    if (text.empty() || text.size() > 8) return false;
    double v = 0, scale = 0;
    for (char ch : text) {
        if (ch == '.' && scale == 0) {
            scale = 1;
        } else if (ch >= '0' && ch <= '9') {
            if (scale != 0) {
                scale /= 10;
                v += (ch - '0') * scale;
            } else {
                v = v * 10 + (ch - '0');
            }
        } else {
            return false;
        }
    }
    *value = v;
    return v > 0 && v <= limit;
}

bool LookByName(const std::string& name, XlsStyle* style)
{
    XlsStyle s;
    // Every look centres vertically; the names only add boldness, size, border, wrapping or a
    // horizontal alignment.
    s.vAlign = XlsVAlign::Centre;
    if (name == "plain") {
    } else if (name == "bold") {
        s.bold = true;
    } else if (name == "title") {
        s.bold = true;
        s.fontSize = 18;
        s.hAlign = XlsAlign::Centre;
    } else if (name == "caption") {
        s.bold = true;
        s.fontSize = 12;
        s.hAlign = XlsAlign::Centre;
    } else if (name == "heading") {
        s.bold = true;
        s.border = true;
        s.wrap = true;
        s.hAlign = XlsAlign::Centre;
    } else if (name == "left") {
        s.hAlign = XlsAlign::Left;
    } else if (name == "centre") {
        s.hAlign = XlsAlign::Centre;
    } else if (name == "right") {
        s.hAlign = XlsAlign::Right;
    } else {
        return false;
    }
    *style = s;
    return true;
}

// Names a spreadsheet accepts for a sheet: 1 to 31 characters, none of []:*?/\,
// not beginning or ending with an apostrophe.
bool ValidSheetName(const std::string& name)
{
    if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
    std::size_t chars = 0;
    for (unsigned char ch : name) {
        // Only bytes that do not continue a UTF-8 sequence are counted, so the 31 limit is on
        // characters: a Chinese name takes three bytes per character.
        if ((ch & 0xC0) != 0x80) ++chars;
        if (ch < 0x20 || std::string_view("[]:*?/\\").find(static_cast<char>(ch)) != std::string_view::npos)
            return false;
    }
    return chars <= 31;
}

}  // namespace

bool ParseExcelTemplate(const std::string& text, const std::string& name, XlsWorkbook& book, std::string* error)
{
    // The line number and reason go into the message; the function returns false so callers can
    // simply return its result.
    auto fail = [&](int line, const std::string& why) {
        if (error) *error = "Excel模板文件" + name + "第" + std::to_string(line) + "行有误(" + why + "),不能创建Excel文件.";
        return false;
    };
    std::istringstream in(text);
    std::string line;
    int number = 0;
    XlsSheet* sheet = nullptr;
    std::set<std::string> names;
    long long cells = 0;  // styled by the lines so far
    // The line with the largest block so far: what a template that styles too
    // much in all is told to mend.
    int largestLine = 0;
    long long largestCells = 0;
    std::string largestBlock;
    while (std::getline(in, line)) {
        ++number;
        // Lines ending in CR LF are read as if they ended in LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string> f = SplitTabs(line);
        // f[0] exists because SplitTabs always yields at least one field.
        const std::string& directive = f[0];
        if (directive == "sheet") {
            // Sheet names must be unique; the set holds every name used so far.
            if (f.size() != 2 || !ValidSheetName(f[1]) || !names.insert(f[1]).second)
                return fail(number, "sheet");
            sheet = &book.AddSheet(f[1]);
            continue;
        }
        // Only a "sheet" line may come before the first sheet is opened.
        if (!sheet) return fail(number, "sheet");
        if (directive == "width") {
            int first = 0, last = 0;
            double width = 0;
            if (f.size() != 3 || !ParseColumns(f[1], &first, &last) || !ParseSize(f[2], 255, &width))
                return fail(number, "width");
            for (int c = first; c <= last; ++c) sheet->SetColumnWidth(c, width);
        } else if (directive == "page") {
            if (f.size() != 2 || (f[1] != "landscape" && f[1] != "portrait")) return fail(number, "page");
            sheet->SetLandscape(f[1] == "landscape");
        } else if (directive == "height") {
            int row = 0, col = 0;
            double height = 0;
            // The row is parsed by prefixing column A to it; the column result is ignored. 409 is
            // the largest height accepted.
            if (f.size() != 3 || !ParseCellAddress("A" + f[1], &row, &col) || !ParseSize(f[2], 409, &height))
                return fail(number, "height");
            sheet->SetRowHeight(row, height);
        } else if (directive == "cell") {
            XlsRange block;
            XlsStyle look;
            if (f.size() != 4 || !ParseBlock(f[1], &block) || !LookByName(f[2], &look))
                return fail(number, "cell");
            // Widened to long long before multiplying, so a huge block cannot overflow the count.
            const long long blockCells =
                static_cast<long long>(block.row2 - block.row1 + 1) * (block.col2 - block.col1 + 1);
            if (blockCells > kMaxTemplateBlockCells)
                return fail(number, "cell " + f[1] + " 超出模板可设置的单元格数");
            // The largest block so far is remembered so that an overall overflow is reported at
            // the line most worth shrinking, which need not be the current one.
            if (blockCells > largestCells) {
                largestLine = number;
                largestCells = blockCells;
                largestBlock = f[1];
            }
            cells += blockCells;
            if (cells > kMaxTemplateCells)
                return fail(largestLine, "cell " + largestBlock + " 使模板设置的单元格超过" +
                                             std::to_string(kMaxTemplateCells) + "个");
            if (!block.Single()) sheet->Merge(block);
            for (int r = block.row1; r <= block.row2; ++r)
                for (int c = block.col1; c <= block.col2; ++c) sheet->SetStyle(r, c, look);
            // The text goes only into the top-left cell of the block; an empty fourth field leaves
            // the cells without a value.
            if (!f[3].empty()) sheet->SetValue(block.row1, block.col1, XlsValue::Text(f[3]));
        } else {
            return fail(number, directive);
        }
    }
    // More sheets than required are accepted; fewer are reported by the number of the first
    // missing sheet.
    if (book.SheetCount() < kExcelSheetCount) {
        if (error)
            *error = "Excel模板文件" + name + "缺少第" + std::to_string(book.SheetCount() + 1) +
                     "张工作表,不能创建Excel文件.";
        return false;
    }
    return true;
}

bool LoadExcelTemplate(const std::string& path, XlsWorkbook& book, std::string* error)
{
    // Without any '/', npos + 1 wraps to 0, so the whole path is used as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::string bytes;
    // An empty path is reported as a missing template without trying to read it.
    const FileReadStatus status =
        path.empty() ? FileReadStatus::Missing : ReadRegularFile(path, bytes, kMaxTemplateBytes);
    if (status != FileReadStatus::Read) {
        if (error) {
            if (status == FileReadStatus::Missing)
                *error = "找不到Excel模板文件" + name + ",不能创建Excel文件.";
            else if (status == FileReadStatus::NotAFile)
                *error = "Excel模板文件" + name + "不是一个文件,不能创建Excel文件.";
            else
                *error = "不能读入Excel模板文件" + name + ",不能创建Excel文件.";
        }
        return false;
    }
    return ParseExcelTemplate(GbkToUtf8(bytes), name, book, error);
}
