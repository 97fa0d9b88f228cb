#include "platform/widgets/grid_painter.h"

#include <QApplication>
#include <QBitmap>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QWidget>
#include <vector>

#include "platform/widgets/print_fonts.h"

namespace {

QRect ToQRect(const GridRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// A line of a wrapped text: where it starts, how long it is, how high.
struct WrappedLine {
    int start = 0;
    int length = 0;
    qreal height = 0;
};

// The lines a wrapped text takes in a width, laid out as the painter lays
// them out; `anywhere` also breaks a word that does not fit a line by itself.
// `widest` is the widest line's width.
std::vector<WrappedLine> WrappedLines(const QString& text, const QFont& font, int width, bool anywhere, qreal& widest)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<WrappedLine> lines;
    widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widest = std::max(widest, line.naturalTextWidth());
        lines.push_back({line.textStart(), line.textLength(), line.height()});
    }
    layout.endLayout();
    return lines;
}

qreal LinesHeight(const std::vector<WrappedLine>& lines)
{
    qreal height = 0;
    for (const WrappedLine& line : lines) height += line.height;
    return height;
}

// A text cut to a width with "…" at its end. Where the width holds no
// character beside the "…", the text's first character stands alone (cut at
// the cell's edge where even it is wider): a cell never shows "…" without
// any of its text.
QString Elided(const QFontMetrics& fm, const QString& text, int width)
{
    const QString elided = fm.elidedText(text, Qt::ElideRight, width);
    if (elided == text || text.isEmpty()) return elided;
    const QString ellipsis(QChar(0x2026));
    if (!elided.isEmpty() && elided != ellipsis) return elided;
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

// A wrapped text that does not fit its cell, cut to the whole lines the
// cell's height holds, the last of them ending in "…" where more follows
// (`ellipsis`): no line stands half across the cell's edge. Empty when not
// even one line fits.
QString CutToCell(const QString& text, const QFont& font, const QFontMetrics& fm, const QRect& r, bool ellipsis)
{
    qreal widest = 0;
    const std::vector<WrappedLine> lines = WrappedLines(text, font, r.width(), true, widest);
    QStringList shown;
    qreal used = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const WrappedLine& line = lines[i];
        if (used + line.height > r.height() + 0.01) break;
        used += line.height;
        const bool last = i + 1 < lines.size() && used + lines[i + 1].height > r.height() + 0.01;
        if (last && ellipsis) {
            // The last line the cell holds, more following.
            QString rest = text.mid(line.start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            shown.push_back(Elided(fm, rest, r.width()));
            break;
        }
        shown.push_back(text.mid(line.start, line.length).trimmed());
        if (last) break;
    }
    return shown.join(QLatin1Char('\n'));
}

// Row-image strips, loaded once per source and mask.
const QPixmap& ImageStrip(const CGridImageList& images)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QString::fromStdString(images.source) +
                        (images.maskColour.isDefault ? QString()
                                                     : QStringLiteral("#%1").arg(
                                                           QtGridPainter::ToQColor(images.maskColour).rgb(), 0, 16));
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap strip(QString::fromStdString(images.source));
        if (!strip.isNull() && !images.maskColour.isDefault)
            strip.setMask(strip.createMaskFromColor(QtGridPainter::ToQColor(images.maskColour), Qt::MaskInColor));
        it = cache.insert(key, strip);
    }
    return *it;
}

}  // namespace

QtGridPainter::QtGridPainter(QPainter& painter, const QWidget* styleWidget, bool printing)
    : m_painter(painter), m_pStyleWidget(styleWidget), m_bPrinting(printing)
{
}

QColor QtGridPainter::ToQColor(GridColour c)
{
    return QColor(c.r, c.g, c.b);
}

int QtGridPainter::TextFlags(unsigned format)
{
    int flags = 0;
    if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
    return flags;
}

void QtGridPainter::FillRect(const GridRect& rect, GridColour colour)
{
    if (rect.IsEmpty()) return;
    m_painter.fillRect(ToQRect(rect), ToQColor(colour));
}

void QtGridPainter::FrameRect(const GridRect& rect, GridColour colour)
{
    if (rect.IsEmpty()) return;
    m_painter.save();
    m_painter.setPen(QPen(ToQColor(colour), 0));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1);
    m_painter.restore();
}

void QtGridPainter::DrawLine(GridPoint from, GridPoint to, GridColour colour)
{
    if (from == to) return;
    // The end point itself is not drawn.
    const int dx = (to.x > from.x) - (to.x < from.x);
    const int dy = (to.y > from.y) - (to.y < from.y);
    if (m_bPrinting) {
        // A page draws thousands of lines; its texts set their own pen.
        m_painter.setPen(QPen(ToQColor(colour), 0));
        m_painter.drawLine(from.x, from.y, to.x - dx, to.y - dy);
        return;
    }
    m_painter.save();
    m_painter.setPen(QPen(ToQColor(colour), 0));
    m_painter.drawLine(from.x, from.y, to.x - dx, to.y - dy);
    m_painter.restore();
}

void QtGridPainter::DrawText(const GridRect& rect, const std::string& text, unsigned format, GridColour colour)
{
    if (rect.IsEmpty() || text.empty()) return;
    QString s = QString::fromStdString(text);
    const QRect r = ToQRect(rect);
    const QFontMetrics fm = Metrics();
    bool fits = false;
    if (format & DT_SINGLELINE) {
        s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        // Most texts of a page fit with room to spare; the sum of their
        // characters' advances says so without shaping them twice.
        int advance = EstimatedAdvance(s);
        if (advance < 0 || advance > r.width() - 2) advance = fm.horizontalAdvance(s);
        if ((format & DT_END_ELLIPSIS) && advance > r.width()) {
            s = Elided(fm, s, r.width());
            advance = fm.horizontalAdvance(s);
        }
        fits = fm.height() <= r.height() && advance <= r.width();
    } else if (format & DT_WORDBREAK) {
        // A wrapped text keeps to its cell. One that fits is drawn as it
        // wraps; a longer one shows the lines the cell holds, whole. Its own
        // line breaks break the lines it is measured in as they break the
        // lines drawn.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(QLatin1Char('\n'), QChar::LineSeparator).replace(QLatin1Char('\r'), QChar::LineSeparator);
        qreal widest = 0;
        const qreal height = LinesHeight(WrappedLines(s, m_painter.font(), r.width(), false, widest));
        if (height > r.height() + 0.01 || widest > r.width() + 0.01) {
            const QString cut = CutToCell(s, m_painter.font(), fm, r, (format & DT_END_ELLIPSIS) != 0);
            if (!cut.isEmpty()) {
                m_painter.setPen(ToQColor(colour));
                m_painter.drawText(r, TextFlags(format) & ~int(Qt::TextWordWrap), cut);
                return;
            }
        }
    }
    if (fits) {
        // Nothing to clip: no clip region (each costs a path on a printed page).
        m_painter.setPen(ToQColor(colour));
        m_painter.drawText(r, TextFlags(format), s);
        return;
    }
    m_painter.save();
    m_painter.setPen(ToQColor(colour));
    m_painter.setClipRect(r, Qt::IntersectClip);
    m_painter.drawText(r, TextFlags(format), s);
    m_painter.restore();
}

int QtGridPainter::EstimatedAdvance(const QString& text)
{
    if (!m_bPrinting || !m_metrics) return -1;
    int sum = 0;
    for (const QChar ch : text) {
        if (ch.isSurrogate()) return -1;
        auto it = m_charAdvances.constFind(ch);
        if (it == m_charAdvances.constEnd()) it = m_charAdvances.insert(ch, m_metrics->horizontalAdvance(ch));
        sum += *it;
    }
    // Room for kerning and rounding.
    return sum + sum / 20 + 1;
}

QFontMetrics QtGridPainter::Metrics() const
{
    // A page's fonts come only through SelectFont, so their metrics are kept;
    // on screen the painter's font may change under the painter.
    if (m_bPrinting && m_metrics) return *m_metrics;
    return QFontMetrics(m_painter.font());
}

GridSize QtGridPainter::TextExtent(const std::string& text)
{
    const QFontMetrics fm = Metrics();
    const QRect r = fm.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
    return {r.width(), std::max(r.height(), fm.height())};
}

void QtGridPainter::DrawImage(const CGridImageList& images, int index, GridPoint topLeft)
{
    if (index < 0 || images.imageWidth <= 0) return;
    const QPixmap& strip = ImageStrip(images);
    const QRect source(index * images.imageWidth, 0, images.imageWidth, images.imageHeight);
    if (strip.isNull() || source.right() >= strip.width()) return;
    m_painter.drawPixmap(QPoint(topLeft.x, topLeft.y), strip, source);
}

void QtGridPainter::DrawCheckBox(const GridRect& box, bool checked)
{
    if (box.IsEmpty()) return;
    QStyleOptionButton option;
    option.rect = ToQRect(box);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    const QStyle* style = m_pStyleWidget ? m_pStyleWidget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &m_painter, m_pStyleWidget);
}

int QtGridPainter::ScrollBarExtent() const
{
    const QStyle* style = m_pStyleWidget ? m_pStyleWidget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pStyleWidget);
}

void QtGridPainter::SelectFont(const GridFontSpec& font)
{
    m_painter.setFont(PrintQFont(font));
    m_metrics.emplace(m_painter.font());
    m_charAdvances.clear();
}

void QtGridPainter::SetMapping(const GridRect& window, GridSize viewport)
{
    m_painter.setWindow(QRect(window.left, window.top, window.Width(), window.Height()));
    m_painter.setViewport(QRect(0, 0, viewport.cx, viewport.cy));
}

void QtGridPainter::SetClip(const GridRect* rect)
{
    if (rect)
        m_painter.setClipRect(ToQRect(*rect));
    else
        m_painter.setClipping(false);
}

GridSize QtGridPainter::DeviceSize() const
{
    const QPaintDevice* device = m_painter.device();
    return device ? GridSize{device->width(), device->height()} : GridSize{};
}
