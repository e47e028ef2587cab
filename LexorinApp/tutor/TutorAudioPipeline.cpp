#include "TutorAudioPipeline.h"

#include "EchoCanceller.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

#include <speex/speex_resampler.h>

#include <algorithm>

namespace {

QAudioFormat monoPcm16(int rate)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The speaker is kept this far ahead: short, so an interruption is heard at once and the
// echo canceller's far end stays close to what sounds.
constexpr int speakerBufferMs = 120;
constexpr int feedIntervalMs = 10;
// The echo path the canceller learns: the speaker's and the microphone's buffers and the room.
constexpr int echoTailMs = 400;

} // namespace

TutorAudioPipeline::TutorAudioPipeline(Settings settings) : m_settings(settings) {}

TutorAudioPipeline::~TutorAudioPipeline()
{
    close();
}

int TutorAudioPipeline::chunkBytes() const
{
    return int(qint64(m_settings.inputRate) * m_settings.chunk.count() / 1000) * 2;
}

void TutorAudioPipeline::open()
{
    m_clock.start();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (input.isNull()) {
        emit failed(QStringLiteral("микрофон не найден"));
        return;
    }
    if (output.isNull()) {
        emit failed(QStringLiteral("не найден вывод звука"));
        return;
    }
    const int frame = m_settings.inputRate / 50; // 20 ms
    if (m_settings.echoCancellation) {
        m_echo = std::make_unique<EchoCanceller>(m_settings.inputRate, frame,
                                                 m_settings.inputRate * echoTailMs / 1000);
        if (m_settings.outputRate != m_settings.inputRate) {
            int error = 0;
            m_resampler = speex_resampler_init(1, spx_uint32_t(m_settings.outputRate),
                                               spx_uint32_t(m_settings.inputRate), 4, &error);
        }
    }

    m_sink = new QAudioSink(output, monoPcm16(m_settings.outputRate), this);
    m_sink->setBufferSize(m_settings.outputRate * 2 * speakerBufferMs / 1000);
    m_speaker = m_sink->start();
    m_source = new QAudioSource(input, monoPcm16(m_settings.inputRate), this);
    m_source->setBufferSize(m_settings.inputRate * 2 * 40 / 1000);
    m_microphone = m_source->start();
    if (!m_microphone || m_source->error() != QAudio::NoError) {
        emit failed(QStringLiteral("звуковой сервер не открыл микрофон"));
        return;
    }
    if (!m_speaker || m_sink->error() != QAudio::NoError) {
        emit failed(QStringLiteral("звуковой сервер не открыл вывод звука"));
        return;
    }
    connect(m_microphone, &QIODevice::readyRead, this, &TutorAudioPipeline::readMicrophone);
    m_feedTimer = new QTimer(this);
    m_feedTimer->setTimerType(Qt::PreciseTimer);
    m_feedTimer->setInterval(feedIntervalMs);
    connect(m_feedTimer, &QTimer::timeout, this, &TutorAudioPipeline::feedSpeaker);
    m_feedTimer->start();
    emit opened();
}

void TutorAudioPipeline::close()
{
    if (m_feedTimer) {
        m_feedTimer->stop();
    }
    if (m_source) {
        m_source->stop();
    }
    if (m_sink) {
        m_sink->stop();
    }
    m_microphone = nullptr;
    m_speaker = nullptr;
    m_queue.clear();
    if (m_resampler) {
        speex_resampler_destroy(m_resampler);
        m_resampler = nullptr;
    }
    if (m_playing) {
        m_playing = false;
        emit playingChanged(false);
    }
}

void TutorAudioPipeline::play(qint64 eventId, const QByteArray& pcm)
{
    if (m_queue.append(eventId, pcm)) {
        feedSpeaker();
    }
}

void TutorAudioPipeline::interrupt(qint64 eventId)
{
    m_queue.interrupt(eventId);
    flushSpeaker();
}

void TutorAudioPipeline::interruptLocally()
{
    m_queue.interruptLocally();
    flushSpeaker();
}

void TutorAudioPipeline::flushSpeaker()
{
    if (m_sink) {
        // A new stream: whatever the old one held is dropped unheard.
        m_sink->stop();
        m_speaker = m_sink->start();
    }
    m_reference.clear();
    m_playingUntilMs = m_clock.elapsed();
    updatePlaying();
}

void TutorAudioPipeline::feedSpeaker()
{
    if (m_speaker && !m_queue.isEmpty()) {
        const qsizetype room = m_sink->bytesFree();
        if (room > 0) {
            const QByteArray block = m_queue.take(room);
            const qint64 written = m_speaker->write(block);
            if (written > 0) {
                const QByteArray played = block.left(written);
                const qint64 now = m_clock.elapsed();
                m_playingUntilMs =
                    std::max(m_playingUntilMs, now) + written * 1000 / (2 * m_settings.outputRate);
                remember(played);
            }
        }
    }
    updatePlaying();
}

void TutorAudioPipeline::remember(const QByteArray& played)
{
    if (!m_echo) {
        return;
    }
    if (!m_resampler) {
        m_reference.append(played);
    } else {
        spx_uint32_t inLength = spx_uint32_t(played.size() / 2);
        spx_uint32_t outLength =
            spx_uint32_t(qint64(inLength) * m_settings.inputRate / m_settings.outputRate + 16);
        QByteArray resampled(qsizetype(outLength) * 2, Qt::Uninitialized);
        speex_resampler_process_int(m_resampler, 0, reinterpret_cast<const spx_int16_t*>(played.constData()),
                                    &inLength, reinterpret_cast<spx_int16_t*>(resampled.data()), &outLength);
        m_reference.append(resampled.constData(), qsizetype(outLength) * 2);
    }
    // Never more than a second ahead of the microphone.
    const qsizetype limit = qsizetype(m_settings.inputRate) * 2;
    if (m_reference.size() > limit) {
        m_reference.remove(0, m_reference.size() - limit);
    }
}

void TutorAudioPipeline::updatePlaying()
{
    const bool playing = !m_queue.isEmpty() || m_clock.elapsed() < m_playingUntilMs;
    if (playing != m_playing) {
        m_playing = playing;
        emit playingChanged(playing);
    }
}

void TutorAudioPipeline::readMicrophone()
{
    if (!m_microphone) {
        return;
    }
    m_heard.append(m_microphone->readAll());
    const int frameBytes = m_settings.inputRate / 50 * 2;
    qsizetype used = 0;
    while (m_heard.size() - used >= frameBytes) {
        const QByteArray frame = m_heard.mid(used, frameBytes);
        used += frameBytes;
        if (m_echo) {
            QByteArray played = m_reference.left(frameBytes);
            m_reference.remove(0, played.size());
            played.append(QByteArray(frameBytes - played.size(), '\0'));
            m_chunk.append(m_echo->process(frame, played));
        } else {
            m_chunk.append(frame);
        }
        const int chunk = chunkBytes();
        while (m_chunk.size() >= chunk) {
            emit chunkReady(m_chunk.left(chunk));
            m_chunk.remove(0, chunk);
        }
    }
    m_heard.remove(0, used);
}
