/*
 * Drives concurrent snapshot uploads: each learner token gets its own QNetworkAccessManager and a
 * chain of PUT requests in which each reply's finished handler starts the next upload, so a
 * learner never has two requests in flight. m_learners, m_clients, m_next and m_done are parallel
 * vectors indexed by learner number. Replies are only delivered while an event loop runs after
 * start(), and isFinished turns true once every learner has used up its uploads or received a
 * non-204 answer.
 */
#include "UploadCampaign.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// Resolving an absolute path replaces any path that base already had.
UploadCampaign::UploadCampaign(QUrl base, const QList<QByteArray>& tokens, int uploadsEach,
                               BodyMaker makeBody)
    : m_base(base.resolved(QUrl(QStringLiteral("/api/v1/snapshot")))), m_uploadsEach(uploadsEach),
      m_makeBody(std::move(makeBody))
{
    for (const QByteArray& token : tokens) {
        Learner learner;
        learner.token = token;
        m_learners.push_back(learner);
        m_clients.push_back(std::make_unique<QNetworkAccessManager>());
        m_next.push_back(0);
        m_done.push_back(false);
    }
}

UploadCampaign::~UploadCampaign() = default;

void UploadCampaign::start()
{
    for (int learner = 0; learner < int(m_learners.size()); ++learner) {
        sendNext(learner);
    }
}

bool UploadCampaign::isFinished() const
{
    return std::all_of(m_done.cbegin(), m_done.cend(), [](bool done) { return done; });
}

void UploadCampaign::sendNext(int learner)
{
    const int upload = m_next[learner];
    // With uploadsEach 0, start marks every learner done without sending anything.
    if (upload >= m_uploadsEach) {
        m_done[learner] = true;
        return;
    }
    m_next[learner] = upload + 1;
    const QByteArray body = m_makeBody(learner, upload);
    Learner& state = m_learners[learner];
    // The digest is recorded before sending, so it is present even when that upload is then
    // refused.
    state.sentDigests.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    QNetworkRequest request(m_base);
    request.setRawHeader("Authorization", "Bearer " + state.token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Shared so the timer outlives this call inside the reply handler.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QNetworkReply* reply = m_clients[learner]->put(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, learner, upload, reply, clock] {
        // deleteLater, since the reply is still emitting this signal.
        reply->deleteLater();
        Learner& finished = m_learners[learner];
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 204) {
            finished.acknowledged = upload;
            finished.latenciesMicroseconds.append(clock->nsecsElapsed() / 1000);
            sendNext(learner);
            return;
        }
        // Any status other than 204, including 0 for a transport error, ends this learner's chain.
        ++finished.failures;
        finished.lastFailure = QByteArray::number(status) + ' ' + reply->errorString().toUtf8();
        m_done[learner] = true;
    });
}
