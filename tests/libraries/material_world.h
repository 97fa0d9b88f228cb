// A copy of the demo start-up folder loaded for the material and
// semi-finished windows, and a fake dialog whose controls the tests type into.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "../syslib/syslib_fixture.h"
#include "libraries/lib_window.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"

namespace mat_test {

using namespace syslib_test;

struct DemoWorld {
    TempFolder folder;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    bool loaded = false;

    DemoWorld()
    {
        if (!CopyDemo(folder)) return;
        libs.SetFolders(folder.Lib(), folder.Supp());
        libs.LoadAll();
        loaded = !libs.m_pMaterialRoot->m_pChildren.empty();
    }
    CCLMLO* Node(const std::string& code)
    {
        const auto found = libs.m_mapMaterials.find(code);
        return found == libs.m_mapMaterials.end() ? nullptr : found->second;
    }
};

#define REQUIRE_DEMO(world) \
    if (!(world).loaded) GTEST_SKIP() << "no demo folder"

// The controls of a dialog: the window moves its fields in and out of them
// as the Qt dialog does, so a test can type without the window seeing it.
struct FakeControls : ILibWindowView {
    CLibWindowBase& w;
    std::string* spec = nullptr;
    int* specCriterion = nullptr;
    std::string code, name, unit, price, category, specText;
    int codeOn = 0, nameOn = 0, unitOn = 0, specOn = 0;
    int ended = 0;

    explicit FakeControls(CLibWindowBase& window) : w(window) { w.SetView(this); }
    ~FakeControls() override { w.SetView(nullptr); }
    void ShowFields() override
    {
        code = w.m_strCode, name = w.m_strName, unit = w.m_strUnit, price = w.m_strPrice, category = w.m_strCategory;
        codeOn = w.m_bCodeCriterion, nameOn = w.m_bNameCriterion, unitOn = w.m_bUnitCriterion;
        if (spec) specText = *spec, specOn = *specCriterion;
    }
    void TakeFields() override
    {
        w.m_strCode = code, w.m_strName = name, w.m_strUnit = unit, w.m_strPrice = price, w.m_strCategory = category;
        w.m_bCodeCriterion = codeOn, w.m_bNameCriterion = nameOn, w.m_bUnitCriterion = unitOn;
        if (spec) *spec = specText, *specCriterion = specOn;
    }
    void TrackMenu(const LibMenu&, GridPoint) override {}
    void EndDialog(int result) override { ended = result; }
};

}  // namespace mat_test
