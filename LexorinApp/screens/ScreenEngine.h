#pragma once

#include <QUrl>

class CapturePresenter;
class LexorinViewModel;
class QQmlEngine;
class SettingsController;

// What every screen's QML expects of its engine: the symbol images, the theme singleton
// (`import Lexorin.Theme`, following the settings' appearance), the speech player type, the
// tutor's controller type (`import Lexorin.Tutor`; its services: publishTutorServices), and the view model,
// the presenter and the settings controller as context properties. The application and the UI tests prepare
// their engines with it.
void prepareScreenEngine(QQmlEngine& engine, LexorinViewModel& viewModel, CapturePresenter& presenter,
                         SettingsController& settingsController);

// A screen of the QML module the application ships (the `LexorinScreens` library), e.g.
// screenUrl(u"ContentView.qml").
QUrl screenUrl(QStringView fileName);
