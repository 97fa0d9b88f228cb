/*
 * Extends CLibWindowDialog with extra bindings from control names to members, made with BindText
 * and BindCheck and kept in m_texts and m_checks. ShowFields and TakeFields run the base exchange
 * first and then these. The factories build the material, find-material, semi-finished and pick
 * dialogs from their forms, bind the extra controls, attach trees and grids, wire the buttons and
 * then run the window's opening. Some of them also enable the edit buttons according to Editable.
 */
#include "libraries/widgets/material_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "libraries/combined_query_dlg.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "platform/prompts.h"
#include "ui_find_material.h"
#include "ui_material_lib.h"
#include "ui_material_pick.h"
#include "ui_quota_pick.h"
#include "ui_semi_finished_lib.h"

void CLibFieldsDialog::ExchangeExtra(bool save)
{
    // Each name is looked up as a line edit first and then as a combo box; a name matching neither
    // is skipped.
    for (const auto& [name, member] : m_texts) {
        if (auto* e = findChild<QLineEdit*>(QLatin1String(name))) {
            if (save)
                *member = e->text().toStdString();
            else
                e->setText(QString::fromStdString(*member));
        } else if (auto* c = findChild<QComboBox*>(QLatin1String(name))) {
            if (save)
                *member = c->currentText().toStdString();
            else
                c->setEditText(QString::fromStdString(*member));
        }
    }
    for (const auto& [name, member] : m_checks) {
        auto* c = findChild<QCheckBox*>(QLatin1String(name));
        if (!c) continue;
        if (save)
            *member = c->isChecked() ? 1 : 0;
        else
            c->setChecked(*member != 0);
    }
}

void CLibFieldsDialog::ShowFields()
{
    // The extra bindings run after the base ones, so a control named in both ends with the extra
    // binding's value.
    CLibWindowDialog::ShowFields();
    ExchangeExtra(false);
}

void CLibFieldsDialog::TakeFields()
{
    CLibWindowDialog::TakeFields();
    ExchangeExtra(true);
}

namespace {

template <class Ui>
std::unique_ptr<CLibFieldsDialog> MakeFieldsDialog(CLibWindowBase& window, QWidget* parent)
{
    auto dlg = std::make_unique<CLibFieldsDialog>(window, parent);
    Ui ui;
    ui.setupUi(dlg.get());
    // The size set by the .ui form is fixed.
    dlg->setFixedSize(dlg->size());
    // The unit and category combos are filled before any factory-specific changes.
    dlg->FillCombos();
    return dlg;
}

template <class Ui>
std::unique_ptr<CLibFieldsDialog> MakeMaterialDialog(CMaterialWindowBase& window, QWidget* parent,
                                                     const char* tree, const char* grid)
{
    auto dlg = MakeFieldsDialog<Ui>(window, parent);
    dlg->BindText("edit1014", &window.m_strSpec);
    dlg->BindCheck("check1013", &window.m_bSpecCriterion);
    // Material tree strips hold eight images.
    dlg->AttachTree(tree, *window.m_pTree, QStringLiteral(":/images/tree_material.png"), 8);
    dlg->AttachGrid(grid, *window.m_pGrid);
    dlg->WireButtons();
    return dlg;
}

}  // namespace

std::unique_ptr<CLibFieldsDialog> MakeMaterialLibDialog(CMaterialLibDlg& dlg, QWidget* parent)
{
    auto view = MakeMaterialDialog<Ui::CMaterialLibDialog>(dlg, parent, "tree1005", "grid1006");
    // The window's opening runs after the tree and grid are attached, so it can fill them through
    // the view.
    dlg.OnInitDialog();
    // The picker use, and a window over a catalogue not read whole, neither
    // change nor save the catalogue.
    view->EnableButtons({matcmd::kAdd, matcmd::kDelete, matcmd::kModify}, dlg.Editable());
    return view;
}

std::unique_ptr<CLibFieldsDialog> MakeFindMaterialDialog(CFindMaterialDlg& dlg, QWidget* parent)
{
    auto view = MakeMaterialDialog<Ui::CFindMaterialDialog>(dlg, parent, "tree1070", "grid1071");
    dlg.OnInitDialog();
    return view;
}

std::unique_ptr<CLibFieldsDialog> MakeSemiFinishedLibDialog(CSemiFinishedLibDlg& dlg, QWidget* parent)
{
    // The semi-finished dialog binds no extra fields; it has one tree and two grids.
    auto view = MakeFieldsDialog<Ui::CSemiFinishedLibDialog>(dlg, parent);
    view->AttachTree("tree1038", *dlg.m_pTree, QStringLiteral(":/images/tree_semi.png"), 8);
    view->AttachGrid("grid1037", *dlg.m_pProductGrid);
    view->AttachGrid("grid1039", *dlg.m_pPartGrid);
    view->WireButtons();
    // OnInitDialog runs after the buttons are wired, and the edit buttons are set after it.
    dlg.OnInitDialog();
    view->EnableButtons({semicmd::kAdd, semicmd::kDelete, semicmd::kModify}, dlg.Editable());
    return view;
}

std::unique_ptr<CLibFieldsDialog> MakeMaterialPickDialog(CMaterialPickDlg& dlg, QWidget* parent)
{
    auto view = MakeFieldsDialog<Ui::CMaterialPickDialog>(dlg, parent);
    view->BindText("edit1014", &dlg.m_strSpec);
    // The pick dialogs name their criteria check1107 to check1110, bound to the same members as
    // the base check1012, check1015 and check1017. A base name with no control on the form is
    // skipped.
    view->BindCheck("check1107", &dlg.m_bCodeCriterion);
    view->BindCheck("check1108", &dlg.m_bSpecCriterion);
    view->BindCheck("check1109", &dlg.m_bUnitCriterion);
    view->BindCheck("check1110", &dlg.m_bNameCriterion);
    view->AttachGrid("grid1071", dlg.m_grid);
    view->WireButtons();
    dlg.OnInitDialog();
    return view;
}

std::unique_ptr<CLibFieldsDialog> MakeQuotaPickDialog(CQuotaPickDlg& dlg, QWidget* parent)
{
    auto view = MakeFieldsDialog<Ui::CQuotaPickDialog>(dlg, parent);
    // The category box gets no items: its text is typed.
    if (auto* box = view->findChild<QComboBox*>(QStringLiteral("combo1020"))) box->clear();
    view->BindCheck("check1107", &dlg.m_bCodeCriterion);
    view->BindCheck("check1111", &dlg.m_bCategoryCriterion);
    view->BindCheck("check1109", &dlg.m_bUnitCriterion);
    view->BindCheck("check1110", &dlg.m_bNameCriterion);
    view->AttachGrid("grid1114", dlg.m_grid);
    view->WireButtons();
    dlg.OnInitDialog();
    return view;
}
