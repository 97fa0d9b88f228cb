// The balloon window of the calculation grid's tip: a frameless popup shaped as
// the rounded box with its tail, shown on top without taking the focus. It runs
// the tip's two timers.
#pragma once
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <map>
#include <string>

#include "pricing/info_tip.h"

class CInfoTipPopup : public QWidget, public IInfoTipHost {
    Q_OBJECT
public:
    // The popup serves `tip` (it calls Create on it) and is owned by `owner`.
    CInfoTipPopup(CInfoTipWnd* tip, QWidget* owner);
    ~CInfoTipPopup() override;

    // IInfoTipHost
    void StartTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    GridPoint CursorPos() const override;
    GridSize MeasureText(const std::string& text) override;
    GridRect AvailableArea(GridPoint point) const override;
    void ShowBalloon(const InfoTipShape& shape, const std::string& text) override;
    void HideBalloon() override;

    bool IsTimerRunning(int id) const;
    const InfoTipShape& Shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRegion BalloonRegion() const;

    CInfoTipWnd* m_pTip;
    std::map<int, QTimer*> m_timers;
    InfoTipShape m_shape;
    QString m_text;
    QFont m_font;
};
