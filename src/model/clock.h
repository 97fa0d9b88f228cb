// "Today" for the records that carry a date. The local date unless a fixed date
// was set (tests fix it so that new projects come out the same every day).
#pragma once
#include <optional>

struct LocalDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

LocalDate Today();

// Fixes the date Today() gives; std::nullopt goes back to the local date.
void SetToday(std::optional<LocalDate> date);
