#pragma once

#include <QCoroTask>

class QThread;

// The one thread the tutor's audio runs on (microphone, speaker, echo cancelling), so the
// interface thread never waits for the sound server. Started at its first use and stopped
// when the application object goes.
namespace AudioThread {

QThread* shared();
// Whether the sound server offers a microphone, asked on the audio thread.
QCoro::Task<bool> microphoneAvailable();

} // namespace AudioThread
