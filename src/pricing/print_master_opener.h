// How a project view reaches the print master windows, which live in a layer
// above it: the application installs an opener, the view asks it for windows
// and keeps what it opened (CPrintMasterLinks).
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CKORVANTEApp;
class CKORVANTEDoc;
class CXTGridCtrl;

// A print master window as the project view knows it.
class IPrintMasterWindow {
public:
    virtual ~IPrintMasterWindow() = default;
    // Prints the report the window shows: the preview flag cleared, then the
    // print dialog and the print.
    virtual void PrintShownReport() = 0;
    // Closes the window; it reports itself closed as any closing window does.
    virtual void CloseWindow() = 0;
};

class IPrintMasterOpener {
public:
    virtual ~IPrintMasterOpener() = default;
    // Opens one more modeless window on the project, showing the first cover.
    // `closed` runs when that window is destroyed, whoever closes it. Null
    // when no window could be made.
    virtual IPrintMasterWindow* OpenPrintMaster(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* grid,
                                                std::function<void(IPrintMasterWindow*)> closed) = 0;
};

// The opener the application installed, or null (no print windows: tests,
// tools). Installing null removes it.
void InstallPrintMasterOpener(IPrintMasterOpener* opener);
IPrintMasterOpener* PrintMasterOpener();

// The print master windows of one project view: the one opened last, which
// the print-current-report command prints, and every one still open, which
// close with the view.
class CPrintMasterLinks {
public:
    CPrintMasterLinks() = default;
    ~CPrintMasterLinks();
    CPrintMasterLinks(const CPrintMasterLinks&) = delete;
    CPrintMasterLinks& operator=(const CPrintMasterLinks&) = delete;

    // Opens one more window through the installed opener; false without one.
    bool Open(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* grid);
    // Prints the report of the window opened last; nothing when that window
    // has closed or none was opened.
    void PrintCurrentReport();
    // Closes every window still open (the view is going away).
    void CloseAll();

    IPrintMasterWindow* Latest() const { return m_pPrintMaster; }
    std::size_t OpenCount() const { return m_open.size(); }

private:
    void Closed(IPrintMasterWindow* window);

    IPrintMasterWindow* m_pPrintMaster = nullptr;  // the one opened last, while it is open
    std::vector<IPrintMasterWindow*> m_open;
    // Shared with the windows' close callbacks, so that a window closing after
    // the links are gone finds them gone.
    std::shared_ptr<CPrintMasterLinks*> m_self = std::make_shared<CPrintMasterLinks*>(this);
};
