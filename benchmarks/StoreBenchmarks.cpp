// The card store against a floor: reading the deck file's bytes and atomically
// writing the same bytes, which is what every change cost when each one read the whole
// file. The store now keeps the deck it last read or wrote while the file provably
// holds it, so a change costs about the atomic write alone and a listing no file read
// at all; ./scripts/benchmark holds the targets (at 10,000 cards: a change within 1.5
// times the floor, a listing within half of it).
#include "store/JSONCardStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

const QDateTime baseTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);

// A deck of `cardCount` cards with four events each, written once per size.
struct DeckFixture {
    QTemporaryDir folder;
    QString path;
    QList<QUuid> ids;
    QStringList english;

    explicit DeckFixture(int cardCount)
    {
        path = folder.filePath(QStringLiteral("cards.json"));
        DeckFile deck;
        for (int i = 0; i < cardCount; ++i) {
            const QDateTime created = baseTime.addSecs(i * 60);
            Card card = Card::fresh(QStringLiteral("word number %1").arg(i),
                                    QStringLiteral("слово номер %1").arg(i), created);
            card.repetitions = i % 7;
            card.intervalDays = i % 30;
            card.deckIDs = i % 3 == 0 ? QStringList{QStringLiteral("food")} : QStringList{};
            deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, created));
            for (int review = 1; review <= 3; ++review) {
                deck.activity.append(
                    ActivityEvent::make(card.id, ActivityEvent::Kind::reviewed, created.addDays(review)));
            }
            ids.append(card.id);
            english.append(card.english);
            deck.cards.append(std::move(card));
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(encodeDeckFile(deck));
    }
};

DeckFixture& fixture(int cardCount)
{
    static std::map<int, std::unique_ptr<DeckFixture>> fixtures;
    auto& slot = fixtures[cardCount];
    if (!slot) {
        slot = std::make_unique<DeckFixture>(cardCount);
    }
    return *slot;
}

void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

void BM_Floor_ReadAndAtomicallyRewriteBytes(benchmark::State& state)
{
    DeckFixture& deck = fixture(int(state.range(0)));
    for (auto _ : state) {
        QFile input(deck.path);
        input.open(QIODevice::ReadOnly);
        const QByteArray bytes = input.readAll();
        input.close();
        QSaveFile output(deck.path);
        output.open(QIODevice::WriteOnly);
        output.write(bytes);
        output.commit();
        syncFolder(deck.folder.path());
        benchmark::DoNotOptimize(bytes.size());
    }
}

void BM_Upsert(benchmark::State& state)
{
    DeckFixture& deck = fixture(int(state.range(0)));
    JSONCardStore store(deck.path);
    // A term in the middle of the deck: matching has to walk half of it.
    const QString english = deck.english[deck.english.size() / 2];
    int round = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.upsert(english, QStringLiteral("перевод %1").arg(++round), baseTime));
    }
}

void BM_Review(benchmark::State& state)
{
    DeckFixture& deck = fixture(int(state.range(0)));
    JSONCardStore store(deck.path);
    const QUuid id = deck.ids[deck.ids.size() / 2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.review(id, ReviewRating::good, baseTime));
    }
    // Each review appends one event: a few dozen on tens of thousands, which does not
    // change the deck's size in any way that matters here.
}

// Two stores (two processes, as far as the file knows) take turns: each change finds
// the file changed by the other, so it reads and writes the whole deck.
void BM_UpsertAfterAnotherWriter(benchmark::State& state)
{
    DeckFixture& deck = fixture(int(state.range(0)));
    JSONCardStore first(deck.path);
    JSONCardStore second(deck.path);
    const QString english = deck.english[deck.english.size() / 2];
    int round = 0;
    for (auto _ : state) {
        JSONCardStore& store = ++round % 2 == 0 ? first : second;
        benchmark::DoNotOptimize(store.upsert(english, QStringLiteral("перевод %1").arg(round), baseTime));
    }
}

void BM_AllCards(benchmark::State& state)
{
    DeckFixture& deck = fixture(int(state.range(0)));
    JSONCardStore store(deck.path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.allCards());
    }
}

// The two halves of every change, without the file system.
void BM_DecodeDeckFile(benchmark::State& state)
{
    QFile file(fixture(int(state.range(0))).path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeDeckFile(bytes));
    }
}

void BM_EncodeDeckFile(benchmark::State& state)
{
    QFile file(fixture(int(state.range(0))).path);
    file.open(QIODevice::ReadOnly);
    const DeckFile deck = *decodeDeckFile(file.readAll());
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeDeckFile(deck));
    }
}

} // namespace

BENCHMARK(BM_DecodeDeckFile)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeDeckFile)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_ReadAndAtomicallyRewriteBytes)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Upsert)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Review)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpsertAfterAnotherWriter)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllCards)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
