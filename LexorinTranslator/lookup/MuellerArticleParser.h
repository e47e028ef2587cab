#pragma once

#include "Article.h"

#include <QStringView>

// Takes apart an article of the Mueller English-Russian dictionary in its dictd form:
// the headword on the first line, then homonyms ("_I", "_II"), part-of-speech blocks
// ("1. _n."), numbered senses ("1)") and lettered sub-senses ("а)") at the starts of
// lines, transcriptions in brackets, labels ("_разг."), senses made of
// semicolon-separated segments (the headword's own variants first, then phrases and
// examples as "English Russian"), and pointers ("= colour", "_p. от buy 1").
namespace MuellerArticleParser {

Article parse(QStringView text);

} // namespace MuellerArticleParser
