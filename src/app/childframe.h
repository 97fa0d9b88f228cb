// The frame of a project window inside the main window. It always shows
// maximised, and while it is the active one the library panes work with its
// project view.
#pragma once
#include <QMdiSubWindow>

class CKORVANTEDoc;
class CKORVANTEView;
class QLabel;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(CKORVANTEDoc* doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The project view of the window; null until a project view stores itself.
    CKORVANTEView* m_pView = nullptr;
    CKORVANTEDoc* Document() const { return m_pDoc; }

    // Shows the window maximised, whatever state was asked for.
    void ActivateFrame();
    // Rewrites the caption from the project's name.
    void UpdateTitle();

signals:
    // The person closes the window: the receiver closes the project (or not).
    void CloseRequested(CChildFrame* frame, bool* allow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CKORVANTEDoc* m_pDoc;
    QLabel* m_placeholder = nullptr;
};
