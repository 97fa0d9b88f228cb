// A painter that remembers what was drawn, for the printing tests. Text is
// measured as 6 units per character and as high as the selected font.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/grid.h"
#include "platform/grid_cell.h"

struct RecordingPainter : CGridPainter {
    struct Text {
        GridRect rect;
        std::string text;
        unsigned format;
        GridFontSpec font;
    };
    struct Line {
        GridPoint from, to;
    };
    GridSize device{2480, 3508};  // A4 at 300 dpi
    GridFontSpec font{"宋体"};
    GridRect window;
    std::vector<Text> texts;
    std::vector<Line> lines;

    void FillRect(const GridRect&, GridColour) override {}
    void FrameRect(const GridRect&, GridColour) override {}
    void DrawLine(GridPoint from, GridPoint to, GridColour) override { lines.push_back({from, to}); }
    void DrawText(const GridRect& rect, const std::string& text, unsigned format, GridColour) override
    {
        texts.push_back({rect, text, format, font});
    }
    GridSize TextExtent(const std::string& text) override
    {
        int chars = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++chars;
        return {6 * chars, font.height == 0 ? 12 : std::abs(font.height)};
    }
    void DrawImage(const CGridImageList&, int, GridPoint) override {}
    void DrawCheckBox(const GridRect&, bool) override {}
    bool IsPrinting() const override { return true; }
    void SelectFont(const GridFontSpec& f) override { font = f; }
    void SetMapping(const GridRect& w, GridSize) override { window = w; }
    GridSize DeviceSize() const override { return device; }

    const Text* Find(const std::string& text) const
    {
        for (const Text& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Text& t : texts) n += t.text == text;
        return n;
    }
    // A horizontal line covering x0..x1 at y.
    bool HasHLine(int y, int x0, int x1) const
    {
        for (const Line& l : lines)
            if (l.from.y == y && l.to.y == y && std::min(l.from.x, l.to.x) <= x0 && std::max(l.from.x, l.to.x) >= x1)
                return true;
        return false;
    }
    void Clear()
    {
        texts.clear();
        lines.clear();
    }
};

// Prints every page of `grid` onto dc as a print loop does: the begin, each
// page (`afterPage` then runs with its number), the end. Returns the page count.
inline int PrintEveryPage(CGridCtrl& grid, CGridPainter& dc, const std::function<void(int page)>& afterPage = {})
{
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    const int pages = info.GetMaxPage();
    for (int page = 1; page <= pages; ++page) {
        info.m_nCurPage = page;
        grid.OnPrint(&dc, &info);
        if (afterPage) afterPage(page);
    }
    grid.OnEndPrinting(&dc, &info);
    return pages;
}
