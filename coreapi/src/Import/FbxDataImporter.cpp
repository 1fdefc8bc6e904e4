/*
 * Imports one 3D model file as a single feature of the target class. The run loads the model,
 * writes it out as an .sff resource, derives a simple geometry from its bounds and commits a
 * feature that refers to the resource. The bounds are read after the model options are set and
 * before the placement is.
 */
#include "svcoreapi/Import/FbxDataImporter.h"

#include "svcoreapi/Import/FbxDataImportConfig.h"

#include "ModelFile.h"

#include "svcore/files/File.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svdata/CityObject.h"
#include "svdata/ClassType.h"
#include "svdata/Database.h"

#include "featuredb/Database.h"
#include "linebuffer/RS_OutputStream.h"

namespace orv {
namespace api {

namespace {

Vec<3, float> Floats(const Vec3d& v) {
    return Vec<3, float>(static_cast<float>(v[0]), static_cast<float>(v[1]),
                         static_cast<float>(v[2]));
}

} // namespace

// Both the base class and m_fbxConfig get the same configuration; the second gives access to the
// FBX settings without a cast.
FbxDataImporter::FbxDataImporter(FbxDataImportConfig* config)
    : DataImporter(config), m_fbxConfig(config) {}

BBox<3, double> FbxDataImporter::srcExtent() const {
    ModelFile mesh = ModelFile::Get(m_fbxConfig->connectionString);
    // A model that cannot be loaded yields a default-constructed box, not an error.
    return mesh ? mesh.getBounds() : BBox<3, double>();
}

bool FbxDataImporter::impl() {
    Database* model = m_config->database;
    CityFeature feature(model, m_config->targetClassName);
    if (!feature.record())
        return false;
    ModelFile mesh = ModelFile::Get(m_fbxConfig->connectionString);
    if (!mesh)
        return false;
    mesh.setOptions(m_fbxConfig->flipYZ, m_fbxConfig->invertAxisSign,
                    m_fbxConfig->invertOrientation, m_fbxConfig->texBlendMode);
    // The footprint and roof height come from the model as the file places it, before the
    // placement options move and scale it.
    const BBox<3, double> bounds = mesh.getBounds();
    mesh.setPlacement(m_config->anchorType, Floats(m_config->scaling), Floats(m_config->rotation));

    const std::wstring name = File::BaseName(m_config->connectionString) + L".sff";
    std::wstring relative, absolute;
    internalResourceName(SafeFileName(name), relative, absolute);
    // Writing the resource before the commit means a failed write leaves no feature that refers to
    // it.
    if (!mesh.createSffFile(absolute))
        return false;

    const double z = bounds.minimum()[2];
    GeometryBuffer geometry(8, FdoDimensionality_Z, !m_liftTo3D);
    const fdo::TableDef* def = model->Schema()[m_config->targetClassName.c_str()];
    // Buildings get their bounding rectangle as a ring: bounds from (0, 0) to (10, 20) run through
    // (0, 0), (0, 20), (10, 20) and (10, 0), then close. A class not found in the schema falls
    // through to the centre point, here (5, 10).
    if (def && def->Tag() == ClassType_Buildings) {
        geometry.SetGeometryType(3);
        geometry.MoveTo(bounds.minimum()[0], bounds.minimum()[1], z);
        geometry.LineTo(bounds.minimum()[0], bounds.maximum()[1], z);
        geometry.LineTo(bounds.maximum()[0], bounds.maximum()[1], z);
        geometry.LineTo(bounds.maximum()[0], bounds.minimum()[1], z);
        geometry.Close();
        // The bounds predate the placement, so the vertical scale is applied here: z from 1 to 6
        // at scale 2 gives a height of 10.
        feature.setValue(Building::_RoofHeight,
                         m_config->scaling[2] * (bounds.maximum()[2] - bounds.minimum()[2]));
    } else {
        geometry.SetGeometryType(1);
        geometry.MoveTo((bounds.minimum()[0] + bounds.maximum()[0]) / 2,
                        (bounds.minimum()[1] + bounds.maximum()[1]) / 2, z);
    }
    // Has to come before ToAgf, which writes out the coordinates as they stand at that moment.
    geoTransform(geometry);
    RS_BufferOutputStream fgf(256);
    geometry.ToAgf(fgf);
    feature.setGeometry(fgf.data(), static_cast<int>(fgf.length()));
    feature.setModelUri(relative);
    feature.setModelVisible(true);
    feature.setValue(DatabaseObject::_Name, name);
    feature.setExternalID(name);
    commit(feature);
    return true;
}

} // namespace api
} // namespace orv
