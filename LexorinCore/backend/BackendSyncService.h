#pragma once

#include "translation/BackendSyncing.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Uploads the whole deck (every card and the whole activity log) as one snapshot:
// PUT <base>/api/v1/snapshot. Repeating an upload is harmless, so there is no retry:
// the next change brings the next full upload.
class BackendSyncService final : public BackendSyncing {
public:
    using BaseURLProvider = std::function<std::optional<QUrl>()>;
    using TokenProvider = std::function<std::optional<QString>()>;

    // Both providers are read at every upload; the token provider (a secret store that
    // may block) on a worker thread, never on the caller's.
    BackendSyncService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider,
                       TokenProvider tokenProvider);

    QCoro::Task<void> sync(QList<Card> cards, QList<ActivityEvent> activity, std::stop_token stop) override;

    static constexpr std::chrono::milliseconds timeout{5000};

private:
    QNetworkAccessManager* const m_session;
    const BaseURLProvider m_baseURLProvider;
    const TokenProvider m_tokenProvider;
};

// Accepts every snapshot and sends nothing.
class NoOpBackendSyncService final : public BackendSyncing {
public:
    QCoro::Task<void> sync(QList<Card> cards, QList<ActivityEvent> activity, std::stop_token stop) override;
};
