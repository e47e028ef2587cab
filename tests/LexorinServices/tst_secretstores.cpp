/*
 * Exercises the DeepL key store and the backend token store against the session's real Secret
 * Service through KeychainItem. init removes both entries before each test so every one starts
 * with no stored secret, and a probe test checks first that the service answers. DeepL keys are
 * trimmed and then length-checked, and a rejected key leaves the earlier key in place. Backend
 * tokens are trimmed with no minimum length, blank input removes them, and a stored key can also
 * be loaded from another thread.
 */
#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "KeychainItem.h"

#include <QTest>
#include <QThread>

// The two secrets in the real Secret Service of the test session.
class SecretStoresTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        KeychainItem(DeepLAPIKeyStore::service, DeepLAPIKeyStore::account).remove();
        KeychainItem(BackendAPIKeyStore::service, BackendAPIKeyStore::account).remove();
    }

    void theSecretServiceAnswers()
    {
        // Everything below relies on it; a session without one must fail loudly here.
        QCOMPARE(KeychainItem(u"lexorin-test"_qs, u"probe"_qs).save(u"x"_qs), 0);
        QCOMPARE(KeychainItem(u"lexorin-test"_qs, u"probe"_qs).load(), std::optional(u"x"_qs));
        QCOMPARE(KeychainItem(u"lexorin-test"_qs, u"probe"_qs).remove(), 0);
    }

    void deepLKeyLength_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");
        QTest::newRow("19 characters") << QString(19, u'k') << false;
        QTest::newRow("20 characters") << QString(20, u'k') << true;
        // Two spaces, nineteen characters and a newline make 22 characters, but the length is
        // checked after trimming, so this key is rejected like the bare 19.
        QTest::newRow("19 characters padded") << u"  "_qs + QString(19, u'k') + u"\n"_qs << false;
    }

    void deepLKeyLength()
    {
        QFETCH(QString, key);
        QFETCH(bool, stored);
        // A valid key is stored first so the rejected rows can show it survives the failed save.
        DeepLAPIKeyStore::save(u"previous-key-0000000000:fx"_qs);
        try {
            DeepLAPIKeyStore::save(key);
            QVERIFY(stored);
            QCOMPARE(DeepLAPIKeyStore::load(), std::optional(key.trimmed()));
        } catch (const DeepLAPIKeyStoreError& error) {
            QVERIFY(!stored);
            QCOMPARE(error.description(), u"Проверьте DeepL API key"_qs);
            QCOMPARE(DeepLAPIKeyStore::load(), std::optional(u"previous-key-0000000000:fx"_qs)); // unchanged
        }
    }

    void aMissingKeyLoadsAsNothing()
    {
        QCOMPARE(DeepLAPIKeyStore::load(), std::optional<QString>());
        QCOMPARE(BackendAPIKeyStore::load(), std::optional<QString>());
    }

    void backendToken()
    {
        BackendAPIKeyStore::save(u" токен-с-кириллицей 🔑 \n"_qs);
        QCOMPARE(BackendAPIKeyStore::load(), std::optional(u"токен-с-кириллицей 🔑"_qs));
        BackendAPIKeyStore::save(u"t"_qs); // no minimum length
        QCOMPARE(BackendAPIKeyStore::load(), std::optional(u"t"_qs));
        // Whitespace only trims to empty, which deletes the entry instead of storing an empty
        // token.
        BackendAPIKeyStore::save(u"   "_qs); // empty removes
        QCOMPARE(BackendAPIKeyStore::load(), std::optional<QString>());
        BackendAPIKeyStore::save(QString()); // removing nothing is fine
    }

    void readableFromAWorkerThread()
    {
        DeepLAPIKeyStore::save(u"worker-thread-key-000000"_qs);
        std::optional<QString> read;
        // read is captured by reference and compared only after wait returns true, when the worker
        // has finished; the wait gives up after ten seconds.
        QThread* worker = QThread::create([&read] { read = DeepLAPIKeyStore::load(); });
        worker->start();
        QVERIFY(worker->wait(10'000));
        delete worker;
        QCOMPARE(read, std::optional(u"worker-thread-key-000000"_qs));
    }
};

QTEST_GUILESS_MAIN(SecretStoresTest)
#include "tst_secretstores.moc"
