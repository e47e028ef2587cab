#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcGlobalShortcuts)

// The one line the application logs itself: a system-wide key that could not be
// registered, with the back-end's status (an X error code, a portal's answer, ...).
void logHotKeyFailure(std::uint32_t identifierID, int status);

// One system-wide key the application asks for.
struct GlobalShortcut {
    std::uint32_t identifierID = 0; // tells the application's keys apart (the log line names it)
    QString id;                     // the name the desktop knows it by ("show-capture")
    QString description;            // what the desktop shows beside it
    QString keyText;                // the key chosen in the settings, Qt's portable text
    QString command;                // what a desktop can bind in its place ("lexorin --show")
    std::function<void()> action;
};

// The system-wide keys behind one seam. Which back-end serves them is chosen at run time
// from the session: X11 key grabs where Qt talks to an X server (also XWayland), the
// desktop portal's global shortcuts on Wayland, none elsewhere. No back-end claims keys
// it does not have: one that cannot bind them says so in `message()`, and the portal,
// which learns that only from the desktop's answer, reports `unavailable()` so that the
// owner falls back to none.
class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    enum class Backend { x11, portal, none };
    // The back-end for a Qt platform plug-in ("xcb", "wayland", "offscreen", ...).
    static Backend backendFor(const QString& platformName);
    static std::unique_ptr<GlobalShortcuts> create(Backend backend);
    // "x11", "portal" or "none", as the settings window sees it.
    static QString backendName(Backend backend);

    ~GlobalShortcuts() override;

    virtual Backend backend() const = 0;
    // Whether this back-end can bind keys in this session, as far as it knows yet.
    virtual bool isAvailable() const = 0;
    // Binds the keys, replacing any bound before. The portal answers later.
    virtual void bind(std::vector<GlobalShortcut> shortcuts) = 0;
    // Whether the learner must bind the keys in the desktop's own settings to the
    // shortcuts' commands.
    virtual bool needsDesktopBinding() const { return false; }

    // What the settings window says about the keys (a key taken, the desktop's part), or empty.
    const QString& message() const { return m_message; }

signals:
    void messageChanged();
    // The back-end found it cannot bind keys in this session.
    void unavailable();

protected:
    void setMessage(const QString& message);

private:
    QString m_message;
};
