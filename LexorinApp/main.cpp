// Lexorin: the desktop application.
#include "AppDelegate.h"
#include "AppTray.h"
#include "CapturePresenter.h"
#include "CursorBlinkTimeout.h"
#include "DeckFileWatcher.h"
#include "ExportFileDialog.h"
#include "LexorinSettings.h"
#include "LexorinViewModel.h"
#include "LoginAutostart.h"
#include "MainWindowGeometry.h"
#include "QtTranslations.h"
#include "ScreenEngine.h"
#include "SelfRunMeasurement.h"
#include "SelfRunTutor.h"
#include "ServiceWiring.h"
#include "SettingsController.h"
#include "SpeechRecognitionController.h"
#include "TutorServices.h"
#include "common/TerminationSignals.h"
#include "store/JSONCardStore.h"
#include "translation/BundledTranslatorLauncher.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs("Lexorin нужен графический дисплей: не заданы DISPLAY и WAYLAND_DISPLAY.\n"
                   "Запустите его в графическом сеансе (для работы из терминала есть lexorin-cli).\n",
                   stderr);
        return 1;
    }
    // The screens are plain 2D: Qt Quick's software renderer draws them well, repaints only
    // what changed (a blinking cursor costs next to nothing) and loads no OpenGL driver
    // (on a machine without a GPU, Mesa's software rasteriser alone is some 70 MB).
    // QT_QUICK_BACKEND still chooses another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lexorin"));
    QApplication::setApplicationName(QStringLiteral("Lexorin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lexorin"));
    // The desktop entry and the icon the desktop shows for the windows (the app id on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lexorin.Lexorin"));
    installRussianQtTranslations(application);

    // Commands a desktop can bind to its own keys (the menu entry's actions use them too).
    QCommandLineParser arguments;
    arguments.setApplicationDescription(QStringLiteral("Lexorin: тренажёр английских слов."));
    arguments.addHelpOption();
    const QCommandLineOption quickTranslateOption(
        QStringLiteral("quick-translate"),
        QStringLiteral(
            "Открыть или закрыть панель быстрого перевода (запустит Lexorin, если он не запущен)."));
    const QCommandLineOption showOption(QStringLiteral("show"),
                                        QStringLiteral("Показать окно Lexorin на вкладке добавления слова."));
    // The login's autostart entry starts it this way.
    const QCommandLineOption hiddenOption(
        LoginAutostart::hiddenOption.mid(2),
        QStringLiteral("Запустить без окна, только значком в трее (без трея окно всё равно откроется)."));
    arguments.addOptions({quickTranslateOption, showOption, hiddenOption});
    arguments.process(application);
    const auto command = arguments.isSet(quickTranslateOption) ? AppDelegate::Command::quickTranslate
                                                               : AppDelegate::Command::showCapture;
    const bool startHidden = arguments.isSet(hiddenOption) && !arguments.isSet(quickTranslateOption) &&
                             !arguments.isSet(showOption);
    // Started hidden while running (a login after a start by hand): nothing to do.
    if (startHidden && AppDelegate::isInstanceRunning()) {
        return 0;
    }
    // Started again while running: the running instance carries out the command instead.
    switch (AppDelegate::activateRunningInstance(command)) {
    case AppDelegate::Handover::done:
        return 0;
    case AppDelegate::Handover::failed:
        std::fputs("Lexorin уже запущен, но не ответил. Завершите его и запустите снова.\n", stderr);
        return 1;
    case AppDelegate::Handover::noInstance:
        break;
    }

    TerminationSignals::quitApplicationOnTermination();
    const CursorBlinkTimeout cursorBlinkTimeout;
    const LexorinSettings settings;
    settings.migrateHostedBackendIfNeeded();

    // The bundled translator answers at the default local address unless something already does.
    BundledTranslatorLauncher translator(BundledTranslatorLauncher::findProgram());
    if (const std::optional<QUrl> local = settings.localTranslationURL()) {
        translator.start(*local);
    }

    QNetworkAccessManager session;
    SpeechRecognitionController::useNetworkSession(&session);
    std::shared_ptr<JSONCardStore> store;
    try {
        store = JSONCardStore::defaultStore(QProcessEnvironment::systemEnvironment());
    } catch (const LexorinError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    LexorinViewModel::Services services{store,
                                        makeAppLocalTranslationService(&session, settings),
                                        makeAppTranslationService(&session, settings),
                                        makeAppAITranslationService(settings),
                                        makeAppExampleSentenceGenerator(settings),
                                        makeAppRecommendedDeckGenerator(settings),
                                        makeAppBackendSyncService(&session, settings)};
    // What works with no AI account: the dictionary's examples and the offline decks.
    services.offlineExampleGenerator = makeAppDictionaryExampleGenerator();
    services.offlineDecks = OfflineDeckShelf::installed();
    services.codexAvailable = codexOnThisMachine().has_value();
    LexorinViewModel viewModel(std::move(services), settings);
    CapturePresenter presenter;
    SettingsController settingsController(settings);

    QQmlApplicationEngine engine;
    prepareScreenEngine(engine, viewModel, presenter, settingsController);
    // The tutor screen's controller: tokens from the backend, the voice agent over WebSocket.
    publishTutorServices(engine, TutorServices::application(&session, settings));
    // Where the learner left it, or fitted to the screen.
    const QRect geometry = MainWindowGeometry::initial(settings);
    QVariantMap windowProperties{{QStringLiteral("x"), geometry.x()},
                                 {QStringLiteral("y"), geometry.y()},
                                 {QStringLiteral("width"), geometry.width()},
                                 {QStringLiteral("height"), geometry.height()}};
    if (startHidden) {
        // Decided once the tray is known: the window must not flash up first.
        windowProperties.insert(QStringLiteral("visible"), false);
    }
    engine.setInitialProperties(windowProperties);
    engine.load(screenUrl(u"ContentView.qml"));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        return 1;
    }
    const MainWindowGeometry geometryKeeper(*window, settings);
    // Cards that lexorin-cli (or anything else) adds while the window is open show at once.
    const DeckFileWatcher deckWatcher(store, [&viewModel] { viewModel.reload(); });
    // The scripted self-run mode (LEXORIN_E2E_MEASURE): the application measures itself.
    const auto measurement = SelfRunMeasurement::startIfRequested(*window, viewModel, store->filePath());
    // LEXORIN_E2E_TUTOR: a conversation with the tutor, driven through its tab.
    const auto tutorPass = SelfRunTutor::startIfRequested(*window, viewModel);
    AppDelegate delegate(viewModel, settingsController, engine, screenUrl(u"QuickCapturePopoverView.qml"),
                         settings);
    delegate.setMainWindow(window);
    viewModel.setExportLocationChooser([window] { return ExportFileDialog::choose(window); });
    delegate.registerRunningInstance();
    QObject::connect(window, SIGNAL(quickTranslateRequested()), &delegate, SLOT(toggleManual()));
    AppTray tray(viewModel, settingsController,
                 {[&delegate] { delegate.showCapture(); },
                  [&delegate] {
                      delegate.toggleManual();
                  }});
    // With a tray icon to come back through, closing the window only hides it; "Завершить
    // Lexorin" in the tray's menu quits.
    window->setProperty("hidesOnClose", tray.isShown());
    QApplication::setQuitOnLastWindowClosed(!tray.isShown());
    // Hidden only where the tray can bring it back.
    if (startHidden && !tray.isShown()) {
        window->show();
    }
    // Once the event loop runs: the keys and the double copy monitor.
    QTimer::singleShot(0, &delegate, [&delegate, command] {
        delegate.applicationDidFinishLaunching();
        // The window shows anyway; the quick translation opens its panel as well.
        if (command == AppDelegate::Command::quickTranslate) {
            delegate.perform(command);
        }
    });
    return application.exec();
}
