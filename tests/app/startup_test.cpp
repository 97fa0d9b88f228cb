#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "app/childframe.h"
#include "app/doc_commands.h"
#include "app/korvante_app.h"
#include "app/login_dialogs.h"
#include "app/mainframe.h"
#include "app/qt_prompts.h"
#include "app_test_support.h"
#include "../platform/killed_save.h"
#include "../platform/planted_journal.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "model/users.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/safekeeping/safe_save.h"
#include "ui_login.h"

namespace {

// A start-up folder and everything the application object needs around it.
struct StartUp {
    QTemporaryDir root;
    QTemporaryDir runtime;
    QSettings profile{runtime.path() + "/profile.ini", QSettings::IniFormat};
    ScriptedPrompts prompts;
    std::unique_ptr<KorvanteApplication> app;

    StartUp()
    {
        CKORVANTEApp& a = theApp();
        a.m_pUserList.clear();
        a.m_pCurrentUser = nullptr;
        a.m_bUsersLoaded = false;
        a.m_bSkipFirstNew = 1;
        a.InitFolders(root.path().toStdString());
        KorvanteApplication::Options o;
        o.instanceFolder = runtime.path();
        o.profile = &profile;
        o.prompts = &prompts;
        o.splash = false;
        app = std::make_unique<KorvanteApplication>(o);
    }
    ~StartUp()
    {
        app.reset();
        theApp().m_pUserList.clear();
        theApp().m_pCurrentUser = nullptr;
    }
    std::string Path(const QString& name) const { return (root.path() + "/" + name).toStdString(); }
    QByteArray Bytes(const QString& name) const
    {
        QFile f(root.path() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(root.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// A file's bytes ("(missing)" when there is none).
std::string FileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(missing)");
}

ModalDriver::Step SetPassword(const QString& a, const QString& b)
{
    return ModalDriver::Fill({{"editFirst", a}, {"editSecond", b}});
}

// The users file of the folder: 管理员 (password 1) and 预算员 (password 8).
bool SaveAdministratorAndClerk(const StartUp& s)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    auto clerk = std::make_unique<CYHO>();
    clerk->m_strName = "预算员";
    clerk->m_nPassword = 8;
    users.push_back(std::move(clerk));
    return SaveUserList(s.Path("WNYHO.YHO"), users, nullptr);
}

}  // namespace

TEST(StartUpUsers, NoUsersFileAsksForTheAdministratorsPassword)
{
    StartUp s;
    {
        ModalDriver driver({SetPassword("1357", "1357")});
        ASSERT_TRUE(s.app->LoadUsers());
    }
    ASSERT_EQ(theApp().m_pUserList.size(), 1u);
    EXPECT_EQ(theApp().m_pUserList[0]->m_strName, "管理员");
    EXPECT_EQ(theApp().m_pUserList[0]->m_nPassword, 1357);
    // Written at once with the chosen password.
    OwningList<CYHO> onDisk;
    ASSERT_EQ(LoadUserList(s.Path("WNYHO.YHO"), onDisk).state, UsersFileState::Loaded);
    EXPECT_EQ(onDisk[0]->m_nPassword, 1357);
    EXPECT_TRUE(s.prompts.messages.empty());
}

TEST(StartUpUsers, DeclinedPasswordEndsWithoutWritingAnything)
{
    StartUp s;
    {
        ModalDriver driver({ModalDriver::Reject()});
        EXPECT_FALSE(s.app->LoadUsers());
    }
    EXPECT_FALSE(theApp().m_bUsersLoaded);
    s.app->ExitInstance();
    EXPECT_FALSE(QFile::exists(s.root.path() + "/WNYHO.YHO"));
}

TEST(StartUpUsers, DamagedUsersFileIsKeptBesideAndReported)
{
    StartUp s;
    const QByteArray damaged("\x02\x00\xFF\xFF\x01\x00\x04\x00" "CYHO" "\x0A", 13);
    s.Write("wnyho.yho", damaged);  // found whatever the case of its name
    {
        ModalDriver driver({SetPassword("24", "24")});
        ASSERT_TRUE(s.app->LoadUsers());
    }
    EXPECT_EQ(s.Bytes("wnyho.yho.damaged"), damaged);
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_NE(s.prompts.messages[0].find("wnyho.yho.damaged"), std::string::npos);
    ASSERT_EQ(theApp().m_pUserList.size(), 1u);
    EXPECT_EQ(theApp().m_pUserList[0]->m_nPassword, 24);
    OwningList<CYHO> onDisk;
    EXPECT_EQ(LoadUserList(s.Path("wnyho.yho"), onDisk).state, UsersFileState::Loaded);
}

// A users file that cannot be read (here a folder in its place) is named for
// what it is, not as damaged, and left as it is: the password set for this
// run is not written over it.
TEST(StartUpUsers, AUsersFileThatCannotBeReadIsLeftAsItIs)
{
    StartUp s;
    ASSERT_TRUE(QDir(s.root.path()).mkdir("WNYHO.YHO"));
    {
        ModalDriver driver({SetPassword("24", "24")});
        ASSERT_TRUE(s.app->LoadUsers());
    }
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(s.prompts.messages[0],
              "用户文件WNYHO.YHO不能读取：它不是一个文件。\n本次运行不会改写该文件。请为管理员设置临时密码。");
    ASSERT_EQ(theApp().m_pUserList.size(), 1u);
    EXPECT_EQ(theApp().m_pUserList[0]->m_nPassword, 24);
    s.app->ExitInstance();
    EXPECT_TRUE(QFileInfo(s.root.path() + "/WNYHO.YHO").isDir());
    EXPECT_EQ(s.prompts.messages.size(), 1u);
}

TEST(StartUpUsers, TheUserWhoLogsInIsTheCurrentUserAndOnlyTheAdministratorManagesUsers)
{
    StartUp s;
    ASSERT_TRUE(SaveAdministratorAndClerk(s));

    ASSERT_TRUE(s.app->LoadUsers());
    ASSERT_EQ(theApp().m_pUserList.size(), 2u);
    {
        ModalDriver driver({[](QWidget* w) {
            auto* login = static_cast<CLoginDlg*>(w);
            login->Form().comboUser->setEditText("预算员");
            login->Form().editPassword->setText("8");
            QMetaObject::invokeMethod(login, "accept", Qt::QueuedConnection);
        }});
        ASSERT_TRUE(s.app->Login());
    }
    EXPECT_EQ(theApp().m_pCurrentUser, theApp().m_pUserList[1].get());
    EXPECT_EQ(GetPrivateProfileString("配置", "用户", "", theApp().m_strIniPath), "预算员");
    EXPECT_EQ(GetPrivateProfileString("配置", "自动", "", theApp().m_strIniPath), "0");

    ASSERT_TRUE(s.app->CreateMainFrame());
    s.prompts.messages.clear();
    s.app->OnUserManager();
    EXPECT_EQ(s.prompts.messages, std::vector<std::string>{"只有管理员才能进行用户管理!"});

    // At exit the users go back to the file, the clerk's new option included.
    theApp().m_pCurrentUser->AddOption(3, "岚澈建设");
    s.app->ExitInstance();
    OwningList<CYHO> onDisk;
    ASSERT_EQ(LoadUserList(s.Path("WNYHO.YHO"), onDisk).state, UsersFileState::Loaded);
    EXPECT_EQ(onDisk[1]->m_aOptionLists[3], std::vector<std::string>{"岚澈建设"});
}

TEST(StartUpCommandLine, OutcomesLeaveTheProgramRunning)
{
    StartUp s;
    ASSERT_TRUE(s.app->CreateMainFrame());
    CMainFrame* frame = s.app->MainFrame();
    CDocCommands* docs = s.app->DocCommands();
    s.prompts.messages.clear();  // the empty folder's missing libraries

    // A plain start opens nothing and shows nothing.
    EXPECT_TRUE(s.app->ProcessShellCommand(ParseCommandLine({})));
    EXPECT_EQ(docs->DocumentCount(), 0u);
    EXPECT_TRUE(s.prompts.messages.empty());
    theApp().m_bSkipFirstNew = 0;

    // A project that cannot be read: the program goes on without one.
    EXPECT_TRUE(s.app->ProcessShellCommand(ParseCommandLine({s.Path("无此工程.vq5")})));
    EXPECT_EQ(docs->DocumentCount(), 0u);

    // A protected project: a cancelled and a wrong password leave no project
    // and the program running; the right one opens it.
    CKORVANTEDoc protectedDoc;
    protectedDoc.m_strProjectName = "加密工程";
    protectedDoc.m_nPassword = 123456;
    const std::string path = s.Path("加密工程.vq5");
    ASSERT_TRUE(protectedDoc.SaveFile(path));
    s.prompts.messages.clear();
    s.prompts.passwords = {-1, 5, 123456};
    const CCommandLineInfo open = ParseCommandLine({path, "-p"});
    EXPECT_TRUE(s.app->ProcessShellCommand(open));
    EXPECT_TRUE(s.app->ProcessShellCommand(open));
    EXPECT_EQ(docs->DocumentCount(), 0u);
    EXPECT_EQ(s.prompts.messages.size(), 2u);
    EXPECT_TRUE(s.app->ProcessShellCommand(open));
    EXPECT_EQ(docs->DocumentCount(), 1u);
    EXPECT_EQ(frame->m_libs.m_nDocCount, 1);
    EXPECT_TRUE(frame->ProjectMenuShown());

    // The unregister switch ends the start.
    EXPECT_FALSE(s.app->ProcessShellCommand(ParseCommandLine({"-Unregister"})));
}

TEST(StartUpUsers, LoginDefaultsWithoutSettingsAndCancelWritesNothingThere)
{
    StartUp s;
    s.Write("岚澈设置.ini", "[劳保费用]\r\n甲类=1.5\r\n");  // no section 配置
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    users.push_back(std::make_unique<CYHO>());
    ASSERT_TRUE(SaveUserList(s.Path("WNYHO.YHO"), users, nullptr));
    const QByteArray before = s.Bytes("WNYHO.YHO");
    ASSERT_TRUE(s.app->LoadUsers());
    QString shownName;
    bool ticked = true;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* login = static_cast<CLoginDlg*>(w);
            shownName = login->Form().comboUser->currentText();
            ticked = login->Form().checkAutoUpdate->isChecked();
            QMetaObject::invokeMethod(login, "reject", Qt::QueuedConnection);
        }});
        EXPECT_FALSE(s.app->Login());
    }
    EXPECT_EQ(shownName, "管理员");
    EXPECT_FALSE(ticked);
    EXPECT_EQ(s.Bytes("岚澈设置.ini"), QByteArray("[劳保费用]\r\n甲类=1.5\r\n"));
    // Leaving at the login writes the users back as they were read.
    s.app->ExitInstance();
    EXPECT_EQ(s.Bytes("WNYHO.YHO"), before);
}

// A settings file set read-only keeps its bytes at a login that chose
// another user, and the person is told why; a login that changes nothing
// there says nothing.
TEST(StartUpUsers, LoginLeavesAReadOnlySettingsFileAsItIsAndSaysWhy)
{
    StartUp s;
    const QByteArray settings("[配置]\r\n用户=管理员\r\n自动=0\r\n");
    s.Write("岚澈设置.ini", settings);
    ASSERT_EQ(::chmod(s.Path("岚澈设置.ini").c_str(), 0444), 0);
    ASSERT_TRUE(SaveAdministratorAndClerk(s));
    ASSERT_TRUE(s.app->LoadUsers());
    for (const auto& [user, password, told] :
         std::vector<std::tuple<QString, QString, bool>>{{"预算员", "8", true}, {"管理员", "1", false}}) {
        SCOPED_TRACE(user.toStdString());
        s.prompts.messages.clear();
        ModalDriver driver({[user = user, password = password](QWidget* w) {
            auto* login = static_cast<CLoginDlg*>(w);
            login->Form().comboUser->setEditText(user);
            login->Form().editPassword->setText(password);
            QMetaObject::invokeMethod(login, "accept", Qt::QueuedConnection);
        }});
        ASSERT_TRUE(s.app->Login());
        EXPECT_EQ(s.Bytes("岚澈设置.ini"), settings);
        ASSERT_EQ(s.prompts.messages.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_NE(s.prompts.messages[0].find(s.Path("岚澈设置.ini")), std::string::npos) << s.prompts.messages[0];
            EXPECT_NE(s.prompts.messages[0].find("文件是只读的"), std::string::npos) << s.prompts.messages[0];
        }
    }
}

// Qt's own texts come in Chinese once the program installed qtbase's
// translation (file dialogs, the edit menu of a text field, message boxes).
TEST(StartUp, QtsOwnTextsAreChinese)
{
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance());
    if (!translator) GTEST_SKIP() << "qtbase_zh_CN.qm is not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), QString::fromUtf8("名称"));
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

namespace {

// Print Setup's choices live in the application's printer, where every print
// takes them: the same object, reachable through the running application.
TEST(StartUpPrinter, PrintSetupChoicesStayOnTheApplication)
{
    StartUp s;
    EXPECT_EQ(KorvanteApplication::Current(), s.app.get());
    QPrinter& printer = s.app->Printer();
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setCopyCount(2);
    QPrinter& again = KorvanteApplication::Current()->Printer();
    EXPECT_EQ(&again, &printer);
    EXPECT_EQ(again.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(again.copyCount(), 2);
}

}  // namespace

// A library and its catalogue whose save a crash interrupted (after the
// first file was replaced) are finished before the program reads them, and
// the person hears of it once. Another interrupted save is found by the next
// save in its folder, and shown once the command has returned.
TEST(StartUpRepair, ASetSaveACrashInterruptedIsFinishedAndToldOnce)
{
    StartUp s;
    ASSERT_TRUE(QDir(s.root.path()).mkpath("系统库"));
    const std::vector<SetFile> files = {
        {s.Path("系统库/WNDE.MLL"), "old catalogue", "new catalogue"},
        {s.Path("系统库/WNAZDE.LIB"), "old library", "new library"},
    };
    const auto interrupt = [&files] {
        for (const SetFile& f : files) ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
        // Killed before the second rename: "journal", "written", "link", "commit", "link", here.
        std::vector<std::string> steps;
        const int status = SavingChild(files, 5).Wait(&steps);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        ASSERT_EQ(steps.back(), "commit");
        ASSERT_EQ(FileBytes(files[0].path), "new catalogue");
        ASSERT_EQ(FileBytes(files[1].path), "old library");
    };
    interrupt();
    s.app->RepairInterruptedSaves();
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    // The catalogue was new already: the library is the file the repair changed.
    const std::string finished = "程序保存时中断了，已补完那次保存：\n" + files[1].path;
    EXPECT_EQ(s.prompts.messages[0], finished);
    EXPECT_EQ(s.prompts.icons[0], IPrompts::IconInformation);
    EXPECT_EQ(FileBytes(files[1].path), "new library");
    EXPECT_EQ(QDir(s.root.path() + "/系统库").entryList(QDir::Files | QDir::Hidden).join(' '), "WNAZDE.LIB WNDE.MLL");
    s.app->RepairInterruptedSaves();
    EXPECT_EQ(s.prompts.messages.size(), 1u);

    interrupt();
    ASSERT_TRUE(SafeSave(s.Path("系统库/WNBJ.LIB"), std::string("another library")));
    EXPECT_EQ(s.prompts.messages.size(), 1u);  // not in the middle of the command
    QCoreApplication::processEvents();
    ASSERT_EQ(s.prompts.messages.size(), 2u);
    EXPECT_EQ(s.prompts.messages[1], finished);
    EXPECT_EQ(FileBytes(files[1].path), "new library");
}

// A journal someone else left in the start-up folder's 系统库 that names a
// file outside the folder is no order to the start: the repair before the
// login window leaves that file and the journal as they were and names the
// journal once, and the start goes on to the login.
TEST(StartUpRepair, AJournalThatNamesAFileOutsideItsFolderChangesNothing)
{
    StartUp s;
    ASSERT_TRUE(SaveAdministratorAndClerk(s));
    ASSERT_TRUE(QDir(s.root.path()).mkpath("系统库"));
    QTemporaryDir outside;
    const std::string victim = (outside.path() + "/victim").toStdString();
    ASSERT_TRUE(SafeSave(victim, std::string("someone's file")));
    // Undone, the set would take the file outside away: its other file has
    // neither target nor new file.
    const std::string journal = s.Path("系统库/.~kvJJJJJJ.set");
    ASSERT_TRUE(SafeSave(journal, planted::WholeJournal({{outside.path().toStdString(), "victim", ".~kvTTTTTA.tmp", ""},
                                                         {".", "WNDE.MLL", ".~kvTTTTTB.tmp", ""}})));
    ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);  // nobody's
    const std::string planted = FileBytes(journal);

    const QString before = QDir::currentPath();
    QDir::setCurrent(s.root.path());
    bool started = true;
    {
        ModalDriver driver({ModalDriver::Reject()});  // the login window
        started = s.app->InitInstance({});
        EXPECT_TRUE(driver.Done());
    }
    QDir::setCurrent(before);
    EXPECT_FALSE(started);
    EXPECT_EQ(FileBytes(victim), "someone's file");
    EXPECT_EQ(FileBytes(journal), planted);
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(s.prompts.messages[0].rfind("有一份中断的保存留下的记录，不能确认它所说的文件属于那次保存，没有照它改动任何文件，"
                                          "记录留在原处：\n" + journal + "\n原因：", 0), 0u)
        << s.prompts.messages[0];
    // Once: the next save in that folder says nothing of it.
    ASSERT_TRUE(SafeSave(s.Path("系统库/WNBJ.LIB"), std::string("a library")));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(FileBytes(victim), "someone's file");
    s.app->ExitInstance();
}


// The start joins what the repair says of every folder it looks at into one
// box: two hundred refused journals in each of the fourteen folders make a
// box that fits the screen, its button in sight, every folder's note in it;
// a short one is the plain message box it always was.
TEST(StartUpRepair, TheBoxJoiningEveryFoldersNotesFitsTheScreen)
{
    StartUp s;
    const CKORVANTEApp& a = theApp();
    std::vector<std::string> folders = {a.m_strRootDir, a.m_strLibDir, a.m_strSuppDir, a.m_strQuoteDir, a.m_strInfoPriceDir};
    for (int i = 0; i < 9; ++i) folders.push_back(JoinPath(a.m_strInfoPriceDir, "地区" + std::to_string(i)));
    for (const std::string& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_TRUE(SafeSave(JoinPath(folder, "p.vq5"), std::string("root's project")));
        // nobody's journals, each naming root's project: nobody may not write it.
        for (int i = 0; i < 200; ++i) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06d", i);
            const std::string journal = JoinPath(folder, std::string(".~kv") + digits + ".set");
            const std::string temp = std::string(".~kv") + digits + ".tmp";
            ASSERT_TRUE(static_cast<bool>(std::ofstream(journal, std::ios::binary)
                                          << planted::WholeJournal({{".", "p.vq5", temp, ""}})));
            ASSERT_TRUE(static_cast<bool>(std::ofstream(JoinPath(folder, temp), std::ios::binary) << "nobody's bytes"));
            ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(JoinPath(folder, temp).c_str(), 65534, 65534), 0);
        }
    }
    s.app->RepairInterruptedSaves();
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    const std::string joined = s.prompts.messages[0];
    for (const std::string& folder : folders) EXPECT_NE(joined.find("文件夹" + folder + "里有200份"), std::string::npos) << folder;

    for (const bool tall : {true, false}) {
        SCOPED_TRACE(tall ? "the joined notes" : "one short note");
        const std::unique_ptr<QDialog> box =
            MessageDialog(nullptr, QString::fromStdString(tall ? joined : "程序保存时中断了，已补完那次保存：\n/x/a.lib"), {},
                          IPrompts::IconInformation);
        EXPECT_EQ(qobject_cast<QMessageBox*>(box.get()) != nullptr, !tall);
        box->show();
        QCoreApplication::processEvents();
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        QAbstractButton* ok = buttons.front();
        for (QAbstractButton* b : buttons)
            if (b->text() == QStringLiteral("确定")) ok = b;
        EXPECT_EQ(ok->text(), QStringLiteral("确定"));
        const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        EXPECT_TRUE(screen.contains(button)) << screen.height() << " " << button.bottom();
        if (tall) {
            const auto* text = box->findChild<QLabel*>(QStringLiteral("messageText"));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text().toStdString(), joined);
        }
        box->close();
    }
}
