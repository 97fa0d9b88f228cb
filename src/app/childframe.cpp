#include "app/childframe.h"

#include <QCloseEvent>
#include <QIcon>

#include "model/application.h"
#include "model/project_doc.h"
#include "pricing/widgets/korvante_view.h"

CChildFrame::CChildFrame(CKORVANTEDoc* doc, IMainFrameServices* services, QWidget* parent)
    : QMdiSubWindow(parent), m_pDoc(doc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/images/doc_icon.png")));
    auto* view = new CKORVANTEView(this);
    setWidget(view);
    m_pView = view;
    if (doc) view->OnInitialUpdate(&theApp(), services, this, doc);
    UpdateTitle();
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::ActivateFrame()
{
    showMaximized();
}

void CChildFrame::UpdateTitle()
{
    setWindowTitle(m_pDoc ? QString::fromStdString(m_pDoc->m_strProjectName) : QString());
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
