/*
 * Builds the system tray icon and its menu, routing menu clicks and a single click on the icon to
 * the actions passed in. Two menu lines are kept current by signals: the shortcut line follows
 * settings changes, and the disabled count line follows the view model's card and due-card lists.
 * The selection-access item reads the desktop's accessibility switch over the session D-Bus, turns
 * it on when it is off, and shows a toast that matches the outcome.
 */
#include "AppTray.h"

#include "CapturePresenter.h"
#include "LexorinViewModel.h"
#include "SettingsController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

AppTray::AppTray(LexorinViewModel& viewModel, const SettingsController& settings, Actions actions,
                 QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_settings(settings), m_actions(std::move(actions))
{
    m_menu.addAction(QStringLiteral("Открыть Lexorin"), this, [this] { m_actions.showCapture(); });
    // The text starts empty and is filled by updateQuickTranslateLine with the configured hotkey.
    m_quickTranslateLine = m_menu.addAction(QString(), this, [this] { m_actions.toggleManual(); });
    m_menu.addAction(QStringLiteral("Настроить двойной Ctrl+C"), this, [this] {
        m_actions.showCapture();
        // enableSelectionAccess makes up to two blocking D-Bus calls, a Get and then a Set, each
        // with a 2000 ms timeout, so this click can hold the interface for up to 4 s.
        m_viewModel.showToast(selectionAccessMessage(enableSelectionAccess()));
    });
    m_menu.addSeparator();
    m_countLine = m_menu.addAction(QString());
    // The count line only informs and cannot be clicked.
    m_countLine->setEnabled(false);
    m_menu.addAction(QStringLiteral("Завершить Lexorin"), qApp, &QApplication::quit);
    // Both lines get their text once here, before any signal arrives.
    updateCountLine();
    updateQuickTranslateLine();
    connect(&m_settings, &SettingsController::changed, this, &AppTray::updateQuickTranslateLine);
    connect(&m_viewModel, &LexorinViewModel::cardsChanged, this, &AppTray::updateCountLine);
    connect(&m_viewModel, &LexorinViewModel::dueCardsChanged, this, &AppTray::updateCountLine);

    m_icon.setIcon(QIcon(QStringLiteral(":/Lexorin/resources/Brand/lexorin-logo.png")));
    m_icon.setToolTip(QStringLiteral("Lexorin"));
    m_icon.setContextMenu(&m_menu);
    // Only a single click (Trigger) opens the capture panel; the context menu is attached through
    // setContextMenu, and other activations are ignored.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            m_actions.showCapture();
        }
    });
    // Without a tray the icon stays hidden, so neither its menu nor its click actions can be
    // reached.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon.show();
    }
}

void AppTray::updateCountLine()
{
    // The view model supplies the totals of all cards and all due cards, and CapturePresenter
    // turns them into the line's text.
    m_countLine->setText(
        CapturePresenter::countLine(int(m_viewModel.cards().size()), int(m_viewModel.allDueCards().size())));
}

void AppTray::updateQuickTranslateLine()
{
    m_quickTranslateLine->setText(QStringLiteral("Быстрый перевод — ") + m_settings.quickTranslateHotKey());
}

namespace {

// Gets or sets the desktop's accessibility switch: the IsEnabled property of the
// accessibility bus's org.a11y.Status.
QDBusMessage accessibilityStatusCall(const QString& method, const QVariantList& value = {})
{
    // Calls the standard Properties interface of the accessibility bus service; method is "Get" or
    // "Set".
    QDBusMessage request =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), method);
    request << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    // Get sends two arguments, the interface and property names, and Set adds the value as a
    // third.
    request.setArguments(request.arguments() + value);
    // If there is no bus, no service or no answer within 2000 ms, the answer is an error message,
    // not a ReplyMessage.
    return QDBusConnection::sessionBus().call(request, QDBus::Block, 2000);
}

} // namespace

AppTray::SelectionAccess AppTray::enableSelectionAccess()
{
    // Reading the switch first avoids a needless Set and gives the learner a distinct message.
    if (selectionAccessEnabled()) {
        return SelectionAccess::alreadyOn;
    }
    const QDBusMessage answer =
        accessibilityStatusCall(QStringLiteral("Set"), {QVariant::fromValue(QDBusVariant(true))});
    // Any answer that is not a reply, including an error or a timeout, counts as failed.
    return answer.type() == QDBusMessage::ReplyMessage ? SelectionAccess::switchedOn
                                                       : SelectionAccess::failed;
}

bool AppTray::selectionAccessEnabled()
{
    const QDBusMessage answer = accessibilityStatusCall(QStringLiteral("Get"));
    // Get returns the property wrapped in a D-Bus variant; an error, an empty reply or a false
    // value all read as off.
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

QString AppTray::selectionAccessMessage(SelectionAccess outcome)
{
    switch (outcome) {
    case SelectionAccess::alreadyOn:
        return QStringLiteral("Доступ к выделенному тексту уже включён: панель откроется рядом с выделением");
    case SelectionAccess::switchedOn:
        return QStringLiteral("Специальные возможности рабочего стола включены: приложения, запущенные после "
                              "этого, покажут Lexorin место выделенного текста");
    case SelectionAccess::failed:
        // failed, and any value outside the enum, falls through to the final message.
        break;
    }
    return QStringLiteral(
        "Не удалось включить специальные возможности рабочего стола: панель будет открываться "
        "у указателя мыши");
}
