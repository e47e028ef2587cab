/*
 * Grabs each requested shortcut as its own GlobalHotKey and reports the ones that failed. Each
 * call to bind replaces the whole set and publishes every failure, one per line, through
 * setMessage. key looks a grab up by its identifier.
 */
#include "X11GlobalShortcuts.h"

#include <QStringList>

bool X11GlobalShortcuts::isAvailable() const
{
    return GlobalHotKey::hasDisplay();
}

void X11GlobalShortcuts::bind(std::vector<GlobalShortcut> shortcuts)
{
    // Release the old grabs first: a key kept in the new set is grabbed again.
    m_keys.clear();
    QStringList problems;
    for (GlobalShortcut& shortcut : shortcuts) {
        auto key = std::make_unique<GlobalHotKey>(
            QKeySequence::fromString(shortcut.keyText, QKeySequence::PortableText), shortcut.identifierID,
            std::move(shortcut.action));
        // Each non-zero status becomes one line naming the key; any non-zero status not matched
        // above is reported as taken by another application.
        if (key->status() == GlobalHotKey::unsupportedKeyStatus) {
            problems
                << QStringLiteral("Сочетание «%1» нельзя назначить: выберите другое.").arg(shortcut.keyText);
        } else if (key->status() == GlobalHotKey::noDisplayStatus) {
            problems
                << QStringLiteral(
                       "Сочетание «%1» не работает: системные сочетания клавиш доступны только в сеансе X11.")
                       .arg(shortcut.keyText);
        } else if (key->status() != 0) {
            problems << QStringLiteral("Сочетание «%1» занято другим приложением.").arg(shortcut.keyText);
        }
        // Failed grabs are kept as well, so key() still finds them by identifier.
        m_keys.push_back({shortcut.keyText, std::move(key)});
    }
    setMessage(problems.join(QLatin1Char('\n')));
}

GlobalHotKey* X11GlobalShortcuts::key(std::uint32_t identifierID) const
{
    for (const Bound& bound : m_keys) {
        // Linear search; when identifiers repeat, the first bound key is returned.
        if (bound.key->identifierID() == identifierID) {
            return bound.key.get();
        }
    }
    return nullptr;
}
