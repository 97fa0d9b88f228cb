// The windows of the quota conversion offscreen: the conversion dialog follows
// a typed coefficient and Enter closes none of it; the rate dialog confirms on
// Enter and stays open on a field that is not a number; the concrete dialog
// shows a type's defaults and enabling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "../pricing/pricing_test_world.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/concrete_convert_dlg.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing/widgets/concrete_convert_dialog.h"
#include "pricing/widgets/quota_convert_dialog.h"
#include "pricing/widgets/quota_rate_dialog.h"
#include "pricing/xt_grid.h"
#include "widgets_app.h"

namespace {

template <class T>
T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The worked example's quota 1-1 in a shown conversion window, its messages
// going to the prompts given.
struct ShownConversion {
    // Holds the worked example's document, environment and prompts; the dialog is linked to it
    // below.
    pricing_test::World w;
    CQuotaConvertDlg dlg;
    // Built from dlg only after dlg is initialised. Members are destroyed in reverse order, so the
    // view goes before dlg and w.
    std::unique_ptr<CQuotaConvertDialog> view;

    // With no prompts given, the world's own prompts stay in place.
    explicit ShownConversion(IPrompts* prompts = nullptr)
    {
        w.SetUpWorkedExample();
        // Replaced before the dialog is linked and initialised, so every message the dialog raises
        // lands in the caller's prompts.
        if (prompts) w.doc.m_env.prompts = prompts;
        auto quota = pricing_test::World::Quota("1-1", "10", "建筑二类", pricing_test::World::WorkedExampleLines());
        w.Link(dlg);
        // The quota is copied in before OnInitDialog, so the dialog starts from quota 1-1 and not
        // from an empty quota.
        dlg.m_pQuota->CopyFrom(*quota);
        dlg.OnInitDialog();
        view = std::make_unique<CQuotaConvertDialog>(dlg);
        view->show();
    }
};

TEST(QuotaConvertWindow, TypedCoefficientChangesTheFiguresAndEnterKeepsItOpen)
{
    App();
    ShownConversion shown;
    CQuotaConvertDlg& dlg = shown.dlg;
    CQuotaConvertDialog& view = *shown.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));
    QLabel* labour = Child<QLabel>(view, "static1072");
    ASSERT_NE(labour, nullptr);
    // 75.00 is the labour figure with the starting coefficient "*1".
    EXPECT_EQ(labour->text(), QStringLiteral("75.00"));
    EXPECT_EQ(Child<QLabel>(view, "static1011")->text(), QStringLiteral("1-1"));
    EXPECT_EQ(view.GridView()->Grid()->GetRowCount(), 5);

    QLineEdit* coefficient = Child<QLineEdit>(view, "edit1075");
    coefficient->setFocus();
    // Selecting everything first makes the typed keys replace the old coefficient instead of being
    // appended to it.
    coefficient->selectAll();
    QTest::keyClicks(coefficient, QStringLiteral("*1.1"));
    // The figure follows each keystroke without the edit being ended: 75.00 × 1.1 = 82.50.
    EXPECT_EQ(labour->text(), QStringLiteral("82.50"));
    EXPECT_EQ(coefficient->text(), QStringLiteral("*1.1"));
    EXPECT_EQ(dlg.m_pQuota->m_strLabourCoef, "*1.1");

    // A name typed before a line is edited stays as typed.
    QLineEdit* name = Child<QLineEdit>(view, "edit1016");
    name->setText(QStringLiteral("垫层(换)"));
    dlg.m_grid.SetItemText(1, CQuotaConvertGrid::kColContent, "3");
    dlg.m_grid.OnEndEditCell(1, CQuotaConvertGrid::kColContent, "3", true);
    EXPECT_EQ(name->text(), QStringLiteral("垫层(换)"));
    // The labour figure follows the edited line and still carries the coefficient: 99.00 is 1.1 ×
    // 90.00.
    EXPECT_EQ(labour->text(), QStringLiteral("99.00"));

    // Return in the field and Enter on the window are both sent. A result of 0 below means neither
    // key accepted nor rejected the dialog.
    QTest::keyClick(coefficient, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.result(), 0);
    // The screenshot goes to the temporary directory for a person to inspect; nothing asserts on
    // it.
    view.grab().save(QDir::temp().filePath(QStringLiteral("kv_quota_convert_dialog.png")));

    // button1096 is the confirming button. The typed name reaches the quota once it is clicked.
    Child<QPushButton>(view, "button1096")->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_pQuota->m_strName, "垫层(换)");
}

// Keys typed into the focused coefficient: a text that gives no figure
// changes no figure while it is typed, is refused at the end of its edit with
// the old coefficient shown again, and keeps the window open on 确定.
TEST(QuotaConvertWindow, ACoefficientThatGivesNoFigureIsRefused)
{
    App();
    ScriptedPrompts prompts;
    ShownConversion shown(&prompts);
    CQuotaConvertDlg& dlg = shown.dlg;
    CQuotaConvertDialog& view = *shown.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));
    QLabel* labour = Child<QLabel>(view, "static1072");
    QLabel* price = Child<QLabel>(view, "static1021");
    QLineEdit* coefficient = Child<QLineEdit>(view, "edit1075");
    QLineEdit* other = Child<QLineEdit>(view, "edit1079");
    ASSERT_TRUE(labour && price && coefficient && other);
    const QString unitPrice = price->text();

    // A fatal assertion inside this lambda returns only from the lambda, not from the test. The
    // focus check therefore stops just the current typing step.
    const auto type = [&](const QString& text) {
        coefficient->setFocus();
        coefficient->selectAll();
        QTest::keyClicks(coefficient, text);
        ASSERT_EQ(QApplication::focusWidget(), coefficient);
    };
    struct Case {
        const char* typed;
        std::function<void()> end;  // how the edit ends
        const char* how;
    };
    // Each text gives no figure: an unclosed bracket, plain letters, and an unknown function. Each
    // is ended a different way: Enter, focus moving to another field, or Tab.
    const Case cases[] = {
        {"*(1.1", [&] { QTest::keyClick(coefficient, Qt::Key_Return); }, "Enter"},
        {"abc", [&] { other->setFocus(); }, "another field"},
        {"*hex(255)", [&] { QTest::keyClick(coefficient, Qt::Key_Tab); }, "Tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + ", " + c.how);
        // Cleared for each case, so the size check below counts only the message this case raised.
        prompts.messages.clear();
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(coefficient->text(), QString::fromUtf8(c.typed));
        // While the text is still being typed, an invalid coefficient leaves the labour and unit
        // price figures as they were and raises no message.
        EXPECT_EQ(labour->text(), QStringLiteral("75.00"));
        EXPECT_EQ(price->text(), unitPrice);
        EXPECT_TRUE(prompts.messages.empty());
        c.end();
        // Once the edit ends, both the field and the quota fall back to the previous coefficient
        // "*1".
        EXPECT_EQ(coefficient->text(), QStringLiteral("*1"));
        EXPECT_EQ(dlg.m_pQuota->m_strLabourCoef, "*1");
        ASSERT_EQ(prompts.messages.size(), 1u);
        // rfind at position 0 returning 0 is a starts-with test. The message must begin with the
        // refusal text for the typed formula.
        EXPECT_EQ(prompts.messages[0].rfind(CXTGridCtrl::FormulaRefusedText(c.typed, ""), 0), 0u)
            << prompts.messages[0];
    }

    // 确定 straight from the field: refused once, the window stays open.
    prompts.messages.clear();
    // A lone "*" is still being edited when 确定 is clicked. The click refuses it once and does not
    // close the window.
    type(QStringLiteral("*"));
    QTest::mouseClick(Child<QPushButton>(view, "button1096"), Qt::LeftButton);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.result(), 0);
    EXPECT_EQ(coefficient->text(), QStringLiteral("*1"));
    EXPECT_EQ(prompts.messages.size(), 1u);
    view.grab().save(QDir::temp().filePath(QStringLiteral("kv_quota_convert_refused.png")));

    // A name the project file cannot keep keeps the window open too; a
    // figure typed then goes in.
    QLineEdit* name = Child<QLineEdit>(view, "edit1016");
    const QString oldName = name->text();
    name->setFocus();
    name->end(false);
    // U+20000 lies outside the Basic Multilingual Plane and has no key code. It is sent as key
    // text with Qt::Key_unknown, appended at the end of the name.
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QStringLiteral("\U00020000"), Qt::NoModifier);
    ASSERT_EQ(name->text(), oldName + QStringLiteral("\U00020000"));
    // The coefficient typed while the name is bad still updates the figure.
    type(QStringLiteral("*1.1"));
    EXPECT_EQ(labour->text(), QStringLiteral("82.50"));
    // The first click refuses the name, restores the old name and names the character in its
    // message. The second click below then accepts with the new coefficient.
    QTest::mouseClick(Child<QPushButton>(view, "button1096"), Qt::LeftButton);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(name->text(), oldName);
    EXPECT_NE(prompts.messages.back().find("U+20000"), std::string::npos) << prompts.messages.back();
    QTest::mouseClick(Child<QPushButton>(view, "button1096"), Qt::LeftButton);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_pQuota->m_strLabourCoef, "*1.1");
    EXPECT_EQ(dlg.m_pQuota->m_strName, oldName.toStdString());
}

TEST(QuotaRateWindow, EnterConfirmsAndANonNumberKeepsItOpen)
{
    App();
    CQDDEO quota;
    // The management rate should appear as "6.5" in edit1102 after OnInitDialog.
    quota.m_dManageRate = 6.5;
    ScriptedPrompts prompts;
    CQuotaRateDlg dlg;
    dlg.m_pQuota = &quota;
    dlg.m_pPrompts = &prompts;
    dlg.OnInitDialog();
    CQuotaRateDialog view(dlg);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));
    QLineEdit* profit = Child<QLineEdit>(view, "edit1103");
    EXPECT_EQ(Child<QLineEdit>(view, "edit1102")->text(), QStringLiteral("6.5"));
    // "五" is not a number, so Return raises exactly one message and leaves the dialog open.
    profit->setText(QStringLiteral("五"));
    QTest::keyClick(profit, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(prompts.messages.size(), 1u);
    profit->setText(QStringLiteral("4.5"));
    QTest::keyClick(profit, Qt::Key_Return);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(quota.m_dProfitRate, 4.5);
    // Accepting writes the profit rate back and sets the edited flag.
    EXPECT_EQ(quota.m_bRatesEdited, 1);
}

TEST(ConcreteConvertWindow, ATypeChecksItsDefaultsAndEnterKeepsItOpen)
{
    App();
    pricing_test::Frame frame;
    // The frame's semi-finished library holds just this one mix. Its category and grades are the
    // values the radio buttons are matched against.
    auto mix = std::make_unique<CHLO>();
    mix->m_strCode = "8000017";
    mix->m_strName = "高强混凝土 C50 碎石20 泵送";
    mix->m_strCategory = "高强砼";
    mix->m_strConcreteGrade = "50";
    mix->m_strCementGrade = "42.5";
    mix->m_strAggregateKind = "碎石";
    mix->m_strAggregateSize = "20";
    mix->m_strPumping = "泵送";
    frame.libs.m_pSemiFinishedLib.push_back(std::move(mix));
    CConcreteConvertDlg dlg;
    dlg.m_pFrame = &frame;
    CConcreteConvertDialog view(dlg);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));
    // Before any type is chosen, no semi-finished item is shown.
    EXPECT_TRUE(Child<QLabel>(view, "static1180")->text().isEmpty());
    // Choosing a type checks that type's default grade and cement, and enables only the choices
    // valid for it.
    Child<QRadioButton>(view, "radio1136")->click();  // 高强砼
    EXPECT_TRUE(Child<QRadioButton>(view, "radio1150")->isChecked());   // C50
    EXPECT_TRUE(Child<QRadioButton>(view, "radio1165")->isChecked());   // 42.5
    EXPECT_FALSE(Child<QRadioButton>(view, "radio1163")->isEnabled());  // 32.5
    EXPECT_FALSE(Child<QRadioButton>(view, "radio1171")->isChecked());  // P8
    EXPECT_EQ(Child<QLabel>(view, "static1180")->text(),
              QStringLiteral("对应选中的半成品:8000017  高强混凝土 C50 碎石20 泵送"));
    // The chosen mix must be set before the second type is tried, since the label above already
    // names it.
    ASSERT_NE(dlg.m_pResult, nullptr);

    // Switching type clears the previous type's grade choice and checks the new type's defaults
    // instead.
    Child<QRadioButton>(view, "radio1135")->click();  // 防水抗渗
    EXPECT_TRUE(Child<QRadioButton>(view, "radio1171")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(view, "radio1144")->isChecked());  // C20
    EXPECT_FALSE(Child<QRadioButton>(view, "radio1150")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(view, "radio1162")->isEnabled());   // C35~40
    EXPECT_FALSE(Child<QRadioButton>(view, "radio1157")->isEnabled());  // C20~30
    // Return on this window does not close it. Only button1179 accepts.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());
    view.grab().save(QDir::temp().filePath(QStringLiteral("kv_concrete_convert_dialog.png")));
    Child<QPushButton>(view, "button1179")->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
}

}  // namespace
