// The Qt dialogs over the new-material dialog and the material quotation
// window: they move fields in and out and route the buttons; the logic is in
// the headless classes.
#pragma once
#include <QDialog>
#include <memory>


class CGridView;
class CMaterialQuoteDlg;
class CNewMaterialDlg;
class QWidget;

namespace Ui {
class CNewMaterialView;
}

// 补充新材料窗口 (dialog 168).
class CNewMaterialView : public QDialog {
    Q_OBJECT
public:
    CNewMaterialView(CNewMaterialDlg& dlg, QWidget* parent = nullptr);
    ~CNewMaterialView() override;

    // The fields into the controls, and the controls into the fields.
    void ShowFields();
    void TakeFields();
    void OnConfirm();  // 1120 确定, also Enter

private:
    CNewMaterialDlg& m_dlg;
    std::unique_ptr<Ui::CNewMaterialView> m_ui;
};

// 材料报价 (dialog 157): the buttons on the top edge, the grid below. Enter
// does nothing; 退出, Escape and the close box end it with OK.
class CMaterialQuoteView : public QDialog {
    Q_OBJECT
public:
    CMaterialQuoteView(CMaterialQuoteDlg& dlg, QWidget* parent = nullptr);
    CGridView* GridView() const { return m_pGridView; }

    void reject() override { accept(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CMaterialQuoteDlg& m_dlg;
    CGridView* m_pGridView = nullptr;
};

// The two dialogs run modally over a window: the new-material dialog
// (true on OK) and the quotation window (its edit ended when it closes).
bool RunNewMaterialDialog(CNewMaterialDlg& dlg, QWidget* parent);
void RunMaterialQuoteDialog(CMaterialQuoteDlg& dlg, QWidget* parent);
