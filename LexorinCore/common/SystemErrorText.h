#pragma once

#include <QString>

// The system's reason for a failed file operation, in Russian like the rest of the
// interface: Qt words the common ones in English ("No such file or directory") whatever
// the session's language.
namespace SystemErrorText {

// The Russian text for an errno value; `fallback` (the system's own words) for one
// without a Russian text here, and when `code` is 0.
QString describe(int code, const QString& fallback);

} // namespace SystemErrorText
