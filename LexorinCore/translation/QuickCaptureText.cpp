#include "QuickCaptureText.h"

namespace QuickCaptureText {

std::optional<QString> normalized(const QString& text)
{
    QString result = text.simplified();
    if (result.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<QUrl> youGlishURL(const QString& text)
{
    const std::optional<QString> term = normalized(text);
    if (!term) {
        return std::nullopt;
    }
    // Letters outside ASCII are encoded too: an address must be ASCII to be valid.
    const QByteArray encoded = QUrl::toPercentEncoding(*term);
    const QUrl url =
        QUrl::fromEncoded("https://youglish.com/pronounce/" + encoded + "/english", QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace QuickCaptureText
