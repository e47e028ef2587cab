/*
 * Runs the whole application against the real bundled translator process. initTestCase starts the
 * translator on a free local port and reads the address it prints. It writes that address into a
 * fresh settings file, builds the view model from the application's own service factories, and
 * loads the real screens into a window. The slots run in declaration order and share the one
 * window and view model, so each starts from what the previous one left. cleanupTestCase tears the
 * screens down before stopping the process.
 */
#include "AsyncTest.h"
#include "CapturePresenter.h"
#include "LexorinSettings.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "ServiceWiring.h"
#include "SettingsController.h"
#include "store/JSONCardStore.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// The application as a new learner meets it: a fresh settings file and deck, no DeepL
// key, and the bundled lexorin-translator (the real program) on the local translator's
// address. Typing "apples" in the add tab shows the translator's Russian. The services are
// the application's own (ServiceWiring), the screens its real QML.
class BundledTranslatorScreenTest : public QObject {
    Q_OBJECT

private:
    // Holds the settings file and the card deck, and is removed with the test object.
    QTemporaryDir m_folder;
    QProcess m_translator;
    QUrl m_translatorBase;
    QNetworkAccessManager m_session;
    // Owned through pointers so cleanupTestCase can destroy the view model and engine in a chosen
    // order before the process is stopped.
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;

    QQuickItem* item(const char* objectName) const
    {
        // Looks up a QML item by objectName under the window's root, so the tests address screen
        // fields by name.
        return findQuickItem(windowRoot(*m_window), QLatin1StringView(objectName));
    }
    QString text(const char* objectName) const { return item(objectName)->property("text").toString(); }

private slots:
    void initTestCase()
    {
        // The Debian dictionaries the application uses, or the test fixtures without them.
        const QString dictionaries = QFile::exists(QStringLiteral(DEBIAN_DICTIONARIES "/mueller7.index"))
                                         ? QStringLiteral(DEBIAN_DICTIONARIES)
                                         : QStringLiteral(TRANSLATOR_FIXTURES);
        // The program ends with the test even when the test itself is cut short.
        m_translator.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Port 0 lets the system choose a free port. The program then prints the address it
        // actually listens on.
        m_translator.start(QStringLiteral(LEXORIN_TRANSLATOR),
                           {u"--listen"_qs, u"127.0.0.1:0"_qs, u"--dictionaries"_qs, dictionaries});
        QByteArray line;
        // Collects output until the first whole line arrives. It gives up if no data comes within
        // 10 seconds, and the check below then fails and shows whatever was read.
        while (!line.contains('\n') && m_translator.waitForReadyRead(10000)) {
            line += m_translator.readAllStandardOutput();
        }
        QVERIFY2(line.startsWith("listening on http://127.0.0.1:"), line.constData());
        m_translatorBase = QUrl(QString::fromUtf8(line.trimmed().sliced(13)));

        const QString settingsFile = m_folder.filePath(u"Lexorin.conf"_qs);
        {
            QSettings written(settingsFile, QSettings::IniFormat);
            written.setValue(u"localTranslationBaseURL"_qs, m_translatorBase.toString());
        }
        const LexorinSettings settings(settingsFile);
        auto store = std::make_shared<JSONCardStore>(m_folder.filePath(u"cards.json"_qs));
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                store, makeAppLocalTranslationService(&m_session, settings),
                makeAppTranslationService(&m_session, settings), makeAppAITranslationService(settings),
                makeAppExampleSentenceGenerator(settings), makeAppRecommendedDeckGenerator(settings),
                makeAppBackendSyncService(&m_session, settings)},
            settings);
        m_presenter = std::make_unique<CapturePresenter>();
        m_settingsController = std::make_unique<SettingsController>(settings);
        // The engine is created after the view model, presenter and settings controller, because
        // prepareScreenEngine hands all three to the screens.
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // Typing only reaches the window once it is shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // The engine goes first because its screens were given the view model. The translator is
        // stopped last and given three seconds to exit.
        m_engine.reset();
        m_viewModel.reset();
        m_translator.terminate();
        m_translator.waitForFinished(3000);
    }

    void typingAnEnglishWordShowsTheBundledTranslatorsAnswer()
    {
        QMetaObject::invokeMethod(item("englishInput"), "forceActiveFocus");
        // Sends one key click per letter, as a person typing would, so the input's own change
        // handling starts the translation.
        for (const char c : QByteArrayView("apples")) {
            QTest::keyClick(m_window, c);
        }
        // The answer arrives asynchronously from the translator process, so the test polls for up
        // to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(text("russianInput").contains(u"яблоко"_qs), 5000);
        // With no DeepL key and no Codex nothing refines it; the local answer stays, and the
        // status says what is missing instead of blaming DeepL, which was never asked.
        QTRY_COMPARE_WITH_TIMEOUT(
            text("translationStatusText"),
            u"Локальный перевод готов · нет ключа DeepL — добавьте его в настройках (Ctrl+,)"_qs, 10000);
        // The local answer is checked again after the status settles, to show that nothing
        // replaced it.
        QVERIFY(text("russianInput").contains(u"яблоко"_qs));
        // "apples" was answered from "apple", and says so.
        QVERIFY2(text("russianInput").startsWith(u"apple → "_qs), qPrintable(text("russianInput")));
    }

    void aWordTheDictionaryLacksSaysSo()
    {
        // Clears the word the previous test typed. The change is announced so the input field is
        // empty before the new keys arrive.
        m_viewModel->setEnglish(QString());
        m_viewModel->englishChanged();
        QMetaObject::invokeMethod(item("englishInput"), "forceActiveFocus");
        // A letter sequence the test expects no dictionary to contain, so the local translator has
        // nothing and the status must explain the manual route.
        for (const char c : QByteArrayView("qzxwvj")) {
            QTest::keyClick(m_window, c);
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            text("translationStatusText"),
            u"Слова нет в офлайн-словаре, а ключа DeepL нет — введите перевод вручную или "
            "добавьте ключ DeepL в настройках (Ctrl+,)."_qs,
            10000);
    }

    void anInflectedFormNamesTheWordItWasTranslatedFrom_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("lead");
        QTest::newRow("plural") << u"children"_qs << u"child → "_qs;
        QTest::newRow("participle") << u"bewildered"_qs << u"bewilder → "_qs;
        QTest::newRow("past tense") << u"went"_qs << u"go → "_qs;
    }

    void anInflectedFormNamesTheWordItWasTranslatedFrom()
    {
        QFETCH(QString, form);
        QFETCH(QString, lead);
        // The inflected forms are looked up in the installed Mueller dictionary, so the test skips
        // when it is absent.
        if (!QFile::exists(QStringLiteral(DEBIAN_DICTIONARIES "/mueller7.index"))) {
            QSKIP("the Mueller dictionary is not installed");
        }
        const LexorinSettings settings(m_folder.filePath(u"Lexorin.conf"_qs));
        // Calls the local translation service directly, without the screen, and waits for its
        // result. A missing value means no translation, so value_or supplies the text for the
        // failure message.
        const Outcome<QString> outcome =
            awaited(makeAppLocalTranslationService(&m_session, settings)->translate(form, {}));
        QVERIFY2(outcome.value && outcome.value->startsWith(lead),
                 qPrintable(outcome.value.value_or(QString())));
    }
};

// A GUI application is needed here because the test shows a real QML window.
QTEST_MAIN(BundledTranslatorScreenTest)
#include "tst_bundledtranslatorscreen.moc"
