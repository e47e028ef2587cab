#pragma once

#include "BackendBearer.h"
#include "store/DeckFile.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;

// One snapshot the backend keeps for the learner.
struct BackendSnapshotVersion {
    qint64 version = 0;
    QDateTime storedAt;
    qint64 cardCount = 0;
    qint64 eventCount = 0;

    friend bool operator==(const BackendSnapshotVersion&, const BackendSnapshotVersion&) = default;
};

// Reads back what the backend keeps: the list of kept snapshots (GET <base>/api/v1/snapshots)
// and one snapshot (GET <base>/api/v1/snapshot[?version=N]), checked with the deck file's own
// record rules before anybody may write it into a deck. Failures are BackendSyncError (an
// unusable address, an HTTP status outside 2xx, an answer that is no snapshot) or NetworkError.
class BackendSnapshotService {
public:
    using BaseURLProvider = std::function<std::optional<QUrl>()>;

    BackendSnapshotService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider,
                           BackendBearer::TokenProvider tokenProvider);

    // Newest first, as the backend lists them.
    QCoro::Task<QList<BackendSnapshotVersion>> versions(std::stop_token stop);
    // The current snapshot, or the kept version `version`.
    QCoro::Task<DeckFile> snapshot(std::optional<qint64> version, std::stop_token stop);

    // The backend accepts snapshots up to 64 MiB; reading one back may take a while.
    static constexpr qint64 maximumSnapshotBytes = 64LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds listTimeout{5000};
    static constexpr std::chrono::milliseconds snapshotTimeout{60000};

private:
    QCoro::Task<QByteArray> get(QString path, QString query, std::chrono::milliseconds timeout,
                                qint64 bodyLimit, std::stop_token stop);

    QNetworkAccessManager* const m_session;
    const BaseURLProvider m_baseURLProvider;
    const BackendBearer::TokenProvider m_tokenProvider;
};
