// The table files a project takes its default tables from and the view opens
// and saves: calculation programs (.CSM measure items, .QTM other items, .GFM
// statutory fees, .ZJM cost summary), item tables (.cs2 measure(二) items, .LXM
// sporadic items) and the default fee rates (WNGLFOL.LIB). All are archives:
//   program file:    int32 version (10), int32 0, count, rows
//   item-table file: int32 version (10), count, items with their quota items
//   fee-rate file:   int32 version (10), seven times (count, rates)
// Readers take nothing over from a damaged file: the list handed in is replaced
// only when the whole file was read.
#pragma once
#include <array>
#include <string>

#include "model/bill_records.h"
#include "model/rate_records.h"
#include "model/record_base.h"

inline constexpr int kRateGroupCount = 7;
using RateGroups = std::array<OwningList<CGLFO>, kRateGroupCount>;

enum class TableFileStatus {
    Read,     // the whole file was read
    Missing,  // there is no such file; nothing changed
    Damaged,  // it exists but cannot be read or does not hold the table; nothing changed
};

// The message naming a table file that could not be read.
std::string DamagedTableMessage(const std::string& fileName);

// Readers. *why (when given) says what failed for a damaged file.
TableFileStatus ReadProgramFile(const std::string& path, OwningList<CZJO>& rows,
                                std::string* why = nullptr);
TableFileStatus ReadItemTableFile(const std::string& path, OwningList<CQDXMO>& items,
                                  std::string* why = nullptr);
TableFileStatus ReadRateFile(const std::string& path, RateGroups& groups,
                             std::string* why = nullptr);

// Writers, through the safe save. False (with *error) when the file could not be
// written; an old file is then left as it was.
bool WriteProgramFile(const std::string& path, const OwningList<CZJO>& rows,
                      std::string* error = nullptr);
bool WriteItemTableFile(const std::string& path, const OwningList<CQDXMO>& items,
                        std::string* error = nullptr);
bool WriteRateFile(const std::string& path, const RateGroups& groups,
                   std::string* error = nullptr);
