/*
 * Implements the project window frame. The constructor makes the project view, runs its first
 * update when there is a document, and then sets the caption. The caption gives each window of a
 * shared document its number in creation order. Closing asks the CloseRequested receiver, which
 * may refuse, and destruction is announced while the object is still a CChildFrame.
 */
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
    // Closing also deletes the frame, which runs its destructor and emits Destroying.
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
        // Example: a 900×600 viewport gives 600×400, while a viewport 250 wide keeps the 800×500
        // default.
        if (room.width() > 300 && room.height() > 200) size = room * 2 / 3;
    }
    return size.expandedTo(minimumSizeHint());
}

void CChildFrame::UpdateTitle()
{
    if (!m_pDoc) {
        setWindowTitle(QString());
        return;
    }
    QString title = QString::fromStdString(m_pDoc->m_strProjectName);
    // The windows of one project are told apart by their number, counted in
    // the order they were opened. A window being destroyed is no CChildFrame
    // any more and counts no longer.
    if (QMdiArea* area = mdiArea()) {
        int count = 0;
        int number = 0;
        for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder)) {
            const auto* child = qobject_cast<const CChildFrame*>(w);
            if (!child || child->m_pDoc != m_pDoc) continue;
            ++count;
            if (child == this) number = count;
        }
        // Example: three windows of one project, this one created second, gives "name:2"; a lone
        // window gets no suffix.
        if (count > 1 && number > 0) title += QStringLiteral(":%1").arg(number);
    }
    setWindowTitle(title);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    bool allow = true;
    // The receiver may set allow to false, which keeps the window open.
    emit CloseRequested(this, &allow);
    if (allow) {
        QMdiSubWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}
