/*
 * Wraps a speexdsp echo canceller and its preprocessor, linked so that the preprocessor suppresses
 * the echo the canceller leaves behind. The constructor creates both states and the destructor
 * frees them.
 */
#include "EchoCanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

EchoCanceller::EchoCanceller(int sampleRate, int frameSamples, int tailSamples)
    : m_frameSamples(frameSamples), m_echo(speex_echo_state_init(frameSamples, tailSamples)),
      m_preprocess(speex_preprocess_state_init(frameSamples, sampleRate))
{
    int rate = sampleRate;
    // speex_echo_state_init takes no rate, so the rate is given afterwards through a writable int.
    speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    // Only the echo's residue is suppressed: no noise gate or gain control, the service
    // does its own voice detection.
    int off = 0;
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DENOISE, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    // Linking the echo state makes speex_preprocess_run apply residual echo suppression to the
    // canceller's output.
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, m_echo);
}

EchoCanceller::~EchoCanceller()
{
    speex_preprocess_state_destroy(m_preprocess);
    speex_echo_state_destroy(m_echo);
}

QByteArray EchoCanceller::process(const QByteArray& microphone, const QByteArray& played)
{
    Q_ASSERT(microphone.size() == frameBytes() && played.size() == frameBytes());
    QByteArray out(frameBytes(), Qt::Uninitialized);
    speex_echo_cancellation(m_echo, reinterpret_cast<const spx_int16_t*>(microphone.constData()),
                            reinterpret_cast<const spx_int16_t*>(played.constData()),
                            reinterpret_cast<spx_int16_t*>(out.data()));
    // This runs in place on the cancelled frame, and only after cancellation, because it uses the
    // echo estimate that cancellation just updated.
    speex_preprocess_run(m_preprocess, reinterpret_cast<spx_int16_t*>(out.data()));
    return out;
}
