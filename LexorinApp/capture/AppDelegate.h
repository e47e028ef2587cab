#pragma once

#include "GlobalDoubleCopyMonitor.h"
#include "GlobalHotKey.h"
#include "GlobalShortcuts.h"
#include "LexorinSettings.h"
#include "QuickCapturePanelController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class LexorinViewModel;
class QQmlEngine;
class QQuickWindow;
class SettingsController;

// The application's side of capture: the two system-wide keys, the double copy
// monitor and the capture panel, and bringing the main window forward. It is also
// the running instance that a second start of the program hands over to.
class AppDelegate : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lexorin.Lexorin")

public:
    static inline const QString busName = QStringLiteral("org.lexorin.Lexorin");
    static constexpr std::uint32_t captureHotKeyID = 1;
    static constexpr std::uint32_t quickTranslateHotKeyID = 2;

    AppDelegate(LexorinViewModel& model, SettingsController& settingsController, QQmlEngine& engine,
                QUrl panelSource, LexorinSettings settings, QObject* parent = nullptr);
    ~AppDelegate() override;

    // What a start of the program asks of the running instance (lexorin, lexorin --show,
    // lexorin --quick-translate).
    enum class Command { showCapture, quickTranslate };
    // What became of handing a command to the running instance.
    enum class Handover {
        done,       // it carried the command out: this start ends
        noInstance, // none runs: this start becomes the instance
        failed,     // one holds the name but gave no answer: this start ends with an error,
                    // as a second instance could not take the name
    };
    // Whether a Lexorin runs in this session (holds the bus name).
    static bool isInstanceRunning();
    // Asks a running Lexorin over D-Bus to carry out the command.
    static Handover activateRunningInstance(Command command = Command::showCapture);
    // Carries out the command in this instance.
    void perform(Command command);
    // Becomes the instance later starts hand over to; false when another holds the name.
    bool registerRunningInstance();

    // The panel is made when the window's content is first shown.
    void setMainWindow(QQuickWindow* window);
    // The keys, then the double copy monitor, in that order.
    void applicationDidFinishLaunching();

    // Which back-end serves the system-wide keys: by default the one for this session's
    // Qt platform. Takes effect at the next binding (the start, a key changed).
    void useShortcutsBackend(GlobalShortcuts::Backend backend) { m_shortcutsBackend = backend; }
    GlobalShortcuts* globalShortcuts() const { return m_shortcuts.get(); }
    // The two keys as X11 grabs; null unless the X11 back-end serves them.
    GlobalHotKey* hotKey() const;
    GlobalHotKey* manualCaptureHotKey() const;
    GlobalDoubleCopyMonitor* doubleCopyMonitor() const { return m_doubleCopyMonitor.get(); }
    QuickCapturePanelController* quickCapturePanel() const { return m_quickCapturePanel.get(); }

    void handleDoubleCopy(const QString& text);

public slots:
    // Opens or closes the capture panel's manual entry, as the quick translation key
    // does. Over D-Bus as quickTranslate.
    void toggleManual();
    Q_SCRIPTABLE void quickTranslate() { toggleManual(); }
    // Raises the main window on the add tab with the cursor in the English field.
    Q_SCRIPTABLE void showCapture();

private:
    void ensureQuickCapturePanel();
    void attachHotKeys();
    std::vector<GlobalShortcut> requestedShortcuts();
    void useShortcuts(std::unique_ptr<GlobalShortcuts> backend);
    void updateHotKeyMessage();

    LexorinViewModel& m_model;
    SettingsController& m_settingsController;
    QQmlEngine& m_engine;
    QUrl m_panelSource;
    LexorinSettings m_settings;
    QPointer<QQuickWindow> m_window;
    GlobalShortcuts::Backend m_shortcutsBackend;
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    QString m_captureKeyText;
    QString m_quickTranslateKeyText;
    std::unique_ptr<GlobalDoubleCopyMonitor> m_doubleCopyMonitor;
    std::unique_ptr<QuickCapturePanelController> m_quickCapturePanel;
};
