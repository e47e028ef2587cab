#pragma once

#include <QString>
#include <QStringView>

// The key under which a headword is found: case and accents folded, and only letters,
// digits and single spaces kept, so "Adam's apple", "adam’s apple" and dictd's own
// folded "adams apple" meet. Hyphens are dropped ("e-mail" is "email").
namespace HeadwordKey {

QString of(QStringView text);

// The same with hyphens read as spaces ("well-known" is "well known").
QString spacedOf(QStringView text);

// Whether a headword found by the key of `text` is what the text says as far as
// apostrophes go: a text with an apostrophe means it ("it's" is not "its"); a text
// without one may have left it out ("adams apple" is "Adam's apple").
bool apostrophesAgree(QStringView text, QStringView headword);

} // namespace HeadwordKey
