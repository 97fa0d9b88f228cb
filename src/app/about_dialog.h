// 关于岚澈建筑系列软件.
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // Defined in the source file, where Ui::CAboutDlg is complete, as the unique_ptr member's
    // deleter needs.
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::CAboutDlg> m_ui;
};
