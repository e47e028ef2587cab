#pragma once

#include "offline/OfflineDeckShelf.h"
#include "translation/ExampleSentenceGenerating.h"

#include <QString>
#include <QStringList>

#include <memory>

// Example sentences without any service: the usage examples of the bundled
// dictionaries ("to give up smoking"), first the one the offline decks chose for the
// term, then those of the term's own articles, up to three. The dictionaries are opened
// at the first request, on a pool thread; requests are served one at a time there.
class DictionaryExampleService final : public ExampleSentenceGenerating {
public:
    static constexpr qsizetype exampleCount = 3;

    explicit DictionaryExampleService(
        QString dictionaryDirectory = QStringLiteral("/usr/share/dictd"),
        std::shared_ptr<const OfflineDeckShelf> shelf = OfflineDeckShelf::installed());

    // Throws TranslationError for an empty or too long term, DictionaryExampleError when
    // there is no dictionary or no example, CancellationError once stopped.
    QCoro::Task<QStringList> generateExamples(QString term, std::stop_token stop) override;

    // The same, blocking the caller.
    QStringList examplesFor(const QString& term);

private:
    struct Reader;
    std::shared_ptr<Reader> m_reader; // shared with the pool thread's work
};
