/*
 * Builds the error of a failed fallback chain and answers whether a failure only means missing
 * set-up. The message joins both failures' descriptions. The static checks rethrow an
 * exception_ptr to learn its type, looking into a chain's primary for DeepL's missing key and into
 * its fallback for the missing Codex tool. isMissingSetUp is true when either check is.
 */
#include "TranslationChainError.h"

#include "DeepLTranslationError.h"
#include "codex/CodexTranslationError.h"
#include "common/FailureDescription.h"

namespace {

// "<primary>. <fallback>", without doubling a full stop the first one already has.
QString describe(const std::exception_ptr& primary, const std::exception_ptr& fallback)
{
    // A primary described as "A" and a fallback as "B" give "A. B"; a primary already reading "A."
    // gives the same, with no doubled full stop.
    QString text = failureDescription(primary, QStringLiteral("Перевод не удался"));
    if (!text.endsWith(u'.')) {
        text += u'.';
    }
    return text + u' ' + failureDescription(fallback, QStringLiteral("Перевод не удался"));
}

} // namespace

TranslationChainError::TranslationChainError(std::exception_ptr primaryFailure,
                                             std::exception_ptr fallbackFailure)
    : LexorinError(describe(primaryFailure, fallbackFailure)), m_primaryFailure(std::move(primaryFailure)),
      m_fallbackFailure(std::move(fallbackFailure))
{
}

bool TranslationChainError::isMissingDeepLKey(const std::exception_ptr& failure)
{
    if (!failure) {
        return false;
    }
    // Rethrowing is the only way to reach the exception's type through an exception_ptr. The chain
    // clause comes first, so a nested chain is searched rather than falling into the catch-all,
    // and every other type answers false.
    try {
        std::rethrow_exception(failure);
    } catch (const TranslationChainError& chain) {
        return isMissingDeepLKey(chain.primaryFailure());
    } catch (const DeepLTranslationError& error) {
        return error.kind() == DeepLTranslationError::Kind::missingAPIKey;
    } catch (...) {
        return false;
    }
}

bool TranslationChainError::isMissingCodex(const std::exception_ptr& failure)
{
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const TranslationChainError& chain) {
        // Only the fallback is searched, because in a chain Codex is the fallback translator;
        // DeepL's key is looked for in the primary alone.
        return isMissingCodex(chain.fallbackFailure());
    } catch (const CodexTranslationError& error) {
        return error.kind() == CodexTranslationError::Kind::executableNotFound;
    } catch (...) {
        return false;
    }
}

bool TranslationChainError::isMissingSetUp(const std::exception_ptr& failure)
{
    return isMissingDeepLKey(failure) || isMissingCodex(failure);
}
