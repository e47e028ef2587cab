/*
 * Creates the tutor's single audio thread on first use, and asks on that thread whether the sound
 * server reports a default input device. The caller awaits the answer through a QFuture.
 */
#include "AudioThread.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFuture>
#include <QMediaDevices>
#include <QPromise>
#include <QThread>

#include <QCoroFuture>

#include <memory>

namespace {

QThread* audioThread = nullptr;

void stopAudioThread()
{
    if (audioThread) {
        audioThread->quit();
        audioThread->wait();
        delete audioThread;
        audioThread = nullptr;
    }
}

} // namespace

namespace AudioThread {

QThread* shared()
{
    if (!audioThread) {
        audioThread = new QThread;
        audioThread->setObjectName(QStringLiteral("tutor audio"));
        audioThread->start(QThread::TimeCriticalPriority);
        // Post routines run when the application object is destroyed, so the thread is quit,
        // joined and freed only then.
        qAddPostRoutine(stopAudioThread);
    }
    return audioThread;
}

QCoro::Task<bool> microphoneAvailable()
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    // The context object gives the lambda the audio thread's affinity, and it deletes itself there
    // once the promise is finished.
    auto* context = new QObject;
    context->moveToThread(shared());
    QMetaObject::invokeMethod(context, [promise, context] {
        promise->addResult(!QMediaDevices::defaultAudioInput().isNull());
        promise->finish();
        context->deleteLater();
    });
    const bool available = co_await future;
    co_return available;
}

} // namespace AudioThread
