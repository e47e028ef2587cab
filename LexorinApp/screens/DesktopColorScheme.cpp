/*
 * Decides prefersDark from the portal's color-scheme value once a reply or a SettingChanged signal
 * carries a number, and from the application palette otherwise. The constructor seeds the flag
 * from the palette, watches palette changes through an application event filter, subscribes to the
 * portal signal and sends an asynchronous Read. Every path ends in update(), which emits
 * prefersDarkChanged only when the outcome flips.
 */
#include "DesktopColorScheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's Read answers a variant that older portals wrap in a second variant.
QVariant unwrapped(QVariant value)
{
    // At most four layers are peeled, so a strangely nested value cannot loop; each pass removes
    // either a QDBusVariant or a QDBusArgument that holds a variant.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) {
                break;
            }
            // Values that the D-Bus layer leaves unmarshalled arrive as QDBusArgument; qdbus_cast
            // reads the inner variant out of it.
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else {
            break;
        }
    }
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent)
{
    // Starting from the palette gives prefersDark a meaningful value before the portal replies, or
    // if it never does.
    m_prefersDark = paletteIsDark();
    // Without an application object there are no palette changes to watch, but the palette was
    // still read once above.
    if (qApp) {
        qApp->installEventFilter(this);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, the palette alone decides for this object's whole lifetime.
    if (bus.isConnected()) {
        // Any sender of the portal's interface at its path: matching the portal's well-known
        // name would need it to be owned already, and the portal may start later.
        // The slot's parameter types are looked up by name: QDBusVariant's must be known.
        qRegisterMetaType<QDBusVariant>();
        bus.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        // Subscribing before reading means a change that arrives between the two is not lost.
        askPortal();
    }
}

void DesktopColorScheme::askPortal()
{
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // The watcher is parented to this object, so it goes with it if no reply comes; otherwise the
    // finished handler deletes it.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // No portal (or one without this setting): the palette keeps deciding.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        applyPortalValue(reply.arguments().constFirst());
    });
}

void DesktopColorScheme::portalSettingChanged(const QString& nameSpace, const QString& key,
                                              const QDBusVariant& value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        applyPortalValue(QVariant::fromValue(value));
    }
}

void DesktopColorScheme::applyPortalValue(const QVariant& value)
{
    bool number = false;
    // Read's reply is wrapped, and SettingChanged's value is a QDBusVariant; both unwrap to the
    // number. A non-number leaves the whole earlier state untouched, including the answered flag.
    const uint scheme = unwrapped(value).toUInt(&number);
    if (!number) {
        return;
    }
    // Once set, the flag stays true; a later noPreference hands the decision back to the palette
    // without clearing it.
    m_portalAnswered = true;
    // 1 gives preferDark, 2 gives preferLight, and 0 or any other number gives noPreference.
    m_portalScheme = scheme == 1   ? PortalScheme::preferDark
                     : scheme == 2 ? PortalScheme::preferLight
                                   : PortalScheme::noPreference;
    update();
}

bool DesktopColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

void DesktopColorScheme::update()
{
    // A portal preference overrides the palette, so palette changes alter the outcome only under
    // noPreference.
    const bool dark = m_portalScheme == PortalScheme::preferDark    ? true
                      : m_portalScheme == PortalScheme::preferLight ? false
                                                                    : paletteIsDark();
    if (dark != m_prefersDark) {
        m_prefersDark = dark;
        emit prefersDarkChanged();
    }
}

bool DesktopColorScheme::paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    // The palette counts as dark when the window background is darker than its text; a white
    // window with black text counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
