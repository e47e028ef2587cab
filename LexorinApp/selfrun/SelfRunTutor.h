#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

// The scripted self-run mode's tutor pass. With LEXORIN_E2E_TUTOR=<result file> the
// application opens the AI Tutor tab and has a conversation as a learner would: it presses
// "Начать живой разговор", waits until the tutor is connected and one of Tavia's lines is
// shown while she speaks, presses "Перебить", waits for the interruption badge, presses
// "Завершить разговор" and waits for the tab to be idle again. It writes what it saw as
// JSON (rewritten after every step) and quits: 0 when every step happened, 3 otherwise
// ("error" names the step). Controls are found by their objectName and pressed as the
// screen's own buttons are.
//
// Environment:
//   LEXORIN_E2E_TUTOR                  the result file (the mode is off without it)
//   LEXORIN_E2E_TUTOR_STEP_TIMEOUT_MS  how long one step may take (30000)
class SelfRunTutor : public QObject {
    Q_OBJECT

public:
    SelfRunTutor(QString resultPath, std::chrono::milliseconds stepTimeout, QQuickWindow& window,
                 QObject& viewModel);

    // The pass the environment asks for, started; nothing when it asks for none.
    static std::unique_ptr<SelfRunTutor> startIfRequested(QQuickWindow& window, QObject& viewModel);

private:
    QCoro::Task<void> run();
    // Waits until `done` holds, checking every 50 ms; throws naming `step` after the time-out.
    QCoro::Task<void> waitFor(QString step, std::function<bool()> done);
    QQuickItem* control(const QString& objectName) const;
    void press(const QString& objectName);
    QObject* controller() const;
    QString controllerText(const char* property) const;
    bool controllerFlag(const char* property) const;
    QStringList transcript() const;
    void record(const QString& key, const QJsonValue& value);

    QString m_resultPath;
    std::chrono::milliseconds m_stepTimeout;
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_viewModel;
    QJsonObject m_result;
};
