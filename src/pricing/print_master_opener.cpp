#include "pricing/print_master_opener.h"

#include <algorithm>

namespace {
IPrintMasterOpener* g_opener = nullptr;
}

void InstallPrintMasterOpener(IPrintMasterOpener* opener)
{
    g_opener = opener;
}

IPrintMasterOpener* PrintMasterOpener()
{
    return g_opener;
}

CPrintMasterLinks::~CPrintMasterLinks()
{
    CloseAll();
    *m_self = nullptr;
}

bool CPrintMasterLinks::Open(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* grid)
{
    IPrintMasterOpener* opener = PrintMasterOpener();
    if (!opener) return false;
    std::weak_ptr<CPrintMasterLinks*> self = m_self;
    IPrintMasterWindow* window = opener->OpenPrintMaster(app, doc, grid, [self](IPrintMasterWindow* w) {
        if (auto links = self.lock(); links && *links) (*links)->Closed(w);
    });
    if (!window) return false;
    m_open.push_back(window);
    m_pPrintMaster = window;
    return true;
}

void CPrintMasterLinks::PrintCurrentReport()
{
    if (m_pPrintMaster) m_pPrintMaster->PrintShownReport();
}

void CPrintMasterLinks::CloseAll()
{
    // Each close reports back and leaves the list; take them one by one.
    while (!m_open.empty()) {
        IPrintMasterWindow* window = m_open.back();
        m_open.pop_back();
        if (m_pPrintMaster == window) m_pPrintMaster = nullptr;
        window->CloseWindow();
    }
    m_pPrintMaster = nullptr;
}

void CPrintMasterLinks::Closed(IPrintMasterWindow* window)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), window), m_open.end());
    // Only the window referred to clears the reference: closing an older one
    // leaves the latest in place, closing the latest leaves none.
    if (m_pPrintMaster == window) m_pPrintMaster = nullptr;
}
