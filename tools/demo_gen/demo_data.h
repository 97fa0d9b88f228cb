// The demo start-up folder as read from its sources under data/demo: plain rows,
// checked against one another (every code a row names exists, codes are unique,
// fee categories are rate items of their speciality) before anything is written.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tsv_reader.h"

struct DemoGroup {
    int line = 0;  // line of the source row, for messages
    std::string code, name;
};

struct DemoMaterial {
    int line = 0;  // line of the source row, for messages
    std::string group, code, name, spec, unit;
    double price = 0;
    std::string category, nature;
};

struct DemoSemiFinished {
    int line = 0;  // line of the source row, for messages
    std::string group, code, name, unit, category;
    std::string concreteGrade, cementGrade, aggregateKind, aggregateSize, pumping,
        impermeability;
};

struct DemoComponent {
    int line = 0;  // line of the source row, for messages
    std::string product, material;
    double content = 0;
};

struct DemoSpeciality {
    int line = 0;  // line of the source row, for messages
    int speciality = 0;
    std::string name, quotaNode, quotaNodeName, provNode, provNodeName;
};

struct DemoChapter {
    int line = 0;  // line of the source row, for messages
    int speciality = 0;
    std::string code, name, parent;  // parent empty: under the speciality node
};

struct DemoLine {
    int line = 0;  // line of the source row, for messages
    std::string code;
    double content = 0;
};

struct DemoQuota {
    int line = 0;  // line of the source row, for messages
    std::string chapter;  // catalogue quotas: the chapter; supplements: 省补 or 自补
    std::string code, name, unit, feeCategory;
    std::vector<DemoLine> lines;
};

struct DemoBillChapter {
    int line = 0;  // line of the source row, for messages
    std::string code, name, parent;  // parent empty: under the root
};

struct DemoBillItem {
    int line = 0;  // line of the source row, for messages
    std::string chapter, code, name, unit, rule;
};

struct DemoGuideGroup {
    int line = 0;  // line of the source row, for messages
    std::string bill;
    bool feature = false;  // a feature; else a work content
    std::string name;
    std::vector<std::string> lines;
};

struct DemoFeeRate {
    int line = 0;  // line of the source row, for messages
    std::string list, code, name;
    double rate = 0;
    std::string base;
};

struct DemoElement {
    int line = 0;  // line of the source row, for messages
    std::string code, name;
    double rate = 0;
};

struct DemoTemplateRow {
    int line = 0;  // line of the source row, for messages
    int speciality = 0;
    std::string templateCode, category, element;
    double rate = 0;
};

struct DemoProgramRow {
    int line = 0;  // line of the source row, for messages
    std::string file, code, name, formula, text;
};

struct DemoItemRow {
    int line = 0;  // line of the source row, for messages
    std::string file, code, name, unit;
    std::vector<std::string> quotas;
};

struct DemoSelfMaterial {
    int line = 0;  // line of the source row, for messages
    std::string code, name, spec, unit;
    double basePrice = 0, price = 0;
    std::string category, nature;
};

struct DemoInfoPrice {
    int line = 0;  // line of the source row, for messages
    std::string region, file, code;
    double price = 0;
};

struct DemoSetting {
    int line = 0;  // line of the source row, for messages
    std::string section, key, value;
};

struct DemoTaxRate {
    int line = 0;  // line of the source row, for messages
    int firstYear = 0, lastYear = 0;
    std::string area, rate;
};

// A row of the sample projects (sample_projects.tsv): a part, a bill item, a
// quota or a quota nested in the quota above.
struct DemoSampleRow {
    int line = 0;  // line of the source row, for messages
    std::string kind, code, name, quantity;
};

// The seven fee-rate lists in file order: profit classes, then the specialities.
inline const char* const kDemoRateLists[7] = {"利润", "土建", "装饰", "安装", "市政", "园林", "修缮"};

struct DemoData {
    std::map<std::string, DemoGroup> roots;  // by catalogue: 材料 半成品 定额 清单 省补
    std::vector<DemoGroup> materialGroups;
    std::vector<DemoMaterial> materials;
    std::vector<DemoGroup> semiGroups;
    std::vector<DemoSemiFinished> semiFinished;
    std::vector<DemoComponent> components;
    std::vector<DemoSpeciality> specialities;  // 1..6 in order
    std::vector<DemoChapter> chapters;
    std::vector<DemoQuota> quotas;
    std::vector<DemoBillChapter> billChapters;
    std::vector<DemoBillItem> billItems;
    std::vector<DemoGuideGroup> guide;
    std::vector<DemoFeeRate> feeRates;
    std::vector<DemoElement> elements;
    std::vector<DemoTemplateRow> templates;
    std::vector<DemoProgramRow> programs;
    std::vector<DemoItemRow> itemTables;
    std::vector<DemoQuota> supplementQuotas;
    std::vector<DemoSelfMaterial> selfMaterials;
    std::vector<std::string> regions;
    std::vector<DemoInfoPrice> infoPrices;
    std::vector<DemoSetting> settings;
    std::vector<DemoSetting> reportSettings;  // 报表设置.ini
    std::vector<DemoTaxRate> taxRates;
    std::vector<std::string> tips;
    std::vector<std::string> excelTemplate;  // lines of the spreadsheet template
    std::vector<DemoSampleRow> samples;
};

// Reads every source file of dir and checks the whole. False, with the problems
// found, when a file is missing or damaged or a row names what does not exist.
bool LoadDemoData(const std::string& dir, DemoData& data, std::string* error);

// Makes the libraries `scale` times larger (1 to 10): every material group,
// material, semi-finished product, quota chapter, quota, bill chapter and bill
// item is repeated under a new code, the copies pointing at one another. The
// tables, rates, supplements and settings stay as they are.
bool ScaleDemoData(DemoData& data, int scale, std::string* error);

// Checks the cross references of the data (used after loading and scaling).
bool CheckDemoData(const DemoData& data, Problems& problems);
