#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// The rows of its source whose texts in the search roles hold the search text, trimmed,
// with case ignored in the learner's locale; every row while the search is blank. The
// one search rule of the dictionary, the deck marketplace and the deck preview.
class TextSearchFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The role names whose texts are searched, in order.
    Q_PROPERTY(QStringList searchRoles READ searchRoles WRITE setSearchRoles NOTIFY searchRolesChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit TextSearchFilterModel(QObject* parent = nullptr);

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QStringList& searchRoles() const { return m_searchRoleNames; }
    void setSearchRoles(const QStringList& roleNames);
    int count() const { return rowCount(); }

    // The values of one role in every row shown, in order (the ids of the cards found).
    Q_INVOKABLE QVariantList values(const QString& roleName) const;

    // The rule itself: whether one of `texts` holds `query` (already trimmed and lower-cased).
    static bool matches(const QString& query, const QStringList& texts);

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

    QString m_searchText;
    QString m_query; // trimmed, lower case
    QStringList m_searchRoleNames;
    QList<int> m_searchRoleIDs; // the names resolved against the source's roles
};
