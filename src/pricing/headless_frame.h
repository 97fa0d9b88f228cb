// A main frame without windows for the tools that price projects headless (the
// project printer, the demo generator, the benchmarks): it owns the libraries
// and the current bill item, and passes messages to a handler (none: they are
// dropped). Menus, the dialog bar and the bill guide do nothing.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "model/system_libraries.h"
#include "pricing/xt_grid.h"

struct HeadlessFrame : IMainFrameServices {
    SystemLibraries libs;
    CCurrentBillItem current;
    std::function<void(const std::string&)> onMessage;

    SystemLibraries* Libraries() override { return &libs; }
    CCurrentBillItem& CurrentBillItem() override { return current; }
    void SetDialogBarText(int, const std::string&) override {}
    void TrackContextMenu(const XTContextMenu&, GridPoint) override {}
    int TrackChoiceMenu(const std::vector<std::string>&, GridPoint) override { return 0; }
    void ShowBillGuide(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string& text) override
    {
        if (onMessage) onMessage(text);
    }
};
