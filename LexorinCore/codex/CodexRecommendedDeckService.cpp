/*
 * Builds a request for a deck of a fixed size, sends it with a schema whose minItems and maxItems
 * both equal the count asked for, and turns the answer into entries. generateDeck checks the
 * count, reads the learner's context, assembles the prompt and schema, awaits the structured
 * executor and hands the raw answer to entriesFromAnswer. entriesFromAnswer rejects the whole deck
 * on the first bad entry. The static helpers hold no state, so the prompt, the schema and the
 * parsing can be exercised without a run.
 */
#include "CodexRecommendedDeckService.h"

#include "CodexProcessExecutor.h"
#include "CodexPrompt.h"
#include "RecommendedDeckGenerationError.h"
#include "common/Graphemes.h"
#include "common/RussianText.h"
#include "common/TextFolding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Grapheme limits that match the limits stated to the tool in the prompt.
constexpr qsizetype longestEnglish = 100;
constexpr qsizetype longestRussian = 160;

// Only ASCII letters count, so a term made only of accented or non-Latin letters is rejected.
bool hasLatinLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); });
}

// Lengths are counted in graphemes on texts the caller has already simplified, so collapsed white
// space is what gets measured.
bool acceptable(const RecommendedVocabularyEntry& entry)
{
    return !entry.english.isEmpty() && Graphemes::count(entry.english) <= longestEnglish &&
           hasLatinLetter(entry.english) && !entry.russian.isEmpty() &&
           Graphemes::count(entry.russian) <= longestRussian &&
           RussianText::containsRussianLetter(entry.russian);
}

} // namespace

CodexRecommendedDeckService::CodexRecommendedDeckService(std::shared_ptr<CodexStructuredExecuting> executor,
                                                         ContextProvider contextProvider)
    : m_executor(std::move(executor)), m_contextProvider(std::move(contextProvider))
{
}

std::shared_ptr<CodexRecommendedDeckService>
CodexRecommendedDeckService::create(ContextProvider contextProvider)
{
    // The deck's own 45 s time-out is passed in place of the executor's default.
    return std::make_shared<CodexRecommendedDeckService>(CodexProcessExecutor::defaultExecutor(timeout),
                                                         std::move(contextProvider));
}

QString CodexRecommendedDeckService::schema(qint64 wordCount)
{
    // QString::arg fills both %1 markers, so for 50 the schema demands minItems 50 and maxItems
    // 50.
    return QStringLiteral(
               R"({"type":"object","properties":{"cards":{"type":"array","items":{"type":"object",)"
               R"("properties":{"english":{"type":"string"},"russian":{"type":"string"}},)"
               R"("required":["english","russian"],"additionalProperties":false},"minItems":%1,)"
               R"("maxItems":%1}},"required":["cards"],"additionalProperties":false})")
        .arg(wordCount);
}

QString CodexRecommendedDeckService::prompt(const RecommendedDeckTopic& topic, qint64 wordCount,
                                            const QString& context)
{
    // The empty QString entries become blank lines that separate the instructions from the tagged
    // context, title and focus blocks.
    return CodexPrompt::lines({
        QStringLiteral("You create a focused English-to-Russian vocabulary deck for Lexorin."),
        QStringLiteral(
            "Generate exactly %1 distinct, practical English terms or short phrases for the requested "
            "topic.")
            .arg(wordCount),
        QStringLiteral("Give each item one concise, natural Russian translation appropriate to the topic."),
        QStringLiteral(
            "Cover beginner-to-advanced vocabulary without padding the list with trivial variants."),
        QStringLiteral("Keep English under 100 characters and Russian under 160 characters per item."),
        QStringLiteral("Return only a JSON object matching the supplied schema. Do not add explanations."),
        QStringLiteral(
            "Do not run tools, inspect files, or perform any action other than creating this deck."),
        QString(),
        QStringLiteral("<learner_context>"),
        context,
        QStringLiteral("</learner_context>"),
        QString(),
        QStringLiteral("<deck_title>"),
        topic.title,
        QStringLiteral("</deck_title>"),
        QString(),
        QStringLiteral("<topic_focus>"),
        topic.generationFocus,
        QStringLiteral("</topic_focus>"),
    });
}

QCoro::Task<QList<RecommendedVocabularyEntry>>
CodexRecommendedDeckService::generateDeck(RecommendedDeckTopic topic, qint64 wordCount, std::stop_token stop)
{
    // The count is checked first, so a request out of range fails before the context is read or
    // the tool is started.
    if (wordCount < smallestDeck || wordCount > largestDeck) {
        throw RecommendedDeckGenerationError(RecommendedDeckGenerationError::Kind::invalidWordCount);
    }
    // This may throw CodexTranslationError contextTooLong, and it does so before any run.
    const QString context = CodexPrompt::learnerContext(m_contextProvider);
    const QString request = prompt(topic, wordCount, context);
    const QString answerSchema = schema(wordCount);
    const QString answer = co_await m_executor->execute(request, answerSchema, std::move(stop));
    QList<RecommendedVocabularyEntry> entries = entriesFromAnswer(answer, wordCount);
    co_return entries;
}

QList<RecommendedVocabularyEntry> CodexRecommendedDeckService::entriesFromAnswer(const QString& answer,
                                                                                 qint64 wordCount)
{
    const auto invalid = [] {
        return RecommendedDeckGenerationError(RecommendedDeckGenerationError::Kind::invalidOutput);
    };
    // Text that is not a JSON object, or an object without cards, yields an undefined value, which
    // fails the array check below.
    const QJsonValue cards = QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("cards"));
    const std::optional<QList<RecommendedVocabularyEntry>> decoded =
        cards.isArray() ? RecommendedVocabularyEntry::listFromJson(cards.toArray()) : std::nullopt;
    // A deck with more or fewer entries than asked is rejected here even though the schema already
    // demands the count.
    if (!decoded || decoded->size() != wordCount) {
        throw invalid();
    }
    QList<RecommendedVocabularyEntry> entries;
    QSet<QString> seen;
    for (const RecommendedVocabularyEntry& entry : *decoded) {
        // simplified trims the text and collapses inner runs of white space: " take  off " becomes
        // "take off", so it clashes with a plain "take off".
        RecommendedVocabularyEntry normalized{entry.english.simplified(), entry.russian.simplified()};
        // The duplicate key is built from the folded English alone, so two entries with the same
        // term and different translations still clash.
        const QString key = TextFolding::fold(normalized.english);
        // One duplicate or unacceptable entry rejects the whole deck, and no partial list is
        // returned.
        if (seen.contains(key) || !acceptable(normalized)) {
            throw invalid();
        }
        seen.insert(key);
        entries.append(std::move(normalized));
    }
    return entries;
}
