#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The text of a captured selection.
namespace QuickCaptureText {

// Every run of white space becomes one space and the ends are trimmed; nothing
// when no text is left.
std::optional<QString> normalized(const QString& text);

// The YouGlish page that plays the term in English videos: the normalised term in
// the path, percent-encoded as UTF-8 except ASCII letters, digits and "-._~".
std::optional<QUrl> youGlishURL(const QString& text);

} // namespace QuickCaptureText
