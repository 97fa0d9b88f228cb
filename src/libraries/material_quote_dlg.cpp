/*
 * Reads and writes material quotation files, and runs the quotation window over the project's own
 * price list. A file holds a version int, a tag double, a record count and the records, each
 * serialized by CXCLO. Reading fills a separate list and replaces the target only when the archive
 * never failed. The dialog holds references to the project's list and code map; the grid shows one
 * row per record, with the record pointer on column 0. Changed cell edits arrive through
 * CMaterialQuoteGrid, and each add, replace, delete or open ends in Changed, which rebuilds the
 * map from the list.
 */
#include "libraries/material_quote_dlg.h"

#include <algorithm>
#include <cstdio>

#include "libraries/new_material_dlg.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "platform/archive.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "pricing/xt_grid.h"

namespace {

// Smallest stored record (version 10: two ints, five empty texts, four doubles).
constexpr std::size_t kMinRecordBytes = 4 + 4 + 5 + 4 * 8;
// 256 shifted by 20 is 268,435,456 bytes, passed to LoadFile as the largest file it reads.
constexpr std::size_t kMaxQuoteFileBytes = std::size_t(256) << 20;

struct Column {
    const char* heading;
    int width;  // 0: the grid's default
};
// The column indices here match those used by UpdateRow and OnEndEditCell.
constexpr Column kColumnSpecs[CMaterialQuoteDlg::kColumns] = {
    {"序号", 40}, {"编号", 0}, {"名称", 200}, {"规格", 80}, {"单位", 60}, {"单价", 80}, {"类别", 60},
};

constexpr unsigned kPriceFormat = DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS;

}  // namespace

std::vector<std::uint8_t> QuoteFileBytes(OwningList<CXCLO>& list)
{
    CArchive ar;
    // Layout: version, tag, count, then each record in list order.
    ar.WriteInt32(kQuoteFileVersion);
    ar.WriteDouble(kQuoteFileTag);
    ar.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (auto& record : list) record->Serialize(ar);
    return ar.Buffer();
}

bool WriteQuoteFile(const std::string& path, OwningList<CXCLO>& list, std::string* error)
{
    CArchive ar(QuoteFileBytes(list));
    return ar.SaveToFile(path, error);
}

bool ReadQuoteFile(const std::string& path, OwningList<CXCLO>& out, std::string* error)
{
    CArchive ar;
    if (!CArchive::LoadFile(path, ar, error, kMaxQuoteFileBytes)) return false;
    ar.ReadInt32();   // version and tag are not checked: files of every
    ar.ReadDouble();  // version carry the same records
    // The count is read with the smallest record size of 45 bytes.
    const std::size_t count = ar.ReadCount(kMinRecordBytes);
    OwningList<CXCLO> read;
    // The loop stops at the first failed read instead of running to the stated count.
    for (std::size_t i = 0; i < count && !ar.Failed(); ++i) {
        auto record = std::make_unique<CXCLO>();
        record->Serialize(ar);
        read.push_back(std::move(record));
    }
    if (ar.Failed()) {
        if (error) *error = ar.FailReason();
        return false;
    }
    // On any failure out keeps its previous records.
    out = std::move(read);
    return true;
}

void CMaterialQuoteGrid::OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed)
{
    // The base handles the cell first; the dialog hears only of edits that changed the text.
    CGridCtrl::OnEndEditCell(nRow, nCol, text, changed);
    // Leaving a cell as it was (or refused) changes no record and no flag.
    if (m_pDlg && changed) m_pDlg->OnEndEditCell(nRow, nCol, text);
}

CMaterialQuoteDlg::CMaterialQuoteDlg(IPrompts& prompts, IMainFrameServices& frame, CKORVANTEDoc& doc,
                                     std::string quoteDir)
    : m_list(doc.m_pOwnPriceList),
      m_map(doc.m_mapOwnPrices),
      m_prompts(prompts),
      m_frame(frame),
      m_doc(doc),
      m_strQuoteDir(std::move(quoteDir))
{
    // The grid reports edits to this dialog and shows its messages through the same prompts.
    m_grid.m_pDlg = this;
    m_grid.SetPrompts(&m_prompts);
}

CXCLO* CMaterialQuoteDlg::RowRecord(int nRow) const
{
    // Header and non-data rows, or a row whose data is not a CXCLO, give null.
    return IsDataRow(nRow) ? dynamic_cast<CXCLO*>(m_grid.GetItemData(nRow, 0)) : nullptr;
}

void CMaterialQuoteDlg::FillGrid()
{
    m_grid.DeleteAllItems();
    m_grid.SetEditable(true);
    if (CGridCell* cell = m_grid.GetDefaultCell(false, false)) {
        cell->SetTextClr(RGB(0, 0, 0));
        cell->SetBackClr(RGB(255, 255, 255));
    }
    // If any sizing step fails, out of memory is reported and the grid has no rows.
    if (!m_grid.SetColumnCount(kColumns) || !m_grid.SetRowCount(1) || !m_grid.SetFixedRowCount(1) ||
        !m_grid.SetFixedColumnCount(1)) {
        m_prompts.Message(CXTGridCtrl::kOutOfMemory);
        return;
    }
    for (int c = 0; c < kColumns; ++c) {
        m_grid.SetItemText(0, c, kColumnSpecs[c].heading);
        m_grid.SetItemFormat(0, c, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        if (kColumnSpecs[c].width > 0) m_grid.SetColumnWidth(c, kColumnSpecs[c].width);
    }
    m_grid.SetRowHeight(0, 25);
    // One row per record, in list order.
    for (auto& record : m_list) InsertRow(*record);
}

int CMaterialQuoteDlg::InsertRow(CXCLO& record, int before)
{
    const int row = m_grid.InsertRow("", before);
    if (row < 0) return row;
    m_grid.SetItemData(row, 0, &record);
    UpdateRow(record, row);
    // Code and category are read-only, so only name, spec, unit and price can be typed.
    m_grid.SetItemState(row, 1, m_grid.GetItemState(row, 1) | GVIS_READONLY);
    m_grid.SetItemState(row, 6, m_grid.GetItemState(row, 6) | GVIS_READONLY);
    return row;
}

void CMaterialQuoteDlg::UpdateRow(const CXCLO& record, int nRow)
{
    m_grid.SetItemText(nRow, 0, std::to_string(nRow));
    m_grid.SetItemText(nRow, 1, record.m_strCode);
    m_grid.SetItemText(nRow, 2, record.m_strName);
    m_grid.SetItemText(nRow, 3, record.m_strSpec);
    m_grid.SetItemText(nRow, 4, record.m_strUnit);
    // Two decimals here, against three in the library window.
    m_grid.SetItemText(nRow, 5, FormatFixed(record.m_dPrice, 2));
    m_grid.SetItemFormat(nRow, 5, kPriceFormat);
    m_grid.SetItemText(nRow, 6, record.m_strCategory);
}

void CMaterialQuoteDlg::RenumberFrom(int nRow)
{
    // Rows below an inserted or deleted one keep their numbers in step.
    for (int r = std::max(nRow, 1); r < m_grid.GetRowCount(); ++r) m_grid.SetItemText(r, 0, std::to_string(r));
}

void CMaterialQuoteDlg::Changed()
{
    // Whether the project changed is told by what its file would hold: a row
    // added and deleted again, or an edit that ends as it began, is no change.
    RebuildPriceMap(m_list, m_map);
}

void CMaterialQuoteDlg::OnEndEditCell(int nRow, int nCol, const std::string& text)
{
    CXCLO* record = RowRecord(nRow);
    if (!record) return;
    switch (nCol) {
    // Columns 2 to 5 write into the record; the number, code and category columns are ignored.
    case 2: record->m_strName = text; break;
    case 3: record->m_strSpec = text; break;
    case 4: record->m_strUnit = text; break;
    case 5: {
        double price = 0;
        if (!ParseNumberField(text, &price)) {
            // Not a number: nothing changes, and the person is told.
            m_grid.SetItemText(nRow, 5, FormatFixed(record->m_dPrice, 2));
            m_prompts.Message(kNotANumber);
            return;
        }
        record->m_dPrice = price;
        break;
    }
    default: return;
    }
}

const CCLMLO* CMaterialQuoteDlg::LookUpMaterial(const CXCLO& record) const
{
    SystemLibraries* libs = m_frame.Libraries();
    if (!libs) return nullptr;
    // Exact code lookup in the frame's map, which holds one node per code.
    const auto it = libs->m_mapMaterials.find(record.m_strCode);
    return it != libs->m_mapMaterials.end() ? it->second : nullptr;
}

void CMaterialQuoteDlg::TakeCatalogue(CXCLO& record) const
{
    const CCLMLO* node = LookUpMaterial(record);
    // The base price is the catalogue's, as for a price typed on 材料报价: a
    // code the catalogue does not hold has none.
    record.m_dBasePrice = node ? node->m_dPrice : 0;
    // An unknown code keeps the record's other fields; only the base price becomes 0.
    if (!node) return;
    record.m_strName = node->m_strName;
    record.m_strSpec = node->m_strSpec;
    record.m_strUnit = node->m_strUnit;
    record.m_dPrice = node->m_dPrice;
    record.m_strCategory = node->m_strCategory;
}

void CMaterialQuoteDlg::OnAdd()
{
    std::string code;
    // 确定 with nothing chosen gives no code: there is nothing to add.
    if (!m_frame.PickMaterial(&code) || code.empty()) return;
    auto record = std::make_unique<CXCLO>();
    record->m_strCode = code;
    record->m_nKind = CXCLO::kKindQuotation;
    TakeCatalogue(*record);
    CXCLO* added = record.get();
    const int focus = m_grid.GetFocusCell().row;
    int row = -1;
    // Focus on a body row other than the last inserts after it; focus on the last row, the header
    // or nothing appends. With rows 1 to 3, focus 2 inserts row 3, while focus 3 appends row 4.
    if (focus >= 1 && focus + 1 < m_grid.GetRowCount()) {
        const CXCLO* after = RowRecord(focus);
        auto at = std::find_if(m_list.begin(), m_list.end(), [after](const auto& r) { return r.get() == after; });
        // The list keeps the grid's order; if the focus row's record is not in the list, the new
        // record goes to the end of the list.
        m_list.insert(at == m_list.end() ? m_list.end() : at + 1, std::move(record));
        row = InsertRow(*added, focus + 1);
        // Rows below the inserted one are renumbered.
        RenumberFrom(row + 1);
    } else {
        m_list.push_back(std::move(record));
        row = InsertRow(*added);
    }
    m_grid.Invalidate();
    Changed();
}

void CMaterialQuoteDlg::OnReplace()
{
    const int row = m_grid.GetFocusCell().row;
    CXCLO* record = RowRecord(row);
    if (!record) return;
    std::string code;
    if (!m_frame.PickMaterial(&code) || code.empty()) return;
    // The record keeps its kind and position and takes the catalogue's fields for the new code.
    record->m_strCode = code;
    TakeCatalogue(*record);
    UpdateRow(*record, row);
    m_grid.RedrawRow(row);
    Changed();
}

void CMaterialQuoteDlg::OnDelete()
{
    const int row = m_grid.GetFocusCell().row;
    CXCLO* record = RowRecord(row);
    if (!record) return;
    // The row goes before erase_if frees the record it points at.
    m_grid.DeleteRow(row);
    std::erase_if(m_list, [record](const auto& r) { return r.get() == record; });
    // The rows from the deleted position down are renumbered.
    RenumberFrom(row);
    m_grid.Invalidate();
    Changed();
}

void CMaterialQuoteDlg::OnSave()
{
    std::string path;
    // A cancelled file choice returns without a message.
    if (!m_prompts.ChooseSaveFile("另存为", m_strQuoteDir + "/", kQuoteFileExt, kQuoteFileFilter, &path))
        return;
    std::string error;
    if (!WriteQuoteFile(path, m_list, &error)) {
        m_prompts.Message(kNotSaved + path + SaveReasonLine(error));
        return;
    }
    m_prompts.Message(path + kSaved);
}

void CMaterialQuoteDlg::OnOpen()
{
    std::string path;
    if (!m_prompts.ChooseOpenFileIn("打开", m_strQuoteDir, "", kQuoteFileExt, kQuoteFileFilter, &path)) return;
    OwningList<CXCLO> read;
    std::string error;
    if (!ReadQuoteFile(path, read, &error)) {
        // A failed open leaves the list and the grid as they were; only the path is shown.
        m_prompts.Message(kNotOpened + path);
        return;
    }
    m_list = std::move(read);
    // The map is rebuilt right after the swap, because the records it pointed at are now gone.
    Changed();
    FillGrid();
}

void CMaterialQuoteDlg::RebuildPriceMap(OwningList<CXCLO>& list, CodeMap<CXCLO>& map)
{
    map.clear();
    // A code held by two records maps to the later one.
    for (auto& record : list) map[record->m_strCode] = record.get();
}
