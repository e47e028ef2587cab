/*
 * Gets three example sentences for a term from one structured Codex run. generateExamples checks
 * the term and gathers the learner's context, then builds the prompt and runs the executor with
 * the schema. The JSON answer goes to sentencesFromAnswer, which accepts only three distinct,
 * non-empty sentences that each contain the term. Every rejected answer throws
 * ExampleSentenceError.
 */
#include "CodexExampleSentenceService.h"

#include "CodexProcessExecutor.h"
#include "CodexPrompt.h"
#include "ExampleSentenceError.h"
#include "common/TextFolding.h"
#include "translation/TranslationInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Must stay equal to minItems and maxItems in the schema below, because the answer check demands
// exactly this many.
constexpr qsizetype sentenceCount = 3;

} // namespace

// The schema allows only a "sentences" array of exactly three strings, with no other keys.
const QString CodexExampleSentenceService::schema = QStringLiteral(
    R"({"type":"object","properties":{"sentences":{"type":"array","items":{"type":"string"},"minItems":3,"maxItems":3}},"required":["sentences"],"additionalProperties":false})");

CodexExampleSentenceService::CodexExampleSentenceService(std::shared_ptr<CodexStructuredExecuting> executor,
                                                         ContextProvider contextProvider)
    : m_executor(std::move(executor)), m_contextProvider(std::move(contextProvider))
{
}

std::shared_ptr<CodexExampleSentenceService>
CodexExampleSentenceService::create(ContextProvider contextProvider)
{
    // Locates the tool through the default executor, so a missing tool throws here at creation,
    // not at the first request.
    return std::make_shared<CodexExampleSentenceService>(CodexProcessExecutor::defaultExecutor(),
                                                         std::move(contextProvider));
}

QString CodexExampleSentenceService::prompt(const QString& term, const QString& context)
{
    // Term and context sit inside tagged blocks separated by blank lines. This keeps
    // learner-supplied text apart from the instructions above them.
    return CodexPrompt::lines({
        QStringLiteral("You create English example sentences for a spaced-repetition vocabulary app."),
        QStringLiteral(
            "Generate exactly three concise, natural English sentences that each contain the exact target "
            "word or phrase."),
        QStringLiteral(
            "Use the learner's context to choose realistic meanings, terminology, and situations."),
        QStringLiteral(
            "Keep the three examples distinct. Do not translate them and do not add explanations."),
        QStringLiteral("Return only a JSON object matching the supplied schema."),
        QStringLiteral(
            "Do not run tools, inspect files, or perform any action other than writing the examples."),
        QString(),
        QStringLiteral("<learning_context>"),
        context,
        QStringLiteral("</learning_context>"),
        QString(),
        QStringLiteral("<target_text>"),
        term,
        QStringLiteral("</target_text>"),
    });
}

QCoro::Task<QStringList> CodexExampleSentenceService::generateExamples(QString text, std::stop_token stop)
{
    // The checked form of the input is what goes into the prompt and what each sentence must
    // contain.
    const QString term = TranslationInput::checked(text, TranslationInput::Measure::utf8Bytes);
    const QString context = CodexPrompt::learnerContext(m_contextProvider);
    const QString request = prompt(term, context);
    // The stop token is handed to the executor, so cancelling ends the run there.
    const QString answer = co_await m_executor->execute(request, schema, std::move(stop));
    QStringList sentences = sentencesFromAnswer(answer, term);
    co_return sentences;
}

QStringList CodexExampleSentenceService::sentencesFromAnswer(const QString& answer, const QString& term)
{
    // An answer that is not a JSON object parses to an empty object. Its missing "sentences" then
    // fails the array check.
    const QJsonValue sentences =
        QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("sentences"));
    if (!sentences.isArray()) {
        throw ExampleSentenceError();
    }
    QStringList trimmed;
    // One non-string item rejects the whole answer. Nothing is skipped.
    for (const QJsonValue& sentence : sentences.toArray()) {
        if (!sentence.isString()) {
            throw ExampleSentenceError();
        }
        trimmed.append(sentence.toString().trimmed());
    }
    // Folding ignores case and accents, so "café" in the term matches "Cafe" in a sentence.
    const QString foldedTerm = TextFolding::fold(term);
    QSet<QString> distinct;
    for (const QString& sentence : std::as_const(trimmed)) {
        distinct.insert(sentence.toLower());
        if (sentence.isEmpty() || !TextFolding::fold(sentence).contains(foldedTerm)) {
            throw ExampleSentenceError();
        }
    }
    // A well-formed answer of four valid sentences still fails here, because exactly three are
    // required.
    if (trimmed.size() != sentenceCount || distinct.size() != sentenceCount) {
        throw ExampleSentenceError();
    }
    return trimmed;
}
