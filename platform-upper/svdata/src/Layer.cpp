/*
 * Implements the parts of a layer record that need more than a plain column: its class list,
 * extent, origin and lookups. Classes are stored as names joined by semicolons and translated to
 * ids through the database, so the lookups by class read the layers one after another and compare
 * the translated ids. The filters work on the stored text directly.
 */
#include "svdata/Layer.h"

#include "svdata/ClassType.h"

#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Markup.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoPtr.h"

namespace orv {

namespace {

// Empty pieces are dropped: "A;;B;" gives A and B. The loop ends once start has passed the end of
// the text.
std::vector<std::wstring> SplitNames(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The two FdoPtr locals release their references on return, while the condition itself is handed
// to the caller, who must release it.
FdoFilter* Equals(const wchar_t* column, const std::wstring& text) {
    FdoPtr<FdoIdentifier> id(FdoIdentifier::Create(column));
    FdoPtr<FdoStringValue> value(FdoStringValue::Create(text.c_str()));
    return FdoComparisonCondition::Create(id, FdoComparisonOperations_EqualTo, value);
}

} // namespace

std::vector<short> Layer::getClassIDs() const {
    std::vector<short> ids;
    if (!database())
        return ids;
    for (const std::wstring& name : SplitNames(getClassNames())) {
        const short id = database()->GetClassID(name);
        // A negative id means the database does not know the name, so the result can be shorter
        // than the stored list.
        if (id >= 0)
            ids.push_back(id);
    }
    return ids;
}

void Layer::setClassIDs(const std::vector<short>& ids) {
    std::wstring names;
    for (short id : ids) {
        // Ids without a name are skipped. With no database none has a name, and the stored list
        // becomes empty.
        const wchar_t* name = database() ? database()->GetDBClassName(id) : nullptr;
        if (!name)
            continue;
        if (!names.empty())
            names += L';';
        names += name;
    }
    setClassNames(names);
}

void Layer::setExtent(const BBox<2, double>& box) {
    // An invalid box clears the stored geometry, so an old extent does not linger.
    if (box.isValid())
        setGeometry(FgfWriter::Rectangle(box));
    else
        setNull(_Geometry);
}

Vec3d Layer::getOrigin() const {
    return Vec3d(getDoubleValue(L"_OriginX"), getDoubleValue(L"_OriginY"),
                 getDoubleValue(L"_OriginZ"));
}

void Layer::setOrigin(const Vec3d& origin) {
    setValue(L"_OriginX", origin[0]);
    setValue(L"_OriginY", origin[1]);
    setValue(L"_OriginZ", origin[2]);
}

bool Layer::IsGroundType(int classType) {
    switch (classType) {
    case ClassType_TerrainTexture:
    case ClassType_TerrainSurface:
    case ClassType_WaterCover:
    case ClassType_Coverage:
    case ClassType_Transportation:
    case ClassType_Rails:
        return true;
    default:
        return false;
    }
}

bool Layer::ContainsGround(Database* db, const std::vector<short>& classIds) {
    if (!db)
        return false;
    for (short id : classIds)
        if (IsGroundType(db->GetClassType(id)))
            return true;
    return false;
}

std::int64_t Layer::GetMarkupLayerID(Database* db) {
    if (!db)
        return InvalidLayerID();
    const short markup = db->GetClassID(Markup::ClassName());
    Layer layer(db);
    // An unregistered markup class is ruled out first, which saves the query.
    if (markup < 0 || !layer.querySequential())
        return InvalidLayerID();
    while (layer.readNext()) {
        for (short id : layer.getClassIDs()) {
            if (id == markup) {
                // The id is read while the query still stands on the record, and the query is
                // ended before leaving the loop early. The first matching layer wins.
                const std::int64_t found = layer.getID();
                layer.endQuery();
                return found;
            }
        }
    }
    return InvalidLayerID();
}

std::int64_t Layer::GetLayerIDForCID(const std::shared_ptr<Database>& db, short classId) {
    if (!db || classId < 0)
        return InvalidLayerID();
    Layer layer(db);
    if (!layer.querySequential())
        return InvalidLayerID();
    // Same scan as in GetMarkupLayerID, but for a class id given by the caller.
    while (layer.readNext()) {
        for (short id : layer.getClassIDs()) {
            if (id == classId) {
                const std::int64_t found = layer.getID();
                layer.endQuery();
                return found;
            }
        }
    }
    return InvalidLayerID();
}

// Matches the stored prefix as a whole; it does not search for names that begin with it.
FdoFilter* Layer::CreateFilterByNamePrefix(const std::wstring& prefix) {
    return Equals(_NamePrefix, prefix);
}

// The whole joined text must be equal, so a layer holding "A;B" is not found by "A".
FdoFilter* Layer::CreateFilterByClassNames(const std::wstring& names) {
    return Equals(_ClassNames, names);
}

} // namespace orv
