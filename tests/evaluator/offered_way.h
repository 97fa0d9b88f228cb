#pragma once
// The way of writing a typed text that a refusal offers ("请写成“…”"), empty
// where it offers none.

#include <string>

inline std::string OfferedWay(const std::string& fault)
{
    const std::string told = "请写成“";
    const std::size_t at = fault.find(told);
    if (at == std::string::npos) return {};
    const std::size_t from = at + told.size();
    return fault.substr(from, fault.find("”", from) - from);
}
