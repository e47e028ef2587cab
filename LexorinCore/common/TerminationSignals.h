#pragma once

// Lets a logout or `kill` end the application in order: SIGTERM, SIGINT and SIGHUP quit the
// running event loop (QCoreApplication::quit()), so the program returns from exec() and its
// owners stop what they started (the bundled translator, pending work) as on a normal quit.
namespace TerminationSignals {

// Installs the handlers once; call after the application object exists.
void quitApplicationOnTermination();

} // namespace TerminationSignals
