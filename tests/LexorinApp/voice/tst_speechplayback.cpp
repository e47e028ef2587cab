/*
 * Checks SpeechPlaybackController with the flite engine: how a stored speaking rate is clamped,
 * and how isSpeaking follows speak, stopSpeaking and the engine finishing. Each controller reads a
 * settings file in a temporary folder, with a voice rate stored only when a test passes one.
 */
#include "SpeechPlaybackController.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Speech through the real flite engine into the test session's silent sound server.
class SpeechPlaybackTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    std::unique_ptr<SpeechPlaybackController> controller(std::optional<double> storedRate = std::nullopt)
    {
        LexorinSettings settings(m_folder.filePath(u"Lexorin.conf"_qs));
        if (storedRate) {
            settings.setStoredValue(LexorinSettings::voiceRateKey, *storedRate);
        }
        return std::make_unique<SpeechPlaybackController>(settings, u"flite"_qs);
    }

private slots:
    void theRateRule_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("rate");
        // Only zero gives the default 0.48; any other value is clamped into 0.34 to 0.62, so -0.5
        // gives 0.34 and 0.9 gives 0.62.
        QTest::newRow("unset or zero") << 0.0 << 0.48;
        QTest::newRow("too slow") << 0.1 << 0.34;
        QTest::newRow("negative") << -0.5 << 0.34;
        QTest::newRow("slowest") << 0.34 << 0.34;
        QTest::newRow("within") << 0.55 << 0.55;
        QTest::newRow("fastest") << 0.62 << 0.62;
        QTest::newRow("too fast") << 0.9 << 0.62;
    }
    void theRateRule()
    {
        QFETCH(double, stored);
        QFETCH(double, rate);
        QCOMPARE(SpeechPlaybackController::speakingRate(stored), rate);
    }

    void speaksUntilTheEngineFinishes()
    {
        // Without flite installed the test fails here with this message.
        QVERIFY2(QTextToSpeech::availableEngines().contains(u"flite"_qs),
                 "the flite speech engine is installed");
        const auto speech = controller(0.6);
        QSignalSpy changes(speech.get(), &SpeechPlaybackController::isSpeakingChanged);
        // Whitespace-only text starts nothing and emits no change.
        speech->speak(u"  \n "_qs, u"en-US"_qs);
        QVERIFY(!speech->isSpeaking());
        QCOMPARE(changes.count(), 0);

        speech->speak(u"  Hello there.  "_qs, u"en-US"_qs);
        QVERIFY(speech->isSpeaking());
        speech->speak(u"\t"_qs, u"en-US"_qs); // blank text leaves the utterance alone
        QVERIFY(speech->isSpeaking());
        QTRY_VERIFY_WITH_TIMEOUT(!speech->isSpeaking(), 15000);
        // Two changes: on when speaking starts, off when the engine finishes.
        QCOMPARE(changes.count(), 2);
    }

    void stoppingAndCuttingOff()
    {
        const auto speech = controller();
        const QString longText =
            u"This sentence is long enough to be cut off well before its end, again and again."_qs;
        speech->speak(longText, u"en-GB"_qs);
        QTest::qWait(300);
        speech->speak(longText, u"en-US"_qs); // the second cuts the first off and is still going
        QTest::qWait(300);
        QVERIFY(speech->isSpeaking());
        speech->stopSpeaking();
        QVERIFY(!speech->isSpeaking());
        // Even after the engine has had time to report the stop, isSpeaking stays false.
        QTest::qWait(500);
        QVERIFY(!speech->isSpeaking());
        speech->stopSpeaking(); // idle: harmless
        QVERIFY(!speech->isSpeaking());
    }

    void aLocaleWithoutAVoiceUsesTheDefault()
    {
        const auto speech = controller();
        // No voice exists for this locale, yet speech still starts and ends.
        speech->speak(u"Hello."_qs, u"xx-XX"_qs);
        QVERIFY(speech->isSpeaking());
        QTRY_VERIFY_WITH_TIMEOUT(!speech->isSpeaking(), 15000);
    }
};

QTEST_GUILESS_MAIN(SpeechPlaybackTest)
#include "tst_speechplayback.moc"
