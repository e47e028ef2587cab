/*
 * Carries out the sync subcommands by bridging the synchronous command line to the asynchronous
 * backend services. Each command builds a fresh service from the session and settings and blocks
 * on its task with blockingAwait. push sends every card with the activity events, pull downloads a
 * snapshot and hands it to the store's replaceDeck, and status prints the local configuration
 * before asking the backend for its versions. Known refusals surface as LexorinError with a
 * Russian message; other failures propagate as thrown.
 */
#include "SyncCommands.h"

#include "BackendAPIKeyStore.h"
#include "ServiceWiring.h"
#include "backend/BackendSyncError.h"
#include "common/BlockingAwait.h"
#include "common/InternetDateTime.h"

namespace {

// What a pull says when the backend has nothing to give.
DeckFile snapshotFromBackend(BackendSnapshotService& backend, std::optional<qint64> version)
{
    try {
        return blockingAwait(backend.snapshot(version, {}));
    } catch (const BackendSyncError& error) {
        // Only a 404 rejection gets its own message. With a version it says that version is
        // absent, and without one that nothing is stored yet.
        if (error.kind() == BackendSyncError::Kind::rejected && error.status() == 404) {
            throw LexorinError(version ? QStringLiteral("На backend нет версии %1 колоды").arg(*version)
                                       : QStringLiteral("На backend ещё нет сохранённой колоды"));
        }
        // The bare rethrow keeps the original BackendSyncError type, so any other status or kind
        // reaches the caller unchanged.
        throw;
    }
}

} // namespace

void SyncCommands::push(CardStoring& store, QNetworkAccessManager* session, const LexorinSettings& settings,
                        QTextStream& out)
{
    // The cards are read once, so the printed count is exactly the number that was sent.
    const QList<Card> cards = store.allCards();
    blockingAwait(makeAppBackendSyncService(session, settings)->sync(cards, store.activityEvents(), {}));
    out << QStringLiteral("Синхронизировано карточек: %1\n").arg(cards.size());
}

void SyncCommands::pull(CardStoring& store, QNetworkAccessManager* session, const LexorinSettings& settings,
                        std::optional<qint64> version, bool replace, QTextStream& out)
{
    // Cheap refusal first; the store checks again in the same write that restores.
    const QString hasCards =
        QStringLiteral("В колоде уже есть карточки. Чтобы заменить её снимком с backend, добавьте --replace");
    if (!replace && !store.allCards().isEmpty()) {
        throw LexorinError(hasCards);
    }
    const DeckFile snapshot = snapshotFromBackend(*makeAppBackendSnapshotService(session, settings), version);
    // Passing !replace asks the store to restore only into an empty deck unless --replace was
    // given. A false result gets the same message as the early check.
    if (!store.replaceDeck(snapshot.cards, snapshot.activity, !replace)) {
        throw LexorinError(hasCards);
    }
    out << QStringLiteral("Восстановлено карточек: %1, событий: %2\n")
               .arg(snapshot.cards.size())
               .arg(snapshot.activity.size());
}

void SyncCommands::status(QNetworkAccessManager* session, const LexorinSettings& settings, QTextStream& out)
{
    const std::optional<QUrl> address = settings.backendURL();
    out << QStringLiteral("Адрес backend: %1\n")
               .arg(address ? address->toString() : QStringLiteral("не задан"));
    out << QStringLiteral("Токен: %1\n")
               .arg(BackendAPIKeyStore::load() ? QStringLiteral("сохранён") : QStringLiteral("не задан"));
    // The flush puts the address and token lines on the stream before the network call, which may
    // be slow or throw.
    out.flush();
    const QList<BackendSnapshotVersion> versions =
        blockingAwait(makeAppBackendSnapshotService(session, settings)->versions({}));
    if (versions.isEmpty()) {
        out << QStringLiteral("Версий на backend нет\n");
        return;
    }
    out << QStringLiteral("Версии на backend (новые первыми):\n");
    for (const BackendSnapshotVersion& version : versions) {
        // When InternetDateTime::format gives nothing, the storedAt column is left empty instead
        // of failing the listing.
        out << QStringLiteral("  %1\t%2\tкарточек: %3\tсобытий: %4\n")
                   .arg(version.version)
                   .arg(
                       QString::fromLatin1(InternetDateTime::format(version.storedAt).value_or(QByteArray())))
                   .arg(version.cardCount)
                   .arg(version.eventCount);
    }
}
