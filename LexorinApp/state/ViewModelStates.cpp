/*
 * Maps each main-window tab to the title shown for it; the switch covers every Mode, so
 * Q_UNREACHABLE marks values outside the enum.
 */
#include "ViewModelStates.h"

QString Modes::title(Mode mode)
{
    switch (mode) {
    case Mode::capture:
        return QStringLiteral("Добавить");
    case Mode::review:
        return QStringLiteral("Повтор");
    case Mode::games:
        return QStringLiteral("Игры");
    case Mode::dashboard:
        return QStringLiteral("Итоги");
    case Mode::recommendations:
        return QStringLiteral("Колоды");
    case Mode::tutor:
        return QStringLiteral("AI Tutor");
    }
    Q_UNREACHABLE();
}
