/*
 * Holds the shared part of the shortcut back-ends: choosing a back-end from the Qt platform name,
 * making it and naming it. It also keeps the message with change notification and writes the
 * failure log line.
 */
#include "GlobalShortcuts.h"

#include "NoGlobalShortcuts.h"
#include "PortalGlobalShortcuts.h"
#include "X11GlobalShortcuts.h"

Q_LOGGING_CATEGORY(lcGlobalShortcuts, "lexorin.shortcuts")

GlobalShortcuts::~GlobalShortcuts() = default;

GlobalShortcuts::Backend GlobalShortcuts::backendFor(const QString& platformName)
{
    // Only the exact name xcb gets key grabs. Any name beginning with wayland uses the portal, and
    // anything else, such as offscreen, gets none.
    if (platformName == QLatin1String("xcb")) {
        return Backend::x11;
    }
    if (platformName.startsWith(QLatin1String("wayland"))) {
        return Backend::portal;
    }
    return Backend::none;
}

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::create(Backend backend)
{
    switch (backend) {
    case Backend::x11:
        return std::make_unique<X11GlobalShortcuts>();
    case Backend::portal:
        return std::make_unique<PortalGlobalShortcuts>();
    case Backend::none:
        break;
    }
    return std::make_unique<NoGlobalShortcuts>();
}

QString GlobalShortcuts::backendName(Backend backend)
{
    switch (backend) {
    case Backend::x11:
        return QStringLiteral("x11");
    case Backend::portal:
        return QStringLiteral("portal");
    case Backend::none:
        break;
    }
    return QStringLiteral("none");
}

void GlobalShortcuts::setMessage(const QString& message)
{
    // Setting the same text again emits nothing, so repeated binds with the same outcome do not
    // notify listeners again.
    if (message != m_message) {
        m_message = message;
        emit messageChanged();
    }
}

void logHotKeyFailure(std::uint32_t identifierID, int status)
{
    qCWarning(lcGlobalShortcuts, "Lexorin could not register global hotkey id %u (status %d)", identifierID,
              status);
}
