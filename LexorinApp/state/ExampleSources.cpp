/*
 * Implements the fallback from the example generator to the dictionary. Both requests go through
 * captureOutcome, so each failure is a value checked after its await rather than an exception
 * escaping it.
 */
#include "ExampleSources.h"

#include "TaskErrors.h"
#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "common/TaskOutcome.h"

namespace ExampleSources {

QCoro::Task<SourcedExamples> fetch(std::shared_ptr<ExampleSentenceGenerating> generator,
                                   std::shared_ptr<ExampleSentenceGenerating> dictionary, QString term,
                                   std::stop_token stop)
{
    QCoro::Task<TaskOutcome<QStringList>> asking = captureOutcome(generator->generateExamples(term, stop));
    const TaskOutcome<QStringList> generated = co_await std::move(asking);
    // A generator result is returned even if a stop came during the await; the caller checks its
    // own stop.
    if (generated.value) {
        co_return SourcedExamples{*generated.value, false};
    }
    if (stop.stop_requested() || TaskErrors::isCancellation(generated.error)) {
        throw CancellationError();
    }
    // Without a dictionary, the generator's own exception is rethrown with its type intact.
    if (!dictionary) {
        std::rethrow_exception(generated.error);
    }
    QCoro::Task<TaskOutcome<QStringList>> lookingUp =
        captureOutcome(dictionary->generateExamples(term, stop));
    const TaskOutcome<QStringList> found = co_await std::move(lookingUp);
    if (found.value) {
        co_return SourcedExamples{*found.value, true};
    }
    if (stop.stop_requested() || TaskErrors::isCancellation(found.error)) {
        throw CancellationError();
    }
    // Descriptions are joined generator first, then dictionary, as "first. second".
    throw LexorinError(QStringLiteral("%1. %2").arg(TaskErrors::descriptionOf(generated.error),
                                                    TaskErrors::descriptionOf(found.error)));
}

} // namespace ExampleSources
