/*
 * Finds the Codex tool. It builds a fixed list of install places followed by one per PATH entry,
 * then picks the first one that is an executable file. Each lookup reads only the environment it
 * is given, apart from the home-folder fallback and the file checks.
 */
#include "CodexExecutableLocator.h"

#include <QDir>
#include <QFileInfo>

namespace CodexExecutableLocator {

QStringList candidates(const QProcessEnvironment& environment)
{
    // The home folder falls back to QDir::homePath only when the environment has no HOME at all.
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    QStringList places{home + QStringLiteral("/.local/bin/codex"), QStringLiteral("/opt/homebrew/bin/codex"),
                       QStringLiteral("/usr/local/bin/codex"), QStringLiteral("/usr/bin/codex")};
    if (environment.contains(QStringLiteral("PATH"))) {
        // Empty PATH entries are dropped rather than read as the current folder. For example,
        // "/usr/bin::/bin" gives "/usr/bin/codex" and "/bin/codex".
        const QStringList entries = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
        for (const QString& entry : entries) {
            places.append(entry + QStringLiteral("/codex"));
        }
    }
    return places;
}

std::optional<QString> find(const QProcessEnvironment& environment)
{
    // Places may repeat, for example /usr/bin listed again in PATH. That does no harm, since the
    // first match wins. A relative PATH entry resolves against the current working folder.
    for (const QString& place : candidates(environment)) {
        const QFileInfo file(place);
        if (file.isFile() && file.isExecutable()) {
            return file.absoluteFilePath();
        }
    }
    return std::nullopt;
}

} // namespace CodexExecutableLocator
