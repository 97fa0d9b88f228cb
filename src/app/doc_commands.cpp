#include "app/doc_commands.h"

#include <QAction>
#include <QApplication>
#include <QLockFile>
#include <QMdiArea>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/app_strings.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/copy_locks.h"
#include "app/mainframe.h"
#include "app/single_instance.h"
#include "model/project_doc.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"

namespace {

constexpr const char* kRecentGroup = "Recent File List";
constexpr const char* kWiredProperty = "docCommandsWired";

// Two names of one file (relative, with "..", through links, in another letter
// case) are one project.
std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(ResolvePathForWrite(path), ec);
    return ec ? path : p.string();
}

}  // namespace

CDocCommands::CDocCommands(Options options, QObject* parent)
    : QObject(parent), m_options(options),
      m_owner(ThisProcessOwner(options.display.empty() ? SingleInstance::DisplayName().toStdString()
                                                        : options.display))
{
}

CDocCommands::~CDocCommands()
{
    // Windows that still show a project must not outlive it. Deleting one
    // changes m_frames (its destroyed handler), so the walk is over a copy, and
    // the handler no longer touches what it would change.
    const std::vector<QPointer<CChildFrame>> frames = std::move(m_frames);
    m_frames.clear();
    for (CChildFrame* frame : frames)
        if (frame) disconnect(frame, nullptr, this, nullptr);
    for (const auto& frame : frames)
        if (frame) delete frame.data();
}

void CDocCommands::Wire()
{
    CMainFrame* frame = m_options.frame;
    auto on = [this, frame](int id, void (CDocCommands::*handler)()) {
        if (QAction* a = frame->Action(id)) connect(a, &QAction::triggered, this, handler);
    };
    on(cmd::kFileNew, &CDocCommands::OnFileNew);
    on(cmd::kFileOpen, &CDocCommands::OnFileOpen);
    on(cmd::kFileClose, &CDocCommands::OnFileClose);
    on(cmd::kFileSave, &CDocCommands::OnFileSave);
    // The project view saves through its own button; the window titles and the
    // recent projects follow once its handler is done.
    on(cmd::kSaveProject, &CDocCommands::AfterProjectChange);
    connect(frame, &CMainFrame::RecentFileChosen, this,
            [this](const QString& path) { OpenDocumentFile(path.toStdString()); });
    connect(frame, &CMainFrame::FilesDropped, this, [this](const QStringList& paths) {
        for (const QString& p : paths) OpenDocumentFile(p.toStdString());
    });
    connect(frame, &CMainFrame::CloseRequested, this,
            [this](bool* allow) { *allow = CloseAllDocuments(); });
    // A second window of a project (Window New) is made by the frame itself.
    connect(frame->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* child = qobject_cast<CChildFrame*>(w)) Watch(child);
    });
    frame->SetRecentFiles(m_recent.Paths());
}

std::unique_ptr<CKORVANTEDoc> CDocCommands::MakeDocument()
{
    auto doc = std::make_unique<CKORVANTEDoc>();
    doc->m_env.app = m_options.app;
    doc->m_env.libs = m_options.frame ? &m_options.frame->m_libs : nullptr;
    doc->m_env.prompts = m_options.prompts;
    doc->m_env.recentFiles = &m_recent;
    // A Save-As never writes over the file another open project holds: that
    // project's next save would overwrite this one's work.
    doc->m_env.projectHolding = [this](const CKORVANTEDoc* self, const std::string& path) {
        for (const auto& other : m_docs)
            if (other.get() != self && !other->GetPathName().empty() && SameFile(other->GetPathName(), path))
                return other->m_strProjectName.empty() ? std::string(kNewProjectName) : other->m_strProjectName;
        return std::string();
    };
    // ... nor over the file another running copy of the program has open.
    // A save the person may not make at all takes no lock: the save itself
    // says why, as it does for a folder that is not there.
    doc->m_env.claimForWrite = [this](const CKORVANTEDoc* self, const std::string& path) {
        if (!SaveRefusalReason(path).empty()) return std::string();
        const FileLock::Result taken = TakeProjectLock(self, path);
        if (taken.outcome == FileLock::Outcome::Failed && (taken.error == ENOENT || taken.error == ENOTDIR))
            return std::string();
        return taken.outcome == FileLock::Outcome::Taken ? std::string()
                                                         : ProjectRefusedMessage(path, taken, ProjectUse::Save);
    };
    return doc;
}

void CDocCommands::OnFileNew()
{
    auto doc = MakeDocument();
    const bool made = doc->OnNewDocument();
    if (made) Show(std::move(doc));
    else m_locks.erase(doc.get());
    AfterProjectChange();
}

void CDocCommands::OnFileOpen()
{
    std::string path;
    if (!m_options.prompts || !m_options.prompts->ChooseOpenFile("打开", kOpenFilter, &path)) return;
    OpenDocumentFile(path);
}

void CDocCommands::OnFileClose()
{
    if (CChildFrame* child = m_options.frame->ActiveChild()) CloseDocument(child->Document());
}

void CDocCommands::OnFileSave()
{
    if (CChildFrame* child = m_options.frame->ActiveChild()) {
        child->Document()->OnSaveDocument();
        AfterProjectChange();
    }
}

bool CDocCommands::OpenDocumentFile(const std::string& path)
{
    const std::string key = CanonicalPath(path);
    for (const auto& doc : m_docs) {
        if (doc->GetPathName().empty() || CanonicalPath(doc->GetPathName()) != key) continue;
        // Like a newly opened one, the project's window comes forward maximised.
        const auto frames = FramesOf(doc.get());
        if (!frames.empty()) {
            m_options.frame->MdiArea()->setActiveSubWindow(frames.front());
            frames.front()->ActivateFrame();
        }
        return true;
    }
    auto doc = MakeDocument();
    // Another running copy that has the project open keeps it alone. A file
    // that is not there is left to the open to report.
    const std::string file = ResolvePathForWrite(path);
    if (KindOfPath(file) == PathKind::RegularFile) {
        const FileLock::Result taken = TakeProjectLock(doc.get(), file);
        if (taken.outcome != FileLock::Outcome::Taken) {
            m_locks.erase(doc.get());
            if (m_options.prompts) m_options.prompts->Message(ProjectRefusedMessage(file, taken, ProjectUse::Open));
            return false;
        }
    }
    if (!doc->OnOpenDocument(path)) {
        // A refused project is discarded without a dialog; a file that is gone
        // or damaged leaves the recent list.
        doc->OnCloseDocument();
        m_locks.erase(doc.get());
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) m_recent.Remove(path);
        AfterProjectChange();
        return false;
    }
    Show(std::move(doc));
    AfterProjectChange();
    return true;
}

bool CDocCommands::CloseDocument(CKORVANTEDoc* doc)
{
    if (!doc || m_released.count(doc)) return true;
    const bool closes = doc->OnCloseDocument();
    AfterProjectChange();
    if (closes) Release(doc);
    return closes;
}

bool CDocCommands::CloseAllDocuments()
{
    m_bClosingAll = true;
    bool closed = true;
    for (CKORVANTEDoc* doc : Documents()) {
        if (!CloseDocument(doc)) {
            closed = false;
            break;
        }
    }
    m_bClosingAll = false;
    std::vector<std::string> held = std::move(m_heldFiles);
    m_heldFiles.clear();
    if (!closed) {
        // The exit was cancelled: what was handed over meanwhile opens now.
        for (const std::string& path : held) OpenDocumentFile(path);
        return false;
    }
    // Windows delete themselves on the next turn of the event loop; the
    // projects go with them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void CDocCommands::OpenHandedOver(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (m_bClosingAll) m_heldFiles.push_back(path);
        else OpenDocumentFile(path);
    }
}

std::vector<CKORVANTEDoc*> CDocCommands::Documents() const
{
    std::vector<CKORVANTEDoc*> docs;
    for (const auto& d : m_docs) docs.push_back(d.get());
    return docs;
}

void CDocCommands::Show(std::unique_ptr<CKORVANTEDoc> doc)
{
    CChildFrame* frame = m_options.frame->AddChildFrame(doc.get());
    m_docs.push_back(std::move(doc));
    Watch(frame);
}

void CDocCommands::Watch(CChildFrame* frame)
{
    if (frame->property(kWiredProperty).toBool()) return;
    frame->setProperty(kWiredProperty, true);
    m_frames.emplace_back(frame);
    connect(frame, &CChildFrame::CloseRequested, this, &CDocCommands::OnChildCloseRequested);
    CKORVANTEDoc* doc = frame->Document();
    // Told from the window's own destructor: every window of the list is a
    // whole project window while it is looked at.
    connect(frame, &CChildFrame::Destroying, this, [this, doc, frame] {
        std::erase_if(m_frames, [frame](const auto& f) { return !f || f.data() == frame; });
        if (!m_released.count(doc) || !FramesOf(doc, frame).empty()) return;
        Forget(doc);
    });
}

void CDocCommands::OnChildCloseRequested(CChildFrame* frame, bool* allow)
{
    CKORVANTEDoc* doc = frame->Document();
    *allow = true;
    if (m_released.count(doc)) return;
    for (CChildFrame* other : FramesOf(doc))
        if (other != frame) return;  // not the project's last window
    *allow = doc->OnCloseDocument();
    AfterProjectChange();
    if (*allow) m_released.insert(doc);
}

void CDocCommands::Release(CKORVANTEDoc* doc)
{
    m_released.insert(doc);
    const auto frames = FramesOf(doc);
    if (frames.empty()) {
        Forget(doc);
        return;
    }
    for (CChildFrame* frame : frames) frame->close();
}

std::vector<CChildFrame*> CDocCommands::FramesOf(const CKORVANTEDoc* doc,
                                                 const CChildFrame* except) const
{
    std::vector<CChildFrame*> frames;
    for (const auto& f : m_frames)
        if (f && f.data() != except && f->Document() == doc) frames.push_back(f.data());
    return frames;
}

void CDocCommands::Forget(const CKORVANTEDoc* doc)
{
    m_released.erase(doc);
    m_locks.erase(doc);
    std::erase_if(m_docs, [doc](const auto& d) { return d.get() == doc; });
}

FileLock::Result CDocCommands::TakeProjectLock(const CKORVANTEDoc* doc, const std::string& path)
{
    std::vector<HeldProject>& held = m_locks[doc];
    for (const HeldProject& h : held) {
        if (SameFile(h.path, path)) {
            FileLock::Result already;
            already.outcome = FileLock::Outcome::Taken;
            return already;
        }
    }
    FileLock::Result taken = FileLock::Take(FileLockPath(path), m_owner);
    if (taken.outcome == FileLock::Outcome::Taken) held.push_back({path, std::move(taken.lock)});
    return taken;
}

void CDocCommands::KeepCurrentLocks()
{
    // A project still being made or opened is not among them yet (its dialogs
    // may let another project open meanwhile): it keeps what it took.
    for (const auto& doc : m_docs) {
        const auto held = m_locks.find(doc.get());
        if (held == m_locks.end()) continue;
        // A Save-As elsewhere (or one that did not write) lets the other files go.
        const std::string current = doc->GetPathName();
        std::erase_if(held->second,
                      [&current](const HeldProject& h) { return current.empty() || !SameFile(h.path, current); });
    }
}

// Names follow a Save-As and the recent entries every open and save.
void CDocCommands::AfterProjectChange()
{
    KeepCurrentLocks();
    if (!m_recent.Changes().empty()) StoreRecentFiles();
    if (!m_options.frame) return;
    for (const auto& doc : m_docs)
        for (CChildFrame* frame : FramesOf(doc.get())) frame->UpdateTitle();
    if (m_options.frame->RecentFiles() != m_recent.Paths()) m_options.frame->SetRecentFiles(m_recent.Paths());
}

namespace {

std::vector<std::string> StoredRecentFiles(QSettings& profile)
{
    std::vector<std::string> paths;
    profile.beginGroup(QString::fromUtf8(kRecentGroup));
    for (std::size_t i = 1; i <= RecentFileList::kMaxEntries; ++i) {
        const QString value = profile.value(QStringLiteral("File%1").arg(i)).toString();
        if (!value.isEmpty()) paths.push_back(value.toStdString());
    }
    profile.endGroup();
    return paths;
}

}  // namespace

void CDocCommands::LoadRecentFiles()
{
    if (!m_options.profile) return;
    m_recent.SetPaths(StoredRecentFiles(*m_options.profile));
    AfterProjectChange();
}

void CDocCommands::StoreRecentFiles()
{
    if (!m_options.profile || m_recent.Changes().empty()) return;
    QSettings& profile = *m_options.profile;
    // A profile the person may not write stays as it is; the person hears why
    // once, and this copy keeps its list for itself.
    const std::string file = profile.fileName().toStdString();
    if (const std::string refusal = SaveRefusalReason(file); !refusal.empty()) {
        if (!m_bProfileRefusalTold && m_options.prompts)
            m_options.prompts->Message("不能保存文件" + file + "!" + SaveReasonLine(refusal));
        m_bProfileRefusalTold = true;
        return;
    }
    // Every running copy keeps its recent projects in the one profile: the
    // list is read, changed and written by one copy at a time.
    QLockFile guard(profile.fileName() + QStringLiteral(".recent.lock"));
    guard.tryLock(2000);
    profile.sync();  // what the other copies stored meanwhile
    const std::vector<std::string> stored = StoredRecentFiles(profile);
    const std::vector<std::string>& merged = m_recent.MergeInto(stored);
    if (merged == stored) return;
    profile.beginGroup(QString::fromUtf8(kRecentGroup));
    for (std::size_t i = 0; i < RecentFileList::kMaxEntries; ++i) {
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (i < merged.size()) profile.setValue(key, QString::fromStdString(merged[i]));
        else profile.remove(key);
    }
    profile.endGroup();
    profile.sync();
}
