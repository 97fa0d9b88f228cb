// The logic of the print master window: the report tree, choosing a report
// (the widths of the report shown written back first), the risk-fee box and
// the settings button. The window (reports/widgets) shows it.
#pragma once
#include <string>
#include <vector>

#include "reports/report_grid.h"

class IPrompts;

// Icons of the report tree, images of bitmap 150.
enum ReportTreeImage { kImageLandscape = 0, kImagePortrait = 1, kImageTick = 2, kImageGroup = 3, kImageRoot = 4 };

struct ReportTreeEntry {
    std::string text;
    int image = 0;
    int selectedImage = 0;
    int id = 0;        // the report id; 0 for the root and the groups
    int parent = -1;   // index of the parent entry, -1 for the root
    bool expanded = false;
};

inline constexpr const char* kEditSettingsNotice = "修改完毕,务必保存文件退出,敬请注意!";

class CPrintMaster {
public:
    CPrintMaster(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* calcGrid);

    CReportGrid m_grid;
    std::vector<int> m_arrReportIds;  // 1-4, 101-116: tree order
    int m_bRiskColumn = 0;            // the box's state
    bool m_bRiskEnabled = false;      // the box can be used

    // The tree: root, the covers' group, the tables' group, the empty group of
    // sorted reports; each report with its name and its orientation's icon.
    std::vector<ReportTreeEntry> FillReportTree();
    // Index of the entry shown first: the first cover.
    static int FirstCoverEntry(const std::vector<ReportTreeEntry>& tree);

    // Another tree item was chosen (id 0: the root or a group): the widths of
    // the report shown are written back, then the new one is built.
    void OnSelChanging();
    void ShowSelectedReport(int id);
    void SelectReport(int id)
    {
        OnSelChanging();
        ShowSelectedReport(id);
    }
    // The box was clicked.
    void OnRiskColumn(bool checked);
    // The settings button: the notice, then the file in the desktop's editor;
    // a message names the file when no editor opened it. The window closes
    // afterwards.
    void OnEditSettings(IPrompts& prompts) const;

    std::string IniPath() const;

    // What the settings file says that could not be used as it stands (for
    // the reports chosen and printed so far), each message once while the
    // file stays as it is; the window shows them.
    std::vector<std::string> TakeSettingsMessages();

private:
    CKORVANTEApp* m_pApp;
    CKORVANTEDoc* m_pDoc;
};
