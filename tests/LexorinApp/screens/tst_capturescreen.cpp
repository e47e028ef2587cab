#include "AppTray.h"
#include "CapturePresenter.h"
#include "CursorBlinkTimeout.h"
#include "ExportFileDialog.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "SymbolIcons.h"
#include "Theme.h"
#include "codex/RecommendedDeckCatalog.h"
#include "store/DeckFile.h"
#include "store/JSONCardStore.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

// The real main window and add tab over a view model with fake services: controls are
// found by their identifiers, typed into and clicked as a learner would.
class CaptureScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    std::shared_ptr<FakeExampleGenerator> m_examples;
    std::shared_ptr<FakeDeckGenerator> m_decks;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;

    // A sheet (a popup, not an item of the tree): whether it is open.
    bool sheetOpen(const char* objectName) const
    {
        const QObject* sheet = m_window->findChild<QObject*>(QLatin1StringView(objectName));
        return sheet && sheet->property("opened").toBool();
    }

    QQuickWindow* settingsWindow() const { return m_window->findChild<QQuickWindow*>(u"settingsView"_qs); }
    QQuickItem* settingsItem(const char* objectName) const
    {
        return findQuickItem(settingsWindow()->contentItem(), QLatin1StringView(objectName));
    }

    QQuickItem* item(const QString& objectName) const { return item(objectName.toUtf8().constData()); }
    QQuickItem* item(const char* objectName) const
    {
        QQuickItem* found = findQuickItem(windowRoot(*m_window), QLatin1StringView(objectName));
        if (!found) {
            qWarning() << "no control named" << objectName;
        }
        return found;
    }
    QObject* object(const char* objectName) const { return item(objectName); }
    // A control's text; nothing while it does not exist (yet: a list makes its rows at
    // its next frame, so QTRY_ waits for them).
    QString text(const char* objectName) const
    {
        const QObject* found = object(objectName);
        return found ? found->property("text").toString() : QString();
    }
    bool enabled(const char* objectName) const { return object(objectName)->property("enabled").toBool(); }

    void focus(const char* objectName) { QMetaObject::invokeMethod(object(objectName), "forceActiveFocus"); }

    // Types ASCII text into the focused control, key by key.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }

    // Answers `translation`; for the words "nbsp", "cr" and "ls", two Russian words joined
    // by a no-break space, a carriage return or a line separator, which a text area
    // shows rewritten.
    static std::shared_ptr<FakeTranslator>
    translatorAnswering(const QString& translation, const QString& second, std::chrono::milliseconds delay)
    {
        return std::make_shared<FakeTranslator>(
            [translation, second](const QString& text) {
                static const QHash<QString, QChar> joints{
                    {u"nbsp"_qs, QChar(0x00A0)}, {u"cr"_qs, QChar(u'\r')}, {u"ls"_qs, QChar(0x2028)}};
                return joints.contains(text) ? translation + joints[text] + second : translation;
            },
            delay);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        m_examples = std::make_shared<FakeExampleGenerator>();
        m_decks = std::make_shared<FakeDeckGenerator>();
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{m_store, translatorAnswering(u"яблоко"_qs, u"спелое"_qs, 50ms),
                                       translatorAnswering(u"яблочко"_qs, u"зелёное"_qs, 400ms),
                                       FakeTranslator::failingWith(LexorinError(u"нет AI"_qs), 200ms),
                                       m_examples, m_decks, std::make_shared<FakeBackendSync>()},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_presenter = std::make_unique<CapturePresenter>();
        m_settingsController =
            std::make_unique<SettingsController>(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        m_engine.reset();
        m_viewModel.reset();
    }

    void theWindow()
    {
        QCOMPARE(m_window->title(), u"Lexorin"_qs);
        QCOMPARE(m_window->size(), QSize(900, 820));
        QVERIFY(!(m_window->flags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(text("mainModePicker0"), u"Добавить"_qs);
        QCOMPARE(text("mainModePicker5"), u"AI Tutor"_qs);
        QCOMPARE(text("recentCardCount"), u"0 карточек"_qs);
        QVERIFY(item("recentCardsPlaceholder")->isVisible());
        QVERIFY(!enabled("exportButton"));
        QCOMPARE(text("footerHint"), u"Словарь мгновенно → DeepL уточняет · Ctrl+Alt+Space"_qs);
        // The logo picture is compiled into the screens' module, as the application ships it.
        QVERIFY(!item("brandLogoFallback")->isVisible());
        QMetaObject::invokeMethod(object("mainModePicker3"), "clicked");
        QCOMPARE(m_viewModel->mode(), Mode::dashboard);
    }

    void typingShowsTheProgressiveTranslation()
    {
        QVERIFY(!enabled("mainAITranslateButton"));
        QVERIFY(!enabled("saveCardButton"));
        focus("englishInput");
        type(u"apple"_qs);
        QCOMPARE(m_viewModel->english(), u"apple"_qs);
        QVERIFY(enabled("mainAITranslateButton"));
        QCOMPARE(text("translationStatusText"), u"Перевожу с учётом контекста…"_qs);
        QTRY_COMPARE(text("translationStatusText"), u"Мгновенный локальный перевод · DeepL уточняет…"_qs);
        QCOMPARE(text("russianInput"), u"яблоко"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(text("translationStatusText"), u"Готово — быстрый контекстный перевод"_qs,
                                  3000);
        QCOMPARE(text("russianInput"), u"яблочко"_qs);
        QVERIFY(enabled("saveCardButton"));
        // A picture of the add tab with a translation shown, for people to look at.
        QVERIFY(m_window->grabWindow().save(QStringLiteral("add-tab.png")));

        // Saved with Ctrl+Enter: the toast, the recent row, and a term now answered from the deck.
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(text("footerToast"), u"Сохранено в колоду"_qs);
        QCOMPARE(text("recentCardCount"), u"1 карточка"_qs);
        QVERIFY(item("recentCardRow0"));
        QCOMPARE(text("englishInput"), QString());
        QVERIFY(enabled("exportButton"));

        focus("englishInput");
        type(u"Apple"_qs);
        QCOMPARE(text("translationStatusText"), u"Найдено в локальной колоде — без запроса к API"_qs);
        QCOMPARE(text("russianInput"), u"яблочко"_qs);
    }

    void theLearnersEditWinsOverALateAnswer()
    {
        focus("englishInput");
        type(u"pear"_qs);
        QTRY_COMPARE(text("translationStatusText"), u"Мгновенный локальный перевод · DeepL уточняет…"_qs);
        focus("russianInput");
        QTest::keyClick(m_window, Qt::Key_End);
        type(u"!"_qs);
        QCOMPARE(m_viewModel->russian(), u"яблоко!"_qs);
        QCOMPARE(text("translationStatusText"), u"Готово — ваш перевод"_qs); // the learner's own
        QTest::qWait(600);                                                   // past the remote answer
        QCOMPARE(text("russianInput"), u"яблоко!"_qs);

        // Saved from the Russian field: the next word goes into the English field.
        QVERIFY(item("russianInput")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_store->allCards().size(), 1);
        QVERIFY(item("englishInput")->hasActiveFocus());
        type(u"plum"_qs);
        QCOMPARE(m_viewModel->english(), u"plum"_qs);
    }

    // A translation the text area shows rewritten still arrives whole: only the learner's
    // own edits count as edits.
    void aTranslationTheTextAreaRewrites_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("translation");
        QTest::newRow("no-break space") << u"nbsp"_qs << u"яблочко\u00A0зелёное"_qs;
        QTest::newRow("carriage return") << u"cr"_qs << u"яблочко\rзелёное"_qs;
        QTest::newRow("line separator") << u"ls"_qs << u"яблочко\u2028зелёное"_qs;
    }
    void aTranslationTheTextAreaRewrites()
    {
        QFETCH(QString, word);
        QFETCH(QString, translation);
        focus("englishInput");
        type(word);
        QTRY_COMPARE_WITH_TIMEOUT(text("translationStatusText"), u"Готово — быстрый контекстный перевод"_qs,
                                  3000);
        QCOMPARE(m_viewModel->russian(), translation);
        QCOMPARE(m_viewModel->translationState().kind, TranslationState::Kind::ready);
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_store->allCards().constFirst().russian, translation);
    }

    // The AI button's text fades while it is disabled, so the two states never look alike.
    void theAIButtonShowsWhenItIsDisabled()
    {
        const auto tint = [this] {
            return object("mainAITranslateButton")->property("shownTint").value<QColor>();
        };
        QVERIFY(!enabled("mainAITranslateButton"));
        QVERIFY(tint().alphaF() < 0.5);
        focus("englishInput");
        type(u"pear"_qs);
        QVERIFY(enabled("mainAITranslateButton"));
        QCOMPARE(tint(), QColor(u"#8a3ffc"_qs));
    }

    // Closing the window hides it while a tray icon can bring it back. Without a tray,
    // closing would end capture with nothing to bring the window back: the learner is asked,
    // and chooses to minimise (capture goes on) or to quit.
    void closingTheWindow_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("answer");
        QTest::newRow("with a tray") << true << QString();
        QTest::newRow("without a tray, minimised") << false << u"closeQuestionMinimizeButton"_qs;
        QTest::newRow("without a tray, quit") << false << u"closeQuestionQuitButton"_qs;
    }
    void closingTheWindow()
    {
        QFETCH(bool, tray);
        QFETCH(QString, answer);
        m_window->setProperty("hidesOnClose", tray);
        QSignalSpy quits(m_engine.get(), &QQmlEngine::quit);
        QCloseEvent close;
        QCoreApplication::sendEvent(m_window, &close);
        QVERIFY(!close.isAccepted());
        if (tray) {
            QVERIFY(!m_window->isVisible());
            QVERIFY(!sheetOpen("closeQuestion"));
            return;
        }
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY(sheetOpen("closeQuestion"));
        QVERIFY(quits.isEmpty());
        clickItem(answer);
        QTRY_VERIFY(!sheetOpen("closeQuestion"));
        if (answer == u"closeQuestionQuitButton") {
            QCOMPARE(quits.size(), 1);
            QCloseEvent again; // the quit closes the window, which now lets it
            QCoreApplication::sendEvent(m_window, &again);
            QVERIFY(again.isAccepted());
        } else {
            QVERIFY(quits.isEmpty());
            QTRY_VERIFY(m_window->windowStates() & Qt::WindowMinimized);
        }
    }

    // An ordinary, resizable window that a small laptop screen holds: above other windows
    // only when the learner asks for it, and at its smallest size the add tab's controls
    // and the whole footer are still within reach.
    void theWindowFitsSmallScreens()
    {
        QVERIFY(!(m_window->flags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(m_window->minimumSize(), QSize(720, 560));
        QVERIFY(m_window->maximumSize().width() > 2000 && m_window->maximumSize().height() > 2000);
        m_settingsController->setMainWindowStaysOnTop(true);
        QVERIFY(m_window->flags() & Qt::WindowStaysOnTopHint);
        m_settingsController->setMainWindowStaysOnTop(false);
        QVERIFY(!(m_window->flags() & Qt::WindowStaysOnTopHint));

        m_window->resize(720, 560);
        QTRY_COMPARE(m_window->size(), QSize(720, 560));
        const QRectF inside(QPointF(0, 0), QSizeF(m_window->size()));
        const auto onScreen = [&](const char* objectName) {
            QQuickItem* control = item(objectName);
            return control && control->isVisible() &&
                   inside.contains(
                       control->mapRectToScene(QRectF(0, 0, control->width(), control->height())));
        };
        for (const char* footerControl : {"exportButton", "footerHint"}) {
            QTRY_VERIFY2(onScreen(footerControl), footerControl); // laid out at the next frame
        }
        QVERIFY(onScreen("englishInput"));
        // The save button is reached by scrolling the page (Tab scrolls it too).
        focus("saveCardButton");
        QTRY_VERIFY(onScreen("saveCardButton"));
    }

    // The footer's export: the application's save dialog chooses, the view model writes.
    void exportingFromTheFooter()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        QString chosen = m_folder->filePath(u"deck.tsv"_qs);
        m_viewModel->setExportLocationChooser([&chosen] { return std::optional(chosen); });
        clickItem(u"exportButton"_qs);
        QCOMPARE(text("footerToast"), u"Экспортирована 1 карточка"_qs);
        QVERIFY(QFile::exists(chosen));

        chosen = m_folder->filePath(u"missing/deck.tsv"_qs);
        clickItem(u"exportButton"_qs);
        QCOMPARE(text("footerToast"), u"Не удалось экспортировать: нет такого файла или папки"_qs);
    }

    // The save dialog itself: its title, the proposed name, the only file type, the suffix
    // added to a bare name; cancelling chooses nothing.
    void theExportDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("proposed name") << QString() << u"Lexorin.tsv"_qs;
        QTest::newRow("bare name") << u"words"_qs << u"words.tsv"_qs;
        QTest::newRow("cancelled") << u"-"_qs << QString();
    }
    void theExportDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QString title;
        QStringList filters;
        QString proposed;
        QTimer::singleShot(200, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            if (typed == u"-"_qs) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(m_folder->path());
            if (!typed.isEmpty()) { // typed into the name field, as the learner would
                auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
                QVERIFY(name);
                name->setText(typed);
            }
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
        });
        const std::optional<QString> location = ExportFileDialog::choose(m_window);
        QCOMPARE(title, u"Экспортировать колоду для Anki"_qs);
        QCOMPARE(filters, QStringList{u"Текст с табуляциями (*.tsv)"_qs});
        QCOMPARE(proposed, u"Lexorin.tsv"_qs);
        if (expected.isEmpty()) {
            QVERIFY(!location);
        } else {
            QVERIFY(location);
            QCOMPARE(*location, m_folder->filePath(expected));
        }
    }

    // The text cursor stops blinking after a while without input and blinks again at the
    // next key, so an idle window draws nothing.
    void theCursorStopsBlinkingWhileIdle()
    {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QVERIFY(flashTime > 0);
        {
            CursorBlinkTimeout timeout(200);
            QVERIFY(timeout.blinking());
            QTRY_VERIFY(!timeout.blinking());
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
            focus("englishInput");
            QTest::keyClick(m_window, 'a');
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
            QTRY_VERIFY(!timeout.blinking());
        }
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flashTime); // given back
    }

    // Ctrl+Enter saves from the add tab only.
    void savingWithTheKeyBelongsToTheAddTab()
    {
        focus("englishInput");
        type(u"walk"_qs);
        QTRY_VERIFY(enabled("saveCardButton"));
        clickItem(u"mainModePicker3"_qs);
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(m_store->allCards().isEmpty());
        clickItem(u"mainModePicker0"_qs);
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_store->allCards().size(), 1);
    }

    void failuresAndTheDisabledRules()
    {
        m_viewModel->translateNow();
        QCOMPARE(text("translationStatusText"), u"Введите английское слово"_qs);
        focus("englishInput");
        type(u"plum"_qs);
        QVERIFY(!enabled("saveCardButton"));                            // no translation yet
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ControlModifier); // does nothing while disabled
        QVERIFY(m_store->allCards().isEmpty());
        QMetaObject::invokeMethod(object("mainAITranslateButton"), "clicked");
        QVERIFY(!enabled("mainAITranslateButton")); // while the AI translates
        QTRY_COMPARE(text("translationStatusText"), u"нет AI. Введите перевод вручную."_qs);
    }

    void deletingAndUndoingWithCtrlZ()
    {
        m_store->upsert(u"kept"_qs, u"сохранено"_qs, QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        m_viewModel->deleteCardWithID(m_viewModel->cards().first().id.toString());
        QCOMPARE(text("deletionUndoText"), u"Слово удалено"_qs);
        QVERIFY(item("undoDeletionButton")->isVisible());
        QCOMPARE(text("recentCardCount"), u"0 карточек"_qs);
        focus("englishInput"); // Ctrl+Z undoes the deletion even from a text field
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text("recentCardCount"), u"1 карточка"_qs);
        QCOMPARE(text("footerToast"), u"Удаление отменено"_qs);
    }

    void editingASettingStoresIt()
    {
        QMetaObject::invokeMethod(item("settingsButton"), "clicked");
        QQuickWindow* settings = settingsWindow();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        // As tall as it is made, or as the screen's free area allows (it scrolls).
        const int screenRoom = settings->screen()->availableGeometry().height() - 80;
        QCOMPARE(settings->size(), QSize(580, std::min(690, screenRoom)));
        QVERIFY(!(settings->flags() & Qt::WindowStaysOnTopHint));

        // Each address field under its title (the stored value hides a placeholder).
        QCOMPARE(settingsItem("localTranslationURLTitle")->property("text").toString(),
                 u"Адрес локального словаря"_qs);
        QVERIFY(settingsItem("localTranslationURLTitle")->isVisible());
        QCOMPARE(settingsItem("backendURLTitle")->property("text").toString(), u"Backend URL"_qs);
        QVERIFY(settingsItem("backendURLTitle")->isVisible());

        QQuickItem* backend = settingsItem("backendURLInput");
        QCOMPARE(backend->property("text").toString(), u"http://127.0.0.1:8788"_qs);
        QMetaObject::invokeMethod(backend, "forceActiveFocus");
        QTest::keyClick(settings, Qt::Key_End);
        QTest::keyClick(settings, '/');
        QTest::keyClick(settings, 'x');
        QCOMPARE(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)).backendURL(),
                 std::optional(QUrl(u"http://127.0.0.1:8788/x"_qs))); // stored at once, no button

        // The transcription server: empty by default, typed in and stored at once too.
        QQuickItem* speech = settingsItem("speechRecognitionURLInput");
        QCOMPARE(speech->property("text").toString(), QString());
        QCOMPARE(settingsItem("speechRecognitionURLTitle")->property("text").toString(),
                 u"Сервер распознавания речи"_qs);
        QVERIFY(settingsItem("speechRecognitionURLCaption")
                    ->property("text")
                    .toString()
                    .contains(u"pocketsphinx"_qs));
        QMetaObject::invokeMethod(speech, "forceActiveFocus");
        for (const char key : QByteArray("http://h:1/x")) {
            QTest::keyClick(settings, key);
        }
        QCOMPARE(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)).speechRecognitionURL(),
                 std::optional(QUrl(u"http://h:1/x"_qs)));

        QVERIFY(!settingsItem("saveDeepLAPIKeyButton")->property("enabled").toBool()); // empty key
        // The desktop's password store, in the Linux words.
        QCOMPARE(settingsItem("saveDeepLAPIKeyButton")->property("text").toString(),
                 u"Сохранить в хранилище паролей"_qs);
        QCOMPARE(settingsItem("deepLKeyProtected")->property("text").toString(),
                 u"Ключ защищён хранилищем паролей"_qs);
        QCOMPARE(settingsItem("voiceRateCaption")->property("text").toString(), u"Скорость 48%"_qs);
        m_settingsController->setContextPrompt(QString(4001, u'x'));
        QCOMPARE(settingsItem("contextCounter")->property("text").toString(), u"4001 / 4000"_qs);
        QCOMPARE(settingsItem("contextCounter")->property("color").value<QColor>(),
                 m_engine->findChild<Theme*>()->colour(u"red"_qs));
        QCOMPARE(settingsItem("codexStatus")->property("text").toString().isEmpty(), false);
    }

    // A system-wide key is chosen by pressing it; the footer shows the new key at once.
    void recordingASystemWideKey()
    {
        QMetaObject::invokeMethod(item("settingsButton"), "clicked");
        QQuickWindow* settings = settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QQuickItem* recorder = settingsItem("captureHotKeyButton");
        QCOMPARE(recorder->property("text").toString(), u"Ctrl+Alt+Space"_qs);

        QMetaObject::invokeMethod(recorder, "clicked");
        QCOMPARE(recorder->property("text").toString(), u"Нажмите сочетание…"_qs);
        QTest::keyClick(settings, Qt::Key_K); // a plain key is not taken
        QTest::keyClick(settings, Qt::Key_Escape);
        QCOMPARE(recorder->property("text").toString(), u"Ctrl+Alt+Space"_qs);
        QCOMPARE(m_settingsController->captureHotKey(), u"Ctrl+Alt+Space"_qs);

        QMetaObject::invokeMethod(recorder, "clicked");
        QTest::keyClick(settings, Qt::Key_K);
        QTest::keyClick(settings, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(m_settingsController->captureHotKey(), u"Ctrl+Alt+K"_qs);
        QCOMPARE(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)).captureHotKey(), u"Ctrl+Alt+K"_qs);
        QCOMPARE(recorder->property("text").toString(), u"Ctrl+Alt+K"_qs);
        QCOMPARE(text("footerHint"), u"Словарь мгновенно → DeepL уточняет · Ctrl+Alt+K"_qs);

        m_settingsController->setHotKeyMessage(u"Сочетание «Ctrl+Alt+K» занято другим приложением."_qs);
        QVERIFY(settingsItem("hotKeyMessage")->isVisible());
    }

    // Where the session gives Lexorin no system-wide keys, the settings window shows the
    // commands to bind in the desktop's settings, each with a button that copies it.
    void keysBoundByTheDesktop()
    {
        QMetaObject::invokeMethod(item("settingsButton"), "clicked");
        QVERIFY(QTest::qWaitForWindowExposed(settingsWindow()));
        QVERIFY(settingsItem("captureHotKeyButton")->isVisible());
        QVERIFY(!settingsItem("captureHotKeyCommand")->isVisible());

        const QString explanation = u"Назначьте их в настройках клавиатуры рабочего стола."_qs;
        m_settingsController->setHotKeys(u"none"_qs, explanation);
        QVERIFY(!settingsItem("captureHotKeyButton")->isVisible());
        QVERIFY(!settingsItem("quickTranslateHotKeyButton")->isVisible());
        QVERIFY(settingsItem("captureHotKeyCommand")->isVisible());
        QCOMPARE(settingsItem("captureHotKeyCommandText")->property("text").toString(), u"lexorin --show"_qs);
        QCOMPARE(settingsItem("quickTranslateHotKeyCommandText")->property("text").toString(),
                 u"lexorin --quick-translate"_qs);
        QVERIFY(settingsItem("hotKeyMessage")->isVisible());
        QCOMPARE(settingsItem("hotKeyMessage")->property("text").toString(), explanation);
        QVERIFY(settingsItem("hotKeyCaption")
                    ->property("text")
                    .toString()
                    .startsWith(u"Двойное Ctrl+C работает только в сеансе X11"_qs));
        QGuiApplication::clipboard()->clear();
        QMetaObject::invokeMethod(settingsItem("quickTranslateHotKeyCommandCopy"), "clicked");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"lexorin --quick-translate"_qs);

        m_settingsController->setHotKeys(u"x11"_qs, QString());
        QVERIFY(settingsItem("captureHotKeyButton")->isVisible());
        QVERIFY(!settingsItem("captureHotKeyCommand")->isVisible());
        QVERIFY(!settingsItem("hotKeyMessage")->isVisible());
    }

    // "Запускать при входе" follows the entry on disk, switched from the window.
    void startingAtLogin()
    {
        QMetaObject::invokeMethod(item("settingsButton"), "clicked");
        QVERIFY(QTest::qWaitForWindowExposed(settingsWindow()));
        QQuickItem* toggle = settingsItem("startsAtLoginSwitch");
        QCOMPARE(toggle->property("text").toString(), u"Запускать при входе"_qs);
        QTRY_COMPARE(toggle->property("checked").toBool(), m_settingsController->startsAtLogin());
        const bool before = m_settingsController->startsAtLogin();
        const auto flip = [&] {
            QMetaObject::invokeMethod(toggle, "toggle");
            QMetaObject::invokeMethod(toggle, "toggled");
        };
        flip();
        QTRY_COMPARE(m_settingsController->startsAtLogin(), !before);
        QCOMPARE(toggle->property("checked").toBool(), !before);
        flip();
        QTRY_COMPARE(m_settingsController->startsAtLogin(), before);
        QCOMPARE(toggle->property("checked").toBool(), before);
        QVERIFY(!settingsItem("autostartMessage")->isVisible());
    }

    // Ten cards, newest first in the view model: "word 9" ... "word 0", plus "apple".
    QStringList prepareDictionary()
    {
        QStringList ids;
        for (int i = 0; i < 9; ++i) {
            ids.append(
                m_store->upsert(u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i), QDateTime::currentDateTimeUtc())
                    .card()
                    .id.toString(QUuid::WithoutBraces)
                    .toUpper());
        }
        ids.append(m_store->upsert(u"Apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc())
                       .card()
                       .id.toString(QUuid::WithoutBraces)
                       .toUpper());
        m_viewModel->reload();
        QMetaObject::invokeMethod(item("manageDictionaryButton"), "clicked");
        return ids;
    }

    // Calls a QML method taking an index and returning an object, whatever its declared type.
    static QObject* objectReturnedBy(QObject* target, const char* method, int index)
    {
        const QMetaObject* meta = target->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod candidate = meta->method(i);
            if (candidate.name() == method && candidate.parameterCount() == 1) {
                QObject* result = nullptr;
                candidate.invoke(target, QGenericReturnArgument(candidate.typeName(), &result),
                                 Q_ARG(int, index));
                return result;
            }
        }
        return nullptr;
    }

    // Clicks a control once it exists (list rows appear at the list's next layout).
    void clickItem(const QString& objectName)
    {
        QQuickItem* found = nullptr;
        QTRY_VERIFY2((found = findQuickItem(windowRoot(*m_window), objectName)) != nullptr,
                     qPrintable(objectName));
        QMetaObject::invokeMethod(found, "clicked");
    }

    void theDictionarySearchesAndSelects()
    {
        const QStringList ids = prepareDictionary();
        QTRY_VERIFY(sheetOpen("dictionarySheet"));
        QCOMPARE(text("dictionaryCardCount"), u"10"_qs);
        QVERIFY(m_window->grabWindow().save(QStringLiteral("dictionary.png")));

        focus("dictionarySearchInput");
        type(u"APP"_qs);
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 1);
        QCOMPARE(text("dictionaryCardCount"), u"10"_qs); // all cards, whatever the search
        item("dictionarySearchInput")->setProperty("text", u"слово 3"_qs);
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 1);
        item("dictionarySearchInput")->setProperty("text", u"   "_qs);
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 10);

        // Three selected, then "Выбрать найденные" over a search that finds two others.
        clickItem(u"dictionarySelectionModeButton"_qs);
        QCOMPARE(text("dictionarySelectionModeButton"), u"Готово с выбором"_qs);
        QVERIFY(!enabled("deleteSelectedCardsButton"));
        clickItem(u"selectCard-"_qs + ids[9]);
        clickItem(u"selectCard-"_qs + ids[8]);
        clickItem(u"selectCard-"_qs + ids[7]);
        QCOMPARE(text("selectedCardCount"), u"Выбрано: 3"_qs);
        item("dictionarySearchInput")->setProperty("text", u"word 1"_qs);
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 1);
        item("dictionarySearchInput")->setProperty("text", u"слово 0"_qs);
        clickItem(u"selectFoundCardsButton"_qs);
        QCOMPARE(text("selectedCardCount"), u"Выбрано: 1"_qs);
        item("dictionarySearchInput")->setProperty("text", u"word"_qs);
        item("dictionarySearchInput")->setProperty("text", u"слово 1"_qs);
        clickItem(u"selectFoundCardsButton"_qs);
        QCOMPARE(text("deleteSelectedCardsButton"), u"Удалить 1"_qs);

        // Bulk delete, then undo from the main window.
        item("dictionarySearchInput")->setProperty("text", u"word"_qs);
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 9);
        clickItem(u"selectFoundCardsButton"_qs);
        QCOMPARE(text("selectedCardCount"), u"Выбрано: 9"_qs);
        clickItem(u"deleteSelectedCardsButton"_qs);
        QCOMPARE(m_viewModel->cards().size(), 1);
        QCOMPARE(text("selectedCardCount"), u"Выбрано: 0"_qs);
        QCOMPARE(text("deletionUndoText"), u"Удалено слов: 9"_qs);
        clickItem(u"undoDeletionButton"_qs);
        QCOMPARE(m_viewModel->cards().size(), 10);

        // Undone inside the sheet, whose dimmed background covers the footer: its own
        // offer, and Ctrl+Z from the search field.
        item("dictionarySearchInput")->setProperty("text", u"word"_qs);
        clickItem(u"selectFoundCardsButton"_qs);
        clickItem(u"deleteSelectedCardsButton"_qs);
        QCOMPARE(m_viewModel->cards().size(), 1);
        QVERIFY(item("dictionaryUndoDeletionButton")->isVisible());
        QCOMPARE(text("dictionaryDeletionUndoText"), u"Удалено слов: 9"_qs);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        focus("dictionarySearchInput");
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_viewModel->cards().size(), 10);
        QVERIFY(!item("dictionaryUndoDeletionButton")->isVisible());
        QCOMPARE(text("dictionarySearchInput"), u"word"_qs); // not the field's own undo
        // And with the focus elsewhere in the sheet.
        clickItem(u"selectFoundCardsButton"_qs);
        clickItem(u"deleteSelectedCardsButton"_qs);
        focus("dictionarySelectionModeButton");
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_viewModel->cards().size(), 10);

        // Selection mode off and on again starts with nothing selected.
        clickItem(u"dictionarySelectionModeButton"_qs);
        clickItem(u"dictionarySelectionModeButton"_qs);
        QCOMPARE(text("deleteSelectedCardsButton"), u"Удалить 0"_qs);
        QVERIFY(!enabled("deleteSelectedCardsButton"));
    }

    void theTranslationEditor()
    {
        const QStringList ids = prepareDictionary();
        QTRY_VERIFY(sheetOpen("dictionarySheet"));
        clickItem(u"editCard-"_qs + ids[9]);
        QTRY_VERIFY(sheetOpen("translationEditor"));
        QCOMPARE(text("editTranslationInput"), u"яблоко"_qs);
        item("editTranslationInput")->setProperty("text", u"  "_qs);
        QVERIFY(!enabled("saveEditedTranslationButton"));
        item("editTranslationInput")->setProperty("text", u"яблочко"_qs);
        clickItem(u"saveEditedTranslationButton"_qs);
        QTRY_VERIFY(!sheetOpen("translationEditor"));
        const QUuid apple(ids[9]);
        const auto edited = std::find_if(m_viewModel->cards().begin(), m_viewModel->cards().end(),
                                         [&apple](const Card& card) { return card.id == apple; });
        QCOMPARE(edited->russian, u"яблочко"_qs);

        // A failed save keeps the editor open: the card is gone meanwhile.
        clickItem(u"editCard-"_qs + ids[9]);
        QTRY_VERIFY(sheetOpen("translationEditor"));
        m_store->deleteCard(apple);
        clickItem(u"saveEditedTranslationButton"_qs);
        QVERIFY(sheetOpen("translationEditor"));
        QCOMPARE(m_viewModel->toastText(), u"Карточка не найдена"_qs);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen("translationEditor"));
    }

    // Five due cards reviewed from the keyboard alone: Space reveals, 1-4 grade only once
    // the answer shows, and a grade given while examples load still counts.
    void aReviewSessionFromTheKeyboard()
    {
        for (int i = 0; i < 5; ++i) {
            m_store->upsert(u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i), QDateTime::currentDateTimeUtc());
        }
        m_viewModel->reload();
        m_examples->delay = 2s;
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        clickItem(u"mainModePicker1"_qs);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());
        QCOMPARE(text("reviewPosition"), u"Карточка 1 из 5"_qs);
        QVERIFY(!item("reviewDeckTitle")->isVisible()); // the whole deck, not one topic
        QVERIFY(!item("reviewRussian")->isVisible());

        QVERIFY(m_window->grabWindow().save(QStringLiteral("review-card.png")));

        QTest::keyClick(m_window, '3'); // no grade before the answer shows
        QCOMPARE(text("reviewPosition"), u"Карточка 1 из 5"_qs);
        QTest::keyClick(m_window, Qt::Key_Space);
        QVERIFY(item("reviewRussian")->isVisible());
        QTRY_VERIFY(item("reviewExamplesLoading")->isVisible());
        QTest::keyClick(m_window, Qt::Key_Space); // shown already: no second request
        QCOMPARE(m_examples->calls.size(), 1);
        QCOMPARE(text("reviewIntervalPreview3"), m_viewModel->intervalPreviewForRating(3));
        QVERIFY(m_window->grabWindow().save(QStringLiteral("review-answer.png")));
        QTest::keyClick(m_window, '3');
        QCOMPARE(text("reviewPosition"), u"Карточка 2 из 5"_qs);
        QVERIFY(!item("reviewRussian")->isVisible());
        QCOMPARE(text("reviewRemaining"), u"осталось 4"_qs);

        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(m_window, Qt::Key_Space);
            QTest::keyClick(m_window, '4');
        }
        QTRY_VERIFY(item("reviewCompleteView")->isVisible());
        QCOMPARE(text("reviewCompleteTitle"), u"Сессия завершена"_qs);
        QCOMPARE(text("reviewCompleteMessage"),
                 u"Вы повторили 5 из 5 карточек.\nПрогресс уже появился в разделе «Итоги»."_qs);
        const QList<Card> stored = m_store->allCards();
        QVERIFY(std::all_of(stored.begin(), stored.end(), [](const Card& card) {
            return card.repetitions == 1 && card.nextReviewAt > QDateTime::currentDateTimeUtc();
        }));

        clickItem(u"reviewShowDashboardButton"_qs);
        QCOMPARE(m_viewModel->modeIndex(), 3);
    }

    void nothingDueOnEntry()
    {
        clickItem(u"mainModePicker1"_qs);
        QTRY_VERIFY(item("reviewCompleteView")->isVisible());
        QCOMPARE(text("reviewCompleteTitle"), u"На сегодня всё"_qs);
        QCOMPARE(text("reviewCompleteMessage"),
                 u"Карточек для повторения пока нет.\nМожно вернуться к видео и добавить новые слова."_qs);
        clickItem(u"reviewAddWordButton"_qs);
        QCOMPARE(m_viewModel->modeIndex(), 0);
    }

    // A review limited to one imported deck names the deck above the card.
    void aDeckLimitedReviewNamesTheDeck()
    {
        const RecommendedDeckTopic topic = RecommendedDeckCatalog::topics().first();
        m_store->upsert(u"loose word"_qs, u"слово"_qs, QDateTime::currentDateTimeUtc());
        m_store->importRecommendedDeck({RecommendedVocabularyEntry{u"whisk"_qs, u"венчик"_qs}}, topic.id,
                                       QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        m_viewModel->startReviewOfDeck(topic.id);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());
        QVERIFY(item("reviewDeckTitle")->isVisible());
        QCOMPARE(text("reviewDeckTitle"), topic.title);
        QCOMPARE(text("reviewEnglish"), u"whisk"_qs);
        QCOMPARE(text("reviewPosition"), u"Карточка 1 из 1"_qs);
    }

    // A learner's real deck of 10,000 cards: the window shows it, the dictionary finds the
    // right rows, and a review grades the card shown and then shows the next one.
    void aDeckOfTenThousandCards()
    {
        DeckFile deck{4, {}, {}};
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
        for (int i = 0; i < 10000; ++i) {
            Card card = Card::fresh(u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i), start.addSecs(i));
            card.nextReviewAt = start.addSecs(2 * i); // all due, the oldest first
            deck.cards.append(card);
            deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt));
        }
        QFile file(m_folder->filePath(u"cards.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeDeckFile(deck));
        file.close();
        m_viewModel->reload();
        QCOMPARE(text("recentCardCount"), u"10000 карточек"_qs);
        QTRY_VERIFY(item("recentCardRow4"));
        QVERIFY(!item("recentCardRow5"));

        QMetaObject::invokeMethod(item("manageDictionaryButton"), "clicked");
        QTRY_VERIFY(sheetOpen("dictionarySheet"));
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 10000);
        item("dictionarySearchInput")->setProperty("text", u"word 4242"_qs);
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 1);
        const QString found = deck.cards[4242].id.toString(QUuid::WithoutBraces).toUpper();
        QTRY_VERIFY(item(u"editCard-"_qs + found));
        item("dictionarySearchInput")->setProperty("text", u"СЛОВО 99"_qs); // 99, 990-999, 9900-9999
        QCOMPARE(item("dictionaryList")->property("count").toInt(), 111);
        QMetaObject::invokeMethod(item("dictionaryDoneButton"), "clicked");
        QTRY_VERIFY(!sheetOpen("dictionarySheet"));

        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        clickItem(u"mainModePicker1"_qs);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());
        QCOMPARE(text("reviewPosition"), u"Карточка 1 из 10000"_qs);
        QCOMPARE(text("reviewEnglish"), u"word 0"_qs);
        QTest::keyClick(m_window, Qt::Key_Space);
        QTest::keyClick(m_window, '3');
        QCOMPARE(m_store->activityEvents().last().cardID, deck.cards[0].id);
        QCOMPARE(m_store->activityEvents().last().kind, ActivityEvent::Kind::reviewed);
        QCOMPARE(text("reviewPosition"), u"Карточка 2 из 10000"_qs);
        QCOMPARE(text("reviewEnglish"), u"word 1"_qs);
        QCOMPARE(text("reviewRemaining"), u"осталось 9999"_qs);
    }

    // Leaving a deck's review and coming back reviews the whole deck: the card shown is
    // the card graded.
    void leavingADeckReviewAndComingBack()
    {
        const RecommendedDeckTopic topic = RecommendedDeckCatalog::topics().first();
        const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-60);
        m_store->upsert(u"sprint"_qs, u"рывок"_qs, earlier);
        m_store->importRecommendedDeck({RecommendedVocabularyEntry{u"whisk"_qs, u"венчик"_qs},
                                        RecommendedVocabularyEntry{u"ladle"_qs, u"половник"_qs}},
                                       topic.id, QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_viewModel->startReviewOfDeck(topic.id);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());
        QCOMPARE(text("reviewEnglish"), u"whisk"_qs);

        clickItem(u"mainModePicker3"_qs);
        clickItem(u"mainModePicker1"_qs);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());
        QVERIFY(!item("reviewDeckTitle")->isVisible());
        QCOMPARE(text("reviewPosition"), u"Карточка 1 из 3"_qs);
        const QString shown = text("reviewEnglish");
        QCOMPARE(shown, m_viewModel->dueCards().first().english);
        QTest::keyClick(m_window, Qt::Key_Space);
        QTest::keyClick(m_window, '3');
        const QList<ActivityEvent> events = m_store->activityEvents();
        QCOMPARE(events.last().kind, ActivityEvent::Kind::reviewed);
        const QList<Card> cards = m_store->allCards();
        const auto graded = std::find_if(cards.begin(), cards.end(),
                                         [&](const Card& card) { return card.id == events.last().cardID; });
        QVERIFY(graded != cards.end());
        QCOMPARE(graded->english, shown);
    }

    // A deck of n cards saved one a day up to today: the streak is n days.
    void theDashboard_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0") << 0 << u"дней подряд"_qs;
        QTest::newRow("1") << 1 << u"день подряд"_qs;
        QTest::newRow("2") << 2 << u"дня подряд"_qs;
        QTest::newRow("5") << 5 << u"дней подряд"_qs;
        QTest::newRow("11") << 11 << u"дней подряд"_qs;
        QTest::newRow("21") << 21 << u"день подряд"_qs;
        QTest::newRow("22") << 22 << u"дня подряд"_qs;
        QTest::newRow("111") << 111 << u"дней подряд"_qs;
    }
    void theDashboard()
    {
        QFETCH(int, days);
        QFETCH(QString, caption);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < days; ++i) {
            m_store->upsert(u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i), now.addDays(-i).toUTC());
        }
        m_viewModel->reload();
        clickItem(u"mainModePicker3"_qs);
        QTRY_VERIFY(item("dashboardView")->isVisible());

        const QString count = QString::number(days);
        QCOMPARE(text("dashboardStreak"), count);
        QCOMPARE(text("streakMetricValue"), count);
        QCOMPARE(text("streakMetricCaption"), caption);
        QCOMPARE(text("totalCardsMetricValue"), count);
        QCOMPARE(text("dueCardsMetricValue"), count); // new cards are due at once
        QCOMPARE(text("dueCardsMetricCaption"), u"ждут повторения"_qs);
        QCOMPARE(text("todaySavedTileValue"), days > 0 ? u"1"_qs : u"0"_qs);
        QCOMPARE(text("todayReviewedTileValue"), u"0"_qs);

        // Seven groups, oldest first, each under its weekday letter; saved bars on active days.
        QObject* series = objectReturnedBy(item("activityChart"), "series", 0);
        QVERIFY(series);
        const auto* axis = series->property("axisX").value<QObject*>();
        QVERIFY(axis);
        QStringList letters;
        for (int back = 6; back >= 0; --back) {
            letters.append(QLocale().dayName(now.date().addDays(-back).dayOfWeek(), QLocale::NarrowFormat));
        }
        // Seven categories even where weekday letters repeat (Russian): each shows its
        // letter, made unique by invisible zero-width spaces.
        QStringList shown = axis->property("categories").toStringList();
        QCOMPARE(shown.size(), 7);
        shown.replaceInStrings(QString(QChar(0x200B)), QString());
        QCOMPARE(shown, letters);
        QVERIFY(!axis->property("gridVisible").toBool());
        QCOMPARE(series->property("count").toInt(), 2);
        QObject* saved = objectReturnedBy(series, "at", 0);
        QVERIFY(saved);
        QCOMPARE(saved->property("label").toString(), u"Сохранено"_qs);
        QVariantList expected;
        for (int back = 6; back >= 0; --back) {
            expected.append(back < days ? 1.0 : 0.0);
        }
        QCOMPARE(saved->property("values").toList(), expected);
        if (days == 5) {
            QTest::qWait(300); // the chart draws its first frame at its final size
            QVERIFY(m_window->grabWindow().save(QStringLiteral("dashboard.png")));
        }
    }

    // A real mouse click in the middle of a control.
    void mouseClick(const char* objectName)
    {
        const QQuickItem* target = item(objectName);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    int gridCount() const { return item("recommendedDeckGrid")->property("count").toInt(); }

    // The marketplace: search over title, subtitle and focus; "Мои"; per-topic progress and failure.
    void theDeckMarketplace()
    {
        const QList<RecommendedDeckTopic>& catalog = RecommendedDeckCatalog::topics();
        clickItem(u"mainModePicker4"_qs);
        QTRY_VERIFY(item("recommendedDecksView")->isVisible());
        QCOMPARE(text("deckTopicCount"), u"30 тем"_qs);
        QCOMPARE(gridCount(), 31); // the create card first

        QQuickItem* search = item("recommendedDeckSearch");
        search->setProperty("text", QString(u"  "_qs + catalog[3].generationFocus + u" "_qs));
        QCOMPARE(gridCount(), 2);                                  // found by its focus alone
        QTRY_VERIFY(item(u"recommendedDeck-"_qs + catalog[3].id)); // made at the next frame
        search->setProperty("text", u"   "_qs);
        QCOMPARE(gridCount(), 31);

        // While one topic generates only its button waits; a failure shows on that topic only.
        m_decks->delay = 300ms;
        const QString missing = u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;
        m_decks->failure = LexorinError(missing);
        clickItem(u"buildRecommendedDeck-"_qs + catalog[0].id);
        QTRY_VERIFY(!enabled(qPrintable(u"buildRecommendedDeck-"_qs + catalog[0].id)));
        QVERIFY(enabled(qPrintable(u"buildRecommendedDeck-"_qs + catalog[1].id)));
        QTRY_VERIFY(enabled(qPrintable(u"buildRecommendedDeck-"_qs + catalog[0].id)));
        QCOMPARE(text(qPrintable(u"deckFailure-"_qs + catalog[0].id)), missing);
        // The reason, the title and the subtitle leave the button on its card; a subtitle of
        // two lines shows whole.
        for (const RecommendedDeckTopic& topic : catalog.mid(0, 3)) {
            QQuickItem* card = item(u"recommendedDeck-"_qs + topic.id);
            QQuickItem* button = item(u"buildRecommendedDeck-"_qs + topic.id);
            const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(
                cardArea.contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))),
                qPrintable(topic.id));
            QVERIFY2(!item(u"deckSubtitle-"_qs + topic.id)->property("truncated").toBool(),
                     qPrintable(topic.id));
        }
        QVERIFY(item(qPrintable(u"deckFailure-"_qs + catalog[0].id))->isVisible());
        QVERIFY(!item(qPrintable(u"deckFailure-"_qs + catalog[1].id))->isVisible());

        // An own topic, imported then emptied, stays under "Мои".
        m_decks->failure.reset();
        m_decks->delay = 0ms;
        m_decks->entries = {{u"ledger"_qs, u"реестр"_qs}, {u"payout"_qs, u"выплата"_qs}};
        m_viewModel->createCustomDeck(u"Fintech"_qs, u"payments"_qs, 50);
        QTRY_VERIFY(!m_viewModel->pendingRecommendedEntries().isEmpty());
        m_viewModel->importPendingRecommendedDeck();
        const QString custom = m_viewModel->allDeckTopics().last().id;
        QVERIFY(custom.startsWith(u"custom-"_qs));
        search->setProperty("text", u"fintech"_qs); // the grid makes only the cells in view
        QTRY_COMPARE(text(qPrintable(u"deckCardCount-"_qs + custom)), u"2 слова"_qs);
        for (const Card& card : m_store->allCards()) { // its words deleted one by one
            m_store->deleteCard(card.id);
        }
        m_viewModel->reload();
        mouseClick("deckFilterMine");
        QCOMPARE(gridCount(), 2);
        QVERIFY(!item(qPrintable(u"deckCardCount-"_qs + custom))->isVisible());
        QVERIFY(item(qPrintable(u"buildRecommendedDeck-"_qs + custom))->isVisible());
        search->setProperty("text", QString());
        QCOMPARE(gridCount(), 2); // no built-in deck has cards
        mouseClick("deckFilterAll");
        QCOMPARE(gridCount(), 32);
        QTest::qWait(100);
        QVERIFY(m_window->grabWindow().save(QStringLiteral("marketplace.png")));

        // The own deck deleted whole, then undone: the topic and its count come back.
        m_store->importRecommendedDeck({RecommendedVocabularyEntry{u"ledger"_qs, u"реестр"_qs}}, custom,
                                       QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        QCOMPARE(text("deckTopicCount"), u"31 тема"_qs);
        search->setProperty("text", u"fintech"_qs);
        clickItem(u"deleteDeck-"_qs + custom);
        QCOMPARE(text("deckTopicCount"), u"30 тем"_qs);
        clickItem(u"undoDeletionButton"_qs);
        QCOMPARE(text("deckTopicCount"), u"31 тема"_qs);
        search->setProperty("text", QString());
        QCOMPARE(gridCount(), 32);

        // Leaving the tab while a deck generates abandons it: its topic can be asked again.
        m_decks->delay = 2s;
        clickItem(u"buildRecommendedDeck-"_qs + catalog[2].id);
        QTRY_VERIFY(!enabled(qPrintable(u"buildRecommendedDeck-"_qs + catalog[2].id)));
        clickItem(u"mainModePicker0"_qs);
        clickItem(u"mainModePicker4"_qs);
        QTRY_VERIFY(enabled(qPrintable(u"buildRecommendedDeck-"_qs + catalog[2].id)));
    }

    // An own deck that cannot be made (no Codex): the sheet stays open with the reason and
    // what the learner typed, and the notice says it too; the next try that works closes
    // the sheet and opens the preview.
    void anOwnDeckThatCannotBeMade()
    {
        const QString missing = u"Codex CLI не найден. Установите Codex и войдите в аккаунт."_qs;
        m_decks->failure = LexorinError(missing);
        m_decks->delay = 100ms;
        clickItem(u"mainModePicker4"_qs);
        clickItem(u"createCustomDeckCard"_qs);
        QTRY_VERIFY(sheetOpen("customDeckGenerator"));
        item("customDeckTitleInput")->setProperty("text", u"Sailing"_qs);
        item("customDeckFocusInput")->setProperty("text", u"boats and wind"_qs);
        clickItem(u"generateCustomDeckButton"_qs);
        QCOMPARE(text("generateCustomDeckButton"), u"AI составляет колоду…"_qs);
        QVERIFY(!enabled("generateCustomDeckButton"));
        QTRY_COMPARE(text("customDeckFailure"), missing);
        QVERIFY(sheetOpen("customDeckGenerator"));
        QVERIFY(item("customDeckFailure")->isVisible());
        QCOMPARE(m_viewModel->toast(), std::optional(missing));
        QCOMPARE(item("customDeckTitleInput")->property("text").toString(), u"Sailing"_qs);
        QCOMPARE(item("customDeckFocusInput")->property("text").toString(), u"boats and wind"_qs);
        QVERIFY(enabled("generateCustomDeckButton"));

        m_decks->failure.reset();
        m_decks->entries = {{u"mast"_qs, u"мачта"_qs}};
        clickItem(u"generateCustomDeckButton"_qs);
        QTRY_VERIFY(!sheetOpen("customDeckGenerator"));
        QTRY_VERIFY(sheetOpen("recommendedDeckPreview"));
    }

    // An own deck described, generated, checked, trimmed to nothing and cancelled; then a
    // built-in deck trimmed and imported.
    void checkingAGeneratedDeck()
    {
        m_decks->entries = {
            {u"ledger"_qs, u"реестр"_qs}, {u"payout"_qs, u"выплата"_qs}, {u"escrow"_qs, u"эскроу"_qs}};
        clickItem(u"mainModePicker4"_qs);
        clickItem(u"createCustomDeckCard"_qs);
        QTRY_VERIFY(sheetOpen("customDeckGenerator"));
        item("customDeckTitleInput")->setProperty("text", u"   "_qs);
        item("customDeckFocusInput")->setProperty("text", u"payments"_qs);
        QVERIFY(!enabled("generateCustomDeckButton"));
        item("customDeckTitleInput")->setProperty("text", u"Fintech"_qs);
        QVERIFY(enabled("generateCustomDeckButton"));
        clickItem(u"customDeckSize75"_qs);
        QCOMPARE(text("generateCustomDeckButton"), u"Предложить 75 слов"_qs);
        clickItem(u"generateCustomDeckButton"_qs);
        QTRY_VERIFY(!sheetOpen("customDeckGenerator"));
        QCOMPARE(m_decks->calls.last().second, 75);

        QTRY_VERIFY(sheetOpen("recommendedDeckPreview"));
        QCOMPARE(text("recommendedPreviewRemaining"), u"Fintech · осталось 3 слова"_qs);
        item("recommendedPreviewSearch")->setProperty("text", u" РЕЕСТ "_qs);
        QCOMPARE(item("recommendedPreviewList")->property("count").toInt(), 1);
        item("recommendedPreviewSearch")->setProperty("text", QString());
        for (const char* english : {"ledger", "payout", "escrow"}) {
            clickItem(u"excludeRecommended-"_qs + QLatin1StringView(english));
        }
        QCOMPARE(text("recommendedPreviewRemaining"), u"Fintech · осталось 0 слов"_qs);
        QCOMPARE(text("confirmRecommendedDeckImport"), u"Добавить 0 слов"_qs);
        QVERIFY(!enabled("confirmRecommendedDeckImport"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen("recommendedDeckPreview"));
        QVERIFY(m_viewModel->pendingRecommendedEntries().isEmpty());
        QVERIFY(!m_viewModel->pendingRecommendedTopic());
        QCOMPARE(m_viewModel->cards().size(), 0);

        const RecommendedDeckTopic topic = RecommendedDeckCatalog::topics().first();
        clickItem(u"buildRecommendedDeck-"_qs + topic.id);
        QTRY_VERIFY(sheetOpen("recommendedDeckPreview"));
        QTest::qWait(100);
        QVERIFY(m_window->grabWindow().save(QStringLiteral("deck-preview.png")));
        clickItem(u"excludeRecommended-payout"_qs);
        QCOMPARE(text("confirmRecommendedDeckImport"), u"Добавить 2 слова"_qs);
        clickItem(u"confirmRecommendedDeckImport"_qs);
        QTRY_VERIFY(!sheetOpen("recommendedDeckPreview"));
        QCOMPARE(m_viewModel->cards().size(), 2);
        QVERIFY(std::all_of(m_viewModel->cards().begin(), m_viewModel->cards().end(),
                            [&topic](const Card& card) { return card.deckIDs == QStringList{topic.id}; }));
        QTRY_COMPARE(text(qPrintable(u"deckCardCount-"_qs + topic.id)), u"2 слова"_qs);
        QVERIFY(item(qPrintable(u"studyRecommendedDeck-"_qs + topic.id))->isVisible());

        // Deleting the whole deck at once, then undoing it from the footer.
        clickItem(u"deleteDeck-"_qs + topic.id);
        QCOMPARE(m_viewModel->cards().size(), 0);
        QTRY_VERIFY(item(qPrintable(u"buildRecommendedDeck-"_qs + topic.id))->isVisible());
        clickItem(u"undoDeletionButton"_qs);
        QCOMPARE(m_viewModel->cards().size(), 2);

        clickItem(u"studyRecommendedDeck-"_qs + topic.id);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());
        QCOMPARE(text("reviewDeckTitle"), topic.title);
    }

    // Tab until the control named `objectName` has the keyboard; the names of the controls
    // passed on the way. Every stop must be a visible, enabled control.
    QStringList tabTo(const QString& objectName)
    {
        QStringList passed;
        for (int presses = 0; presses < 25; ++presses) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem* focused = m_window->activeFocusItem();
            if (!focused) {
                return passed << u"(nothing)"_qs;
            }
            // A text field's inner editor or a button's content: the named control around it.
            QQuickItem* named = focused;
            while (named && named->objectName().isEmpty()) {
                named = named->parentItem();
            }
            const QString name = named ? named->objectName() : u"(unnamed)"_qs;
            if (!focused->isVisible() || !focused->isEnabled()) {
                return passed << name + u" (hidden or disabled)"_qs;
            }
            passed << name;
            if (name == objectName) {
                return passed;
            }
        }
        return passed;
    }

    // A learner without a mouse: a word typed, translated and saved, then reviewed, with
    // Tab to move and Return to press.
    void theAddAndReviewTabsWithTabAndReturn()
    {
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        focus("englishInput");
        type(u"apple"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(text("russianInput"), u"яблочко"_qs, 3000);

        QStringList order = tabTo(u"saveCardButton"_qs);
        QVERIFY2(order.endsWith(u"saveCardButton"_qs), qPrintable(order.join(u" → "_qs)));
        QVERIFY2(order.indexOf(u"russianInput"_qs) >= 0, qPrintable(order.join(u" → "_qs)));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_viewModel->cardCount(), 1);

        order = tabTo(u"mainModePicker1"_qs);
        QVERIFY2(order.endsWith(u"mainModePicker1"_qs), qPrintable(order.join(u" → "_qs)));
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(m_viewModel->mode(), Mode::review);
        QTRY_VERIFY(item("reviewSessionView")->isVisible());

        order = tabTo(u"revealAnswerButton"_qs);
        QVERIFY2(order.endsWith(u"revealAnswerButton"_qs), qPrintable(order.join(u" → "_qs)));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item("reviewRussian")->isVisible());
        order = tabTo(u"reviewRating2"_qs);
        QVERIFY2(order.endsWith(u"reviewRating2"_qs), qPrintable(order.join(u" → "_qs)));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item("reviewCompleteView")->isVisible());
        QCOMPARE(m_store->activityEvents().last().kind, ActivityEvent::Kind::reviewed);
    }

    void theTrayMenu()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        int shown = 0;
        int toggled = 0;
        AppTray tray(*m_viewModel, *m_settingsController,
                     {[&shown] { ++shown; },
                      [&toggled] {
                          ++toggled;
                      }});
        const auto entries = [&tray] {
            QStringList texts;
            for (QAction* action : tray.menu().actions()) {
                texts.append(action->isSeparator() ? u"—"_qs : action->text());
            }
            return texts;
        };
        QCOMPARE(entries(), (QStringList{u"Открыть Lexorin"_qs, u"Быстрый перевод — Ctrl+Alt+Shift+Space"_qs,
                                         u"Настроить двойной Ctrl+C"_qs, u"—"_qs,
                                         u"1 карточка · 1 к повторению"_qs, u"Завершить Lexorin"_qs}));
        // The entry shows the key the learner chose, as soon as it is chosen.
        m_settingsController->setQuickTranslateHotKey(u"Meta+Alt+T"_qs);
        QCOMPARE(entries().at(1), u"Быстрый перевод — Meta+Alt+T"_qs);
        tray.menu().actions().at(1)->trigger();
        QCOMPARE(toggled, 1);

        // The test session's bus runs the desktop's accessibility bus (at-spi2-core). Off,
        // the entry switches it on and says so; asked again, it is already on.
        QDBusMessage off = QDBusMessage::createMethodCall(u"org.a11y.Bus"_qs, u"/org/a11y/bus"_qs,
                                                          u"org.freedesktop.DBus.Properties"_qs, u"Set"_qs);
        off << u"org.a11y.Status"_qs << u"IsEnabled"_qs << QVariant::fromValue(QDBusVariant(false));
        QCOMPARE(QDBusConnection::sessionBus().call(off).type(), QDBusMessage::ReplyMessage);
        QVERIFY(!AppTray::selectionAccessEnabled());
        tray.menu().actions().at(2)->trigger();
        QVERIFY(m_viewModel->toastText().startsWith(u"Специальные возможности рабочего стола включены"_qs));
        QVERIFY(AppTray::selectionAccessEnabled());
        tray.menu().actions().at(2)->trigger();
        QVERIFY(m_viewModel->toastText().startsWith(u"Доступ к выделенному тексту уже включён"_qs));
        QCOMPARE(shown, 2);

        tray.menu().actions().first()->trigger();
        QCOMPARE(shown, 3);
    }

    // A key is recorded only with Ctrl, Alt or Super: a plain key stays with the other applications.
    void recordedKeyTexts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ctrl alt space")
            << int(Qt::Key_Space) << int(Qt::ControlModifier | Qt::AltModifier) << u"Ctrl+Alt+Space"_qs;
        QTest::newRow("super shift letter")
            << int(Qt::Key_T) << int(Qt::MetaModifier | Qt::ShiftModifier) << u"Meta+Shift+T"_qs;
        QTest::newRow("plain letter") << int(Qt::Key_T) << 0 << QString();
        QTest::newRow("shift only") << int(Qt::Key_T) << int(Qt::ShiftModifier) << QString();
        QTest::newRow("modifier alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << QString();
    }

    void recordedKeyTexts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        QCOMPARE(CapturePresenter::keyText(key, modifiers), expected);
    }

    // A tinted symbol is painted in its colour alone; without a tint it keeps the theme's.
    void tintedSymbols()
    {
        SymbolImageProvider provider;
        QSize size;
        const QImage tinted =
            provider.requestPixmap(u"checkmark.circle.fill?tint=2e9d4f"_qs, &size, QSize(32, 32)).toImage();
        const QImage plain =
            provider.requestPixmap(u"checkmark.circle.fill"_qs, &size, QSize(32, 32)).toImage();
        QCOMPARE(size, QSize(32, 32));
        int opaque = 0;
        for (int y = 0; y < tinted.height(); ++y) {
            for (int x = 0; x < tinted.width(); ++x) {
                const QColor pixel = tinted.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    ++opaque;
                    QCOMPARE(pixel.rgb(), QColor(0x2e, 0x9d, 0x4f).rgb());
                    QVERIFY(plain.pixelColor(x, y).rgb() != pixel.rgb());
                }
            }
        }
        QVERIFY(opaque > 20);
    }

    void statusTable()
    {
        using Kind = TranslationState::Kind;
        QCOMPARE(
            CapturePresenter::translationStatus(TranslationState::of(Kind::idle), false).value(u"symbol"_qs),
            u"bolt.fill"_qs);
        QCOMPARE(
            CapturePresenter::translationStatus(TranslationState::of(Kind::loading), true).value(u"text"_qs),
            u"AI переводит с учётом контекста…"_qs);
        QCOMPARE(CapturePresenter::translationStatus(TranslationState::of(Kind::localOnly), false)
                     .value(u"tone"_qs),
                 u"orange"_qs);
        // "Unavailable" only when DeepL was asked; otherwise the state's reason.
        QCOMPARE(CapturePresenter::translationStatus(TranslationState::of(Kind::localOnly), false)
                     .value(u"text"_qs),
                 u"Локальный перевод готов · DeepL сейчас недоступен"_qs);
        QCOMPARE(CapturePresenter::translationStatus(
                     {Kind::localOnly, u"нет ключа DeepL — добавьте его в настройках (Ctrl+,)"_qs}, false)
                     .value(u"text"_qs),
                 u"Локальный перевод готов · нет ключа DeepL — добавьте его в настройках (Ctrl+,)"_qs);
        // The learner's own translation is never credited to AI.
        QCOMPARE(CapturePresenter::translationStatus({Kind::ready, u"Готово — ваш перевод"_qs}, true)
                     .value(u"text"_qs),
                 u"Готово — ваш перевод"_qs);
        QCOMPARE(
            CapturePresenter::translationStatus(TranslationState::of(Kind::ready), true).value(u"text"_qs),
            u"Готово — AI-перевод"_qs);
        QCOMPARE(CapturePresenter::syncStatus(SyncState::unavailable).value(u"tooltip"_qs),
                 u"Backend сейчас недоступен; локальные карточки сохранены"_qs);
        QCOMPARE(CapturePresenter::countLine(12, 3), u"12 карточек · 3 к повторению"_qs);
        QCOMPARE(CapturePresenter::countLine(22, 1), u"22 карточки · 1 к повторению"_qs);
        // Every symbol the screens use has an icon in the theme.
        for (auto entry = SymbolIcons::table().cbegin(); entry != SymbolIcons::table().cend(); ++entry) {
            QVERIFY2(!QIcon::fromTheme(entry.value()).isNull(), qPrintable(entry.key()));
        }
    }
};

QTEST_MAIN(CaptureScreenTest)
#include "tst_capturescreen.moc"
