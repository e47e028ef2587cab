#pragma once

#include <QString>

#include <exception>

// How the view model's background tasks read the errors their services threw.
namespace TaskErrors {

// Whether the task was stopped (never shown to the learner).
bool isCancellation(const std::exception_ptr& error);
// The error's Russian description (a foreign exception's own text otherwise).
QString descriptionOf(const std::exception_ptr& error);
// What the learner reads when a translation fails: the cause, then what to do.
QString failedTranslationMessage(const std::exception_ptr& error);
// What the learner reads when neither the offline translator (`localError`, null when it
// answered) nor the refiners (`remoteError`) gave a translation: what really happened
// (no entry in the offline dictionary, no DeepL key, no Codex tool) and what to do.
QString failedAutomaticTranslationMessage(const std::exception_ptr& localError,
                                          const std::exception_ptr& remoteError);
// Why the refiners gave nothing while the local answer stays; empty when DeepL was asked
// and failed, which the status line already says.
QString refinementMissingReason(const std::exception_ptr& remoteError);

} // namespace TaskErrors

// Stores a published value and announces it on `object`, when it really changed.
template <typename T, typename Object>
void assignAndAnnounce(T& field, const T& value, Object& object, void (Object::*changed)())
{
    if (!(field == value)) {
        field = value;
        emit(object.*changed)();
    }
}
