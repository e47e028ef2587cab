/*
 * Loads the real main window over a throwaway card store and fake services, then checks keyboard
 * navigation in it: each of the six tabs, Return on buttons and in fields, the dictionary sheet
 * and the settings window. Each walk test gives a starting control focus with a Tab reason and
 * hands it to walkFrom. walkFrom's result carries a fault text, the stops in order and their
 * names. The stops are then checked three ways: missedBy over a subtree must return nothing, named
 * controls must be among the stops, and readingOrderFault must return an empty text. init builds
 * everything fresh before each test and cleanup tears it down, so no test inherits another's
 * focus, window or store.
 */
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "KeyboardWalk.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "store/JSONCardStore.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace KeyboardWalk;

// Every screen from the keyboard alone. Tab, pressed again and again, must visit every
// control a learner can use, each one visible on screen when it is reached (a scrolled
// screen follows the keyboard), in reading order, and come back round to where it
// started without getting stuck.
class KeyboardWalkTest : public QObject {
    Q_OBJECT

private:
    // A fresh folder for each test holds both the card file and the conf file, so every test
    // starts from the same two cards.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The engine's first root object. It is only valid between init and the engine's reset in
    // cleanup.
    QQuickWindow* m_window = nullptr;

    // Looked up again on each call, so a control that QML has rebuilt is still found by its
    // objectName.
    QQuickItem* root() const { return windowRoot(*m_window); }
    QQuickItem* item(const QString& objectName) const { return findQuickItem(root(), objectName); }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Two cards dated days back, so the screens that list or review cards have rows to walk.
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, now.addDays(-3));
        m_store->upsert(u"give up"_qs, u"сдаваться"_qs, now.addDays(-2));
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                m_store, FakeTranslator::answering(u"яблоко"_qs), FakeTranslator::answering(u"яблочко"_qs),
                FakeTranslator::answering(u"яблоко"_qs), std::make_shared<FakeExampleGenerator>(),
                std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_presenter = std::make_unique<CapturePresenter>();
        // A second LexorinSettings over the same conf file as the view model's, so both work on
        // one file.
        m_settingsController =
            std::make_unique<SettingsController>(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->requestActivate();
        // Key clicks go to the active window, so the window must be active before any test presses
        // a key.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        // The engine goes first, because its QML holds the view model, presenter and settings
        // controller that were passed by reference to prepareScreenEngine.
        m_engine.reset();
        m_viewModel.reset();
    }

    // Each tab of the main window with its header and footer; the tab's own page must be
    // walked in reading order.
    void everyTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("mustReach");
        QTest::newRow("add") << 0 << u"captureTab"_qs
                             << QStringList{u"englishInput"_qs, u"russianInput"_qs,
                                            u"manageDictionaryButton"_qs};
        QTest::newRow("review") << 1 << u"reviewSessionView"_qs << QStringList{u"revealAnswerButton"_qs};
        QTest::newRow("games") << 2 << u"activeVocabularyView"_qs << QStringList{};
        QTest::newRow("progress") << 3 << u"dashboardView"_qs << QStringList{};
        QTest::newRow("decks") << 4 << u"recommendedDecksView"_qs << QStringList{u"recommendedDeckSearch"_qs};
        QTest::newRow("tutor") << 5 << u"aiTutorView"_qs << QStringList{};
    }
    void everyTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, page);
        QFETCH(QStringList, mustReach);
        m_viewModel->selectModeIndex(tab);
        QQuickItem* start = nullptr;
        // The assignment sits inside the retried condition, so start holds the tab's picker
        // segment once it exists; the walk begins there and should come back round to it.
        QTRY_VERIFY((start = item(u"mainModePicker%1"_qs.arg(tab))) != nullptr);
        QTRY_VERIFY(item(page) && item(page)->isVisible());
        QTest::qWait(100); // the page's lists make their rows
        // TabFocusReason makes the start look as if Tab had reached it, so the walk's first press
        // moves on from a control focused by the keyboard.
        start->forceActiveFocus(Qt::TabFocusReason);

        const Walk walk = walkFrom(m_window, start);
        QVERIFY2(walk.fault.isEmpty(), qPrintable(walk.fault + u"\nwalked: "_qs + walk.names()));
        // missedBy is given the whole window root, so controls in the header and footer count as
        // well as the page's own.
        const QList<QQuickItem*> missed = missedBy(walk, root());
        QVERIFY2(missed.isEmpty(),
                 qPrintable(u"not reached: "_qs + names(missed) + u"\nwalked: "_qs + walk.names()));
        for (const QString& name : std::as_const(mustReach)) {
            // names() joins the stops with an arrow between them. Splitting on that arrow gives
            // back whole names, so a name that is only part of another name doesn't count as
            // reached.
            QVERIFY2(walk.names().split(u" → "_qs).contains(name),
                     qPrintable(name + u" not reached: "_qs + walk.names()));
        }

        // Only the page's own stops are checked for order, since the header and footer controls
        // sit before and after the page in the cycle.
        QQuickItem* pageItem = item(page);
        QList<Stop> onThePage;
        for (const Stop& stop : walk.stops) {
            if (!stop.control || pageItem->isAncestorOf(stop.control)) { // a row gone from a list was on it
                onThePage << stop;
            }
        }
        const QString orderFault = readingOrderFault(onThePage);
        QVERIFY2(orderFault.isEmpty(), qPrintable(orderFault + u"\nwalked: "_qs + walk.names()));
    }

    // Return presses whatever button has the keyboard: a plain one, a picker's segment,
    // and it leaves alone the keys a field takes for itself.
    void returnPressesTheFocusedButton()
    {
        // Index 4 is the decks tab, where the mine filter is one segment of a picker.
        m_viewModel->selectModeIndex(4);
        QQuickItem* mine = nullptr;
        QTRY_VERIFY((mine = item(u"deckFilterMine"_qs)) != nullptr && mine->isVisible());
        mine->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(mine->property("checked").toBool());
        QTest::keyClick(m_window, Qt::Key_Return); // chosen already: stays chosen
        QVERIFY(mine->property("checked").toBool());

        m_viewModel->selectModeIndex(0);
        QQuickItem* english = item(u"englishInput"_qs);
        english->forceActiveFocus(Qt::TabFocusReason);
        for (const char letter : {'p', 'e', 'a', 'r'}) {
            QTest::keyClick(m_window, letter);
        }
        // Return inside a field keeps the typed text and must not act as a button press: the
        // dictionary sheet stays shut.
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(m_viewModel->english(), u"pear"_qs);
        QVERIFY(!m_window->findChild<QObject*>(u"dictionarySheet"_qs)->property("opened").toBool());
    }

    // The dictionary sheet keeps the keyboard inside it while open, and every control in
    // it is reached.
    void theDictionarySheet()
    {
        // Found without selecting a tab, so this expects the add tab to be the one shown after
        // init.
        QQuickItem* open = item(u"manageDictionaryButton"_qs);
        QVERIFY(open);
        open->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        auto* sheet = m_window->findChild<QObject*>(u"dictionarySheet"_qs);
        QTRY_VERIFY(sheet && sheet->property("opened").toBool());
        QQuickItem* search = nullptr;
        // Opening the sheet moves focus into its search field. Waiting for that keeps the walk
        // from starting outside the sheet.
        QTRY_VERIFY((search = item(u"dictionarySearchInput"_qs)) != nullptr && search->hasActiveFocus());

        const Walk walk = walkFrom(m_window, search);
        QVERIFY2(walk.fault.isEmpty(), qPrintable(walk.fault + u"\nwalked: "_qs + walk.names()));
        auto* sheetItem = qvariant_cast<QQuickItem*>(sheet->property("contentItem"));
        QVERIFY(sheetItem);
        const QList<QQuickItem*> missed = missedBy(walk, sheetItem);
        QVERIFY2(missed.isEmpty(),
                 qPrintable(u"not reached: "_qs + names(missed) + u"\nwalked: "_qs + walk.names()));
        // Every stop, including one whose control is gone, must lie inside the sheet; this is what
        // shows the keyboard cannot leave the sheet while it is open.
        for (const Stop& stop : walk.stops) {
            QVERIFY2(stop.control && sheetItem->isAncestorOf(stop.control),
                     qPrintable(stop.name + u" outside the open sheet"_qs));
        }
        QVERIFY2(readingOrderFault(walk.stops).isEmpty(),
                 qPrintable(readingOrderFault(walk.stops) + u"\nwalked: "_qs + walk.names()));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("opened").toBool());
    }

    // The settings window: every field, switch and button, top to bottom.
    void theSettingsWindow()
    {
        // showSettings is called by name as a QML method on the main window. The settings window
        // is then found as its child.
        QMetaObject::invokeMethod(m_window, "showSettings");
        auto* settings = m_window->findChild<QQuickWindow*>(u"settingsView"_qs);
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QList<QQuickItem*> reachable;
        collectReachable(settings->contentItem(), reachable);
        // More than five reachable controls guards against an unloaded window that would make the
        // walk pass with nothing to visit.
        QVERIFY(reachable.size() > 5);
        QTest::qWait(200); // the window lays itself out
        reachable.first()->forceActiveFocus(Qt::TabFocusReason);

        const Walk walk = walkFrom(settings, reachable.first());
        QVERIFY2(walk.fault.isEmpty(), qPrintable(walk.fault + u"\nwalked: "_qs + walk.names()));
        const QList<QQuickItem*> missed = missedBy(walk, settings->contentItem());
        QVERIFY2(missed.isEmpty(),
                 qPrintable(u"not reached: "_qs + names(missed) + u"\nwalked: "_qs + walk.names()));
        const QString orderFault = readingOrderFault(walk.stops);
        QVERIFY2(orderFault.isEmpty(), qPrintable(orderFault + u"\nwalked: "_qs + walk.names()));
    }
};

QTEST_MAIN(KeyboardWalkTest)
#include "tst_keyboardwalk.moc"
