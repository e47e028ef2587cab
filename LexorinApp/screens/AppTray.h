#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class LexorinViewModel;
class QQuickWindow;

// The tray item and its menu: open the window on the add tab, the count of cards and
// cards due, and quitting. Without a system tray the menu is built but not shown, and
// the application runs as before.
class AppTray : public QObject {
    Q_OBJECT

public:
    AppTray(LexorinViewModel& viewModel, QQuickWindow* window, QObject* parent = nullptr);

    QMenu& menu() { return m_menu; }
    // Brings the window forward on the add tab with the cursor in the English field.
    void showCapture();
    // Lets Lexorin see the text selected in other applications: switches on the
    // desktop's accessibility bus (AT-SPI), which the selection locator reads, much as
    // a Mac asks for Accessibility trust. Answers whether the desktop accepted.
    static bool enableSelectionAccess();

private:
    void updateCountLine();

    LexorinViewModel& m_viewModel;
    QPointer<QQuickWindow> m_window;
    QMenu m_menu;
    QAction* m_countLine = nullptr;
    QSystemTrayIcon m_icon;
};
