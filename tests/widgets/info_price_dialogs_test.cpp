// The information-price windows offscreen: the file choice's radios move the
// enabled list and OK hands back region and file; the download window keeps
// only 取消 active while it runs, and 取消 or closing stops it and closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include "../info_prices/info_price_test_support.h"
#include "../platform/temp_folder.h"
#include "libraries/widgets/info_price_download_dlg.h"
#include "libraries/widgets/info_price_file_dlg.h"
#include "platform/profile.h"
#include "ui_info_price_download.h"
#include "ui_info_price_file.h"
#include "widgets_app.h"

using namespace iptest;

namespace {

// Returns the combo's item texts in list order, so a test can compare the whole list in one check;
// a combo with no items gives an empty list.
QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

}  // namespace

TEST(InfoPriceFileDlg, RadiosMoveTheEnabledListAndOkHandsBackTheChoice)
{
    App();
    TempFolder root;
    WriteAll(root.File("厦门地区/A.XXJ"), "x");
    WriteAll(root.File("厦门地区/B.XXJ"), "x");
    // The lower-case c.xxj is expected in the list and as its current item, so the listing takes
    // the extension in either case.
    WriteAll(root.File("厦门地区/c.xxj"), "x");
    // A second region folder; its file must not appear among Combo(1)'s items.
    WriteAll(root.File("福州地区/2005年01月.XXJ"), "x");

    CInfoPriceFileDlg dlg(root.Path());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("选择材料信息价格"));
    // button1063 starts disabled; the second dialog below enables it through m_choice before
    // showing.
    EXPECT_FALSE(dlg.Form().button1063->isEnabled());
    EXPECT_TRUE(dlg.Radio(0)->isChecked());
    EXPECT_EQ(Items(dlg.Combo(1)), (QStringList{"A.XXJ", "B.XXJ", "c.xxj"}));
    EXPECT_EQ(dlg.Combo(1)->currentText(), QStringLiteral("c.xxj"));
    EXPECT_EQ(dlg.Combo(2)->count(), 0);
    // Nine combos, one for each radio: only the combo of the checked radio is enabled, here
    // Combo(0).
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dlg.Combo(i)->isEnabled(), i == 0) << i;

    // Clicking Radio(1) moves the enabled state to Combo(1) alone.
    QTest::mouseClick(dlg.Radio(1), Qt::LeftButton);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dlg.Combo(i)->isEnabled(), i == 1) << i;
    dlg.Combo(1)->setCurrentIndex(1);
    QTest::mouseClick(dlg.Form().buttonOk, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The choice comes back as region folder, a backslash, then file name: index 1 of 厦门地区's list
    // gives 厦门地区\B.XXJ.
    EXPECT_EQ(dlg.m_choice.ChosenText(), "厦门地区\\B.XXJ");

    // The opener may enable 详细材料价格信息; a missing folder gives an empty
    // list and stores what was typed.
    CInfoPriceFileDlg typed(root.Path());
    // Set before show(), and the button is expected enabled once the dialog is shown.
    typed.m_choice.m_bDetailsEnabled = 1;
    typed.show();
    EXPECT_TRUE(typed.Form().button1063->isEnabled());
    QTest::mouseClick(typed.Radio(2), Qt::LeftButton);
    // No 三明地区 folder exists under root, so Combo(2) has no items and the typed text is what
    // accept() stores.
    typed.Combo(2)->setEditText(QStringLiteral("手输.XXJ"));
    typed.accept();
    EXPECT_EQ(typed.m_choice.ChosenText(), "三明地区\\手输.XXJ");
}

TEST(InfoPriceDownloadDlg, OnlyCancelActsWhileRunningAndStopsTheDownload)
{
    App();
    TempFolder root;
    // The settings file holds the public key and the server address that the download dialog
    // reads.
    const std::string ini = root.File("岚澈设置.ini");
    WritePrivateProfileString("配置", "信息价公钥", TestKeys().hex, ini);
    HttpAnswer a;
    a.body = QByteArray::fromStdString(Package(GoodFiles()));
    // The server sends only the first 100 bytes of the package and then stalls, so the download is
    // still running when the test stops it.
    a.sendBytes = 100;
    a.stall = true;
    ScriptedHttpServer server(a);
    WritePrivateProfileString("配置", "网址", server.Address(), ini);

    // Two passes, one stopping with 取消 and one by closing the window; each opens a fresh dialog
    // against the same server.
    for (bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "closing the window" : "取消");
        ScriptedPrompts prompts;
        CInfoPriceDownloadDlg dlg({root.File("信息价"), ini, 5000}, &prompts);
        dlg.show();
        auto& form = dlg.Form();
        // The address field starts with the address written into the settings file.
        EXPECT_EQ(form.edit1183->text().toStdString(), server.Address());
        EXPECT_EQ(form.combo1184->currentText(), QStringLiteral("2004"));
        EXPECT_EQ(form.combo1185->currentText(), QStringLiteral("01"));
        EXPECT_EQ(form.combo1184->count(), 5);
        EXPECT_EQ(form.combo1185->count(), 16);
        EXPECT_EQ(form.combo1185->itemText(12), QStringLiteral("A1"));
        form.combo1184->setCurrentText(QStringLiteral("2005"));
        form.combo1185->setCurrentText(QStringLiteral("A2"));

        // OK starts the download; from then on only buttonCancel stays enabled.
        QTest::mouseClick(form.buttonOk, Qt::LeftButton);
        ASSERT_TRUE(dlg.Download().IsRunning());
        EXPECT_FALSE(form.buttonOk->isEnabled());
        EXPECT_FALSE(form.edit1183->isEnabled());
        EXPECT_FALSE(form.combo1184->isEnabled());
        EXPECT_TRUE(form.buttonCancel->isEnabled());
        // Lets the stalled transfer get under way before it is stopped.
        QTest::qWait(100);
        if (closeWindow) dlg.close();
        else QTest::mouseClick(form.buttonCancel, Qt::LeftButton);
        // Both ways of stopping give the same end: not running, outcome Aborted, dialog hidden
        // with result Accepted, exactly one error prompt and no 三明地区 folder under 信息价.
        EXPECT_FALSE(dlg.Download().IsRunning());
        EXPECT_EQ(dlg.Download().Result().outcome, InfoPriceOutcome::Aborted);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.icons[0], IPrompts::IconError);
        EXPECT_FALSE(std::filesystem::exists(root.File("信息价/三明地区")));
    }
    // One request for each pass.
    EXPECT_EQ(server.requests.size(), 2u);
}

// Typed into the windows, a text the file behind it cannot keep is refused
// naming it: the window stays open showing what it showed, and nothing is
// stored or requested.
TEST(InfoPriceDialogs, TypedTextsTheFilesCannotKeepKeepTheWindowsOpen)
{
    App();
    TempFolder root;
    WriteAll(root.File("厦门地区/A.XXJ"), "x");
    WriteAll(root.File("厦门地区/B.XXJ"), "x");
    ScriptedPrompts prompts;
    {
        CInfoPriceFileDlg dlg(root.Path());
        // Routes the dialog's prompts into the scripted collector so the refusal message can be
        // read back.
        dlg.m_pPrompts = &prompts;
        dlg.show();
        QTest::mouseClick(dlg.Radio(1), Qt::LeftButton);
        QComboBox* combo = dlg.Combo(1);
        combo->setFocus();
        combo->lineEdit()->selectAll();
        // Types the whole text as one key event over the selected text, replacing what the combo
        // showed.
        QTest::sendKeyEvent(QTest::Click, combo->lineEdit(), Qt::Key_unknown, QStringLiteral("\U00020000.XXJ"),
                            Qt::NoModifier);
        ASSERT_EQ(combo->currentText(), QStringLiteral("\U00020000.XXJ"));
        // OK refuses the text: the window stays and the combo goes back to B.XXJ, the text it
        // showed before typing.
        QTest::mouseClick(dlg.Form().buttonOk, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(combo->currentText(), QStringLiteral("B.XXJ"));
        ASSERT_EQ(prompts.messages.size(), 1u);
        // The message names the refused character by its code point.
        EXPECT_NE(prompts.messages[0].find("U+20000"), std::string::npos) << prompts.messages[0];
        combo->lineEdit()->selectAll();
        // A plain text typed afterwards is accepted and stored behind its region folder.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("2005-05.XXJ"));
        QTest::mouseClick(dlg.Form().buttonOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_choice.ChosenText(), "厦门地区\\2005-05.XXJ");
    }

    const std::string ini = root.File("岚澈设置.ini");
    WritePrivateProfileString("配置", "信息价公钥", TestKeys().hex, ini);
    ScriptedHttpServer server(HttpAnswer{});
    WritePrivateProfileString("配置", "网址", server.Address(), ini);
    // Snapshot of the settings file, compared at the end to show the refused address was not
    // written.
    const std::string before = ReadAll(ini);
    prompts.messages.clear();
    CInfoPriceDownloadDlg dlg({root.File("信息价"), ini, 5000}, &prompts);
    dlg.show();
    QLineEdit* address = dlg.Form().edit1183;
    address->setFocus();
    // Puts the cursor at the end so the typed text is appended to the address.
    address->end(false);
    QTest::sendKeyEvent(QTest::Click, address, Qt::Key_unknown, QStringLiteral("/\U0001F3E0"), Qt::NoModifier);
    // Refused like the file choice: the window stays open with OK still enabled, the address
    // reverts to the server's, and no request reaches the server.
    QTest::mouseClick(dlg.Form().buttonOk, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Form().buttonOk->isEnabled());
    EXPECT_EQ(address->text().toStdString(), server.Address());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("U+1F3E0"), std::string::npos) << prompts.messages[0];
    EXPECT_EQ(ReadAll(ini), before);
    EXPECT_TRUE(server.requests.empty());
    dlg.reject();
}
