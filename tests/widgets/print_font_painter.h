// A painter that lays pages out as the printer does, measuring each text in
// the print font selected for it and drawing nothing; a test sees the texts
// through its own DrawText.
#pragma once
#include <QFontMetrics>
#include <QRect>
#include <algorithm>
#include <optional>
#include <string>

#include "platform/grid_cell.h"
#include "platform/widgets/print_fonts.h"
#include "reports/widgets/report_printer.h"

class PrintFontPainter : public CGridPainter {
public:
    explicit PrintFontPainter(GridSize page) : m_page(page) { SelectFont(GridFontSpec{"宋体"}); }

    // The printable part of the paper every report prints on unless the
    // person chooses another, as the window prints and the PDFs are written.
    static GridSize A4Page(bool portrait)
    {
        const QRect r = ReportPageLayout(portrait).paintRectPixels(kReportPrintResolution);
        return {r.width(), r.height()};
    }

    void FillRect(const GridRect&, GridColour) override {}
    void FrameRect(const GridRect&, GridColour) override {}
    void DrawLine(GridPoint, GridPoint, GridColour) override {}
    GridSize TextExtent(const std::string& text) override
    {
        const QRect r = m_metrics->boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
        return {r.width(), std::max(r.height(), m_metrics->height())};
    }
    void DrawImage(const CGridImageList&, int, GridPoint) override {}
    void DrawCheckBox(const GridRect&, bool) override {}
    bool IsPrinting() const override { return true; }
    void SelectFont(const GridFontSpec& font) override { m_metrics.emplace(PrintQFont(font)); }
    GridSize DeviceSize() const override { return m_page; }

protected:
    // The metrics of the font selected last.
    const QFontMetrics& Metrics() const { return *m_metrics; }

private:
    std::optional<QFontMetrics> m_metrics;
    GridSize m_page;
};
