#pragma once

#include <QString>
#include <QStringView>

// The one folding rule of the product: two texts that differ only in letter case or
// diacritical marks fold to the same key (Cafe, café and CAFÉ all fold to "cafe").
// Locale-neutral: full upper-case mapping, canonical decomposition, non-spacing marks
// dropped, case fold.
namespace TextFolding {

QString fold(QStringView text);

} // namespace TextFolding
