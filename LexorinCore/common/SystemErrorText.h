#pragma once

#include <QString>

class QFileDevice;

// The system's reason for a failed file operation, in Russian like the rest of the
// interface: Qt words the common ones in English ("No such file or directory") whatever
// the session's language.
namespace SystemErrorText {

// The Russian text for an errno value; `fallback` (the system's own words) for one
// without a Russian text here, and when `code` is 0.
QString describe(int code, const QString& fallback);
// A system text with the system's words for an error ("No such file or directory", as Qt's
// errorString() and strerror give them, also inside a longer text such as "execve: ...")
// replaced by the Russian ones; unchanged when it has none of the known ones.
QString translated(const QString& systemText);
// Why the last operation on `file` failed, in Russian where the reason is a known one.
QString ofFile(const QFileDevice& file);

} // namespace SystemErrorText
