/*
 * Turns the application-wide cursor flash time off after a quiet spell and back on at input, using
 * a single-shot timer that an application event filter restarts. The desktop's period is read once
 * at construction and restored on destruction.
 */
#include "CursorBlinkTimeout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CursorBlinkTimeout::CursorBlinkTimeout(int timeoutMilliseconds, QObject* parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeoutMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { setBlinking(false); });
    // The filter sees events for every object, so input in any window restarts the count.
    qApp->installEventFilter(this);
    m_timer.start();
}

CursorBlinkTimeout::~CursorBlinkTimeout()
{
    qApp->removeEventFilter(this);
    // Leaves the cursor blinking with the saved period, even when the timer had stopped it.
    setBlinking(true);
}

bool CursorBlinkTimeout::blinking() const
{
    return QGuiApplication::styleHints()->cursorFlashTime() != 0;
}

void CursorBlinkTimeout::setBlinking(bool blinking)
{
    // A flash time of 0 shows a steady cursor; text fields follow the change at once.
    QGuiApplication::styleHints()->setCursorFlashTime(blinking ? m_flashTime : 0);
}

bool CursorBlinkTimeout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        if (!blinking()) {
            setBlinking(true);
        }
        // Restarting a running single-shot timer moves its timeout to a full interval from now.
        m_timer.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
