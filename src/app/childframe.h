// The frame of a project window inside the main window. It always shows
// maximised, holds the project view, and while it is the active one the
// library panes work with that view.
#pragma once
#include <QMdiSubWindow>

class CKORVANTEDoc;
class CKORVANTEView;
class IMainFrameServices;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // Makes the project view of `doc` and runs its first update; `services`
    // is the main frame (menus, totals, libraries), or none.
    CChildFrame(CKORVANTEDoc* doc, IMainFrameServices* services, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The project view of the window; null until a project view stores itself.
    CKORVANTEView* m_pView = nullptr;
    CKORVANTEDoc* Document() const { return m_pDoc; }

    // Shows the window maximised, whatever state was asked for.
    void ActivateFrame();
    // Rewrites the caption from the project's name; while the project has
    // more than one window, each caption ends in its window's number
    // (name:1, name:2), as does its entry in the window menu.
    void UpdateTitle();

    // A restored or cascaded project window takes two thirds of the area.
    QSize sizeHint() const override;

signals:
    // The person closes the window: the receiver closes the project (or not).
    void CloseRequested(CChildFrame* frame, bool* allow);
    // The window is being destroyed; told while it is still a project window
    // (QObject::destroyed comes when only a QObject is left of it).
    void Destroying(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CKORVANTEDoc* m_pDoc;
};
