/*
 * Tests LexorinSettings against a fresh INI file for every test, since init makes a new temporary
 * folder and path before each one. Each test writes keys through raw QSettings on that path, then
 * reads them back through a new LexorinSettings object, checking defaults, trimming, fallbacks on
 * unusable values, the start-up backend migration and the custom topics stored as JSON. Both
 * settings() and raw() build a new object on every call, so each check also shows that what one
 * object wrote is visible to another reading the same file.
 */
#include "LexorinSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The settings file: defaults, the start-up migration and the derived values.
class LexorinSettingsTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init can replace it; the old folder is deleted with its file, so no
    // stored value survives into the next test.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;

    LexorinSettings settings() const { return LexorinSettings(m_path); }
    // Each call returns a temporary QSettings whose destructor writes pending changes to disk, so
    // a value set on one line is in the file when the next line reads it.
    QSettings raw() const { return QSettings(m_path, QSettings::IniFormat); }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_path = m_folder->filePath(u"Lexorin.conf"_qs);
    }

    void theFirstStartStoresBothAddresses()
    {
        // On an empty file the migration writes both keys, so the defaults become stored values
        // instead of read-time fallbacks only.
        settings().migrateHostedBackendIfNeeded();
        QCOMPARE(raw().value(u"localTranslationBaseURL"_qs).toString(), u"http://127.0.0.1:8787"_qs);
        QCOMPARE(raw().value(u"backendBaseURL"_qs).toString(), u"http://127.0.0.1:8788"_qs);
        // The static default and the value the migration wrote must agree.
        QCOMPARE(LexorinSettings::hostedBackendURL(), u"http://127.0.0.1:8788"_qs);
    }

    void migration_data()
    {
        QTest::addColumn<QString>("storedBackend");
        QTest::addColumn<QString>("afterwards");
        // The leading spaces and trailing newline show the comparison with the local default is
        // made on the trimmed value.
        QTest::newRow("the local address by mistake")
            << u"  http://127.0.0.1:8787 \n"_qs << u"http://127.0.0.1:8788"_qs;
        QTest::newRow("another address is kept")
            << u"https://sync.example.org/lexorin"_qs << u"https://sync.example.org/lexorin"_qs;
        // The migration does not check that the stored value parses: anything other than the local
        // default is left as it is.
        QTest::newRow("even a broken one") << u"not an address"_qs << u"not an address"_qs;
    }

    void migration()
    {
        QFETCH(QString, storedBackend);
        QFETCH(QString, afterwards);
        raw().setValue(u"backendBaseURL"_qs, storedBackend);
        // A non-default local address is stored so the first row shows the backend is compared
        // with the fixed local default rather than the stored local value, and every row shows the
        // migration leaves this key untouched.
        raw().setValue(u"localTranslationBaseURL"_qs, u"http://10.0.0.5:9000"_qs);
        settings().migrateHostedBackendIfNeeded();
        QCOMPARE(raw().value(u"backendBaseURL"_qs).toString(), afterwards);
        QCOMPARE(raw().value(u"localTranslationBaseURL"_qs).toString(), u"http://10.0.0.5:9000"_qs);
    }

    void addresses_data()
    {
        // A null string means the key is never written, which differs from the empty row: missing
        // gives the default, while present but empty gives no address.
        QTest::addColumn<QString>("stored"); // null: missing
        QTest::addColumn<std::optional<QUrl>>("address");
        QTest::newRow("missing: the default")
            << QString() << std::optional(QUrl(u"http://127.0.0.1:8787"_qs));
        QTest::newRow("trimmed") << u"  http://localhost:5000/argos \n"_qs
                                 << std::optional(QUrl(u"http://localhost:5000/argos"_qs));
        QTest::newRow("empty") << u""_qs << std::optional<QUrl>();
        // A host with a space makes the URL fail to parse, and the result is no address rather
        // than an invalid URL.
        QTest::newRow("does not parse") << u"http://exa mple.org"_qs << std::optional<QUrl>();
    }

    void addresses()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<QUrl>, address);
        if (!stored.isNull()) {
            raw().setValue(u"localTranslationBaseURL"_qs, stored);
        }
        QCOMPARE(settings().localTranslationURL(), address);
    }

    void theBackendAddressDefaultsToTheHostedOne()
    {
        QCOMPARE(settings().backendURL(), std::optional(QUrl(u"http://127.0.0.1:8788"_qs)));
        // The stored backend address is trimmed just as the local one is.
        raw().setValue(u"backendBaseURL"_qs, u" https://sync.example.org "_qs);
        QCOMPARE(settings().backendURL(), std::optional(QUrl(u"https://sync.example.org"_qs)));
    }

    void context()
    {
        QCOMPARE(settings().translationContext(), LexorinSettings::defaultTranslationContext());
        // An empty stored prompt still yields the default, unlike the local address, where empty
        // means none.
        raw().setValue(u"translationContextPrompt"_qs, QString());
        QCOMPARE(settings().translationContext(), LexorinSettings::defaultTranslationContext());
        raw().setValue(u"translationContextPrompt"_qs, u"I read about databases."_qs);
        QCOMPARE(settings().translationContext(), u"I read about databases."_qs);
        QVERIFY(LexorinSettings::defaultTranslationContext().startsWith(u"Я смотрю англоязычные видео"_qs));
    }

    void voice()
    {
        QCOMPARE(settings().englishVoiceLocale(), u"en-US"_qs);
        QCOMPARE(settings().voiceRate(), 0.48);
        raw().setValue(u"voiceRate"_qs, 0.6);
        raw().setValue(u"englishVoiceLocale"_qs, u"en-GB"_qs);
        QCOMPARE(settings().voiceRate(), 0.6);
        QCOMPARE(settings().englishVoiceLocale(), u"en-GB"_qs);
        // A value that is not a number falls back to the 0.48 default rather than reading as zero.
        raw().setValue(u"voiceRate"_qs, u"fast"_qs);
        QCOMPARE(settings().voiceRate(), 0.48);
    }

    void customTopics()
    {
        QVERIFY(settings().customDeckTopics().isEmpty());
        const QList<RecommendedDeckTopic> topics{
            {u"custom-1"_qs, u"Моя тема"_qs, u"Своя колода"_qs, u"star"_qs, u"sailing and knots"_qs}};
        // The round trip is checked with whole-list equality, so every one of the five fields must
        // come back unchanged.
        settings().setCustomDeckTopics(topics);
        QCOMPARE(settings().customDeckTopics(), topics);
        // Another reader of the same file sees it at once.
        QCOMPARE(LexorinSettings(m_path).customDeckTopics(), topics);

        // Malformed JSON reads as an empty list instead of failing.
        raw().setValue(u"customDeckTopics"_qs, QByteArray("{not json"));
        QVERIFY(settings().customDeckTopics().isEmpty());
        // Valid JSON whose one entry has only an id is not accepted, so the list again comes back
        // empty.
        raw().setValue(u"customDeckTopics"_qs, QByteArray(R"([{"id": "x"}])"));
        QVERIFY(settings().customDeckTopics().isEmpty());
    }
};

QTEST_GUILESS_MAIN(LexorinSettingsTest)
#include "tst_lexorinsettings.moc"
