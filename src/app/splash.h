// The start-up splash: the program's picture with one line of progress text,
// fading in and out, closing itself once its display time has run out.
#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPropertyAnimation;

class CSplashScreenEx : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayTimeMs = 2000;
    static constexpr int kFadeInMs = 500;
    static constexpr int kFadeOutMs = 200;

    explicit CSplashScreenEx(QWidget* parent = nullptr);

    // Shows the splash centred on the screen.
    void Show();
    // Replaces the text at once (painted before the call returns).
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // Fades out and closes.
    void Hide();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_picture;
    QString m_text;
    QRect m_textRect{125, 60, 166, 44};
    QPropertyAnimation* m_fade = nullptr;
    bool m_closing = false;
};
