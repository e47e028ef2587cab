#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "store/JSONCardStore.h"

#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Every screen from the keyboard alone. Tab, pressed again and again, must visit every
// control a learner can use, each one visible on screen when it is reached (a scrolled
// screen follows the keyboard), in reading order, and come back round to where it
// started without getting stuck.
class KeyboardWalkTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;

    // How a control is named in a failure: its identifier, or its type and text.
    static QString describe(const QQuickItem* item)
    {
        if (!item) {
            return u"(nothing)"_qs;
        }
        if (!item->objectName().isEmpty()) {
            return item->objectName();
        }
        return u"%1 \"%2\""_qs.arg(QString::fromLatin1(item->metaObject()->className()),
                                   item->property("text").toString());
    }

    // The controls below `root` that Tab should reach: shown, enabled and taking focus
    // from Tab. A control inside another such control (a text field's editor) is the
    // outer one's part, as is anything of a control that is itself hidden.
    static void collectReachable(QQuickItem* root, QList<QQuickItem*>& found)
    {
        if (!root->isVisible() || !root->isEnabled() || root->opacity() == 0) {
            return;
        }
        if (root->activeFocusOnTab()) {
            found << root;
            return;
        }
        const QList<QQuickItem*> children = root->childItems();
        for (QQuickItem* child : children) {
            collectReachable(child, found);
        }
    }

    // The rectangle the learner can see of `item`: the window, cut by every clipping
    // ancestor (a scrolled list or page).
    static QRectF visibleArea(const QQuickItem* item, const QQuickWindow* window)
    {
        QRectF area(QPointF(0, 0), window->size());
        for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (ancestor->clip()) {
                area &= ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()));
            }
        }
        return area;
    }

    // A control Tab reached: its name then, and where it stands on its page with every
    // scrolled page or list taken back to its start, so order survives scrolling (and the
    // control itself may be gone later: a list drops the rows it scrolled past).
    struct Stop {
        QPointer<QQuickItem> control;
        QString name;
        QRectF place;
    };
    struct Walk {
        QList<Stop> stops; // in the order Tab reached them
        QString fault;     // empty when the walk was sound

        bool reached(const QQuickItem* control) const
        {
            return std::any_of(stops.begin(), stops.end(),
                               [control](const Stop& stop) { return stop.control == control; });
        }
        QString names() const
        {
            QStringList named;
            for (const Stop& stop : stops) {
                named << stop.name;
            }
            return named.join(u" → "_qs);
        }
    };

    static QRectF unscrolledPlace(const QQuickItem* item)
    {
        QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            const QVariant originY = ancestor->property("originY");
            if (originY.isValid()) { // a Flickable: a page or a list
                place.translate(ancestor->property("contentX").toReal() -
                                    ancestor->property("originX").toReal(),
                                ancestor->property("contentY").toReal() - originY.toReal());
            }
        }
        return place;
    }

    // Presses Tab from `start` (which has the keyboard) until the keyboard is back on it.
    static Walk walkFrom(QQuickWindow* window, QQuickItem* start)
    {
        Walk walk;
        walk.stops << Stop{start, describe(start), unscrolledPlace(start)};
        for (int presses = 0; presses < 400; ++presses) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem* focused = window->activeFocusItem();
            // A text field's or an area's editor is the control itself; a control's
            // content item hands the keyboard to the control around it.
            while (focused && !focused->activeFocusOnTab() && focused->parentItem()) {
                focused = focused->parentItem();
            }
            if (!focused || !focused->activeFocusOnTab()) {
                walk.fault = u"Tab left the controls after %1"_qs.arg(walk.stops.last().name);
                return walk;
            }
            if (focused == start) {
                return walk;
            }
            if (!focused->isVisible() || !focused->isEnabled()) {
                walk.fault = describe(focused) + u" has the keyboard but is hidden or disabled"_qs;
                return walk;
            }
            QTest::qWait(20); // a scrolled page follows the keyboard in its next frame
            const QRectF shown = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
            if (!visibleArea(focused, window).adjusted(-1, -1, 1, 1).contains(shown)) {
                walk.fault = describe(focused) + u" has the keyboard out of sight"_qs;
                return walk;
            }
            if (walk.reached(focused)) {
                walk.fault = u"Tab circles without coming back: %1 again"_qs.arg(describe(focused));
                return walk;
            }
            walk.stops << Stop{focused, describe(focused), unscrolledPlace(focused)};
        }
        walk.fault = u"Tab never came back"_qs;
        return walk;
    }

    static QString names(const QList<QQuickItem*>& items)
    {
        QStringList named;
        for (const QQuickItem* item : items) {
            named << describe(item);
        }
        return named.join(u" → "_qs);
    }

    // Reading order: each control starts below the one before it or, on the same line, to
    // its right, or lies inside it (a button on a card that Tab visited first). Tab goes
    // round, so once in the whole round (the last control back to the first, wherever
    // the walk began) it may go back up.
    static QString readingOrderFault(const QList<Stop>& stops)
    {
        const auto follows = [](const QRectF& before, const QRectF& after) {
            const bool below = after.top() >= before.bottom() - 2;
            const bool sameLineToTheRight = after.top() < before.bottom() && after.bottom() > before.top() &&
                                            after.left() >= before.left();
            const bool insideTheOneBefore = before.adjusted(-1, -1, 1, 1).contains(after);
            return below || sameLineToTheRight || insideTheOneBefore;
        };
        QStringList backwards;
        for (qsizetype index = 0; index < stops.size(); ++index) {
            const Stop& before = stops[index];
            const Stop& after = stops[(index + 1) % stops.size()];
            if (!follows(before.place, after.place)) {
                backwards << u"%1 → %2"_qs.arg(before.name, after.name);
            }
        }
        return backwards.size() <= 1 ? QString()
                                     : u"Tab goes back up more than once: "_qs + backwards.join(u", "_qs);
    }

    // The controls Tab should have reached but did not.
    static QList<QQuickItem*> missedBy(const Walk& walk, QQuickItem* root)
    {
        QList<QQuickItem*> reachable;
        collectReachable(root, reachable);
        QList<QQuickItem*> missed;
        for (QQuickItem* control : std::as_const(reachable)) {
            if (!walk.reached(control)) {
                missed << control;
            }
        }
        return missed;
    }

    // The window's whole tree: the header and footer too, not only its content.
    QQuickItem* root() const
    {
        QQuickItem* top = m_window->contentItem();
        while (top->parentItem()) {
            top = top->parentItem();
        }
        return top;
    }
    QQuickItem* item(const QString& objectName) const { return findQuickItem(root(), objectName); }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, now.addDays(-3));
        m_store->upsert(u"give up"_qs, u"сдаваться"_qs, now.addDays(-2));
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                m_store, FakeTranslator::answering(u"яблоко"_qs), FakeTranslator::answering(u"яблочко"_qs),
                FakeTranslator::answering(u"яблоко"_qs), std::make_shared<FakeExampleGenerator>(),
                std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_presenter = std::make_unique<CapturePresenter>();
        m_settingsController =
            std::make_unique<SettingsController>(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(QUrl::fromLocalFile(QStringLiteral(LEXORIN_SCREENS_DIR "/ContentView.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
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
        QTRY_VERIFY((start = item(u"mainModePicker%1"_qs.arg(tab))) != nullptr);
        QTRY_VERIFY(item(page) && item(page)->isVisible());
        QTest::qWait(100); // the page's lists make their rows
        start->forceActiveFocus(Qt::TabFocusReason);

        const Walk walk = walkFrom(m_window, start);
        QVERIFY2(walk.fault.isEmpty(), qPrintable(walk.fault + u"\nwalked: "_qs + walk.names()));
        const QList<QQuickItem*> missed = missedBy(walk, root());
        QVERIFY2(missed.isEmpty(),
                 qPrintable(u"not reached: "_qs + names(missed) + u"\nwalked: "_qs + walk.names()));
        for (const QString& name : std::as_const(mustReach)) {
            QVERIFY2(walk.names().split(u" → "_qs).contains(name),
                     qPrintable(name + u" not reached: "_qs + walk.names()));
        }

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
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(m_viewModel->english(), u"pear"_qs);
        QVERIFY(!m_window->findChild<QObject*>(u"dictionarySheet"_qs)->property("opened").toBool());
    }

    // The dictionary sheet keeps the keyboard inside it while open, and every control in
    // it is reached.
    void theDictionarySheet()
    {
        QQuickItem* open = item(u"manageDictionaryButton"_qs);
        QVERIFY(open);
        open->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        auto* sheet = m_window->findChild<QObject*>(u"dictionarySheet"_qs);
        QTRY_VERIFY(sheet && sheet->property("opened").toBool());
        QQuickItem* search = nullptr;
        QTRY_VERIFY((search = item(u"dictionarySearchInput"_qs)) != nullptr && search->hasActiveFocus());

        const Walk walk = walkFrom(m_window, search);
        QVERIFY2(walk.fault.isEmpty(), qPrintable(walk.fault + u"\nwalked: "_qs + walk.names()));
        auto* sheetItem = qvariant_cast<QQuickItem*>(sheet->property("contentItem"));
        QVERIFY(sheetItem);
        const QList<QQuickItem*> missed = missedBy(walk, sheetItem);
        QVERIFY2(missed.isEmpty(),
                 qPrintable(u"not reached: "_qs + names(missed) + u"\nwalked: "_qs + walk.names()));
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
        QMetaObject::invokeMethod(m_window, "showSettings");
        auto* settings = m_window->findChild<QQuickWindow*>(u"settingsView"_qs);
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QList<QQuickItem*> reachable;
        collectReachable(settings->contentItem(), reachable);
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
