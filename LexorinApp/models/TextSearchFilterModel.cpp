#include "TextSearchFilterModel.h"

#include <QLocale>

TextSearchFilterModel::TextSearchFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &TextSearchFilterModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &TextSearchFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &TextSearchFilterModel::countChanged);
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &TextSearchFilterModel::resolveSearchRoles);
}

void TextSearchFilterModel::resolveSearchRoles()
{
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
    const QString query = QLocale().toLower(text.trimmed());
    emit searchTextChanged();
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
    invalidateFilter();
    emit countChanged();
}

int TextSearchFilterModel::roleNamed(const QString& name) const
{
    return sourceModel() ? sourceModel()->roleNames().key(name.toUtf8(), -1) : -1;
}

bool TextSearchFilterModel::matches(const QString& query, const QStringList& texts)
{
    if (query.isEmpty()) {
        return true;
    }
    const QLocale locale;
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return locale.toLower(text).contains(query); });
}

bool TextSearchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_query.isEmpty()) {
        return true;
    }
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    QStringList texts;
    for (const int role : m_searchRoleIDs) {
        texts.append(row.data(role).toString());
    }
    return matches(m_query, texts);
}

QVariantList TextSearchFilterModel::values(const QString& roleName) const
{
    const int role = roleNamed(roleName);
    QVariantList list;
    list.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        list.append(index(row, 0).data(role));
    }
    return list;
}
