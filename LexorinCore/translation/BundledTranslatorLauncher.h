#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Starts the bundled lexorin-translator beside an application or a command for as long as
// it runs: only when the local translator address is this machine's and nothing answers
// there yet. Whatever already answers (another Lexorin's translator, a server the learner
// runs) is used as it is, so a second Lexorin never starts a second translator. The
// program is stopped when the launcher goes away, and also when this process dies, so a
// crash leaves no translator behind holding the port.
class BundledTranslatorLauncher : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        pending,          // still finding out
        notLocal,         // the address is not a loopback http address without a path
        alreadyAnswering, // something accepts connections there
        started,          // our translator listens there now
        failed,           // it could not be started; see failure()
    };
    Q_ENUM(Outcome)

    // `program`: the lexorin-translator executable, empty when none was found.
    explicit BundledTranslatorLauncher(QString program, QObject* parent = nullptr);
    ~BundledTranslatorLauncher() override;

    // The translator this installation ships: LEXORIN_TRANSLATOR_PROGRAM when set, else
    // lexorin-translator beside this executable, in the build tree's LexorinTranslator
    // folder, or on the PATH. Empty when there is none.
    static QString
    findProgram(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    // The port of a local translator address the launcher may serve: http on 127.0.0.1 or
    // localhost with an explicit port and no path beyond "/".
    static std::optional<quint16> loopbackPort(const QUrl& baseURL);

    // Finds out whether the translator is needed and starts it; `settled` tells the outcome.
    // Returns at once; calling it again after the first call does nothing.
    void start(const QUrl& baseURL);

    // start(), awaited until the outcome is known.
    QCoro::Task<Outcome> ensureRunning(QUrl baseURL);

    Outcome outcome() const { return m_outcome; }
    // Why the translator could not be started, in Russian, for a log or a terminal.
    QString failure() const { return m_failure; }
    // The child's process id while it runs, 0 otherwise.
    qint64 processId() const;

signals:
    void settled(BundledTranslatorLauncher::Outcome outcome);

private:
    void launch();
    void readOutput();
    void childFinished();
    void settle(Outcome outcome, const QString& failure = {});

    QString m_program;
    quint16 m_port = 0;
    Outcome m_outcome = Outcome::pending;
    bool m_begun = false;
    QString m_failure;
    QByteArray m_output;
    std::unique_ptr<QTcpSocket> m_probe;
    QTimer m_deadline;
    QProcess m_process;
};
