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
// The echo path the canceller learns (the room, and what the sound server adds beyond the
// buffers it reports), and how much earlier than the microphone's estimated capture time
// the far end is taken, so that it never comes after its own echo.
constexpr int echoTailMs = 500;
constexpr int echoLeadMs = 80;
// The far end kept, and the reads whose earliest timing places the microphone's samples.
constexpr int tapeSeconds = 4;
constexpr std::size_t readsRemembered = 64;
// The speaker has run dry when what was written should have sounded this long ago.
constexpr int dryAfterMs = 80;
// The microphone's timing is kept steady (every change shifts the far end against the
// echo, and the canceller must learn the path again): moved earlier when a read proves
// it, later only when every recent read says so by this much.
constexpr int heardLateByMs = 20;

} // namespace

TutorAudioPipeline::TutorAudioPipeline(Settings settings)
    : m_settings(settings), m_tape(qint64(settings.inputRate) * tapeSeconds)
{
}

qint64 TutorAudioPipeline::nowIndex() const
{
    return m_clock.nsecsElapsed() * m_settings.inputRate / 1'000'000'000;
}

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
    const auto chosen = [](const QList<QAudioDevice>& devices, const QByteArray& id,
                           const QAudioDevice& fallback) {
        for (const QAudioDevice& device : devices) {
            if (!id.isEmpty() && device.id() == id) {
                return device;
            }
        }
        return id.isEmpty() ? fallback : QAudioDevice();
    };
    const QAudioDevice input =
        chosen(QMediaDevices::audioInputs(), m_settings.inputDevice, QMediaDevices::defaultAudioInput());
    const QAudioDevice output =
        chosen(QMediaDevices::audioOutputs(), m_settings.outputDevice, QMediaDevices::defaultAudioOutput());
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
    m_tape.clear();
    m_scheduledEnd = nowIndex();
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
    QByteArray atInputRate = played;
    if (m_resampler) {
        spx_uint32_t inLength = spx_uint32_t(played.size() / 2);
        spx_uint32_t outLength =
            spx_uint32_t(qint64(inLength) * m_settings.inputRate / m_settings.outputRate + 16);
        QByteArray resampled(qsizetype(outLength) * 2, Qt::Uninitialized);
        speex_resampler_process_int(m_resampler, 0, reinterpret_cast<const spx_int16_t*>(played.constData()),
                                    &inLength, reinterpret_cast<spx_int16_t*>(resampled.data()), &outLength);
        atInputRate = resampled.left(qsizetype(outLength) * 2);
    }
    // It sounds right after what was written before it (a late timer does not move it),
    // or now when the speaker has clearly run dry.
    const qint64 now = nowIndex();
    const qint64 start =
        m_scheduledEnd >= now - qint64(m_settings.inputRate) * dryAfterMs / 1000 ? m_scheduledEnd : now;
    m_tape.record(start, atInputRate);
    m_scheduledEnd = start + atInputRate.size() / 2;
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
    const QByteArray read = m_microphone->readAll();
    if (read.isEmpty()) {
        return;
    }
    m_heard.append(read);
    m_heardCount += read.size() / 2;
    // A sample is read after it was heard: the earliest reads of late bound when each
    // sample was heard (the sound server hands them over in blocks of its own size).
    const qint64 readOffset = nowIndex() - m_heardCount;
    m_readOffsets.push_back(readOffset);
    if (m_readOffsets.size() > readsRemembered) {
        m_readOffsets.pop_front();
    }
    if (!m_heardOffset || readOffset < *m_heardOffset) {
        m_heardOffset = readOffset;
    } else if (m_readOffsets.size() == readsRemembered) {
        const qint64 recent = *std::min_element(m_readOffsets.begin(), m_readOffsets.end());
        if (recent - *m_heardOffset > qint64(m_settings.inputRate) * heardLateByMs / 1000) {
            m_heardOffset = recent;
        }
    }
    const qint64 heardOffset = *m_heardOffset;
    const qint64 lead = qint64(m_settings.inputRate) * echoLeadMs / 1000;

    const int frameSamples = m_settings.inputRate / 50;
    const int frameBytes = frameSamples * 2;
    // m_heard's first sample is microphone sample number:
    const qint64 firstHeard = m_heardCount - m_heard.size() / 2;
    qsizetype used = 0;
    while (m_heard.size() - used >= frameBytes) {
        const QByteArray frame = m_heard.mid(used, frameBytes);
        if (m_echo) {
            const qint64 heardAt = firstHeard + used / 2 + heardOffset;
            m_chunk.append(m_echo->process(frame, m_tape.read(heardAt - lead, frameSamples)));
        } else {
            m_chunk.append(frame);
        }
        used += frameBytes;
        const int chunk = chunkBytes();
        while (m_chunk.size() >= chunk) {
            emit chunkReady(m_chunk.left(chunk));
            m_chunk.remove(0, chunk);
        }
    }
    m_heard.remove(0, used);
}
