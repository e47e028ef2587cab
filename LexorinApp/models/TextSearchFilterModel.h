#pragma once

#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <optional>
#include <vector>

// The rows of its source whose texts in the search roles hold the search text, trimmed,
// with case ignored in the learner's locale; every row while the search is blank. The
// one search rule of the dictionary, the deck marketplace and the deck preview.
//
// Built for a key per 100 ms over 10,000 rows: each row's lower-cased texts are kept
// until the source changes that row, so a key costs one substring search per row; and a
// new search replaces the rows shown in one step (a layout change, which a view handles
// as one reset) instead of one signal per run of rows that came or went.
class TextSearchFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The role names whose texts are searched, in order.
    Q_PROPERTY(QStringList searchRoles READ searchRoles WRITE setSearchRoles NOTIFY searchRolesChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit TextSearchFilterModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QStringList& searchRoles() const { return m_searchRoleNames; }
    void setSearchRoles(const QStringList& roleNames);
    int count() const { return rowCount(); }

    // The values of one role in every row shown, in order (the ids of the cards found).
    Q_INVOKABLE QVariantList values(const QString& roleName) const;

signals:
    void searchTextChanged();
    void searchRolesChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Re-applies the filter after a change of what it depends on.
    void refilter();

private:
    int roleNamed(const QString& name) const;
    void resolveSearchRoles();
    // The row's search texts, lower-cased and joined; computed once per change of the row.
    const QString& searchableText(int sourceRow) const;
    void forgetSearchableTexts() { m_searchableTexts.clear(); }
    void forgetSearchableTexts(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles);

    QString m_searchText;
    QString m_query; // trimmed, lower case
    QStringList m_searchRoleNames;
    QList<int> m_searchRoleIDs; // the names resolved against the source's roles
    QLocale m_locale;           // the learner's, taken when the search or the roles change
    mutable std::vector<std::optional<QString>> m_searchableTexts; // by source row
    QList<QMetaObject::Connection> m_sourceConnections;
};
