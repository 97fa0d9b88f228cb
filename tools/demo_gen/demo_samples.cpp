// The two sample projects of the demo folder, built from sample_projects.tsv
// the way the program builds a project: a new project's default tables, parts
// with the measure(一) template of their category, bill items and quotas read
// from the libraries just written, then the model's own project writer. No
// figure is stored: opening a project prices it again.
#include <memory>

#include "demo_data.h"
#include "demo_gen.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "platform/paths.h"
#include "pricing/headless_frame.h"
#include "pricing/xt_grid.h"

namespace {

// What the grid asks of a main frame while library records are read: the
// libraries; messages are kept as problems.
struct GeneratorFrame : HeadlessFrame {
    std::string messages;
    GeneratorFrame()
    {
        onMessage = [this](const std::string& text) { messages += text + "\n"; };
    }
};

const CCSXM* TemplateOf(const SystemLibraries& libs, const std::string& category)
{
    for (const auto& list : libs.m_pMeasureTemplates)
        for (const auto& t : list)
            if (t->m_strCategory == category) return t.get();
    return nullptr;
}

// The overview an estimator fills in first; the date and tax area fit the
// information prices chosen.
void FillOverview(CKORVANTEDoc& doc, int pricingMode)
{
    doc.m_strProjectNo = "SL-2005-001";
    // Named apart, so the window list tells the two open samples apart.
    doc.m_strProjectName = pricingMode == 1 ? "示例工程(定额计价)" : "示例工程(清单计价)";
    doc.m_nPricingMode = pricingMode;
    doc.m_strDate = "20050315";
    doc.m_strTaxArea = "2005市区";
    doc.m_strOwnerUnit = "福州市示例置业有限公司";
    doc.m_strDesignUnit = "福州市示例建筑设计院";
    doc.m_strBuildUnit = "福建示例建设工程有限公司";
    doc.m_strCompileUnit = "福建示例工程造价咨询有限公司";
    doc.m_strArea = "1260";
    // The parties the covers name, and a risk fee, so the reports show every
    // part of a tender.
    doc.m_strAuditUnit = "福建示例工程审价事务所";
    doc.m_strSuperviseUnit = "福州示例建设监理有限公司";
    doc.m_strTenderee = "福州市示例置业有限公司";
    doc.m_strTenderer = "福建示例建设工程有限公司";
    doc.m_strLegalRep = "林海";
    doc.m_strAgentRep = "陈静";
    doc.m_strCostEngineer = "王敏";
    doc.m_dRiskRate = 1.5;
    doc.m_strInfoPriceFile = kSampleInfoPriceFile;
}

class SampleWriter {
public:
    SampleWriter(const DemoData& data, GeneratorFrame& frame, CKORVANTEApp& app, int pricingMode)
        : m_d(data), m_frame(frame)
    {
        m_doc.m_env.app = &app;
        m_doc.m_env.libs = &frame.libs;
        m_grid.m_pApp = &app;
        m_grid.m_pDoc = &m_doc;
        m_grid.m_pFrame = &frame;
        m_quotaPricing = pricingMode == 1;
        FillOverview(m_doc, pricingMode);
    }

    bool Write(const std::string& path, std::string* error)
    {
        // The default tables of a new project, in the order New reads them.
        m_doc.LoadDefaultMeasure2();
        m_doc.LoadDefaultRates();
        m_doc.LoadMeasureProgram();
        m_doc.LoadOtherProgram();
        m_doc.LoadDefaultSporadic();
        m_doc.LoadFeeProgram();
        m_doc.LoadCostProgram();
        if (m_doc.m_pRateLists[kRateProfit].empty() || m_doc.m_pCostProg.empty()) {
            return Fail(error, "the default rates or programs could not be read");
        }
        for (const auto& row : m_d.samples)
            if (!AddRow(row)) return Fail(error, std::string("sample_projects.tsv:") + std::to_string(row.line) +
                                                     ": not in the libraries: " + row.code);
        if (!m_frame.messages.empty()) return Fail(error, m_frame.messages);
        std::string why;
        if (!m_doc.SaveFile(path, &why)) return Fail(error, path + ": " + why);
        return true;
    }

private:
    static bool Fail(std::string* error, const std::string& why)
    {
        if (error) *error = why;
        return false;
    }

    bool AddRow(const DemoSampleRow& row)
    {
        if (row.kind == "part") {
            auto part = std::make_unique<CWNBFO>();
            part->m_strName = row.name;
            part->m_strCategory = row.code;
            const CCSXM* tmpl = TemplateOf(m_frame.libs, row.code);
            if (!tmpl) return false;
            part->m_pMeasure1->CopyFrom(*tmpl);
            m_part = part.get();
            m_doc.m_pPartList.push_back(std::move(part));
            return true;
        }
        if (row.kind == "bill") {
            if (m_quotaPricing) return true;  // the quotas go straight under the part
            auto item = std::make_unique<CQDXMO>();
            item->m_strCode = row.code;
            item->m_pParentPart = m_part;
            m_item = item.get();
            m_part->m_pBillItems.push_back(std::move(item));
            if (!m_grid.LoadBillItemFromLibrary(*m_item)) return false;
            m_item->m_strQuantityExpr = row.quantity;
            return true;
        }
        if (row.kind == "measure2" || row.kind == "sporadic")
            return SetItemTableQuota(row.kind == "measure2" ? m_doc.m_pMeasure2List : m_doc.m_pSporadicList, row);
        auto quota = std::make_unique<CQDDEO>();
        quota->m_strCode = row.code;
        quota->m_pParentPart = m_part;
        quota->m_pParentItem = m_quotaPricing ? nullptr : m_item;
        if (!m_grid.LoadQuotaFromLibrary(*quota)) return false;
        if (row.kind == "nested") {
            quota->m_strContentExpr = row.quantity;
            quota->m_strQuantityExpr = "1";
            m_quota->m_pSubLines.push_back(std::move(quota));
            return true;
        }
        quota->m_strQuantityExpr = row.quantity;
        m_quota = quota.get();
        (m_quotaPricing ? m_part->m_pQuotaItems : m_item->m_pQuotaItems).push_back(std::move(quota));
        return true;
    }

    // A quota of a measure(二) or sporadic item of the default tables takes its
    // quantity; one the item lacks is read from the libraries and added.
    bool SetItemTableQuota(OwningList<CQDXMO>& items, const DemoSampleRow& row)
    {
        for (auto& item : items) {
            if (item->m_strCode != row.name) continue;
            for (auto& quota : item->m_pQuotaItems) {
                if (quota->m_strCode != row.code) continue;
                quota->m_strQuantityExpr = row.quantity;
                return true;
            }
            auto quota = std::make_unique<CQDDEO>();
            quota->m_strCode = row.code;
            quota->m_pParentItem = item.get();
            if (!m_grid.LoadQuotaFromLibrary(*quota)) return false;
            quota->m_strQuantityExpr = row.quantity;
            item->m_pQuotaItems.push_back(std::move(quota));
            return true;
        }
        return false;
    }

    const DemoData& m_d;
    GeneratorFrame& m_frame;
    CKORVANTEDoc m_doc;
    CXTGridCtrl m_grid;
    bool m_quotaPricing = false;
    CWNBFO* m_part = nullptr;
    CQDXMO* m_item = nullptr;
    CQDDEO* m_quota = nullptr;
};

}  // namespace

bool WriteSampleProjects(const DemoData& data, const std::string& targetDir, std::string* error)
{
    if (data.samples.empty()) return true;
    CKORVANTEApp app;
    app.InitFolders(targetDir);
    GeneratorFrame frame;
    frame.libs.SetFolders(app.m_strLibDir, app.m_strSuppDir);
    std::string messages;
    for (const std::string& message : frame.libs.LoadAll()) messages += message + "\n";
    if (!messages.empty()) {
        if (error) *error = "the written libraries do not load:\n" + messages;
        return false;
    }
    const std::pair<const char*, int> projects[] = {{kSampleBillProject, 0}, {kSampleQuotaProject, 1}};
    for (const auto& [name, mode] : projects) {
        SampleWriter writer(data, frame, app, mode);
        if (!writer.Write(JoinPath(targetDir, name), error)) return false;
    }
    return true;
}
