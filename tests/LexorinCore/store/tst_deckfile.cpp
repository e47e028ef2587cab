#include "store/DeckFile.h"
#include "store/RecommendedDeckTopic.h"
#include "store/RecommendedVocabularyEntry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QUuid cardID = QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);
const QUuid eventID = QUuid::fromString(u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_qs);

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int millisecond = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC);
}

Card sampleCard()
{
    Card card = Card::fresh(u"apple"_qs, u"яблоко"_qs, utc(2025, 3, 1, 8, 15));
    card.id = cardID;
    return card;
}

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

QJsonObject eventObject()
{
    return QJsonObject{
        {u"id"_qs, u"7C9E6679-7425-40DE-944B-E07FC1F90AE7"_qs},
        {u"cardID"_qs, u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs},
        {u"kind"_qs, u"saved"_qs},
        {u"occurredAt"_qs, u"2025-03-01T08:15:00Z"_qs},
    };
}

QJsonObject deckObject(const QJsonObject& card = cardObject(), const QJsonObject& event = eventObject())
{
    return QJsonObject{
        {u"version"_qs, 4}, {u"cards"_qs, QJsonArray{card}}, {u"activity"_qs, QJsonArray{event}}};
}

QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    return object;
}

} // namespace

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
        const DeckFile deck{
            7,
            {card},
            {ActivityEvent{eventID, cardID, ActivityEvent::Kind::reviewed, utc(2025, 3, 2, 9, 0)}}};

        // Indented, keys sorted at every level, upper-case identities, whole-second UTC
        // instants, optional keys present because they carry information.
        QFile expected(QStringLiteral(DECK_FILE_TEST_DATA "/full-deck.json"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QByteArray expectedText = expected.readAll();
        QCOMPARE(QString::fromUtf8(encodeDeckFile(deck)), QString::fromUtf8(expectedText));

        // Read back, it is the same deck (the version is always written as 4).
        DeckFile written = deck;
        written.version = 4;
        QCOMPARE(decodeDeckFile(encodeDeckFile(deck)), std::optional(written));
    }

    void freshCardWritesOnlyTheNineRequiredKeys()
    {
        const Card card = sampleCard();
        const QByteArray text = encodeDeckFile(DeckFile{4, {card}, {}});
        const QJsonObject written =
            QJsonDocument::fromJson(text).object()[u"cards"_qs].toArray().first().toObject();
        QCOMPARE(written.keys(), cardObject().keys());
        QCOMPARE(decodeDeckFile(text)->cards, QList<Card>{card});
    }

    void fractionOfASecondIsDroppedOnWriting()
    {
        Card card = sampleCard();
        card.createdAt = utc(2025, 3, 1, 10, 0, 0, 750);
        const QByteArray text = encodeDeckFile(DeckFile{4, {card}, {}});
        QVERIFY(text.contains("\"createdAt\": \"2025-03-01T10:00:00Z\""));
        const Card read = decodeDeckFile(text)->cards.first();
        QCOMPARE(read.createdAt, utc(2025, 3, 1, 10, 0));
        QVERIFY(read != card);
    }

    void textsSurviveEscaping()
    {
        Card card = sampleCard();
        card.english = u"line\nbreak \r \u0001 \u001f / \U0001F600 café"_qs;
        card.russian = u"ёлка \"в кавычках\""_qs;
        QCOMPARE(decodeDeckFile(encodeDeckFile(DeckFile{4, {card}, {}}))->cards.first(), card);
    }

    void missingOrNullOptionalKeysTakeDefaults()
    {
        const QJsonObject nulls =
            with(with(with(with(with(with(with(cardObject(), u"deckIDs"_qs, QJsonValue::Null),
                                          u"productiveAttempts"_qs, QJsonValue::Null),
                                     u"productiveCorrect"_qs, QJsonValue::Null),
                                u"contextUses"_qs, QJsonValue::Null),
                           u"productivePracticeDays"_qs, QJsonValue::Null),
                      u"lastProductiveAt"_qs, QJsonValue::Null),
                 u"bestRecallMilliseconds"_qs, QJsonValue::Null);
        for (const QJsonObject& card : {cardObject(), nulls}) {
            const std::optional<DeckFile> deck = decodeDeckFile(bytes(deckObject(card)));
            QVERIFY(deck);
            QCOMPARE(deck->cards, QList<Card>{sampleCard()});
        }
    }

    void readsLowerCaseIdentitiesUnknownKeysAndOtherVersions()
    {
        QJsonObject card = with(cardObject(), u"id"_qs, u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);
        card = with(card, u"futureField"_qs, QJsonArray{1, 2});
        const QJsonObject deck = with(with(deckObject(card), u"version"_qs, 7), u"comment"_qs, u"hi"_qs);
        const std::optional<DeckFile> read = decodeDeckFile(bytes(deck));
        QVERIFY(read);
        QCOMPARE(read->version, 7);
        QCOMPARE(read->cards, QList<Card>{sampleCard()});
        QCOMPARE(read->activity.first().id, eventID);
        QVERIFY(encodeDeckFile(*read).contains("\"version\": 4"));
    }

    void readsTheOlderArrayForm()
    {
        Card second = sampleCard();
        second.id = QUuid::createUuid();
        second.english = u"pear"_qs;
        second.createdAt = utc(2025, 4, 1, 12, 0);
        const std::optional<DeckFile> deck = decodeDeckFile(encodeCards({sampleCard(), second}));
        QVERIFY(deck);
        QCOMPARE(deck->cards, (QList<Card>{sampleCard(), second}));
        QCOMPARE(deck->activity, (QList<ActivityEvent>{
                                     {cardID, cardID, ActivityEvent::Kind::saved, sampleCard().createdAt},
                                     {second.id, second.id, ActivityEvent::Kind::saved, second.createdAt}}));

        const std::optional<DeckFile> empty = decodeDeckFile("[]");
        QVERIFY(empty);
        QVERIFY(empty->cards.isEmpty() && empty->activity.isEmpty());
    }

    void malformedFilesAreRejectedWhole_data()
    {
        QTest::addColumn<QByteArray>("text");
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
        QTest::newRow("truncated") << bytes(deckObject()).chopped(10);
        QTest::newRow("a string") << QByteArray("\"deck\"");
        QTest::newRow("no activity") << bytes(with(deckObject(), u"activity"_qs, missing));
        QTest::newRow("no version") << bytes(with(deckObject(), u"version"_qs, missing));
        QTest::newRow("no cards") << bytes(with(deckObject(), u"cards"_qs, missing));
        QTest::newRow("version as text") << bytes(with(deckObject(), u"version"_qs, u"4"_qs));
        QTest::newRow("null activity") << bytes(with(deckObject(), u"activity"_qs, QJsonValue::Null));
        for (const QString& key : cardObject().keys()) {
            QTest::addRow("card without %s", qPrintable(key)) << deckWithCard(with(card, key, missing));
        }
        QTest::newRow("null english") << deckWithCard(with(card, u"english"_qs, QJsonValue::Null));
        QTest::newRow("english as number") << deckWithCard(with(card, u"english"_qs, 5));
        QTest::newRow("fractional interval") << deckWithCard(with(card, u"intervalDays"_qs, 1.5));
        QTest::newRow("repetitions as text") << deckWithCard(with(card, u"repetitions"_qs, u"1"_qs));
        QTest::newRow("ease as text") << deckWithCard(with(card, u"easeFactor"_qs, u"2.5"_qs));
        QTest::newRow("deck ids as text") << deckWithCard(with(card, u"deckIDs"_qs, u"food"_qs));
        QTest::newRow("deck id as number") << deckWithCard(with(card, u"deckIDs"_qs, QJsonArray{1}));
        QTest::newRow("practice day as number")
            << deckWithCard(with(card, u"productivePracticeDays"_qs, QJsonArray{1}));
        QTest::newRow("attempts as bool") << deckWithCard(with(card, u"productiveAttempts"_qs, true));
        QTest::newRow("best time fractional") << deckWithCard(with(card, u"bestRecallMilliseconds"_qs, 1.25));
        QTest::newRow("short identity") << deckWithCard(with(card, u"id"_qs, u"0F8FAD5B-D9CB-469F-A165"_qs));
        QTest::newRow("braced identity")
            << deckWithCard(with(card, u"id"_qs, u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"_qs));
        QTest::newRow("date with fraction")
            << deckWithCard(with(card, u"createdAt"_qs, u"2025-03-01T08:15:00.000Z"_qs));
        QTest::newRow("date with offset")
            << deckWithCard(with(card, u"updatedAt"_qs, u"2025-03-01T08:15:00+01:00"_qs));
        QTest::newRow("date as number") << deckWithCard(with(card, u"nextReviewAt"_qs, 1740816900));
        QTest::newRow("last practice not a date")
            << deckWithCard(with(card, u"lastProductiveAt"_qs, u"yesterday"_qs));
        QTest::newRow("unknown event kind") << deckWithEvent(with(event, u"kind"_qs, u"deleted"_qs));
        QTest::newRow("event kind upper case") << deckWithEvent(with(event, u"kind"_qs, u"Saved"_qs));
        for (const QString& key : eventObject().keys()) {
            QTest::addRow("event without %s", qPrintable(key)) << deckWithEvent(with(event, key, missing));
        }
        QTest::newRow("card not an object") << bytes(with(deckObject(), u"cards"_qs, QJsonArray{1}));
        QTest::newRow("older form with a broken card")
            << QJsonDocument(QJsonArray{cardObject(), with(card, u"russian"_qs, missing)}).toJson();
        QTest::newRow("trailing garbage") << bytes(deckObject()) + "}";
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"english\": \"\xff\"}]");
    }

    void malformedFilesAreRejectedWhole()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!decodeDeckFile(text));
    }

    void topicDeckRecordsAsJson()
    {
        const RecommendedDeckTopic topic{u"travel"_qs, u"Путешествия"_qs, u"Аэропорт и отель"_qs,
                                         u"airplane"_qs, u"airports, hotels, directions"_qs};
        QCOMPARE(RecommendedDeckTopic::fromJson(topic.toJson()), std::optional(topic));
        QVERIFY(!RecommendedDeckTopic::fromJson(with(topic.toJson(), u"subtitle"_qs, QJsonValue::Undefined)));
        QVERIFY(!RecommendedDeckTopic::fromJson(with(topic.toJson(), u"title"_qs, 5)));

        const QJsonArray entries{QJsonObject{{u"english"_qs, u"bread"_qs}, {u"russian"_qs, u"хлеб"_qs}}};
        QCOMPARE(RecommendedVocabularyEntry::listFromJson(entries),
                 std::optional(QList<RecommendedVocabularyEntry>{{u"bread"_qs, u"хлеб"_qs}}));
        QVERIFY(!RecommendedVocabularyEntry::listFromJson(QJsonArray{entries.first(), u"soup"_qs}));
        QVERIFY(
            !RecommendedVocabularyEntry::listFromJson(QJsonArray{QJsonObject{{u"english"_qs, u"soup"_qs}}}));
    }

    void instantsOutsideTheStoredFormCannotBeWritten()
    {
        Card card = sampleCard();
        card.nextReviewAt = utc(10000, 1, 1, 0, 0);
        QVERIFY_THROWS_EXCEPTION(DeckFileEncodingError, encodeDeckFile(DeckFile{4, {card}, {}}));
    }
};

QTEST_GUILESS_MAIN(DeckFileTest)
#include "tst_deckfile.moc"
