#include "ScreenEngine.h"

#include "CapturePresenter.h"
#include "LexorinViewModel.h"
#include "SettingsController.h"
#include "SpeechPlaybackController.h"
#include "SymbolIcons.h"

#include <QQmlContext>
#include <QQmlEngine>

void prepareScreenEngine(QQmlEngine& engine, LexorinViewModel& viewModel, CapturePresenter& presenter,
                         SettingsController& settingsController)
{
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    SpeechPlaybackController::registerQmlType();
    engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), &viewModel);
    engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &presenter);
    engine.rootContext()->setContextProperty(QStringLiteral("settingsController"), &settingsController);
}
