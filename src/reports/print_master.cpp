#include "reports/print_master.h"

#include <memory>
#include <utility>

#include "model/application.h"
#include "model/project_doc.h"
#include "platform/profile.h"
#include "platform/prompts.h"
#include "reports/report_settings.h"

namespace {

// Reports whose risk box follows the project's risk-fee rate.
bool TakesRiskBox(int id)
{
    return id == 103 || id == 104 || id == 107 || id == 110;
}

}  // namespace

CPrintMaster::CPrintMaster(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* calcGrid)
    : m_pApp(app), m_pDoc(doc)
{
    m_grid.m_pApp = app;
    m_grid.m_pDoc = doc;
    m_grid.m_pCalcGrid = calcGrid;
    for (const ReportInfo& r : ReportMap()) m_arrReportIds.push_back(r.id);
}

std::string CPrintMaster::IniPath() const
{
    return m_pApp ? m_pApp->m_strReportIniPath : std::string();
}

std::vector<ReportTreeEntry> CPrintMaster::FillReportTree()
{
    const std::shared_ptr<const CProfileFile> ini = m_grid.Settings();
    std::vector<ReportTreeEntry> tree;
    tree.push_back({"可供选择打印报表", kImageRoot, kImageRoot, 0, -1, true});
    auto group = [&](const char* text) {
        tree.push_back({text, kImageGroup, kImageGroup, 0, 0, true});
        return static_cast<int>(tree.size()) - 1;
    };
    auto add = [&](int parent, int id) {
        const ReportEntry e = ReadReportEntry(id, *ini);
        tree.push_back({e.name, e.portrait ? kImagePortrait : kImageLandscape, kImageTick, id, parent, false});
    };
    const int covers = group("封面部分");
    for (int id : m_arrReportIds)
        if (IsCoverReport(id)) add(covers, id);
    const int tables = group("原样打印部分");
    for (int id : m_arrReportIds)
        if (!IsCoverReport(id)) add(tables, id);
    group("排序打印部分");
    return tree;
}

int CPrintMaster::FirstCoverEntry(const std::vector<ReportTreeEntry>& tree)
{
    for (std::size_t i = 0; i < tree.size(); ++i)
        if (IsCoverReport(tree[i].id)) return static_cast<int>(i);
    return 0;
}

void CPrintMaster::OnSelChanging()
{
    const ReportInfo* shown = FindReport(m_grid.m_nReportId);
    if (!shown || m_grid.m_strSection.empty()) return;
    const std::shared_ptr<const CProfileFile> ini = m_grid.Settings();
    std::vector<std::pair<int, int>> widths;
    for (int c = 0; c < m_grid.GetColumnCount(); ++c) {
        // A risk-fee column hidden by the box keeps the width the file gives it.
        if (c == shown->riskColumn && !m_grid.m_bRiskColumn) continue;
        // A column the person did not set keeps what the file says of it as
        // the person wrote it ("+220", a width that could not be used, the
        // risk-fee column's 0), or left it out.
        const int width = m_grid.GetColumnWidth(c);
        if (width == m_grid.BuiltColumnWidth(c)) continue;
        widths.emplace_back(c, width);
    }
    WriteColumnWidths(*ini, m_grid.m_strSection, widths);
    m_grid.SettingsWrittenHere();
}

std::vector<std::string> CPrintMaster::TakeSettingsMessages()
{
    return m_grid.TakeSettingsMessages();
}

void CPrintMaster::ShowSelectedReport(int id)
{
    // One reading of the file serves the choice, the build and the prints
    // that follow, however many keys they take.
    const std::shared_ptr<const CProfileFile> ini = m_grid.Settings();
    m_grid.m_nReportId = id;
    // Something in the file's place that cannot be read, no file, or the
    // sections the file lacks, is said once, not for every report.
    for (std::string& message : CheckSettingsFile(id, *ini))
        m_grid.SaySetting(std::move(message), /*ofReport=*/false);
    for (std::string& message : CheckReportSettings(id, *ini)) m_grid.SaySetting(std::move(message));
    m_grid.m_strSection = ReportSection(id);
    const ReportEntry e = ReadReportEntry(id, *ini);
    m_grid.m_strTitle = e.title;
    const GridPrintMargins m = ReadPageMargins(*ini);
    m_grid.SetPrintMarginInfo(m.header, m.footer, m.left, m.right, m.top, m.bottom, m.gap);
    m_grid.m_nColumnCount = e.columns;
    m_grid.m_bPortrait = e.portrait;
    m_bRiskEnabled = TakesRiskBox(id);
    if (m_bRiskEnabled) {
        m_bRiskColumn = m_pDoc && m_pDoc->m_dRiskRate != 0 ? 1 : 0;
        m_grid.m_bRiskColumn = m_bRiskColumn;
    }
    m_grid.Build();
}

void CPrintMaster::OnRiskColumn(bool checked)
{
    m_bRiskColumn = checked ? 1 : 0;
    m_grid.m_bRiskColumn = m_bRiskColumn;
    m_grid.Build();
}

void CPrintMaster::OnEditSettings(IPrompts& prompts) const
{
    prompts.Message(kEditSettingsNotice);
    const std::string path = IniPath();
    prompts.OpenWithDesktop(path, "不能打开报表参数设置文件" + path + ".");
}
