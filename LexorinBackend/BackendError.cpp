/*
 * Keeps the kind beside the description that LexorinError holds.
 */
#include "BackendError.h"

BackendError::BackendError(Kind kind, const QString& description) : LexorinError(description), m_kind(kind) {}
