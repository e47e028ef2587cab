/*
 * Serves usage examples from the offline dictionaries. Both entry points check the term with
 * TranslationInput and call Reader::examplesFor(). Under its mutex, that call opens the
 * dictionaries the first time, then gathers the offline decks' example and the finder's examples,
 * unique by folded text and capped at exampleCount. generateExamples() runs the same call on the
 * global thread pool and awaits it.
 */
#include "DictionaryExampleService.h"

#include "DictionaryExampleError.h"
#include "common/CancellationError.h"
#include "common/TextFolding.h"
#include "common/WorkerThread.h"
#include "lookup/DictionaryTranslator.h"
#include "lookup/UsageExampleFinder.h"
#include "translation/TranslationInput.h"

#include <QCoroFuture>
#include <QSet>

#include <mutex>
#include <optional>

// State shared by the service and its pool work; the mutex lets only one lookup, or the one-time
// opening, run at a time.
struct DictionaryExampleService::Reader {
    QString directory;
    std::shared_ptr<const OfflineDeckShelf> shelf;
    std::mutex mutex;
    bool opened = false;
    std::unique_ptr<DictionaryTranslator> dictionary;
    std::unique_ptr<UsageExampleFinder> finder;

    QStringList examplesFor(const QString& term)
    {
        const std::lock_guard lock(mutex);
        if (!opened) {
            // opened is set before the attempt, so a directory without a usable dictionary is
            // searched only once. Later calls then get noDictionary unless the shelf supplies an
            // example.
            opened = true;
            QStringList problems;
            QList<DictionaryTranslator::Source> sources =
                DictionaryTranslator::sourcesIn(directory, problems);
            if (!sources.isEmpty()) {
                dictionary = std::make_unique<DictionaryTranslator>(std::move(sources));
                finder = std::make_unique<UsageExampleFinder>(*dictionary);
            }
        }
        QStringList examples;
        QSet<QString> seen;
        // Duplicates are found by folded text, so examples that differ only in case or accents
        // count once; anything beyond exampleCount is dropped.
        const auto add = [&examples, &seen](const QString& example) {
            const QString key = TextFolding::fold(example);
            if (examples.size() < exampleCount && !seen.contains(key)) {
                seen.insert(key);
                examples.append(example);
            }
        };
        // The example the offline decks chose comes from every article, not only the
        // term's own (which may have none).
        if (shelf) {
            if (const std::optional<OfflineDeckEntry> entry = shelf->entryFor(term)) {
                add(entry->example);
            }
        }
        if (finder) {
            // Asking for one more than exampleCount still leaves three examples when one of them
            // repeats the deck's example.
            for (const UsageExample& example : finder->examples(term, exampleCount + 1)) {
                add(example.english);
            }
        }
        if (!examples.isEmpty()) {
            return examples;
        }
        // Throws only when nothing was gathered; a missing finder means no dictionary was found.
        throw DictionaryExampleError(finder ? DictionaryExampleError::Kind::noExamples
                                            : DictionaryExampleError::Kind::noDictionary);
    }
};

DictionaryExampleService::DictionaryExampleService(QString dictionaryDirectory,
                                                   std::shared_ptr<const OfflineDeckShelf> shelf)
    : m_reader(std::make_shared<Reader>())
{
    m_reader->directory = std::move(dictionaryDirectory);
    m_reader->shelf = std::move(shelf);
}

QStringList DictionaryExampleService::examplesFor(const QString& term)
{
    const QString checked = TranslationInput::checked(term, TranslationInput::Measure::utf8Bytes);
    return m_reader->examplesFor(checked);
}

QCoro::Task<QStringList> DictionaryExampleService::generateExamples(QString term, std::stop_token stop)
{
    const QString checked = TranslationInput::checked(term, TranslationInput::Measure::utf8Bytes);
    // Opening the dictionaries reads their indexes: never on the caller's thread.
    QFuture<QStringList> lookup =
        runOnWorkerThread<QStringList>(*QThreadPool::globalInstance(),
                                       [reader = m_reader, checked] { return reader->examplesFor(checked); });
    QStringList examples = co_await lookup;
    // The stop token is checked only once the lookup has ended; on a stop, the examples it found
    // are discarded.
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    co_return examples;
}
