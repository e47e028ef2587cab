#pragma once

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class LexorinViewModel;
class SettingsController;

// The tray item and its menu: open the window on the add tab, the capture panel's
// manual entry, access to other applications' selections, the count of cards and
// cards due, and quitting. Without a system tray the menu is built but not shown, and
// the application runs as before.
class AppTray : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> showCapture;  // the window forward on the add tab
        std::function<void()> toggleManual; // the capture panel's manual entry
    };
    AppTray(LexorinViewModel& viewModel, const SettingsController& settings, Actions actions,
            QObject* parent = nullptr);

    QMenu& menu() { return m_menu; }
    // Lets Lexorin see where text is selected in other applications: switches on the
    // desktop's accessibility (the AT-SPI bus status) that the selection locator reads.
    enum class SelectionAccess { alreadyOn, switchedOn, failed };
    static SelectionAccess enableSelectionAccess();
    static bool selectionAccessEnabled();
    // Whether the icon is in the desktop's tray (there is one to show it in).
    bool isShown() const { return m_icon.isVisible(); }
    // What the learner is told about it.
    static QString selectionAccessMessage(SelectionAccess outcome);

private:
    void updateCountLine();
    void updateQuickTranslateLine();

    LexorinViewModel& m_viewModel;
    const SettingsController& m_settings;
    Actions m_actions;
    QMenu m_menu;
    QAction* m_quickTranslateLine = nullptr;
    QAction* m_countLine = nullptr;
    QSystemTrayIcon m_icon;
};
