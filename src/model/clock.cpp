/*
 * Returns the local calendar date, or the date fixed by SetToday while one is set.
 */
#include "model/clock.h"

#include <ctime>

namespace {
std::optional<LocalDate> g_fixedToday;
}

LocalDate Today()
{
    if (g_fixedToday) return *g_fixedToday;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the adjustments.
    localtime_r(&now, &local);
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetToday(std::optional<LocalDate> date) { g_fixedToday = date; }
