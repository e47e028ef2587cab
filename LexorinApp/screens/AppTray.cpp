#include "AppTray.h"

#include "CapturePresenter.h"
#include "LexorinViewModel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QQuickWindow>

AppTray::AppTray(LexorinViewModel& viewModel, QQuickWindow* window, QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_window(window)
{
    m_menu.addAction(QStringLiteral("Открыть Lexorin"), this, &AppTray::showCapture);
    // The quick-capture panel comes with the capture triggers; until then there is no
    // manual mode to switch, and the entry does nothing, as described for that case.
    m_menu.addAction(QStringLiteral("Быстрый перевод — Ctrl+1"));
    m_menu.addAction(QStringLiteral("Настроить двойной Ctrl+C"), this, [this] {
        showCapture();
        m_viewModel.showToast(
            enableSelectionAccess()
                ? QStringLiteral("Доступ к выделенному тексту других приложений включён")
                : QStringLiteral("Не удалось включить специальные возможности рабочего стола"));
    });
    m_menu.addSeparator();
    m_countLine = m_menu.addAction(QString());
    m_countLine->setEnabled(false);
    m_menu.addAction(QStringLiteral("Завершить Lexorin"), qApp, &QApplication::quit);
    updateCountLine();
    connect(&m_viewModel, &LexorinViewModel::cardsChanged, this, &AppTray::updateCountLine);
    connect(&m_viewModel, &LexorinViewModel::dueCardsChanged, this, &AppTray::updateCountLine);

    m_icon.setIcon(QIcon(QStringLiteral(":/Lexorin/resources/Brand/lexorin-logo.png")));
    m_icon.setToolTip(QStringLiteral("Lexorin"));
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            showCapture();
        }
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon.show();
    }
}

void AppTray::updateCountLine()
{
    m_countLine->setText(
        CapturePresenter::countLine(int(m_viewModel.cards().size()), int(m_viewModel.allDueCards().size())));
}

void AppTray::showCapture()
{
    if (!m_window) {
        return;
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    QMetaObject::invokeMethod(m_window, "focusCapture");
}

bool AppTray::enableSelectionAccess()
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    request << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage answer = QDBusConnection::sessionBus().call(request, QDBus::Block, 2000);
    return answer.type() == QDBusMessage::ReplyMessage;
}
