// CSysVarDlg: the system-variables window. A modeless window of the main window
// that lists the system variables with their codes, labels and values as they
// were when it opened; it keeps no link to the project and deletes itself when
// closed (Enter, Esc or the close box). Each use of the command opens another.
#pragma once
#include <QDialog>
#include <vector>

#include "platform/grid.h"
#include "pricing/system_variables.h"

class CGridView;

class CSysVarDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "显示系统变量窗口";

    CSysVarDlg(const std::vector<SystemVariableRow>& rows, QWidget* parent);
    ~CSysVarDlg() override;

    // Writes the rows into the grid: headings, then one row per variable.
    void FillGrid(const std::vector<SystemVariableRow>& rows);

    CGridCtrl m_Grid;
    CGridView* GridView() const { return m_pGridView; }

protected:
    // Enter closes the window like Esc and the close box (it has no button
    // that would take it).
    void keyPressEvent(QKeyEvent* event) override;

private:
    CGridView* m_pGridView = nullptr;
};
