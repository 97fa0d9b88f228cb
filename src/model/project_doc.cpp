/*
 * Reads and writes the project file, keeps each record list's map in step with its list, and links
 * views to their document. SerializeData walks the overview fields and then the lists in one fixed
 * order. CKORVANTEDoc::Serialize reads into a fresh ProjectDocData and moves it in only when the
 * archive ended cleanly; it then notes a figure change and rebuilds the information prices.
 * AddView and RemoveView keep a view's back pointer and the document's list consistent, so the
 * destructor of either side detaches the other.
 */
#include "model/project_doc.h"

#include <algorithm>
#include <utility>

#include "model/clock.h"
#include "model/record_sizes.h"

namespace {

// A non-negative number padded to the width, as "%4d" (blanks) and "%02d"
// (zeros) write it.
std::string Padded(int v, std::size_t width, char pad)
{
    // Only shorter texts are padded, as in 5 with width 2 and pad '0' giving "05". A wider value,
    // such as 12345 for width 4, is returned whole.
    std::string s = std::to_string(v);
    if (s.size() < width) s.insert(0, width - s.size(), pad);
    return s;
}
std::string FourDigits(int v) { return Padded(v, 4, ' '); }
std::string TwoDigits(int v) { return Padded(v, 2, '0'); }

// The amount format reaches every money text of the project; a file is outside
// input, so only the three formats the overview offers are taken from it.
std::string AcceptedAmountFormat(const std::string& stored)
{
    // Any other stored text, the empty one included, becomes "%.2f", not the "%.0f" a new project
    // starts with.
    if (stored == "%.0f" || stored == "%.1f" || stored == "%.2f") return stored;
    return "%.2f";
}

// A plain list with its map: storing writes the list; loading appends every
// record read and enters it in the map under its key (a later record with the
// same key wins).
template <class T, class Key>
void SerializeMappedList(CArchive& ar, OwningList<T>& list, CodeMap<T>& map, Key key,
                         std::size_t minBytes)
{
    // SerializePlainList appends on loading, so the list is emptied first. The map is emptied too,
    // so it keeps no pointer into records that are gone.
    if (ar.IsLoading()) {
        list.clear();
        map.clear();
    }
    SerializePlainList(ar, list, minBytes);
    // The map holds raw pointers to records the list owns, so it stays valid only while the list
    // keeps them.
    if (ar.IsLoading())
        for (auto& rec : list) map[key(*rec)] = rec.get();
}

// Generic over the record type, so each call below names its type explicitly, as ByCode<CZJO>.
const std::string& ByCode(const auto& rec) { return rec.m_strCode; }
const std::string& ByName(const CGLFO& rec) { return rec.m_strName; }

}  // namespace

// ---- ProjectDocData ----

ProjectDocData::ProjectDocData()
{
    // A month of 3 and a day of 5 become "03" and "05". A year below 1000 would be padded with
    // blanks, not zeros, to four characters.
    const LocalDate today = Today();
    m_strDate = FourDigits(today.year) + TwoDigits(today.month) + TwoDigits(today.day);
    m_strTaxArea = FourDigits(today.year) + "市区";
}

void ProjectDocData::SerializeData(CArchive& ar)
{
    // Storing always writes 10; loading keeps whatever value the file holds.
    if (ar.IsStoring()) m_nVersion = 10;
    ar.Int32(m_nVersion);
    ar.Int32(m_nReserved1);
    ar.String(m_strProjectNo);
    ar.String(m_strProjectName);
    ar.String(m_strProjectClass);
    ar.Int32(m_nPricingMode);
    ar.Int32(m_nPassword);

    // This order is the file order; inserting or moving a field shifts every later field of every
    // existing file.
    for (std::string* s : {&m_strDate, &m_strOwnerUnit, &m_strDesignUnit, &m_strBuildUnit,
                           &m_strCompileUnit, &m_strAuditUnit, &m_strSuperviseUnit,
                           &m_strCompileKind, &m_strReservedText, &m_strArea,
                           &m_strInfoPriceFile, &m_strOwnPriceMode, &m_strAmountFormat,
                           &m_strLabourInsurance, &m_strCompanyInsurance,
                           &m_strQuotaFeeRegion, &m_strTaxArea})
        ar.String(*s);
    // The format is checked as soon as it is read, before any money text can use it.
    if (ar.IsLoading()) m_strAmountFormat = AcceptedAmountFormat(m_strAmountFormat);

    ar.Figure(m_dRiskRate);
    ar.String(m_strRiskBase);
    ar.Int32(m_nReserved2);
    ar.Double(m_dCostComputed);
    ar.Figure(m_dCostEntered);
    ar.Int32(m_bUseComputedCost);

    for (std::string* s : {&m_strTenderee, &m_strTendereeCert, &m_strTenderer,
                           &m_strTendererCert, &m_strLegalRep, &m_strLegalRepCert,
                           &m_strAgentRep, &m_strAgentRepCert, &m_strCostEngineer,
                           &m_strCostEngineerCert})
        ar.String(*s);
    for (double* d : {&m_dReserved1, &m_dReserved2, &m_dReserved3, &m_dReserved4,
                      &m_dReserved5, &m_dReserved6})
        ar.Double(*d);

    // Only the plain lists are cleared here; each mapped list is cleared inside
    // SerializeMappedList. The information prices are not in the file.
    if (ar.IsLoading()) {
        m_pPartList.clear();
        m_pMeasure2List.clear();
        m_pSporadicList.clear();
    }
    SerializePlainList(ar, m_pPartList, kMinPartBytes);
    SerializePlainList(ar, m_pMeasure2List, kMinBillItemBytes);
    // The seven rate lists, profit first, are each keyed by name rather than code.
    for (int i = 0; i < kRateListCount; ++i)
        SerializeMappedList(ar, m_pRateLists[i], m_mapRates[i], ByName, kMinRateBytes);
    SerializeMappedList(ar, m_pMeasureProg, m_mapProgRows[kProgMeasure],
                        ByCode<CZJO>, kMinProgramRowBytes);
    SerializePlainList(ar, m_pSporadicList, kMinBillItemBytes);
    SerializeMappedList(ar, m_pOtherProg, m_mapProgRows[kProgOther], ByCode<CZJO>,
                        kMinProgramRowBytes);
    SerializeMappedList(ar, m_pFeeProg, m_mapProgRows[kProgFee], ByCode<CZJO>,
                        kMinProgramRowBytes);
    SerializeMappedList(ar, m_pCostProg, m_mapProgRows[kProgCost], ByCode<CZJO>,
                        kMinProgramRowBytes);
    SerializeMappedList(ar, m_pSuppQuotaList, m_mapSuppQuotas, ByCode<CQDDEO>,
                        kMinQuotaItemBytes);
    SerializeMappedList(ar, m_pSuppMaterialList, m_mapSuppMaterials, ByCode<CXCLO>,
                        kMinMaterialBytes);
    SerializeMappedList(ar, m_pOwnPriceList, m_mapOwnPrices, ByCode<CXCLO>, kMinMaterialBytes);
    // The mode text always follows the list, whatever the file says.
    if (ar.IsLoading())
        m_strOwnPriceMode = m_pOwnPriceList.empty() ? kOwnPricesAbsent : kOwnPricesPresent;
    SerializeMappedList(ar, m_pSemiFinishedList, m_mapSemiFinished, ByCode<CHLO>,
                        kMinSemiFinishedBytes);
}

// ---- CKORVANTEDoc ----

CKORVANTEDoc::CKORVANTEDoc() = default;

CKORVANTEDoc::~CKORVANTEDoc()
{
    // Windows may outlive the project for a moment; they must not reach back.
    for (ProjectDocView* view : m_views) view->m_pViewedDoc = nullptr;
}

// ---- Views ----

ProjectDocView::~ProjectDocView()
{
    // RemoveView ignores a document whose list the view is not in, so this is harmless after the
    // document has already cut the link.
    if (m_pViewedDoc) m_pViewedDoc->RemoveView(this);
}

void CKORVANTEDoc::AddView(ProjectDocView* view)
{
    // Adding a view already in this list does nothing, so the list never holds a duplicate. A view
    // of another document is taken out of that list first.
    if (!view || view->m_pViewedDoc == this) return;
    if (view->m_pViewedDoc) view->m_pViewedDoc->RemoveView(view);
    m_views.push_back(view);
    view->m_pViewedDoc = this;
}

void CKORVANTEDoc::RemoveView(ProjectDocView* view)
{
    // A view in another document's list, or in none, is left alone.
    if (!view || view->m_pViewedDoc != this) return;
    std::erase(m_views, view);
    view->m_pViewedDoc = nullptr;
}

void CKORVANTEDoc::UpdateAllViews(const ProjectDocView* sender)
{
    // A view's update may close another view (or open one): each is looked up
    // again before it is told.
    const std::vector<ProjectDocView*> views = m_views;
    for (ProjectDocView* view : views) {
        if (view == sender || std::find(m_views.begin(), m_views.end(), view) == m_views.end()) continue;
        view->OnDocumentUpdate(sender);
    }
}

void CKORVANTEDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeData(ar);
        return;
    }
    // The fresh copy starts from the constructor's defaults, with today's date, until the read
    // overwrites them.
    ProjectDocData fresh;
    fresh.SerializeData(ar);
    ar.RequireEnd();  // a project file holds nothing after its last list
    if (ar.Failed()) return;
    // Only the ProjectDocData part is replaced. Views, environment, path, modified state and
    // figure counters stay as they were.
    static_cast<ProjectDocData&>(*this) = std::move(fresh);
    // Every priced table now counts as stale and is priced again when it is next built.
    NoteFigureChange();
    // The message is only kept here; showing it is left to the opening.
    m_strInfoPriceProblem = RebuildInfoPrices();
}

bool CKORVANTEDoc::LoadFile(const std::string& path, std::string* error)
{
    CArchive ar;
    if (!CArchive::LoadFile(path, ar, error)) return false;
    Serialize(ar);
    // Failure may come from any read or from RequireEnd; in either case Serialize has left the
    // project as it was.
    if (ar.Failed()) {
        if (error) *error = ar.FailReason();
        return false;
    }
    return true;
}

bool CKORVANTEDoc::SaveFile(const std::string& path, std::string* error)
{
    // Serialize stores into the archive first; SaveToFile then writes it out.
    CArchive ar;
    Serialize(ar);
    return ar.SaveToFile(path, error);
}

// These three lists have no map, so only the records are deleted; the flag is ignored.
void CKORVANTEDoc::ClearParts(bool) { m_pPartList.clear(); }
void CKORVANTEDoc::ClearMeasure2Items(bool) { m_pMeasure2List.clear(); }
void CKORVANTEDoc::ClearSporadicItems(bool) { m_pSporadicList.clear(); }

void CKORVANTEDoc::ClearRateLists(bool)
{
    for (int i = 0; i < kRateListCount; ++i) {
        // Each map is emptied before its list, so no map ever points at a deleted record.
        m_mapRates[i].clear();
        m_pRateLists[i].clear();
    }
}

void CKORVANTEDoc::ClearMeasureProgram(bool)
{
    m_mapProgRows[kProgMeasure].clear();
    m_pMeasureProg.clear();
}

void CKORVANTEDoc::ClearOtherProgram(bool)
{
    m_mapProgRows[kProgOther].clear();
    m_pOtherProg.clear();
}

void CKORVANTEDoc::ClearFeeProgram(bool)
{
    m_mapProgRows[kProgFee].clear();
    m_pFeeProg.clear();
}

void CKORVANTEDoc::ClearCostProgram(bool)
{
    m_mapProgRows[kProgCost].clear();
    m_pCostProg.clear();
}

void CKORVANTEDoc::ClearSuppQuotas(bool)
{
    m_mapSuppQuotas.clear();
    m_pSuppQuotaList.clear();
}

void CKORVANTEDoc::ClearSuppMaterials(bool)
{
    m_mapSuppMaterials.clear();
    m_pSuppMaterialList.clear();
}

void CKORVANTEDoc::ClearOwnPrices(bool)
{
    m_mapOwnPrices.clear();
    m_pOwnPriceList.clear();
}

void CKORVANTEDoc::ClearSemiFinished(bool)
{
    m_mapSemiFinished.clear();
    m_pSemiFinishedList.clear();
}

void CKORVANTEDoc::ClearInfoPrices(bool)
{
    // The information prices are not in the project file; RebuildInfoPrices refills them from the
    // price file.
    m_mapInfoPrices.clear();
    m_pInfoPriceList.clear();
}

void CKORVANTEDoc::UpdateOwnPriceMode()
{
    // The same rule that loading applies, so the mode text follows the list after edits as well.
    m_strOwnPriceMode = m_pOwnPriceList.empty() ? kOwnPricesAbsent : kOwnPricesPresent;
}
