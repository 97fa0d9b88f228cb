// The program's start-up and shutdown around the application object: one copy
// only, the folders and settings, the users and the login, the profile with the
// recent projects, the main frame with the libraries, the command line and the
// tip of the day; at exit the projects are closed and the users written back.
#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/qt_prompts.h"
#include "app/single_instance.h"
#include "platform/safekeeping/file_lock.h"

class CKORVANTEApp;
class CDocCommands;
class CMainFrame;
class CPrintMasterWindowOpener;
class QPrinter;

class KorvanteApplication : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Where the single-instance lock and socket live.
        QString instanceFolder = SingleInstance::DefaultFolder();
        // The display this copy shows on, as its locks name it to other copies.
        QString display = SingleInstance::DisplayName();
        // How long a later start waits for the running copy to answer.
        int handOverWaitMs = 10000;
        // The profile; none gives the user's own under "岚澈软件开发组".
        QSettings* profile = nullptr;
        // Who answers the program's questions; none gives the Qt dialogs.
        IPrompts* prompts = nullptr;
        bool splash = true;
    };

    KorvanteApplication();
    explicit KorvanteApplication(Options options);
    ~KorvanteApplication() override;

    // Start-up, in order. False ends the program (ExitInstance still runs).
    // `args` are the arguments after the program name.
    bool InitInstance(const std::vector<std::string>& args);
    // Shutdown of the application object; the program's exit code.
    int ExitInstance();
    // A second copy found the running one and handed its files over.
    bool EndedAsSecondCopy() const { return m_secondCopy; }
    // ... and the running copy answered.
    bool HandedOver() const { return m_handedOver; }
    // Another running copy works in the start-up folder: this one did not run.
    bool RefusedFolder() const { return m_folderRefused; }

    // Finishes or undoes the saves a crash interrupted in the start-up folder
    // and its data folders, and tells the person once what was repaired.
    void RepairInterruptedSaves();

    // ---- users ----
    // Reads WNYHO.YHO. Without a readable users file the administrator is set
    // up once the person has chosen a password; false when the person declines.
    bool LoadUsers();
    // The login; false when it was left with 退出系统.
    bool Login();
    // Writes the users file when the users differ from what the file holds
    // as this copy read or last wrote it; a list nobody changed is not written.
    bool SaveUsers(std::string* error);
    void FreeUsers();

    // ---- commands of the application ----
    void OnAppAbout();
    void OnShowTips();
    void OnUserManager();
    void OnFilePrintSetup();

    // ---- projects ----
    // File New, Open, Close, Save, the recent projects and dropped files.
    CDocCommands* DocCommands() const { return m_docCommands.get(); }

    // Sets up the profile and builds the main frame with the libraries of the
    // start-up folder. False when the window cannot be made.
    bool CreateMainFrame();

    // The command line's action. False ends the program.
    bool ProcessShellCommand(const CCommandLineInfo& info);

    // The program's printer: Print Setup's choices stay here, and every print
    // and preview of the program takes them from here. Made on first use.
    QPrinter& Printer();
    // The application object of the running program (none before it is made).
    static KorvanteApplication* Current() { return s_current; }

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    QSettings& Profile() { return *m_profile; }
    IPrompts& Prompts() { return *m_prompts; }
    SingleInstance& Instance() { return *m_instance; }


private:
    bool SetAdministratorPassword();
    void BringToFront();
    void OnActivated(const QStringList& files);
    void WireCommands();
    std::string UsersPath() const;
    // What a save had to say after it succeeded (rights it could not keep),
    // shown once the command that saved has returned.
    void QueueSaveNotice(const std::string& notice);
    void ShowSaveNotices();

    static inline KorvanteApplication* s_current = nullptr;

    Options m_options;
    CKORVANTEApp& m_app;
    QtPrompts m_qtPrompts;
    IPrompts* m_prompts;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<FileLock> m_folderLock;  // the start-up folder, held while this copy runs
    // The users as the file holds them (read or written by this copy).
    std::optional<std::vector<std::uint8_t>> m_usersStored;
    std::unique_ptr<QSettings> m_ownProfile;
    QSettings* m_profile = nullptr;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<QPrinter> m_printer;
    // Opens the print master windows the project views ask for.
    std::unique_ptr<CPrintMasterWindowOpener> m_printMasterOpener;
    std::unique_ptr<CDocCommands> m_docCommands;
    QStringList m_pendingFiles;  // handed over before the main window stood
    std::vector<std::string> m_saveNotices;  // not shown yet
    bool m_secondCopy = false;
    bool m_handedOver = false;
    bool m_folderRefused = false;
    bool m_started = false;
    bool m_usersFileWritable = true;
};

// Qt's own texts (file dialogs, the edit menu of a text field, the buttons of
// message boxes) in Chinese: installs qtbase's zh_CN translation from Qt's
// translation folder. The translator belongs to `app`; none when the
// translation is not installed.
class QTranslator;
QTranslator* InstallQtTranslations(QCoreApplication& app);

// What Qt shows by the locale (the dates and sizes of the file dialog, the
// names of months and days) in Chinese, whatever locale the process was
// started with. Figures never go through it: they use the program's own
// number helpers.
void UseChineseLocale();
