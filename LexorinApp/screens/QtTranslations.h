#pragma once

class QCoreApplication;

// Qt's own texts (the file dialog's buttons, the system's reasons for file errors such
// as "Permission denied") in Russian, like the rest of the interface, whatever the
// session's language. False when Qt's Russian translations are not installed; the
// texts then stay English.
bool installRussianQtTranslations(QCoreApplication& application);
