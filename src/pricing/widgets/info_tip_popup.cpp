/*
 * Hosts CInfoTipWnd's balloon as a Qt window by implementing IInfoTipHost. The tip drives it: it
 * starts and stops timers by id, reads the cursor and the screen's free area, measures text, then
 * hands over a finished InfoTipShape and text to show. The popup takes the shape's window
 * rectangle as its geometry and masks itself to the rounded body joined with the tail triangle. It
 * paints inside that same region. The constructor registers the popup with the tip, and the
 * destructor unregisters it.
 */
#include "pricing/widgets/info_tip_popup.h"

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygon>
#include <QScreen>

namespace {

QRect ToQRect(const GridRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

CInfoTipPopup::CInfoTipPopup(CInfoTipWnd* tip, QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pTip(tip),
      m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(m_font);
    resize(0, 0);
    // From here on the tip calls back into this popup for timers, measuring and showing.
    if (m_pTip) m_pTip->Create(this);
}

CInfoTipPopup::~CInfoTipPopup()
{
    // The tip is unhooked only while it still names this popup as its host, so a tip hosted
    // elsewhere by then is left alone.
    if (m_pTip && m_pTip->Host() == this) {
        m_pTip->OnDestroy();
        m_pTip->Create(nullptr);
    }
}

void CInfoTipPopup::StartTimer(int id, int milliseconds)
{
    // operator[] adds a null entry for a new id. Each id gets one single-shot timer that is
    // reused, and start() restarts it if it is already running.
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (m_pTip) m_pTip->OnTimer(id);
        });
    }
    timer->start(milliseconds);
}

void CInfoTipPopup::KillTimer(int id)
{
    const auto found = m_timers.find(id);
    // An id that was never started is ignored.
    if (found != m_timers.end() && found->second) found->second->stop();
}

bool CInfoTipPopup::IsTimerRunning(int id) const
{
    const auto found = m_timers.find(id);
    return found != m_timers.end() && found->second && found->second->isActive();
}

GridPoint CInfoTipPopup::CursorPos() const
{
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

GridSize CInfoTipPopup::MeasureText(const std::string& text)
{
    // Lines break at "\n" only.
    const QFontMetrics metrics(m_font);
    const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    // The width is the widest line, and the height is the line count times the font height. For
    // example "ab\ncd" gives two lines. Empty text still counts as one line of width 0.
    return {width, static_cast<int>(lines.size()) * metrics.height()};
}

GridRect CInfoTipPopup::AvailableArea(GridPoint point) const
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    // Right and bottom are left plus width and top plus height. A screen at 0 that is 1920 wide
    // gives a right edge of 1920.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRegion CInfoTipPopup::BalloonRegion() const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // The corner sizes are halved to get the radii.
    path.addRoundedRect(ToQRect(m_shape.body), m_shape.cornerWidth / 2.0, m_shape.cornerHeight / 2.0);
    QPainterPath tail;
    tail.setFillRule(Qt::OddEvenFill);
    tail.addPolygon(QPolygonF(QPolygon({QPoint(m_shape.tail[0].x, m_shape.tail[0].y),
                                         QPoint(m_shape.tail[1].x, m_shape.tail[1].y),
                                         QPoint(m_shape.tail[2].x, m_shape.tail[2].y)})));
    tail.closeSubpath();
    // Flattened to a polygon so the same region can serve both as the window mask and as the paint
    // clip.
    return QRegion(path.united(tail).toFillPolygon().toPolygon());
}

void CInfoTipPopup::ShowBalloon(const InfoTipShape& shape, const std::string& text)
{
    m_shape = shape;
    m_text = QString::fromStdString(text);
    setGeometry(ToQRect(shape.window));
    setMask(BalloonRegion());
    show();
    raise();
    update();
}

void CInfoTipPopup::HideBalloon()
{
    hide();
}

void CInfoTipPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRegion region = BalloonRegion();
    const QPalette pal = palette();
    painter.setClipRegion(region);
    painter.fillRect(rect(), pal.color(QPalette::Base));
    // A broad frame in the scroll-bar colour, a thin one in the text colour.
    QPainterPath outline;
    outline.addRegion(region);
    // The frame is stroked along the region's edge without the clip. The 3-pixel line goes first
    // and the 1-pixel line is drawn centred on top of it.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.strokePath(outline, QPen(pal.color(QPalette::Button), 3));
    painter.strokePath(outline, QPen(pal.color(QPalette::WindowText), 1));
    painter.setPen(pal.color(QPalette::WindowText));
    painter.setFont(m_font);
    const QRect textRect = ToQRect(m_shape.textRect);
    // Lines break only at newlines, as MeasureText counted them, so the text fits the shape's text
    // rectangle.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, m_text);
}
