// What the library windows (quota, provincial supplement, material,
// semi-finished) and their find dialogs share, without a window: the edit
// fields whose check boxes double as search criteria, the unit and category
// lists, the shared messages, the criteria matcher, the code check, the
// context menus as data and the commands 增加, 删除, 修改 and 查找. The Qt
// dialog over a window is a thin view: it moves the fields in and out through
// ILibWindowView and routes its buttons and menus to OnCommand.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/catalogue_records.h"
#include "model/system_libraries.h"
#include "platform/grid_types.h"

class IPrompts;
class CGridCtrl;

// Command ids of the library windows and their menus.
namespace libcmd {
inline constexpr int kReplace = 32788;       // 替换 (menu 153)
inline constexpr int kAddLine = 32786;       // 增加 (menu 153)
inline constexpr int kDeleteLine = 32787;    // 删除 (menu 153)
inline constexpr int kAdd = 32789;           // 增加
inline constexpr int kDelete = 32790;        // 删除
inline constexpr int kModify = 32791;        // 修改
inline constexpr int kCombinedFind = 32792;  // 组合查找
inline constexpr int kReturn = 2;            // 返回 / 退出
inline constexpr int kConfirm = 1124;        // 确定
}  // namespace libcmd

// The line grids of the quota and semi-finished windows (序号, 编号, 名称,
// 规格, 单位, 含量, 单价, 类别): name, 规格, unit and category are
// plain texts; a code, content or price written otherwise would be another.
inline bool IsContentTextColumn(int nCol) { return nCol == 2 || nCol == 3 || nCol == 4 || nCol == 7; }

// A popup menu as data; a command without a handler in the window is disabled.
struct LibMenuItem {
    int id = 0;
    std::string text;
    bool enabled = true;
    bool operator==(const LibMenuItem&) const = default;
};
struct LibMenu {
    int resourceId = 0;
    std::vector<LibMenuItem> items;
};

// What a library window asks of the dialog showing it.
class ILibWindowView {
public:
    virtual ~ILibWindowView() = default;
    // The members into the controls (UpdateData(FALSE)).
    virtual void ShowFields() = 0;
    // The controls into the members (UpdateData(TRUE)).
    virtual void TakeFields() = 0;
    // Tracks a popup at a screen point; the chosen command comes back to OnCommand.
    virtual void TrackMenu(const LibMenu& menu, GridPoint screenPoint) = 0;
    // Closes the dialog with IPrompts::Ok or IPrompts::Cancel.
    virtual void EndDialog(int result) = 0;
};

class CLibWindowBase {
public:
    static constexpr const char* kNeedCriterion = "你至少要设置一个条件！";
    static constexpr const char* kChooseInsertPlace = "必须先选插入位置,请选择!";
    static constexpr const char* kChooseDeletePlace = "必须先选删除位置,请选择!";
    static constexpr const char* kConfirmDelete = "确实要删除所选的内容吗?";
    static constexpr const char* kEmptyCode = "编号不能为空!";
    static constexpr const char* kCodeTaken = "该编号已经存在,请换一个编号!";
    static constexpr const char* kTextTooLong = "编号、名称、单位和类别都不能超过299个字节(一个汉字两个字节)!";
    static constexpr const char* kLeaveUnsaved = "库文件没有保存,仍然关闭窗口吗?";
    static constexpr const char* kViewOnly = "窗口只供查看,不能修改,关闭时不保存库文件。";
    static constexpr const char* kChapterLabel = "目录";

    explicit CLibWindowBase(IPrompts& prompts);
    virtual ~CLibWindowBase();
    CLibWindowBase(const CLibWindowBase&) = delete;
    CLibWindowBase& operator=(const CLibWindowBase&) = delete;

    // Empties a grid and lays it out as the windows' lists: whole rows
    // selected, no drag and drop, one fixed row 25 pixels high and one fixed
    // column, the headings and widths given (-1 = the grid's default width).
    static void LayOutListGrid(CGridCtrl& grid, bool editable, const std::vector<const char*>& heads,
                               const std::vector<int>& widths);

    // A catalogue group's row at the end of a list grid: the node as the row's
    // data, its code, name, unit and label. Returns the row (negative when none).
    static int AddNodeListRow(CGridCtrl& grid, CMLO* node);
    // The code, name, unit and label cells of a group's row.
    static void WriteNodeListCells(CGridCtrl& grid, int row, const CMLO& node);
    // A new empty node just after `node` among its siblings, of node's kind and
    // label when `sameKind`. None when node has no parent of its own.
    static CMLO* AddNodeAfter(CMLO& node, bool sameKind);

    // Unit and category box items, in this order (the boxes sort them).
    static const std::vector<std::string>& UnitItems();
    static const std::vector<std::string>& CategoryItems();

    // True when `text` holds `part` (an empty part is in every text). Texts are
    // UTF-8, so a byte search never matches inside a character.
    static bool ContainsText(const std::string& text, const std::string& part);
    // At least one criterion ticked and one of the code, name and unit texts
    // filled; otherwise the message is shown and false returned.
    bool CriteriaGiven();
    // Every ticked criterion's text is contained in the record's field.
    bool MatchCriteria(const std::string& code, const std::string& name, const std::string& unit) const;
    // The check before 修改 stores the fields: the code must be given and free
    // (`taken`), and every text must fit the library files. Shows the message
    // and returns false otherwise.
    bool CheckFields(bool taken);
    // The code alone: given and free, else the message and false.
    bool CheckCode(bool taken);
    // The text fields hold only what the files can keep: a field changed since
    // it was shown that holds a character they cannot keep refuses the command
    // (the message names it, false); the common unit signs are written as the
    // libraries write them, shown in the fields and told.
    bool KeepTypedFields();

    // The fields, bound to the dialog's controls.
    std::string m_strCode;      // 编号 (1011)
    int m_bCodeCriterion = 0;   // 1012
    std::string m_strPrice;     // 单价 (1019)
    std::string m_strUnit;      // 单位 (1018)
    int m_bUnitCriterion = 0;   // 1017
    std::string m_strCategory;  // 类别 (1020)
    std::string m_strName;      // 名称 (1016)
    int m_bNameCriterion = 0;   // 1015

    // A window over a library file that was not read whole, or that a save
    // would refuse (read-only, or in a folder that may not be written), only
    // shows it: said once when it opens (the message naming the file and why,
    // then kViewOnly); it changes nothing and writes nothing. False when the
    // message is empty (the files may be written).
    bool OpenViewOnly(const std::string& notReadMessage);
    bool ViewOnly() const { return m_bViewOnly; }

    void SetView(ILibWindowView* view) { m_pView = view; }
    IPrompts& Prompts() { return m_prompts; }
    // The dialog's result once closed; 0 while open.
    int Result() const { return m_nResult; }
    bool IsClosed() const { return m_nResult != 0; }

    // A button or menu command. Commands without a handler do nothing.
    virtual void OnCommand(int id) = 0;
    // Enter: nothing in the library windows.
    virtual void OnOK() {}
    // 返回, Escape and the close box.
    virtual void OnCancel() = 0;

protected:
    // The fields the person types texts into; a window with more adds its own.
    virtual std::vector<std::string*> TypedTextFields();
    // UpdateData: true takes the controls into the members.
    void UpdateData(bool save);
    void EndDialog(int result);
    bool AskDelete();
    // A menu of the window: every entry enabled when `handled` holds its id.
    static LibMenu MakeMenu(int resourceId, const std::vector<LibMenuItem>& entries,
                            const std::vector<int>& handled);
    void TrackMenu(const LibMenu& menu, GridPoint screenPoint);

    // 组合查找 over a library's records: a copy of each record the criteria
    // match goes into `results`, remembered in `sources` with the record it
    // came from, and is listed by addRow(copy, node), the node being the
    // first in tree order that recordOfNode pairs with the record.
    template <class Record, class OfNode, class AddRow>
    void FindRecords(CMLO* root, const std::vector<std::unique_ptr<Record>>& records, OfNode recordOfNode,
                     std::unordered_map<const Record*, Record*>& sources,
                     std::vector<std::unique_ptr<Record>>& results, AddRow addRow) const
    {
        std::unordered_map<const Record*, CMLO*> nodeOf;
        if (root)
            ForEachCatalogueNode(*root, [&](CMLO& n) {
                if (Record* r = recordOfNode(&n)) nodeOf.emplace(r, &n);
            });
        for (const auto& r : records) {
            if (!MatchCriteria(r->m_strCode, r->m_strName, r->m_strUnit)) continue;
            auto copy = std::make_unique<Record>();
            copy->CopyFrom(*r);
            sources[copy.get()] = r.get();
            const auto node = nodeOf.find(r.get());
            addRow(copy.get(), node == nodeOf.end() ? nullptr : node->second);
            results.push_back(std::move(copy));
        }
    }

    // Pairs each record node below `root` (isRecordNode) with the first record
    // of its code.
    template <class Record, class IsRecordNode>
    static void PairCatalogueNodes(CMLO* root, const std::vector<std::unique_ptr<Record>>* records,
                                   IsRecordNode isRecordNode, std::unordered_map<const CMLO*, Record*>& pairs)
    {
        pairs.clear();
        if (!root || !records) return;
        std::unordered_map<std::string, Record*> first;
        first.reserve(records->size());
        for (const auto& r : *records) first.emplace(r->m_strCode, r.get());
        ForEachCatalogueNode(*root, [&](CMLO& n) {
            if (&n == root || !isRecordNode(n)) return;
            const auto found = first.find(n.m_strCode);
            if (found != first.end()) pairs[&n] = found->second;
        });
    }

    IPrompts& m_prompts;
    ILibWindowView* m_pView = nullptr;
    int m_nResult = 0;
    bool m_bViewOnly = false;
    // The window's library files as they would have been written once it had
    // opened: at close only the files whose bytes differ are written, and a
    // window closed without an edit writes nothing.
    LibraryBytes m_openedBytes;

private:
    // The texts of TypedTextFields() when the fields were last shown: a text
    // read from a library is not the person's typing.
    std::vector<std::string> m_shownTexts;
};

// What a window edits in place is copied when it opens and put back when it
// closes without a completed save, so that its edits never outlive it.

// A deep copy of a catalogue node with its subtree (fields, kinds, offsets).
std::unique_ptr<CMLO> CopyCatalogueBranch(const CMLO& node);
// Puts such a copy back: the node keeps its address and its parent, and takes
// the copy's fields and subtree (the copy is emptied).
void RestoreCatalogueBranch(CMLO& node, CMLO& copy);

// A deep copy of a list of records (CHLO, CQDDEO, ...), each by its CopyFrom.
template <class Record>
std::vector<std::unique_ptr<Record>> CopyRecordList(const std::vector<std::unique_ptr<Record>>& list)
{
    std::vector<std::unique_ptr<Record>> copy;
    copy.reserve(list.size());
    for (const auto& r : list) {
        auto c = std::make_unique<Record>();
        c->CopyFrom(*r);
        copy.push_back(std::move(c));
    }
    return copy;
}
