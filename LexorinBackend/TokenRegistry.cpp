#include "TokenRegistry.h"

#include "BackendError.h"
#include "DatabaseSession.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace {

QString storedTime(const QDateTime& instant)
{
    return instant.toUTC().toString(Qt::ISODate);
}

std::optional<QDateTime> readTime(const QVariant& value)
{
    if (value.isNull()) {
        return std::nullopt;
    }
    QDateTime instant = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!instant.isValid()) {
        return std::nullopt;
    }
    return instant.toUTC();
}

// Tokens are "lxb_" and 43 base64url characters; anything else is not looked up.
bool looksLikeToken(QStringView token)
{
    static const QRegularExpression shape(QStringLiteral("^lxb_[A-Za-z0-9_-]{43}$"));
    return shape.match(token).hasMatch();
}

} // namespace

TokenRegistry::TokenRegistry(DatabaseSession& session) : m_session(session) {}

std::optional<QString> TokenRegistry::canonicalName(const QString& name)
{
    static const QRegularExpression shape(QStringLiteral("^[\\p{L}\\p{N}._@-]{1,64}$"));
    const QString canonical = name.normalized(QString::NormalizationForm_KC).toCaseFolded();
    if (!shape.match(canonical).hasMatch()) {
        return std::nullopt;
    }
    std::optional<QChar::Script> script;
    bool letterOrDigit = false;
    for (const char32_t codePoint : canonical.toUcs4()) {
        letterOrDigit = letterOrDigit || QChar::isLetterOrNumber(codePoint);
        if (!QChar::isLetter(codePoint)) {
            continue;
        }
        const QChar::Script own = QChar::script(codePoint);
        if (own == QChar::Script_Common || own == QChar::Script_Inherited) {
            continue;
        }
        if (script && *script != own) {
            return std::nullopt; // mixed scripts: a look-alike of another name
        }
        script = own;
    }
    if (!letterOrDigit) {
        return std::nullopt; // only punctuation ("-" is also the log's mark for no learner)
    }
    return canonical;
}

std::optional<std::pair<qint64, QString>> TokenRegistry::findLearner(const QString& name)
{
    const std::optional<QString> canonical = canonicalName(name);
    QSqlQuery all = m_session.run("looking up the learner", QStringLiteral("SELECT id, name FROM learners"));
    std::optional<std::pair<qint64, QString>> found;
    while (all.next()) {
        const QString stored = all.value(1).toString();
        // The stored name exactly first: names kept before they were made canonical.
        if (stored == name || (canonical && canonicalName(stored) == canonical && !found)) {
            found = std::pair{all.value(0).toLongLong(), stored};
            if (stored == name) {
                break;
            }
        }
    }
    all.finish();
    return found;
}

QString TokenRegistry::newToken()
{
    std::array<quint32, 8> words{}; // 256 bits from the system's secure source
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof words);
    return QStringLiteral("lxb_") + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                                       QByteArray::OmitTrailingEquals));
}

QByteArray TokenRegistry::digest(QStringView token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

bool TokenRegistry::constantTimeEquals(QByteArrayView left, QByteArrayView right)
{
    if (left.size() != right.size()) {
        return false; // digests all have one length, so this says nothing secret
    }
    unsigned char difference = 0;
    for (qsizetype index = 0; index < left.size(); ++index) {
        difference |= static_cast<unsigned char>(left[index] ^ right[index]);
    }
    // Read through a volatile so the loop cannot be cut short by the optimiser.
    volatile unsigned char result = difference;
    return result == 0;
}

QString TokenRegistry::addLearner(const QString& name, const QDateTime& now)
{
    const std::optional<QString> canonical = canonicalName(name);
    if (!canonical) {
        throw BackendError(
            BackendError::Kind::learner,
            QStringLiteral("\"%1\" is not a learner name: use 1 to 64 letters, digits and . _ - @, "
                           "at least one letter or digit, and letters of one script")
                .arg(name));
    }
    const QString token = newToken();
    DatabaseSession::WriteTransaction transaction(m_session);
    if (const std::optional<std::pair<qint64, QString>> existing = findLearner(*canonical)) {
        const auto& [id, stored] = *existing;
        QSqlQuery active = m_session.run(
            "looking up the learner", QStringLiteral("SELECT token_sha256 FROM learners WHERE id = ?"), {id});
        const bool hasToken = active.next() && !active.value(0).isNull();
        active.finish();
        if (hasToken) {
            throw BackendError(
                BackendError::Kind::learner,
                QStringLiteral("learner %1 already has a token; revoke-user %1 first to issue a "
                               "new one (the snapshots are kept)")
                    .arg(stored));
        }
        m_session.run("issuing a new token",
                      QStringLiteral("UPDATE learners SET token_sha256 = ?, revoked_at = NULL WHERE id = ?"),
                      {digest(token), id});
    } else {
        m_session.run(
            "adding the learner",
            QStringLiteral("INSERT INTO learners (name, token_sha256, created_at) VALUES (?, ?, ?)"),
            {*canonical, digest(token), storedTime(now)});
    }
    transaction.commit();
    return token;
}

void TokenRegistry::revokeLearner(const QString& name, const QDateTime& now)
{
    DatabaseSession::WriteTransaction transaction(m_session);
    const std::optional<std::pair<qint64, QString>> learner = findLearner(name);
    int changed = 0;
    if (learner) {
        QSqlQuery revoked =
            m_session.run("revoking the token",
                          QStringLiteral("UPDATE learners SET token_sha256 = NULL, revoked_at = ? "
                                         "WHERE id = ? AND token_sha256 IS NOT NULL"),
                          {storedTime(now), learner->first});
        changed = revoked.numRowsAffected();
        revoked.finish();
    }
    if (changed != 1) {
        throw BackendError(BackendError::Kind::learner,
                           QStringLiteral("no learner %1 with a valid token").arg(name));
    }
    transaction.commit();
}

qint64 TokenRegistry::deleteLearner(const QString& name)
{
    DatabaseSession::WriteTransaction transaction(m_session);
    const std::optional<std::pair<qint64, QString>> learner = findLearner(name);
    if (!learner) {
        throw BackendError(BackendError::Kind::learner, QStringLiteral("no learner %1").arg(name));
    }
    QSqlQuery snapshots =
        m_session.run("deleting the snapshots", QStringLiteral("DELETE FROM snapshots WHERE learner_id = ?"),
                      {learner->first});
    const qint64 deleted = snapshots.numRowsAffected();
    snapshots.finish();
    m_session
        .run("deleting the learner", QStringLiteral("DELETE FROM learners WHERE id = ?"), {learner->first})
        .finish();
    transaction.commit();
    return deleted;
}

QList<LearnerSummary> TokenRegistry::learners()
{
    QSqlQuery query = m_session.run(
        "listing the learners",
        QStringLiteral("SELECT l.name, l.created_at, l.revoked_at, COUNT(s.version), MAX(s.stored_at) "
                       "FROM learners l LEFT JOIN snapshots s ON s.learner_id = l.id "
                       "GROUP BY l.id, l.name, l.created_at, l.revoked_at ORDER BY l.name"));
    QList<LearnerSummary> summaries;
    while (query.next()) {
        LearnerSummary summary;
        summary.name = query.value(0).toString();
        summary.createdAt = readTime(query.value(1)).value_or(QDateTime());
        summary.revokedAt = readTime(query.value(2));
        summary.keptVersions = query.value(3).toLongLong();
        summary.lastUploadAt = readTime(query.value(4));
        summaries.append(summary);
    }
    return summaries;
}

std::optional<Learner> TokenRegistry::authenticate(QStringView token)
{
    if (!looksLikeToken(token)) {
        return std::nullopt;
    }
    const QByteArray computed = digest(token);
    QSqlQuery query = m_session.run("checking a token",
                                    QStringLiteral("SELECT id, name, token_sha256 FROM learners "
                                                   "WHERE token_sha256 = ?"),
                                    {computed});
    if (!query.next() || !constantTimeEquals(query.value(2).toByteArray(), computed)) {
        return std::nullopt;
    }
    return Learner{query.value(0).toLongLong(), query.value(1).toString()};
}
