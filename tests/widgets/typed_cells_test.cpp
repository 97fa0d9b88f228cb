// Keys typed into the project view's focused cell editor: a quantity with a
// sign the files cannot keep or a sign after its figure, and a fee base the
// pricing cannot read, are refused, the person is told and the project keeps
// what it had; what can be read goes in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest/QTest>
#include <memory>
#include <string>

#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/rate_records.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/widgets/korvante_view.h"
#include "../platform/event_wait.h"
#include "widgets_app.h"

namespace {

// A project of one part, one bill item and one quota of 5.6, and one rate of
// 土建 on FY1+FY3, shown in a view.
struct TypingView {
    CKORVANTEDoc doc;
    ScriptedPrompts prompts;
    std::unique_ptr<CKORVANTEView> view;
    CQDDEO* quota = nullptr;
    CGLFO* rate = nullptr;

    TypingView()
    {
        App();
        doc.m_env.prompts = &prompts;
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = "土建";
        part->m_nKind = 1;
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = "010101001001";
        item->m_strQuantityExpr = "560";
        item->m_nKind = 1;
        auto q = std::make_unique<CQDDEO>();
        q->m_strCode = "101007";
        q->m_strQuantityExpr = "5.6";
        q->m_pParentItem = item.get();
        q->m_pParentPart = part.get();
        quota = q.get();
        item->m_pParentPart = part.get();
        item->m_pQuotaItems.push_back(std::move(q));
        part->m_pBillItems.push_back(std::move(item));
        doc.m_pPartList.push_back(std::move(part));
        auto r = std::make_unique<CGLFO>();
        r->m_strCode = "05";
        r->m_strName = "土石方二类";
        r->m_dRate = 3.5;
        r->m_strBase = "FY1+FY3";
        rate = r.get();
        doc.m_mapRates[kRateCivil][r->m_strName] = r.get();
        doc.m_pRateLists[kRateCivil].push_back(std::move(r));

        view = std::make_unique<CKORVANTEView>();
        view->resize(900, 600);
        view->OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Types into the focused cell as a person does: the first key opens the
    // editor, the rest go to it, Enter ends the edit. What no key gives
    // ("㎡", "米") the input method commits.
    void Type(int row, int col, const QString& text)
    {
        CXTGridCtrl& grid = view->Grid();
        grid.SetFocusCell(row, col);
        view->GridView()->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), text.left(1));
        ASSERT_TRUE(WaitFor([&] { return view->GridView()->CurrentEditor() != nullptr; }));
        QWidget* editor = view->GridView()->CurrentEditor();
        ASSERT_EQ(QApplication::focusWidget(), editor);
        for (const QChar c : text.mid(1)) {
            if (c.unicode() < 0x100) {
                QTest::keyClicks(editor, QString(c));
                continue;
            }
            QInputMethodEvent committed;
            committed.setCommitString(QString(c));
            QApplication::sendEvent(editor, &committed);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !grid.IsEditing() && view->GridView()->CurrentEditor() == nullptr; }));
        QTest::qWait(20);
    }

    // What the keys just typed were told: one message holding `told`, or,
    // for nullptr, none; then forgotten.
    void ExpectTold(const char* told)
    {
        ASSERT_EQ(prompts.messages.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_NE(prompts.messages[0].find(told), std::string::npos) << prompts.messages[0];
        }
        prompts.messages.clear();
    }
};

TEST(TypedCells, KeysIntoTheQuantityAndTheFeeBase)
{
    TypingView t;
    CXTGridCtrl& grid = t.view->Grid();
    t.view->SelectTable(kTabBill);
    const int row = grid.FindRecordRow(t.quota);
    ASSERT_GT(row, 0);
    ASSERT_EQ(grid.GetItemText(row, 4), "5.600");

    // "3²" is no 32, and Shift+` beside the digits no sign after a figure:
    // the sign is named and the quantity stays. "×" is the times sign.
    const struct {
        QString keys;
        const char* told;  // what the message refusing the keys holds; nullptr: taken
        const char* expr;
        const char* shown;
    } steps[] = {{QStringLiteral("3\u00B2"), "\u00B2", "5.6", "5.600"},
                 {QStringLiteral("3*2"), nullptr, "3*2", "6.000"},
                 {QStringLiteral("5~"), "\n5~\n“~”", "3*2", "6.000"},
                 {QStringLiteral("2\u00D73.5"), nullptr, "2*3.5", "7.000"},
                 // Named as typed; a minus the rules would give the first
                 // number in the bracket alone.
                 {QStringLiteral("2\u00D7"), "\n2\u00D7\n“\u00D7”", "2*3.5", "7.000"},
                 {QStringLiteral("-(2+3)"), "\n-(2+3)\n“-”", "2*3.5", "7.000"},
                 {QStringLiteral("0-(2+3)"), nullptr, "0-(2+3)", "-5.000"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.toStdString());
        t.Type(row, 4, step.keys);
        ASSERT_NO_FATAL_FAILURE(t.ExpectTold(step.told));
        EXPECT_EQ(t.quota->m_strQuantityExpr, step.expr);
        EXPECT_EQ(grid.GetItemText(row, 4), step.shown);
    }

    // A base the analysis cannot read is refused in words naming why.
    t.view->SelectTable(kTabFeeRates);
    const int rateRow = grid.FindRecordRow(t.rate);
    ASSERT_GT(rateRow, 0);
    t.Type(rateRow, 4, QStringLiteral("FY1+(FY3"));
    ASSERT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_EQ(t.prompts.messages[0].rfind(std::string(CXTGridCtrl::kFormulaRefused) + "\nFY1+(FY3\n", 0), 0u)
        << t.prompts.messages[0];
    EXPECT_EQ(t.rate->m_strBase, "FY1+FY3");
    EXPECT_EQ(grid.GetItemText(rateRow, 4), "FY1+FY3");
    t.Type(rateRow, 4, QStringLiteral("FY1+FY2+FY3"));
    EXPECT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_EQ(t.rate->m_strBase, "FY1+FY2+FY3");
}

// Keys into 建筑面积 on 工程概况: a sign of arithmetic after the unit, or a
// unit other than square metres, is refused naming it as typed, the area and
// the quantity reading JZMJ kept; a note after the unit goes in.
TEST(TypedCells, KeysIntoTheBuildingArea)
{
    TypingView t;
    CXTGridCtrl& grid = t.view->Grid();
    t.view->SelectTable(kTabBill);
    const int row = grid.FindRecordRow(t.quota);
    ASSERT_GT(row, 0);
    t.Type(row, 4, QStringLiteral("JZMJ*0.005"));
    ASSERT_EQ(t.prompts.messages, std::vector<std::string>{});
    const struct {
        QString keys;
        const char* told;  // what the message refusing the keys names; nullptr: taken
        const char* area;
        const char* quantity;  // the quota's quantity shown then
    } steps[] = {{QStringLiteral("1200"), nullptr, "1200", "6.000"},
                 {QStringLiteral("600\u33A1\u00D72"), "“\u00D7”", "1200", "6.000"},
                 {QStringLiteral("1200\u33A1\uFF0B300\u33A1"), "“\uFF0B”", "1200", "6.000"},
                 {QStringLiteral("1260m2x3"), "“x”", "1200", "6.000"},
                 {QStringLiteral("1200ha"), "“ha”", "1200", "6.000"},
                 {QStringLiteral("1200\u7C73"), "“\u7C73”", "1200", "6.000"},
                 {QStringLiteral("600\u33A1(\u5730\u4E0A)"), nullptr, "600\u33A1(\u5730\u4E0A)", "3.000"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.toStdString());
        t.view->SelectTable(kTabOverview);
        t.Type(12, 4, step.keys);
        ASSERT_NO_FATAL_FAILURE(t.ExpectTold(step.told));
        EXPECT_EQ(t.doc.m_strArea, step.area);
        EXPECT_EQ(grid.GetItemText(12, 4), step.area);
        t.view->SelectTable(kTabBill);
        EXPECT_EQ(grid.GetItemText(grid.FindRecordRow(t.quota), 4), step.quantity);
    }
}

}  // namespace
