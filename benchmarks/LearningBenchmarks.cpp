// The pure learning rules on a large deck's data: the dashboard is recomputed after
// every change, so it must stay far below a frame on ten thousand cards' history.
#include "learning/ActivityAnalytics.h"
#include "learning/AnkiExporter.h"

#include <benchmark/benchmark.h>

namespace {

// Four events per card spread over two years, as a long-used deck has them.
QList<ActivityEvent> history(int cardCount)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(7, 0), Qt::UTC);
    QList<ActivityEvent> events;
    for (int card = 0; card < cardCount; ++card) {
        const QUuid id = QUuid::createUuid();
        const QDateTime saved = start.addSecs(qint64(card) * 6151);
        events.append(ActivityEvent::make(id, ActivityEvent::Kind::saved, saved));
        for (int review = 1; review <= 3; ++review) {
            events.append(
                ActivityEvent::make(id, ActivityEvent::Kind::reviewed, saved.addDays(review * review)));
        }
    }
    return events;
}

void BM_DashboardSnapshot(benchmark::State& state)
{
    const QList<ActivityEvent> events = history(int(state.range(0)));
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ActivityAnalytics::snapshot(events, state.range(0), 7, now, berlin));
    }
}

void BM_AnkiTsv(benchmark::State& state)
{
    QList<Card> cards;
    for (int i = 0; i < state.range(0); ++i) {
        cards.append(Card::fresh(QStringLiteral("word number %1").arg(i), QStringLiteral("слово %1").arg(i),
                                 QDateTime::currentDateTimeUtc()));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AnkiExporter::tsvData(cards));
    }
}

} // namespace

BENCHMARK(BM_DashboardSnapshot)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnkiTsv)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
