// The main window's side of the quota conversion: the quota finder behind
// PickQuota and the conversion's dialogs, answered in the tests' place of
// the modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/mainframe.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/prompts.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing/widgets/quota_convert_dialog.h"

namespace {

// Builds a main window over the demo folder and its 系统库 and 补充 subfolders, with scripted answers
// and no splash. A failed OnCreate is reported, but the window is still returned.
std::unique_ptr<CMainFrame> DemoFrame(IPrompts& prompts)
{
    CMainFrame::Options o;
    o.rootDir = KV_DEMO_DIR;
    o.libDir = KV_DEMO_DIR "/系统库";
    o.suppDir = KV_DEMO_DIR "/补充";
    o.prompts = &prompts;
    o.splash = false;
    auto frame = std::make_unique<CMainFrame>(o);
    EXPECT_TRUE(frame->OnCreate());
    return frame;
}

// ASSERT_NE here leaves only this helper, so when the edit is missing the typing is skipped and
// the calling test carries on with the failure already recorded.
void Type(QDialog& d, const char* edit, const QString& text)
{
    auto* field = d.findChild<QLineEdit*>(QString::fromLatin1(edit));
    ASSERT_NE(field, nullptr) << edit;
    field->setText(text);
}

// The tests read result() right after this click, so the named button must be one that ends the
// dialog.
void Click(QDialog& d, const char* button)
{
    auto* b = d.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

TEST(ConversionWindows, TheQuotaFinderHandsBackTheChosenCode)
{
    ScriptedPrompts prompts;
    auto frame = DemoFrame(prompts);
    // m_runModal stands in for the modal loop: it gets the dialog, fills it and returns its
    // result. PickQuota turns that result into its answer and into the code written back.
    frame->m_runModal = [](QDialog& d) {
        Type(d, "edit1011", QStringLiteral("103002"));
        Click(d, "button1124");
        return d.result();
    };
    std::string code;
    EXPECT_TRUE(frame->PickQuota(&code));
    EXPECT_EQ(code, "103002");

    frame->m_runModal = [](QDialog& d) {
        d.reject();
        return d.result();
    };
    // Cleared first, so the empty check shows that a rejected finder writes no code.
    code.clear();
    EXPECT_FALSE(frame->PickQuota(&code));
    EXPECT_EQ(code, "");
}

TEST(ConversionWindows, TheConversionAndRateDialogsAnswerAsTheirWindowsEnd)
{
    ScriptedPrompts prompts;
    auto frame = DemoFrame(prompts);
    CKORVANTEDoc doc;
    doc.m_env.prompts = &prompts;
    CXTGridCtrl grid;
    grid.m_pDoc = &doc;
    grid.m_pFrame = frame.get();
    CQuotaConvertDlg dlg;
    dlg.m_pFrame = frame.get();
    dlg.m_pDoc = &doc;
    dlg.m_pGrid = &grid;
    // The quota gets its code and then its library data, and OnInitDialog fills dlg.m_grid from
    // it. With no more than one row, the test stops before any dialog is run.
    dlg.m_pQuota->m_strCode = "103002";
    grid.LoadQuotaFromLibrary(*dlg.m_pQuota);
    dlg.OnInitDialog();
    ASSERT_GT(dlg.m_grid.GetRowCount(), 1);
    frame->m_runModal = [](QDialog& d) {
        EXPECT_NE(dynamic_cast<CQuotaConvertDialog*>(&d), nullptr);
        Type(d, "edit1079", QStringLiteral("*1.1"));
        Click(d, "button1096");
        return d.result();
    };
    EXPECT_EQ(frame->RunQuotaConvertDialog(dlg), IPrompts::Ok);
    EXPECT_EQ(dlg.m_pQuota->m_strMaterialCoef, "*1.1");

    // The rate dialog works on the same quota object. Ending it through button2 after typing 7
    // gives Cancel, and m_bRatesEdited stays 0.
    CQuotaRateDlg rates;
    rates.m_pQuota = dlg.m_pQuota.get();
    rates.OnInitDialog();
    frame->m_runModal = [](QDialog& d) {
        Type(d, "edit1103", QStringLiteral("7"));
        Click(d, "button2");
        return d.result();
    };
    EXPECT_EQ(frame->RunQuotaRateDialog(rates), IPrompts::Cancel);
    EXPECT_EQ(dlg.m_pQuota->m_bRatesEdited, 0);
}

}  // namespace
