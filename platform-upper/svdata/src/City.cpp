#include "svdata/City.h"

#include "svdata/FgfWriter.h"

namespace orv {

BBox<2, double> City::getExtent(bool read) {
    if (read)
        queryAndRead(RecordID);
    return getExtentOfGeometry();
}

void City::setExtent(const BBox<2, double>& box) {
    if (box.isValid())
        setGeometry(FgfWriter::Rectangle(box));
    else
        setNull(_Geometry);
}

} // namespace orv
