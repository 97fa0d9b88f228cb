/*
 * Builds and runs the main window. A table of commands becomes QActions shared by the two menu
 * bars (one for when no project window is active, one for when one is), the toolbar and the
 * accelerators. Nine dock panes get their catalogue trees only when first shown. Project windows
 * live in an MDI area, and activating one switches the menus, points every pane tree at its view
 * and refreshes which view commands are enabled. Library maintenance, the pickers and
 * information-price downloads run through ILibraryWindows (the Qt dialogs unless m_pLibraryWindows
 * is set) and reprice the open projects when they change what pricing reads. The libraries load in
 * the constructor, and OnCreate then builds the widgets with the actions first.
 */
#include "app/mainframe.h"

#include <algorithm>
#include <iterator>
#include <QAction>
#include <QDesktopServices>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "app/app_strings.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/splash.h"
#include "libraries/library_commands.h"
#include "platform/file_read.h"
#include "libraries/material_quote_dlg.h"
#include "libraries/new_material_dlg.h"
#include "libraries/pane_drop.h"
#include "libraries/widgets/material_dialog_views.h"
#include "libraries/widgets/lib_window_view.h"
#include "libraries/combined_query_dlg.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "libraries/widgets/material_views.h"
#include "libraries/widgets/info_price_download_dlg.h"
#include "model/info_prices.h"
#include "libraries/widgets/info_price_file_dlg.h"
#include "libraries/widgets/pane_trees.h"
#include "model/application.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/project_view_commands.h"
#include "pricing/widgets/korvante_view.h"
#include "ui_guide_bar.h"

namespace {

// Reads the literal as UTF-8, so the Chinese texts of the tables below display correctly.
QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// One row per command: CreateActions turns each into a QAction keyed by its id.
struct CommandText {
    int id;
    const char* menu;     // menu text; null for a command without a menu item
    const char* strings;  // "status text\ntooltip"; null when none
    const char* icon;     // toolbar image; null when none
    bool enabled;         // false: its window comes with a later part of the program
};

// Every command of the main window's menus, toolbar and accelerators.
const CommandText kCommands[] = {
    {cmd::kFileNew, "新建(&N)\tCtrl+N", "建立新文档\n新建", "tb_new", true},
    {cmd::kFileOpen, "打开(&O)...\tCtrl+O", "打开一个现有文档\n打开", "tb_open", true},
    {cmd::kFileClose, "关闭(&C)", "关闭活动文档\n关闭", nullptr, true},
    {cmd::kFileSave, "保存(&S)\tCtrl+S", "保存活动文档\n保存", nullptr, true},
    {cmd::kFilePrintSetup, "打印设置(&R)...", "改变打印机及打印选项\n打印设置", nullptr, true},
    {cmd::kFileMru1, "最近文件", "打开该文档", nullptr, false},
    {cmd::kAppExit, "退出(&X)", "退出应用程序；提示保存文档\n退出", nullptr, true},
    {cmd::kPrint, "打印(&P)...", "岚澈打印主控窗口\n岚澈打印主控窗口", "tb_print", false},
    {cmd::kFilePrintCurrent, nullptr, nullptr, nullptr, false},
    {cmd::kEditUndo, "撤消(&U)\tCtrl+Z", "撤消最后一步操作\n撤消", nullptr, false},
    {cmd::kEditCut, "剪切(&T)\tCtrl+X", "剪切被选对象并将其置于剪贴板上\n剪切", "tb_cut", false},
    {cmd::kEditCopy, "复制(&C)\tCtrl+C", "复制被选对象并将其置于剪贴板上\n复制", "tb_copy", false},
    {cmd::kEditPaste, "粘贴(&P)\tCtrl+V", "插入剪贴板内容\n粘贴", "tb_paste", false},
    {cmd::kViewToolbar, "工具栏(&T)", "显示或隐藏工具栏\n显隐工具栏", nullptr, true},
    {cmd::kViewStatusBar, "状态栏(&S)", "显示或隐藏状态栏\n显隐状态栏", nullptr, true},
    {cmd::kWindowNew, "新建窗口(&N)", "为活动文档打开另一个窗口\n新建窗口", nullptr, true},
    {cmd::kWindowCascade, "层叠(&C)", "排列窗口成相互重叠\n层叠窗口", nullptr, true},
    {cmd::kWindowTile, "平铺(&T)", "排列窗口成互不重叠\n平铺窗口", nullptr, true},
    {cmd::kWindowArrange, "排列图标(&A)", "在窗口的底部排列图标\n排列图标", nullptr, true},
    {cmd::kUserManager, "用户管理", "用户管理\n用户管理", nullptr, true},
    {cmd::kMaterialLibrary, "材料库", "材料库\n材料库", nullptr, false},
    {cmd::kSemiFinishedLibrary, "半成品库", "半成品库\n半成品库", nullptr, false},
    {cmd::kQuotaLibraryFirst + 0, "土建定额库", nullptr, nullptr, false},
    {cmd::kQuotaLibraryFirst + 1, "装饰定额库", nullptr, nullptr, false},
    {cmd::kQuotaLibraryFirst + 2, "安装定额库", nullptr, nullptr, false},
    {cmd::kQuotaLibraryFirst + 3, "市政定额库", nullptr, nullptr, false},
    {cmd::kQuotaLibraryFirst + 4, "园林定额库", nullptr, nullptr, false},
    {cmd::kQuotaLibraryFirst + 5, "修缮定额库", nullptr, nullptr, false},
    {cmd::kProvQuotaLibraryFirst + 0, "土建省补定额", nullptr, nullptr, false},
    {cmd::kProvQuotaLibraryFirst + 1, "装饰省补定额", nullptr, nullptr, false},
    {cmd::kProvQuotaLibraryFirst + 2, "安装省补定额", nullptr, nullptr, false},
    {cmd::kProvQuotaLibraryFirst + 3, "市政省补定额", nullptr, nullptr, false},
    {cmd::kProvQuotaLibraryFirst + 4, "园林省补定额", nullptr, nullptr, false},
    {cmd::kProvQuotaLibraryFirst + 5, "修缮省补定额", nullptr, nullptr, false},
    {cmd::kAppAbout, "关于岚澈建筑系列软件", "显示程序信息，版本号和版权\n关于", "tb_about", true},
    {cmd::kDownloadInfoPrices, "下载材料信息价", "下载材料信息价\n下载材料信息价", nullptr, true},
    {cmd::kSaveProject, nullptr, "保存工程文件\n保存工程文件", "tb_save", false},
    {cmd::kCategoryCopy, nullptr, "类别复制\n类别复制", "tb_category_copy", false},
    {cmd::kExportExcel, nullptr, "导到Excel文件\n导到Excel文件", "tb_excel", false},
    {cmd::kWebSite, nullptr, "岚澈网站\n岚澈网站", "tb_web", false},
    {cmd::kToolbarLast, nullptr, nullptr, "tb_blank", false},
    {cmd::kNextPane, nullptr, nullptr, nullptr, false},
    {cmd::kPrevPane, nullptr, nullptr, nullptr, false},
};

// One dock pane's texts and icon. The strings hold the long title used in the pane's title bar and
// the short tab name, separated by a newline.
struct PaneInfo {
    int id;
    const char* strings;  // "title\ntab"
    const char* icon;
};

// Every id in PaneIds needs a row here: CreatePanes dereferences FindPane's result without a
// check.
const PaneInfo kPaneInfo[] = {
    {cmd::kPaneBill, "全国统一项目清单\n清单", "pane_bill"},
    {cmd::kPaneQuota, "福建定额库窗口\n定额", "pane_quota"},
    {cmd::kPaneMaterial, "材料库窗口\n材料", "pane_material"},
    {cmd::kPaneProvQuota, "省站补充定额窗口\n省补定额", "pane_prov_quota"},
    {cmd::kPaneSemiFinished, "半成品\n半成品", "pane_semi"},
    {cmd::kPaneBillGuide, "清单指引\n清单指引", "pane_guide"},
    {cmd::kPaneSelfQuota, "自补充定额库窗口\n自补定额", "pane_self_quota"},
    {cmd::kPaneSelfMaterial, "自补充材料库窗口\n自补材料", "pane_self_material"},
    {cmd::kPaneProjectMaterial, "本工程补充材料库窗口\n工程补材", "pane_project_material"},
};

// A linear search over the table that returns null for an id without a row.
const PaneInfo* FindPane(int id)
{
    for (const auto& p : kPaneInfo)
        if (p.id == id) return &p;
    return nullptr;
}

// Split a "first\nsecond" text. A text without a newline gives the whole text as its first half
// and an empty second half.
QString FirstHalf(const char* s) { return Q(s).section(QLatin1Char('\n'), 0, 0); }
QString SecondHalf(const char* s) { return Q(s).section(QLatin1Char('\n'), 1, 1); }

// Icons come from the resource images folder by base name. For example, "tb_new" gives
// :/images/tb_new.png.
QIcon Image(const char* name)
{
    return QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(name)));
}

// The title bar of a pane: its icon, its long title and a close button; the
// tab shows the short name (the narrow pane groups leave no room for icons
// in the tabs).
class PaneTitleBar : public QWidget {
public:
    // The close button calls the dock's close, which hides it. The dock and its tree stay, so
    // showing the pane again reuses the tree built the first time.
    PaneTitleBar(QDockWidget* dock, const QString& title, const QIcon& icon) : QWidget(dock)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 1, 1, 1);
        layout->setSpacing(4);
        auto* picture = new QLabel(this);
        picture->setPixmap(icon.pixmap(16, 16));
        layout->addWidget(picture);
        auto* label = new QLabel(title, this);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        layout->addWidget(label, 1);
        auto* close = new QToolButton(this);
        close->setAutoRaise(true);
        close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close->setIconSize(QSize(10, 10));
        QObject::connect(close, &QToolButton::clicked, dock, &QDockWidget::close);
        layout->addWidget(close);
        setAutoFillBackground(true);
        // The Mid palette role sets the title bar off from the tree below it.
        setBackgroundRole(QPalette::Mid);
    }
};

// Walks a catalogue tree without recursion, calling add(node, parentItem) for
// each node below `root` in tree order; add returns the node's own item.
template <class Node, class Add>
void WalkCatalogue(Node* root, QTreeWidgetItem* rootItem, Add add)
{
    // Each node's children are pushed in reverse, so the first child is popped first. For a root
    // with children A and B, where A has a child A1, the calls come in the order A, A1, B, as a
    // recursive preorder walk would give. Each child is pushed with its parent's new item, so the
    // widget tree is built top down.
    std::vector<std::pair<Node*, QTreeWidgetItem*>> stack;
    for (auto it = root->m_pChildren.rbegin(); it != root->m_pChildren.rend(); ++it)
        stack.emplace_back(it->get(), rootItem);
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        QTreeWidgetItem* item = add(node, parent);
        for (auto it = node->m_pChildren.rbegin(); it != node->m_pChildren.rend(); ++it)
            stack.emplace_back(it->get(), item);
    }
}

}  // namespace

// ---- dialog bar and logo --------------------------------------------------------

CGuideInfoBar::CGuideInfoBar(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CGuideInfoBar>())
{
    m_ui->setupUi(this);
    // Both boxes are capped at 62 pixels, so the dialog bar stays a single row high.
    m_ui->listFeatures->setMaximumHeight(62);
    m_ui->editRule->setMaximumHeight(62);
    m_ui->logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png"))
                              .scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The design-time texts of the three total labels are kept as their empty state, for
    // ClearTotals to put back.
    for (QLabel* label : {m_ui->labelEntityTotal, m_ui->labelNonEntityTotal, m_ui->labelTunnelLabour})
        m_emptyTotals.push_back(label->text());
}

CGuideInfoBar::~CGuideInfoBar() = default;

QListWidget* CGuideInfoBar::FeatureList() const { return m_ui->listFeatures; }
QPlainTextEdit* CGuideInfoBar::RuleEdit() const { return m_ui->editRule; }

void CGuideInfoBar::ClearTotals()
{
    // The ids come in the same order as the labels in the constructor, so m_emptyTotals[i] belongs
    // to ids[i].
    const int ids[] = {cmd::kGuideEntityTotal, cmd::kGuideNonEntityTotal, cmd::kGuideTunnelLabour};
    for (std::size_t i = 0; i < m_emptyTotals.size() && i < std::size(ids); ++i)
        if (QLabel* label = TotalLabel(ids[i])) label->setText(m_emptyTotals[i]);
}

QLabel* CGuideInfoBar::TotalLabel(int id) const
{
    switch (id) {
    // Maps the dialog-bar control ids that SetDialogBarText receives onto the three labels. Any
    // other id gives null.
    case cmd::kGuideEntityTotal: return m_ui->labelEntityTotal;
    case cmd::kGuideNonEntityTotal: return m_ui->labelNonEntityTotal;
    case cmd::kGuideTunnelLabour: return m_ui->labelTunnelLabour;
    default: return nullptr;
    }
}

CLogoAnimateCtrl::CLogoAnimateCtrl(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool CLogoAnimateCtrl::Open(const QString& path)
{
    // Only a file: a FIFO in the clip's place would hang the reading.
    if (KindOfPath(path.toStdString()) != PathKind::RegularFile) return false;
    // The clip is recognised by its content, whatever its file name says.
    auto movie = std::make_unique<QMovie>(path);
    // An unreadable or unrecognised clip returns false and leaves any earlier movie playing.
    if (!movie->isValid()) return false;
    // The control owns the movie, because setMovie does not take ownership of it.
    m_movie = std::move(movie);
    setMovie(m_movie.get());
    m_movie->start();
    return true;
}

bool CLogoAnimateCtrl::IsPlaying() const
{
    // Returns false while no movie was ever opened.
    return m_movie && m_movie->state() == QMovie::Running;
}

// ---- construction ----------------------------------------------------------------

CMainFrame::CMainFrame(Options options, QWidget* parent)
    : QMainWindow(parent), m_libs(options.libDir, options.suppDir), m_options(std::move(options))
{
    setWindowTitle(Q(kMainTitle));
    setWindowIcon(Image("app_icon"));
    // The caption stays the program's name: a maximised project window would
    // otherwise add its project's name to it.
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) {
        // The reset emits the signal again with the program's name, which this check lets through,
        // so it does not loop.
        if (title != Q(kMainTitle)) setWindowTitle(Q(kMainTitle));
    });
    // No project is open yet. RefreshProjectMaterialPane reads this count to choose between the
    // project's materials and an empty tree.
    m_libs.m_nDocCount = 0;
    // The libraries load before any widget exists, since the pane trees and library commands built
    // later read them.
    LoadLibraries();
}

CMainFrame::~CMainFrame()
{
    // The project windows go while the frame is whole: each grid lets go of
    // the current bill item as it is destroyed, and no activation of the
    // windows left may reach the panes or menus on the way.
    for (const QMetaObject::Connection& c : m_childGoneConnections) disconnect(c);
    if (m_mdiArea) {
        // With the area's signals cut, deleting windows below raises no OnSubWindowActivated.
        disconnect(m_mdiArea, nullptr, this, nullptr);
        // Closed windows waiting for their deferred deletion are no longer in
        // the area's list, yet they would go with the frame's children, when
        // nothing of the frame is left for their grids to let go of.
        const QList<CChildFrame*> children = m_mdiArea->findChildren<CChildFrame*>();
        // QPointer lets the loop skip a frame that is already gone by the time it is reached.
        std::vector<QPointer<CChildFrame>> frames(children.begin(), children.end());
        for (const auto& child : frames)
            if (child) delete child.data();
    }
    // The pane view pointed into a project window that has now been deleted, so it is cleared.
    m_pPaneView = nullptr;
}

// LoadAll's progress callback writes its text onto the splash. The messages LoadAll returns are
// kept in m_loadMessages and shown one by one once the splash is hidden.
void CMainFrame::LoadLibraries()
{
    CSplashScreenEx* splash = nullptr;
    if (m_options.splash) {
        // The splash is parented to the frame and is only hidden afterwards, not deleted.
        splash = new CSplashScreenEx(this);
        splash->Show();
    }
    m_loadMessages = m_libs.LoadAll([splash](const std::string& text) {
        if (splash) splash->SetText(Q(text));
    });
    if (splash) splash->Hide();
    // Without prompts the messages are only kept, which lets a run with no dialogs load the
    // libraries silently.
    if (m_options.prompts)
        for (const auto& message : m_loadMessages) m_options.prompts->Message(message, kMainTitle);
}

bool CMainFrame::OnCreate()
{
    // The window, its title bar included, covers the screen but for a strip at
    // the bottom and whatever panels the desktop keeps. move() places the
    // frame, so the title bar is on screen; the size is mended once the frame
    // is known.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // For the primary screen, FrameRectFor gives the outer rectangle the window should cover.
        m_frameRect = FrameRectFor(screen->geometry(), screen->availableGeometry());
        resize(m_frameRect.size());
        move(m_frameRect.topLeft());
        // The fit runs once the event loop is back, when the window may have been framed. It may
        // then retry up to 40 more times at 50 ms intervals, about two seconds in all.
        QTimer::singleShot(0, this, [this] { FitFrameRect(40); });
    }
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setBackground(QColor(128, 128, 128));
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::South);

    // CreateActions must run first: the status bar, menus, toolbar and accelerators look actions
    // up with at(), which throws for an id not yet made.
    CreateActions();
    if (!CreateStatusBar()) return false;
    CreateMenus();
    CreateToolBar();
    if (!CreateLogo()) return false;
    CreatePanes();
    return CreateGuideBar();
}

void CMainFrame::CreateActions()
{
    for (const CommandText& c : kCommands) {
        auto* action = new QAction(this);
        // A command without menu text takes its tooltip half as its text, so toolbar-only commands
        // still have a name in context menus.
        if (c.menu) action->setText(Q(c.menu));
        if (c.strings) {
            action->setStatusTip(FirstHalf(c.strings));
            action->setToolTip(SecondHalf(c.strings));
            if (!c.menu) action->setText(SecondHalf(c.strings));
        }
        if (c.icon) action->setIcon(Image(c.icon));
        action->setEnabled(c.enabled);
        // The command id is kept in the action's data, so a triggered action can be traced back to
        // its command.
        action->setData(c.id);
        m_actions[c.id] = action;
    }
    for (const PaneInfo& p : kPaneInfo) {
        // Each pane also gets a toolbar action that shows it. The pane ids share m_actions with
        // the command ids.
        auto* action = new QAction(Image(p.icon), SecondHalf(p.strings), this);
        action->setStatusTip(FirstHalf(p.strings));
        action->setToolTip(SecondHalf(p.strings));  // the tab name, as every button's second half
        action->setData(p.id);
        const int id = p.id;
        connect(action, &QAction::triggered, this, [this, id] { ShowPane(id); });
        m_actions[p.id] = action;
    }

    // The commands of the project view reach the active project window's view
    // (RouteToActiveView) and take their enabling from it. A command of the
    // toolbar or the menus keeps its text and image from above.
    for (int n = 0; n < viewcmd::kProjectViewCommandCount; ++n) {
        const viewcmd::ProjectViewCommand& c = viewcmd::kProjectViewCommands[n];
        // Taken by reference, so an id missing from the map is created in place, while a command
        // already made from kCommands is reused rather than duplicated.
        QAction*& action = m_actions[c.id];
        if (!action) {
            action = new QAction(c.text ? Q(c.text) : QString(), this);
            action->setData(c.id);
        }
        action->setEnabled(false);  // until a project window is active
        // Category copy shows an on/off state, which UpdateViewCommands takes from the view's
        // checked flag.
        if (c.id == viewcmd::kCategoryCopy) action->setCheckable(true);
        const int id = c.id;
        connect(action, &QAction::triggered, this, [this, id] { RouteToActiveView(id); });
        // m_viewCommands lists what UpdateViewCommands refreshes whenever a menu opens, a project
        // window is activated or a view command has run.
        m_viewCommands.push_back(id);
    }

    // Accelerators.
    auto keys = [this](int id, std::initializer_list<QKeySequence> seq) {
        // at() throws for an id not in the tables above, so every id given here must have a row in
        // kCommands.
        QAction* a = m_actions.at(id);
        a->setShortcuts(QList<QKeySequence>(seq));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);  // active even while the action sits in no visible menu
    };
    keys(cmd::kFileNew, {QKeySequence(Qt::CTRL | Qt::Key_N)});
    keys(cmd::kFileOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    keys(cmd::kFileSave, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    // Ctrl+P reaches the print command that has no menu item of its own, because addAction below
    // puts it on the window.
    keys(cmd::kFilePrintCurrent, {QKeySequence(Qt::CTRL | Qt::Key_P)});
    keys(cmd::kEditUndo, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    keys(cmd::kEditCut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    keys(cmd::kEditCopy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    keys(cmd::kEditPaste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    keys(cmd::kNextPane, {QKeySequence(Qt::Key_F6)});
    keys(cmd::kPrevPane, {QKeySequence(Qt::SHIFT | Qt::Key_F6)});

    // Window commands of the project windows.
    for (int i = 0; i < kSpecialityCount; ++i) {
        // Specialities are numbered from 1 while the command ids count from the first id: i = 0
        // gives speciality 1 for kQuotaLibraryFirst and kProvQuotaLibraryFirst.
        const int s = i + 1;
        QAction* quota = m_actions.at(cmd::kQuotaLibraryFirst + i);
        QAction* prov = m_actions.at(cmd::kProvQuotaLibraryFirst + i);
        quota->setEnabled(true);
        prov->setEnabled(true);
        connect(quota, &QAction::triggered, this, [this, s] { OnQuotaLibrary(s); });
        connect(prov, &QAction::triggered, this, [this, s] { OnProvQuotaLibrary(s); });
    }
    // These commands start disabled in the table and are enabled here as their handlers are
    // connected.
    m_actions.at(cmd::kMaterialLibrary)->setEnabled(true);
    connect(m_actions.at(cmd::kMaterialLibrary), &QAction::triggered, this, &CMainFrame::OnMaterialLibrary);
    m_actions.at(cmd::kSemiFinishedLibrary)->setEnabled(true);
    connect(m_actions.at(cmd::kSemiFinishedLibrary), &QAction::triggered, this, &CMainFrame::OnSemiFinishedLibrary);
    m_actions.at(cmd::kWebSite)->setEnabled(true);
    connect(m_actions.at(cmd::kWebSite), &QAction::triggered, this, &CMainFrame::OnWebSite);
    connect(m_actions[cmd::kWindowCascade], &QAction::triggered, this,
            [this] { m_mdiArea->cascadeSubWindows(); });
    connect(m_actions[cmd::kWindowTile], &QAction::triggered, this,
            [this] { m_mdiArea->tileSubWindows(); });
    // Only minimised windows are touched: each is minimised again.
    connect(m_actions[cmd::kWindowArrange], &QAction::triggered, this, [this] {
        for (QMdiSubWindow* w : m_mdiArea->subWindowList())
            if (w->isMinimized()) w->showMinimized();
    });
    // A second window on the active project's document. Without an active project window nothing
    // happens.
    connect(m_actions[cmd::kWindowNew], &QAction::triggered, this, [this] {
        if (CChildFrame* active = ActiveChild()) AddChildFrame(active->Document());
    });
    connect(m_actions[cmd::kDownloadInfoPrices], &QAction::triggered, this,
            [this] { OnDownloadInfoPrices(); });
}

bool CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    if (!bar) return false;
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The indicators name the lock keys; the display has no way to tell their
    // state, so they stand as labels.
    for (const char* text : {"大写", "数字", "滚动"}) {
        auto* label = new QLabel(Q(text), bar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
    // Whenever the bar's message is cleared, for example when the pointer leaves an item with a
    // status tip, the idle text comes back, so the bar is never blank.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& text) {
        if (text.isEmpty()) bar->showMessage(Q(kIdleText));
    });
    bar->showMessage(Q(kIdleText));
    QAction* toggle = m_actions.at(cmd::kViewStatusBar);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    // The menu check and the bar's visibility stay linked in one direction: unticking hides the
    // bar.
    connect(toggle, &QAction::toggled, bar, &QWidget::setVisible);
    return true;
}

void CMainFrame::CreateMenus()
{
    // Every menu refreshes the enabling of the view commands just before it opens, so its items
    // reflect the active view at that moment.
    auto menu = [this](const char* title) {
        auto* m = new QMenu(Q(title), this);
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateViewCommands);
        return m;
    };
    // An id of 0 in the list stands for a separator.
    auto add = [this](QMenu* m, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0) m->addSeparator();
            else m->addAction(m_actions.at(id));
        }
    };

    // 文件: one for each menu, the others are the same in both.
    QMenu* file128 = menu("文件(&F)");
    // The first of the two 文件 menus, without Close, Save or Print.
    add(file128, {cmd::kFileNew, cmd::kFileOpen, 0, cmd::kFilePrintSetup, 0, cmd::kFileMru1, 0,
                  cmd::kAppExit});
    QMenu* file129 = menu("文件(&F)");
    add(file129, {cmd::kFileNew, cmd::kFileOpen, cmd::kFileClose, cmd::kFileSave, 0, cmd::kPrint,
                  0, cmd::kFileMru1, 0, cmd::kAppExit});
    // Both file menus carry the recent-file entries, so RebuildRecentMenus fills each of them.
    m_recentMenus = {file128, file129};

    QMenu* edit = menu("编辑(&E)");
    add(edit, {cmd::kEditUndo, 0, cmd::kEditCut, cmd::kEditCopy, cmd::kEditPaste});
    QMenu* view = menu("查看(&V)");
    add(view, {cmd::kViewToolbar, cmd::kViewStatusBar});
    QMenu* window = menu("窗口(&W)");
    add(window, {cmd::kWindowNew, cmd::kWindowCascade, cmd::kWindowTile, cmd::kWindowArrange});
    m_windowMenu = window;
    // The list of project windows is rebuilt each time the window menu opens, after the view
    // commands have been refreshed.
    connect(window, &QMenu::aboutToShow, this, &CMainFrame::RebuildWindowList);
    QMenu* settings = menu("设置");
    add(settings, {cmd::kUserManager});
    QMenu* libraries = menu("系统库维护");
    add(libraries, {cmd::kMaterialLibrary, cmd::kSemiFinishedLibrary});
    QMenu* quota = libraries->addMenu(Q("定额库"));
    QMenu* prov = libraries->addMenu(Q("省补定额库"));
    // Six specialities, matching the six rows of each library kind in kCommands.
    for (int i = 0; i < 6; ++i) {
        quota->addAction(m_actions.at(cmd::kQuotaLibraryFirst + i));
        prov->addAction(m_actions.at(cmd::kProvQuotaLibraryFirst + i));
    }
    QMenu* help = menu("帮助(&H)");
    add(help, {cmd::kAppAbout, cmd::kDownloadInfoPrices});

    // The same QMenu objects appear in both bars. UseProjectMenu only changes which list is
    // installed.
    m_menus128 = {file128, view, settings, libraries, help};
    m_menus129 = {file129, edit, view, window, settings, libraries, help};
    menuBar()->setObjectName(QStringLiteral("MenuBar"));
    menuBar()->setWindowTitle(Q("菜单栏"));
    m_projectMenu = true;  // forces the first switch
    UseProjectMenu(false);
    RebuildRecentMenus();
}

// Nothing happens when the wanted bar is already installed. Otherwise the bar is cleared and
// refilled. clear() removes the menus from the bar, while the frame still owns them.
void CMainFrame::UseProjectMenu(bool on)
{
    if (m_projectMenu == on) return;
    m_projectMenu = on;
    menuBar()->clear();
    for (QMenu* m : Menus(on)) menuBar()->addMenu(m);
}

std::vector<int> CMainFrame::ToolbarCommands() const
{
    // A 0 marks a separator. The list gives the toolbar's buttons from left to right.
    return {cmd::kFileNew, cmd::kFileOpen, cmd::kSaveProject, 0, cmd::kEditCut, cmd::kEditCopy,
            cmd::kEditPaste, cmd::kCategoryCopy, cmd::kPrint, cmd::kExportExcel, cmd::kAppAbout,
            cmd::kPaneBill, cmd::kPaneQuota, cmd::kPaneMaterial, cmd::kPaneProvQuota,
            cmd::kPaneSemiFinished, cmd::kPaneBillGuide, cmd::kPaneSelfQuota,
            cmd::kPaneSelfMaterial, cmd::kPaneProjectMaterial, 0, cmd::kWebSite,
            cmd::kToolbarLast};
}

void CMainFrame::CreateToolBar()
{
    m_toolBar = new QToolBar(Q("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    // Toolbar images are 16 by 15 pixels.
    m_toolBar->setIconSize(QSize(16, 15));
    for (int id : ToolbarCommands()) {
        if (id == 0) m_toolBar->addSeparator();
        else m_toolBar->addAction(m_actions.at(id));
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    QAction* toggle = m_actions.at(cmd::kViewToolbar);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, m_toolBar, &QWidget::setVisible);
    // The check follows the toolbar's own visibility, for example after the toolbar was closed
    // from its context menu. While the frame itself is hidden the check is left alone, so hiding
    // the main window does not untick it.
    connect(m_toolBar, &QToolBar::visibilityChanged, toggle, [toggle, this](bool) {
        if (!isHidden()) toggle->setChecked(m_toolBar->isVisibleTo(this));
    });
}

bool CMainFrame::CreateLogo()
{
    // Placed once, at the right end of the bars; not moved afterwards.
    m_wndLogo = new CLogoAnimateCtrl(this);
    m_wndLogo->setObjectName(QStringLiteral("Logo"));
    const int width = this->width();
    // The logo is 70 by 25 pixels, 20 pixels from the top, against the frame's right edge as the
    // frame is wide at this moment.
    m_wndLogo->setGeometry(width - 70, 20, 70, 25);
    // The clip is looked for in the root folder whatever the letter case of its file name.
    const std::string clip = FindFileNoCase(m_options.rootDir, "wnlogo.avi");
    if (!clip.empty()) m_wndLogo->Open(Q(clip));  // a missing clip leaves it empty
    m_wndLogo->show();
    // Raising the logo keeps it above the bars that are added later.
    m_wndLogo->raise();
    return true;
}

const std::vector<int>& CMainFrame::PaneIds()
{
    // The order in which the panes are created. The static list is built once and shared.
    static const std::vector<int> ids = {cmd::kPaneBill,       cmd::kPaneQuota,
                                         cmd::kPaneMaterial,   cmd::kPaneProvQuota,
                                         cmd::kPaneSemiFinished, cmd::kPaneBillGuide,
                                         cmd::kPaneSelfQuota,  cmd::kPaneSelfMaterial,
                                         cmd::kPaneProjectMaterial};
    return ids;
}

void CMainFrame::CreatePanes()
{
    for (int id : PaneIds()) {
        const PaneInfo* info = FindPane(id);
        auto* dock = new QDockWidget(SecondHalf(info->strings), this);
        // The object names Pane<id> are how saveState and restoreState recognise each dock, so
        // changing an id loses that pane's stored place.
        dock->setObjectName(QStringLiteral("Pane%1").arg(id));
        dock->setWindowIcon(Image(info->icon));
        dock->setTitleBarWidget(new PaneTitleBar(dock, FirstHalf(info->strings), Image(info->icon)));
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        dock->setWidget(new QWidget(dock));  // the tree comes on the first show
        dock->setMinimumWidth(120);
        // Showing a pane by any route, whether its tab, its button or a restored layout, builds
        // its tree once through OnPaneNotify.
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible) OnPaneNotify(id);
        });
        m_panes[id] = dock;
    }

    QByteArray layout;
    // The stored layout is read only when a profile was given.
    if (m_options.profile)
        layout = m_options.profile->value(QStringLiteral("DockingPaneLayouts/NormalLayout"))
                     .toByteArray();
    // The default layout is built first, so that a stored one finds every dock already in place to
    // rearrange.
    BuildDefaultPaneLayout();
    // A stored layout replaces the default arrangement; a damaged one leaves it.
    if (!layout.isEmpty()) restoreState(layout);
}

void CMainFrame::BuildDefaultPaneLayout()
{
    QDockWidget* bill = m_panes.at(cmd::kPaneBill);
    // The first group is the bill pane with the quota, material, provincial-quota and
    // semi-finished panes tabbed behind it, on the right.
    addDockWidget(Qt::RightDockWidgetArea, bill);
    for (int id : {cmd::kPaneQuota, cmd::kPaneMaterial, cmd::kPaneProvQuota, cmd::kPaneSemiFinished})
        tabifyDockWidget(bill, m_panes.at(id));
    QDockWidget* guide = m_panes.at(cmd::kPaneBillGuide);
    // The guide group goes below the first group, with the self-quota, self-material and
    // project-material panes tabbed behind it.
    addDockWidget(Qt::RightDockWidgetArea, guide, Qt::Vertical);
    for (int id : {cmd::kPaneSelfQuota, cmd::kPaneSelfMaterial, cmd::kPaneProjectMaterial})
        tabifyDockWidget(guide, m_panes.at(id));
    // Raising a pane makes it its group's visible tab.
    bill->raise();
    guide->raise();
    // Each group 315 pixels wide; the lower group 140 high, the upper one
    // taking the rest of the side.
    resizeDocks({bill}, {315}, Qt::Horizontal);
    resizeDocks({guide}, {140}, Qt::Vertical);
}

bool CMainFrame::CreateGuideBar()
{
    m_wndGuideBar = new CGuideInfoBar(this);
    m_guideBarHost = new QToolBar(Q("对话栏"), this);
    m_guideBarHost->setObjectName(QStringLiteral("GuideBar"));
    m_guideBarHost->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_guideBarHost->setFloatable(false);
    m_guideBarHost->addWidget(m_wndGuideBar);
    // The break puts the dialog bar on its own row below the toolbar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_guideBarHost);
    QAction* toggle = m_guideBarHost->toggleViewAction();
    // The dock's own toggle action is stored under kGuideBar, so Action() finds it like any other
    // command.
    toggle->setData(cmd::kGuideBar);
    m_actions[cmd::kGuideBar] = toggle;
    // A feature group chosen in list 1022 goes to the active project's view.
    connect(m_wndGuideBar->FeatureList(), &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A click with no active project window, or with a window that has no view, does nothing.
        CChildFrame* child = ActiveChild();
        if (child && child->m_pView && item) child->m_pView->OnFeatureSelected(item->text().toStdString());
    });
    return true;
}

QAction* CMainFrame::Action(int id) const
{
    // Unlike at(), returns null for an unknown id.
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// ---- panes and trees -------------------------------------------------------------

QDockWidget* CMainFrame::Pane(int id) const
{
    // Returns null for an id that has no dock.
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

CPaneTree* CMainFrame::PaneTree(int id) const
{
    // Only trees already attached through AttachTree are found here, so a null result means the
    // pane has not got its tree yet.
    auto it = m_trees.find(id);
    return it == m_trees.end() ? nullptr : it->second;
}

void CMainFrame::ShowPane(int id)
{
    QDockWidget* dock = Pane(id);
    // An unknown id does nothing.
    if (!dock) return;
    dock->show();
    dock->raise();
    // A pane that is not in view yet gets its tree as it appears; one that is
    // (a floating or single pane) gets it here.
    if (dock->isVisible()) OnPaneNotify(id);
}

bool CMainFrame::OnPaneNotify(int id)
{
    // A pane that already has its tree returns at once, so each tree is built only on the pane's
    // first showing. When a Create function returns null, the placeholder stays and the next
    // showing tries again. The result is true in every case.
    if (PaneTree(id)) return true;
    CPaneTree* tree = nullptr;
    switch (id) {
    case cmd::kPaneBill: tree = CreateBillPane(); break;
    case cmd::kPaneQuota: tree = CreateQuotaPane(); break;
    case cmd::kPaneMaterial: tree = CreateMaterialPane(); break;
    case cmd::kPaneProvQuota: tree = CreateProvQuotaPane(); break;
    case cmd::kPaneSemiFinished: tree = CreateSemiFinishedPane(); break;
    case cmd::kPaneBillGuide: tree = CreateBillGuidePane(); break;
    case cmd::kPaneSelfQuota: tree = CreateSelfQuotaPane(); break;
    case cmd::kPaneSelfMaterial: tree = RefreshSelfMaterialPane(); break;
    case cmd::kPaneProjectMaterial: tree = RefreshProjectMaterialPane(); break;
    default: return true;
    }
    if (tree) AttachTree(id, tree);
    return true;
}

void CMainFrame::AttachTree(int id, CPaneTree* tree)
{
    // The tree is registered and gets the current pane view, so it reaches the active project like
    // the trees already there.
    m_trees[id] = tree;
    tree->m_pView = m_pPaneView;
    if (QDockWidget* dock = Pane(id)) {
        QWidget* old = dock->widget();
        // The dock takes the tree as its widget. The placeholder it replaces is deleted through
        // the event loop.
        dock->setWidget(tree);
        if (old && old != tree) old->deleteLater();
    }
}

// Returns the existing tree when member is already set. Otherwise the new tree is stored in member
// only once its image strip, holding count images, has loaded. A failed load leaves member null,
// frees the tree and returns null. The tree has no parent until AttachTree puts it in a dock.
template <class Tree>
Tree* CMainFrame::MakeTree(Tree*& member, const char* strip, int count, bool linesAtRoot)
{
    if (member) return member;
    auto tree = std::make_unique<Tree>();
    tree->setObjectName(QStringLiteral("PaneTree"));
    tree->SetLinesAtRoot(linesAtRoot);
    if (!tree->LoadImageStrip(QStringLiteral(":/images/%1.png").arg(QLatin1String(strip)), count))
        return nullptr;
    member = tree.release();
    return member;
}

CPaneTree* CMainFrame::CreateBillPane()
{
    if (m_wndBillTree) return m_wndBillTree;
    // The bill tree has no lines at its root, unlike the quota-like trees.
    auto* tree = MakeTree(m_wndBillTree, "tree_bill", 9, false);
    if (!tree) return nullptr;
    CMLO* root = m_libs.m_pBillCatalogue.get();
    // The catalogue's root becomes the top item with image 0. Each node keeps its item in m_hItem,
    // which the fill functions set for every node below it.
    QTreeWidgetItem* item = tree->InsertItem(root->m_strName, 0, root);
    root->m_hItem = item;
    FillBillTree(root, item);
    return tree;
}

CPaneTree* CMainFrame::CreateQuotaPane()
{
    if (m_wndQuotaTree) return m_wndQuotaTree;
    auto* tree = MakeTree(m_wndQuotaTree, "tree_quota", 9, true);
    if (!tree) return nullptr;
    CMLO* root = m_libs.m_pQuotaCatalogue.get();
    QTreeWidgetItem* item = tree->InsertItem(root->m_strName, 0, root);
    root->m_hItem = item;
    FillQuotaTree(root, item);
    return tree;
}

CPaneTree* CMainFrame::CreateMaterialPane()
{
    if (m_wndMaterialTree) return m_wndMaterialTree;
    auto* tree = MakeTree(m_wndMaterialTree, "tree_material", 8, true);
    if (!tree) return nullptr;
    CCLMLO* root = m_libs.m_pMaterialRoot.get();
    QTreeWidgetItem* item = tree->InsertItem(root->m_strName, 0, root);
    root->m_hItem = item;
    FillMaterialTree(root, item);
    return tree;
}

CPaneTree* CMainFrame::CreateProvQuotaPane()
{
    if (m_wndProvQuotaTree) return m_wndProvQuotaTree;
    auto* tree = MakeTree(m_wndProvQuotaTree, "tree_prov", 9, true);
    if (!tree) return nullptr;
    CMLO* root = m_libs.m_pProvQuotaCatalogue.get();
    QTreeWidgetItem* item = tree->InsertItem(root->m_strName, 0, root);
    root->m_hItem = item;
    FillProvQuotaTree(root, item);
    return tree;
}

CPaneTree* CMainFrame::CreateSemiFinishedPane()
{
    if (m_wndSemiFinishedTree) return m_wndSemiFinishedTree;
    auto* tree = MakeTree(m_wndSemiFinishedTree, "tree_semi", 8, true);
    if (!tree) return nullptr;
    CMLO* root = m_libs.m_pSemiFinishedCatalogue.get();
    QTreeWidgetItem* item = tree->InsertItem(root->m_strName, 0, root);
    root->m_hItem = item;
    FillSemiFinishedTree(root, item);
    return tree;
}

CPaneTree* CMainFrame::CreateBillGuidePane()
{
    if (m_wndBillGuideTree) return m_wndBillGuideTree;
    // Filled from the current bill item's guide entry while a project is active.
    auto* tree = MakeTree(m_wndBillGuideTree, "tree_guide", 9, false);
    if (!tree) return nullptr;
    // The guide tree writes its features and rules into the dialog bar's list and text box, when
    // the bar exists.
    tree->m_pLibs = &m_libs;
    tree->m_pView = m_pPaneView;
    if (m_wndGuideBar) {
        tree->m_pFeatureList = m_wndGuideBar->FeatureList();
        tree->m_pRuleEdit = m_wndGuideBar->RuleEdit();
    }
    tree->LoadGuideEntry();
    tree->ShowGuideEntry();
    return tree;
}

CPaneTree* CMainFrame::CreateSelfQuotaPane()
{
    // Unlike the catalogue panes, this tree is emptied and refilled from the self-quota list on
    // every call.
    if (!m_wndSelfQuotaTree && !MakeTree(m_wndSelfQuotaTree, "tree_self_quota", 9, true))
        return nullptr;
    m_wndSelfQuotaTree->DeleteAllItems();
    FillSelfQuotaTree();
    return m_wndSelfQuotaTree;
}

CPaneTree* CMainFrame::RefreshSelfMaterialPane()
{
    if (!m_wndSelfMaterialTree && !MakeTree(m_wndSelfMaterialTree, "tree_self_material", 9, true))
        return nullptr;
    // A material added before the pane was first shown makes the tree: it
    // goes into its pane at once, which keeps it.
    if (!PaneTree(cmd::kPaneSelfMaterial)) AttachTree(cmd::kPaneSelfMaterial, m_wndSelfMaterialTree);
    // Every call rebuilds the items from the self-material list as it stands now.
    m_wndSelfMaterialTree->DeleteAllItems();
    FillSelfMaterialTree();
    return m_wndSelfMaterialTree;
}

CPaneTree* CMainFrame::RefreshProjectMaterialPane()
{
    if (!m_wndProjectMaterialTree &&
        !MakeTree(m_wndProjectMaterialTree, "tree_project_material", 9, true))
        return nullptr;
    // With a project open, the active project's supplementary materials follow.
    m_wndProjectMaterialTree->m_pView = m_pPaneView;
    // With a project open and a view for the panes, the tree refills from that project. Otherwise
    // only the empty root item is shown.
    if (m_libs.m_nDocCount != 0 && m_pPaneView) {
        m_wndProjectMaterialTree->Refill();
    } else {
        m_wndProjectMaterialTree->DeleteAllItems();
        FillProjectMaterialTree();
    }
    return m_wndProjectMaterialTree;
}

void CMainFrame::FillBillTree(CMLO* node, QTreeWidgetItem* item)
{
    CPaneTree* tree = m_wndBillTree;
    WalkCatalogue(node, item, [tree](CMLO* n, QTreeWidgetItem* parent) {
        // Nodes with kind bit 1 set take an image chosen by LeadingNumber from their code. All
        // other nodes use image 7.
        const int image = (n->m_nKind & 1) ? LeadingNumber(n->m_strCode, 2) : 7;
        QTreeWidgetItem* it = tree->InsertItem(n->m_strName, image, n, parent);
        n->m_hItem = it;
        return it;
    });
    // Every node is expanded, so the whole catalogue is open from the start.
    tree->expandAll();
}

namespace {
template <class Tree>
void FillQuotaLike(Tree* tree, CMLO* node, QTreeWidgetItem* item)
{
    WalkCatalogue(node, item, [tree](CMLO* n, QTreeWidgetItem* parent) {
        // Kind bit 8 marks a quota: its text is its code followed by its name, and its image comes
        // from LeadingNumber of the code. Other nodes show just their name with image 7.
        const bool quota = (n->m_nKind & 8) != 0;
        const std::string text = quota ? n->m_strCode + n->m_strName : n->m_strName;
        const int image = quota ? LeadingNumber(n->m_strCode, 1) : 7;
        QTreeWidgetItem* it = tree->InsertItem(text, image, n, parent);
        n->m_hItem = it;
        return it;
    });
    tree->expandAll();
}
}  // namespace

void CMainFrame::FillQuotaTree(CMLO* node, QTreeWidgetItem* item)
{
    // The quota and provincial-quota trees share one fill and differ only in the tree they fill.
    FillQuotaLike(m_wndQuotaTree, node, item);
}

void CMainFrame::FillProvQuotaTree(CMLO* node, QTreeWidgetItem* item)
{
    FillQuotaLike(m_wndProvQuotaTree, node, item);
}

void CMainFrame::FillMaterialTree(CCLMLO* node, QTreeWidgetItem* item)
{
    CPaneTree* tree = m_wndMaterialTree;
    WalkCatalogue(node, item, [tree](CCLMLO* n, QTreeWidgetItem* parent) {
        // Kind bits 2 or 4 mark a material: its code, name and spec are joined with image 1. Other
        // nodes show code and name with image 3.
        const bool material = (n->m_nKind & 6) != 0;
        const std::string text = material ? n->m_strCode + n->m_strName + n->m_strSpec
                                          : n->m_strCode + n->m_strName;
        QTreeWidgetItem* it = tree->InsertItem(text, material ? 1 : 3, n, parent);
        n->m_hItem = it;
        return it;
    });
    tree->expandAll();
}

void CMainFrame::FillSemiFinishedTree(CMLO* node, QTreeWidgetItem* item)
{
    CPaneTree* tree = m_wndSemiFinishedTree;
    WalkCatalogue(node, item, [tree](CMLO* n, QTreeWidgetItem* parent) {
        // Kind bit 1 gives image 3, any other kind image 1.
        QTreeWidgetItem* it = tree->InsertItem(n->m_strName, (n->m_nKind & 1) ? 3 : 1, n, parent);
        n->m_hItem = it;
        return it;
    });
    tree->expandAll();
}

void CMainFrame::FillSelfQuotaTree()
{
    // The root item points at no node. Each entry below points at its entry in the self-quota list
    // and shows code and name joined.
    QTreeWidgetItem* root = m_wndSelfQuotaTree->InsertItem("自补充定额库", 0, nullptr);
    for (const auto& q : m_libs.m_pSelfQuotaList)
        m_wndSelfQuotaTree->InsertItem(q->m_strCode + q->m_strName, 1, q.get(), root);
    root->setExpanded(true);
}

void CMainFrame::FillSelfMaterialTree()
{
    QTreeWidgetItem* root = m_wndSelfMaterialTree->InsertItem("自补充材料库", 0, nullptr);
    for (const auto& m : m_libs.m_pSelfMaterialList)
        m_wndSelfMaterialTree->InsertItem(m->m_strCode + m->m_strName + m->m_strSpec, 1, m.get(),
                                          root);
    root->setExpanded(true);
}

void CMainFrame::FillProjectMaterialTree()
{
    // The no-project state is a single expanded root with nothing under it.
    m_wndProjectMaterialTree->InsertItem("本工程补充材料库", 0, nullptr)->setExpanded(true);
}

// ---- project windows ---------------------------------------------------------------

CChildFrame* CMainFrame::AddChildFrame(CKORVANTEDoc* doc)
{
    // The new window is built on the given document and parented to the frame until the area takes
    // it.
    auto* child = new CChildFrame(doc, this);
    // The panes never keep a view whose window went without an activation.
    CKORVANTEView* view = child->m_pView;
    // The view pointer is captured before the window goes, since the lambda runs while the child
    // is being destroyed.
    connect(child, &QObject::destroyed, this, [this, view] {
        if (m_pPaneView == view) SetPaneView(nullptr);
    });
    // The totals are a project's: they go with the last project window (not
    // while the main window itself is being taken down).
    m_childGoneConnections.push_back(connect(child, &QObject::destroyed, this, [this](QObject* gone) {
        // The dying frame may still be in the area's list, so it is excluded by identity. The
        // totals are cleared only when no other frame is found.
        bool others = false;
        for (CChildFrame* c : ChildFrames()) others = others || static_cast<QObject*>(c) != gone;
        if (!others && m_wndGuideBar) m_wndGuideBar->ClearTotals();
        // The windows left of the project are numbered again.
        UpdateProjectTitles();
    }));
    // The area takes the child as a subwindow.
    m_mdiArea->addSubWindow(child);
    // Titles are refreshed for every window once the new one is in the list.
    UpdateProjectTitles();
    child->ActivateFrame();
    // Activating the new window runs OnSubWindowActivated, which switches to the project menus and
    // points the panes at its view.
    m_mdiArea->setActiveSubWindow(child);
    return child;
}

void CMainFrame::UpdateProjectTitles()
{
    for (CChildFrame* c : ChildFrames()) c->UpdateTitle();
}

CChildFrame* CMainFrame::ActiveChild() const
{
    // Returns null before OnCreate, and when the active subwindow is not a project window.
    return m_mdiArea ? qobject_cast<CChildFrame*>(m_mdiArea->activeSubWindow()) : nullptr;
}

std::vector<CChildFrame*> CMainFrame::ChildFrames() const
{
    std::vector<CChildFrame*> out;
    if (!m_mdiArea) return out;
    // Only project windows are returned, in the area's list order.
    for (QMdiSubWindow* w : m_mdiArea->subWindowList())
        if (auto* child = qobject_cast<CChildFrame*>(w)) out.push_back(child);
    return out;
}

void CMainFrame::SetPaneView(CKORVANTEView* view)
{
    m_pPaneView = view;
    // Every attached tree follows the new view. A tree made later picks up m_pPaneView when it is
    // attached.
    for (auto& [id, tree] : m_trees) tree->m_pView = view;
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window)
{
    auto* child = qobject_cast<CChildFrame*>(window);
    // The signal also comes with null when no subwindow is active. Then the menus without the
    // project items return, and Close, Save and New Window are disabled.
    UseProjectMenu(child != nullptr);
    for (int id : {cmd::kFileClose, cmd::kFileSave, cmd::kWindowNew})
        m_actions.at(id)->setEnabled(child != nullptr);
    SetPaneView(child ? child->m_pView : nullptr);
    UpdateViewCommands();
    // The project-material tree is refreshed only once it exists. Before that, showing its pane
    // builds it.
    if (m_wndProjectMaterialTree) RefreshProjectMaterialPane();
    // The dialog bar shows the totals of the project being worked on.
    if (child && child->m_pView) child->m_pView->Grid().UpdateStatusTotals();
}

void CMainFrame::OnSetPreviewMode(bool preview)
{
    // Entering preview saves the layout once, so a second call while previewing does nothing. It
    // then hides the bars and closes every pane. Leaving shows the menu bar, and restoreState
    // brings back the toolbars and panes as they were saved.
    if (preview) {
        if (m_pPreviewLayout) return;
        m_pPreviewLayout = saveState();
        menuBar()->hide();
        m_toolBar->hide();
        m_guideBarHost->hide();
        for (auto& [id, dock] : m_panes) dock->close();
    } else if (m_pPreviewLayout) {
        menuBar()->show();
        restoreState(*m_pPreviewLayout);
        m_pPreviewLayout.reset();
    }
}

// ---- commands of the project view -------------------------------------------------

bool CMainFrame::RouteToActiveView(int id)
{
    CChildFrame* child = ActiveChild();
    CKORVANTEView* view = child ? child->m_pView : nullptr;
    // The view's enabling is asked again before running, so a command that became disabled since
    // its menu was shown does not run. The result is false without an active view.
    if (!view || !view->CommandUpdate(id).enabled) return false;
    const bool handled = view->OnCommand(id);
    // After the command has run, every view command is refreshed, since the command may have
    // changed what the others allow.
    UpdateViewCommands();
    return handled;
}

void CMainFrame::UpdateViewCommands()
{
    CChildFrame* child = ActiveChild();
    const CKORVANTEView* view = child ? child->m_pView : nullptr;
    for (int id : m_viewCommands) {
        QAction* action = Action(id);
        if (!action) continue;
        // Without an active view, each command takes a default-constructed CommandState.
        const CKORVANTEView::CommandState state = view ? view->CommandUpdate(id) : CKORVANTEView::CommandState{};
        action->setEnabled(state.enabled);
        // Only checkable actions, such as category copy, take the checked flag.
        if (action->isCheckable()) action->setChecked(state.checked);
    }
}

// ---- services to the project windows ----------------------------------------------

const CQDO* CMainFrame::CurrentGuideEntry()
{
    // Returns null until the guide tree has been made.
    return m_wndBillGuideTree ? m_wndBillGuideTree->GuideEntry() : nullptr;
}

void CMainFrame::SetDialogBarText(int controlId, const std::string& text)
{
    if (!m_wndGuideBar) return;
    // An id that names no total label is ignored.
    if (QLabel* label = m_wndGuideBar->TotalLabel(controlId)) label->setText(Q(text));
}

std::unique_ptr<QMenu> CMainFrame::BuildContextMenu(const XTContextMenu& menu)
{
    // Enabling is refreshed first, so each entry copies its command's current state.
    UpdateViewCommands();
    auto popup = std::make_unique<QMenu>(this);
    for (const XTMenuItem& item : menu.items) {
        if (item.id == 0) {
            popup->addSeparator();
            continue;
        }
        QAction* command = Action(item.id);
        auto* entry = popup->addAction(Q(item.text));
        entry->setData(item.id);
        // An entry is enabled only when its command exists, is enabled, and the item is not
        // greyed. An entry without a command stays disabled and runs nothing.
        entry->setEnabled(command && command->isEnabled() && !item.grayed);
        if (command && command->isCheckable()) {
            entry->setCheckable(true);
            entry->setChecked(command->isChecked());
        }
        // The command runs once the popup and the handler that opened it are
        // done, as a menu command does.
        if (command) connect(entry, &QAction::triggered, command, &QAction::trigger, Qt::QueuedConnection);
    }
    return popup;
}

void CMainFrame::TrackContextMenu(const XTContextMenu& menu, GridPoint screenPoint)
{
    // An empty menu shows nothing. Otherwise the popup runs modally and is deleted when exec
    // returns, before the queued command runs.
    if (menu.items.empty()) return;
    std::unique_ptr<QMenu> popup = BuildContextMenu(menu);
    popup->exec(QPoint(screenPoint.x, screenPoint.y));
}

int CMainFrame::TrackChoiceMenu(const std::vector<std::string>& items, GridPoint screenPoint)
{
    // Items are numbered from 1 in their data, so that 0 can mean no choice. With the items {a,
    // b}, choosing b returns 2, and dismissing the popup returns 0, as an empty list does.
    if (items.empty()) return 0;
    QMenu popup(this);
    for (std::size_t i = 0; i < items.size(); ++i)
        popup.addAction(Q(items[i]))->setData(static_cast<int>(i + 1));
    QAction* chosen = popup.exec(QPoint(screenPoint.x, screenPoint.y));
    return chosen ? chosen->data().toInt() : 0;
}

void CMainFrame::ShowBillGuide(const std::string& code, const std::string& name)
{
    // The dialog bar shows the guide even before the guide pane was first shown.
    if (!m_wndBillGuideTree && !CreateBillGuidePane()) return;
    // The tree follows the current pane view before its entry is reloaded.
    m_wndBillGuideTree->m_pView = m_pPaneView;
    // The code and name are written into the guide tree's own entry, which is then reloaded and
    // shown.
    CQDO* entry = m_wndBillGuideTree->GuideEntry();
    entry->m_strCode = code;
    entry->m_strName = name;
    m_wndBillGuideTree->LoadGuideEntry();
    m_wndBillGuideTree->ShowGuideEntry();
}

namespace {

// The Qt dialogs of the library windows, parented to the main window.
class QtLibraryWindows : public ILibraryWindows {
public:
    // One of these is made on the stack for each command and used only when m_pLibraryWindows is
    // not set.
    explicit QtLibraryWindows(CMainFrame* frame) : m_frame(frame) {}
    void RunQuotaLibrary(CQuotaLibDlg& dlg) override { RunQuotaLibDialog(dlg, m_frame); }
    void RunProvQuotaLibrary(CProvQuotaLibDlg& dlg) override { RunProvQuotaLibDialog(dlg, m_frame); }
    void RunMaterialLibrary(CMaterialLibDlg& dlg) override { Run(MakeMaterialLibDialog(dlg, m_frame), dlg); }
    void RunSemiFinishedLibrary(CSemiFinishedLibDlg& dlg) override
    {
        Run(MakeSemiFinishedLibDialog(dlg, m_frame), dlg);
    }
    int RunFindMaterial(CFindMaterialDlg& dlg) override { return Run(MakeFindMaterialDialog(dlg, m_frame), dlg); }
    int RunMaterialPick(CMaterialPickDlg& dlg) override { return Run(MakeMaterialPickDialog(dlg, m_frame), dlg); }
    int RunQuotaPick(CQuotaPickDlg& dlg) override { return Run(MakeQuotaPickDialog(dlg, m_frame), dlg); }
    bool RunNewMaterial(CNewMaterialDlg& dlg) override { return RunNewMaterialDialog(dlg, m_frame); }
    void RunMaterialQuote(CMaterialQuoteDlg& dlg) override { RunMaterialQuoteDialog(dlg, m_frame); }

private:
    // Modal, or through the frame's modal runner when a test installed one.
    int Run(std::unique_ptr<CLibFieldsDialog> view, CLibWindowBase& window)
    {
        // A test's modal runner replaces exec, so the dialogs can be driven without a modal loop.
        if (m_frame->m_runModal)
            m_frame->m_runModal(*view);
        else
            view->exec();
        // Any result other than Ok counts as Cancel.
        return window.Result() == IPrompts::Ok ? IPrompts::Ok : IPrompts::Cancel;
    }
    CMainFrame* m_frame;
};

}  // namespace

bool CMainFrame::AddNewMaterial(CKORVANTEDoc& doc, NewMaterial* added)
{
    ScriptedPrompts silent;
    // Without the options' prompts, a local ScriptedPrompts answers the dialog's questions.
    CNewMaterialDlg dlg(m_options.prompts ? *m_options.prompts : silent);
    dlg.m_pLibs = &m_libs;
    dlg.m_pDoc = &doc;
    // The dialog asks for the project-material tree to refill only if that tree already exists.
    dlg.m_refreshProjectMaterials = [this] {
        if (m_wndProjectMaterialTree) m_wndProjectMaterialTree->Refill();
    };
    dlg.m_refreshSelfMaterials = [this] { RefreshSelfMaterialPane(); };
    QtLibraryWindows qt(this);
    // When m_pLibraryWindows is set, it replaces the Qt dialogs.
    const bool ok = (m_pLibraryWindows ? *m_pLibraryWindows : qt).RunNewMaterial(dlg);
    // The self-supplement library is one every open project prices with.
    if (dlg.m_bSelfLibraryChanged) RecalculateOpenProjects();
    if (!ok) return false;
    // added is filled only on success, and only when the caller gave one.
    if (added) *added = {dlg.m_strCode, dlg.m_dPrice, dlg.m_strCategory};
    return true;
}

bool CMainFrame::EditOwnMaterialPrices(CKORVANTEDoc& doc)
{
    ScriptedPrompts silent;
    CMaterialQuoteDlg dlg(m_options.prompts ? *m_options.prompts : silent, *this, doc,
                          JoinPath(m_options.rootDir, kQuoteFolderName));
    QtLibraryWindows qt(this);
    (m_pLibraryWindows ? *m_pLibraryWindows : qt).RunMaterialQuote(dlg);
    // The project's own-price map is rebuilt from its list however the dialog ended, and the call
    // always returns true.
    CMaterialQuoteDlg::RebuildPriceMap(doc.m_pOwnPriceList, doc.m_mapOwnPrices);
    return true;
}

void CMainFrame::ShowMessage(const std::string& text)
{
    // Without prompts the message is dropped.
    if (m_options.prompts) m_options.prompts->Message(text, kMainTitle);
}

// ---- window placement and the window list -------------------------------------------------

QRect CMainFrame::FrameRectFor(const QRect& screen, const QRect& available)
{
    // Falls back to the whole screen when the available area is invalid. The height is the
    // available height, capped at the screen height minus 30 and never below 200. For example, a
    // 1080-high screen with 1040 available gives min(1040, 1050) = 1040; with no panels, 1080
    // available gives 1050.
    const QRect area = available.isValid() ? available : screen;
    const int height = std::max(200, std::min(area.height(), screen.height() - 30));
    return QRect(area.x(), area.y(), area.width(), height);
}

void CMainFrame::FitFrameRect(int triesLeft)
{
    // A maximised or full-screen window, or one with no stored rectangle, is left as it is.
    if (m_frameRect.isEmpty() || isMaximized() || isFullScreen()) return;
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // No margins yet: while tries remain, the fit is retried after 50 ms, but only if the window
    // is visible. Once the tries run out, the size is set with zero margins.
    if (frame.isNull() && triesLeft > 0) {
        // The window manager has not framed the window yet.
        if (isVisible()) QTimer::singleShot(50, this, [this, triesLeft] { FitFrameRect(triesLeft - 1); });
        return;
    }
    // The stored rectangle is the outer frame, so the window's own size is that rectangle shrunk
    // by the margins. For example, 1920x1050 with a 30-pixel title bar gives 1920x1020.
    resize(m_frameRect.size().shrunkBy(frame));
    move(m_frameRect.topLeft());
}

void CMainFrame::RebuildWindowList()
{
    if (!m_windowMenu) return;
    // Entries from an earlier opening are found by their windowList property, removed and deleted
    // later, which leaves the fixed window commands in place.
    for (QAction* a : m_windowMenu->actions())
        if (a->property("windowList").toBool()) {
            m_windowMenu->removeAction(a);
            a->deleteLater();
        }
    if (!m_mdiArea) return;
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    QAction* separator = m_windowMenu->addSeparator();
    separator->setProperty("windowList", true);
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        // Windows are listed in creation order with accelerators, for example "&1 title" and "&2
        // title", and the active one is checked.
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(w->windowTitle()), m_windowMenu);
        a->setProperty("windowList", true);
        a->setCheckable(true);
        a->setChecked(w == active);
        a->setStatusTip(Q("激活此窗口"));
        connect(a, &QAction::triggered, this, [this, w] {
            // The window may have closed since the menu was built, so it is looked for before
            // being activated.
            if (m_mdiArea->subWindowList().contains(w)) m_mdiArea->setActiveSubWindow(w);
        });
        m_windowMenu->addAction(a);
    }
}

// ---- recent files ---------------------------------------------------------------------

void CMainFrame::SetRecentFiles(const std::vector<std::string>& paths)
{
    // The menus are rebuilt at once from the new list.
    m_recentFiles = paths;
    RebuildRecentMenus();
}

void CMainFrame::RebuildRecentMenus()
{
    // The placeholder shows only while the list is empty. The numbered entries go in front of it,
    // in both file menus.
    QAction* placeholder = m_actions.at(cmd::kFileMru1);
    for (QMenu* m : m_recentMenus) {
        for (QAction* a : m->actions())
            if (a->property("recent").toBool()) {
                m->removeAction(a);
                a->deleteLater();
            }
        placeholder->setVisible(m_recentFiles.empty());
        for (std::size_t i = 0; i < m_recentFiles.size(); ++i) {
            const QString path = Q(m_recentFiles[i]);
            auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path), m);
            a->setProperty("recent", true);
            // Each entry's data holds kFileMru1 plus its index. Triggering it emits
            // RecentFileChosen with its path.
            a->setData(cmd::kFileMru1 + static_cast<int>(i));
            a->setStatusTip(Q("打开该文档"));
            connect(a, &QAction::triggered, this, [this, path] { emit RecentFileChosen(path); });
            m->insertAction(placeholder, a);
        }
    }
}

// ---- closing and dropped files -----------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event)
{
    bool allow = true;
    // Any connected handler may set allow to false to keep the window open. With no handler, the
    // window closes.
    emit CloseRequested(&allow);
    if (allow) event->accept();
    else event->ignore();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Only local files are kept. A drop of other links alone is refused and emits nothing.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        emit FilesDropped(paths);
    }
}

// ---- library maintenance --------------------------------------------------------

void CMainFrame::OnQuotaLibrary(int speciality)
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    bool saved = false;
    // The command's return value says whether the panes need refilling. saved says a library was
    // written, and in that case every open project is repriced.
    if (RunQuotaLibraryCommand(m_libs, m_options.prompts ? *m_options.prompts : silent,
                               m_pLibraryWindows ? *m_pLibraryWindows : qt, speciality, &saved))
        RefreshQuotaPanes();
    if (saved) RecalculateOpenProjects();
}

void CMainFrame::OnProvQuotaLibrary(int speciality)
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    bool saved = false;
    if (RunProvQuotaLibraryCommand(m_libs, m_options.prompts ? *m_options.prompts : silent,
                                   m_pLibraryWindows ? *m_pLibraryWindows : qt, speciality, &saved))
        RefreshQuotaPanes();
    if (saved) RecalculateOpenProjects();
}

void CMainFrame::OnMaterialLibrary()
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    const bool saved = RunMaterialLibraryCommand(m_libs, m_options.prompts ? *m_options.prompts : silent,
                                                 m_pLibraryWindows ? *m_pLibraryWindows : qt);
    // The material and semi-finished windows refill the catalogue panes whatever the window did.
    RefreshQuotaPanes();
    if (saved) RecalculateOpenProjects();
}

void CMainFrame::OnSemiFinishedLibrary()
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    const bool saved = RunSemiFinishedLibraryCommand(m_libs, m_options.prompts ? *m_options.prompts : silent,
                                                     m_pLibraryWindows ? *m_pLibraryWindows : qt);
    RefreshQuotaPanes();
    if (saved) RecalculateOpenProjects();
}

// With no reload function, every project is repriced. With one, each project is asked first, and a
// false answer leaves that project untouched.
void CMainFrame::RecalculateOpenProjects(const std::function<bool(CKORVANTEDoc&)>& reload)
{
    // The windows, the active one first; an edit open in any of them ends
    // before its project is priced again.
    std::vector<CChildFrame*> frames = ChildFrames();
    // stable_partition moves the active window to the front and keeps the others in their order.
    std::stable_partition(frames.begin(), frames.end(),
                          [active = ActiveChild()](CChildFrame* c) { return c == active; });
    for (CChildFrame* child : frames)
        if (child->m_pView) child->m_pView->GridView()->EndEdit();
    // Each project is priced once, in its first window; the document brings
    // the others up to date.
    std::vector<CKORVANTEDoc*> priced;
    for (CChildFrame* child : frames) {
        CKORVANTEView* view = child->m_pView;
        CKORVANTEDoc* doc = view ? view->m_pDoc : nullptr;
        // A document with several windows is priced only through the first of them.
        if (!doc || std::find(priced.begin(), priced.end(), doc) != priced.end()) continue;
        priced.push_back(doc);
        if (reload && !reload(*doc)) continue;
        // The library changed, not the project: an unchanged project stays
        // unchanged, as when it was opened and priced.
        const bool unchanged = !doc->IsModified();
        // The information prices show the catalogue's base prices and texts,
        // which the save may have changed.
        doc->TakeCatalogueIntoInfoPrices();
        CXTGridCtrl& grid = view->Grid();
        // The bill code map is rebuilt before repricing, since a library save may have changed the
        // codes.
        grid.RebuildBillCodeMap();
        // The libraries are what pricing reads: nothing priced before holds.
        doc->NoteFigureChange();
        // The material summaries are collected after repricing, so they take the new figures.
        grid.RecalculateProject();
        grid.CollectMaterialSummaries();
        if (unchanged) doc->TakeUnchangedState();
        // Every window shows the new figures where it stood.
        doc->UpdateAllViews(nullptr);
    }
    // The dialog bar shows the project being worked on.
    if (CChildFrame* active = ActiveChild(); active && active->m_pView) active->m_pView->Grid().UpdateStatusTotals();
}

bool CMainFrame::PickMaterial(std::string* code)
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    // The pickers use the same prompts and library windows as the maintenance commands. The chosen
    // codes come back from the library commands.
    return PickMaterialCode(m_libs, m_options.prompts ? *m_options.prompts : silent,
                            m_pLibraryWindows ? *m_pLibraryWindows : qt, code);
}

std::vector<std::string> CMainFrame::PickMaterials(CKORVANTEDoc& doc)
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    return PickMaterialCodes(m_libs, m_options.prompts ? *m_options.prompts : silent,
                             m_pLibraryWindows ? *m_pLibraryWindows : qt, doc);
}

OwningList<CQDDEO> CMainFrame::PickQuotas(CKORVANTEDoc& doc)
{
    ScriptedPrompts silent;
    QtLibraryWindows qt(this);
    return PickQuotaCopies(m_libs, m_options.prompts ? *m_options.prompts : silent,
                           m_pLibraryWindows ? *m_pLibraryWindows : qt, doc);
}

void CMainFrame::OnWebSite()
{
    // The address is read from the settings file in the root folder. An empty address opens
    // nothing.
    const std::string address = WebSiteAddress(JoinPath(m_options.rootDir, kSettingsIniName));
    if (address.empty()) return;
    const QUrl url(Q(address));
    // When m_urlOpener is set, it takes the URL in place of the desktop service.
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void CMainFrame::RefreshQuotaPanes()
{
    // Their items point at nodes the window may have deleted or recoded.
    auto refill = [this](CPaneTree* tree, CMLO* root, void (CMainFrame::*fill)(CMLO*, QTreeWidgetItem*)) {
        // A tree not made yet is skipped, since it fills from the catalogue when its pane is first
        // shown.
        if (!tree) return;
        tree->DeleteAllItems();
        QTreeWidgetItem* item = tree->InsertItem(root->m_strName, 0, root);
        root->m_hItem = item;
        (this->*fill)(root, item);
    };
    refill(m_wndQuotaTree, m_libs.m_pQuotaCatalogue.get(), &CMainFrame::FillQuotaTree);
    refill(m_wndProvQuotaTree, m_libs.m_pProvQuotaCatalogue.get(), &CMainFrame::FillProvQuotaTree);
    refill(m_wndSemiFinishedTree, m_libs.m_pSemiFinishedCatalogue.get(), &CMainFrame::FillSemiFinishedTree);
    // The material tree is refilled apart from the others because its nodes are CCLMLO and its
    // fill takes that type.
    if (m_wndMaterialTree) {
        CCLMLO* root = m_libs.m_pMaterialRoot.get();
        m_wndMaterialTree->DeleteAllItems();
        QTreeWidgetItem* item = m_wndMaterialTree->InsertItem(root->m_strName, 0, root);
        root->m_hItem = item;
        FillMaterialTree(root, item);
    }
}

bool CMainFrame::ChooseInfoPriceFile(std::string* choice)
{
    CInfoPriceFileDlg dlg(JoinPath(m_options.rootDir, kInfoPriceFolderName), this);
    // The dialog's details option is switched on before it is shown.
    dlg.m_choice.m_bDetailsEnabled = 1;
    dlg.m_pPrompts = m_options.prompts;
    dlg.m_pMaterialRoot = m_libs.m_pMaterialRoot.get();
    // choice is written only when the dialog was accepted.
    if (dlg.exec() != QDialog::Accepted) return false;
    *choice = dlg.m_choice.ChosenText();
    return true;
}

void CMainFrame::OnDownloadInfoPrices()
{
    CInfoPriceDownload::Options options;
    options.infoPriceDir = JoinPath(m_options.rootDir, kInfoPriceFolderName);
    options.iniPath = JoinPath(m_options.rootDir, kSettingsIniName);
    CInfoPriceDownloadDlg dlg(options, m_options.prompts, this);
    dlg.exec();
    // The result is read once the dialog has closed, however it was closed. Only an Installed
    // outcome reprices anything.
    const InfoPriceDownloadResult& result = dlg.Download().Result();
    if (result.outcome == InfoPriceOutcome::Installed) TakeInstalledInfoPrices(result.installed);
}

void CMainFrame::TakeInstalledInfoPrices(const std::vector<std::string>& installed)
{
    const std::string dir = JoinPath(m_options.rootDir, kInfoPriceFolderName);
    std::vector<std::string> paths;
    for (const std::string& name : installed) {
        // Each installed name maps to a path under the information-price folder, found whatever
        // its letter case. A name without a relative path is dropped.
        const std::string relative = InfoPriceRelativePath(name);
        if (!relative.empty()) paths.push_back(FindFileNoCase(dir, relative));
    }
    // A project priced with a file put in place takes its new prices as when
    // the file is chosen; the others are left as they are.
    RecalculateOpenProjects([&paths](CKORVANTEDoc& doc) {
        const std::string used = doc.InfoPricePath();
        // A project is reloaded and repriced only when the path it uses is, as a string, one of
        // the installed paths.
        if (used.empty() || std::find(paths.begin(), paths.end(), used) == paths.end()) return false;
        doc.LoadInfoPrices();
        return true;
    });
}
