/*
 * Runs one voice exercise at a time over the view model's cards, driving speech playback and
 * recognition and recording the learner's answers. advance picks a card and starts preparePrompt,
 * whose coroutine builds the spoken prompt (for cloze, from fetched example sentences) and speaks
 * it after a pause. listen starts recognition; check, or recognitionFinished when a check waits
 * for recognition to end, calls submit, which asks the view model for a verdict; skip and repeated
 * silence end the card through giveUp. A generation counter, raised by every step that makes a
 * pending prompt obsolete, stops a prompt from a card or step already left from being shown or
 * spoken.
 */
#include "VoicePracticeSession.h"

#include "LexorinViewModel.h"
#include "SpeechPlaybackController.h"
#include "SpeechRecognitionController.h"
#include "codex/ExampleSentenceError.h"
#include "common/CancellationError.h"
#include "common/TextFolding.h"

#include <QCoroTimer>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

// Delegates with default-constructed settings, which is the constructor qmlRegisterType needs to
// create the type from QML.
VoicePracticeSession::VoicePracticeSession(QObject* parent) : VoicePracticeSession(LexorinSettings(), parent)
{
}

VoicePracticeSession::VoicePracticeSession(LexorinSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

void VoicePracticeSession::registerQmlType()
{
    // Registers the type as VoicePracticeSession in the "Lexorin.Voice" 1.0 module; it must run
    // before any QML importing that module is loaded.
    qmlRegisterType<VoicePracticeSession>("Lexorin.Voice", 1, 0, "VoicePracticeSession");
}

// card() is looked up through the view model, so changing it changes the current card even when
// the ID stays the same, hence the unconditional cardChanged at the end.
void VoicePracticeSession::setViewModel(LexorinViewModel* viewModel)
{
    if (m_viewModel == viewModel) {
        return;
    }
    if (m_viewModel) {
        // disconnect(this) drops every connection from the old view model to this session, so
        // switching view models never leaves a second cardsChanged connection behind.
        m_viewModel->disconnect(this);
    }
    m_viewModel = viewModel;
    if (m_viewModel) {
        // A card deleted or changed while its exercise is open.
        connect(m_viewModel, &LexorinViewModel::cardsChanged, this, &VoicePracticeSession::cardChanged);
    }
    emit cardChanged();
}

// An unknown raw value is ignored and the current game kept; choosing the game already set emits
// nothing.
void VoicePracticeSession::setGame(const QString& rawValue)
{
    const std::optional<VoiceGame> game = VoiceGames::fromRawValue(rawValue);
    if (game && *game != m_game) {
        m_game = *game;
        emit cardChanged();
    }
}

// Unlike setViewModel there is no early return for the same pointer: the old connections are
// dropped first, so setting the same controller again reconnects it once rather than twice.
void VoicePracticeSession::setSpeech(SpeechPlaybackController* speech)
{
    if (m_speech) {
        m_speech->disconnect(this);
    }
    m_speech = speech;
    if (m_speech) {
        connect(m_speech, &SpeechPlaybackController::isSpeakingChanged, this,
                &VoicePracticeSession::activityChanged);
    }
    emit controllersChanged();
    emit activityChanged();
}

// The finished signal drives recognitionFinished, which is how a check asked for during listening
// is completed.
void VoicePracticeSession::setRecognition(SpeechRecognitionController* recognition)
{
    if (m_recognition) {
        m_recognition->disconnect(this);
    }
    m_recognition = recognition;
    if (m_recognition) {
        connect(m_recognition, &SpeechRecognitionController::isListeningChanged, this,
                &VoicePracticeSession::activityChanged);
        connect(m_recognition, &SpeechRecognitionController::transcriptChanged, this,
                &VoicePracticeSession::activityChanged);
        connect(m_recognition, &SpeechRecognitionController::finished, this,
                &VoicePracticeSession::recognitionFinished);
    }
    emit controllersChanged();
    emit activityChanged();
}

QVariantMap VoicePracticeSession::description() const
{
    // Indexes by the enum's value, relying on forDisplay keeping the order of VoiceGame.
    return VoiceGames::forDisplay().at(qsizetype(m_game)).toMap();
}

// Returns a copy found by ID on every call, so a card deleted from the view model reads as no card
// at once; hasCard, answerText and the actions all rely on this lookup.
std::optional<Card> VoicePracticeSession::card() const
{
    if (!m_viewModel || !m_cardID) {
        return std::nullopt;
    }
    for (const Card& card : m_viewModel->cards()) {
        if (card.id == *m_cardID) {
            return card;
        }
    }
    return std::nullopt;
}

bool VoicePracticeSession::hasCard() const
{
    return card().has_value();
}

QString VoicePracticeSession::englishVoiceLocale() const
{
    const QString locale = m_settings.englishVoiceLocale();
    // An empty setting means the default English voice locale.
    return locale.isEmpty() ? LexorinSettings::defaultEnglishVoiceLocale : locale;
}

QString VoicePracticeSession::answerText() const
{
    const std::optional<Card> current = card();
    if (!current) {
        return QString();
    }
    // Meaning shows the Russian translation, roleplay names the English term to use in the reply,
    // and shadowing and cloze fall through to show the English term.
    switch (m_game) {
    case VoiceGame::meaning:
        return QStringLiteral("Ответ: ") + current->russian;
    case VoiceGame::roleplay:
        return QStringLiteral("Используйте в ответе: ") + current->english;
    case VoiceGame::shadowing:
    case VoiceGame::cloze:
        break;
    }
    return QStringLiteral("Ответ: ") + current->english;
}

// The checks run in priority order: listening beats speaking, speaking beats the hint shown before
// any answer, and only a non-blank transcript leads to the prompt to check.
QString VoicePracticeSession::activityStatus() const
{
    if (m_recognition && m_recognition->isListening()) {
        return QStringLiteral("Говорите — Lexorin слушает");
    }
    if (m_speech && m_speech->isSpeaking()) {
        return QStringLiteral("Слушайте аудио");
    }
    if (!m_recognition || m_recognition->transcript().trimmed().isEmpty()) {
        return QStringLiteral("Прослушайте задание и ответьте голосом");
    }
    return QStringLiteral("Нажмите «Проверить»");
}

QString VoicePracticeSession::verdictText() const
{
    if (!m_result) {
        return QString();
    }
    // A skipped or unheard card always reads as its ending, even though m_result is false for
    // both; only a judged ending shows the verdict.
    switch (m_ending) {
    case Ending::skipped:
        return QStringLiteral("Пропущено — повторим позже");
    case Ending::notHeard:
        return QStringLiteral("Ответ не расслышан трижды — вот он");
    case Ending::judged:
        break;
    }
    return *m_result ? QStringLiteral("Засчитано") : QStringLiteral("Попробуйте ещё раз позже");
}

void VoicePracticeSession::advance()
{
    // Playback and recognition are stopped first, so nothing of the previous card is heard or
    // transcribed while the next one starts.
    if (m_speech) {
        m_speech->stopSpeaking();
    }
    if (m_recognition) {
        m_recognition->stop(true);
    }
    m_checkPending = false;
    std::optional<QUuid> next;
    if (m_viewModel) {
        // Asks for the next productive card, passing the current ID; when there is none, the first
        // card of the whole list is used, so any non-empty deck still gives a card.
        if (const std::optional<Card> card = m_viewModel->nextProductiveCard(false, m_cardID)) {
            next = card->id;
        } else if (!m_viewModel->cards().isEmpty()) {
            next = m_viewModel->cards().first().id;
        }
    }
    if (next && m_withoutExample.contains(*next)) {
        // A cloze card known to have no example: the first one that may have one, the
        // current card too (a deck of one with an example brings it back).
        for (const Card& card : m_viewModel->productivePracticeCards()) {
            if (!m_withoutExample.contains(card.id)) {
                next = card.id;
                break;
            }
        }
    }
    // The per-card state is reset here, before the prompt is built; with no cards at all m_cardID
    // becomes nullopt and preparePrompt does nothing.
    m_cardID = next;
    m_result.reset();
    m_ending = Ending::judged;
    m_notHeardCount = 0;
    m_clozeNote.clear();
    m_startedAt = QDateTime::currentDateTimeUtc();
    setPrompt(QString(), false, QString());
    emit cardChanged();
    emit resultChanged();
    preparePrompt();
}

// Only cloze shows a loading state, because only cloze waits for example sentences; any error from
// the previous card is cleared.
void VoicePracticeSession::preparePrompt()
{
    if (!card()) {
        return;
    }
    setPrompt(m_spokenPrompt, m_game == VoiceGame::cloze, QString());
    // Raising the generation first makes any coroutine still running for an earlier prompt stop at
    // its next check; the returned task is not awaited, it runs on its own.
    buildPrompt(this, ++m_promptGeneration);
}

// A QPointer guards each resumption: the session may be deleted while the examples are fetched or
// during the pause, and every use of self after a co_await is checked first.
QCoro::Task<void> VoicePracticeSession::buildPrompt(QPointer<VoicePracticeSession> self, quint64 generation)
{
    const std::optional<Card> card = self->card();
    if (!card) {
        co_return;
    }
    QString prompt;
    switch (self->m_game) {
    case VoiceGame::shadowing:
    case VoiceGame::meaning:
        prompt = card->english;
        break;
    case VoiceGame::roleplay:
        // For the term "apple" the prompt is roleplayLead followed by "apple."
        prompt = roleplayLead + card->english + u'.';
        break;
    case VoiceGame::cloze: {
        QPointer<LexorinViewModel> viewModel = self->m_viewModel;
        if (!viewModel) {
            co_return;
        }
        std::optional<QString> failure;
        QStringList sentences;
        bool cancelled = false;
        try {
            QCoro::Task<QStringList> asking = viewModel->examples(*card);
            QStringList found = co_await std::move(asking);
            sentences = found;
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const LexorinError& error) {
            failure = error.description();
        }
        // The prompt is dropped if fetching was cancelled, the session is gone, or a later step
        // (next card, listen, skip, close) raised the generation while the fetch ran.
        if (cancelled || !self || self->m_promptGeneration != generation) {
            co_return;
        }
        // An empty list with no error counts as a failure too, using the invalid-output
        // description of ExampleSentenceError.
        if (!failure && sentences.isEmpty()) {
            failure = ExampleSentenceError(ExampleSentenceError::Kind::invalidOutput).description();
        }
        if (failure) {
            // When no other card can be taken, the error is shown with loading turned off.
            if (!self->moveOnWithoutExample(*card)) {
                self->setPrompt(self->m_spokenPrompt, false, *failure);
            }
            co_return;
        }
        // Resetting the run on success means the limit counts only cards without an example in a
        // row, not in total.
        self->m_withoutExampleInARow = 0;
        prompt = clozeLead + clozeSentence(sentences.first(), card->english);
        break;
    }
    }
    self->setPrompt(prompt, false, QString());
    co_await QCoro::sleepFor(promptPause);
    // Three conditions must still hold after the pause: the session exists, no later step has
    // raised the generation (for example listen, so the learner is not talked over), and a speech
    // controller is set.
    if (self && self->m_promptGeneration == generation && self->m_speech && !self->m_spokenPrompt.isEmpty()) {
        self->m_speech->speak(self->m_spokenPrompt, self->englishVoiceLocale());
    }
}

// Returns false when the view model is gone, when mostCardsWithoutExample cards in a row already
// had no example, or when no other productive card is left unmarked; then the caller shows the
// error instead of moving on.
bool VoicePracticeSession::moveOnWithoutExample(const Card& card)
{
    if (!m_viewModel || m_withoutExampleInARow >= mostCardsWithoutExample) {
        return false;
    }
    const QList<Card> cards = m_viewModel->productivePracticeCards();
    const bool another = std::any_of(cards.cbegin(), cards.cend(), [&](const Card& other) {
        return other.id != card.id && !m_withoutExample.contains(other.id);
    });
    if (!another) {
        return false;
    }
    m_withoutExample.insert(card.id);
    ++m_withoutExampleInARow;
    const QString note = QStringLiteral("Для «%1» нет примера — взята следующая карточка.").arg(card.english);
    // advance starts a fresh prompt for the next card and raises the generation, so the coroutine
    // that called this one must return at once, which it does on true.
    advance();
    m_clozeNote = note; // after advance(), which clears an older note
    emit promptChanged();
    return true;
}

// Scans left to right comparing a slice of the term's length after folding both sides; a match
// becomes "beep" and the scan jumps past it, so matches never overlap. With the term "cat", "a cat
// and a cat" becomes "a beep and a beep".
QString VoicePracticeSession::clozeSentence(const QString& sentence, const QString& term)
{
    const QString folded = TextFolding::fold(term);
    // An empty folded term would match everywhere and, with an empty term, never advance the
    // index, so the sentence is returned unchanged.
    if (folded.isEmpty()) {
        return sentence;
    }
    QString result;
    qsizetype index = 0;
    while (index < sentence.size()) {
        if (index + term.size() <= sentence.size() &&
            TextFolding::fold(sentence.mid(index, term.size())) == folded) {
            result += QStringLiteral("beep");
            index += term.size();
        } else {
            result += sentence[index];
            ++index;
        }
    }
    return result;
}

// Recognition is cancelled before replaying, so the prompt is not transcribed as an answer; the
// generation is not raised, so a prompt still being built is kept.
void VoicePracticeSession::replay()
{
    if (m_recognition) {
        m_recognition->stop(true);
    }
    m_checkPending = false;
    if (m_speech && !m_spokenPrompt.isEmpty()) {
        m_speech->speak(m_spokenPrompt, englishVoiceLocale());
    }
}

void VoicePracticeSession::listen()
{
    const std::optional<Card> current = card();
    if (!m_recognition || !current) {
        return;
    }
    if (m_speech) {
        m_speech->stopSpeaking();
    }
    ++m_promptGeneration; // a prompt about to be spoken stays silent: the learner answers
    m_checkPending = false;
    QStringList otherTerms;
    if (m_viewModel) {
        // Every other card's term, in Russian for the meaning game and in English otherwise, goes
        // to the recogniser alongside the expected answer.
        for (const Card& other : m_viewModel->cards()) {
            if (other.id != current->id) {
                otherTerms.append(m_game == VoiceGame::meaning ? other.russian : other.english);
            }
        }
    }
    // Meaning listens in Russian with the translation as the expected answer; the other games
    // listen in the English voice locale for the English term, and only roleplay passes true as
    // the last argument.
    switch (m_game) {
    case VoiceGame::meaning:
        m_recognition->startExpecting(QStringLiteral("ru-RU"), current->russian, otherTerms, false);
        break;
    case VoiceGame::roleplay:
        m_recognition->startExpecting(englishVoiceLocale(), current->english, otherTerms, true);
        break;
    case VoiceGame::shadowing:
    case VoiceGame::cloze:
        m_recognition->startExpecting(englishVoiceLocale(), current->english, otherTerms, false);
        break;
    }
}

void VoicePracticeSession::check()
{
    // Does nothing once the card has a result or while a check already waits, so a double press
    // cannot record two answers.
    if (!m_recognition || m_result || m_checkPending) {
        return;
    }
    if (m_recognition->isListening()) {
        // While listening, the check is deferred: finish ends recognition, and recognitionFinished
        // then submits the final transcript.
        m_checkPending = true;
        m_recognition->finish();
        return;
    }
    submit();
}

void VoicePracticeSession::recognitionFinished()
{
    // The pending flag is cleared in every case, so a check deferred earlier never carries over to
    // a later recognition.
    const bool checkPending = std::exchange(m_checkPending, false);
    if (m_result || !card()) {
        return;
    }
    if (m_recognition && m_recognition->transcript().trimmed().isEmpty()) {
        // Nothing heard: asked again, and after the third time the answer is shown.
        ++m_notHeardCount;
        if (m_notHeardCount >= mostNotHeard) {
            giveUp(Ending::notHeard);
        } else {
            emit resultChanged();
        }
        return;
    }
    // Without a pending check a finished recognition only leaves its transcript, and the learner
    // still presses check.
    if (checkPending) {
        submit();
    }
}

void VoicePracticeSession::skip()
{
    if (m_result || !card()) {
        return;
    }
    // Setting the prompt again with the same text and error only turns off the loading state of a
    // cloze whose examples were still being fetched.
    ++m_promptGeneration; // a cloze prompt still being built is dropped
    setPrompt(m_spokenPrompt, false, m_promptError);
    m_checkPending = false;
    if (m_speech) {
        m_speech->stopSpeaking();
    }
    if (m_recognition) {
        m_recognition->stop(true);
    }
    giveUp(Ending::skipped);
}

// Counts as an attempt but never as correct; if the view model refuses the recall, the card keeps
// no result and can still be answered or skipped.
void VoicePracticeSession::giveUp(Ending ending)
{
    const std::optional<Card> current = card();
    if (!current || !m_viewModel) {
        return;
    }
    // Recorded as a recall that failed (an answer of nothing), so the card counts as not
    // known today and the next exercise brings another one first.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_viewModel->submitVoiceRecall(current->id, QString(), m_game == VoiceGame::meaning,
                                        m_startedAt.msecsTo(now), now)) {
        return; // the view model shows why
    }
    m_result = false;
    m_ending = ending;
    ++m_sessionAttempts;
    emit resultChanged();
}

// A blank transcript records nothing, so check after silence leaves the card open.
void VoicePracticeSession::submit()
{
    const std::optional<Card> current = card();
    if (!current || m_result || !m_viewModel || !m_recognition) {
        return;
    }
    const QString transcript = m_recognition->transcript().trimmed();
    if (transcript.isEmpty()) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 elapsed = m_startedAt.msecsTo(now);
    // Roleplay is judged as a context sentence; the other games are voice recalls, with meaning
    // flagged so the answer is read as the Russian side; the elapsed time runs from when advance
    // set the card.
    const std::optional<bool> verdict =
        m_game == VoiceGame::roleplay
            ? m_viewModel->submitContextSentence(current->id, transcript, now)
            : m_viewModel->submitVoiceRecall(current->id, transcript, m_game == VoiceGame::meaning, elapsed,
                                             now);
    // No verdict leaves the card without a result and counts no attempt.
    if (!verdict) {
        return;
    }
    m_result = verdict;
    ++m_sessionAttempts;
    if (*verdict) {
        ++m_sessionCorrect;
    }
    emit resultChanged();
}

// Raising the generation stops a prompt still being built or waiting to be spoken; the card and
// its result are kept.
void VoicePracticeSession::close()
{
    ++m_promptGeneration;
    m_checkPending = false;
    if (m_speech) {
        m_speech->stopSpeaking();
    }
    if (m_recognition) {
        m_recognition->stop(true);
    }
}

void VoicePracticeSession::setPrompt(const QString& prompt, bool loading, const QString& error)
{
    // promptChanged is emitted only when one of the three values actually changes.
    if (m_spokenPrompt != prompt || m_promptLoading != loading || m_promptError != error) {
        m_spokenPrompt = prompt;
        m_promptLoading = loading;
        m_promptError = error;
        emit promptChanged();
    }
}
