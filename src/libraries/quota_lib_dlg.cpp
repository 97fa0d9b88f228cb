#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"

CQuotaLibDlg::CQuotaLibDlg(IPrompts& prompts, SystemLibraries& libs) : CQuotaWindowBase(prompts, libs)
{
    m_pQuotas = &m_quotaList;
    m_pListGrid = std::make_unique<CQuotaListGrid>(*this);
    m_pTree = std::make_unique<CQuotaLibTree>(*this);
    // Typing in the content grid would reach nothing: the lines of a library
    // quota are not edited here.
    m_pContentGrid = std::make_unique<CQuotaContentGrid>();
    m_pContentGrid->SetEditable(false);
}

CQuotaLibDlg::~CQuotaLibDlg() = default;

const CMLO& CQuotaLibDlg::Catalogue() const { return *m_pFrame->m_pQuotaCatalogue; }

bool CQuotaLibDlg::LoadLibrary()
{
    const std::string name = QuotaLibraryFileName(m_nSpeciality);
    const bool open = m_nSpeciality >= 1 && m_nSpeciality <= kSpecialityCount &&
                      m_pFrame->m_fileQuotaLib[static_cast<std::size_t>(m_nSpeciality)].IsOpen();
    m_bLibraryRead = m_pFrame->ReadQuotaLibrary(m_nSpeciality, m_quotaList, m_mapQuotas);
    if (m_bLibraryRead) return true;
    // Writing back a list that is not the whole file would destroy the rest,
    // and an edit of the catalogue would reach WNDE.MLL with the next save of
    // another speciality.
    OpenViewOnly(open ? "定额库文件" + name + "已损坏,没有完整读入!" : "不能打开定额库文件" + name + "!");
    return false;
}

void CQuotaLibDlg::OnInitDialog()
{
    if (m_pRoot) m_pOpenedBranch = CopyCatalogueBranch(*m_pRoot);
    UpdateData(false);
    if (LoadLibrary()) OpenViewOnly(m_pFrame->EditRefusal({QuotaLibraryFileName(m_nSpeciality), kQuotaCatalogueFile}));
    PairNodes();
    FillTree();
    if (m_bLibraryRead && CanEdit()) m_openedBytes = LibraryBytesNow();
}

std::vector<SystemLibraries::QuotaNodeRecord> CQuotaLibDlg::NodeRecords() const
{
    std::vector<SystemLibraries::QuotaNodeRecord> nodes;
    nodes.reserve(m_mapNodeQuota.size());
    if (m_pRoot)
        ForEachCatalogueNode(*m_pRoot, [&](CMLO& n) {
            if (CQDDEO* q = QuotaOfNode(&n)) nodes.push_back({&n, q});
        });
    return nodes;
}

LibraryBytes CQuotaLibDlg::LibraryBytesNow()
{
    return m_pFrame->QuotaLibraryBytes(m_nSpeciality, m_quotaList, NodeRecords());
}

bool CQuotaLibDlg::SaveLibrary()
{
    std::string message;
    const bool saved = m_pFrame->SaveQuotaLibrary(m_nSpeciality, m_quotaList, NodeRecords(), &message,
                                                  m_openedBytes.empty() ? nullptr : &m_openedBytes);
    if (!message.empty()) m_prompts.Message(message);
    return saved;
}

void CQuotaLibDlg::OnCancel()
{
    m_bSaved = false;
    // Only the files the window changed are written; unchanged, none is.
    const bool editable = m_bLibraryRead && CanEdit();
    const bool changed = editable && LibraryBytesNow() != m_openedBytes;
    if (changed && m_bSaveOnClose) {
        m_bSaved = SaveLibrary();
        if (!m_bSaved && m_prompts.AskYesNo(kLeaveUnsaved) != IPrompts::Yes) return;
    }
    ResetListGrid();
    m_pResults.clear();
    m_pCurQuota = nullptr;
    m_pCurNode = nullptr;
    m_mapNodeQuota.clear();
    m_mapQuotas.clear();
    m_quotaList.clear();
    // Edits that were not saved do not stay in the shared catalogue; a window
    // that could edit and changed nothing leaves it as it is.
    if (!m_bSaved && (changed || !editable) && m_pRoot && m_pOpenedBranch) {
        m_pTree->DeleteAllItems();
        m_mapNodeItems.clear();
        m_mapNodes.clear();
        RestoreCatalogueBranch(*m_pRoot, *m_pOpenedBranch);
    }
    m_pOpenedBranch.reset();
    // Projects find quotas through the index: it follows the tree as it is now.
    m_pFrame->RebuildQuotaIndex();
    EndDialog(IPrompts::Cancel);
}

void CQuotaLibDlg::AfterNodesDeleted()
{
    // Projects read quotas through the index while the window is open too.
    m_pFrame->RebuildQuotaIndex();
}
