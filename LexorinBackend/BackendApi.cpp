/*
 * Routes, admits and serves the backend's HTTP requests. admit works on the request head alone.
 * route picks the endpoint by path and method. Body framing, size limits, bearer authentication
 * and the per-learner rate limit are then checked in that order, and any failure becomes an
 * ApiResponse before the body is read. serve runs the admitted route with the body, calling
 * BackendStorage for snapshots and AgentSessionRelay for tutor sessions; storage failures map to
 * 503 and relay failures to 502, 503 or 504.
 */
#include "BackendApi.h"

#include "AgentSessionRelay.h"
#include "BackendError.h"
#include "BackendStorage.h"
#include "RequestRateLimiter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcBackendApi, "lexorin.backend.api")

namespace {

// The challenge says invalid_token only when a token was sent and not accepted; a missing or
// malformed header gets the bare Bearer challenge.
ApiResponse unauthorized(const QString& message, bool invalidToken)
{
    ApiResponse response = ApiResponse::error(401, message);
    response.extraHeaders.append(std::pair<QByteArray, QByteArray>{
        "WWW-Authenticate",
        invalidToken ? QByteArray("Bearer error=\"invalid_token\"") : QByteArray("Bearer")});
    return response;
}

ApiResponse storageUnavailable(const BackendError& error)
{
    // The storage error's own text goes to the log only; the client gets a fixed message.
    qCWarning(lcBackendApi).noquote() << error.description();
    return ApiResponse::error(503,
                              QStringLiteral("the backend's database is not available; try again later"));
}

// "Bearer <token>": the token, or nothing.
std::optional<QString> bearerToken(const HttpRequestHead& head)
{
    const std::optional<QByteArray> authorization = head.value("authorization");
    if (!authorization) {
        return std::nullopt;
    }
    // The scheme is the text before the first space, compared without regard to case: "bearer abc"
    // and "BEARER abc" yield abc, while "Basic abc", a lone "Bearer" with no space, or "Bearer"
    // followed only by spaces yield nothing.
    const qsizetype space = authorization->indexOf(' ');
    if (space < 0 || authorization->left(space).compare("bearer", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QByteArray token = authorization->mid(space + 1).trimmed();
    if (token.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromLatin1(token);
}

ApiResponse methodNotAllowed(const QByteArray& allowed)
{
    ApiResponse response = ApiResponse::error(
        405, QStringLiteral("this address answers %1 only").arg(QString::fromLatin1(allowed)));
    // The Allow field lists the same methods that the message names.
    response.extraHeaders.append(std::pair<QByteArray, QByteArray>{"Allow", allowed});
    return response;
}

} // namespace

BackendApi::BackendApi(BackendStorage& storage, const AgentSessionRelay& agent,
                       RequestRateLimiter& rateLimiter, Limits limits)
    : m_storage(storage), m_agent(agent), m_rateLimiter(rateLimiter), m_limits(limits)
{
}

std::variant<Admission::Route, ApiResponse> BackendApi::route(const HttpRequestHead& head)
{
    const QByteArray path = head.path();
    const QByteArray& method = head.method;
    // The path must match exactly, so a variant such as /health/ falls through to 404.
    if (path == "/health") {
        return method == "GET" ? std::variant<Admission::Route, ApiResponse>(Admission::Route::health)
                               : methodNotAllowed("GET");
    }
    if (path == "/api/v1/snapshot") {
        if (method == "GET" || method == "PUT") {
            return Admission::Route::snapshot;
        }
        return methodNotAllowed("GET, PUT");
    }
    if (path == "/api/v1/snapshots") {
        return method == "GET" ? std::variant<Admission::Route, ApiResponse>(Admission::Route::snapshots)
                               : methodNotAllowed("GET");
    }
    if (path == "/api/v1/tutor/session") {
        return method == "POST" ? std::variant<Admission::Route, ApiResponse>(Admission::Route::tutorSession)
                                : methodNotAllowed("POST");
    }
    return ApiResponse::error(404, QStringLiteral("no such address"));
}

QCoro::Task<std::variant<Admission, ApiResponse>> BackendApi::admit(HttpRequestHead head)
{
    using Result = std::variant<Admission, ApiResponse>;
    // Unknown addresses and wrong methods are answered before any other check, so a 404 or 405
    // needs no token.
    const std::variant<Admission::Route, ApiResponse> routed = route(head);
    if (const ApiResponse* refused = std::get_if<ApiResponse>(&routed)) {
        co_return Result(*refused);
    }
    Admission admission;
    admission.route = std::get<Admission::Route>(routed);

    // Refused on every route, because the size checks below read only contentLength, which a
    // chunked body does not state.
    if (head.chunked) {
        co_return Result(ApiResponse::error(411, QStringLiteral("send the body with a Content-Length")));
    }
    // Only a PUT to the snapshot address gets the snapshot limit; every other body, such as a
    // tutor-session POST, is held to maxOtherBodyBytes.
    const bool upload = admission.route == Admission::Route::snapshot && head.method == "PUT";
    if (head.method == "GET" && head.contentLength > 0) {
        // A body nobody reads would only hold a connection (and its slot) open.
        co_return Result(
            ApiResponse::error(413, QStringLiteral("a GET request takes no body; nothing was read")));
    }
    const qint64 limit = upload ? m_limits.maxSnapshotBytes : m_limits.maxOtherBodyBytes;
    // The limit itself is allowed: with a limit of 1000, Content-Length 1000 passes and 1001 gets
    // 413.
    if (head.contentLength > limit) {
        co_return Result(ApiResponse::error(
            413, QStringLiteral("the body is larger than %1 bytes; nothing was read").arg(limit)));
    }

    // Health skips authentication and the rate limit, so admission.learner is empty for health
    // only.
    if (admission.route != Admission::Route::health) {
        const std::optional<QString> token = bearerToken(head);
        if (!token) {
            co_return Result(unauthorized(QStringLiteral("send \"Authorization: Bearer <token>\""), false));
        }
        std::optional<Learner> learner;
        try {
            // A storage failure while authenticating is answered 503, not 401, so an outage is not
            // reported as a bad token.
            std::optional<Learner> found = co_await m_storage.authenticate(*token);
            learner = std::move(found);
        } catch (const BackendError& error) {
            co_return Result(storageUnavailable(error));
        }
        if (!learner) {
            co_return Result(unauthorized(QStringLiteral("the token is unknown or revoked"), true));
        }
        // Counted per learner id and only after authentication, so requests without a valid token
        // never use up a learner's allowance.
        if (!m_rateLimiter.admit(learner->id)) {
            const auto wait = m_rateLimiter.retryAfter(learner->id);
            ApiResponse tooMany =
                ApiResponse::error(429, QStringLiteral("more than 20 requests a second; slow down"));
            tooMany.extraHeaders.append(std::pair<QByteArray, QByteArray>{
                "Retry-After", QByteArray::number(std::max<qint64>(1, (wait.count() + 999) / 1000))});
            co_return Result(tooMany);
        }
        admission.learner = std::move(learner);
    }
    // Moved last, after every use of the head above.
    admission.head = std::move(head);
    co_return Result(std::move(admission));
}

QCoro::Task<ApiResponse> BackendApi::serve(Admission admission, QByteArray body)
{
    // Expects an Admission produced by admit: every route but health dereferences learner, which
    // admit sets on those routes.
    switch (admission.route) {
    case Admission::Route::health: {
        // Healthy only when the database is: a balancer or a monitor asks this.
        const std::optional<QString> problem = co_await m_storage.problem(m_limits.maxSnapshotBytes);
        // Any problem that storage reports makes the answer 503, with the problem's text in the
        // error field.
        if (problem) {
            qCWarning(lcBackendApi).noquote() << "health:" << *problem;
            co_return ApiResponse::json(503,
                                        QJsonObject{{QStringLiteral("status"), QStringLiteral("unavailable")},
                                                    {QStringLiteral("error"), *problem}});
        }
        co_return ApiResponse::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    }
    case Admission::Route::snapshot:
        if (admission.head.method == "PUT") {
            ApiResponse stored = co_await storeSnapshot(*admission.learner, std::move(body));
            co_return stored;
        } else {
            ApiResponse read = co_await readSnapshot(*admission.learner, admission.head.query());
            co_return read;
        }
    case Admission::Route::snapshots: {
        ApiResponse listed = co_await listSnapshots(*admission.learner);
        co_return listed;
    }
    case Admission::Route::tutorSession: {
        ApiResponse session = co_await startTutorSession();
        co_return session;
    }
    }
    // Reached only when route holds a value outside the four handled above.
    co_return ApiResponse::error(500, QStringLiteral("unknown route"));
}

QCoro::Task<ApiResponse> BackendApi::storeSnapshot(Learner learner, QByteArray body)
{
    BackendStorage::UploadOutcome outcome;
    try {
        BackendStorage::UploadOutcome done = co_await m_storage.upload(learner.id, std::move(body));
        outcome = std::move(done);
    } catch (const BackendError& error) {
        // A learner-kind error during the upload is answered 401 like a revoked token; every other
        // storage error gets 503.
        if (error.kind() == BackendError::Kind::learner) {
            co_return unauthorized(QStringLiteral("the token was revoked"), true);
        }
        co_return storageUnavailable(error);
    }
    // Malformed JSON is 400, well-formed JSON that is not an acceptable snapshot is 422, and
    // success is 204 with no body.
    switch (outcome.check.problem) {
    case SnapshotCheck::Problem::none:
        co_return ApiResponse::noContent();
    case SnapshotCheck::Problem::notJson:
        co_return ApiResponse::error(400, outcome.check.message());
    case SnapshotCheck::Problem::notSnapshot:
    case SnapshotCheck::Problem::breaksRecordRules:
        co_return ApiResponse::error(422, outcome.check.message());
    }
    co_return ApiResponse::error(500, QStringLiteral("unknown check result"));
}

QCoro::Task<ApiResponse> BackendApi::readSnapshot(Learner learner, QByteArray query)
{
    const QUrlQuery parameters(QString::fromLatin1(query));
    const QStringList versions = parameters.allQueryItemValues(QStringLiteral("version"));
    std::optional<qint64> version;
    if (!versions.isEmpty()) {
        bool ok = false;
        const qint64 number = versions.constFirst().toLongLong(&ok);
        // The digit check refuses what toLongLong alone would accept, such as +3; a leading zero
        // still passes, so 03 is read as 3.
        const bool digitsOnly = !versions.constFirst().isEmpty() &&
                                std::all_of(versions.constFirst().cbegin(), versions.constFirst().cend(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
        // Refused when version appears twice, is empty, overflows qint64 (ok false), holds a
        // non-digit, or is 0.
        if (versions.size() != 1 || !ok || !digitsOnly || number <= 0) {
            co_return ApiResponse::error(400, QStringLiteral("version is a whole number from 1"));
        }
        version = number;
    }
    std::optional<QByteArray> body;
    try {
        std::optional<QByteArray> found = co_await m_storage.snapshot(learner.id, version);
        body = std::move(found);
    } catch (const BackendError& error) {
        co_return storageUnavailable(error);
    }
    if (!body) {
        // The 404 text depends on whether a particular version was asked for.
        co_return ApiResponse::error(404, version ? QStringLiteral("version %1 is not kept").arg(*version)
                                                  : QStringLiteral("no snapshot is stored yet"));
    }
    // The stored bytes are sent as they are, labelled as JSON, without being parsed again.
    co_return ApiResponse::rawJson(200, std::move(*body));
}

QCoro::Task<ApiResponse> BackendApi::listSnapshots(Learner learner)
{
    QList<SnapshotVersion> versions;
    try {
        QList<SnapshotVersion> found = co_await m_storage.versions(learner.id);
        versions = std::move(found);
    } catch (const BackendError& error) {
        co_return storageUnavailable(error);
    }
    QJsonArray list;
    for (const SnapshotVersion& version : versions) {
        // Each entry holds the version, storedAt in ISO 8601, and the card and event counts; with
        // no versions the answer is still 200 with an empty list.
        list.append(QJsonObject{
            {QStringLiteral("version"), version.version},
            {QStringLiteral("storedAt"), version.storedAt.toString(Qt::ISODate)},
            {QStringLiteral("cardCount"), version.counts.cards},
            {QStringLiteral("eventCount"), version.counts.events},
        });
    }
    co_return ApiResponse::json(200, QJsonObject{{QStringLiteral("versions"), list}});
}

QCoro::Task<ApiResponse> BackendApi::startTutorSession()
{
    try {
        // A default stop_token can never be stopped, so only the relay's own timeout bounds this
        // request.
        QString signedUrl = co_await m_agent.signedConversationUrl({});
        co_return ApiResponse::json(200, QJsonObject{{QStringLiteral("token"), signedUrl}});
    } catch (const AgentRelayError& error) {
        qCWarning(lcBackendApi).noquote() << error.description();
        switch (error.kind()) {
        case AgentRelayError::Kind::notConfigured:
            co_return ApiResponse::error(503, error.description());
        case AgentRelayError::Kind::unreachable:
            // Only an unreachable service that timed out gets 504; any other network failure gets
            // 502.
            co_return ApiResponse::error(error.timedOut() ? 504 : 502, error.description());
        case AgentRelayError::Kind::rejected:
        case AgentRelayError::Kind::invalidAnswer:
            co_return ApiResponse::error(502, error.description());
        }
    }
    // Reached only when the error's kind is outside the four handled in the switch.
    co_return ApiResponse::error(502, QStringLiteral("the voice-agent service failed"));
}
