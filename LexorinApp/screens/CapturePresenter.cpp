/*
 * Maps the view model's translation and sync states to small variant maps that the QML screens
 * read by key, and turns counts into Russian phrases through RussianText. Each state kind picks a
 * symbol name, a tone and a text. The QML-facing wrappers in the header cast plain ints back to
 * the enums and end up in the same switches. It also finds a topic's bundled cover picture and
 * formats a recorded shortcut, refusing keys that have no Ctrl, Alt or Super.
 */
#include "CapturePresenter.h"

#include "common/RussianText.h"

#include <QFile>
#include <QKeySequence>

namespace {

// Builds the three-key row map. The symbol and tone are ASCII literals, so converting them from
// Latin-1 keeps them intact; the text already arrives as a QString.
QVariantMap status(const char* symbol, const char* tone, const QString& text)
{
    return QVariantMap{{QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                       {QStringLiteral("tone"), QString::fromLatin1(tone)},
                       {QStringLiteral("text"), text}};
}

} // namespace

QVariantMap CapturePresenter::translationStatus(const TranslationState& state, bool translatedByAI)
{
    using Kind = TranslationState::Kind;
    // Every kind returns inside its case, so control reaches past the switch only for a value
    // outside the enum.
    switch (state.kind) {
    case Kind::idle:
        return status("bolt.fill", "secondary", QStringLiteral("Перевод запустится автоматически"));
    // The AI flag changes only the loading and ready texts; every other kind ignores it.
    case Kind::loading:
        return status("ellipsis.circle", "secondary",
                      translatedByAI ? QStringLiteral("AI переводит с учётом контекста…")
                                     : QStringLiteral("Перевожу с учётом контекста…"));
    case Kind::localPreview:
        return status("bolt.circle.fill", "green",
                      QStringLiteral("Мгновенный локальный перевод · DeepL уточняет…"));
    case Kind::localOnly:
        // "Unavailable" only when DeepL was asked; otherwise the state says what is missing.
        return status(
            "wifi.slash", "orange",
            QStringLiteral("Локальный перевод готов · ") +
                (state.message.isEmpty() ? QStringLiteral("DeepL сейчас недоступен") : state.message));
    case Kind::ready:
        if (!state.message.isEmpty()) { // the learner's own translation says so
            return status("checkmark.circle.fill", "green", state.message);
        }
        return status("checkmark.circle.fill", "green",
                      translatedByAI ? QStringLiteral("Готово — AI-перевод")
                                     : QStringLiteral("Готово — быстрый контекстный перевод"));
    case Kind::cached:
        return status("bolt.circle.fill", "green",
                      QStringLiteral("Найдено в локальной колоде — без запроса к API"));
    // A failed state shows its own message unchanged, so an empty message gives an empty text row.
    case Kind::failed:
        return status("exclamationmark.triangle.fill", "orange", state.message);
    }
    Q_UNREACHABLE();
}

QVariantMap CapturePresenter::syncStatus(SyncState state)
{
    // Idle gives an empty map, so the footer finds no symbol, tone or tooltip; syncing gives only
    // a tooltip and no symbol.
    switch (state) {
    case SyncState::idle:
        return {};
    case SyncState::syncing:
        return QVariantMap{{QStringLiteral("tooltip"), QStringLiteral("Синхронизация с backend")}};
    case SyncState::synced:
        return QVariantMap{{QStringLiteral("symbol"), QStringLiteral("cloud.fill")},
                           {QStringLiteral("tone"), QStringLiteral("green")},
                           {QStringLiteral("tooltip"), QStringLiteral("Словарь синхронизирован")}};
    case SyncState::unavailable:
        return QVariantMap{{QStringLiteral("symbol"), QStringLiteral("cloud.slash")},
                           {QStringLiteral("tone"), QStringLiteral("secondary")},
                           {QStringLiteral("tooltip"),
                            QStringLiteral("Backend сейчас недоступен; локальные карточки сохранены")}};
    }
    Q_UNREACHABLE();
}

QString CapturePresenter::countLine(int cards, int due)
{
    // For example, countLine(5, 2) is RussianText's phrase for five cards followed by " · 2 к
    // повторению"; the due number is printed bare, and its word is not inflected.
    return RussianText::cardCount(cards) + QStringLiteral(" · %1 к повторению").arg(due);
}

QString CapturePresenter::count(int count, const QString& one, const QString& few, const QString& many)
{
    return RussianText::countPhrase(count, one, few, many);
}

QString CapturePresenter::cardCount(int count)
{
    return RussianText::cardCount(count);
}

QString CapturePresenter::wordCount(int count)
{
    return RussianText::wordCount(count);
}

QString CapturePresenter::deckCoverSource(const QString& topicID)
{
    // The topic ID goes into the resource path unchanged: "travel" gives
    // ":/Lexorin/resources/DeckCovers/travel.png".
    const QString path = QStringLiteral(":/Lexorin/resources/DeckCovers/%1.png").arg(topicID);
    // Prefixing "qrc" to a path that starts with ":" yields "qrc:/Lexorin/...", a URL that QML
    // image sources accept; a missing file gives an empty string.
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

QString CapturePresenter::keyText(int key, int modifiers)
{
    // A modifier pressed alone arrives as the key itself; returning empty keeps the recorder
    // waiting for the real key.
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return QString();
    default:
        break;
    }
    // Only these four modifiers count, so keypad and group-switch bits never appear in the text.
    const auto held = Qt::KeyboardModifiers(modifiers) &
                      (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    // Shift alone is not enough, because Shift with a letter would still take a plain character
    // from other applications.
    if (!(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return QString();
    }
    // PortableText gives untranslated English names whatever the interface language: Ctrl and Alt
    // held with Key_Space give "Ctrl+Alt+Space".
    return QKeySequence(QKeyCombination(held, Qt::Key(key))).toString(QKeySequence::PortableText);
}
