#include "TextFolding.h"

#include <QList>

#include <algorithm>

namespace TextFolding {

QString fold(QStringView text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // Plain ASCII has no marks to drop and folds like lower case; this path keeps
        // matching against a large deck cheap.
        return text.toString().toLower();
    }
    // Upper-casing first applies the full mappings (ß to SS, ligatures to letters) that
    // the simple fold lacks; the fold then lowers the result.
    QList<uint> codePoints = text.toString().toUpper().normalized(QString::NormalizationForm_D).toUcs4();
    codePoints.removeIf([](uint c) { return QChar::category(char32_t(c)) == QChar::Mark_NonSpacing; });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size())
        .toCaseFolded();
}

} // namespace TextFolding
