#include "app/childframe.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>

#include "model/project_doc.h"

CChildFrame::CChildFrame(CKORVANTEDoc* doc, QWidget* parent) : QMdiSubWindow(parent), m_pDoc(doc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/images/doc_icon.png")));
    // Stands where the project's tables will be shown.
    m_placeholder = new QLabel(this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setAutoFillBackground(true);
    setWidget(m_placeholder);
    UpdateTitle();
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::ActivateFrame()
{
    showMaximized();
}

void CChildFrame::UpdateTitle()
{
    const QString name = m_pDoc ? QString::fromStdString(m_pDoc->m_strProjectName) : QString();
    setWindowTitle(name);
    m_placeholder->setText(name);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    bool allow = true;
    emit CloseRequested(this, &allow);
    if (allow) {
        QMdiSubWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}
