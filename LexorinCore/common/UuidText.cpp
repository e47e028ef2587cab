#include "UuidText.h"

namespace UuidText {

QByteArray format(const QUuid& uuid)
{
    return uuid.toByteArray(QUuid::WithoutBraces).toUpper();
}

QString formatString(const QUuid& uuid)
{
    return QString::fromLatin1(format(uuid));
}

std::optional<QUuid> parse(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphenPlace ? c != '-' : !hex) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<QUuid> parse(const QString& text)
{
    const QByteArray latin1 = text.toLatin1();
    if (latin1.size() != text.size()) {
        return std::nullopt;
    }
    return parse(std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size())));
}

} // namespace UuidText
