.pragma library

// The items whose named texts (checked in order) hold the trimmed search text, case ignored
// in the user's locale; every item when the search is blank.
function matching(items, searchText, fields) {
    const query = searchText.trim().toLocaleLowerCase()
    if (query.length === 0) {
        return items
    }
    return items.filter(item => fields.some(field => (item[field] || "").toLocaleLowerCase().includes(query)))
}
