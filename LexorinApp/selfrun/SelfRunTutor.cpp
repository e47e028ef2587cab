/*
 * Drives the tutor tab through one scripted conversation and writes what it saw to a JSON file.
 * startIfRequested reads the environment and starts run, which selects the tab through the view
 * model and then works step by step. Each step presses a button by its objectName, then polls a
 * condition with waitFor; the conditions read properties of the controller object that the
 * aiTutorView item exposes. Every record rewrites the whole file. Any exception thrown in a step,
 * whether by press, by a condition or by a time-out, ends the pass with exit code 3 and the
 * message under "error".
 */
#include "SelfRunTutor.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>

#include <QCoroTimer>

#include <stdexcept>

namespace {

// Depth-first and pre-order over childItems only, so the first match in tree order wins when names
// repeat, and non-visual QObject children are never searched.
QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == objectName) {
        return root;
    }
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

SelfRunTutor::SelfRunTutor(QString resultPath, std::chrono::milliseconds stepTimeout, QQuickWindow& window,
                           QObject& viewModel)
    : m_resultPath(std::move(resultPath)), m_stepTimeout(stepTimeout), m_window(&window),
      m_viewModel(&viewModel)
{
}

std::unique_ptr<SelfRunTutor> SelfRunTutor::startIfRequested(QQuickWindow& window, QObject& viewModel)
{
    const QString path = qEnvironmentVariable("LEXORIN_E2E_TUTOR");
    if (path.isEmpty()) {
        return nullptr;
    }
    bool ok = false;
    const int timeout = qEnvironmentVariableIntValue("LEXORIN_E2E_TUTOR_STEP_TIMEOUT_MS", &ok);
    // A missing, unparsable, zero or negative timeout falls back to 30000 ms; for example, "abc"
    // makes ok false and "-5" fails the positive check.
    auto pass = std::make_unique<SelfRunTutor>(
        path, std::chrono::milliseconds(ok && timeout > 0 ? timeout : 30000), window, viewModel);
    // The task is not kept. It starts at once and records "starting" before its first suspension,
    // so the returned object must outlive the pass.
    pass->run();
    return pass;
}

QCoro::Task<void> SelfRunTutor::run()
{
    record(QStringLiteral("phase"), QStringLiteral("starting"));
    QString failedStep;
    try {
        // Suspending here lets startIfRequested return, so every later step runs only from inside
        // the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the event loop runs
        // Invoked by name through the meta-object, so a mismatch in the method's name or argument
        // type is found only at run time.
        QMetaObject::invokeMethod(m_viewModel, "selectModeIndex", Q_ARG(int, 5));
        QCoro::Task<void> opened = waitFor(QStringLiteral("the tutor tab"), [this] {
            return controller() && control(QStringLiteral("startTutorButton"));
        });
        co_await std::move(opened);
        record(QStringLiteral("statusIdle"), controllerText("statusText"));

        press(QStringLiteral("startTutorButton"));
        // Read right after the synchronous click, before any network answer can arrive.
        record(QStringLiteral("statusConnecting"), controllerText("statusText"));
        QCoro::Task<void> connected = waitFor(QStringLiteral("connected"), [this] {
            // Throwing from inside the condition ends the wait at once with the controller's
            // status text, instead of waiting out the whole time-out.
            if (controllerText("stateName") == u"failed") {
                throw std::runtime_error("failed: " + controllerText("statusText").toStdString());
            }
            return controllerText("stateName") == u"connected";
        });
        co_await std::move(connected);
        record(QStringLiteral("phase"), QStringLiteral("connected"));

        QCoro::Task<void> speaking = waitFor(QStringLiteral("Tavia speaking with a line shown"), [this] {
            return controllerFlag("isAgentSpeaking") && !transcript().isEmpty() &&
                   control(QStringLiteral("tutorInterruptButton")) &&
                   control(QStringLiteral("tutorInterruptButton"))->isVisible();
        });
        co_await std::move(speaking);
        record(QStringLiteral("transcriptWhileSpeaking"), QJsonArray::fromStringList(transcript()));
        record(QStringLiteral("statusSpeaking"), controllerText("statusText"));

        press(QStringLiteral("tutorInterruptButton"));
        QCoro::Task<void> interrupted = waitFor(QStringLiteral("the interruption badge"), [this] {
            const QQuickItem* badge = control(QStringLiteral("tutorInterruptionBadge"));
            return badge && badge->isVisible() && !controllerFlag("isAgentSpeaking");
        });
        co_await std::move(interrupted);
        record(QStringLiteral("statusInterrupted"), controllerText("statusText"));
        record(QStringLiteral("phase"), QStringLiteral("interrupted"));

        press(QStringLiteral("stopTutorButton"));
        QCoro::Task<void> stopped = waitFor(QStringLiteral("idle after the end"), [this] {
            return controllerText("stateName") == u"idle" && control(QStringLiteral("startTutorButton")) &&
                   control(QStringLiteral("startTutorButton"))->isVisible();
        });
        co_await std::move(stopped);
        record(QStringLiteral("statusStopped"), controllerText("statusText"));
        record(QStringLiteral("transcriptAfterStop"), QJsonArray::fromStringList(transcript()));
        // The result is already on disk before this pause, so exiting right after it loses
        // nothing.
        co_await QCoro::sleepFor(std::chrono::milliseconds(500)); // the close goes out
    } catch (const std::exception& failure) {
        failedStep = QString::fromStdString(failure.what());
    }
    if (failedStep.isEmpty()) {
        record(QStringLiteral("phase"), QStringLiteral("done"));
        QCoreApplication::exit(0);
    } else {
        record(QStringLiteral("error"), failedStep);
        record(QStringLiteral("phase"), QStringLiteral("failed"));
        QCoreApplication::exit(3);
    }
}

// The condition is checked before any sleep, so one that already holds costs no wait. With the
// default 30000 ms and 50 ms polling, a step gets roughly 600 checks.
QCoro::Task<void> SelfRunTutor::waitFor(QString step, std::function<bool()> done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > m_stepTimeout.count()) {
            throw std::runtime_error("timed out waiting for " + step.toStdString());
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

// m_window is a QPointer, so after the window is destroyed every lookup gives null instead of
// touching freed memory.
QQuickItem* SelfRunTutor::control(const QString& objectName) const
{
    return m_window ? findItem(m_window->contentItem(), objectName) : nullptr;
}

// An invisible or disabled button counts as missing, as it would for a learner.
void SelfRunTutor::press(const QString& objectName)
{
    QQuickItem* button = control(objectName);
    if (!button || !button->isVisible() || !button->isEnabled()) {
        throw std::runtime_error("no button " + objectName.toStdString() + " to press");
    }
    // The names accumulate in press order, each followed by a space, e.g. "startTutorButton
    // tutorInterruptButton ".
    record(QStringLiteral("pressed"),
           m_result.value(QStringLiteral("pressed")).toString() + objectName + u' ');
    // Emits the button's clicked signal directly, so its handlers run with no mouse event.
    QMetaObject::invokeMethod(button, "clicked");
}

QObject* SelfRunTutor::controller() const
{
    const QQuickItem* view = control(QStringLiteral("aiTutorView"));
    return view ? view->property("controller").value<QObject*>() : nullptr;
}

QString SelfRunTutor::controllerText(const char* property) const
{
    const QObject* tutor = controller();
    // With no controller yet, this gives an empty string, which never equals any state name the
    // conditions wait for.
    return tutor ? tutor->property(property).toString() : QString();
}

bool SelfRunTutor::controllerFlag(const char* property) const
{
    const QObject* tutor = controller();
    return tutor && tutor->property(property).toBool();
}

QStringList SelfRunTutor::transcript() const
{
    QStringList lines;
    const QObject* tutor = controller();
    const auto* model = tutor ? tutor->property("transcript").value<QAbstractItemModel*>() : nullptr;
    if (!model) {
        return lines;
    }
    // Roles are looked up by name; if one is missing, key() yields 0, the display role.
    const QHash<int, QByteArray> roles = model->roleNames();
    const int speaker = roles.key("speaker");
    const int text = roles.key("text");
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        lines.append(model->data(index, speaker).toString() + QStringLiteral(": ") +
                     model->data(index, text).toString());
    }
    return lines;
}

// The whole object is written through QSaveFile, so the file is replaced only on commit and is
// never left half written. If opening fails, the value stays in memory and goes out with the next
// record.
void SelfRunTutor::record(const QString& key, const QJsonValue& value)
{
    m_result.insert(key, value);
    QSaveFile file(m_resultPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(m_result).toJson());
        file.commit();
    }
}
