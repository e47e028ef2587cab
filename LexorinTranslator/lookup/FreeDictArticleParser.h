#pragma once

#include "Article.h"

#include <QStringView>

// Takes apart an article of a FreeDict dictionary in its dictd form: the headword and
// its pronunciation between slashes on the first line, then one line per sense,
// numbered ("1. о") when there are several, each a comma- or semicolon-separated list
// of Russian variants.
namespace FreeDictArticleParser {

Article parse(QStringView text);

} // namespace FreeDictArticleParser
