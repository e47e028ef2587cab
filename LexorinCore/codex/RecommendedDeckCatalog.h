#pragma once

#include "store/RecommendedDeckTopic.h"

#include <QList>

// The built-in topic decks of the marketplace, in the order of its grid.
namespace RecommendedDeckCatalog {

inline constexpr qint64 defaultWordCount = 50;

const QList<RecommendedDeckTopic>& topics();

} // namespace RecommendedDeckCatalog
