#include "AppDelegate.h"
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "ImageLightness.h"
#include "KeyboardWalk.h"
#include "LexorinViewModel.h"
#include "QuickCapturePanelController.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "ScreenSpace.h"
#include "SettingsController.h"
#include "SymbolIcons.h"
#include "Theme.h"
#include "store/JSONCardStore.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The capture panel's controller over the real panel QML and a view model with fake
// translators: the manual query flow, hiding, and the panel's size following the state.
class CapturePanelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<FakeTranslator> m_local;
    std::shared_ptr<FakeExampleGenerator> m_examples;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    CapturePresenter m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QuickCapturePanelController> m_panel;

    QRectF visibleFrame() const
    {
        return ScreenSpace::fromQt(QGuiApplication::primaryScreen()->availableGeometry());
    }
    int lookups() const { return int(m_local->calls().size()); }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_local = FakeTranslator::answering(u"яблоко"_qs, 30ms);
        m_examples = std::make_shared<FakeExampleGenerator>();
        const LexorinSettings settings(m_folder->filePath(u"Lexorin.conf"_qs));
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs)), m_local,
                FakeTranslator::answering(u"яблочко"_qs, 60ms), FakeTranslator::answering(u"яблоко (AI)"_qs),
                m_examples, std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            settings);
        SymbolIcons::useIconTheme();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_settingsController = std::make_unique<SettingsController>(settings);
        prepareScreenEngine(*m_engine, *m_viewModel, m_presenter, *m_settingsController);
        m_panel = std::make_unique<QuickCapturePanelController>(
            *m_viewModel, *m_engine, screenUrl(u"QuickCapturePopoverView.qml"), settings, u"flite"_qs);
        QVERIFY(m_panel->panel());
    }

    void cleanup()
    {
        m_panel.reset();
        m_engine.reset();
        m_viewModel.reset();
    }

    void manualEntryLooksUpOnceAfterThePause()
    {
        m_panel->showManual();
        QVERIFY(m_panel->isVisible());
        QVERIFY(m_panel->interaction()->isManualEntry());
        QCOMPARE(m_panel->panel()->height(), 66);
        QVERIFY(!m_panel->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        // The prompt shows whole in the field the panel leaves it.
        QQuickItem* prompt = findChildItem("quickCaptureManualPrompt");
        QVERIFY(prompt->isVisible());
        QCOMPARE(prompt->property("text").toString(), u"Введите слово или фразу…"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(m_panel->panel()));
        QTRY_VERIFY(prompt->width() > 100 && prompt->property("contentWidth").toReal() > 100);
        QVERIFY2(
            prompt->property("contentWidth").toReal() <= prompt->width(),
            qPrintable(u"%1 > %2"_qs.arg(prompt->property("contentWidth").toReal()).arg(prompt->width())));

        // Typing on within 0.3 s: no lookup until the pause.
        m_panel->scheduleManualQuery(u"app"_qs);
        QTest::qWait(150);
        m_panel->scheduleManualQuery(u"apple"_qs);
        QTest::qWait(200);
        QCOMPARE(lookups(), 0);
        QTRY_COMPARE(lookups(), 1);
        QCOMPARE(m_local->calls(), QStringList{u"apple"_qs});
        QVERIFY(m_panel->interaction()->hasSubmittedManualQuery());
        QTRY_COMPARE(m_viewModel->russian(), u"яблочко"_qs);
        QTRY_VERIFY(m_panel->panel()->height() >= 264);

        // Return on the same query: no second lookup.
        m_panel->submitManualQuery(u" apple "_qs);
        QTest::qWait(400);
        QCOMPARE(lookups(), 1);

        // Editing to something else and back: a new lookup after the pause.
        m_panel->scheduleManualQuery(u"apples"_qs);
        QCOMPARE(m_panel->frame().height(), 66.0); // collapsed while typing
        m_panel->scheduleManualQuery(u"apple"_qs);
        QTRY_COMPARE(lookups(), 2);

        // Only spaces: no lookup, back to the entry row.
        m_panel->scheduleManualQuery(u"   "_qs);
        QTest::qWait(400);
        QCOMPARE(lookups(), 2);
        QTRY_COMPARE(m_panel->panel()->height(), 66); // after the 160 ms animation
    }

    // The panel follows the theme like the window: pictures in light and dark.
    void thePanelInLightAndDark()
    {
        m_panel->show(u"apple"_qs, QRectF(300, 300, 50, 16));
        QTRY_COMPARE(m_viewModel->russian(), u"яблочко"_qs);
        QTRY_VERIFY(m_panel->panel()->height() >= 200);
        QTest::qWait(200); // the growth animation
        QVERIFY(QTest::qWaitForWindowExposed(m_panel->panel()));
        QImage light = m_panel->panel()->grabWindow();
        QVERIFY2(averageLightness(light) > 170, qPrintable(QString::number(averageLightness(light))));
        QVERIFY(light.save(u"theme-light-capture-panel.png"_qs));

        m_settingsController->setAppearance(u"dark"_qs);
        QTRY_VERIFY(m_engine->findChild<Theme*>()->dark());
        QTRY_VERIFY(averageLightness(m_panel->panel()->grabWindow()) < 90);
        QVERIFY(m_panel->panel()->grabWindow().save(u"theme-dark-capture-panel.png"_qs));
    }

    void hidingCancelsAPendingLookup()
    {
        m_panel->showManual(u"pear"_qs);
        QCOMPARE(m_panel->interaction()->manualQuery(), u"pear"_qs);
        m_panel->toggleManual(); // open in manual entry: closes it
        QVERIFY(!m_panel->isVisible());
        QTest::qWait(400);
        QCOMPARE(lookups(), 0);

        // A visible selection capture becomes manual entry.
        m_panel->show(u"apple"_qs, QRectF(300, 300, 50, 16));
        QVERIFY(!m_panel->interaction()->isManualEntry());
        m_panel->toggleManual();
        QVERIFY(m_panel->isVisible());
        QVERIFY(m_panel->interaction()->isManualEntry());

        // Ctrl+1 opened it from the main window; with the keyboard in the panel, Ctrl+1 closes it.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel->panel()));
        m_panel->panel()->requestActivate();
        QTRY_VERIFY(m_panel->panel()->isActive());
        QTest::keyClick(m_panel->panel(), Qt::Key_1, Qt::ControlModifier);
        QTRY_VERIFY(!m_panel->isVisible());
    }

    // Next to a selection near the bottom of the screen: above it, bottom edge fixed,
    // growing upwards as the translation and the examples arrive.
    void growsAwayFromTheSelection()
    {
        const QRectF frame = visibleFrame();
        const QRectF selection(frame.center().x() - 30, frame.top() + 40, 60, 16);
        m_panel->show(u"apple"_qs, selection);
        QVERIFY(m_panel->isVisible());
        QVERIFY(m_panel->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QCOMPARE(m_panel->resizeAnchor(), QuickCapturePanelGeometry::ResizeAnchor::bottom);
        QCOMPARE(m_panel->frame().top(), selection.bottom() + 10);
        QCOMPARE(m_panel->frame().height(), 264.0);

        QTRY_COMPARE(m_viewModel->russian(), u"яблочко"_qs);
        m_viewModel->generateCaptureExamples();
        QTRY_COMPARE(m_viewModel->captureExamples().size(), 3);
        QTRY_VERIFY(m_panel->frame().height() > 264);
        QCOMPARE(m_panel->frame().top(), selection.bottom() + 10);
        QTRY_COMPARE(ScreenSpace::fromQt(m_panel->panel()->geometry()), m_panel->frame());
        QVERIFY(findChildItem("quickCaptureExamples")->isVisible());
    }

    void savingHidesThePanel()
    {
        m_panel->show(u"apple"_qs, std::nullopt);
        QTRY_COMPARE(m_viewModel->russian(), u"яблочко"_qs);
        QQuickItem* save = findChildItem("quickCaptureSaveButton");
        QVERIFY(save->isEnabled());
        QMetaObject::invokeMethod(save, "clicked");
        QVERIFY(!m_panel->isVisible());
        QCOMPARE(m_viewModel->cards().size(), 1);
    }

    // Once the learner clicks into the panel it works from the keyboard: Tab goes round
    // every control in reading order, and Return on the save button saves the card.
    void theKeyboardReachesEveryControl()
    {
        m_panel->showManual(u"apple"_qs);
        QQuickWindow* window = m_panel->panel();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(m_viewModel->russian(), u"яблочко"_qs);
        QTRY_VERIFY(findChildItem("quickCaptureSaveButton")->isEnabled());
        QTest::qWait(200); // the panel grows to its content
        QList<QQuickItem*> reachable;
        KeyboardWalk::collectReachable(window->contentItem(), reachable);
        QVERIFY(reachable.size() > 3);
        reachable.first()->forceActiveFocus(Qt::TabFocusReason);

        const KeyboardWalk::Walk walk = KeyboardWalk::walkFrom(window, reachable.first());
        QVERIFY2(walk.fault.isEmpty(), qPrintable(walk.fault + u"\nwalked: "_qs + walk.names()));
        const QList<QQuickItem*> missed = KeyboardWalk::missedBy(walk, window->contentItem());
        QVERIFY2(missed.isEmpty(), qPrintable(u"not reached: "_qs + KeyboardWalk::names(missed) +
                                              u"\nwalked: "_qs + walk.names()));
        const QString orderFault = KeyboardWalk::readingOrderFault(walk.stops);
        QVERIFY2(orderFault.isEmpty(), qPrintable(orderFault + u"\nwalked: "_qs + walk.names()));

        findChildItem("quickCaptureSaveButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(m_viewModel->cards().size(), 1);
        QVERIFY(!m_panel->isVisible());
    }

    // The panel speaks through its own player, in the learner's English voice.
    void speaksTheTerm()
    {
        m_panel->speak(u"  \n "_qs);
        QVERIFY(!m_panel->speech()->isSpeaking());
        m_panel->show(u"apple"_qs, std::nullopt);
        QMetaObject::invokeMethod(findChildItem("quickCaptureSpeakButton"), "clicked");
        QTRY_VERIFY(m_panel->speech()->isSpeaking());
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->speech()->isSpeaking(), 10000); // the engine's own end
    }

    // Without an X11 display or a portal (here: the offscreen platform) nothing can bind
    // the keys: none is chosen, and the settings window says how to bind the commands in
    // the desktop's settings; capture by double copy still starts.
    void keysWithoutX11()
    {
        SettingsController settingsController(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        AppDelegate delegate(*m_viewModel, settingsController, *m_engine,
                             screenUrl(u"QuickCapturePopoverView.qml"),
                             LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        delegate.applicationDidFinishLaunching();
        QCOMPARE(delegate.globalShortcuts()->backend(), GlobalShortcuts::Backend::none);
        QVERIFY(!delegate.globalShortcuts()->isAvailable());
        QVERIFY(!delegate.hotKey());
        QVERIFY(!delegate.manualCaptureHotKey());
        QCOMPARE(settingsController.hotKeyBackend(), u"none"_qs);
        QCOMPARE(
            settingsController.hotKeyMessage(),
            u"В этом сеансе Lexorin не может сам назначить системные сочетания клавиш. Назначьте их в "
            u"настройках клавиатуры рабочего стола: каждому действию — команду, указанную рядом с ним."_qs);
        QVERIFY(delegate.doubleCopyMonitor());
        // No window has been shown: there is no panel yet, and the quick key does nothing.
        QVERIFY(!delegate.quickCapturePanel());
        delegate.toggleManual();
    }

private:
    QQuickItem* findChildItem(const char* objectName) const
    {
        return findQuickItem(m_panel->panel()->contentItem(), QLatin1StringView(objectName));
    }
};

QTEST_MAIN(CapturePanelTest)
#include "tst_capturepanel.moc"
