#pragma once

#include "ApiResponse.h"
#include "HttpRequestHead.h"
#include "TokenRegistry.h"

#include <QByteArray>

#include <QCoroTask>

#include <optional>
#include <variant>

class AgentSessionRelay;
class BackendStorage;
class RequestRateLimiter;

// A request the backend agreed to read, judged from its head alone.
struct Admission {
    enum class Route { health, snapshot, snapshots, tutorSession };

    Route route = Route::health;
    HttpRequestHead head;
    std::optional<Learner> learner; // every route but health has one
};

// The HTTP API, apart from the transport:
//   GET  /health                       200 {"status":"ok"}, no token needed
//   PUT  /api/v1/snapshot              store the learner's snapshot: 204; 400 not JSON,
//                                      422 not a snapshot or breaking the record rules
//   GET  /api/v1/snapshot[?version=N]  the current (or a kept) snapshot: 200, or 404
//   GET  /api/v1/snapshots             {"versions": [{"version", "storedAt", "cardCount",
//                                      "eventCount"}, ...]}, newest first
//   POST /api/v1/tutor/session         {"token": "<signed conversation URL>"}; 503 when no
//                                      voice agent is configured, 502/504 when it fails
// Every call but /health needs "Authorization: Bearer <token>" (401 otherwise) and is
// counted against the learner's rate (429 past 20 a second). Every failure is a status
// with {"error": "..."}.
class BackendApi {
public:
    struct Limits {
        qint64 maxSnapshotBytes = qint64(64) * 1024 * 1024;
        qint64 maxOtherBodyBytes = 64 * 1024;
    };

    BackendApi(BackendStorage& storage, const AgentSessionRelay& agent, RequestRateLimiter& rateLimiter,
               Limits limits);

    // Route, framing, token and rate, before any body byte is read: an Admission, or
    // the answer that refuses the request.
    QCoro::Task<std::variant<Admission, ApiResponse>> admit(HttpRequestHead head);
    // Answers an admitted request with its body.
    QCoro::Task<ApiResponse> serve(Admission admission, QByteArray body);

    // The route of a method and path: 404 for an unknown path, 405 for a known path
    // with another method.
    static std::variant<Admission::Route, ApiResponse> route(const HttpRequestHead& head);

    const Limits& limits() const { return m_limits; }

private:
    QCoro::Task<ApiResponse> storeSnapshot(Learner learner, QByteArray body);
    QCoro::Task<ApiResponse> readSnapshot(Learner learner, QByteArray query);
    QCoro::Task<ApiResponse> listSnapshots(Learner learner);
    QCoro::Task<ApiResponse> startTutorSession();

    BackendStorage& m_storage;
    const AgentSessionRelay& m_agent;
    RequestRateLimiter& m_rateLimiter;
    const Limits m_limits;
};
