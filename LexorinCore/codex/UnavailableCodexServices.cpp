/*
 * Implements the three unavailable services, each of which fails with CodexTranslationError
 * executableNotFound.
 */
#include "UnavailableCodexServices.h"

#include "CodexTranslationError.h"

namespace {

CodexTranslationError notFound()
{
    return CodexTranslationError(CodexTranslationError::Kind::executableNotFound);
}

} // namespace

QCoro::Task<QString> UnavailableAITranslationService::translate(QString, std::stop_token)
{
    // The co_return is never reached but makes each body a coroutine, so the throw is captured by
    // the returned task instead of leaving the call itself.
    throw notFound();
    co_return QString();
}

QCoro::Task<QStringList> UnavailableExampleSentenceGenerator::generateExamples(QString, std::stop_token)
{
    throw notFound();
    co_return QStringList();
}

QCoro::Task<QList<RecommendedVocabularyEntry>>
UnavailableRecommendedDeckGenerator::generateDeck(RecommendedDeckTopic, qint64, std::stop_token)
{
    throw notFound();
    co_return QList<RecommendedVocabularyEntry>();
}
