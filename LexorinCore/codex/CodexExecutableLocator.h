#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the Codex command-line tool on the learner's machine.
namespace CodexExecutableLocator {

// The places looked at, in order: ~/.local/bin/codex, /opt/homebrew/bin/codex,
// /usr/local/bin/codex, /usr/bin/codex, then "codex" in each PATH entry. The home
// folder is the environment's HOME.
QStringList candidates(const QProcessEnvironment& environment);

// The first candidate that is an executable file.
std::optional<QString> find(const QProcessEnvironment& environment);

} // namespace CodexExecutableLocator
