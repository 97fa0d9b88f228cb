// The project commands of the main window: File New, Open, Close and Save, the
// recent projects, files dropped on the window, and the closing of every
// project when the program ends. The projects decide for themselves (their
// lifecycle asks the person through the prompts); this object owns the open
// projects, gives each a window and lets a project go only once it agreed to
// close.
#pragma once
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/doc_lifecycle.h"
#include "platform/safekeeping/file_lock.h"

class CChildFrame;
class CKORVANTEApp;
class CKORVANTEDoc;
class CMainFrame;
class IPrompts;
class QSettings;

class CDocCommands : public QObject {
    Q_OBJECT
public:
    struct Options {
        CMainFrame* frame = nullptr;    // the main window; its libraries count the projects
        CKORVANTEApp* app = nullptr;    // folders and the start-up's one-shot New
        IPrompts* prompts = nullptr;    // every dialog of the projects
        QSettings* profile = nullptr;   // where the recent projects are kept; none keeps none
        std::string display = {};       // the display this copy shows on, as its locks name it
    };

    explicit CDocCommands(Options options, QObject* parent = nullptr);
    ~CDocCommands() override;

    // Connects File New, Open, Close and Save, the recent-file entries, dropped
    // files and the closing of the main window. Call once.
    void Wire();

    void OnFileNew();
    void OnFileOpen();
    void OnFileClose();  // the active project
    void OnFileSave();   // the active project, through its Save-As

    // Opens a project, or brings its window forward when it is open already.
    // False when no project window came of it; a recent entry that cannot be
    // opened leaves the list. A project another running copy of the program
    // has open is not opened: the message names that copy.
    bool OpenDocumentFile(const std::string& path);
    // Closes a project with all its windows; false when it stays open.
    bool CloseDocument(CKORVANTEDoc* doc);
    // Closes every project in turn; false (and the rest stay open) as soon as
    // one stays open, which stops the program's exit.
    bool CloseAllDocuments();
    // Projects handed over by a second copy of the program. While every
    // project is being closed (the exit's Save-As dialogs) they are held: they
    // open when the exit is cancelled and are dropped when the program ends.
    void OpenHandedOver(const std::vector<std::string>& paths);

    std::size_t DocumentCount() const { return m_docs.size(); }
    std::vector<CKORVANTEDoc*> Documents() const;
    const RecentFileList& RecentFiles() const { return m_recent; }

    // The recent projects in the profile ("Recent File List", File1..File4).
    void LoadRecentFiles();
    // Stores this copy's changes of the list, done again on the list as the
    // profile holds it now, so that another running copy's changes stay; a
    // list this copy did not change is not written. Every open and save
    // stores at once.
    void StoreRecentFiles();

private:
    std::unique_ptr<CKORVANTEDoc> MakeDocument();
    void Show(std::unique_ptr<CKORVANTEDoc> doc);
    void Watch(CChildFrame* frame);
    void OnChildCloseRequested(CChildFrame* frame, bool* allow);
    // The project agreed to close: its windows close and it goes with the last.
    void Release(CKORVANTEDoc* doc);
    // The windows of a project that are still there, but `except`.
    std::vector<CChildFrame*> FramesOf(const CKORVANTEDoc* doc,
                                       const CChildFrame* except = nullptr) const;
    void AfterProjectChange();
    // The project's file taken against other running copies (kept until the
    // project leaves or saves elsewhere); Taken also when the project holds it.
    FileLock::Result TakeProjectLock(const CKORVANTEDoc* doc, const std::string& path);
    // Each open project keeps only the lock of its own file.
    void KeepCurrentLocks();
    // The project is gone: its windows and its locks.
    void Forget(const CKORVANTEDoc* doc);

    struct HeldProject {
        std::string path;  // the file as the project named it when taken
        std::unique_ptr<FileLock> lock;
    };

    Options m_options;
    LockOwner m_owner;
    RecentFileList m_recent;
    std::vector<std::unique_ptr<CKORVANTEDoc>> m_docs;
    std::set<const CKORVANTEDoc*> m_released;  // agreed to close, windows closing
    bool m_bClosingAll = false;
    bool m_bProfileRefusalTold = false;  // the profile may not be written: said once
    std::vector<std::string> m_heldFiles;      // handed over while closing all
    std::vector<QPointer<CChildFrame>> m_frames;
    std::map<const CKORVANTEDoc*, std::vector<HeldProject>> m_locks;
};
