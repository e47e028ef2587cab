#include "ScreenEngine.h"

#include "CapturePresenter.h"
#include "CardListModel.h"
#include "DeckTopicFilterModel.h"
#include "DeckTopicListModel.h"
#include "DesktopColorScheme.h"
#include "LexorinViewModel.h"
#include "ReturnKeyClicks.h"
#include "RowLimitModel.h"
#include "SettingsController.h"
#include "SpeechPlaybackController.h"
#include "SpeechRecognitionController.h"
#include "SymbolIcons.h"
#include "TextSearchFilterModel.h"
#include "Theme.h"
#include "TutorServices.h"
#include "VocabularyEntryListModel.h"
#include "VoicePracticeSession.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>

namespace {

// The list models the view model publishes, and the proxies the screens put over them
// (`import Lexorin.Models`).
void registerModelTypes()
{
    const char* uri = "Lexorin.Models";
    qmlRegisterType<TextSearchFilterModel>(uri, 1, 0, "TextSearchFilterModel");
    qmlRegisterType<DeckTopicFilterModel>(uri, 1, 0, "DeckTopicFilterModel");
    qmlRegisterType<RowLimitModel>(uri, 1, 0, "RowLimitModel");
    const QString published = QStringLiteral("published by the view model");
    qmlRegisterUncreatableType<CardListModel>(uri, 1, 0, "CardListModel", published);
    qmlRegisterUncreatableType<DeckTopicListModel>(uri, 1, 0, "DeckTopicListModel", published);
    qmlRegisterUncreatableType<VocabularyEntryListModel>(uri, 1, 0, "VocabularyEntryListModel", published);
}

} // namespace

void prepareScreenEngine(QQmlEngine& engine, LexorinViewModel& viewModel, CapturePresenter& presenter,
                         SettingsController& settingsController)
{
    // Fusion draws Qt's own controls (fields, buttons, switches) with hover, pressed,
    // disabled and focus looks from the theme's palette; Basic, the fallback, has no
    // hover at all. A learner's QT_QUICK_CONTROLS_STYLE still wins.
    // The style is the process's, chosen once before the first QML loads (later engines of
    // the same process, as in the tests, find it chosen).
    static const bool styleChosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) {
            QQuickStyle::setStyle(QStringLiteral("Fusion"));
        }
        return true;
    }();
    Q_UNUSED(styleChosen)
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    // Return presses the focused button in every window; the filter goes with the engine.
    QCoreApplication::instance()->installEventFilter(new ReturnKeyClicks(&engine));
    SpeechPlaybackController::registerQmlType();
    registerTutorQmlTypes();
    SpeechRecognitionController::registerQmlType();
    VoicePracticeSession::registerQmlType();
    registerModelTypes();
    // One theme per engine, following the learner's choice and the desktop, live.
    auto* theme = new Theme(new DesktopColorScheme(&engine));
    Theme::publish(engine, theme);
    theme->setAppearance(settingsController.appearance());
    QObject::connect(
        &settingsController, &SettingsController::changed, theme,
        [theme, controller = &settingsController] { theme->setAppearance(controller->appearance()); });
    engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), &viewModel);
    engine.rootContext()->setContextProperty(QStringLiteral("voiceGames"), VoiceGames::forDisplay());
    engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &presenter);
    engine.rootContext()->setContextProperty(QStringLiteral("settingsController"), &settingsController);
}

QUrl screenUrl(QStringView fileName)
{
    return QUrl(QStringLiteral("qrc:/Lexorin/screens/") + fileName.toString());
}
