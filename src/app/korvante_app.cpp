#include "app/korvante_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/about_dialog.h"
#include "app/app_strings.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/login_dialogs.h"
#include "app/mainframe.h"
#include "app/tip_dialog.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "model/users.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

constexpr std::size_t kMaxSettingBytes = 259;  // texts of the settings ini
constexpr std::size_t kRecentFileCount = 4;

QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string SamePath(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

}  // namespace

KorvanteApplication::KorvanteApplication() : KorvanteApplication(Options{}) {}

KorvanteApplication::KorvanteApplication(Options options)
    : m_options(std::move(options)), m_app(theApp())
{
}

KorvanteApplication::~KorvanteApplication()
{
    m_pMainFrame.reset();
    m_docs.clear();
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

    // One running copy: a later one hands its files over and ends, writing
    // nothing.
    m_instance = std::make_unique<SingleInstance>(m_options.instanceFolder);
    if (!m_instance->Claim()) {
        m_secondCopy = true;
        QStringList files;
        for (const auto& f : FileArguments(args, cwd)) files << Q(f);
        m_handedOver = m_instance->HandOver(files);
        return false;
    }
    connect(m_instance.get(), &SingleInstance::Activated, this, &KorvanteApplication::OnActivated);

    // The start-up folder is the current directory, not the program's folder.
    m_app.InitFolders(cwd);

    if (!LoadUsers()) return false;
    m_app.m_pCurrentUser = m_app.m_pUserList.empty() ? nullptr : m_app.m_pUserList.front().get();
    if (!Login()) return false;

    // The profile with the recent projects, the tips and the pane layout.
    if (m_options.profile) {
        m_profile = m_options.profile;
    } else {
        m_ownProfile = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                   Q(kProfileCompany), Q(kAppTitle));
        m_profile = m_ownProfile.get();
    }
    LoadRecentFiles();

    CMainFrame::Options frame;
    frame.rootDir = m_app.m_strRootDir;
    frame.libDir = m_app.m_strLibDir;
    frame.suppDir = m_app.m_strSuppDir;
    frame.prompts = &m_prompts;
    frame.profile = m_profile;
    frame.splash = m_options.splash;
    m_pMainFrame = std::make_unique<CMainFrame>(frame);
    if (!m_pMainFrame->OnCreate()) return false;
    m_pMainFrame->SetRecentFiles(m_recent);
    WireCommands();

    const CCommandLineInfo info = ParseCommandLine(args);
    CCommandLineInfo absolute = info;
    if (!info.m_strFileName.empty()) absolute.m_strFileName = FileArguments({info.m_strFileName}, cwd).front();
    if (!ProcessShellCommand(absolute)) return false;
    m_app.m_bSkipFirstNew = 0;

    m_pMainFrame->show();
    m_started = true;
    const QStringList pending = m_pendingFiles;
    m_pendingFiles.clear();
    for (const QString& f : pending) OpenDocumentFile(f.toStdString());

    if (info.ShowsTips()) {
        CTipOfDayDlg tips(m_app.m_strRootDir, *m_profile, m_pMainFrame.get());
        if (tips.ShowAtStartup()) tips.exec();
    }
    return true;
}

int KorvanteApplication::ExitInstance()
{
    // The frame goes first and frees the libraries without writing them.
    m_pMainFrame.reset();
    m_docs.clear();
    if (m_app.m_bUsersLoaded) {
        std::string error;
        if (!SaveUsers(&error)) m_prompts.Message(Q(kUsersFileNotSaved).arg(Q(error)).toStdString());
    }
    FreeUsers();
    if (m_profile) StoreRecentFiles();
    return 0;
}

// ---- users -----------------------------------------------------------------------

bool KorvanteApplication::LoadUsers()
{
    m_app.m_bUsersLoaded = true;
    m_usersFileWritable = true;
    const std::string path = UsersPath();
    const UsersLoadResult result = LoadUserList(path, m_app.m_pUserList);
    if (result.state == UsersFileState::Loaded) return true;

    if (result.state == UsersFileState::Damaged) {
        // The damaged file is kept: a copy beside it before anything is written,
        // and when no copy can be made, the file is left alone for this run.
        std::string error;
        if (const auto copy = KeepDamagedCopy(path, &error)) {
            m_prompts.Message(Q(kUsersFileDamaged).arg(Q(*copy)).toStdString());
        } else {
            m_prompts.Message(Q(kUsersFileDamagedNoCopy).arg(Q(error)).toStdString());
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
        m_prompts.Message(Q(kUsersFileNotSaved).arg(Q(error)).toStdString());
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
    WritePrivateProfileString("配置", "用户", dlg.m_strUserName, ini);
    WritePrivateProfileString("配置", "自动", dlg.m_bAutoUpdate ? "1" : "0", ini);
    // The user who logged in is the one whose option lists the projects use.
    m_app.m_pCurrentUser = dlg.m_pUser;
    return true;
}

bool KorvanteApplication::SaveUsers(std::string* error)
{
    if (!m_usersFileWritable) {
        if (error) *error = "the damaged users file is kept as it is";
        return false;
    }
    return SaveUserList(UsersPath(), m_app.m_pUserList, error);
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
    on(cmd::kFileNew, [this] { OnFileNew(); });
    on(cmd::kFileOpen, [this] { OnFileOpen(); });
    on(cmd::kFilePrintSetup, [this] { OnFilePrintSetup(); });
    on(cmd::kAppExit, [frame] { frame->close(); });
    on(cmd::kAppAbout, [this] { OnAppAbout(); });
    on(cmd::kUserManager, [this] { OnUserManager(); });
    on(cmd::kFileClose, [frame] {
        if (CChildFrame* child = frame->ActiveChild()) child->close();
    });
    on(cmd::kFileSave, [this, frame] {
        if (CChildFrame* child = frame->ActiveChild()) SaveDocument(child->Document());
    });
    connect(frame, &CMainFrame::RecentFileChosen, this,
            [this](const QString& path) { OpenDocumentFile(path.toStdString()); });
    connect(frame, &CMainFrame::FilesDropped, this, [this](const QStringList& paths) {
        for (const QString& p : paths) OpenDocumentFile(p.toStdString());
    });
    connect(frame, &CMainFrame::CloseRequested, this, [this](bool* allow) {
        CloseAllDocuments();
        *allow = true;
    });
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
        m_prompts.Message(kOnlyAdministrator);
        return;
    }
    CUserManagerDlg dlg(&m_app.m_pUserList, [this](std::string* e) { return SaveUsers(e); },
                        m_pMainFrame.get());
    dlg.exec();
}

void KorvanteApplication::OnFilePrintSetup()
{
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dlg(m_printer.get(), m_pMainFrame.get());
    dlg.exec();
}

void KorvanteApplication::OnFileOpen()
{
    std::string path;
    if (!m_prompts.ChooseOpenFile("打开", kOpenFilter, &path)) return;
    OpenDocumentFile(path);
}

void KorvanteApplication::OnFileNew()
{
    // The start-up's own New makes no project.
    if (m_app.m_bSkipFirstNew) {
        m_app.m_bSkipFirstNew = 0;
        return;
    }
    auto doc = std::make_unique<CKORVANTEDoc>();
    SaveDocument(doc.get());  // a cancelled Save-As leaves the project without a file
    m_pMainFrame->m_libs.m_nDocCount += 1;
    doc->m_bReady = 1;
    CChildFrame* frame = m_pMainFrame->AddChildFrame(doc.get());
    connect(frame, &CChildFrame::CloseRequested, this, &KorvanteApplication::OnChildCloseRequested);
    m_docs.push_back(std::move(doc));
}

bool KorvanteApplication::ProcessShellCommand(const CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: OnFileNew(); return true;
    case CCommandLineInfo::FileOpen:
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        // A project that cannot be opened leaves the program running without one.
        OpenDocumentFile(info.m_strFileName);
        return true;
    case CCommandLineInfo::FileDDE: return true;  // the open requests come over the socket
    case CCommandLineInfo::AppUnregister: return false;  // nothing is registered to undo
    }
    return true;
}

// ---- projects ------------------------------------------------------------------------

bool KorvanteApplication::OpenDocumentFile(const std::string& path)
{
    const std::string key = SamePath(path);
    for (const auto& doc : m_docs) {
        auto it = m_docPaths.find(doc.get());
        if (it == m_docPaths.end() || SamePath(it->second) != key) continue;
        for (CChildFrame* child : m_pMainFrame->ChildFrames())
            if (child->Document() == doc.get()) {
                m_pMainFrame->MdiArea()->setActiveSubWindow(child);
                return true;
            }
    }

    auto doc = std::make_unique<CKORVANTEDoc>();
    std::string error;
    if (!doc->LoadFile(path, &error)) {
        m_prompts.Message("打开文档失败。\n" + path);
        return false;
    }
    doc->m_bReady = 1;
    if (doc->m_nPassword != 0) {
        long typed = 0;
        if (!m_prompts.AskPassword({}, &typed)) {
            m_prompts.Message(kProjectPasswordCancelled);
            return false;
        }
        if (typed != doc->m_nPassword) {
            m_prompts.Message(kProjectPasswordWrong);
            return false;
        }
    }
    m_pMainFrame->m_libs.m_nDocCount += 1;
    m_docPaths[doc.get()] = path;
    AddToRecentFileList(path);
    CChildFrame* frame = m_pMainFrame->AddChildFrame(doc.get());
    connect(frame, &CChildFrame::CloseRequested, this, &KorvanteApplication::OnChildCloseRequested);
    m_docs.push_back(std::move(doc));
    return true;
}

bool KorvanteApplication::SaveDocument(CKORVANTEDoc* doc)
{
    if (!doc) return false;
    std::string proposed = doc->m_strProjectName + ".vq5";
    auto known = m_docPaths.find(doc);
    if (known != m_docPaths.end())
        proposed = JoinPath(std::filesystem::path(known->second).parent_path().string(), proposed);
    std::string path;
    if (!m_prompts.ChooseSaveFile("另存为", proposed, "VQ5", kSaveFilter, &path)) return false;
    m_docPaths[doc] = path;
    AddToRecentFileList(path);
    // The project takes the file's name, less its last four characters.
    const QString name = QFileInfo(Q(path)).fileName();
    doc->m_strProjectName = name.left(std::max<qsizetype>(0, name.size() - 4)).toStdString();
    for (CChildFrame* child : m_pMainFrame->ChildFrames())
        if (child->Document() == doc) child->UpdateTitle();
    std::string error;
    if (!doc->SaveFile(path, &error)) {
        m_prompts.Message("保存文档失败。\n" + path + "\n" + error);
        return false;
    }
    return true;
}

void KorvanteApplication::OnChildCloseRequested(CChildFrame* frame, bool* allow)
{
    *allow = true;
    CKORVANTEDoc* doc = frame->Document();
    for (CChildFrame* other : m_pMainFrame->ChildFrames())
        if (other != frame && other->Document() == doc) return;  // not its last window
    // The project's last window: offer the Save-As, then let the project go.
    if (doc && doc->m_bReady) {
        SaveDocument(doc);
        m_pMainFrame->m_libs.m_nDocCount -= 1;
    }
    connect(frame, &QObject::destroyed, this, [this, doc] {
        m_docPaths.erase(doc);
        std::erase_if(m_docs, [doc](const auto& d) { return d.get() == doc; });
    });
}

void KorvanteApplication::CloseDocument(CKORVANTEDoc* doc)
{
    for (CChildFrame* child : m_pMainFrame->ChildFrames())
        if (child->Document() == doc) child->close();
}

void KorvanteApplication::CloseAllDocuments()
{
    if (!m_pMainFrame) return;
    for (CChildFrame* child : m_pMainFrame->ChildFrames()) child->close();
    // Frames delete themselves on the next turn of the event loop; the
    // projects go with them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- recent files and the running copy ---------------------------------------------------

void KorvanteApplication::LoadRecentFiles()
{
    m_recent.clear();
    m_profile->beginGroup(QStringLiteral("Recent File List"));
    for (std::size_t i = 1; i <= kRecentFileCount; ++i) {
        const QString value = m_profile->value(QStringLiteral("File%1").arg(i)).toString();
        if (!value.isEmpty()) m_recent.push_back(value.toStdString());
    }
    m_profile->endGroup();
}

void KorvanteApplication::StoreRecentFiles()
{
    m_profile->beginGroup(QStringLiteral("Recent File List"));
    m_profile->remove(QString());
    for (std::size_t i = 0; i < m_recent.size(); ++i)
        m_profile->setValue(QStringLiteral("File%1").arg(i + 1), Q(m_recent[i]));
    m_profile->endGroup();
    m_profile->sync();
}

void KorvanteApplication::AddToRecentFileList(const std::string& path)
{
    const std::string key = SamePath(path);
    std::erase_if(m_recent, [&](const std::string& p) { return SamePath(p) == key; });
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > kRecentFileCount) m_recent.resize(kRecentFileCount);
    if (m_pMainFrame) m_pMainFrame->SetRecentFiles(m_recent);
}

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
    for (const QString& f : files) OpenDocumentFile(f.toStdString());
}
