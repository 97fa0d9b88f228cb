// The window of the quota conversion dialog (template 160) over
// CQuotaConvertDlg: the fields, the ten buttons, and the line grid in a grid
// view whose popup (menu 161) sends its commands to the dialog. Enter does not
// close it; writing the fields back runs no handler of the controls.
#pragma once
#include <QDialog>
#include <memory>

class CGridView;
class CQuotaConvertDlg;
namespace Ui {
class CQuotaConvertDialog;
}

class CQuotaConvertDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's OnInitDialog has run.
    CQuotaConvertDialog(CQuotaConvertDlg& dlg, QWidget* parent = nullptr);
    ~CQuotaConvertDialog() override;

    CGridView* GridView() const { return m_pGridView; }
    const Ui::CQuotaConvertDialog& Controls() const { return *m_ui; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The fields into the controls, with the controls' handlers held off.
    void WriteControls();
    // The texts of the controls into the fields.
    void ReadControls();
    void OnCommand(int id);

    CQuotaConvertDlg& m_dlg;
    std::unique_ptr<Ui::CQuotaConvertDialog> m_ui;
    CGridView* m_pGridView = nullptr;
};
