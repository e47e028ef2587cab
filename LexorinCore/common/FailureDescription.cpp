#include "FailureDescription.h"

#include "LexorinError.h"

QString failureDescription(const std::exception_ptr& failure, const QString& otherwise)
{
    // Rethrowing is how the stored exception's type is tested: a CancellationError is not a
    // LexorinError, so it gets `otherwise`.
    try {
        std::rethrow_exception(failure);
    } catch (const LexorinError& error) {
        return error.description();
    } catch (...) {
        return otherwise;
    }
}
