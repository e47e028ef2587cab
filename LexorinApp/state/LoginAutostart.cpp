/*
 * Writes and removes an XDG autostart desktop entry that starts the program at login with the
 * hidden option. forThisProgram builds the entry path from the generic config location and takes
 * the program from the running executable. entryText builds the file from fixed keys plus an Exec
 * value that execArgument quotes and escapes; entryString also escapes the TryExec value. enable
 * creates the folder and writes through QSaveFile, disable deletes the file, and isEnabled only
 * checks that a regular file exists. Each failure is thrown as a FileSystemError whose reason is
 * built from errno.
 */
#include "LoginAutostart.h"

#include "common/LexorinError.h"
#include "common/SystemErrorText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace {

// Headlines for the errors thrown by enable and disable, paired with the specific system reason
// from SystemErrorText::describe.
const QString enableFailure = QStringLiteral("Не удалось включить запуск при входе");
const QString disableFailure = QStringLiteral("Не удалось выключить запуск при входе");

// A string value of a desktop entry: backslashes and line ends escaped.
QString entryString(QString text)
{
    // Backslashes are escaped first so the backslashes added for line ends and tabs are not
    // doubled again; a value a\b followed by a newline becomes a\\b\n.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

} // namespace

// The entry goes in the autostart subfolder of the writable config root, and the program is the
// absolute path of the running executable.
LoginAutostart LoginAutostart::forThisProgram()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/autostart/org.lexorin.Lexorin.desktop"),
            QCoreApplication::applicationFilePath()};
}

LoginAutostart::LoginAutostart(QString entryPath, QString program)
    : m_entryPath(std::move(entryPath)), m_program(std::move(program))
{
}

bool LoginAutostart::isEnabled() const
{
    // Only existence is checked: any regular file at the path counts as enabled whatever it holds,
    // and a directory there does not.
    return QFileInfo(m_entryPath).isFile();
}

QString LoginAutostart::execArgument(const QString& program)
{
    // A path with none of these characters stays bare, apart from the percent and string escaping
    // below.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument = program;
    const bool quoted =
        std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    if (quoted) {
        QString inner;
        for (const QChar c : argument) {
            // Inside double quotes only these four characters take a backslash.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
                inner += QLatin1Char('\\');
            }
            inner += c;
        }
        argument = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // Percent signs are doubled after quoting. entryString runs last, so a backslash added during
    // quoting is doubled again: a path /a$b becomes "/a\$b" after quoting and is written as
    // "/a\\$b".
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return entryString(argument);
}

QString LoginAutostart::entryText(const QString& program)
{
    // Exec carries the quoted program followed by the hidden option, so a login launch starts in
    // the tray. TryExec gets only string escaping because it holds the bare path.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Lexorin\n"
                          "Comment=Lexorin in the tray from login\n"
                          "Comment[ru]=Lexorin в трее с момента входа в систему\n"
                          "Icon=org.lexorin.Lexorin\n") +
           QStringLiteral("Exec=") + execArgument(program) + QLatin1Char(' ') + hiddenOption +
           QLatin1Char('\n') + QStringLiteral("TryExec=") + entryString(program) + QLatin1Char('\n') +
           QStringLiteral("Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

void LoginAutostart::enable() const
{
    const QString folder = QFileInfo(m_entryPath).absolutePath();
    // mkpath also succeeds when the folder already exists, so this branch is reached only when the
    // folder cannot be made.
    if (!QDir().mkpath(folder)) {
        // If something exists at the path although mkpath failed, it is not a directory, so
        // ENOTDIR is reported instead of errno.
        const int code = QFileInfo(folder).exists() ? ENOTDIR : errno;
        throw FileSystemError(
            enableFailure,
            SystemErrorText::describe(code, QStringLiteral("папку %1 не удалось создать").arg(folder)));
    }
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly)) {
        const int code = errno;
        throw FileSystemError(enableFailure, SystemErrorText::describe(code, file.errorString()));
    }
    // QSaveFile writes to a temporary file and commit replaces the entry, so a failed commit
    // leaves any previous entry as it was.
    file.write(entryText(m_program).toUtf8());
    if (!file.commit()) {
        const int code = errno;
        throw FileSystemError(enableFailure, SystemErrorText::describe(code, file.errorString()));
    }
}

void LoginAutostart::disable() const
{
    QFile file(m_entryPath);
    // An absent entry already means disabled, so this is not treated as an error.
    if (!file.exists()) {
        return;
    }
    if (!file.remove()) {
        const int code = errno;
        throw FileSystemError(disableFailure, SystemErrorText::describe(code, file.errorString()));
    }
}
