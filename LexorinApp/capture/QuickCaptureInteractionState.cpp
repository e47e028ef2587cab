/*
 * Each setter stores its value and emits its change signal only when the value differs, so
 * bindings and the panel's resizes react once per real change; the two begin methods reset all
 * three fields together for a new capture.
 */
#include "QuickCaptureInteractionState.h"

void QuickCaptureInteractionState::setManualQuery(const QString& query)
{
    if (query != m_manualQuery) {
        m_manualQuery = query;
        emit manualQueryChanged();
    }
}

void QuickCaptureInteractionState::setHasSubmittedManualQuery(bool submitted)
{
    if (submitted != m_hasSubmittedManualQuery) {
        m_hasSubmittedManualQuery = submitted;
        emit hasSubmittedManualQueryChanged();
    }
}

void QuickCaptureInteractionState::setManualEntry(bool manual)
{
    if (manual != m_isManualEntry) {
        m_isManualEntry = manual;
        emit isManualEntryChanged();
    }
}

void QuickCaptureInteractionState::beginSelectionCapture()
{
    setManualEntry(false);
    setManualQuery(QString());
    setHasSubmittedManualQuery(false);
}

// A missing prefill clears the query, as a selection capture does.
void QuickCaptureInteractionState::beginManualEntry(const std::optional<QString>& prefilledQuery)
{
    setManualEntry(true);
    setManualQuery(prefilledQuery.value_or(QString()));
    setHasSubmittedManualQuery(false);
}
