#pragma once

#include <QByteArray>

// WAV files of speech: what a transcription server is sent, and what `lexorin-cli hear`
// reads. Inside the program audio is 16 kHz mono signed 16-bit little-endian samples.
namespace WavAudio {

inline constexpr int sampleRate = 16000;

// A canonical 44-byte-header WAV file of the samples at 16 kHz, mono, 16 bits.
QByteArray fromSamples(const QByteArray& samples);

// The samples of a 16-bit PCM WAV file of any rate and channel count, mixed down to mono
// and resampled to 16 kHz. Throws SpeechRecognitionError (unreadableAudio) for anything
// else; a data chunk longer than the file is read as far as the file goes.
QByteArray samplesOf(const QByteArray& file);

} // namespace WavAudio
