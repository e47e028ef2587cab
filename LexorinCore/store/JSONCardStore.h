#pragma once

#include "CardStoring.h"
#include "DeckFile.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <optional>

// The deck kept in one JSON file and nowhere else: every operation reads the whole
// file and every change rewrites it atomically, so the file is the one truth.
//
// Operations of one store are serialised by a mutex; changes are also serialised
// between processes (the application and the command-line tool) by a lock file
// beside the deck. A file that cannot be read is never overwritten.
class JSONCardStore final : public CardStoring {
public:
    // `timeZone` fixes the learner's calendar (tests); by default the system's
    // current zone is read at every operation.
    explicit JSONCardStore(QString filePath, std::optional<QTimeZone> timeZone = std::nullopt);

    // The deck file named by LEXORIN_DATA_DIRECTORY when that is not blank, else
    // "Lexorin/cards.json" in the user's data folder. Throws FileSystemError when the
    // system names no data folder.
    static QString defaultFilePath(const QProcessEnvironment& environment);
    static std::shared_ptr<JSONCardStore> defaultStore(const QProcessEnvironment& environment);

    const QString& filePath() const { return m_filePath; }

    QList<Card> allCards() override;
    QList<ActivityEvent> activityEvents() override;
    SaveOutcome upsert(const QString& english, const QString& russian, const QDateTime& now) override;
    Card updateTranslation(const QUuid& id, const QString& russian, const QDateTime& now) override;
    RecommendedDeckImportOutcome importRecommendedDeck(const QList<RecommendedVocabularyEntry>& entries,
                                                       const QString& deckID, const QDateTime& now) override;
    Card review(const QUuid& id, ReviewRating rating, const QDateTime& now) override;
    Card recordProductiveRecall(const QUuid& id, bool correct, bool usedHint, std::optional<qint64> elapsedMilliseconds,
                                const QDateTime& now) override;
    Card recordContextUse(const QUuid& id, const QDateTime& now) override;
    void deleteCard(const QUuid& id) override;
    DeletionSnapshot deleteCards(const QSet<QUuid>& ids) override;
    DeletionSnapshot deleteDeck(const QString& deckID) override;
    void restore(const DeletionSnapshot& snapshot) override;

private:
    class Change;

    DeckFile readDeck();
    void writeDeck(const DeckFile& deck);
    QTimeZone timeZone() const;
    // The stored card with this identity; throws cardNotFound.
    static Card& cardWithID(DeckFile& deck, const QUuid& id);
    // Changes one card found by identity and returns it as stored.
    template <typename Mutation> Card changeCard(const QUuid& id, Mutation mutate);

    QString m_filePath;
    std::optional<QTimeZone> m_timeZone;
    std::mutex m_mutex;
    // Kept between operations (under the mutex) so that reading and writing a large
    // deck reuse their memory instead of faulting in fresh pages every time.
    QByteArray m_readBuffer;
    QByteArray m_writeBuffer;
};
