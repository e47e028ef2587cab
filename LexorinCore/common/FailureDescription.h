#pragma once

#include <QString>

#include <exception>

// The Russian description of a failure caught as an exception_ptr: a LexorinError's own
// text, or `otherwise` for anything that is not one of ours.
QString failureDescription(const std::exception_ptr& failure, const QString& otherwise);
