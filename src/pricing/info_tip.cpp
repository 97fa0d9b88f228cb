#include "pricing/info_tip.h"

#include <algorithm>

CInfoTipWnd::~CInfoTipWnd()
{
    OnDestroy();
}

void CInfoTipWnd::Create(IInfoTipHost* host)
{
    m_pHost = host;
}

void CInfoTipWnd::Show(const std::string& text, std::optional<GridPoint> point)
{
    m_ptAnchor = point ? *point : (m_pHost ? m_pHost->CursorPos() : m_ptAnchor);
    m_strText = text;
    // A hide timer still running from an earlier balloon would cut the new one
    // short; the new balloon gets its full time.
    if (m_pHost && m_nTimer == kHideTimer) m_pHost->KillTimer(kHideTimer);
    m_nTimer = kShowTimer;
    if (m_pHost) m_pHost->StartTimer(kShowTimer, m_nDelay);
}

void CInfoTipWnd::RelayEvent(Event event)
{
    switch (event) {
    case Event::MouseMove:
        if (!m_pHost || m_pHost->CursorPos() != m_ptAnchor) Hide();
        break;
    case Event::ButtonDown:
        Hide();
        break;
    case Event::Other:
        break;
    }
}

void CInfoTipWnd::OnTimer(int id)
{
    if (!m_pHost) return;
    m_pHost->KillTimer(id);
    if (id == kShowTimer) {
        const InfoTipShape shape = KeepInside(GetWindowRegion(m_pHost->MeasureText(m_strText), m_ptAnchor),
                                              m_pHost->AvailableArea(m_ptAnchor));
        m_pHost->ShowBalloon(shape, m_strText);
        m_bVisible = true;
        m_nTimer = kHideTimer;
        m_pHost->StartTimer(kHideTimer, kShowDuration);
    } else if (id == kHideTimer) {
        if (m_nTimer == kHideTimer) m_nTimer = 0;
        Hide();
    }
}

void CInfoTipWnd::OnDestroy()
{
    if (m_pHost && m_nTimer != 0) m_pHost->KillTimer(m_nTimer);
    m_nTimer = 0;
}

void CInfoTipWnd::Hide()
{
    // Hiding leaves a pending show timer alone: a tip asked for just before
    // the mouse moved still appears.
    if (m_pHost) m_pHost->HideBalloon();
    m_bVisible = false;
}

InfoTipShape CInfoTipWnd::GetWindowRegion(GridSize textExtent, GridPoint anchor)
{
    // The text box grows by 12 left and right and 10 top and bottom.
    const int w = textExtent.cx + 24;
    const int h = textExtent.cy + 20;
    InfoTipShape shape;
    shape.body = {0, 0, w, h};
    shape.tail = {GridPoint{w - 12, h - 10}, GridPoint{w - 12, h + 15}, GridPoint{w - 37, h - 10}};
    // The tail's tip (w - 12, h + 15) lands on the anchor.
    const int x = anchor.x - w + 12;
    const int y = anchor.y - (h + 25) + 10;
    shape.window = {x, y, x + w, y + h + 25};
    shape.textRect = {12, 10, w, h + 25};
    return shape;
}

InfoTipShape CInfoTipWnd::KeepInside(InfoTipShape shape, const GridRect& area)
{
    if (area.IsEmpty()) return shape;
    GridRect& win = shape.window;
    int dx = 0, dy = 0;
    if (win.right > area.right) dx = area.right - win.right;
    if (win.left + dx < area.left) dx = area.left - win.left;
    if (win.bottom > area.bottom) dy = area.bottom - win.bottom;
    if (win.top + dy < area.top) dy = area.top - win.top;
    win = {win.left + dx, win.top + dy, win.right + dx, win.bottom + dy};
    // The tail's 25-pixel base stays between the body's rounded corners.
    const int w = shape.body.Width();
    const int tipX = std::clamp(shape.tail[1].x - dx, std::min(37, w - 12), w - 12);
    shape.tail = {GridPoint{tipX, shape.tail[0].y}, GridPoint{tipX, shape.tail[1].y},
                  GridPoint{tipX - 25, shape.tail[2].y}};
    return shape;
}
