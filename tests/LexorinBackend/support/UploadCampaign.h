#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// Learners uploading snapshots to a backend, all at once: each learner on a client of
// its own, one upload after the other (as the application uploads). A learner stops at
// its first failure. What each learner sent is kept as SHA-256 digests, in order.
class UploadCampaign : public QObject {
    Q_OBJECT

public:
    using BodyMaker = std::function<QByteArray(int learner, int upload)>;

    struct Learner {
        QByteArray token;
        QList<QByteArray> sentDigests; // every upload that was sent, in order
        int acknowledged = -1;         // index of the last upload answered 204
        int failures = 0;
        QList<qint64> latenciesMicroseconds;
        QByteArray lastFailure;
    };

    UploadCampaign(QUrl base, const QList<QByteArray>& tokens, int uploadsEach, BodyMaker makeBody);
    ~UploadCampaign() override;

    void start();
    bool isFinished() const;
    const std::vector<Learner>& learners() const { return m_learners; }

private:
    void sendNext(int learner);

    const QUrl m_base;
    const int m_uploadsEach;
    const BodyMaker m_makeBody;
    std::vector<Learner> m_learners;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_clients;
    std::vector<int> m_next;
    std::vector<bool> m_done;
};
