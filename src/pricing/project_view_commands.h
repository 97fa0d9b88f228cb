// What the commands of a project window do to its tables: the handlers behind
// the project view's menu items, toolbar buttons and the dialog bar's feature
// list, and the rules that enable and check them. The view forwards to
// CProjectViewCommands, which works on the calculation grid and its project
// without a window.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "pricing/print_master_opener.h"
#include "pricing/view_commands.h"

class CXTGridCtrl;
class CKORVANTEDoc;
class CQDDEO;
class IMainFrameServices;
class IPrompts;

namespace viewcmd {

inline constexpr int kPrint = 32771;              // 打印 (the print master window)
inline constexpr int kSaveProject = 32782;        // 保存工程文件
inline constexpr int kLoadDefaultRates = 32805;   // 读取默认费率
inline constexpr int kAddPart = 32806;            // 增加部分
inline constexpr int kAddItem = 32807;            // 增加项目
inline constexpr int kAddQuota = 32808;           // 增加定额
inline constexpr int kDeleteBillRow = 32809;      // 删除子目
inline constexpr int kCategoryCopy = 32810;       // 类别复制
inline constexpr int kQuotaConversion = 32813;    // 定额换算
inline constexpr int kAddMeasure2Item = 32815;    // 增加措施项目
inline constexpr int kDeleteMeasure2Row = 32816;  // 删除 (措施(二))
inline constexpr int kAddSporadicItem = 32842;    // 增加零项目
inline constexpr int kDeleteSporadicRow = 32843;  // 删除 (零星项目)
inline constexpr int kRestoreQuotaRates = 32844;  // 恢复定额标准费率
inline constexpr int kEditQuotaRates = 32845;     // 修改定额费率
inline constexpr int kOwnMaterialPrices = 32853;  // 本工程自报材料价格
inline constexpr int kCopyBillQuotas = 32854;     // 清单计价定额复制到定额计价
inline constexpr int kExportExcel = 32856;        // 导到Excel文件
inline constexpr int kPrintCurrent = 57607;       // 打印活动文档 (Ctrl+P)
inline constexpr int kQuoteAllMaterials = 32846;  // 工程材料报价
inline constexpr int kQuoteMainMaterials = 32847; // 主要材料报价
inline constexpr int kQuoteEquipment = 32848;     // 设备材料报价

// The open and save commands of the table files: the four calculation programs
// and the two item tables, with their dialogs.
struct TableFileCommand {
    int id;
    bool save;
    int tab;               // the table the file holds
    const char* title;     // the menu text
    const char* proposedName;
    const char* defaultExt;
    const char* filter;
};
extern const TableFileCommand kTableFileCommands[];
extern const int kTableFileCommandCount;
// The command of an id; null for another id.
const TableFileCommand* FindTableFileCommand(int id);

// Every command id the project view receives, with its menu text (the toolbar
// buttons have none), in the order of the view's message map.
struct ProjectViewCommand {
    int id;
    const char* text;
};
extern const ProjectViewCommand kProjectViewCommands[];
extern const int kProjectViewCommandCount;

// Whether the command can run now, and whether it shows checked.
struct ViewCommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const ViewCommandState&) const = default;
};

// The update rules of the project view's commands in a project window showing
// `tab`: 增加项目 only in bill pricing, 类别复制 on tabs 2 and 4 (checked while
// painting), 清单计价定额复制到定额计价 only on tab 2 in quota pricing; the
// print commands only once the program installed its print master windows, the
// export only once it installed the export; the commands whose windows come
// with later parts of the program stay disabled;
// every other command of the view is enabled. Ids the view does not receive are
// disabled. Without a project window nothing is enabled (the main frame's part).
ViewCommandState ProjectViewCommandState(int id, int tab, int pricingMode, bool painting);

}  // namespace viewcmd

class CProjectViewCommands {
public:
    // Questions of the commands that destroy or replace what was entered.
    static constexpr const char* kDeletePartQuestion = "真要删除该部分及其全部清单项目和定额子目吗?";
    static constexpr const char* kDeleteItemQuestion = "真要删除该项目及其全部定额子目吗?";
    static constexpr const char* kDefaultRatesQuestion = "读取默认费率将覆盖本工程的费率设置,是否继续?";
    static constexpr const char* kCopyAgainQuestion = "定额计价部分已有定额子目,再次复制将重复计价,是否继续?";
    static constexpr const char* kNewPartName = "部分";
    static constexpr const char* kNewMeasure2Name = "措施部分";
    static constexpr const char* kNewSporadicName = "零星项目部分";

    // The grid of the view; its links (document, main frame) are read at each
    // command, so the object may be made before the view's first update.
    explicit CProjectViewCommands(CXTGridCtrl& grid) : m_grid(grid) {}

    // The state of a command in this project window.
    viewcmd::ViewCommandState State(int id) const;
    // Runs a command (the program rows' through the grid); false when it is not
    // the view's or not enabled now. 显示系统变量 opens a window: the view's.
    bool Run(int id);

    // ---- the handlers ----
    void OnSaveProject();
    void OnLoadDefaultRates();
    void OnAddPart();
    void OnAddItem();
    void OnAddQuota();
    void OnDeleteBillRow();
    void OnCategoryCopy();
    void OnAddMeasure2Item();
    void OnAddSporadicItem();
    // 删除 on tab 4 (措施(二)) or tab 6 (零星项目).
    void OnDeleteItemTableRow(int tab);
    void OnOwnMaterialPrices();
    void OnCopyBillQuotas();
    // 定额换算: the focus quota of tabs 2, 4 or 6 converted in the conversion
    // dialog; on OK it keeps its base code while it equals the library's
    // quota, else it takes a variant code. 取消 leaves the project as it was.
    void OnConvertQuota();
    // 修改定额费率 and 恢复定额标准费率 on the focus quota.
    void OnEditQuotaRates();
    void OnRestoreQuotaRates();
    // Recalculates every table of the project in order, as printing and the
    // export need them: tabs 2 to 9 are built one after another (each table's
    // totals feed the programs after it), then the material summaries are
    // collected. The grid is left on tab 9.
    void RecalculateAll();
    // Collects the project's consumption of labour, materials and machines into
    // the grid's material summaries (all, main materials, equipment).
    void CollectMaterialSummaries();
    // 打印: the full recalculation, then one more print master window.
    void OnPrintTables();
    // Ctrl+P: prints the report shown in the print master window opened last;
    // nothing when it has closed or none was opened.
    void OnPrintCurrentReport();
    // 导到Excel文件: the full recalculation, then the grid's export.
    void OnExportExcel();
    // 工程材料报价, 主要材料报价, 设备材料报价: tab 10 shows another summary
    // as collected last.
    void OnQuoteMode(int mode);
    // The twelve open and save commands of the table files.
    void OnTableFileCommand(const viewcmd::TableFileCommand& command);
    // Told of every table the full recalculation builds, so that the view's
    // tab bar follows without a tab switch of its own.
    std::function<void(int tab)> m_showTab;
    // The print master windows this project window opened; they close with it.
    CPrintMasterLinks m_printMasters;
    // A feature group was selected in the dialog bar's list 1022: a popup of
    // its lines; the chosen line is appended to the current bill item's name.
    void OnFeatureSelected(const std::string& group);

    CXTGridCtrl& Grid() const { return m_grid; }

private:
    bool RunHandler(int id);
    CKORVANTEDoc* Doc() const;
    IMainFrameServices* Frame() const;
    IPrompts* Prompts() const;
    bool Ask(const char* question) const;
    int FocusDataRow() const;
    void FinishRowCommand(int focusRow, int focusCol);
    void AddItemTableItem(int tab, const char* name);
    // The quota of a row priced again, its row, its item's and part's rows
    // rewritten and every total settled, the dialog bar with them.
    void SettleQuotaRow(int row, CQDDEO& quota);
    // Supplementary materials whose codes are not among `before` leave the
    // project again.
    void RemoveMaterialsAddedSince(const std::vector<std::string>& before);
    void OpenProgramFile(const viewcmd::TableFileCommand& command);
    void SaveProgramFile(const viewcmd::TableFileCommand& command);
    void OpenItemTableFile(const viewcmd::TableFileCommand& command);
    void SaveItemTableFile(const viewcmd::TableFileCommand& command);
    std::string LibraryFolder() const;

    CXTGridCtrl& m_grid;
};
