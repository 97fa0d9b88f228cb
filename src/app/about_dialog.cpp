/*
 * A dialog whose widgets come wholly from the generated form it owns.
 */
#include "app/about_dialog.h"

#include "ui_about.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>())
{
    m_ui->setupUi(this);
}

CAboutDlg::~CAboutDlg() = default;
