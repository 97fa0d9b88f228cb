/*
 * Runs the provincial supplementary quota library window over the main frame's shared provincial
 * list and catalogue. On opening it keeps copies of both and a byte image of the files, analyses
 * every quota's unit price through a library-mode calculation grid, and fills the tree. Edits in
 * the content grid change the current quota's resource and product lines in place, re-analyse it
 * and update its list row. Closing writes the files only when their bytes changed. Otherwise, or
 * when the save fails and the user leaves anyway, it moves the copies back so unsaved edits do not
 * stay in the shared lists.
 */
#include <algorithm>

#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "pricing/xt_grid.h"

void CProvQuotaContentGrid::OnEndEditCell(int nRow, int nCol, const std::string& text, bool)
{
    m_owner.OnContentEdited(nRow, nCol, text);
}

void CProvQuotaContentGrid::OnContextMenu(GridPoint screenPoint) { m_owner.OnContentContextMenu(screenPoint); }

// The analysis grid, in library mode over `libs`, computes unit prices and holds the variables
// table. `m_pQuotas` points at the shared list, so edits change the frame's own records.
CProvQuotaLibDlg::CProvQuotaLibDlg(IPrompts& prompts, SystemLibraries& libs)
    : CQuotaWindowBase(prompts, libs), m_pAnalysis(std::make_unique<CXTGridCtrl>())
{
    m_pQuotas = &libs.m_pProvQuotaList;
    m_pListGrid = std::make_unique<CProvQuotaListGrid>(*this);
    m_pTree = std::make_unique<CProvQuotaLibTree>(*this);
    m_pContentGrid = std::make_unique<CProvQuotaContentGrid>(*this);
    m_pContentGrid->SetPrompts(&prompts);
    m_pAnalysis->SetPrompts(&prompts);
    m_pAnalysis->SetLibraryMode(&libs);
}

CProvQuotaLibDlg::~CProvQuotaLibDlg() = default;

const CMLO& CProvQuotaLibDlg::Catalogue() const { return *m_pFrame->m_pProvQuotaCatalogue; }

VarTable& CProvQuotaLibDlg::Variables() { return m_pAnalysis->m_mapVars; }

void CProvQuotaLibDlg::AnalyseUnitPrice(CQDDEO& quota) { m_pAnalysis->CalcQuotaItem(quota, kTabBill); }

void CProvQuotaLibDlg::OnInitDialog()
{
    // The window opens view-only when the frame refuses edits to either the quota file or the
    // catalogue file.
    OpenViewOnly(m_pFrame->EditRefusal({kProvQuotaFile, kProvQuotaCatalogueFile}));
    m_pContentGrid->SetEditable(CanEdit());
    // The copies are taken before the analysis below, so a put-back restores the records as they
    // were when the window opened.
    m_openedQuotas = CopyRecordList(m_pFrame->m_pProvQuotaList);
    m_pOpenedCatalogue = CopyCatalogueBranch(*m_pFrame->m_pProvQuotaCatalogue);
    m_bOpened = true;
    UpdateData(false);
    for (auto& q : *m_pQuotas) AnalyseUnitPrice(*q);
    PairNodes();
    FillTree();
    // This byte image is the baseline OnCancel compares against; a view-only window takes none.
    if (CanEdit()) m_openedBytes = m_pFrame->ProvQuotaLibraryBytes();
}

void CProvQuotaLibDlg::BeforeQuotaDeleted(CQDDEO* quota)
{
    // Every code mapped to the quota is erased, so no map entry outlives the deleted record.
    auto& map = m_pFrame->m_mapProvQuotas;
    for (auto it = map.begin(); it != map.end();)
        it = it->second == quota ? map.erase(it) : std::next(it);
}

void CProvQuotaLibDlg::AfterNodesDeleted()
{
    // Projects read the provincial catalogue while the window is open too.
    m_pFrame->RebuildProvQuotaMaps();
}


void CProvQuotaLibDlg::RefreshContentRow(int row)
{
    WriteContentCells(row);
    m_pContentGrid->RedrawRow(row);
}

void CProvQuotaLibDlg::OnContentEdited(int row, int col, const std::string& text)
{
    CGridCtrl& g = *m_pContentGrid;
    // Column 0 of a data row carries the line's record. A line that is neither a resource nor a
    // product changes nothing but is still re-analysed.
    CObject* line = row >= 1 && row < g.GetRowCount() ? g.GetItemData(row, 0) : nullptr;
    if (!line || !m_pCurQuota || !CanEdit()) return;
    auto* resource = dynamic_cast<CQDZMO*>(line);
    auto* product = dynamic_cast<CHLO*>(line);
    if (col == 1) {
        if (resource) resource->m_strCode = text;
        if (product) product->m_strCode = text;
        RefreshContentRow(row);
    } else if (col == 5) {
        double content = 0;
        // A failed parse returns before the analysis, so the quota and its list row keep their old
        // values.
        if (!ParseNumberField(text, &content)) {
            // Not a number: the content stays as it was.
            RefreshContentRow(row);
            m_prompts.Message(CXTGridCtrl::kNotANumber);
            return;
        }
        if (resource) resource->m_dContent = content;
        if (product) product->m_dContent = content;
    }
    // An edit of any column, including one that changes nothing, re-analyses the current quota.
    // The quota's direct unit price then goes into column 4 of its list row with two decimals,
    // when that row exists.
    AnalyseUnitPrice(*m_pCurQuota);
    const int listRow = ListRowOfNode(m_pCurNode);
    if (listRow > 0 && listRow < m_pListGrid->GetRowCount()) {
        m_pListGrid->SetItemText(listRow, 4, FormatFixed(m_pCurQuota->m_dDirectUnit, 2));
        m_pListGrid->RedrawRow(listRow);
    }
}

LibMenu CProvQuotaLibDlg::ContentMenu() const
{
    using namespace libcmd;
    return MakeMenu(153, {{kReplace, "替换"}, {kAddLine, "增加"}, {kDeleteLine, "删除"}}, {});
}

void CProvQuotaLibDlg::OnContentContextMenu(GridPoint screenPoint) { TrackMenu(ContentMenu(), screenPoint); }

void CProvQuotaLibDlg::PutBackLibrary()
{
    // Runs once per opening because the flag is cleared first. The tree and node maps are emptied
    // before the list they point into is replaced.
    if (!m_bOpened) return;
    m_bOpened = false;
    m_pTree->DeleteAllItems();
    m_mapNodeItems.clear();
    m_mapNodes.clear();
    m_pCurNode = nullptr;
    m_pFrame->m_pProvQuotaList = std::move(m_openedQuotas);
    RestoreCatalogueBranch(*m_pFrame->m_pProvQuotaCatalogue, *m_pOpenedCatalogue);
    m_pOpenedCatalogue.reset();
}

void CProvQuotaLibDlg::OnCancel()
{
    m_bSaved = false;
    // Only the files the window changed are written; unchanged, none is.
    const bool changed = CanEdit() && m_pFrame->ProvQuotaLibraryBytes() != m_openedBytes;
    if (changed && m_bSaveOnClose) {
        std::string message;
        // The changed files go in together or none does.
        m_bSaved = m_pFrame->SaveProvQuotaLibrary(m_openedBytes, &message);
        if (!m_bSaved) {
            m_prompts.Message(message);
            if (m_prompts.AskYesNo(kLeaveUnsaved) != IPrompts::Yes) return;
        }
    }
    ResetListGrid();
    m_pResults.clear();
    m_pCurQuota = nullptr;
    m_mapNodeQuota.clear();
    m_mapQuotas.clear();
    if (m_pContentGrid) m_pContentGrid->DeleteAllItems();
    // Edits that were not saved do not stay in the shared lists; a window
    // that could edit and changed nothing leaves them as they are.
    if (!m_bSaved && (changed || !CanEdit())) PutBackLibrary();
    m_openedQuotas.clear();
    m_pOpenedCatalogue.reset();
    // New and recoded quotas are found by their codes at once.
    m_pFrame->RebuildProvQuotaMaps();
    EndDialog(IPrompts::Cancel);
}
