/*
 * Serves the coordinate system dictionary as a two-level tree: categories at the top, their
 * systems with code and description below. The dictionary is converted once and shared, while
 * rebuild() copies the entries that pass the filter into m_categories and m_systems. These two run
 * in parallel, so a category's row is also the position of its systems, with "All" at row 0. An
 * index keeps its level in the internal id, which index(), parent() and data() must read the same
 * way.
 */
#include "svframework/Widgets/CSPickerModel.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>

#include "svcore/coordsys/SRSUtils.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

namespace {

// The dictionary as the model reads it, converted once per process: the lists never change
// while the program runs, and converting every text on each keystroke would cost more than
// the search itself.
struct Dictionary {
    // Equality covers code, description and both flags, so one code can have several entries,
    // which share a codeId.
    struct Entry {
        QString code;
        QString description;
        bool geographic = false;
        bool arbitrary = false;
        int codeId = 0; // entries with equal codes share one id
    };
    QStringList categories;
    // Per category, the indexes of its entries in dictionary order.
    std::vector<std::vector<int>> members;
    // One entry per distinct system, however many categories list it.
    std::vector<Entry> entries;
    // Code ids run from 0 to this count minus one, so rebuild() can use them as array positions.
    int distinctCodes = 0;
};

class CategoryNames : public IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& name) override {
        // Copies the name into a string of its own, with null stored as empty text.
        names.push_back(name ? name : L"");
        return true;
    }
    std::vector<std::wstring> names;
};

const Dictionary& TheDictionary() {
    // A function-local static is built on first use, and C++ guarantees that this happens once
    // even if threads race.
    static const Dictionary dictionary = [] {
        Dictionary d;
        CategoryNames names;
        SRSUtils::GetCategories(names);
        const SRSUtils::CoordSysList& list = SRSUtils::GetCoordinateSystemList();
        std::unordered_map<std::wstring, int> codeIds;
        std::unordered_map<std::wstring, int> entryIds;
        for (const std::wstring& name : names.names) {
            d.categories.append(QString::fromStdWString(name));
            std::vector<int> members;
            const auto range = list.equal_range(name);
            for (auto it = range.first; it != range.second; ++it) {
                const SRSUtils::CoordSysInfo& info = it->second;
                std::wstring key = info.code;
                // The newline keeps code and description apart in the key; without it "AB" + "C"
                // and "A" + "BC" would look the same.
                key += L'\n';
                key += info.description;
                key += info.geographic ? L'g' : L'-';
                key += info.arbitrary ? L'a' : L'-';
                auto found = entryIds.find(key);
                if (found == entryIds.end()) {
                    Dictionary::Entry entry;
                    entry.code = QString::fromStdWString(info.code);
                    entry.description = QString::fromStdWString(info.description);
                    entry.geographic = info.geographic;
                    entry.arbitrary = info.arbitrary;
                    // emplace leaves a known code's id alone and returns it; a new code gets the
                    // current size as the next id.
                    auto code = codeIds.emplace(info.code, static_cast<int>(codeIds.size())).first;
                    entry.codeId = code->second;
                    found = entryIds.emplace(key, static_cast<int>(d.entries.size())).first;
                    d.entries.push_back(std::move(entry));
                }
                members.push_back(found->second);
            }
            d.members.push_back(std::move(members));
        }
        d.distinctCodes = static_cast<int>(codeIds.size());
        return d;
    }();
    return dictionary;
}

// The model has no meta-object of its own: its texts belong to its Qt base's context.
QString ModelTr(const char* text) {
    return QCoreApplication::translate("QAbstractItemModel", text);
}

// Marks an index as a category. System indexes hold their category's row instead, which cannot
// reach this largest value.
constexpr quintptr kCategoryId = quintptr(-1);

} // namespace

CSPickerModel::CSPickerModel(QObject* parent) : QAbstractItemModel(parent) {
    rebuild(QString(), Qt::CaseSensitive, true, true);
    m_allTotal = TheDictionary().distinctCodes;
}

CSPickerModel::~CSPickerModel() = default;

// Replaces the contents inside a model reset, so indexes obtained earlier, including a view's
// root, must be fetched again. An empty filter matches every entry. The two flags decide whether
// geographic and arbitrary systems may appear.
void CSPickerModel::rebuild(const QString& filter, Qt::CaseSensitivity sensitivity, bool geographic,
                            bool arbitrary) {
    const Dictionary& d = TheDictionary();
    beginResetModel();
    m_categories.clear();
    m_systems.clear();
    QVector<QPair<QString, QString>> all;
    std::vector<char> seen(static_cast<std::size_t>(d.distinctCodes), 0);
    // A system listed in several categories is tested once.
    std::vector<signed char> matches(d.entries.size(), -1);
    auto matchOf = [&](int id) {
        signed char& m = matches[static_cast<std::size_t>(id)];
        if (m < 0) {
            const Dictionary::Entry& e = d.entries[static_cast<std::size_t>(id)];
            m = filter.isEmpty() || e.code.contains(filter, sensitivity) ||
                        e.description.contains(filter, sensitivity)
                    ? 1
                    : 0;
        }
        return m == 1;
    };
    for (int c = 0; c < d.categories.size(); ++c) {
        QVector<QPair<QString, QString>> list;
        for (const int id : d.members[static_cast<std::size_t>(c)]) {
            const Dictionary::Entry& e = d.entries[static_cast<std::size_t>(id)];
            if ((e.geographic && !geographic) || (e.arbitrary && !arbitrary))
                continue;
            if (!matchOf(id))
                continue;
            list.append(qMakePair(e.code, e.description));
            char& once = seen[static_cast<std::size_t>(e.codeId)];
            // "All" lists a code once, with the description of its first listing that passes. A
            // code found in two categories thus gives a row in both but a single row in "All".
            if (!once) {
                once = 1;
                all.append(list.back());
            }
        }
        // Dropping empty categories shifts the rows of later ones, so a row here is not a position
        // in the dictionary.
        if (list.isEmpty())
            continue;
        m_categories.append(d.categories[c]);
        m_systems.append(std::move(list));
    }
    // Both lists get their first element together, which keeps rows and systems aligned.
    m_categories.prepend(ModelTr("All"));
    m_systems.prepend(std::move(all));
    endResetModel();
}

// Counts without regard to filter or flags, for comparison with rowCount(). "All" counts distinct
// codes, while a named category counts its listings. An invalid index gives the number of
// categories plus one for "All", and a system index gives 0.
int CSPickerModel::totalCount(const QModelIndex& category) const {
    const Dictionary& d = TheDictionary();
    if (!category.isValid())
        return d.categories.size() + 1;
    if (category.internalId() != kCategoryId)
        return 0;
    if (category.row() == 0)
        return m_allTotal;
    // The category is found by name because its row depends on which categories survived the last
    // rebuild.
    const QString name = m_categories.value(category.row());
    int total = 0;
    for (int c = 0; c < d.categories.size(); ++c)
        if (d.categories[c] == name)
            total += static_cast<int>(d.members[static_cast<std::size_t>(c)].size());
    return total;
}

QModelIndex CSPickerModel::index(int row, int column, const QModelIndex& parent) const {
    if (!parent.isValid()) {
        if (row < 0 || row >= m_categories.size() || column != 0)
            return QModelIndex();
        return createIndex(row, column, kCategoryId);
    }
    if (parent.internalId() != kCategoryId || parent.row() < 0 || parent.row() >= m_systems.size())
        return QModelIndex();
    if (row < 0 || row >= m_systems[parent.row()].size() || column < 0 || column > 1)
        return QModelIndex();
    // The category's row goes into the internal id, which is how parent() and data() find the way
    // back.
    return createIndex(row, column, quintptr(parent.row()));
}

QModelIndex CSPickerModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kCategoryId)
        return QModelIndex();
    // Parents are reported in column 0, the column that rowCount() accepts as having children.
    return createIndex(static_cast<int>(child.internalId()), 0, kCategoryId);
}

int CSPickerModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return m_categories.size();
    if (parent.internalId() == kCategoryId && parent.column() == 0 && parent.row() >= 0 &&
        parent.row() < m_systems.size())
        return m_systems[parent.row()].size();
    return 0;
}

// Categories have one column and the systems below them two.
int CSPickerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 2 : 1;
}

QVariant CSPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    if (index.internalId() == kCategoryId) {
        if (index.column() != 0)
            return QVariant();
        return m_categories.value(index.row());
    }
    const int category = static_cast<int>(index.internalId());
    if (category < 0 || category >= m_systems.size())
        return QVariant();
    const auto& list = m_systems[category];
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    if (index.column() == 0)
        return list[index.row()].first;
    if (index.column() == 1)
        return list[index.row()].second;
    return QVariant();
}

// These titles fit the two columns of systems; a view of the categories needs a header of its own.
QVariant CSPickerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return ModelTr("Code");
    if (section == 1)
        return ModelTr("Description");
    return QVariant();
}

} // namespace orv
