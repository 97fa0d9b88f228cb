/*
 * Drives the login, password, user-manager, tip-of-the-day and about dialogs directly, calling
 * accept(), reject() and their slots in place of clicks. A refusal raises a modal message box, so
 * a ModalDriver with no steps is made first; its timer closes each box and keeps its text for the
 * checks. The shared user list has two users with the same name, which shows which one is picked.
 * The save and profile tests make files read-only and check that a refused write leaves them
 * unchanged byte for byte.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "app/about_dialog.h"
#include "app/login_dialogs.h"
#include "app/tip_dialog.h"
#include "model/users.h"
#include "app_test_support.h"
#include "ui_change_password.h"
#include "ui_login.h"
#include "ui_project_password.h"
#include "ui_set_password.h"
#include "ui_tip_of_day.h"
#include "ui_user_manager.h"

namespace {

std::unique_ptr<CYHO> User(const std::string& code, const std::string& name, int password)
{
    auto u = std::make_unique<CYHO>();
    u->m_strCode = code;
    u->m_strName = name;
    u->m_nPassword = password;
    return u;
}

// The administrator comes first, followed by two users both named 张三 with passwords 2 and 3. A
// test can therefore tell by password which of the same-named users was chosen.
OwningList<CYHO> ThreeUsers()
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    users.push_back(User("002", "张三", 2));
    users.push_back(User("003", "张三", 3));
    return users;
}

}  // namespace

TEST(LoginDialog, ChecksTheLastUserOfTheNameAndStaysOpenOnAWrongPassword)
{
    OwningList<CYHO> users = ThreeUsers();
    struct Case {
        std::string preset;
        QString typedName;
        QString password;
        bool accepted;
        std::size_t user;
        std::vector<QString> messages;
    };
    // With 张三 typed, password 3 is accepted and 2 refused, so only the last user of that name is
    // checked. A typed name not in the list keeps the preset user. A password that is not an
    // integer is refused with its own message.
    const std::vector<Case> cases = {
        {"张三", "张三", "3", true, 2, {}},
        {"张三", "张三", "2", false, 2, {"密码不正确，不能登录系统，请重新输入!"}},
        {"管理员", "nobody", "1", true, 0, {}},
        {"管理员", "管理员", "abc", false, 0, {"请输入一个整数。"}},
    };
    for (const Case& c : cases) {
        CLoginDlg dlg(&users, c.preset, false);
        dlg.Form().comboUser->setEditText(c.typedName);
        dlg.Form().editPassword->setText(c.password);
        // Made before accept(): a refusing accept() shows a modal message box, and only this
        // driver's timer, firing inside that box's loop, closes it and records its text.
        ModalDriver driver({});
        dlg.show();
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.typedName.toStdString();
        EXPECT_EQ(driver.messages, c.messages) << c.typedName.toStdString();
        EXPECT_EQ(dlg.m_pUser, users[c.user].get()) << c.typedName.toStdString();
        if (c.accepted) {
            EXPECT_EQ(dlg.m_strUserName, users[c.user]->m_strName);
        }
    }
}

TEST(LoginDialog, PresetNameAndSortedChoices)
{
    OwningList<CYHO> users = ThreeUsers();
    users.push_back(User("004", "Adam", 4));
    CLoginDlg known(&users, "张三", true);
    // The preset name selects users[2], the last 张三, and the constructor's third argument ticks
    // the auto-update box.
    EXPECT_EQ(known.m_pUser, users[2].get());
    EXPECT_EQ(known.Form().comboUser->currentText(), "张三");
    EXPECT_TRUE(known.Form().checkAutoUpdate->isChecked());
    QStringList names;
    for (int i = 0; i < known.Form().comboUser->count(); ++i) names << known.Form().comboUser->itemText(i);
    EXPECT_EQ(names, (QStringList{"Adam", "管理员", "张三", "张三"}));  // GBK order
    EXPECT_EQ(known.Form().editPassword->echoMode(), QLineEdit::Password);

    CLoginDlg unknown(&users, "somebody", false);
    // A preset name that no user has falls back to users[0], the administrator.
    EXPECT_EQ(unknown.m_pUser, users[0].get());
    EXPECT_EQ(unknown.Form().comboUser->currentText(), "管理员");
}

TEST(LoginDialog, ChangePasswordNeedsTheOldOne)
{
    OwningList<CYHO> users = ThreeUsers();
    CLoginDlg dlg(&users, "张三", false);
    dlg.Form().editPassword->setText("0");
    {
        // A wrong old password, then the right one.
        ModalDriver driver({[](QWidget* w) {
            // The change-password dialog is the first modal widget that is not a message box, so
            // the single step receives it.
            auto* change = static_cast<CChangePasswordDlg*>(w);
            // Run outside the driver's own call, so that it can answer the message.
            QTimer::singleShot(0, change, [change] {
                change->Form().editOldPassword->setText("2");
                change->Form().editNewPassword->setText("77");
                change->accept();  // refused: message shown, still open
                EXPECT_NE(change->result(), QDialog::Accepted);
                change->Form().editOldPassword->setText("3");
                change->accept();
            });
        }});
        // Returns only after the change dialog has closed; its one refusal, for old password 2, is
        // the only message seen.
        dlg.OnChangePassword();
        EXPECT_EQ(driver.messages, std::vector<QString>{"旧密码不正确，请重新输入!"});
    }
    // Only the logged-in 张三 (users[2], old password 3) takes the new password. The other 张三 keeps
    // 2, and the login field is refilled with 77.
    EXPECT_EQ(users[2]->m_nPassword, 77);
    EXPECT_EQ(users[1]->m_nPassword, 2);
    EXPECT_EQ(dlg.Form().editPassword->text(), "77");
}

TEST(PasswordDialogs, ProjectPasswordRangeAndAdministratorTwice)
{
    struct Case {
        QString text;
        bool accepted;
    };
    // The accepted range is 0 to 999999; a seven-digit value, a negative, trailing letters and an
    // empty field are each refused.
    for (const Case& c : std::vector<Case>{{"0", true}, {"999999", true}, {"1000000", false},
                                           {"-1", false}, {"12x", false}, {"", false}}) {
        CProjectPasswordDlg dlg;
        dlg.Form().editPassword->setText(c.text);
        ModalDriver driver({});
        dlg.show();
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.text.toStdString();
        // A message appears exactly when the entry is refused.
        EXPECT_EQ(driver.messages.empty(), c.accepted) << c.text.toStdString();
        if (c.accepted) {
            EXPECT_EQ(QString::number(dlg.m_nPassword), c.text);
        }
    }

    CSetAdminPasswordDlg twice;
    twice.Form().editFirst->setText("4321");
    twice.Form().editSecond->setText("4322");
    {
        ModalDriver driver({});
        twice.show();
        twice.accept();
        EXPECT_EQ(driver.messages, std::vector<QString>{"两次输入的密码不一致，请重新输入!"});
    }
    EXPECT_NE(twice.result(), QDialog::Accepted);
    // Matching entries raise no message, so this accept() needs no driver.
    twice.Form().editFirst->setText("4321");
    twice.Form().editSecond->setText("4321");
    twice.accept();
    EXPECT_EQ(twice.result(), QDialog::Accepted);
    EXPECT_EQ(twice.m_nPassword, 4321);
    EXPECT_EQ(twice.Form().editFirst->echoMode(), QLineEdit::Password);
}

TEST(UserManagerDialog, CancelDiscardsAndOkSavesWithTypedPasswords)
{
    OwningList<CYHO> users = ThreeUsers();
    int saves = 0;
    auto save = [&saves](std::string*) { ++saves; return true; };
    {
        // Everything done here is undone by reject(): the list keeps its three users, the
        // administrator keeps its name, and the save function is never called.
        CUserManagerDlg dlg(&users, save);
        QTableWidget* grid = dlg.Form().grid;
        EXPECT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->item(1, 3)->text(), "******");  // never the digits
        grid->setCurrentCell(1, 1);
        dlg.OnDelete();
        dlg.OnAdd();
        grid->item(0, 2)->setText("改名");
        dlg.reject();
    }
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0]->m_strName, "管理员");
    EXPECT_EQ(saves, 0);

    CUserManagerDlg dlg(&users, save);
    dlg.show();
    // The only message collected before the clear further down is the one about the name, so
    // deleting the administrator raises none.
    ModalDriver answers({});
    QTableWidget* grid = dlg.Form().grid;
    grid->setCurrentCell(0, 1);
    dlg.OnDelete();  // the administrator stays
    EXPECT_EQ(grid->rowCount(), 3);
    grid->setCurrentCell(1, 1);
    dlg.OnAdd();  // third in the list
    ASSERT_EQ(grid->rowCount(), 4);
    // Adding while row 1 is current inserts at row 2 and renumbers column 0, so the moved last
    // user now reads 4; the new row's name is a placeholder.
    EXPECT_EQ(grid->item(2, 0)->text(), "3");
    EXPECT_EQ(grid->item(3, 0)->text(), "4");
    EXPECT_EQ(grid->item(2, 2)->text(), "用户名");
    grid->item(2, 2)->setText("李\U00020000");
    dlg.accept();  // a name the users file cannot keep
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_TRUE(answers.messages[0].contains("U+20000")) << answers.messages[0].toStdString();
    // The refused cell becomes current again and gets back its earlier text, and the dialog stays
    // open.
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(grid->item(2, 2)->text(), "用户名");  // what the cell held before
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    answers.messages.clear();
    grid->item(2, 2)->setText("李四");
    dlg.accept();  // the new user has no password yet
    EXPECT_EQ(answers.messages, std::vector<QString>{"请为新增加的用户设置密码!"});
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Typing into the masked cell.
    grid->setCurrentCell(2, 3);
    // Editing column 3 opens a line editor in password mode. Return commits the typed digits, and
    // the cell shows the mask again.
    grid->editItem(grid->item(2, 3));
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    editor->setText("555");
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid->item(2, 3)->text(), "******");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // With a name and a password the accept succeeds and saves once. The new user is third in the
    // list, and users[1] is untouched.
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[2]->m_strName, "李四");
    EXPECT_EQ(users[2]->m_nPassword, 555);
    EXPECT_EQ(users[1]->m_nPassword, 2);
}

TEST(UserManagerDialog, AFailedSaveSaysWhyAndTheFileStaysAsItWas)
{
    // A users file set read-only is not replaced, and the message gives the
    // reason the save found.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/WNYHO.YHO";
    OwningList<CYHO> users = ThreeUsers();
    // The file is written once so that it exists, then set read-only; its bytes are kept for
    // comparison after the refused save.
    ASSERT_TRUE(SaveUserList(path, users, nullptr));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const QByteArray before = [&] {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The error text from SaveUserList is passed on, so the dialog can add the reason to its
    // message.
    auto save = [&](std::string* error) { return SaveUserList(path, users, error); };
    CUserManagerDlg dlg(&users, save);
    dlg.show();
    ModalDriver answers({});
    dlg.Form().grid->item(1, 2)->setText("李四");
    dlg.accept();
    ASSERT_EQ(answers.messages.size(), 1u);
    const std::string said = answers.messages[0].toStdString();
    EXPECT_NE(said.find("不能保存用户文件WNYHO.YHO!"), std::string::npos) << said;
    EXPECT_NE(said.find("原因：文件是只读的"), std::string::npos) << said;
    QFile after(QString::fromStdString(path));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The read-only file was not replaced, so its bytes match those saved before.
    EXPECT_EQ(after.readAll(), before);
}

namespace {

// Writes the tips text unchanged as WNTips.txt in the given folder.
void WriteTips(const QTemporaryDir& dir, const QByteArray& text)
{
    QFile tips(dir.path() + "/WNTips.txt");
    ASSERT_TRUE(tips.open(QIODevice::WriteOnly));
    tips.write(text);
}

}  // namespace

TEST(TipDialog, StoresThePositionAndTheStartUpChoice)
{
    QTemporaryDir dir;
    // The ";tips" line is not shown: the first tip displayed is "first".
    WriteTips(dir, ";tips\r\nfirst\r\nsecond\r\n");
    QSettings profile(dir.path() + "/profile.ini", QSettings::IniFormat);
    {
        CTipOfDayDlg dlg(dir.path().toStdString(), profile);
        EXPECT_TRUE(dlg.ShowAtStartup());
        EXPECT_EQ(dlg.Form().labelTip->text(), "first");
        dlg.OnNextTip();
        EXPECT_EQ(dlg.Form().labelTip->text(), "second");
        dlg.Form().checkStartup->setChecked(false);
        dlg.accept();
    }
    // Unticking the start-up box and accepting stores 1, after which ShowAtStartup() is false. The
    // position counts 7 bytes of ";tips\r\n", 7 of "first\r\n" and 8 of "second\r\n", giving 22,
    // the end of the file.
    EXPECT_EQ(profile.value("Tip/StartUp").toInt(), 1);
    EXPECT_EQ(profile.value("Tip/FilePos").toInt(), 22);  // after "second\r\n"
    CTipOfDayDlg again(dir.path().toStdString(), profile);
    EXPECT_FALSE(again.ShowAtStartup());
    // From the end of the file the dialog starts again at the first tip, with Next still enabled.
    EXPECT_EQ(again.Form().labelTip->text(), "first");
    EXPECT_TRUE(again.Form().buttonNext->isEnabled());
}

// Another running copy shares the profile: the choice it stored while this
// copy's tip dialog was made and closed stays; only the position moves on.
TEST(TipDialog, WritesBackOnlyWhatItChanged)
{
    QTemporaryDir dir;
    WriteTips(dir, "first\r\nsecond\r\n");
    const QString file = dir.path() + "/profile.ini";
    QSettings mine(file, QSettings::IniFormat);
    {
        CTipOfDayDlg stamp(dir.path().toStdString(), mine);  // notes the file's time stamp
    }
    // Flushes the stamp dialog's writes, so the next dialog starts from the file as stored.
    mine.sync();
    {
        CTipOfDayDlg dlg(dir.path().toStdString(), mine);
        mine.sync();
        // A second QSettings over the same file stands for the other copy and writes its choice
        // while dlg is open.
        QSettings other(file, QSettings::IniFormat);
        other.setValue("Tip/StartUp", 1);
        other.sync();
        dlg.reject();  // closed without 退出: its start-up choice is not stored
    }
    mine.sync();
    QSettings after(file, QSettings::IniFormat);
    // The other copy's StartUp survives, because the rejected dialog writes back only the position
    // it moved.
    EXPECT_EQ(after.value("Tip/StartUp").toInt(), 1);
    EXPECT_EQ(after.value("Tip/FilePos").toInt(), 15);  // after "second\r\n"
}

// A profile the person may not write (set read-only) keeps its bytes: the
// tips are shown and moved through, their place is not stored.
TEST(TipDialog, LeavesAReadOnlyProfileAsItIs)
{
    QTemporaryDir dir;
    WriteTips(dir, "first\r\nsecond\r\n");
    const QString file = dir.path() + "/profile.ini";
    {
        QSettings seed(file, QSettings::IniFormat);
        // Seeded so the file exists before it is set read-only.
        seed.setValue("Tip/FilePos", 0);
        seed.sync();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    {
        QSettings profile(file, QSettings::IniFormat);
        CTipOfDayDlg dlg(dir.path().toStdString(), profile);
        dlg.OnNextTip();
        EXPECT_EQ(dlg.Form().labelTip->text(), "second");
        dlg.Form().checkStartup->setChecked(false);
        dlg.accept();
        profile.sync();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Only the profile itself is in the folder: no lock or temporary file was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({"profile*"}, QDir::Files | QDir::Hidden).size(), 1);
}

namespace {

TEST(AboutDialog, ShowsTheTitleRightsAndTheMakersAddress)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("关于岚澈建筑系列软件"));
    QStringList texts;
    // The labels' texts are joined, so each expected part may sit in any label.
    for (const QLabel* label : dlg.findChildren<QLabel*>()) texts << label->text();
    const QString all = texts.join(QLatin1Char('\n'));
    for (const char* part : {"岚澈2005计价", "版权所有", "地址：", "邮编：", "电子邮件：", "电话："})
        EXPECT_TRUE(all.contains(QString::fromUtf8(part))) << part;
}

}  // namespace
