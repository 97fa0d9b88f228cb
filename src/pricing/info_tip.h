// The balloon tip of the calculation grid: a rounded box with a pointed tail
// whose tip touches the point the person clicked. It shows 100 ms after it is
// asked for and hides 800 ms later, or earlier when the mouse moves away or a
// button is pressed.
//
// The logic (timers, anchor, shape) is plain C++ over a small host interface;
// the Qt popup in pricing/widgets is the host, tests use a fake one.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "platform/grid_types.h"

// Geometry of a shown balloon. Window coordinates start at the window's
// top-left corner; `window` is in screen coordinates.
struct InfoTipShape {
    GridRect window;                 // w by h + 25, placed so the tail tip is on the anchor
    GridRect body;                   // the rounded rectangle (0, 0, w, h)
    int cornerWidth = 12;            // corner ellipse size of the rounded rectangle
    int cornerHeight = 10;
    std::array<GridPoint, 3> tail;   // the triangle under the body
    GridRect textRect;               // where the text is drawn
};

// What the balloon needs of the window system.
class IInfoTipHost {
public:
    virtual ~IInfoTipHost() = default;
    // Starts (or restarts) a one-shot timer; when it fires the host calls
    // CInfoTipWnd::OnTimer with the id.
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    // The mouse cursor in screen coordinates.
    virtual GridPoint CursorPos() const = 0;
    // Size of the text in the tip's font; lines break only at "\n".
    virtual GridSize MeasureText(const std::string& text) = 0;
    // The part of the screen at a point that windows may cover (the desktop's
    // panels left out); an empty rectangle when it is not known.
    virtual GridRect AvailableArea(GridPoint point) const
    {
        (void)point;
        return {};
    }
    // Shapes, places and shows the balloon on top without activating it.
    virtual void ShowBalloon(const InfoTipShape& shape, const std::string& text) = 0;
    virtual void HideBalloon() = 0;
};

class CInfoTipWnd {
public:
    static constexpr int kShowTimer = 100;
    static constexpr int kHideTimer = 101;
    static constexpr int kShowDuration = 800;  // ms the balloon stays

    // What RelayEvent looks at among the grid's messages.
    enum class Event { MouseMove, ButtonDown, Other };

    CInfoTipWnd() = default;
    ~CInfoTipWnd();
    CInfoTipWnd(const CInfoTipWnd&) = delete;
    CInfoTipWnd& operator=(const CInfoTipWnd&) = delete;

    // Attaches the window system's side; without one the tip only keeps its
    // text and anchor.
    void Create(IInfoTipHost* host);
    IInfoTipHost* Host() const { return m_pHost; }

    // Asks for the balloon: the anchor is `point`, or the cursor when none is
    // given; it shows after m_nDelay ms. A new request replaces text and anchor.
    void Show(const std::string& text, std::optional<GridPoint> point = std::nullopt);

    // Every message of the grid passes here before the grid handles it.
    void RelayEvent(Event event);

    // A timer of the host fired.
    void OnTimer(int id);
    // The window goes away: the running timer stops.
    void OnDestroy();

    // The balloon for a text of the given extent.
    static InfoTipShape GetWindowRegion(GridSize textExtent, GridPoint anchor);
    // The balloon moved inside `area` where it would reach past an edge; the
    // tail moves along the body to keep pointing at the anchor as far as the
    // body allows. An empty area changes nothing.
    static InfoTipShape KeepInside(InfoTipShape shape, const GridRect& area);

    bool IsVisible() const { return m_bVisible; }
    const std::string& Text() const { return m_strText; }

    int m_nDelay = 100;
    GridPoint m_ptAnchor;
    std::string m_strText;
    int m_nTimer = 0;

private:
    void Hide();

    IInfoTipHost* m_pHost = nullptr;
    bool m_bVisible = false;
};
