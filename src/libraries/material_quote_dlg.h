// The material quotation window without its window: the project's own
// material prices (材料报价) in a grid, rows added and replaced from the
// material catalogue through the find-material dialog, deleted and edited in
// place, and the whole list saved to and opened from quotation files (.BJ) in
// the 报价 folder. Every change goes straight into the document's list.
#pragma once
#include <cstdint>
#include <string>

#include "model/record_base.h"
#include "platform/grid.h"

class CCLMLO;
class CKORVANTEDoc;
class CMaterialQuoteDlg;
class CXCLO;
class IMainFrameServices;
class IPrompts;

// ---- material quotation files (.BJ) ----
inline constexpr std::int32_t kQuoteFileVersion = 10;
inline constexpr double kQuoteFileTag = 722230.0;
inline constexpr const char* kQuoteFileFilter = "材料报价文件(*.BJ)|*.BJ|所有文件(*.*)|*.*||";
inline constexpr const char* kQuoteFileExt = "BJ";

// The file's bytes: version 10, the tag, the count and every record (each
// written as version 11) in list order.
std::vector<std::uint8_t> QuoteFileBytes(OwningList<CXCLO>& list);
// Writes the file through the safe save; false with *error on failure.
bool WriteQuoteFile(const std::string& path, OwningList<CXCLO>& list, std::string* error = nullptr);
// Reads a whole file into `out` (replaced only when every record was read);
// false with *error for a file that cannot be opened, is damaged or ends early.
bool ReadQuoteFile(const std::string& path, OwningList<CXCLO>& out, std::string* error = nullptr);

// The grid of the window (control 1069): an edit that ends writes the text
// back into the row's record.
class CMaterialQuoteGrid : public CGridCtrl {
public:
    CMaterialQuoteDlg* m_pDlg = nullptr;
    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override;
    // Name, 规格, unit and category; the code and the price are none.
    bool IsTextCell(int, int nCol) const override { return nCol != 1 && nCol != 5; }
};

class CMaterialQuoteDlg {
public:
    static constexpr const char* kSaved = "文件保存成功!";
    static constexpr const char* kNotSaved = "材料报价文件无法保存:";
    static constexpr const char* kNotOpened = "材料报价文件无法读取,报价保持不变:";
    static constexpr int kColumns = 7;

    // `frame` gives the material catalogue and the find-material dialog.
    CMaterialQuoteDlg(IPrompts& prompts, IMainFrameServices& frame, CKORVANTEDoc& doc, std::string quoteDir);

    CMaterialQuoteGrid m_grid;
    OwningList<CXCLO>& m_list;   // the document's own-price list
    CodeMap<CXCLO>& m_map;       // and its code map

    void OnInitDialog() { FillGrid(); }
    void FillGrid();
    int InsertRow(CXCLO& record, int before = -1);
    void UpdateRow(const CXCLO& record, int nRow);
    void OnEndEditCell(int nRow, int nCol, const std::string& text);

    void OnAdd();      // 1066 增加
    void OnReplace();  // 1065 替换
    void OnDelete();   // 1067 删除
    void OnSave();     // 1068 保存
    void OnOpen();     // 1070 打开

    // The catalogue material of the record's code, or none.
    const CCLMLO* LookUpMaterial(const CXCLO& record) const;
    // Every record of the list entered in the map by its code (a later record
    // of a code wins).
    static void RebuildPriceMap(OwningList<CXCLO>& list, CodeMap<CXCLO>& map);

private:
    CXCLO* RowRecord(int nRow) const;
    bool IsDataRow(int nRow) const { return nRow >= 1 && nRow <= m_grid.GetRowCount() - 1; }
    void TakeCatalogue(CXCLO& record) const;
    void RenumberFrom(int nRow);
    void Changed();

    IPrompts& m_prompts;
    IMainFrameServices& m_frame;
    CKORVANTEDoc& m_doc;
    std::string m_strQuoteDir;
};
