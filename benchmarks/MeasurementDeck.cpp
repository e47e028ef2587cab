// A learner's deck for measuring the application (scripts/measure-app): N cards with
// four events each (saved, then three reviews), written in the deck file's own form,
// and the keys to type into the dictionary's search so that every key changes the list.
//
//   measurement_deck N FOLDER   writes FOLDER/cards.json and prints the keys on one
//                               line ('<' stands for Backspace)
#include "store/DeckFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

// Made-up terms of four syllables, unique per card and spread over the alphabet, with
// a Russian-looking translation letter for letter.
const QString consonants = QStringLiteral("bdfgklmnprstvz");
const QString consonantsRussian = QStringLiteral("бдфгклмнпрствз");
const QString vowels = QStringLiteral("aeiou");
const QString vowelsRussian = QStringLiteral("аеиоу");
constexpr qint64 syllableCount = 14 * 5;
constexpr qint64 termCount = syllableCount * syllableCount * syllableCount * syllableCount;

std::pair<QString, QString> term(qint64 index)
{
    // A permutation of the term space (the factor is prime to it), so neighbours differ.
    qint64 value = (index * 7919 + 12345) % termCount;
    QString english;
    QString russian;
    for (int syllable = 0; syllable < 4; ++syllable) {
        const qint64 digit = value % syllableCount;
        value /= syllableCount;
        english += consonants[digit / 5];
        english += vowels[digit % 5];
        russian += consonantsRussian[digit / 5];
        russian += vowelsRussian[digit % 5];
    }
    return {english, russian};
}

DeckFile deckOf(int cardCount, const QDateTime& now)
{
    DeckFile deck;
    const qint64 span = 395LL * 24 * 3600; // created over the last thirteen months
    for (int index = 0; index < cardCount; ++index) {
        const QDateTime created = now.addSecs(-400LL * 24 * 3600 + span * index / std::max(cardCount, 1));
        auto [english, russian] = term(index);
        Card card =
            Card::fresh(english, russian, created,
                        index % 5 == 0 ? QStringList{QStringLiteral("system-design")} : QStringList{});
        deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, created));
        const qint64 age = created.secsTo(now);
        QDateTime reviewed;
        for (int review = 1; review <= 3; ++review) {
            reviewed = created.addSecs(age * review / 4);
            deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::reviewed, reviewed));
        }
        card.updatedAt = reviewed;
        card.repetitions = 3;
        card.intervalDays = index % 30 + 1;
        card.easeFactor = 2.5 - (index % 5) * 0.1;
        // A quarter of the deck is due now, the rest over the next month.
        card.nextReviewAt = index % 4 == 0 ? now.addSecs(-3600) : now.addDays(index % 30 + 1);
        if (index % 10 == 0) {
            card.productiveAttempts = 2;
            card.productiveCorrect = 1;
            card.productivePracticeDays = {reviewed.date().toString(Qt::ISODate)};
            card.lastProductiveAt = reviewed;
            card.bestRecallMilliseconds = 1500 + index % 1000;
        }
        deck.cards.append(std::move(card));
    }
    std::stable_sort(
        deck.activity.begin(), deck.activity.end(),
        [](const ActivityEvent& a, const ActivityEvent& b) { return a.occurredAt < b.occurredAt; });
    return deck;
}

// Keys that type the start of a few terms and erase it again, each key changing how many
// cards hold the search text (English or Russian, case ignored): 20 keys when the deck
// allows, a fixed sequence otherwise (an empty deck has no list to change).
QString searchKeys(const DeckFile& deck)
{
    constexpr int wanted = 20;
    constexpr int longestPrefix = 5;
    QStringList texts;
    for (const Card& card : deck.cards) {
        texts << card.english.toLower() + u'\n' + card.russian.toLower();
    }
    const auto holding = [&texts](const QString& query) {
        return std::count_if(texts.cbegin(), texts.cend(),
                             [&query](const QString& text) { return text.contains(query); });
    };
    QString keys;
    QString usedFirstLetters;
    const qsizetype count = deck.cards.size();
    for (qsizetype step = 0; step < count && keys.size() < wanted; ++step) {
        const QString candidate = deck.cards[(count / 3 + step * 7) % count].english.toLower();
        if (usedFirstLetters.contains(candidate[0])) {
            continue;
        }
        qsizetype previous = count;
        int length = 0;
        while (length < std::min<qsizetype>(longestPrefix, candidate.size())) {
            const qsizetype found = holding(candidate.left(length + 1));
            if (found >= previous) {
                break;
            }
            previous = found;
            ++length;
        }
        if (length < 2) {
            continue;
        }
        const int take = int(std::min<qsizetype>(length, (wanted - keys.size()) / 2));
        keys += candidate.left(take) + QString(take, u'<');
        usedFirstLetters += candidate[0];
    }
    return keys.size() == wanted ? keys : QStringLiteral("aeiou<<<<<aeiou<<<<<");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    const int cardCount = arguments.size() == 3 ? arguments[1].toInt(&ok) : -1;
    if (!ok || cardCount < 0) {
        std::fputs("usage: measurement_deck CARD_COUNT FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(arguments[2]);
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const DeckFile deck = deckOf(cardCount, now);
    QFile file(folder.filePath(QStringLiteral("cards.json")));
    if (!folder.mkpath(QStringLiteral(".")) || !file.open(QIODevice::WriteOnly) ||
        file.write(encodeDeckFile(deck)) < 0 || !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    std::printf("%s\n", qPrintable(searchKeys(deck)));
    return 0;
}
