/*
 * Converts between raw mono 16-bit samples at sampleRate and WAV files. fromSamples writes the
 * canonical 44-byte header before the data. samplesOf walks a RIFF file's chunks for "fmt " and
 * "data", checks the format, averages the channels to mono and resamples to sampleRate. Anything
 * it cannot read raises SpeechRecognitionError with unreadableAudio.
 */
#include "WavAudio.h"

#include "SpeechRecognitionError.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void appendLE32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLE16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

quint32 le32(const char* data)
{
    return qFromLittleEndian<quint32>(data);
}
quint16 le16(const char* data)
{
    return qFromLittleEndian<quint16>(data);
}

[[noreturn]] void unreadable()
{
    throw SpeechRecognitionError(SpeechRecognitionError::Kind::unreadableAudio);
}

} // namespace

QByteArray WavAudio::fromSamples(const QByteArray& samples)
{
    // An odd trailing byte is dropped, so 9 bytes of input give 8 bytes of data.
    const quint32 dataBytes = quint32(samples.size() & ~qsizetype(1));
    QByteArray file;
    file.reserve(44 + dataBytes);
    file.append("RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data, so
    // 32000 data bytes give 32036.
    appendLE32(file, 36 + dataBytes);
    file.append("WAVEfmt ", 8);
    appendLE32(file, 16);
    appendLE16(file, 1); // PCM
    appendLE16(file, 1); // mono
    appendLE32(file, sampleRate);
    // Byte rate is two bytes per mono frame, followed by a block align of 2 and 16 bits per
    // sample.
    appendLE32(file, sampleRate * 2);
    appendLE16(file, 2);
    appendLE16(file, 16);
    file.append("data", 4);
    appendLE32(file, dataBytes);
    file.append(samples.constData(), dataBytes);
    return file;
}

QByteArray WavAudio::samplesOf(const QByteArray& file)
{
    // The first 12 bytes must be "RIFF", a size and "WAVE"; the RIFF size itself is not checked.
    if (file.size() < 12 || std::memcmp(file.constData(), "RIFF", 4) != 0 ||
        std::memcmp(file.constData() + 8, "WAVE", 4) != 0) {
        unreadable();
    }
    int channels = 0;
    int rate = 0;
    bool haveFormat = false;
    const char* data = nullptr;
    qsizetype dataBytes = 0;
    qsizetype offset = 12;
    while (offset + 8 <= file.size()) {
        const char* chunk = file.constData() + offset;
        const qsizetype size = qsizetype(le32(chunk + 4));
        // Counts the bytes after this chunk's 8-byte header; the declared size may be larger.
        const qsizetype available = file.size() - offset - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // 16 bytes are needed to reach the bits field, which ends at chunk offset 24.
            if (size < 16 || available < 16) {
                unreadable();
            }
            const quint16 format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = int(le32(chunk + 12));
            const quint16 bits = le16(chunk + 22);
            // PCM, or the extensible format (whose sub-format a 16-bit file keeps PCM).
            if ((format != 1 && format != 0xFFFE) || bits != 16 || channels < 1 || channels > 8 ||
                rate < 4000 || rate > 192000) {
                unreadable();
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataBytes = std::min(size, available); // a streamed file may claim more than it has
            break;
        }
        if (size > available) {
            break;
        }
        // Chunks are padded to an even length, so a 7-byte chunk advances 8 + 7 + 1 = 16 bytes.
        offset += 8 + size + (size & 1);
    }
    // The walk stops at "data", so a "fmt " chunk that comes after it is never seen.
    if (!haveFormat || !data) {
        unreadable();
    }

    // Mixed down to mono.
    const qsizetype frames = dataBytes / (2 * channels);
    // A trailing partial frame is dropped: 10 stereo bytes make 2 frames.
    std::vector<double> mono(std::size_t(frames), 0.0);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        double sum = 0.0;
        for (int channel = 0; channel < channels; ++channel) {
            sum += qint16(le16(data + 2 * (frame * channels + channel)));
        }
        mono[std::size_t(frame)] = sum / channels;
    }

    // Resampled to 16 kHz by linear interpolation (speech keeps well below 8 kHz).
    const double step = double(rate) / sampleRate;
    // With a 16 kHz sampleRate, a 48000 Hz file gives a step of 3, so 4800 frames become 1600.
    const qsizetype outFrames = rate == sampleRate ? frames : qsizetype(std::floor(double(frames) / step));
    QByteArray samples(outFrames * 2, Qt::Uninitialized);
    for (qsizetype index = 0; index < outFrames; ++index) {
        const double position = double(index) * step;
        const auto left = qsizetype(position);
        const double fraction = position - double(left);
        const double a = mono[std::size_t(left)];
        // The last output frame may land on the final input frame, which has no right neighbour,
        // so it reuses its own value.
        const double b = left + 1 < frames ? mono[std::size_t(left + 1)] : a;
        // Rounded, then clamped into the signed 16-bit range before storing.
        const double value = std::clamp(std::round(a + (b - a) * fraction), -32768.0, 32767.0);
        qToLittleEndian(qint16(value), samples.data() + 2 * index);
    }
    return samples;
}
