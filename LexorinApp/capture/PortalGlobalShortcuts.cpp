#include "PortalGlobalShortcuts.h"

#include "KeysymNames.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

QString pathText(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path()
                                                                      : value.toString();
}

QList<PortalShortcut> shortcutsIn(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
    }
    return value.value<QList<PortalShortcut>>();
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus) : m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    stopListening();
    closeSession();
}

QString PortalGlobalShortcuts::preferredTrigger(const QString& keyText)
{
    const QKeySequence sequence = QKeySequence::fromString(keyText, QKeySequence::PortableText);
    if (sequence.count() != 1) {
        return {};
    }
    const QString key = keysymName(sequence[0].key());
    if (key.isEmpty()) {
        return {};
    }
    const Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
    QStringList parts;
    if (modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString PortalGlobalShortcuts::requestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) {
        sender.remove(0, 1);
    }
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QList<PortalShortcut> PortalGlobalShortcuts::portalShortcuts() const
{
    QList<PortalShortcut> list;
    for (const GlobalShortcut& shortcut : m_shortcuts) {
        QVariantMap properties{{QStringLiteral("description"), shortcut.description}};
        const QString trigger = preferredTrigger(shortcut.keyText);
        if (!trigger.isEmpty()) {
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        }
        list.append({shortcut.id, properties});
    }
    return list;
}

void PortalGlobalShortcuts::bind(std::vector<GlobalShortcut> shortcuts)
{
    stopListening();
    closeSession();
    // Keys changed in the settings go to the desktop even when it knows the shortcuts:
    // binding them asks it to take the new ones (Plasma 5.27 opens its settings for that).
    m_keysChanged =
        !m_shortcuts.empty() && !std::equal(m_shortcuts.begin(), m_shortcuts.end(), shortcuts.begin(),
                                            shortcuts.end(), [](const auto& before, const auto& now) {
                                                return before.id == now.id && before.keyText == now.keyText;
                                            });
    m_shortcuts = std::move(shortcuts);
    if (!m_bus.isConnected()) {
        fail(absentStatus);
        return;
    }
    if (!m_listeningForActivation) {
        m_listeningForActivation = m_bus.connect(service, path, interface, QStringLiteral("Activated"), this,
                                                 SLOT(activated(QDBusMessage)));
    }
    registerApplication();
    // Plasma 5.27 takes the keys from the session's options (its BindShortcuts only opens
    // its settings); other desktops take them from BindShortcuts.
    ask(Step::creatingSession, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), sessionToken},
         {QStringLiteral("shortcuts"), QVariant::fromValue(portalShortcuts())}});
}

void PortalGlobalShortcuts::registerApplication()
{
    // A program not started by the desktop (from a terminal, say) has no application id
    // for the portal to file the keys under; newer portals (1.19.4) let it say which it
    // is, once per connection and before any other portal call. Older ones do not know
    // the call, which changes nothing.
    static bool registered = false;
    if (std::exchange(registered, true)) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call.setArguments({QStringLiteral("org.lexorin.Lexorin"), QVariantMap()});
    m_bus.asyncCall(call);
}

void PortalGlobalShortcuts::ask(Step step, const QString& method, QList<QVariant> arguments,
                                QVariantMap options)
{
    const quint64 serial = ++m_serial;
    const QString token = QStringLiteral("lexorin%1").arg(serial);
    options.insert(QStringLiteral("handle_token"), token);
    // Listen before asking: the answer may come before the call's own reply.
    listenAt(requestPath(m_bus.baseService(), token));
    m_step = step;
    if (m_listeningAt.isEmpty()) {
        fail(2); // the answer could not be listened for: nothing would ever come
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial, method] {
        watcher->deleteLater();
        if (serial != m_serial || m_listeningAt.isEmpty()) {
            return; // answered already, or superseded
        }
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCWarning(lcGlobalShortcuts).noquote()
                << "The desktop portal refused" << method << reply.error().name() << reply.error().message();
            stopListening();
            // A portal without this method: ListShortcuts is new to some, the keys are bound instead.
            if (m_step == Step::listing) {
                bindMissing({});
                return;
            }
            fail(absentStatus);
            return;
        }
        // Older portals may answer at another path than the one built from the token.
        const QString handle = reply.value().path();
        if (handle != m_listeningAt) {
            listenAt(handle);
            if (m_listeningAt.isEmpty()) {
                fail(2);
            }
        }
    });
}

void PortalGlobalShortcuts::listenAt(const QString& requestPath)
{
    stopListening();
    if (m_bus.connect(service, requestPath, requestInterface, QStringLiteral("Response"), this,
                      SLOT(answered(QDBusMessage)))) {
        m_listeningAt = requestPath;
    }
}

void PortalGlobalShortcuts::stopListening()
{
    if (!m_listeningAt.isEmpty()) {
        m_bus.disconnect(service, m_listeningAt, requestInterface, QStringLiteral("Response"), this,
                         SLOT(answered(QDBusMessage)));
        m_listeningAt.clear();
    }
}

void PortalGlobalShortcuts::answered(const QDBusMessage& response)
{
    // (u code, a{sv} results)
    const QList<QVariant> arguments = response.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results = arguments.size() > 1 && arguments[1].canConvert<QDBusArgument>()
                                    ? qdbus_cast<QVariantMap>(arguments[1].value<QDBusArgument>())
                                    : arguments.value(1).toMap();
    stopListening();
    if (code != 0 && m_step != Step::listing) {
        qCWarning(lcGlobalShortcuts) << "The desktop portal answered" << code << "to the global shortcuts";
        fail(int(code));
        return;
    }
    switch (m_step) {
    case Step::creatingSession:
        m_session = pathText(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
            fail(2);
            return;
        }
        ask(Step::listing, QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session))},
            {});
        return;
    case Step::listing:
        bindMissing(code == 0 ? shortcutsIn(results.value(QStringLiteral("shortcuts")))
                              : QList<PortalShortcut>{});
        return;
    case Step::binding: {
        m_step = Step::bound;
        m_keysChanged = false;
        setMessage({});
        emit boundChanged();
        return;
    }
    case Step::idle:
    case Step::bound:
    case Step::failed:
        return;
    }
}

void PortalGlobalShortcuts::bindMissing(const QList<PortalShortcut>& known)
{
    const bool allKnown =
        std::all_of(m_shortcuts.begin(), m_shortcuts.end(), [&known](const GlobalShortcut& shortcut) {
            return std::any_of(known.begin(), known.end(),
                               [&shortcut](const PortalShortcut& item) { return item.id == shortcut.id; });
        });
    if (allKnown && !m_keysChanged) {
        // The desktop has them (from the session's options, or from an earlier start):
        // binding again would only open its settings.
        m_step = Step::bound;
        m_keysChanged = false;
        setMessage({});
        emit boundChanged();
        return;
    }
    ask(Step::binding, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(portalShortcuts()), QString()},
        {});
}

void PortalGlobalShortcuts::fail(int status)
{
    m_step = Step::failed;
    closeSession();
    for (const GlobalShortcut& shortcut : m_shortcuts) {
        logHotKeyFailure(shortcut.identifierID, status);
    }
    emit unavailable();
}

void PortalGlobalShortcuts::closeSession()
{
    if (m_session.isEmpty()) {
        return;
    }
    if (m_bus.isConnected()) {
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, m_session, sessionInterface, QStringLiteral("Close"));
        m_bus.asyncCall(close);
    }
    m_session.clear();
    if (m_step == Step::bound) {
        m_step = Step::idle;
        emit boundChanged();
    }
}

void PortalGlobalShortcuts::activated(const QDBusMessage& signal)
{
    // (o session, s id, t timestamp, a{sv} options), taken apart by hand: a slot with
    // typed arguments depends on the argument types being known to QtDBus by name first.
    const QList<QVariant> arguments = signal.arguments();
    if (m_step != Step::bound || arguments.size() < 2 || pathText(arguments[0]) != m_session) {
        return;
    }
    const QString id = arguments[1].toString();
    for (const GlobalShortcut& shortcut : m_shortcuts) {
        if (shortcut.id == id && shortcut.action) {
            shortcut.action();
            return;
        }
    }
}
