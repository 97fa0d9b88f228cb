// Paints grid cells with a QPainter: on a window, into a picture or onto a page.
#pragma once
#include <QColor>
#include <QFlags>
#include <QFontMetrics>
#include <QHash>
#include <optional>

#include "platform/grid_cell.h"

class QPainter;
class QWidget;

class QtGridPainter : public CGridPainter {
public:
    // `styleWidget` lends its style to the check boxes (may be null).
    explicit QtGridPainter(QPainter& painter, const QWidget* styleWidget = nullptr, bool printing = false);

    void FillRect(const GridRect& rect, GridColour colour) override;
    void FrameRect(const GridRect& rect, GridColour colour) override;
    void DrawLine(GridPoint from, GridPoint to, GridColour colour) override;
    void DrawText(const GridRect& rect, const std::string& text, unsigned format, GridColour colour) override;
    GridSize TextExtent(const std::string& text) override;
    void DrawImage(const CGridImageList& images, int index, GridPoint topLeft) override;
    void DrawCheckBox(const GridRect& box, bool checked) override;
    int ScrollBarExtent() const override;
    bool IsPrinting() const override { return m_bPrinting; }
    void SelectFont(const GridFontSpec& font) override;
    void SetMapping(const GridRect& window, GridSize viewport) override;
    void SetClip(const GridRect* rect) override;
    GridSize DeviceSize() const override;

    static QColor ToQColor(GridColour colour);
    // Qt alignment and wrapping flags for a cell format.
    static int TextFlags(unsigned format);

private:
    QFontMetrics Metrics() const;
    // An upper estimate of a text's width in the selected printer font, -1
    // when there is none (on screen).
    int EstimatedAdvance(const QString& text);

    QPainter& m_painter;
    std::optional<QFontMetrics> m_metrics;  // of the font SelectFont chose
    QHash<QChar, int> m_charAdvances;       // in that font
    const QWidget* m_pStyleWidget;
    bool m_bPrinting;
};
