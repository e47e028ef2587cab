#include "TranslationChooser.h"

#include <QList>

#include <algorithm>

namespace TranslationChooser {

namespace {

// Variants longer than this are explanations rather than translations ("с различными,
// гл. обр. отглагольными, существительными образует фразовый глагол ...").
constexpr qsizetype longestPlainVariant = 40;

struct Block {
    int homonym = 0;
    int block = 0;
    PartOfSpeech partOfSpeech = PartOfSpeech::unknown;
    QList<const ArticleItem*> senses; // the headword's own item of each sense that has one
    QList<ArticleReference> references;
    qsizetype items = 0; // every item: own variants, phrases, examples
};

QList<Block> blocks(const Article& article)
{
    QList<Block> result;
    for (const ArticleSense& sense : article.senses) {
        if (result.isEmpty() || result.last().homonym != sense.homonym ||
            result.last().block != sense.block) {
            result.append({sense.homonym, sense.block, sense.partOfSpeech, {}, {}});
        }
        Block& block = result.last();
        if (block.partOfSpeech == PartOfSpeech::unknown) {
            block.partOfSpeech = sense.partOfSpeech;
        }
        block.references.append(sense.references);
        block.items += sense.items.size();
        for (const ArticleItem& item : sense.items) {
            if (item.english.isEmpty() && !item.variants.isEmpty()) {
                block.senses.append(&item);
                break;
            }
        }
    }
    return result;
}

bool plain(const ArticleItem& item)
{
    return !item.labelled && item.variants.first().size() <= longestPlainVariant;
}

QString translationOf(const Block& block)
{
    const auto main = std::find_if(block.senses.begin(), block.senses.end(),
                                   [](const ArticleItem* item) { return plain(*item); });
    QList<QStringList> groups;
    if (main == block.senses.end()) {
        groups.append(block.senses.first()->variants);
    } else {
        groups.append((*main)->variants);
        for (auto next = main + 1; next != block.senses.end(); ++next) {
            if (plain(**next)) {
                groups.append((*next)->variants);
                break;
            }
        }
    }
    return compose(groups);
}

// How likely a block is the reading meant: how much the dictionary has to say about it,
// in plain senses, phrases and examples. The order of blocks is the dictionary's
// convention (nouns before verbs), not frequency; usage is a better sign ("want", "die",
// "stand" are verbs first, "water", "hand", "head" nouns).
qsizetype weight(const Block& block)
{
    qsizetype weight = block.items;
    for (const ArticleItem* item : block.senses) {
        weight += plain(*item) ? 1 : 0;
    }
    return weight;
}

} // namespace

QString compose(const QList<QStringList>& groups)
{
    QStringList taken;
    qsizetype length = 0;
    auto take = [&](const QString& variant) {
        const qsizetype added = taken.isEmpty() ? variant.size() : variant.size() + 2;
        if (taken.size() >= maximumVariants || taken.contains(variant) || length + added > maximumLength) {
            return false;
        }
        taken.append(variant);
        length += added;
        return true;
    };
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QStringList& group = groups[g];
        if (group.isEmpty()) {
            continue;
        }
        if (taken.isEmpty() && group.first().size() > maximumLength) {
            // One long variant: cut it at the last word boundary that fits.
            QString cut = group.first().left(maximumLength);
            const qsizetype space = cut.lastIndexOf(u' ');
            if (space > 0) {
                cut.truncate(space);
            }
            return cut.trimmed();
        }
        if (g == 0) {
            for (const QString& variant : group) {
                take(variant);
            }
        } else if (taken.size() < 2) {
            take(group.first());
        }
    }
    return taken.join(u", ");
}

Choice forHeadword(const Article& article, PartOfSpeech hint, int homonym, int block)
{
    QList<Block> all = blocks(article);
    if (homonym > 0 || block > 0) {
        QList<Block> narrowed = all;
        narrowed.removeIf([&](const Block& b) {
            return (homonym > 0 && b.homonym != homonym) || (block > 0 && b.block != block);
        });
        if (narrowed.isEmpty() && homonym > 0 && block > 0) {
            // "leave II, 1" in an article whose homonym has no numbered blocks.
            narrowed = all;
            narrowed.removeIf([&](const Block& b) { return b.homonym != homonym; });
        }
        if (!narrowed.isEmpty()) {
            all = narrowed;
        }
    }

    Choice choice;
    const Block* chosen = nullptr;
    if (hint != PartOfSpeech::unknown) {
        for (const Block& b : all) {
            if (b.partOfSpeech == hint && !b.senses.isEmpty()) {
                chosen = &b;
                break;
            }
        }
    }
    if (!chosen) {
        for (const Block& b : all) {
            if (!b.senses.isEmpty() && (!chosen || weight(b) > weight(*chosen))) {
                chosen = &b;
            }
        }
    }
    if (chosen) {
        choice.translation = translationOf(*chosen);
    }

    // An inflected form points to its base form; any pointer helps an article with no
    // translation of its own.
    for (const Block& b : all) {
        for (const ArticleReference& reference : b.references) {
            if (reference.inflection &&
                !(chosen && chosen->partOfSpeech == hint && hint != PartOfSpeech::unknown)) {
                choice.reference = reference;
                return choice;
            }
        }
    }
    if (!chosen) {
        for (const Block& b : all) {
            if (!b.references.isEmpty()) {
                choice.reference = b.references.first();
                break;
            }
        }
    }
    return choice;
}

QString forPhrase(const Article& article, qsizetype sense, qsizetype item)
{
    const ArticleSense& within = article.senses[sense];
    const ArticleItem& first = within.items[item];
    QList<QStringList> groups{first.variants};
    for (qsizetype next = item + 1; next < within.items.size(); ++next) {
        if (within.items[next].english == first.english) {
            groups.append(within.items[next].variants);
        }
    }
    return compose(groups);
}

} // namespace TranslationChooser
