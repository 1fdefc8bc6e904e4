#pragma once

#include <memory>
#include <string>
#include <vector>

#include "svcore/Vec.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svframework/SvFrameworkExport.h"
#include "svnavui/Core/animation/BookmarkInfo.h"

namespace orv {

class SRSCoordSys;

// Camera bookmarks from the point features of a data file's first feature class. Every shot
// setting is an FDO expression over the feature's attributes.
class SVFRAMEWORK_EXPORT FDO2Bookmarks {
public:
    struct SVFRAMEWORK_EXPORT Config {
        std::wstring fileName;
        // Empty: the system stored with the file's geometry column.
        std::shared_ptr<SRSCoordSys> sourceCS;
        std::shared_ptr<SRSCoordSys> targetCS;
        Vec<3, double> origin{0.0, 0.0, 0.0};
        bool addGeometryZ = false;
        std::wstring orderExpression;
        std::wstring heightExpression = L"100";
        // A text literal: two bare words are no FDO expression.
        std::wstring nameExpression = L"'Unnamed Shot'";
        std::wstring tiltExpression = L"45";
        std::wstring pauseExpression = L"0";
        std::wstring rotationExpression = L"0";
        bool useDuration = true;
        Unit speedUnit = Undefined;
        std::wstring speedOrDurationExpression = L"3";
    };

    // Appends one bookmark per point feature (the first point of a multi-point), ordered by
    // the order expression with ties in file order; pass an empty vector. Throws
    // orv::wexception, before any feature is read, when an expression does not parse or the
    // positions cannot be brought into the target system. A file that cannot be opened or
    // holds no points gives nothing.
    static void LoadFile(std::vector<Orbitra::BookmarkInfo>& bookmarks, const Config& config);
};

} // namespace orv
