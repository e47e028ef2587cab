/*
 * Turns file-system error reasons into Russian. describe() maps an errno value to a fixed Russian
 * phrase. translated() searches a system text for the English or locale wording of known errno
 * values and substitutes describe()'s phrase. ofFile() applies this to a QFileDevice's
 * errorString().
 */
#include "SystemErrorText.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>

namespace SystemErrorText {

// An unlisted code, 0 included, returns `fallback` unchanged, so callers always get some text.
QString describe(int code, const QString& fallback)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case EACCES:
    case EPERM:
        // Reading and writing both end here, so the text names neither.
        return QStringLiteral("нет доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    case EBUSY:
        return QStringLiteral("файл занят");
    case ENOEXEC:
        return QStringLiteral("файл не является программой");
    case EPIPE:
        return QStringLiteral("получатель вывода закрыл канал");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    default:
        return fallback;
    }
}

} // namespace SystemErrorText

namespace SystemErrorText {

QString translated(const QString& systemText)
{
    // Qt words some codes itself, in English whatever the locale; strerror() words the
    // rest in the locale's language. Both forms are looked for. Longer texts come first
    // where one contains another ("Too many open files in system").
    struct Known {
        int code;
        const char* english;
    };
    // Each entry pairs an errno value with its English words. ENFILE precedes EMFILE because its
    // text contains the shorter one and would otherwise be only partly replaced.
    static constexpr Known known[] = {
        {ENOENT, "No such file or directory"},
        {ENOTDIR, "Not a directory"},
        {EISDIR, "Is a directory"},
        {EACCES, "Permission denied"},
        {EPERM, "Operation not permitted"},
        {EROFS, "Read-only file system"},
        {ENOSPC, "No space left on device"},
        {EDQUOT, "Disk quota exceeded"},
        {ENAMETOOLONG, "File name too long"},
        {EIO, "Input/output error"},
        {EEXIST, "File exists"},
        {ENFILE, "Too many open files in system"},
        {EMFILE, "Too many open files"},
        {ELOOP, "Too many levels of symbolic links"},
        {EBUSY, "Device or resource busy"},
        {ENOEXEC, "Exec format error"},
        {EPIPE, "Broken pipe"},
        {EFBIG, "File too large"},
    };
    for (const Known& entry : known) {
        for (const QString& systemWords :
             {QString::fromLatin1(entry.english), QString::fromLocal8Bit(std::strerror(entry.code))}) {
            // An empty wording would match any text, so it is skipped.
            if (!systemWords.isEmpty() && systemText.contains(systemWords)) {
                QString text = systemText;
                // Only the first matching entry is used, and every occurrence of its words is
                // replaced while the rest of the text is kept: "execve: Permission denied" becomes
                // "execve: нет доступа".
                return text.replace(systemWords, describe(entry.code, systemWords));
            }
        }
    }
    return systemText;
}

QString ofFile(const QFileDevice& file)
{
    return translated(file.errorString());
}

} // namespace SystemErrorText
