#include "app/childframe.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>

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

CChildFrame::~CChildFrame()
{
    emit Destroying(this);
}

void CChildFrame::ActivateFrame()
{
    showMaximized();
}

QSize CChildFrame::sizeHint() const
{
    QSize size(800, 500);
    if (QMdiArea* area = mdiArea()) {
        const QSize room = area->viewport()->size();
        if (room.width() > 300 && room.height() > 200) size = room * 2 / 3;
    }
    return size.expandedTo(minimumSizeHint());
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
