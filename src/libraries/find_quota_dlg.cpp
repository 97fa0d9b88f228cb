/*
 * Runs the quota finder on the shared quota window base, with its own quota list and code map.
 * Opening the dialog and changing the speciality take the same steps in order: choose the
 * catalogue branch, read that speciality's library into the list and map, pair the nodes and fill
 * the tree. Closing empties the grid and pointers before the quotas they point into.
 */
#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"

CFindQuotaDlg::CFindQuotaDlg(IPrompts& prompts, SystemLibraries& libs) : CQuotaWindowBase(prompts, libs)
{
    // The base reaches quotas through m_pQuotas, which points at this dialog's own list.
    m_pQuotas = &m_quotaList;
    m_pListGrid = std::make_unique<CFindQuotaGrid>(*this);
    m_pTree = std::make_unique<CFindQuotaTree>(*this);
}

CFindQuotaDlg::~CFindQuotaDlg() = default;

const CMLO& CFindQuotaDlg::Catalogue() const { return *m_pFrame->m_pQuotaCatalogue; }

void CFindQuotaDlg::ChooseRoot()
{
    // The choice counts from 0 and the speciality from 1, so choice 0 reads speciality 1.
    m_nSpeciality = m_nSpecialityChoice + 1;
    m_pRoot = SpecialityBranch(*m_pFrame->m_pQuotaCatalogue, m_nSpeciality);
}

void CFindQuotaDlg::LoadSpeciality()
{
    // A damaged file lists what could be read; nothing is written here.
    m_pFrame->ReadQuotaLibrary(m_nSpeciality, m_quotaList, m_mapQuotas);
}

void CFindQuotaDlg::OnInitDialog()
{
    UpdateData(false);
    ChooseRoot();
    LoadSpeciality();
    PairNodes();
    FillTree();
    ResetListGrid();
}

void CFindQuotaDlg::OnSpeciality(int choice)
{
    // A choice outside the specialities is ignored before any state changes.
    if (choice < 0 || choice >= kSpecialityCount) return;
    UpdateData(true);
    m_nSpecialityChoice = choice;
    // The current node and quota belonged to the old speciality.
    m_pCurNode = nullptr;
    m_pCurQuota = nullptr;
    ResetListGrid();
    m_pResults.clear();
    ChooseRoot();
    LoadSpeciality();
    PairNodes();
    FillTree();
}

void CFindQuotaDlg::Close(int result)
{
    // The loaded quotas and the results die with the dialog; nothing points at them.
    ResetListGrid();
    m_pCurQuota = nullptr;
    m_mapNodeQuota.clear();
    m_pResults.clear();
    m_quotaList.clear();
    m_mapQuotas.clear();
    EndDialog(result);
}

void CFindQuotaDlg::OnConfirm()
{
    UpdateData(true);
    Close(IPrompts::Ok);
}

void CFindQuotaDlg::OnCancel() { Close(IPrompts::Cancel); }

void CFindQuotaDlg::OnCommand(int id)
{
    // Ids 1125 to 1130 are the speciality choices 0 to 5: 1127 gives choice 2, so speciality 3.
    if (id >= 1125 && id <= 1130) {
        OnSpeciality(id - 1125);
        return;
    }
    switch (id) {
    case libcmd::kCombinedFind: OnCombinedFind(); break;
    case libcmd::kConfirm: OnConfirm(); break;
    case libcmd::kReturn: OnCancel(); break;
    default: break;
    }
}

LibMenu CFindQuotaDlg::ListMenu() const
{
    using namespace libcmd;
    return MakeMenu(156, {{kAdd, "增加"}, {kDelete, "删除"}, {kModify, "修改"}, {kCombinedFind, "组合查找"}},
                    {kCombinedFind});
}
