#pragma once

#include <QObject>
#include <QTimer>

// Text cursors stop blinking after a while without input, as in GTK desktops: the window
// beside a video then draws nothing at all while the learner is not typing. Any key,
// click or wheel turn starts the blinking again.
class CursorBlinkTimeout : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMilliseconds = 10000;

    explicit CursorBlinkTimeout(int timeoutMilliseconds = defaultTimeoutMilliseconds,
                                QObject* parent = nullptr);
    ~CursorBlinkTimeout() override;

    bool blinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBlinking(bool blinking);

    QTimer m_timer;
    int m_flashTime; // the desktop's blink period
};
