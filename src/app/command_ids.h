// Command, window and resource ids of the main window. Every menu item, toolbar
// button and pane keeps its id, so that handlers, enabling and the pane layout
// refer to commands by number as the rest of the program does.
#pragma once

namespace cmd {

// Framework file, edit, window and help commands.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrintCurrent = 57607;  // Ctrl+P: the project view prints
inline constexpr int kFileMru1 = 57616;          // first of the four recent files
inline constexpr int kAppExit = 57665;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kAppAbout = 57664;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;

// Program commands.
inline constexpr int kGuideBar = 103;       // shows or hides the dialog bar
inline constexpr int kShowTips = 106;       // tip of the day
inline constexpr int kPrint = 32771;        // print master window
inline constexpr int kSaveProject = 32782;  // 保存工程文件
inline constexpr int kCategoryCopy = 32810;
inline constexpr int kExportExcel = 32856;
inline constexpr int kWebSite = 32812;
inline constexpr int kToolbarLast = 32857;  // last toolbar button, no handler
inline constexpr int kMaterialLibrary = 32781;
inline constexpr int kUserManager = 32783;
inline constexpr int kSemiFinishedLibrary = 32785;
inline constexpr int kQuotaLibraryFirst = 32793;     // 32793..32798, specialities 1..6
inline constexpr int kProvQuotaLibraryFirst = 32799; // 32799..32804
inline constexpr int kDownloadInfoPrices = 32855;

// Panes (the command that shows a pane has the pane's id).
inline constexpr int kPaneBill = 32772;
inline constexpr int kPaneQuota = 32773;
inline constexpr int kPaneMaterial = 32774;
inline constexpr int kPaneProvQuota = 32775;
inline constexpr int kPaneBillGuide = 32777;
inline constexpr int kPaneSelfQuota = 32778;
inline constexpr int kPaneSelfMaterial = 32779;
inline constexpr int kPaneProjectMaterial = 32780;
inline constexpr int kPaneSemiFinished = 32784;

// Status bar indicators.
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScroll = 59139;

// Controls of the dialog bar.
inline constexpr int kGuideFeatures = 1022;
inline constexpr int kGuideRule = 1023;
inline constexpr int kGuideEntityTotal = 1097;
inline constexpr int kGuideNonEntityTotal = 1098;
inline constexpr int kGuideTunnelLabour = 1099;

// Window ids.
inline constexpr int kLogoWindow = 112;
inline constexpr int kPaneTreeWindow = 255;

}  // namespace cmd
