/*
 * Tests the deck file format: encodeDeckFile and decodeDeckFile on the current object form and the
 * older array form, DeckFileText's rewriting of a deck from its previous text, and the JSON
 * readers of recommended topics and vocabulary. The helpers build one reference card and one event
 * as JSON objects, wrap them in a version-4 deck, and derive malformed variants by changing or
 * removing single keys with `with`, or by splicing raw text where a repeated key must be spelled.
 * Decoding is expected to reject a bad file whole, returning no deck, while encoding throws
 * DeckFileEncodingError for values it cannot write. Two tests measure decoder memory: one checks
 * the per-thread buffers, the other peak resident memory through /proc.
 */
#include "store/DeckFile.h"
#include "store/RecommendedDeckTopic.h"
#include "store/RecommendedVocabularyEntry.h"

#include "store/DeckFileText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Fixed identities for the sample card and its event; cardObject and eventObject spell the same
// values in upper case, the form the writer is expected to use.
const QUuid cardID = QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);
const QUuid eventID = QUuid::fromString(u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_qs);

// Builds a UTC instant; milliseconds default to zero, so instants made here already match the
// whole-second form that is written.
QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int millisecond = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC);
}

// The card that decoding cardObject must give; the tests compare decoded cards against it key for
// key.
Card sampleCard()
{
    Card card = Card::fresh(u"apple"_qs, u"яблоко"_qs, utc(2025, 3, 1, 8, 15));
    card.id = cardID;
    return card;
}

// The nine required keys of a card, valued as sampleCard would be written, so each malformed row
// can change exactly one of them.
QJsonObject cardObject()
{
    return QJsonObject{
        {u"id"_qs, u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs},
        {u"english"_qs, u"apple"_qs},
        {u"russian"_qs, u"яблоко"_qs},
        {u"createdAt"_qs, u"2025-03-01T08:15:00Z"_qs},
        {u"updatedAt"_qs, u"2025-03-01T08:15:00Z"_qs},
        {u"nextReviewAt"_qs, u"2025-03-01T08:15:00Z"_qs},
        {u"intervalDays"_qs, 0},
        {u"repetitions"_qs, 0},
        {u"easeFactor"_qs, 2.5},
    };
}

// A "saved" event for the sample card at its creation instant, in the written form.
QJsonObject eventObject()
{
    return QJsonObject{
        {u"id"_qs, u"7C9E6679-7425-40DE-944B-E07FC1F90AE7"_qs},
        {u"cardID"_qs, u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs},
        {u"kind"_qs, u"saved"_qs},
        {u"occurredAt"_qs, u"2025-03-01T08:15:00Z"_qs},
    };
}

// A deck of version 4 holding one card and one event; the defaults let a row replace just the card
// or just the event.
QJsonObject deckObject(const QJsonObject& card = cardObject(), const QJsonObject& event = eventObject())
{
    return QJsonObject{
        {u"version"_qs, 4}, {u"cards"_qs, QJsonArray{card}}, {u"activity"_qs, QJsonArray{event}}};
}

// Indented text, as QJsonDocument writes it by default.
QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// Text without whitespace, so it starts with "{" directly; withMembersFirst relies on that to
// splice after the brace.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The object's text with `members` written first, before its own: the way to spell a
// repeated key, which no JSON library writes.
QByteArray withMembersFirst(const QJsonObject& object, const QByteArray& members)
{
    // For object {"a":1} and members "a":2 the result is {"a":2,"a":1}; mid(1) drops the object's
    // own opening brace.
    return "{" + members + "," + compact(object).mid(1);
}

// The deck's text with `card` (finished JSON text) as its only card.
QByteArray deckWithCardText(const QByteArray& card)
{
    // The card text is pasted in unchanged, so a repeated key inside it reaches the decoder; the
    // activity stays empty.
    return R"({"activity":[],"cards":[)" + card + R"(],"version":4})";
}

// The growth of the process's peak resident memory while `work` runs, in bytes;
// nothing where the system cannot reset the peak.
std::optional<qint64> peakMemoryGrowth(const std::function<void()>& work)
{
    // Finds a line such as "VmHWM:   5120 kB" and returns 5120 * 1024 = 5242880 bytes; -1 when the
    // file cannot be opened or has no such line.
    const auto statusValue = [](const QByteArray& name) {
        QFile status(u"/proc/self/status"_qs);
        if (!status.open(QIODevice::ReadOnly)) {
            return qint64(-1);
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name + ':')) {
                return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
            }
        }
        return qint64(-1);
    };
    // Writing to this file is what resets the peak; any failure to open, write the single byte or
    // flush means no measurement.
    QFile clearRefs(u"/proc/self/clear_refs"_qs);
    // "5" sets the peak back to the current size.
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1 || !clearRefs.flush()) {
        return std::nullopt;
    }
    // Read after the reset, so the peak here equals the size at this moment and the difference
    // counts only what `work` added.
    const qint64 before = statusValue("VmHWM");
    work();
    const qint64 peak = statusValue("VmHWM");
    // A failed read of either value gives no result rather than a growth computed from -1.
    if (before < 0 || peak < 0) {
        return std::nullopt;
    }
    return peak - before;
}

// Returns a changed copy; an Undefined value removes the key, which is how the rows below express
// a missing key.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    return object;
}

// A deck of five cards with two events each, as reading its file gives it.
DeckFile fiveCardDeck()
{
    // Cards 0, 2 and 4 are in "food"; each card gets a saved event, then a reviewed one a day
    // later, so the activity holds ten events in card order.
    DeckFile deck;
    for (int i = 0; i < 5; ++i) {
        Card card = Card::fresh(u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i), utc(2025, 3, 1 + i, 8, 0));
        card.deckIDs = i % 2 == 0 ? QStringList{u"food"_qs} : QStringList{};
        deck.cards.append(card);
        deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt));
        deck.activity.append(
            ActivityEvent::make(card.id, ActivityEvent::Kind::reviewed, card.createdAt.addDays(1)));
    }
    // Passing the deck through its text makes it exactly what reading gives, so later comparisons
    // against decoded decks can hold.
    return *decodeDeckFile(encodeDeckFile(deck));
}

using DeckEdit = std::function<void(DeckFile&)>;

} // namespace

// Lets a QTest data column hold a DeckEdit.
Q_DECLARE_METATYPE(DeckEdit)

class DeckFileTest : public QObject {
    Q_OBJECT

private slots:
    void writesTheExactFormWithSortedKeys()
    {
        Card card = sampleCard();
        card.deckIDs = {u"food"_qs, u"travel"_qs};
        card.productiveAttempts = 3;
        card.productiveCorrect = 2;
        card.contextUses = 1;
        card.productivePracticeDays = {u"2025-03-02"_qs};
        card.lastProductiveAt = utc(2025, 3, 2, 9, 0);
        card.bestRecallMilliseconds = 850;
        card.english = u"say \"hi\"\t\\"_qs;
        // Version 7 shows the written version does not follow the deck's own.
        const DeckFile deck{
            7,
            {card},
            {ActivityEvent{eventID, cardID, ActivityEvent::Kind::reviewed, utc(2025, 3, 2, 9, 0)}}};

        // Indented, keys sorted at every level, upper-case identities, whole-second UTC
        // instants, optional keys present because they carry information.
        QFile expected(QStringLiteral(DECK_FILE_TEST_DATA "/full-deck.json"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QByteArray expectedText = expected.readAll();
        // Compared as strings so a failure prints readable text rather than bytes.
        QCOMPARE(QString::fromUtf8(encodeDeckFile(deck)), QString::fromUtf8(expectedText));

        // Read back, it is the same deck (the version is always written as 4).
        DeckFile written = deck;
        // Only the version is expected to change on the way back.
        written.version = 4;
        QCOMPARE(decodeDeckFile(encodeDeckFile(deck)), std::optional(written));
    }

    void freshCardWritesOnlyTheNineRequiredKeys()
    {
        const Card card = sampleCard();
        const QByteArray text = encodeDeckFile(DeckFile{4, {card}, {}});
        const QJsonObject written =
            QJsonDocument::fromJson(text).object()[u"cards"_qs].toArray().first().toObject();
        // keys() is sorted on both sides, so this checks the exact set: none of the optional keys
        // of a fresh card appear.
        QCOMPARE(written.keys(), cardObject().keys());
        QCOMPARE(decodeDeckFile(text)->cards, QList<Card>{card});
    }

    void fractionOfASecondIsDroppedOnWriting()
    {
        Card card = sampleCard();
        // 750 ms past the second, to see it truncated to 10:00:00.
        card.createdAt = utc(2025, 3, 1, 10, 0, 0, 750);
        const QByteArray text = encodeDeckFile(DeckFile{4, {card}, {}});
        QVERIFY(text.contains("\"createdAt\": \"2025-03-01T10:00:00Z\""));
        const Card read = decodeDeckFile(text)->cards.first();
        QCOMPARE(read.createdAt, utc(2025, 3, 1, 10, 0));
        // The read card differs from the original, showing the fraction is really lost and not
        // merely ignored by the comparison.
        QVERIFY(read != card);
    }

    void textsSurviveEscaping()
    {
        Card card = sampleCard();
        // A line break, carriage return, control characters at both ends of the escaped range, a
        // slash, a character outside the basic plane and an accented letter.
        card.english = u"line\nbreak \r \u0001 \u001f / \U0001F600 café"_qs;
        card.russian = u"ёлка \"в кавычках\""_qs;
        QCOMPARE(decodeDeckFile(encodeDeckFile(DeckFile{4, {card}, {}}))->cards.first(), card);
    }

    void missingOrNullOptionalKeysTakeDefaults()
    {
        // Every one of the seven optional keys set to null; decoding must treat null the same as
        // absent.
        const QJsonObject nulls =
            with(with(with(with(with(with(with(cardObject(), u"deckIDs"_qs, QJsonValue::Null),
                                          u"productiveAttempts"_qs, QJsonValue::Null),
                                     u"productiveCorrect"_qs, QJsonValue::Null),
                                u"contextUses"_qs, QJsonValue::Null),
                           u"productivePracticeDays"_qs, QJsonValue::Null),
                      u"lastProductiveAt"_qs, QJsonValue::Null),
                 u"bestRecallMilliseconds"_qs, QJsonValue::Null);
        // Both the bare card and the all-null card must decode to sampleCard.
        for (const QJsonObject& card : {cardObject(), nulls}) {
            const std::optional<DeckFile> deck = decodeDeckFile(bytes(deckObject(card)));
            QVERIFY(deck);
            QCOMPARE(deck->cards, QList<Card>{sampleCard()});
        }
    }

    void readsLowerCaseIdentitiesUnknownKeysAndOtherVersions()
    {
        // A lower-case identity must read as the same identity, and unknown keys in the card and
        // at the top are ignored.
        QJsonObject card = with(cardObject(), u"id"_qs, u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);
        card = with(card, u"futureField"_qs, QJsonArray{1, 2});
        const QJsonObject deck = with(with(deckObject(card), u"version"_qs, 7), u"comment"_qs, u"hi"_qs);
        const std::optional<DeckFile> read = decodeDeckFile(bytes(deck));
        QVERIFY(read);
        QCOMPARE(read->version, 7);
        QCOMPARE(read->cards, QList<Card>{sampleCard()});
        QCOMPARE(read->activity.first().id, eventID);
        // The version read (7) is kept in the deck, but writing it back uses 4.
        QVERIFY(encodeDeckFile(*read).contains("\"version\": 4"));
    }

    void readsTheOlderArrayForm()
    {
        Card second = sampleCard();
        second.id = QUuid::createUuid();
        second.english = u"pear"_qs;
        second.createdAt = utc(2025, 4, 1, 12, 0);
        // encodeCards writes the older form, a bare array of cards; reading it synthesises one
        // saved event per card whose event identity is the card's own, at its creation instant.
        const std::optional<DeckFile> deck = decodeDeckFile(encodeCards({sampleCard(), second}));
        QVERIFY(deck);
        QCOMPARE(deck->cards, (QList<Card>{sampleCard(), second}));
        QCOMPARE(deck->activity, (QList<ActivityEvent>{
                                     {cardID, cardID, ActivityEvent::Kind::saved, sampleCard().createdAt},
                                     {second.id, second.id, ActivityEvent::Kind::saved, second.createdAt}}));

        // An empty array is a valid, empty older-form deck.
        const std::optional<DeckFile> empty = decodeDeckFile("[]");
        QVERIFY(empty);
        QVERIFY(empty->cards.isEmpty() && empty->activity.isEmpty());
    }

    void malformedFilesAreRejectedWhole_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Passed to `with`, this removes the key.
        const QJsonValue missing = QJsonValue::Undefined;
        const QJsonObject card = cardObject();
        const QJsonObject event = eventObject();
        const auto deckWithCard = [](const QJsonObject& c) {
            return bytes(deckObject(c));
        };
        const auto deckWithEvent = [](const QJsonObject& e) {
            return bytes(deckObject(cardObject(), e));
        };

        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("cards: none");
        // Drops the last ten bytes, cutting the closing brackets.
        QTest::newRow("truncated") << bytes(deckObject()).chopped(10);
        QTest::newRow("a string") << QByteArray("\"deck\"");
        QTest::newRow("no activity") << bytes(with(deckObject(), u"activity"_qs, missing));
        QTest::newRow("no version") << bytes(with(deckObject(), u"version"_qs, missing));
        QTest::newRow("no cards") << bytes(with(deckObject(), u"cards"_qs, missing));
        QTest::newRow("version as text") << bytes(with(deckObject(), u"version"_qs, u"4"_qs));
        QTest::newRow("null activity") << bytes(with(deckObject(), u"activity"_qs, QJsonValue::Null));
        // One row per required card key, each removed in turn.
        for (const QString& key : cardObject().keys()) {
            QTest::addRow("card without %s", qPrintable(key)) << deckWithCard(with(card, key, missing));
        }
        QTest::newRow("null english") << deckWithCard(with(card, u"english"_qs, QJsonValue::Null));
        QTest::newRow("english as number") << deckWithCard(with(card, u"english"_qs, 5));
        // Whole-number fields must not accept 1.5, even though JSON has one number type.
        QTest::newRow("fractional interval") << deckWithCard(with(card, u"intervalDays"_qs, 1.5));
        QTest::newRow("repetitions as text") << deckWithCard(with(card, u"repetitions"_qs, u"1"_qs));
        QTest::newRow("ease as text") << deckWithCard(with(card, u"easeFactor"_qs, u"2.5"_qs));
        QTest::newRow("deck ids as text") << deckWithCard(with(card, u"deckIDs"_qs, u"food"_qs));
        QTest::newRow("deck id as number") << deckWithCard(with(card, u"deckIDs"_qs, QJsonArray{1}));
        QTest::newRow("practice day as number")
            << deckWithCard(with(card, u"productivePracticeDays"_qs, QJsonArray{1}));
        QTest::newRow("attempts as bool") << deckWithCard(with(card, u"productiveAttempts"_qs, true));
        QTest::newRow("best time fractional") << deckWithCard(with(card, u"bestRecallMilliseconds"_qs, 1.25));
        // An identity must be complete and unbraced to be read.
        QTest::newRow("short identity") << deckWithCard(with(card, u"id"_qs, u"0F8FAD5B-D9CB-469F-A165"_qs));
        QTest::newRow("braced identity")
            << deckWithCard(with(card, u"id"_qs, u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"_qs));
        // Instants must be whole-second UTC with a Z; a fraction, an offset or a number is
        // rejected.
        QTest::newRow("date with fraction")
            << deckWithCard(with(card, u"createdAt"_qs, u"2025-03-01T08:15:00.000Z"_qs));
        QTest::newRow("date with offset")
            << deckWithCard(with(card, u"updatedAt"_qs, u"2025-03-01T08:15:00+01:00"_qs));
        QTest::newRow("date as number") << deckWithCard(with(card, u"nextReviewAt"_qs, 1740816900));
        QTest::newRow("last practice not a date")
            << deckWithCard(with(card, u"lastProductiveAt"_qs, u"yesterday"_qs));
        // Event kinds are matched exactly, including letter case.
        QTest::newRow("unknown event kind") << deckWithEvent(with(event, u"kind"_qs, u"deleted"_qs));
        QTest::newRow("event kind upper case") << deckWithEvent(with(event, u"kind"_qs, u"Saved"_qs));
        for (const QString& key : eventObject().keys()) {
            QTest::addRow("event without %s", qPrintable(key)) << deckWithEvent(with(event, key, missing));
        }
        QTest::newRow("card not an object") << bytes(with(deckObject(), u"cards"_qs, QJsonArray{1}));
        // One broken card makes the whole older-form file unreadable, not just that card.
        QTest::newRow("older form with a broken card")
            << QJsonDocument(QJsonArray{cardObject(), with(card, u"russian"_qs, missing)}).toJson();
        // One extra closing brace after a complete deck.
        QTest::newRow("trailing garbage") << bytes(deckObject()) + "}";
        // The byte 0xFF never occurs in valid UTF-8.
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"english\": \"\xff\"}]");

        // One identity is one card: two would be changed, deleted and counted as one.
        const QJsonObject twin = with(card, u"english"_qs, u"pear"_qs);
        QTest::newRow("two cards with one identity")
            << bytes(with(deckObject(), u"cards"_qs, QJsonArray{card, twin}));
        // Identities are compared without regard to letter case, matching how a lower-case
        // identity reads.
        QTest::newRow("one identity in two letter cases")
            << bytes(with(deckObject(), u"cards"_qs,
                          QJsonArray{card, with(twin, u"id"_qs, card[u"id"_qs].toString().toLower())}));
        QTest::newRow("two cards with one identity, older form")
            << QJsonDocument(QJsonArray{card, twin}).toJson();

        // Every key once, at every level, known to the format or not.
        QTest::newRow("cards twice") << withMembersFirst(deckObject(), R"("cards":[])");
        QTest::newRow("activity twice") << withMembersFirst(deckObject(), R"("activity":[])");
        QTest::newRow("version twice") << withMembersFirst(deckObject(), R"("version":4)");
        QTest::newRow("english twice") << deckWithCardText(withMembersFirst(card, R"("english":"pear")"));
        QTest::newRow("an optional key twice") << deckWithCardText(
            withMembersFirst(with(card, u"deckIDs"_qs, QJsonArray{u"food"_qs}), R"("deckIDs":null)"));
        // The escaped spelling names the same key as "id", so the decoder must compare keys after
        // unescaping.
        QTest::newRow("a key twice, once escaped") << deckWithCardText(
            withMembersFirst(card, R"("\u0069d":"7C9E6679-7425-40DE-944B-E07FC1F90AE7")"));
        QTest::newRow("kind twice in an event") << R"({"activity":[)" +
                                                       withMembersFirst(event, R"("kind":"reviewed")") +
                                                       R"(],"cards":[)" + compact(card) + R"(],"version":4})";
        QTest::newRow("an unknown key twice at the top")
            << withMembersFirst(with(deckObject(), u"comment"_qs, u"a"_qs), R"("comment":"b")");
        QTest::newRow("an unknown key twice in a card")
            << deckWithCardText(withMembersFirst(with(card, u"note"_qs, u"a"_qs), R"("note":"b")"));
        QTest::newRow("an unknown key twice in an event")
            << R"({"activity":[)" + withMembersFirst(with(event, u"note"_qs, 1), R"("note":2)") +
                   R"(],"cards":[)" + compact(card) + R"(],"version":4})";
        // Repeated keys are rejected even inside members the format does not know, at any depth.
        QTest::newRow("a key twice inside an unknown member")
            << deckWithCardText(withMembersFirst(card, R"("future":{"a":1,"a":2})"));
        QTest::newRow("a key twice deep inside an unknown member")
            << withMembersFirst(deckObject(), R"("future":[1,[{"b":{"a":[],"c":0,"a":{}}}]])");

        // Only one byte-order mark, and only at the very start.
        QTest::newRow("two byte-order marks") << "\xEF\xBB\xBF\xEF\xBB\xBF" + bytes(deckObject());
        QTest::newRow("a byte-order mark after a space") << " \xEF\xBB\xBF" + bytes(deckObject());
    }

    void malformedFilesAreRejectedWhole()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!decodeDeckFile(text));
    }

    void keysOnceEachAreReadWhateverTheirShape()
    {
        // The texts the repeated-key rows above are made from, each key once: read.
        const QJsonObject card = cardObject();
        // Each text is a repeated-key row above with the second key renamed, so every key appears
        // once; the last uses an escaped key that is not "id".
        const QByteArray texts[] = {
            withMembersFirst(with(deckObject(), u"comment"_qs, u"a"_qs), R"("remark":"b")"),
            deckWithCardText(withMembersFirst(with(card, u"note"_qs, u"a"_qs), R"("future":{"a":1,"b":2})")),
            withMembersFirst(deckObject(), R"("future":[1,[{"b":{"a":[],"c":0,"d":{"a":{}}}}]])"),
            deckWithCardText(withMembersFirst(card, R"("\u0069dentity":"x")")),
        };
        for (const QByteArray& text : texts) {
            const std::optional<DeckFile> deck = decodeDeckFile(text);
            QVERIFY2(deck, text.constData());
            QCOMPARE(deck->cards, QList<Card>{sampleCard()});
        }
        // Repeated events are two entries of the log (it only counts), not a malformed file.
        const QByteArray event = compact(eventObject());
        const std::optional<DeckFile> twice =
            decodeDeckFile(R"({"activity":[)" + event + "," + event + R"(],"cards":[],"version":4})");
        QVERIFY(twice);
        QCOMPARE(twice->activity.size(), 2);
    }

    void aByteOrderMarkIsDropped_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("current form") << bytes(deckObject());
        QTest::newRow("older form") << QJsonDocument(QJsonArray{cardObject()}).toJson();
        // The empty older form checks that a mark followed by "[]" still reads.
        QTest::newRow("older form, empty") << QByteArray("[]");
    }

    void aByteOrderMarkIsDropped()
    {
        QFETCH(QByteArray, text);
        const std::optional<DeckFile> withoutMark = decodeDeckFile(text);
        QVERIFY(withoutMark);
        // With the mark prefixed, the result must equal the unmarked read exactly.
        QCOMPARE(decodeDeckFile("\xEF\xBB\xBF" + text), withoutMark);
    }

    // A server frees what a large upload made the thread keep; the next read works as ever.
    void theThreadsBuffersCanBeReleased()
    {
        // 2000 cards make the text large enough that the decoder's buffers grow to at least its
        // size.
        DeckFile deck;
        for (int index = 0; index < 2000; ++index) {
            deck.cards.append(Card::fresh(u"word %1"_qs.arg(index), u"слово"_qs, utc(2025, 3, 1, 8, 0)));
        }
        const QByteArray text = encodeDeckFile(deck);
        QVERIFY(decodeDeckFile(text));
        QVERIFY(deckDecodingBufferBytes() >= std::size_t(text.size()));
        // After release the buffers report zero bytes, and the following decode must rebuild them
        // and still read every card.
        releaseDeckDecodingBuffers();
        QCOMPARE(deckDecodingBufferBytes(), std::size_t(0));
        const std::optional<DeckFile> again = decodeDeckFile(text);
        QVERIFY(again);
        QCOMPARE(again->cards.size(), deck.cards.size());
    }

    void aMalformedHugeArrayCostsMemoryInProportionToTheFile_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("cards") << QByteArray(R"({"version":4,"activity":[],"cards":[)") << QByteArray("]}");
        QTest::newRow("activity") << QByteArray(R"({"version":4,"cards":[],"activity":[)")
                                  << QByteArray("]}");
        QTest::newRow("older form") << QByteArray("[") << QByteArray("]");
    }

    void aMalformedHugeArrayCostsMemoryInProportionToTheFile()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        // Two million items that are not records, in a file of 4 MB.
        constexpr qsizetype items = 2'000'000;
        QByteArray text = head;
        text.reserve(head.size() + items * 2 + tail.size());
        for (qsizetype i = 0; i < items; ++i) {
            text.append(i == 0 ? "0" : ",0");
        }
        text.append(tail);

        // Starts engaged, so the check below shows the decode ran and returned nothing.
        std::optional<DeckFile> deck{DeckFile{}};
        const std::optional<qint64> growth = peakMemoryGrowth([&] { deck = decodeDeckFile(text); });
        QVERIFY(!deck);
        // Rejection is checked before skipping, so it is tested even where memory cannot be
        // measured.
        if (!growth) {
            QSKIP("this system cannot reset the peak of resident memory");
        }
        // The parser's document takes some ten bytes for every byte of text; a list
        // sized by the item count before any item is checked takes over a hundred.
        qInfo("peak grew by %.1f bytes per byte of the file", double(*growth) / double(text.size()));
        // Twenty bytes per byte sits between the parser's ten and the hundred of a list sized up
        // front; for this file the limit is about 80 MB.
        QVERIFY2(*growth < 20 * text.size(),
                 qPrintable(u"%1 MB for a file of %2 MB"_qs.arg(*growth >> 20).arg(text.size() >> 20)));
    }

    void rewritingFromTheLastTextGivesTheFullText_data()
    {
        // Each edit runs twice: once rewriting from the previous text, once with that text
        // unknown.
        QTest::addColumn<DeckEdit>("edit");
        QTest::addColumn<bool>("previousTextKnown");
        const auto newCard = [](const QString& english, const QDateTime& created) {
            return Card::fresh(english, u"новое"_qs, created);
        };
        // The edits cover appends, changes in place, removals at both ends, reordering, and values
        // that reading changes, such as fractions and lone surrogates.
        const QList<std::pair<const char*, DeckEdit>> edits{
            {"nothing changed",
             [](DeckFile&) {
             }},
            {"a card and its event appended",
             [&](DeckFile& deck) {
                 const Card card = newCard(u"apple"_qs, utc(2025, 4, 1, 9, 0));
                 deck.cards.append(card);
                 deck.activity.append(
                     ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt));
             }},
            {"a card in the middle changed",
             [](DeckFile& deck) {
                 deck.cards[2].russian = u"другое"_qs;
             }},
            {"the first card and its events removed",
             [](DeckFile& deck) {
                 // Removes the first card and then every event that names it.
                 const QUuid id = deck.cards.takeFirst().id;
                 deck.activity.removeIf([&](const ActivityEvent& event) { return event.cardID == id; });
             }},
            {"the last card removed",
             [](DeckFile& deck) {
                 deck.cards.removeLast();
             }},
            {"cards removed and put back at the end, one changed",
             [](DeckFile& deck) {
                 // After the card at index 1 is taken, the original fourth card sits at index 2,
                 // so both takes remove cards 1 and 3.
                 Card second = deck.cards.takeAt(1);
                 const Card fourth = deck.cards.takeAt(2);
                 second.deckIDs = {u"travel"_qs};
                 deck.cards.append(second);
                 deck.cards.append(fourth);
             }},
            {"a card moved to the front",
             [](DeckFile& deck) {
                 // The fourth card becomes the first; the others shift down by one.
                 deck.cards.move(3, 0);
             }},
            {"an event removed from the middle",
             [](DeckFile& deck) {
                 // With events in the order fiveCardDeck adds them, index 5 is card 2's reviewed
                 // event.
                 deck.activity.removeAt(5);
             }},
            {"an event of an unknown identity in the middle",
             [](DeckFile& deck) {
                 // Inserted at index 4, between card 1's and card 2's events.
                 deck.activity.insert(4, ActivityEvent::make(deck.cards[1].id, ActivityEvent::Kind::reviewed,
                                                             utc(2025, 5, 1, 9, 0)));
             }},
            {"an instant with a fraction of a second",
             [&](DeckFile& deck) {
                 // Written at 10:00:00; `next` must end up holding that instant after writing.
                 deck.cards.append(newCard(u"pear"_qs, utc(2025, 4, 1, 10, 0, 0, 750)));
             }},
            {"a lone half of a surrogate pair",
             [](DeckFile& deck) {
                 deck.cards[1].english = u"a"_qs + QChar(0xD800) + u"b"_qs;
             }},
            {"a counter below zero",
             [](DeckFile& deck) {
                 deck.cards[0].contextUses = -3;
             }},
            {"every card replaced",
             [&](DeckFile& deck) {
                 deck.cards = {newCard(u"one"_qs, utc(2025, 6, 1, 9, 0)),
                               newCard(u"two"_qs, utc(2025, 6, 2, 9, 0))};
             }},
            {"an older version number",
             [](DeckFile& deck) {
                 // Written as 4 whatever the deck says.
                 deck.version = 3;
             }},
        };
        for (const auto& [name, edit] : edits) {
            // Same edit, run with and without the previous text.
            QTest::addRow("%s", name) << edit << true;
            QTest::addRow("%s, previous text unknown", name) << edit << false;
        }
    }

    void rewritingFromTheLastTextGivesTheFullText()
    {
        QFETCH(DeckEdit, edit);
        QFETCH(bool, previousTextKnown);
        const DeckFile previous = fiveCardDeck();
        DeckFile first = previous;
        // Writing from an empty previous deck and empty text must give the full encoding, and the
        // already-read deck must not change.
        const DeckFileText previousText = DeckFileText::write(first, DeckFile{}, DeckFileText{});
        QCOMPARE(previousText.bytes(), encodeDeckFile(previous));
        QCOMPARE(first, previous);

        DeckFile next = previous;
        edit(next);
        const QByteArray expected = encodeDeckFile(next);
        // write takes `next` by reference and may change it to what reading its text gives, such
        // as an instant without its fraction.
        const DeckFileText text =
            DeckFileText::write(next, previous, previousTextKnown ? previousText : DeckFileText{});
        // Whether or not the previous text is reused, the bytes must equal a full encoding of the
        // edited deck.
        QCOMPARE(QString::fromUtf8(text.bytes()), QString::fromUtf8(expected));
        // What was written is what the deck now holds, exactly as reading it gives it.
        QCOMPARE(std::optional(next), decodeDeckFile(text.bytes()));
    }

    void aRecordThatWouldNotReadBackIsNotWritten_data()
    {
        QTest::addColumn<double>("easeFactor");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }

    void aRecordThatWouldNotReadBackIsNotWritten()
    {
        QFETCH(double, easeFactor);
        const DeckFile previous = fiveCardDeck();
        DeckFile next = previous;
        // NaN and infinity have no JSON number form, so the record could not be read back.
        next.cards[2].easeFactor = easeFactor;
        // The write throws rather than producing text that decoding would reject.
        QVERIFY_THROWS_EXCEPTION(DeckFileEncodingError, DeckFileText::write(next, previous, DeckFileText{}));
    }

    void topicDeckRecordsAsJson()
    {
        // Identifier, Russian title and subtitle, icon name, and an English description, all as
        // strings.
        const RecommendedDeckTopic topic{u"travel"_qs, u"Путешествия"_qs, u"Аэропорт и отель"_qs,
                                         u"airplane"_qs, u"airports, hotels, directions"_qs};
        QCOMPARE(RecommendedDeckTopic::fromJson(topic.toJson()), std::optional(topic));
        // A missing subtitle or a non-string title makes the topic unreadable.
        QVERIFY(!RecommendedDeckTopic::fromJson(with(topic.toJson(), u"subtitle"_qs, QJsonValue::Undefined)));
        QVERIFY(!RecommendedDeckTopic::fromJson(with(topic.toJson(), u"title"_qs, 5)));

        const QJsonArray entries{QJsonObject{{u"english"_qs, u"bread"_qs}, {u"russian"_qs, u"хлеб"_qs}}};
        QCOMPARE(RecommendedVocabularyEntry::listFromJson(entries),
                 std::optional(QList<RecommendedVocabularyEntry>{{u"bread"_qs, u"хлеб"_qs}}));
        // One entry that is not an object, or lacks its Russian, rejects the whole list.
        QVERIFY(!RecommendedVocabularyEntry::listFromJson(QJsonArray{entries.first(), u"soup"_qs}));
        QVERIFY(
            !RecommendedVocabularyEntry::listFromJson(QJsonArray{QJsonObject{{u"english"_qs, u"soup"_qs}}}));
    }

    void instantsOutsideTheStoredFormCannotBeWritten()
    {
        Card card = sampleCard();
        // Year 10000 lies outside the instants the stored form can spell, so encoding throws.
        card.nextReviewAt = utc(10000, 1, 1, 0, 0);
        QVERIFY_THROWS_EXCEPTION(DeckFileEncodingError, encodeDeckFile(DeckFile{4, {card}, {}}));
    }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(DeckFileTest)
#include "tst_deckfile.moc"
