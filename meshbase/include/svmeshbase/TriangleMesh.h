#pragma once

#include <cstdint>
#include <string>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// The one mesh type of the program: an indexed (or, without indices, unindexed) triangle
// list with optional per-vertex normals, colours, eight texture-coordinate channels and
// object ids. The members are public and their order and element types are shared with the
// tile reader and the generator, which fill the buffers directly.
class SVMESHBASE_EXPORT TriangleMesh {
public:
    static const unsigned int UndefLocalID;
    enum { TexCoordChannels = 8 };

    TriangleMesh();
    virtual ~TriangleMesh();
    TriangleMesh(const TriangleMesh&) = delete;
    TriangleMesh& operator=(const TriangleMesh&) = delete;

    // Every size back to 0 (storage kept), bbox empty.
    void reset();
    // Copies every component and the box of other, reusing this mesh's storage.
    void copyFrom(const TriangleMesh& other);
    // Kept as a hook for the generator; checks nothing.
    void checkConsistency() const {}
    // Writes the mesh as a compressed SFF file holding one mesh group keyed by id. False when
    // the file cannot be created or written; a file that cannot be finished is removed.
    bool writeToSff(const std::wstring& path, std::int64_t id) const;

    DynamicBuffer<Vec<3, double>> positions;
    DynamicBuffer<Vec<3, float>> normals;
    DynamicBuffer<Color4B> colors;
    DynamicBuffer<Vec<2, double>> texCoords[TexCoordChannels];
    DynamicBuffer<unsigned int> indices;
    DynamicBuffer<unsigned int> ids;
    BBox<3, double> bbox;
};

} // namespace orv
