#include "KeychainItem.h"

#include <QEventLoop>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>

namespace {

// Every secret-store job runs on this one thread. The library queues its jobs on a
// dispatcher that lives in the thread that first used it, and a job created on one
// thread and finished on another can be touched after it is gone; one thread of our
// own keeps every job's whole life in one place, whoever asks and from wherever.
class KeychainThread {
public:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("Lexorin secret store"));
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }

    ~KeychainThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `work` on the secret-store thread and waits for it.
    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
};

KeychainThread& keychainThread()
{
    static KeychainThread thread;
    return thread;
}

// Runs a job to its end; called on the secret-store thread, whose loop it spins. A job
// can finish inside start() (the library reports some failures at once): a loop started
// after that would wait for ever, so it runs only while the job has not finished.
void runToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished) {
        loop.exec();
    }
}

} // namespace

KeychainItem::KeychainItem(QString service, QString account)
    : m_service(std::move(service)), m_account(std::move(account))
{
}

std::optional<QString> KeychainItem::load() const
{
    std::optional<QString> secret;
    keychainThread().run([this, &secret] {
        QKeychain::ReadPasswordJob job(m_service);
        job.setKey(m_account);
        runToEnd(job);
        const QString text = QString::fromUtf8(job.binaryData());
        if (job.error() == QKeychain::NoError && !text.isEmpty()) {
            secret = text;
        }
    });
    return secret;
}

int KeychainItem::save(const QString& secret) const
{
    int status = 0;
    keychainThread().run([this, &secret, &status] {
        QKeychain::WritePasswordJob job(m_service);
        job.setKey(m_account);
        job.setBinaryData(secret.toUtf8());
        runToEnd(job);
        status = job.error();
    });
    return status;
}

int KeychainItem::remove() const
{
    int status = 0;
    keychainThread().run([this, &status] {
        QKeychain::DeletePasswordJob job(m_service);
        job.setKey(m_account);
        runToEnd(job);
        status = job.error();
    });
    return status;
}
