#pragma once

#include <QString>

#include <optional>

class QWindow;

// The save dialog of the Anki export: modal, titled "Экспортировать колоду для Anki",
// proposing "Lexorin.tsv" in the documents folder, tab-separated text (.tsv) the only
// file type, and the .tsv suffix added when the learner leaves it out. Nothing when
// the learner cancels. It belongs to `owner` (the main window, which stays on top), so it
// opens above it.
namespace ExportFileDialog {

inline constexpr auto title = u"Экспортировать колоду для Anki";
inline constexpr auto proposedName = u"Lexorin.tsv";
inline constexpr auto nameFilter = u"Текст с табуляциями (*.tsv)";

std::optional<QString> choose(QWindow* owner = nullptr);

} // namespace ExportFileDialog
