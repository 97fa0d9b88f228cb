#include "reports/report_settings.h"

#include "platform/profile.h"

std::string ReportSection(int id)
{
    if (id == 0) return {};
    std::string digits = std::to_string(id);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return "WN" + digits;
}

ReportEntry ReadReportEntry(const std::string& section, const std::string& ini)
{
    ReportEntry e;
    e.name = GetPrivateProfileString(section, "表名", kDefaultReportName, ini, kReportTextBytes);
    e.title = GetPrivateProfileString(section, "标题", kDefaultReportTitle, ini, kReportTextBytes);
    e.portrait = GetPrivateProfileInt(section, "纵向", 1, ini);
    e.columns = GetPrivateProfileInt(section, "列数", kDefaultColumnCount, ini);
    return e;
}

int ReadColumnWidth(const std::string& section, int col, const std::string& ini)
{
    return GetPrivateProfileInt(section, "列" + std::to_string(col), kDefaultColumnWidth, ini);
}

bool WriteColumnWidth(const std::string& section, int col, int width, const std::string& ini)
{
    return WritePrivateProfileString(section, "列" + std::to_string(col), std::to_string(width), ini);
}

GridPrintMargins ReadPageMargins(const std::string& ini)
{
    GridPrintMargins m;
    m.header = m.top = GetPrivateProfileInt(kPageSection, "顶部", 10, ini);
    m.footer = m.bottom = GetPrivateProfileInt(kPageSection, "底部", 10, ini);
    m.left = GetPrivateProfileInt(kPageSection, "左边", 10, ini);
    m.right = GetPrivateProfileInt(kPageSection, "右边", 10, ini);
    m.gap = GetPrivateProfileInt(kPageSection, "标题", 10, ini);
    return m;
}
