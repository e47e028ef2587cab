/*
 * Translates one English text by a single Codex run. translate checks the text, reads the
 * learner's context, builds a tagged prompt and awaits the executor's two-argument execute.
 * translationFromAnswer then parses the answer. The prompt and parsing helpers are static and
 * depend only on their arguments.
 */
#include "CodexTranslationService.h"

#include "CodexProcessExecutor.h"
#include "CodexPrompt.h"
#include "CodexTranslationError.h"
#include "translation/TranslationError.h"
#include "translation/TranslationInput.h"

#include <QJsonDocument>
#include <QJsonObject>

CodexTranslationService::CodexTranslationService(std::shared_ptr<CodexExecuting> executor,
                                                 ContextProvider contextProvider)
    : m_executor(std::move(executor)), m_contextProvider(std::move(contextProvider))
{
}

std::shared_ptr<CodexTranslationService> CodexTranslationService::create(ContextProvider contextProvider)
{
    // Uses the executor's default 15 s time-out.
    return std::make_shared<CodexTranslationService>(CodexProcessExecutor::defaultExecutor(),
                                                     std::move(contextProvider));
}

QString CodexTranslationService::prompt(const QString& term, const QString& context)
{
    return CodexPrompt::lines({
        QStringLiteral(
            "You are the translation engine inside Lexorin. Translate the English text into Russian."),
        QStringLiteral("Follow the user's learning context when choosing meaning, tone, and terminology."),
        QStringLiteral(
            "Return only a JSON object matching the supplied schema. Keep `translation` concise and do "
            "not add explanations."),
        QStringLiteral("Do not run tools, inspect files, or perform any action other than translation."),
        QString(),
        QStringLiteral("<translation_context>"),
        context,
        QStringLiteral("</translation_context>"),
        QString(),
        QStringLiteral("<english_text>"),
        term,
        QStringLiteral("</english_text>"),
    });
}

QCoro::Task<QString> CodexTranslationService::translate(QString text, std::stop_token stop)
{
    // The term is checked with its length measured in UTF-8 bytes, and the checked form goes into
    // the prompt in place of the raw text.
    const QString term = TranslationInput::checked(text, TranslationInput::Measure::utf8Bytes);
    const QString context = CodexPrompt::learnerContext(m_contextProvider);
    const QString request = prompt(term, context);
    // The two-argument execute applies the translation schema, so the answer is expected to be
    // {"translation": ...}.
    const QString answer = co_await m_executor->execute(request, std::move(stop));
    QString translation = translationFromAnswer(answer);
    co_return translation;
}

QString CodexTranslationService::translationFromAnswer(const QString& answer)
{
    // Unparsable text gives an empty object, so a missing key and broken JSON both end in
    // invalidOutput.
    const QJsonValue translation =
        QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("translation"));
    if (!translation.isString()) {
        throw CodexTranslationError(CodexTranslationError::Kind::invalidOutput);
    }
    // For example {"translation": "  привет "} returns "привет", {"translation": "   "} throws
    // emptyTranslation, and {"translation": 42} has already thrown invalidOutput.
    const QString trimmed = translation.toString().trimmed();
    if (trimmed.isEmpty()) {
        throw TranslationError(TranslationError::Kind::emptyTranslation);
    }
    return trimmed;
}
