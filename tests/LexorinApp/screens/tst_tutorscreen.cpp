#include "AITutorSessionController.h"
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "FakeTutor.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "StandInAgentService.h"
#include "Theme.h"
#include "TutorServices.h"
#include "VoiceAgentClient.h"
#include "store/JSONCardStore.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The AI Tutor tab in the real main window: the screen's own controller over a token
// source that hands out the stand-in agent service's address, the real voice-agent client
// and the test session's sound server. Pictures of the tab idle and mid-conversation are
// written for people to look at.
class TutorScreenTest : public QObject {
    Q_OBJECT

private:
    // Holds cards.json and Lexorin.conf; init replaces it for each test, so no card or setting
    // leaks between tests.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<StandInAgentService> m_service;
    // Shared with the provider lambda set in init, so a test can change it (as aFailureOnScreen
    // sets failure) after the engine is loaded.
    std::shared_ptr<FakeTutorSessions> m_sessions;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine's root objects; it dangles once cleanup resets the engine, until the
    // next init sets it again.
    QQuickWindow* m_window = nullptr;

    // Searches the whole item tree under the main window's content item, so it needs init to have
    // set m_window.
    QQuickItem* item(const char* objectName) const
    {
        return findQuickItem(m_window->contentItem(), QLatin1StringView(objectName));
    }
    // Gives an empty string for a missing item, so a comparison fails instead of dereferencing
    // null.
    QString text(const char* objectName) const
    {
        const QQuickItem* found = item(objectName);
        return found ? found->property("text").toString() : QString();
    }
    // False both for a missing item and for one that exists but is hidden.
    bool shown(const char* objectName) const
    {
        const QQuickItem* found = item(objectName);
        return found && found->isVisible();
    }
    // Checks visibility and enabled state before invoking clicked, so a test presses only what a
    // learner could press; a failed check records the failure and returns from this helper only.
    void click(const char* objectName)
    {
        QQuickItem* found = item(objectName);
        QVERIFY2(found, objectName);
        QVERIFY2(found->isVisible() && found->isEnabled(), objectName);
        QMetaObject::invokeMethod(found, "clicked");
    }
    // Reads the view's "controller" property as a QObject and casts it; the result is null if the
    // view is missing or the object is of another type.
    AITutorSessionController* controller() const
    {
        QQuickItem* view = item("aiTutorView");
        return view ? qobject_cast<AITutorSessionController*>(view->property("controller").value<QObject*>())
                    : nullptr;
    }
    // Reads the grouped border object's width; the rectangle must exist and have a border
    // property.
    static int borderWidth(const QQuickItem* rectangle)
    {
        return rectangle->property("border").value<QObject*>()->property("width").toInt();
    }
    // Uses the first Theme found among the engine's children, the same object the screens read
    // their colours from.
    QColor themeColour(const char* name) const
    {
        return m_engine->findChild<Theme*>()->colour(QLatin1StringView(name));
    }

    void openTutorTab()
    {
        // Index 5 is the mode holding aiTutorView; the wait covers the tab being created and
        // shown.
        m_viewModel->selectModeIndex(5);
        QTRY_VERIFY(item("aiTutorView") && item("aiTutorView")->isVisible());
    }

private slots:
    // QTest runs this before every test function, so each test starts with a new window and an
    // idle conversation.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        // Saved before the view model is built, so cardCount reaches 1 and the contextual update
        // carries this card.
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                m_store, FakeTranslator::answering(u"яблоко"_qs), FakeTranslator::answering(u"яблочко"_qs),
                FakeTranslator::answering(u"яблоко"_qs), std::make_shared<FakeExampleGenerator>(),
                std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_presenter = std::make_unique<CapturePresenter>();
        m_settingsController =
            std::make_unique<SettingsController>(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_service = std::make_unique<StandInAgentService>();
        m_sessions = std::make_shared<FakeTutorSessions>();
        m_sessions->token = m_service->url().toString();

        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        TutorServices services =
            TutorServices::standBy(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        // The lambda copies the shared pointer, so every session provider the screen asks for is
        // this same test-controlled object.
        services.makeSessionProvider = [sessions = m_sessions]() -> std::shared_ptr<TutorSessionProviding> {
            return sessions;
        };
        // Published before loading, so the tutor screen finds its services when it is created.
        publishTutorServices(*m_engine, services);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Waits for the view model to pick up the stored card before any test starts.
        QTRY_COMPARE(m_viewModel->cardCount(), 1);
    }

    void cleanup()
    {
        m_engine.reset();
        QTest::qWait(50);
        m_service.reset();
        m_viewModel.reset();
    }

    // A whole conversation on screen: idle, connecting, Tavia speaking with the transcript,
    // interrupted, muted, speaking again, stopped.
    void aConversationOnScreen()
    {
        openTutorTab();
        QCOMPARE(text("tutorName"), u"Tavia"_qs);
        QCOMPARE(text("tutorStatusText"), u"Ваш AI‑тьютор по speaking и listening"_qs);
        QCOMPARE(item("tutorStatusText")->property("color").value<QColor>(), themeColour("secondaryText"));
        QCOMPARE(text("startTutorButton"), u"Начать живой разговор"_qs);
        QVERIFY(shown("tutorEmptyState"));
        QVERIFY(!shown("tutorTranscriptList"));
        QVERIFY(!shown("tutorMuteButton"));
        QVERIFY(!shown("tutorInterruptionBadge"));
        QCOMPARE(text("tutorHint"),
                 u"Full‑duplex · говорите в любой момент — Tavia остановится и выслушает вас"_qs);
        QTRY_VERIFY(item("tutorPortrait")->property("picturesShown").toBool());
        QVERIFY(!shown("tutorPortraitFallback"));
        QVERIFY(m_window->grabWindow().save(u"tutor-idle.png"_qs));

        // Keeps the screen in its connecting state, so the spinner and the disabled button can be
        // checked.
        m_service->answerInitiation(false); // the metadata comes when the test says
        click("startTutorButton");
        QTRY_COMPARE(text("startTutorButton"), u"Соединяю…"_qs);
        QVERIFY(!item("startTutorButton")->isEnabled());
        QVERIFY(shown("tutorConnectingIndicator"));
        QCOMPARE(text("tutorStatusText"), u"Подключаю защищённую Realtime‑сессию…"_qs);
        // Waits for the client's opening message, so the metadata sent next answers a real
        // request.
        QVERIFY(m_service->waitForMessages(u"conversation_initiation_client_data"_qs, 1));
        QMetaObject::invokeMethod(item("startTutorButton"), "clicked"); // disabled: nothing
        m_service->sendMetadata();
        QTRY_VERIFY(shown("tutorMuteButton"));
        QVERIFY(!shown("startTutorButton"));
        QVERIFY(shown("stopTutorButton"));
        QVERIFY(!shown("tutorInterruptButton"));
        QCOMPARE(text("tutorStatusText"), u"Слушает вас"_qs);
        // One conversation opened despite the second click, which shows that clicking the disabled
        // button started nothing.
        QCOMPARE(m_service->conversationsOpened(), 1);
        // The learning context, with the learner's card.
        QVERIFY(m_service->waitForMessages(u"contextual_update"_qs, 1));
        QVERIFY(m_service->receivedOfType(u"contextual_update"_qs)
                    .first()
                    .message.value(u"text")
                    .toString()
                    .contains(u"The learner's highest-priority saved vocabulary is: apple — яблоко."_qs));

        // The last number is the event id; transcript rows are named from the role and this id, as
        // in tutorLine-agent-1, and the audio below uses id 3 to belong to the third line.
        m_service->sendAgentResponse(u"Hi! I'm Tavia. Shall we talk about your favourite fruit?"_qs, 1);
        m_service->sendUserTranscript(u"Yes, apples!"_qs, 2);
        m_service->sendAgentResponse(u"Great choice. Why do you like apples?"_qs, 3);
        m_service->sendAudio(3, StandInAgentService::tone(330, 4000, 16000, 0.3), 16000);
        QTRY_VERIFY(shown("tutorInterruptButton"));
        QCOMPARE(text("tutorStatusText"), u"Говорит — можно перебить"_qs);
        QCOMPARE(item("tutorStatusText")->property("color").value<QColor>(), themeColour("orange"));
        QVERIFY(!shown("tutorEmptyState"));
        QTRY_COMPARE(text("tutorLine-agent-1-text"),
                     u"Hi! I'm Tavia. Shall we talk about your favourite fruit?"_qs);
        QCOMPARE(text("tutorLine-agent-1-speaker"), u"Tavia"_qs);
        QCOMPARE(text("tutorLine-user-2-speaker"), u"Вы"_qs);
        QCOMPARE(text("tutorLine-user-2-text"), u"Yes, apples!"_qs);
        // The learner's bubble on the right, Tavia's on the left.
        QQuickItem* learnerLine = item("tutorLine-user-2");
        QQuickItem* taviaLine = item("tutorLine-agent-1");
        const QQuickItem* learnerBubble = learnerLine->childItems().first();
        const QQuickItem* taviaBubble = taviaLine->childItems().first();
        // The learner's bubble ends at the row's right edge with at least 70 px free on its left;
        // Tavia's starts at 0 with at least 70 px free on its right.
        QCOMPARE(learnerBubble->x() + learnerBubble->width(), learnerLine->width());
        QVERIFY(learnerBubble->x() >= 70);
        QCOMPARE(taviaBubble->x(), 0.0);
        QVERIFY(taviaBubble->width() <= taviaLine->width() - 70);
        // A width of 4 is the speaking outline; thePortrait shows 1 when idle.
        QCOMPARE(borderWidth(item("tutorPortraitOutline")), 4);
        // Polled because the scale animates towards 1.018 rather than jumping there.
        QTRY_COMPARE(item("tutorPortrait")->property("scale").toDouble(), 1.018);
        QVERIFY(m_window->grabWindow().save(u"tutor-conversation.png"_qs));

        // Interrupted: the badge until Tavia speaks again.
        click("tutorInterruptButton");
        QTRY_VERIFY(shown("tutorInterruptionBadge"));
        QCOMPARE(text("tutorInterruptionBadgeText"), u"Перебивание принято"_qs);
        QVERIFY(!shown("tutorInterruptButton"));
        QCOMPARE(text("tutorStatusText"), u"Слушает вас"_qs);
        // Interrupting sends the service a user_activity message.
        QVERIFY(m_service->waitForMessages(u"user_activity"_qs, 1));
        QVERIFY(m_window->grabWindow().save(u"tutor-interrupted.png"_qs));

        click("tutorMuteButton");
        QTRY_COMPARE(text("tutorMuteButton"), u"Включить микрофон"_qs);
        QCOMPARE(text("tutorStatusText"), u"Микрофон выключен"_qs);
        click("tutorMuteButton");
        QTRY_COMPARE(text("tutorMuteButton"), u"Mute"_qs);

        // New agent audio under a new event id clears the interruption badge and offers the
        // interrupt button again.
        m_service->sendAudio(4, StandInAgentService::tone(330, 1500, 16000, 0.3), 16000);
        QTRY_VERIFY(shown("tutorInterruptButton"));
        QVERIFY(!shown("tutorInterruptionBadge"));

        click("stopTutorButton");
        QTRY_VERIFY(shown("startTutorButton"));
        QCOMPARE(text("tutorStatusText"), u"Ваш AI‑тьютор по speaking и listening"_qs);
        QVERIFY(m_service->waitForClose());
        // 1000 is the WebSocket normal-closure code, so stopping closes the connection cleanly.
        QCOMPARE(m_service->clientCloseCode(), std::optional<int>(1000));
        QVERIFY(shown("tutorTranscriptList")); // the transcript stays until the next start
        QVERIFY(item("tutorLine-agent-3"));
    }

    // Leaving the tab ends the conversation.
    void leavingTheTabEndsTheConversation()
    {
        openTutorTab();
        click("startTutorButton");
        QTRY_VERIFY(shown("tutorMuteButton"));
        // Switching to the first tab alone must close the connection and return the controller to
        // idle.
        m_viewModel->selectModeIndex(0);
        QVERIFY(m_service->waitForClose());
        QCOMPARE(m_service->clientCloseCode(), std::optional<int>(1000));
        QCOMPARE(controller()->state(), AITutorSessionController::State::idle);
    }

    // A failure shows its text in red and the start button again.
    void aFailureOnScreen()
    {
        // Set on the shared sessions object before starting, so the next session request fails
        // with this error.
        m_sessions->failure = LexorinError(u"Не удалось запустить AI Tutor (HTTP 401)"_qs);
        openTutorTab();
        click("startTutorButton");
        QTRY_COMPARE(text("tutorStatusText"), u"Не удалось запустить AI Tutor (HTTP 401)"_qs);
        QCOMPARE(item("tutorStatusText")->property("color").value<QColor>(), themeColour("red"));
        QVERIFY(shown("startTutorButton"));
        QVERIFY(item("startTutorButton")->isEnabled());
        QCOMPARE(text("startTutorButton"), u"Начать живой разговор"_qs);
    }

    // In the smallest window the stage shrinks: the start button and the hint stay above
    // the footer and the transcript's texts stay inside their card.
    void theTabInTheSmallestWindow()
    {
        // The size is polled because the window manager may apply a resize later.
        m_window->resize(720, 560);
        QTRY_COMPARE(m_window->size(), QSize(720, 560));
        openTutorTab();
        QTest::qWait(50); // the layout settles
        // Maps each item's own rectangle into scene coordinates, so rectangles of nested items can
        // be compared for containment.
        const auto area = [](const QQuickItem* shownItem) {
            return shownItem->mapRectToScene(QRectF(0, 0, shownItem->width(), shownItem->height()));
        };
        const QRectF page = area(item("aiTutorView"));
        for (const char* name : {"startTutorButton", "tutorHint", "tutorName"}) {
            QVERIFY2(page.contains(area(item(name))), name);
        }
        QQuickItem* empty = item("tutorEmptyState");
        QVERIFY(empty->isVisible());
        QVERIFY2(page.contains(area(empty)), "the empty state");
        for (QQuickItem* child : empty->childItems()) {
            if (child->width() > 0 && child->height() > 0) { // not the spacers
                QVERIFY2(area(empty).contains(area(child)), qPrintable(child->property("text").toString()));
            }
        }
    }

    // The portrait alone: frames, glow, scale and outline follow isSpeaking; without the
    // pictures the orange person symbol stands in and the rest still follows.
    void thePortrait_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("pictures") << true;
        QTest::newRow("pictures missing") << false;
    }
    void thePortrait()
    {
        QFETCH(bool, pictures);
        // Created in the test's engine, so Theme and the other published objects are available,
        // then placed in the main window by hand.
        QQmlComponent component(m_engine.get(), screenUrl(u"AnimatedTutorPortrait.qml"));
        QVariantMap properties;
        if (!pictures) {
            // A folder inside the temporary directory that is never created, so no picture loads
            // and the fallback symbol must show.
            properties.insert(u"pictureFolder"_qs, QUrl::fromLocalFile(m_folder->filePath(u"none/"_qs)));
        }
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        QVERIFY2(made, qPrintable(component.errorString()));
        auto* portrait = qobject_cast<QQuickItem*>(made.get());
        portrait->setParentItem(m_window->contentItem());
        QTRY_COMPARE(portrait->property("picturesShown").toBool(), pictures);
        QQuickItem* fallback = findQuickItem(portrait, u"tutorPortraitFallback"_qs);
        QCOMPARE(fallback->isVisible(), !pictures);
        QQuickItem* outline = findQuickItem(portrait, u"tutorPortraitOutline"_qs);
        // Idle values: a faint, small glow, a thin outline and the first frame.
        QCOMPARE(portrait->property("glowOpacity").toDouble(), 0.16);
        QCOMPARE(portrait->property("glowRadius").toDouble(), 10.0);
        QCOMPARE(borderWidth(outline), 1);
        QCOMPARE(portrait->property("frame").toInt(), 0);

        portrait->setProperty("isSpeaking", true);
        QCOMPARE(portrait->property("glowOpacity").toDouble(), 0.42);
        QCOMPARE(portrait->property("glowRadius").toDouble(), 24.0);
        QTRY_COMPARE(portrait->property("scale").toDouble(), 1.018);
        QCOMPARE(borderWidth(outline), 4);
        // Speaking, every frame comes round (7 a second, modulo 4).
        QSet<int> seen;
        // The comma expression records the current frame on every poll and succeeds once four
        // different frames are seen within 3000 ms.
        QTRY_VERIFY_WITH_TIMEOUT((seen.insert(portrait->property("frame").toInt()), seen.size() == 4), 3000);
        portrait->setProperty("isSpeaking", false);
        // Checked without polling: stopping resets the frame at once, while the scale animates
        // back to 1.0.
        QCOMPARE(portrait->property("frame").toInt(), 0);
        QTRY_COMPARE(portrait->property("scale").toDouble(), 1.0);
        QCOMPARE(portrait->property("pictureName").toString(), u"tavia-tutor"_qs);
    }
};

QTEST_MAIN(TutorScreenTest)
#include "tst_tutorscreen.moc"
