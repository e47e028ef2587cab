#pragma once

#include <QByteArray>

#include <deque>
#include <limits>

// The agent's audio waiting to be played, chunk by chunk with the service's event ids, and
// the interruption rules: after the service's `interruption` with event id N, queued and
// arriving audio whose event id is at most N is dropped. The learner's own interruption
// drops everything queued and the rest of every turn heard so far (audio with an event id
// at most the highest one received).
class AgentAudioQueue {
public:
    // Queues a chunk unless an interruption cut its event off; true when queued.
    bool append(qint64 eventId, const QByteArray& pcm);
    // The service's interruption.
    void interrupt(qint64 eventId);
    // The learner's interruption.
    void interruptLocally();
    // Up to `maxBytes` of the next audio, whole 16-bit samples only.
    QByteArray take(qsizetype maxBytes);
    void clear();

    bool isEmpty() const { return m_queuedBytes == 0; }
    qsizetype queuedBytes() const { return m_queuedBytes; }
    // Audio with an event id at most this is dropped.
    qint64 cutOff() const { return m_cutOff; }

private:
    struct Chunk {
        qint64 eventId;
        QByteArray pcm;
        qsizetype played = 0;
    };

    std::deque<Chunk> m_chunks;
    qsizetype m_queuedBytes = 0;
    qint64 m_cutOff = std::numeric_limits<qint64>::min();
    qint64 m_highestReceived = std::numeric_limits<qint64>::min();
};
