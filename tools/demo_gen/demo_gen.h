// The demo start-up folder: 系统库 with every system library, the default fee
// rates, calculation programs and item tables; 补充 with the supplement files;
// 信息价 with its region folders and information-price files; an empty 报价; the
// settings ini, the tip file and two sample projects. Everything is made from the readable sources
// under data/demo and written with the model's own record writers.
#pragma once
#include <string>

struct DemoData;

// Reads the sources of sourceDir, makes the libraries `scale` times larger
// (1 to 10, for load measurements) and writes the folder targetDir, creating
// it where needed; existing files of the same names are replaced. False with
// the reason (every problem of the sources, or the file that could not be
// written) in *error.
bool WriteDemoFolder(const std::string& sourceDir, const std::string& targetDir, int scale,
                     std::string* error);

// Whether the generator may write targetDir: a folder not there yet or an
// empty one; a folder that holds anything may be one a person works in, and
// is written only with replace (the build's own demo folder, which it writes
// again whenever the sources change). False with the reason in *error.
bool DemoTargetAllowed(const std::string& targetDir, bool replace, std::string* error);

// Writes already read (and checked) data.
bool WriteDemoFolder(const DemoData& data, const std::string& targetDir, std::string* error);

// The sample projects in the folder's top level: the same work priced by bill
// items and by quotas, with the information prices of kSampleInfoPriceFile.
inline constexpr const char* kSampleBillProject = "示例工程(清单计价).vq5";
inline constexpr const char* kSampleQuotaProject = "示例工程(定额计价).vq5";
inline constexpr const char* kSampleInfoPriceFile = "福州地区\\2005年01月.XXJ";

// Writes the sample projects of data into targetDir, whose libraries must be
// written already. False with the reason in *error.
bool WriteSampleProjects(const DemoData& data, const std::string& targetDir, std::string* error);
