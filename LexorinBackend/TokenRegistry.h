#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class DatabaseSession;

// A learner who may call the API.
struct Learner {
    qint64 id = 0;
    QString name;

    friend bool operator==(const Learner&, const Learner&) = default;
};

// One line of `list-users`.
struct LearnerSummary {
    QString name;
    QDateTime createdAt;
    std::optional<QDateTime> revokedAt; // present: the learner has no valid token
    qint64 keptVersions = 0;
    std::optional<QDateTime> lastUploadAt;
};

// Learners and their bearer tokens. A token is 256 random bits, shown once when it is
// issued; only its SHA-256 is stored. Revoking drops the token but keeps the learner's
// snapshots, and adding a revoked learner again issues a new token for the same data.
class TokenRegistry {
public:
    explicit TokenRegistry(DatabaseSession& session);

    // Throws BackendError (learner) for a name that is not allowed or is already active.
    QString addLearner(const QString& name, const QDateTime& now);
    // Throws BackendError (learner) for an unknown or already revoked name.
    void revokeLearner(const QString& name, const QDateTime& now);
    QList<LearnerSummary> learners();

    // The learner whose token this is. The database finds the row by the token's
    // SHA-256 (which tells nothing about any token); the stored and computed digests
    // are then compared in constant time.
    std::optional<Learner> authenticate(QStringView token);

    // Names: 1 to 64 letters, digits and . _ - @
    static bool isValidName(const QString& name);
    static QString newToken();
    static QByteArray digest(QStringView token);
    static bool constantTimeEquals(QByteArrayView left, QByteArrayView right);

private:
    DatabaseSession& m_session;
};
