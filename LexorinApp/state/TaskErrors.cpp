#include "TaskErrors.h"

#include "common/CancellationError.h"
#include "common/LexorinError.h"

namespace TaskErrors {

bool isCancellation(const std::exception_ptr& error)
{
    try {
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
        return failure.description() + QStringLiteral(". Введите перевод вручную.");
    } catch (...) {
        return QStringLiteral("Перевод не удался. Введите перевод вручную.");
    }
}

} // namespace TaskErrors
