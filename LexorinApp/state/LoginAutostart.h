#pragma once

#include <QString>

// Starting Lexorin at login: an XDG autostart entry
// (`$XDG_CONFIG_HOME/autostart/org.lexorin.Lexorin.desktop`) that runs this program with
// `--hidden`, so it starts as an icon in the tray. Every call touches the disk: call it
// from a worker thread, never the interface thread.
class LoginAutostart {
public:
    // The option that starts the application without its window (shown anyway when
    // there is no tray to come back through).
    static inline const QString hiddenOption = QStringLiteral("--hidden");

    // The entry for the running program, in the user's autostart folder.
    static LoginAutostart forThisProgram();
    LoginAutostart(QString entryPath, QString program);

    const QString& entryPath() const { return m_entryPath; }
    const QString& program() const { return m_program; }

    bool isEnabled() const;
    // Writes the entry atomically (creating the folder); throws a LexorinError with the
    // Russian text and the system's reason.
    void enable() const;
    // Removes the entry (nothing to do when there is none); throws like enable().
    void disable() const;

    // The entry's text for a program path.
    static QString entryText(const QString& program);
    // A program path as one argument of an entry's Exec key: quoted when it holds a
    // character the desktop entry rules reserve, escaped as a string value.
    static QString execArgument(const QString& program);

private:
    QString m_entryPath;
    QString m_program;
};
