#include "svdata/City.h"

#include "svdata/ClassType.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"

#include "featuredb/DatabaseDef.h"

namespace orv {

BBox<2, double> City::getExtent(bool read) {
    if (!read)
        return getExtentOfGeometry();
    queryAndRead(RecordID);
    const BBox<2, double> user = getExtentOfGeometry();
    // A model made without an extent of its own still has one once it holds data: that of
    // its features, so that it can be tiled and shown.
    return user.isValid() ? user : getDataExtent();
}

BBox<2, double> City::getDataExtent() const {
    BBox<2, double> out;
    Database* db = database();
    if (!db)
        return out;
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        if (schema[i].Tag() <= ClassType_LastNonCityObject || !schema[i].HasGeom())
            continue;
        DatabaseObject features(db, static_cast<short>(i));
        const BBox<2, double> extent = features.queryExtent();
        if (extent.isValid())
            out.extend(extent);
    }
    return out;
}

void City::setExtent(const BBox<2, double>& box) {
    if (box.isValid())
        setGeometry(FgfWriter::Rectangle(box));
    else
        setNull(_Geometry);
}

} // namespace orv
