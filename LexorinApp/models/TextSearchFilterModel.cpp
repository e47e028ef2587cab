/*
 * Keeps, for each source row, a cached lower-cased join of its search-role texts, and
 * filterAcceptsRow matches the query as a substring of it. The whole cache is dropped when source
 * rows are added, removed or moved, when its layout changes or it resets, when the source is
 * swapped, and when the locale changes. On dataChanged it is dropped only for the rows concerned,
 * and only if a searched role may have changed. Role names are resolved to role ids again after
 * every source swap or change of the names.
 */
#include "TextSearchFilterModel.h"

#include <QLocale>

TextSearchFilterModel::TextSearchFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    // count is the proxy's own row count, so it follows rows that the filter admits or drops as
    // well as resets and layout changes.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &TextSearchFilterModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &TextSearchFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &TextSearchFilterModel::countChanged);
    // The base class emits sourceModelChanged from setSourceModel, so the role ids are always
    // resolved against the current source's roleNames.
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &TextSearchFilterModel::resolveSearchRoles);
}

void TextSearchFilterModel::setSourceModel(QAbstractItemModel* source)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceConnections)) {
        disconnect(connection);
    }
    m_sourceConnections.clear();
    // Cached texts belong to the old source's rows.
    forgetSearchableTexts();
    // Connected before the base class connects its own handlers, so the kept texts are
    // forgotten before it filters the rows that changed.
    if (source) {
        const auto forgetAll = [this] {
            forgetSearchableTexts();
        };
        // The connections are kept so the next source swap can cut them; otherwise an old source
        // could still clear this cache.
        m_sourceConnections = {
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, forgetAll),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, forgetAll),
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, forgetAll),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, forgetAll),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, forgetAll),
            connect(source, &QAbstractItemModel::dataChanged, this,
                    qOverload<const QModelIndex&, const QModelIndex&, const QList<int>&>(
                        &TextSearchFilterModel::forgetSearchableTexts)),
        };
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void TextSearchFilterModel::forgetSearchableTexts(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                  const QList<int>& roles)
{
    // An empty roles list means any role may have changed. Example: a dataChanged carrying only
    // CardCountRole keeps the cache, because card counts are not searched.
    if (!roles.isEmpty() && std::none_of(roles.begin(), roles.end(),
                                         [this](int role) { return m_searchRoleIDs.contains(role); })) {
        return;
    }
    // Rows past the end of the cache were never computed. Example: a change to rows 3 to 5 with a
    // cache of size 4 clears only row 3.
    const auto last =
        std::min<std::size_t>(static_cast<std::size_t>(bottomRight.row()) + 1, m_searchableTexts.size());
    for (auto row = static_cast<std::size_t>(std::max(topLeft.row(), 0)); row < last; ++row) {
        m_searchableTexts[row].reset();
    }
}

const QString& TextSearchFilterModel::searchableText(int sourceRow) const
{
    const auto row = static_cast<std::size_t>(sourceRow);
    // The cache grows at once to the source's row count, so a first pass over 10,000 rows resizes
    // it once rather than once per row.
    if (m_searchableTexts.size() <= row) {
        m_searchableTexts.resize(static_cast<std::size_t>(sourceModel()->rowCount()) > row
                                     ? static_cast<std::size_t>(sourceModel()->rowCount())
                                     : row + 1);
    }
    std::optional<QString>& kept = m_searchableTexts[row];
    if (!kept) {
        const QModelIndex index = sourceModel()->index(sourceRow, 0);
        QString joined;
        // Example: title "Food" and subtitle "Meals" join to "food\nmeals\n".
        for (const int role : m_searchRoleIDs) {
            // A line break never reaches a one-line search field, so no match spans two texts.
            joined += m_locale.toLower(index.data(role).toString());
            joined += u'\n';
        }
        kept = std::move(joined);
    }
    return *kept;
}

void TextSearchFilterModel::resolveSearchRoles()
{
    forgetSearchableTexts();
    // The locale is captured together with the roles, so cached texts and the query are
    // lower-cased by the same rules.
    m_locale = QLocale();
    m_searchRoleIDs.clear();
    for (const QString& name : std::as_const(m_searchRoleNames)) {
        m_searchRoleIDs.append(roleNamed(name));
    }
}

void TextSearchFilterModel::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    // If the learner's locale has changed, texts lower-cased under the old one are dropped before
    // the new query is built.
    if (QLocale() != m_locale) {
        forgetSearchableTexts();
        m_locale = QLocale();
    }
    // Example: "  Cat " becomes the query "cat".
    const QString query = m_locale.toLower(text.trimmed());
    emit searchTextChanged();
    // searchTextChanged fires on any edit, but going from "cat" to "cat " gives the same query and
    // skips the refilter.
    if (query != m_query) {
        m_query = query;
        refilter();
    }
}

void TextSearchFilterModel::setSearchRoles(const QStringList& roleNames)
{
    if (roleNames == m_searchRoleNames) {
        return;
    }
    m_searchRoleNames = roleNames;
    resolveSearchRoles();
    emit searchRolesChanged();
    refilter();
}

void TextSearchFilterModel::refilter()
{
    // One layout change for the whole new set of rows: a list view rebuilds its few
    // visible rows once, rather than following thousands of scattered removals.
    invalidate();
    emit countChanged();
}

int TextSearchFilterModel::roleNamed(const QString& name) const
{
    // Returns -1 when there is no source or the source has no role by that name.
    return sourceModel() ? sourceModel()->roleNames().key(name.toUtf8(), -1) : -1;
}

bool TextSearchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // A blank query admits every row without building any cached text.
    if (m_query.isEmpty()) {
        return true;
    }
    if (sourceParent.isValid()) {
        return false; // lists only: no row has children
    }
    return searchableText(sourceRow).contains(m_query);
}

QVariantList TextSearchFilterModel::values(const QString& roleName) const
{
    // Reads the proxy's rows, so the list holds only the rows shown, in their shown order.
    const int role = roleNamed(roleName);
    QVariantList list;
    list.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        list.append(index(row, 0).data(role));
    }
    return list;
}
