/*
 * Shows the splash picture centred on the primary screen, fading it in, with one line of text
 * painted over it. SetText repaints at once so loading code can report progress. Hide fades the
 * window out and closes it, and closing deletes the widget. A timer calls Hide after a fixed time
 * if no one else has.
 */
#include "app/splash.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

CSplashScreenEx::CSplashScreenEx(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(QStringLiteral(":/images/splash.png"))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(m_picture.isNull() ? QSize(343, 122) : m_picture.size());
}

void CSplashScreenEx::Show()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setWindowOpacity(0.0);
    show();
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(kFadeInMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
    // Without a Hide() (loading ended early) the splash closes by itself.
    QTimer::singleShot(kDisplayTimeMs, this, &CSplashScreenEx::Hide);
    // Pumps events so the window appears before loading keeps the event loop busy.
    QApplication::processEvents();
}

void CSplashScreenEx::SetText(const QString& text)
{
    m_text = text;
    repaint();
    // User input is left out, so clicks and keys wait while loading runs.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSplashScreenEx::Hide()
{
    // The timer and the caller may both call Hide; only the first one fades the window.
    if (m_closing) return;
    m_closing = true;
    if (m_fade) m_fade->stop();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeOutMs);
    // Starting from the current opacity keeps a half-finished fade-in from jumping.
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
    fade->start();
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
    p.setPen(Qt::white);
    p.drawText(m_textRect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
