#pragma once

#include "GlobalShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QVariantMap>

// One shortcut as the portal's methods and answers carry it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties; // "description", "preferred_trigger"; in answers "trigger_description"
};
Q_DECLARE_METATYPE(PortalShortcut)
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The keys through the desktop portal's global shortcuts
// (org.freedesktop.portal.GlobalShortcuts, which KDE Plasma 5.27 and later implement on
// Wayland): a session is created, the keys are looked up in it and bound when the
// desktop does not have them yet, and the portal's Activated signal runs a key's action.
// The desktop decides the actual keys: the chosen ones go as preferred triggers. Every
// request is answered by a Response signal on a Request object whose path is known
// before the call (the sender's unique name and our token), so the answer is listened
// for before it is asked. A portal that is absent, refuses or fails leaves no keys: the
// key failures are logged and `unavailable()` follows.
class PortalGlobalShortcuts : public GlobalShortcuts {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    // Plasma 5.27 keeps the keys of a session under its token: the same one every start.
    static inline const QString sessionToken = QStringLiteral("lexorin");
    // The status logged when the portal or its interface is not there (its answers' own
    // codes are 1, cancelled by the learner, and 2, any other failure).
    static constexpr int absentStatus = -3;

    explicit PortalGlobalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalGlobalShortcuts() override;

    Backend backend() const override { return Backend::portal; }
    bool isAvailable() const override { return m_bus.isConnected() && m_step != Step::failed; }
    void bind(std::vector<GlobalShortcut> shortcuts) override;

    // The desktop has confirmed the keys, and their actions run when they are pressed.
    bool isBound() const { return m_step == Step::bound; }
    const QString& sessionHandle() const { return m_session; }

    // A key in the portal's trigger form ("CTRL+ALT+space"), or empty when it has none.
    static QString preferredTrigger(const QString& keyText);
    // The object path a request's Response comes from, for a connection's unique name
    // (":1.42") and a handle token.
    static QString requestPath(const QString& uniqueName, const QString& token);

signals:
    void boundChanged();

private slots:
    void answered(const QDBusMessage& response);
    void activated(const QDBusMessage& signal);

private:
    enum class Step { idle, creatingSession, listing, binding, bound, failed };

    void registerApplication();
    void ask(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void listenAt(const QString& requestPath);
    void stopListening();
    void bindMissing(const QList<PortalShortcut>& known);
    void fail(int status);
    void closeSession();
    QList<PortalShortcut> portalShortcuts() const;

    QDBusConnection m_bus;
    std::vector<GlobalShortcut> m_shortcuts;
    Step m_step = Step::idle;
    quint64 m_serial = 0;  // counts requests: answers to older ones are dropped
    QString m_listeningAt; // the Request path whose Response is awaited
    QString m_session;
    bool m_listeningForActivation = false;
    bool m_keysChanged = false; // since the keys were last bound
};
