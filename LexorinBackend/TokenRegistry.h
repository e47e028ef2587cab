#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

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

    // Names are kept in their canonical form (canonicalName), and a name that is another's
    // canonical form ("ANNA" for "anna") is that learner. Throws BackendError (learner) for
    // a name that is not allowed or is already active.
    QString addLearner(const QString& name, const QDateTime& now);
    // The learner by canonical name, or by the name exactly as stored (names kept before
    // names were made canonical). Throws BackendError (learner) for an unknown or already
    // revoked name.
    void revokeLearner(const QString& name, const QDateTime& now);
    // The learner and every snapshot of theirs, for good (by canonical or stored name, as
    // revokeLearner). Returns the number of snapshots deleted. Throws BackendError
    // (learner) for an unknown name.
    qint64 deleteLearner(const QString& name);
    QList<LearnerSummary> learners();

    // The learner whose token this is. The database finds the row by the token's
    // SHA-256 (which tells nothing about any token); the stored and computed digests
    // are then compared in constant time.
    std::optional<Learner> authenticate(QStringView token);

    // A learner name as it is kept: compatibility-normalised (NFKC: "ａｎｎａ" is "anna") and
    // case-folded ("ANNA" is "anna"); 1 to 64 letters, digits and . _ - @, at least one
    // letter or digit, and the letters of one script ("аnna" with a Cyrillic а is refused:
    // it would pass for "anna"). Nothing for a name that is not allowed.
    static std::optional<QString> canonicalName(const QString& name);
    static bool isValidName(const QString& name) { return canonicalName(name).has_value(); }
    static QString newToken();
    static QByteArray digest(QStringView token);
    static bool constantTimeEquals(QByteArrayView left, QByteArrayView right);

private:
    // The id and the stored name of the learner `name` names, if any.
    std::optional<std::pair<qint64, QString>> findLearner(const QString& name);

    DatabaseSession& m_session;
};
