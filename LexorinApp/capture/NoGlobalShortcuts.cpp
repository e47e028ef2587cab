/*
 * Binds nothing. Each requested key is logged with the no-display status, and the message asks the
 * user to assign each action's command in the desktop's keyboard settings.
 */
#include "NoGlobalShortcuts.h"

#include "GlobalHotKey.h"

const QString NoGlobalShortcuts::explanation = QStringLiteral(
    "В этом сеансе Lexorin не может сам назначить системные сочетания клавиш. Назначьте их в настройках "
    "клавиатуры рабочего стола: каждому действию — команду, указанную рядом с ним.");

void NoGlobalShortcuts::bind(std::vector<GlobalShortcut> shortcuts)
{
    for (const GlobalShortcut& shortcut : shortcuts) {
        logHotKeyFailure(shortcut.identifierID, GlobalHotKey::noDisplayStatus);
    }
    setMessage(explanation);
}
