// The window of the concrete conversion dialog (template 172) over
// CConcreteConvertDlg: seven groups of radio buttons whose checks and enabling
// follow the dialog's selections, and the result text. Enter does not close it.
#pragma once
#include <QDialog>
#include <array>
#include <memory>
#include <vector>

class CConcreteConvertDlg;
class QRadioButton;
namespace Ui {
class CConcreteConvertDialog;
}

class CConcreteConvertDialog : public QDialog {
    Q_OBJECT
public:
    CConcreteConvertDialog(CConcreteConvertDlg& dlg, QWidget* parent = nullptr);
    ~CConcreteConvertDialog() override;

    // The radio button of an option, by group and index.
    QRadioButton* Option(int group, int index) const;
    // Clicks an option as the person does.
    void Choose(int group, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Checks, enabling and the result text from the dialog.
    void ShowState();

    CConcreteConvertDlg& m_dlg;
    std::unique_ptr<Ui::CConcreteConvertDialog> m_ui;
    std::array<std::vector<QRadioButton*>, 7> m_buttons;
};
