#include "app/korvante_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <filesystem>

#include "app/about_dialog.h"
#include "app/app_strings.h"
#include "app/command_ids.h"
#include "app/copy_locks.h"
#include "app/doc_commands.h"
#include "app/login_dialogs.h"
#include "app/mainframe.h"
#include "app/tip_dialog.h"
#include "excel/excel_export.h"
#include "model/application.h"
#include "model/users.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/safekeeping/safe_save.h"
#include "pricing/print_master_opener.h"
#include "pricing/xt_grid.h"
#include "reports/widgets/print_master_dlg.h"
#include "reports/widgets/report_printer.h"

namespace {

constexpr std::size_t kMaxSettingBytes = 259;  // texts of the settings ini

QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The folders below a start-up folder the program saves in: the libraries,
// the supplements, the quotations and the information prices with their
// regions.
std::vector<std::string> SaveFoldersBelow(const std::string& root)
{
    std::vector<std::string> folders = {JoinPath(root, kLibFolderName), JoinPath(root, kSuppFolderName),
                                        JoinPath(root, kQuoteFolderName), JoinPath(root, kInfoPriceFolderName)};
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folders.back(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path().string());
    return folders;
}

}  // namespace

KorvanteApplication::KorvanteApplication() : KorvanteApplication(Options{}) {}

KorvanteApplication::KorvanteApplication(Options options)
    : m_options(std::move(options)), m_app(theApp()),
      m_prompts(m_options.prompts ? m_options.prompts : &m_qtPrompts)
{
    CXTGridCtrl::InstallExcelExport(RunExcelExport);
    s_current = this;
    SetSaveNoticeHandler([this](const std::string& notice) { QueueSaveNotice(notice); });
}

KorvanteApplication::~KorvanteApplication()
{
    if (s_current == this) {
        s_current = nullptr;
        SetSaveNoticeHandler(nullptr);
    }
    if (PrintMasterOpener() == m_printMasterOpener.get()) InstallPrintMasterOpener(nullptr);
    m_docCommands.reset();
    m_pMainFrame.reset();
}

std::string KorvanteApplication::UsersPath() const
{
    const std::string found = FindFileNoCase(m_app.m_strRootDir, kUsersFileName);
    return found.empty() ? JoinPath(m_app.m_strRootDir, kUsersFileName) : found;
}

// ---- start-up ------------------------------------------------------------------

bool KorvanteApplication::InitInstance(const std::vector<std::string>& args)
{
    const std::string cwd = CKORVANTEApp::CurrentDirectory();

    // One running copy per display: a later one hands its files over and
    // ends, writing nothing.
    m_instance = std::make_unique<SingleInstance>(m_options.instanceFolder);
    if (!m_instance->Claim()) {
        m_secondCopy = true;
        const std::vector<std::string> paths = FileArguments(args, cwd);
        QStringList files;
        for (const auto& f : paths) files << Q(f);
        m_handedOver = m_instance->HandOver(files, m_options.handOverWaitMs);
        if (!m_handedOver) m_prompts->Message(RunningCopyBusyMessage(paths));
        return false;
    }
    // One copy per start-up folder, whatever display and account it runs
    // as: a later copy in a folder another one holds ends, changing nothing.
    // The lock lies wherever the person may save, so that copies of users
    // with rights in different folders below it keep each other out too.
    FileLock::Result folder = FileLock::Take(FolderLockPlace(cwd, SaveFoldersBelow(cwd)),
                                             ThisProcessOwner(m_options.display.toStdString()));
    if (folder.outcome != FileLock::Outcome::Taken) {
        m_folderRefused = true;
        // Later starts on this display are not handed to a copy that ends.
        m_instance.reset();
        m_prompts->Message(FolderRefusedMessage(cwd, folder));
        return false;
    }
    m_folderLock = std::move(folder.lock);
    connect(m_instance.get(), &SingleInstance::Activated, this, &KorvanteApplication::OnActivated);

    // The start-up folder is the current directory, not the program's folder.
    m_app.InitFolders(cwd);
    RepairInterruptedSaves();

    if (!LoadUsers()) return false;
    m_app.m_pCurrentUser = m_app.m_pUserList.empty() ? nullptr : m_app.m_pUserList.front().get();
    if (!Login()) return false;

    if (!CreateMainFrame()) return false;

    const CCommandLineInfo info = ParseCommandLine(args);
    CCommandLineInfo absolute = info;
    if (!info.m_strFileName.empty()) absolute.m_strFileName = FileArguments({info.m_strFileName}, cwd).front();
    if (!ProcessShellCommand(absolute)) return false;
    m_app.m_bSkipFirstNew = 0;

    m_pMainFrame->show();
    m_started = true;
    const QStringList pending = m_pendingFiles;
    m_pendingFiles.clear();
    for (const QString& f : pending) m_docCommands->OpenDocumentFile(f.toStdString());

    if (info.ShowsTips()) {
        CTipOfDayDlg tips(m_app.m_strRootDir, *m_profile, m_pMainFrame.get());
        if (tips.ShowAtStartup()) tips.exec();
    }
    return true;
}

bool KorvanteApplication::CreateMainFrame()
{
    // The profile with the recent projects, the tips and the pane layout.
    if (m_options.profile) {
        m_profile = m_options.profile;
    } else {
        m_ownProfile = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                   Q(kProfileCompany), Q(kAppTitle));
        m_profile = m_ownProfile.get();
    }
    CMainFrame::Options frame;
    frame.rootDir = m_app.m_strRootDir;
    frame.libDir = m_app.m_strLibDir;
    frame.suppDir = m_app.m_strSuppDir;
    frame.prompts = m_prompts;
    frame.profile = m_profile;
    frame.splash = m_options.splash;
    m_pMainFrame = std::make_unique<CMainFrame>(frame);
    if (!m_pMainFrame->OnCreate()) return false;
    CDocCommands::Options docs;
    docs.frame = m_pMainFrame.get();
    docs.app = &m_app;
    docs.prompts = m_prompts;
    docs.profile = m_profile;
    docs.display = m_options.display.toStdString();
    m_docCommands = std::make_unique<CDocCommands>(docs);
    m_docCommands->LoadRecentFiles();
    m_docCommands->Wire();
    WireCommands();
    m_printMasterOpener = std::make_unique<CPrintMasterWindowOpener>([this] { return &Printer(); }, *m_prompts);
    InstallPrintMasterOpener(m_printMasterOpener.get());
    return true;
}

int KorvanteApplication::ExitInstance()
{
    // The projects were closed with the main window; the recent list is kept,
    // then the frame goes and frees the libraries without writing them.
    if (m_docCommands) {
        m_docCommands->StoreRecentFiles();
        m_docCommands.reset();
    }
    if (PrintMasterOpener() == m_printMasterOpener.get()) InstallPrintMasterOpener(nullptr);
    m_pMainFrame.reset();
    if (m_app.m_bUsersLoaded) {
        std::string error;
        if (!SaveUsers(&error)) m_prompts->Message(UsersFileNotSavedText(error));
    }
    FreeUsers();
    ShowSaveNotices();
    // Everything this copy writes is written: the folder is free for another.
    m_folderLock.reset();
    return 0;
}

// ---- saves -----------------------------------------------------------------------

void KorvanteApplication::RepairInterruptedSaves()
{
    // Set saves write into the library folders and the information-price
    // regions; any save may have left its temporary anywhere here.
    std::vector<std::string> folders = {m_app.m_strRootDir, m_app.m_strLibDir, m_app.m_strSuppDir,
                                        m_app.m_strQuoteDir, m_app.m_strInfoPriceDir};
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_app.m_strInfoPriceDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path().string());
    std::string repaired;
    for (const std::string& folder : folders)
        for (const std::string& set : ::RepairInterruptedSaves(folder)) repaired += (repaired.empty() ? "" : "\n") + set;
    if (!repaired.empty()) m_prompts->Message(repaired, {}, IPrompts::IconInformation);
}

void KorvanteApplication::QueueSaveNotice(const std::string& notice)
{
    m_saveNotices.push_back(notice);
    if (m_saveNotices.size() == 1) QTimer::singleShot(0, this, [this] { ShowSaveNotices(); });
}

void KorvanteApplication::ShowSaveNotices()
{
    std::string text;
    for (const std::string& notice : m_saveNotices) text += (text.empty() ? "" : "\n") + notice;
    m_saveNotices.clear();
    if (!text.empty()) m_prompts->Message(text, {}, IPrompts::IconInformation);
}

// ---- users -----------------------------------------------------------------------

bool KorvanteApplication::LoadUsers()
{
    m_app.m_bUsersLoaded = true;
    m_usersFileWritable = true;
    m_usersStored.reset();
    const std::string path = UsersPath();
    const UsersLoadResult result = LoadUserList(path, m_app.m_pUserList);
    if (result.state == UsersFileState::Loaded) {
        m_usersStored = UserListBytes(m_app.m_pUserList);
        return true;
    }

    if (result.state == UsersFileState::Unreadable) {
        // Not read whole, so never written: the password set now holds for this run.
        m_prompts->Message(Q(kUsersFileUnreadable).arg(Q(result.error)).toStdString());
        m_usersFileWritable = false;
        m_app.m_bUsersLoaded = false;
    }
    if (result.state == UsersFileState::Damaged) {
        // The damaged file is kept: a copy beside it before anything is written,
        // and when no copy can be made, the file is left alone for this run.
        std::string error;
        if (const auto copy = KeepDamagedCopy(path, &error)) {
            m_prompts->Message(Q(kUsersFileDamaged).arg(Q(*copy)).toStdString());
        } else {
            m_prompts->Message(kUsersFileDamagedNoCopy);
            m_usersFileWritable = false;
            m_app.m_bUsersLoaded = false;
        }
    }
    if (!SetAdministratorPassword()) {
        m_app.m_bUsersLoaded = false;
        return false;
    }
    return true;
}

bool KorvanteApplication::SetAdministratorPassword()
{
    CSetAdminPasswordDlg dlg;
    if (dlg.exec() != QDialog::Accepted) return false;
    m_app.m_pUserList.clear();
    m_app.m_pUserList.push_back(MakeAdministrator(dlg.m_nPassword));
    // Written at once, so the password holds even if this run ends abruptly.
    std::string error;
    if (m_usersFileWritable && !SaveUsers(&error))
        m_prompts->Message(UsersFileNotSavedText(error));
    return true;
}

bool KorvanteApplication::Login()
{
    const std::string& ini = m_app.m_strIniPath;
    const std::string preset =
        GetPrivateProfileString("配置", "用户", kAdministratorName, ini, kMaxSettingBytes);
    const int autoUpdate = GetPrivateProfileInt("配置", "自动", 0, ini);
    CLoginDlg dlg(&m_app.m_pUserList, preset, autoUpdate != 0);
    if (dlg.exec() != QDialog::Accepted) return false;
    // Only a changed choice is written; one that cannot be says why.
    std::string error;
    if (!WritePrivateProfileStrings("配置", {{"用户", dlg.m_strUserName}, {"自动", dlg.m_bAutoUpdate ? "1" : "0"}},
                                    ini, &error))
        m_prompts->Message("不能保存文件" + ini + "!" + SaveReasonLine(error));
    // The user who logged in is the one whose option lists the projects use.
    m_app.m_pCurrentUser = dlg.m_pUser;
    return true;
}

bool KorvanteApplication::SaveUsers(std::string* error)
{
    if (!m_usersFileWritable) {
        if (error) *error = "用户文件没有读出来,本次运行不改写它";
        return false;
    }
    std::vector<std::uint8_t> bytes = UserListBytes(m_app.m_pUserList);
    if (m_usersStored && *m_usersStored == bytes) return true;
    if (!SaveUserList(UsersPath(), m_app.m_pUserList, error)) return false;
    m_usersStored = std::move(bytes);
    return true;
}

void KorvanteApplication::FreeUsers()
{
    m_app.m_pCurrentUser = nullptr;
    m_app.m_pUserList.clear();
}

// ---- commands --------------------------------------------------------------------

void KorvanteApplication::WireCommands()
{
    CMainFrame* frame = m_pMainFrame.get();
    auto on = [frame, this](int id, auto handler) {
        connect(frame->Action(id), &QAction::triggered, this, handler);
    };
    on(cmd::kFilePrintSetup, [this] { OnFilePrintSetup(); });
    on(cmd::kAppExit, [frame] { frame->close(); });
    on(cmd::kAppAbout, [this] { OnAppAbout(); });
    on(cmd::kUserManager, [this] { OnUserManager(); });
}

void KorvanteApplication::OnAppAbout()
{
    CAboutDlg dlg(m_pMainFrame.get());
    dlg.exec();
}

void KorvanteApplication::OnShowTips()
{
    CTipOfDayDlg dlg(m_app.m_strRootDir, *m_profile, m_pMainFrame.get());
    dlg.exec();
}

void KorvanteApplication::OnUserManager()
{
    const bool administrator = !m_app.m_pUserList.empty() &&
                               m_app.m_pCurrentUser == m_app.m_pUserList.front().get();
    if (!administrator) {
        m_prompts->Message(kOnlyAdministrator);
        return;
    }
    CUserManagerDlg dlg(&m_app.m_pUserList, [this](std::string* e) { return SaveUsers(e); },
                        m_pMainFrame.get());
    dlg.exec();
}

QPrinter& KorvanteApplication::Printer()
{
    if (!m_printer) m_printer = NewReportPrinter();
    return *m_printer;
}

void KorvanteApplication::OnFilePrintSetup()
{
    QPageSetupDialog dlg(&Printer(), m_pMainFrame.get());
    dlg.exec();
}

bool KorvanteApplication::ProcessShellCommand(const CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: m_docCommands->OnFileNew(); return true;
    case CCommandLineInfo::FileOpen:
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        // A project that cannot be read or whose password is refused leaves the
        // program running without a project; printing comes with the project view.
        m_docCommands->OpenDocumentFile(info.m_strFileName);
        return true;
    case CCommandLineInfo::FileDDE: return true;  // the open requests come over the socket
    case CCommandLineInfo::AppUnregister: return false;  // nothing is registered to undo
    }
    return true;
}

// ---- the running copy ----------------------------------------------------------------

void KorvanteApplication::BringToFront()
{
    QWidget* w = m_pMainFrame.get();
    if (!w || !w->isVisible()) w = QApplication::activeModalWidget();
    if (!w) return;
    if (w->isMinimized()) w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->raise();
    w->activateWindow();
}

void KorvanteApplication::OnActivated(const QStringList& files)
{
    BringToFront();
    if (!m_started) {
        m_pendingFiles += files;
        return;
    }
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    m_docCommands->OpenHandedOver(paths);
}

QTranslator* InstallQtTranslations(QCoreApplication& app)
{
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

void UseChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
