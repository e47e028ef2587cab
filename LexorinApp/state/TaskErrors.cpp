/*
 * Reads an exception_ptr from a background task by rethrowing it and letting the catch clauses
 * match in order, so the most specific type is tried first and the generic clauses only catch what
 * is left. failedAutomaticTranslationMessage combines the local and remote failures: a missing
 * offline entry is tested first, then a missing DeepL key, and each message ends with what the
 * learner can do, reusing failedTranslationMessage and descriptionOf for the other causes.
 */
#include "TaskErrors.h"

#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "translation/LocalTranslationError.h"
#include "translation/TranslationChainError.h"

namespace TaskErrors {

bool isCancellation(const std::exception_ptr& error)
{
    try {
        // Rethrowing is the only way to look at the stored type; any other type, including one not
        // derived from std::exception, counts as not a cancellation.
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString descriptionOf(const std::exception_ptr& error)
{
    try {
        // LexorinError is tried first so its own description is used; other standard exceptions
        // give their what() text read as local 8-bit.
        std::rethrow_exception(error);
    } catch (const LexorinError& failure) {
        return failure.description();
    } catch (const std::exception& failure) {
        return QString::fromLocal8Bit(failure.what());
    }
}

QString failedTranslationMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LexorinError& failure) {
        // A LexorinError described as "X" yields "X. Введите перевод вручную."; anything else
        // yields the fixed generic sentence.
        return failure.description() + QStringLiteral(". Введите перевод вручную.");
    } catch (...) {
        return QStringLiteral("Перевод не удался. Введите перевод вручную.");
    }
}

namespace {

const QString addDeepLKey = QStringLiteral("добавьте ключ DeepL в настройках (Ctrl+,)");

bool isNoEntry(const std::exception_ptr& error)
{
    // A null pointer means the offline translator answered; rethrowing a null exception_ptr is
    // undefined, so it is checked before the try.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const LocalTranslationError& failure) {
        return failure.kind() == LocalTranslationError::Kind::noEntry;
    } catch (...) {
        return false;
    }
}

} // namespace

QString refinementMissingReason(const std::exception_ptr& remoteError)
{
    if (TranslationChainError::isMissingDeepLKey(remoteError)) {
        return QStringLiteral("нет ключа DeepL — добавьте его в настройках (Ctrl+,)");
    }
    return QString();
}

QString failedAutomaticTranslationMessage(const std::exception_ptr& localError,
                                          const std::exception_ptr& remoteError)
{
    const bool noKey = TranslationChainError::isMissingDeepLKey(remoteError);
    // The no-entry case comes first: together with a missing key it gives one combined sentence;
    // with any other remote error the offline note is put in front of the remote failure's
    // message.
    if (isNoEntry(localError)) {
        if (noKey) {
            return QStringLiteral("Слова нет в офлайн-словаре, а ключа DeepL нет — введите перевод "
                                  "вручную или ") +
                   addDeepLKey + u'.';
        }
        return QStringLiteral("Слова нет в офлайн-словаре. ") + failedTranslationMessage(remoteError);
    }
    if (noKey) {
        QString cause = QStringLiteral("Нет ключа DeepL");
        // Without a local error only the missing key is named; with one, its description leads, as
        // in "<local description>, и ключа DeepL нет — введите перевод вручную или …".
        if (localError) {
            cause = descriptionOf(localError) + QStringLiteral(", и ключа DeepL нет");
        }
        return cause + QStringLiteral(" — введите перевод вручную или ") + addDeepLKey + u'.';
    }
    return failedTranslationMessage(remoteError);
}

} // namespace TaskErrors
