/*
 * Checks that SettingsController reads and writes the DeepL key and the backend token away from
 * the interface thread, and shows the window's messages for each outcome. A SlowSecretStore
 * supplies the four store callables; each blocks until a timer on the test thread fires. That
 * timer only fires while the test thread's event loop runs, so a call made on the interface thread
 * waits out its timeout and records that the loop never turned. The last test uses the session's
 * real keychain through KeychainItem, which is why init and cleanup wipe both entries.
 */
#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "KeychainItem.h"
#include "SettingsController.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

// The settings window's secrets: read and written without ever holding the interface
// thread, with the window's own texts.
class SettingsControllerTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole object, so every controller here, including a reopened one, shares
    // the same Lexorin.conf.
    QTemporaryDir m_folder;

    LexorinSettings settings() const { return LexorinSettings(m_folder.filePath(u"Lexorin.conf"_qs)); }

    // A secret store whose every call waits until the interface thread's event loop
    // has turned (a timer there lets it go). Called on the interface thread, it would
    // wait out its three seconds and note that the loop never turned.
    struct SlowSecretStore {
        // Permits come only from the timer in letGoOnceTheLoopTurns.
        QSemaphore loopTurned;
        // Atomic because it is written on whichever thread runs the store and read on the test
        // thread.
        std::atomic<QThread*> calledOn = nullptr;
        std::atomic<bool> loopTurnedMeanwhile = false;
        // Holds the last secret a write accepted; stays empty when the writes throw.
        QString written;

        // Returns within three seconds either way, so the recorded outcome, not a hang, tells the
        // test where the call ran.
        void waitForTheLoop()
        {
            calledOn = QThread::currentThread();
            loopTurnedMeanwhile = loopTurned.tryAcquire(1, 3000);
        }

        // Four callables in the order the aggregate takes them: read and write of the DeepL key,
        // then read and write of the backend token. With failWrites both writes throw after
        // waiting, with codes 9 and 7 that the expected messages show in parentheses.
        SettingsController::SecretStores stores(bool failWrites = false)
        {
            return {[this] {
                        waitForTheLoop();
                        return std::optional(u"stored-deepl-key-000000:fx"_qs);
                    },
                    [this, failWrites](const QString& key) {
                        waitForTheLoop();
                        if (failWrites) {
                            throw DeepLAPIKeyStoreError(DeepLAPIKeyStoreError::Kind::keychain, 9);
                        }
                        written = key;
                    },
                    [this] {
                        waitForTheLoop();
                        return std::optional(u"stored-token"_qs);
                    },
                    [this, failWrites](const QString& token) {
                        waitForTheLoop();
                        if (failWrites) {
                            throw BackendAPIKeyStoreError(7);
                        }
                        written = token;
                    }};
        }

        // calls is how many store calls must get through: one for a single save, two for a load
        // that reads both secrets. With context as receiver, the timer only fires while the test
        // thread's loop runs.
        void letGoOnceTheLoopTurns(QObject* context, int calls)
        {
            QTimer::singleShot(10, context, [this, calls] { loopTurned.release(calls); });
        }
    };

    // Removes both real keychain entries so the desktop test starts empty and leaves nothing
    // behind for other suites.
    static void forgetSecrets()
    {
        KeychainItem(DeepLAPIKeyStore::service, DeepLAPIKeyStore::account).remove();
        KeychainItem(BackendAPIKeyStore::service, BackendAPIKeyStore::account).remove();
    }

private slots:
    // The test session's keyring is shared by every suite: nothing is left in it.
    void init() { forgetSecrets(); }
    void cleanup() { forgetSecrets(); }

    void savingNeverHoldsTheInterfaceThread_data()
    {
        QTest::addColumn<bool>("deepL");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::newRow("DeepL key") << true << false << u"Ключ сохранён — DeepL используется сразу"_qs;
        QTest::newRow("DeepL key refused")
            << true << true << u"Не удалось сохранить ключ в хранилище паролей (9)"_qs;
        QTest::newRow("backend token")
            << false << false << u"Настройки сохранены; следующий снимок синхронизируется автоматически"_qs;
        QTest::newRow("backend token refused")
            << false << true << u"Не удалось сохранить backend token в хранилище паролей (7)"_qs;
    }

    void savingNeverHoldsTheInterfaceThread()
    {
        QFETCH(bool, deepL);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        SlowSecretStore store;
        SettingsController controller(settings(), store.stores(fails));
        QSignalSpy saved(&controller, &SettingsController::secretSaved);
        // Set through the property the window binds its text field to.
        controller.setProperty(deepL ? "deepLAPIKey" : "backendToken", u"typed-secret-0000000000"_qs);

        store.letGoOnceTheLoopTurns(this, 1);
        deepL ? controller.saveDeepLKey() : controller.saveBackendConnection();
        // QSignalSpy::wait runs the event loop, which is what lets the timer release the store.
        QVERIFY(saved.wait(30000)); // the store answers only once the loop turned
        QVERIFY(store.calledOn.load() != QThread::currentThread());
        // False here would mean the store waited the full three seconds, that is, the interface
        // thread was held.
        QVERIFY(store.loopTurnedMeanwhile);
        QCOMPARE(store.written, fails ? QString() : u"typed-secret-0000000000"_qs);
        QCOMPARE(controller.property(deepL ? "deepLKeyMessage" : "backendMessage").toString(), message);
        if (deepL) {
            // Only the DeepL key has a presence flag; a refused save must not claim a key exists.
            QCOMPARE(controller.hasDeepLKey(), !fails);
        }
    }

    void loadingNeverHoldsTheInterfaceThread()
    {
        SlowSecretStore store;
        SettingsController controller(settings(), store.stores());
        QSignalSpy loaded(&controller, &SettingsController::secretsLoaded);
        // Two permits, one for each secret read.
        store.letGoOnceTheLoopTurns(this, 2);
        controller.loadSecrets();
        QVERIFY(loaded.wait(8000));
        QVERIFY(store.calledOn.load() != QThread::currentThread());
        QVERIFY(store.loopTurnedMeanwhile);
        QCOMPARE(controller.property("deepLAPIKey").toString(), u"stored-deepl-key-000000:fx"_qs);
        QVERIFY(controller.hasDeepLKey());
        QCOMPARE(controller.property("backendToken").toString(), u"stored-token"_qs);
    }

    void theDesktopSecretStore()
    {
        // The real Secret Service of the test session, through the window's buttons.
        SettingsController controller(settings());
        QSignalSpy saved(&controller, &SettingsController::secretSaved);

        // Nineteen k's are refused before anything is stored: the message asks to check the key
        // and the keychain stays empty.
        controller.setProperty("deepLAPIKey", QString(19, u'k'));
        controller.saveDeepLKey();
        // A refusal can report back before a wait would start: count the reports instead.
        // (A fresh keyring can take long to answer its first call.)
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 30000);
        QCOMPARE(controller.deepLKeyMessage(), u"Проверьте DeepL API key"_qs);
        QVERIFY(!controller.hasDeepLKey());
        QCOMPARE(DeepLAPIKeyStore::load(), std::optional<QString>());

        // The leading space and the trailing newline are trimmed before storing, as the load below
        // shows.
        controller.setProperty("deepLAPIKey", u" window-key-0000000000:fx\n"_qs);
        controller.saveDeepLKey();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 30000);
        QVERIFY(controller.hasDeepLKey());
        QCOMPARE(DeepLAPIKeyStore::load(), std::optional(u"window-key-0000000000:fx"_qs));

        controller.setProperty("backendToken", u"window-token"_qs);
        controller.saveBackendConnection();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 3, 30000);
        QCOMPARE(BackendAPIKeyStore::load(), std::optional(u"window-token"_qs));
        // Saving an empty token deletes the stored one, so loading it gives no value.
        controller.setProperty("backendToken", QString());
        controller.saveBackendConnection();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 4, 30000);
        QCOMPARE(BackendAPIKeyStore::load(), std::optional<QString>());

        // A new controller reads the keychain afresh: the key survives and the removed token comes
        // back empty.
        SettingsController reopened(settings());
        QSignalSpy loaded(&reopened, &SettingsController::secretsLoaded);
        reopened.loadSecrets();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        QCOMPARE(reopened.property("deepLAPIKey").toString(), u"window-key-0000000000:fx"_qs);
        QCOMPARE(reopened.property("backendToken").toString(), QString());
    }
};

QTEST_GUILESS_MAIN(SettingsControllerTest)
#include "tst_settingscontroller.moc"
