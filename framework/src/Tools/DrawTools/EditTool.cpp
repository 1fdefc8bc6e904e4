/*
 * Puts editing handles on the selected city objects, feeds them mouse, key and animation events,
 * and writes the transform of a finished drag back to the model database. Handles are rebuilt when
 * a view is attached and when the selection changes; a handle that ends a drag passes translation,
 * turn, centre and scale to TransformFeatures. There the stored rows are read, each geometry goes
 * from model to tile coordinates, is transformed and converted back, and the rows are written in
 * one transaction. Tiles are regenerated and listeners told after a successful commit. setView has
 * to run first, because it supplies the city and the coordinate transforms that the other steps
 * share.
 */
#include "svframework/Tools/DrawTools/EditTool.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ContextSketchView.h"
#include "DrawToolModel.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoPtr.h"
#include "SketchSetup.h"
#include "WaitCursorScope.h"
#include "featuredb/ModelTransaction.h"
#include "linebuffer/RS_OutputStream.h"
#include "svcore/LayerID.h"
#include "svcore/coordsys/MatrixTransform.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/ISelector.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/Gizmos/BBoxGizmo.h"
#include "svframework/Tools/DrawTools/Gizmos/FeatureEditGizmo.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/CRSHelper.h"
#include "svgenerator/PlaygroundGenerator.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "townweave/MarkupFeaturizer.h"

namespace orv {

namespace {

using V3f = Vec<3, float>;

// Border of the view, in pixels, in which a held handle makes animate pan. In a view 800 wide, x
// up to 40 or from 760 on is inside the band.
constexpr float kEditPanBand = 40.0f;
// Passed to Pan once per animate call, without regard to the elapsed time.
constexpr float kEditPanStep = 0.002f;
// Degrees per radian: a turn of 1.5708 becomes about 90.
constexpr double kEditDegrees = 57.29577951308232;
// Serves ComputeGizmoScreenScale twice: as the pixel size a handle unit should cover, and as the
// margin by which a vertex may lie outside the view and still count.
constexpr float kScreenSpan = 20.0f;

V3f EditSub(const V3f& a, const V3f& b) {
    return V3f(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
float Dot(const V3f& a, const V3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3f Cross(const V3f& a, const V3f& b) {
    return V3f(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}
// A zero vector comes back as zero instead of being divided by its length. RayOnUprightPlane
// relies on this when the camera looks straight down.
V3f Normalised(const V3f& v) {
    const float l = std::sqrt(Dot(v, v));
    return l > 0.0f ? V3f(v[0] / l, v[1] / l, v[2] / l) : V3f(0.0f, 0.0f, 0.0f);
}

// Class types whose planar footprints are laid on the terrain before a move.
bool DrapedWhenMoved(int classType) {
    return classType == 104 || classType == 202 || classType == 203 || classType == 204 ||
           classType == 208;
}

// The order X, Y, Z is shared with StoredRow::scale, which is indexed in step with this array.
const wchar_t* const kScaleColumns[3] = {CityFeature::_ModelScaleX, CityFeature::_ModelScaleY,
                                         CityFeature::_ModelScaleZ};
// Upper limit of ids in one query: 1200 ids are read as 500, 500 and 200.
constexpr int kReadChunk = 500;

// What a transform reads of one row; absent columns and nulls are not set.
struct StoredRow {
    // Geometry bytes as stored, in model coordinates; TransformFeatures parses them with
    // LoadFromAgf.
    std::vector<unsigned char> fgf;
    std::optional<double> rotation;
    std::optional<double> roof;
    std::optional<double> scale[3];
};

// Classes differ in their columns, so the column's existence is tested before its value is
// touched.
std::optional<double> Number(const CityObject& row, const wchar_t* column) {
    if (!row.hasProperty(column) || row.isNull(column))
        return std::nullopt;
    return row.getDoubleValue(column);
}

// The rows of the ids, read a chunk of ids per query rather than a query per row.
void ReadRows(CityObject& row, const std::vector<std::int64_t>& ids,
              std::map<std::int64_t, StoredRow>& out) {
    for (std::size_t first = 0; first < ids.size(); first += kReadChunk) {
        const std::size_t last = std::min(ids.size(), first + kReadChunk);
        std::vector<std::wstring> texts;
        for (std::size_t i = first; i < last; ++i)
            texts.push_back(std::to_wstring(ids[i]));
        // The pointers refer to the strings in texts, so they are collected after that vector has
        // stopped growing: a reallocation would move short strings and leave the pointers
        // dangling. Both vectors have to live until the filter is created.
        std::vector<FdoString*> values;
        for (const std::wstring& text : texts)
            values.push_back(text.c_str());
        FdoPtr<FdoFilter> filter(
            FdoInCondition::Create(DatabaseObject::_ID, values.data(), FdoInt32(values.size())));
        // Ids of a chunk whose query fails get no entry in out, and TransformFeatures later passes
        // over them.
        if (!row.querySequential(filter))
            continue;
        while (row.readNext()) {
            // Keyed by id, so the order in which the query returns rows does not matter and a
            // repeated id ends up as one entry.
            StoredRow& stored = out[row.getID()];
            stored.fgf = row.getGeometry();
            stored.rotation = Number(row, CityFeature::_ModelRotation);
            stored.roof = Number(row, Building::_RoofHeight);
            for (int i = 0; i < 3; ++i)
                stored.scale[i] = Number(row, kScaleColumns[i]);
        }
        // Ends this chunk's query before the same accessor starts the next one.
        row.endQuery();
    }
}

// The writes of one transform as one transaction of the model's connection on this thread: the
// moved rows change together, and the provider indexes their new envelopes once at the commit
// instead of row by row. A transaction already open on the thread (or a connection that offers
// none) leaves the writes to it.
void ReportEditTransaction(fdo::ModelTransaction::Step step, const std::wstring& message) {
    // A failed begin rates a debug line because the writes still go ahead, whereas a failed commit
    // or rollback concerns the stored data itself and is logged as an error.
    switch (step) {
    case fdo::ModelTransaction::Step::Begin:
        ORV_LOG_DEBUG("the transform is written without a transaction of its own: " << message);
        break;
    case fdo::ModelTransaction::Step::Commit:
        ORV_LOG_ERROR("the transformed features could not be stored: " << message);
        break;
    case fdo::ModelTransaction::Step::Rollback:
        ORV_LOG_ERROR("the transform could not be undone: " << message);
        break;
    }
}

// Counter-clockwise turn about the vertical through the centre, for row vectors.
Mat<4, double> EditTurnAbout(const Vec<3, double>& centre, double radians) {
    // Only cells that differ from the identity are assigned, so the default Mat must be the
    // identity. With row vectors the translation sits in row 3 and the product applies from left
    // to right. Example: a quarter turn about (10, 0) takes (11, 0) to (1, 0), then (0, 1), then
    // (10, 1).
    Mat<4, double> to, turn, back;
    to(3, 0) = -centre[0];
    to(3, 1) = -centre[1];
    to(3, 2) = -centre[2];
    const double c = std::cos(radians), s = std::sin(radians);
    turn(0, 0) = c;
    turn(0, 1) = s;
    turn(1, 0) = -s;
    turn(1, 1) = c;
    back(3, 0) = centre[0];
    back(3, 1) = centre[1];
    back(3, 2) = centre[2];
    return to * turn * back;
}

// Where the mouse ray through (x, y) meets the upright plane through the point that faces the
// camera; false when it runs parallel to it or has no direction.
bool RayOnUprightPlane(VeskGraphicsContext* gc, const V3f& point, float x, float y, V3f& hit) {
    ICamera* camera = gc ? gc->Camera() : nullptr;
    if (!camera || !camera->GetViewPoint())
        return false;
    const V3f eye = camera->GetViewPoint()->eye, target = camera->GetViewPoint()->target;
    const V3f back = EditSub(eye, target);
    // Dropping z makes the plane upright. For a camera looking straight down the normal becomes
    // zero, along is then 0 and the function returns false.
    const V3f normal = Normalised(V3f(back[0], back[1], 0.0f));
    V3f far;
    // Depth 1 gives a second point on the mouse ray, which starts at the eye.
    gc->ScreenToScenePoint(x, y, 1.0f, far);
    const V3f ray = EditSub(far, eye);
    const float along = Dot(normal, ray);
    if (along == 0.0f || Dot(ray, ray) == 0.0f)
        return false;
    // The ray parameter at which the plane is met. With eye (0, -10, 5), a plane through the
    // origin facing the camera along y, and ray (0, 20, 4), t is 0.5 and the hit is (0, 0, 7).
    const float t = Dot(normal, EditSub(point, eye)) / along;
    hit = V3f(eye[0] + t * ray[0], eye[1] + t * ray[1], eye[2] + t * ray[2]);
    return true;
}

// The usage log's record of a transform, named by the class of its first feature.
void LogTransformUsed(Database& db, short classId) {
    // A class without a name is logged with an empty string, since a wstring must not be built
    // from null.
    const wchar_t* name = db.GetDBClassName(classId);
    TellyWaypoint waypoint(L"QTK.DrawToolUsed");
    auto state = std::make_shared<TellyState>(L"QTK.DrawToolUsed_State", L"QTK.AssetType",
                                              std::wstring(name ? name : L""));
    state->addAttribute(L"QTK.Operation", L"Transform");
    waypoint.addState(state);
    TellyLogger::WaypointReached(waypoint);
}

// One accessor per class of the objects (a feature accessor for model classes) in bulk mode,
// and the rows of the objects as they are stored.
void ReadTransformedRows(const std::shared_ptr<Database>& db,
                         const std::vector<ObjectInfo>& objects,
                         std::map<short, std::unique_ptr<CityObject>>& accessors,
                         std::map<short, std::map<std::int64_t, StoredRow>>& rows) {
    std::map<short, std::vector<std::int64_t>> ids;
    for (const ObjectInfo& object : objects)
        ids[object.classID()].push_back(object.featureID());
    for (const auto& cls : ids) {
        // Class types above 200 count as model classes, here and in TransformFeatures; those rows
        // need the feature accessor for their model columns.
        const bool model = db->GetClassType(cls.first) > 200;
        std::unique_ptr<CityObject>& row = accessors[cls.first];
        row = model ? std::make_unique<CityFeature>(db, cls.first)
                    : std::make_unique<CityObject>(db, cls.first);
        // An invalid accessor stays in the map without rows, so its objects are skipped when the
        // transform is written.
        if (!row->isValid())
            continue;
        // The rows are read before the accessor enters bulk mode, which then covers the updates.
        ReadRows(*row, cls.second, rows[cls.first]);
        row->beginBulk();
    }
}

// A model's scale columns (and a building's roof height) times the vertical scale.
void ScaleModelRow(CityObject& row, const StoredRow& stored, int classType, float scale) {
    // A building without a stored roof height gets none written; unlike the model scale, there is
    // no default to multiply.
    if (classType == 208 && stored.roof)
        row.setValue(Building::_RoofHeight, *stored.roof * double(scale));
    // A stored model scale of 0 (or none) is taken as 1.
    for (int i = 0; i < 3; ++i)
        if (row.hasProperty(kScaleColumns[i]))
            row.setValue(kScaleColumns[i],
                         (stored.scale[i] && *stored.scale[i] != 0.0 ? *stored.scale[i] : 1.0) *
                             double(scale));
}

} // namespace

EditTool::EditTool(Definitions* definitions, QObject* parent)
    : NavToolBase(parent), m_definitions(definitions) {
    setObjectName(QStringLiteral("DrawTool"));
}

EditTool::~EditTool() {
    m_tileToModel.reset();
    m_modelToTile.reset();
    m_city.reset();
    m_featurizer.reset();
}

// Null when no view is attached or when it is not an OrvView, so callers test the result.
OrvView* EditTool::View() const {
    return dynamic_cast<OrvView*>(view());
}

VeskGraphicsContext* EditTool::Vesk() const {
    return view() ? view()->GetGC() : nullptr;
}

// Follows m_city, which setView fills; callers check for null before using it.
std::shared_ptr<Database> EditTool::Db() const {
    return ModelDatabase(m_city);
}

VeskView* EditTool::GripView() const {
    return View();
}

VeskGraphicsContext* EditTool::GripContext() const {
    return Vesk();
}

bool EditTool::HitTestTerrain(float x, float y, Vec<3, double>& out) {
    return NavToolBase::HitTestTerrain(x, y, out);
}

// Decides whether a single selected feature gets a FeatureEditGizmo. Other types, 207 among them,
// still get the box gizmo.
bool EditTool::IsEditable(int classType) {
    switch (classType) {
    case 104:
    case 201:
    case 202:
    case 203:
    case 204:
    case 205:
    case 206:
    case 208:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<DrawToolSettings> EditTool::GetDrawSettings(int classType) {
    if (!m_definitions)
        return nullptr;
    return (*m_definitions)[classType];
}

// ---- attaching ----

void EditTool::setView(IView* newView) {
    // The base has to take the view first, because View() and Vesk() below read it back through
    // view().
    NavToolBase::setView(newView);
    if (!newView) {
        m_generator.reset();
        m_sketchView.reset();
        // Qt keeps override cursors on a stack, and this pops one level if there is any.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    OrvView* orvView = View();
    OrvDocument* document = orvView ? orvView->Document() : nullptr;
    m_city = document ? document->City() : nullptr;
    const std::shared_ptr<Database> db = Db();
    VeskGraphicsContext* gc = Vesk();
    // The two transforms are taken over in either case, the sketch view, generator and featurizer
    // only when there is a database.
    SketchSetup setup = MakeSketchSetup(db, gc);
    m_tileToModel = setup.tileToModel;
    m_modelToTile = setup.modelToTile;
    if (db) {
        m_sketchView = std::move(setup.sketchView);
        m_generator = std::move(setup.generator);
        m_featurizer = setup.featurizer;
    }
    // Needs m_city from above, since the gizmos reach the database through it.
    UpdateGizmos();
    if (document) {
        // The same document can be attached again; without the unique connection each further
        // attach would deliver every change once more.
        connect(this, &EditTool::FeatureChanged, document, &OrvDocument::FeatureChanged,
                Qt::UniqueConnection);
        // The panels listen to the document for changes of several features too.
        connect(this, &EditTool::FeaturesChanged, document, &OrvDocument::FeaturesChanged,
                Qt::UniqueConnection);
    }
}

void EditTool::detachView() {
    // This has to happen before the base detaches, while Vesk() can still reach the graphics
    // context through the view.
    if (view()) {
        const std::shared_ptr<Database> db = Db();
        VeskGraphicsContext* gc = Vesk();
        if (db && gc) {
            const std::int64_t markupLayer = Layer::GetMarkupLayerID(db);
            if (markupLayer != InvalidLayerID()) {
                City city(db);
                // Stays false if the city record cannot be read, and the markup layer is then
                // hidden.
                bool sketch2D = false;
                if (city.queryAndRead(City::RecordID))
                    sketch2D = city.getSketch2DMode();
                gc->setLayerVisible(markupLayer, sketch2D);
            }
        }
    }
    Tool::detachView();
}

// ---- gizmos ----

void EditTool::OnSelectionChanged() {
    NavToolBase::OnSelectionChanged();
    UpdateGizmos();
}

void EditTool::UpdateGizmos() {
    // A new box gizmo completes the selection with markups, which announces a change that
    // comes back here: that round must not build another set.
    if (m_updatingGizmos)
        return;
    m_updatingGizmos = true;
    // Clears the flag on every way out, early returns and exceptions included. A flag left set
    // would block all later rebuilds.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_updatingGizmos};

    // The old gizmos are marked done but not taken out of the list here, so old and new ones can
    // stand in it side by side. BBoxGizmo calls this method from its own release handler.
    for (AGizmo* gizmo : toolGizmos())
        gizmo->SetDone();
    const std::shared_ptr<SelectionSet> selection = GetSelectionSet();
    const std::shared_ptr<Database> db = Db();
    if (!selection || !db || selection->queryIsEmpty(-1))
        return;
    std::vector<api::SelectionSet::ClassFeatureID> pairs;
    EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID,
                                   std::vector<api::SelectionSet::ClassFeatureID>>
        sink(&pairs);
    selection->queryClassFeatureIDs(sink, -1, 2);
    try {
        // The feature gizmo is meant for exactly one editable feature, while the box gizmo below
        // is built for any selection that is not empty.
        if (pairs.size() == 1 && IsEditable(db->GetClassType(pairs[0].first))) {
            auto* edit = new FeatureEditGizmo(this, ObjectInfo(pairs[0]));
            toolGizmos().push_back(edit);
            edit->Show();
        }
        auto* box = new BBoxGizmo(this, V3f(0.0f, 0.0f, 0.0f));
        box->Show();
        toolGizmos().push_back(box);
    } catch (const std::exception& e) {
        // The previous gizmos are already marked done at this point, and a feature gizmo added
        // before the failure stays in the list.
        ORV_LOG_WARN(e.what());
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Warning").toStdWString();
        box.text = tr("Cannot initialize the editing mode").toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = View();
        UiPrompt::Ask(box);
    }
}

// ---- geometry services ----

void EditTool::SnapGeom(GeometryBuffer* geometry, int index, const DrawToolSettings& settings) {
    // The index test also catches the -1 that the overload below passes for a geometry without
    // points.
    if (!geometry || !m_generator || index < 0 || index >= geometry->point_count())
        return;
    Vec<3, double> point = geometry->GetPoint(index);
    // The generator moves point in place, and it is written back only when a snap was found.
    if (m_generator->SnapGeom(point, geometry, settings.classType(), settings.snapType(),
                              settings.snapDistance()))
        geometry->SetPoint(index, point);
}

void EditTool::SnapGeom(GeometryBuffer* geometry, const DrawToolSettings& settings) {
    if (geometry)
        SnapGeom(geometry, geometry->point_count() - 1, settings);
}

float EditTool::ComputeVertexElevation(const V3f& point, float x, float y, V3f* out) {
    V3f hit(0.0f, 0.0f, 0.0f);
    // On a miss both the returned height and *out are zero.
    const bool met = RayOnUprightPlane(Vesk(), point, x, y, hit);
    if (out)
        *out = met ? hit : V3f(0.0f, 0.0f, 0.0f);
    return met ? hit[2] : 0.0f;
}

V3f EditTool::ComputeVertexElevation(const V3f& scene, float x, float y) {
    V3f hit;
    // A ray that misses the plane leaves the point where it is.
    if (!RayOnUprightPlane(Vesk(), scene, x, y, hit))
        return scene;
    // Only the height of the hit is used, so the vertex moves straight up or down: scene (3, 4, 0)
    // with a hit at (5, 4, 7) gives (3, 4, 7).
    return V3f(scene[0], scene[1], hit[2]);
}

// Finds the scene length that covers kScreenSpan pixels at the visible vertex nearest the eye, so
// that handles keep their size on screen at any zoom. The result is 0 without a camera or when no
// vertex is in view.
float EditTool::ComputeGizmoScreenScale(const GeometryBuffer& geometry) {
    VeskGraphicsContext* gc = Vesk();
    ICamera* camera = gc ? gc->Camera() : nullptr;
    if (!camera || !camera->GetViewPoint())
        return 0.0f;
    const ViewPoint<float>& vp = *camera->GetViewPoint();
    // One unit along this vector runs sideways to the view direction. If the camera looks along
    // its up vector it is zero, the measured pixels are 0 and so is the result.
    const V3f right = Normalised(Cross(EditSub(vp.target, vp.eye), vp.up));
    int n = geometry.point_count();
    if (geometry.geom_type() == FdoGeometryType_Polygon && n > 1) {
        const Vec<3, double> a = geometry.GetPoint(0), b = geometry.GetPoint(n - 1);
        // A closed ring repeats its first vertex at the end, and the copy need not be projected
        // twice.
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
            --n;
    }
    const float w = float(gc->DeviceWidth()), h = float(gc->DeviceHeight());
    bool found = false;
    float nearest = 0.0f;
    V3f chosen, chosenScreen;
    for (int i = 0; i < n; ++i) {
        Vec<3, double> vertex = geometry.GetPoint(i);
        // Flat geometry has no height of its own, so the terrain supplies it before the vertex is
        // projected.
        if (!geometry.Is3D())
            gc->FindElevation(vertex);
        V3f scene, screen;
        gc->TileToScene(scene, vertex);
        gc->SceneToScreen(scene, screen);
        // Leaves out vertices with negative depth and those beyond the margin; in a view 800 wide,
        // x may run from -20 to just under 820.
        if (screen[2] < 0.0f || screen[0] < -kScreenSpan || screen[0] >= w + kScreenSpan ||
            screen[1] < -kScreenSpan || screen[1] >= h + kScreenSpan)
            continue;
        const V3f d = EditSub(scene, vp.eye);
        // The squared distance is enough for comparing and saves the root.
        const float distance = Dot(d, d);
        if (!found || distance < nearest) {
            found = true;
            nearest = distance;
            chosen = scene;
            chosenScreen = screen;
        }
    }
    if (!found)
        return 0.0f;
    V3f aside;
    gc->SceneToScreen(V3f(chosen[0] + right[0], chosen[1] + right[1], chosen[2] + right[2]), aside);
    // Pixels covered by one scene unit at the chosen vertex. If that is 4, the scale is 20 / 4 =
    // 5.
    const float pixels = std::hypot(aside[0] - chosenScreen[0], aside[1] - chosenScreen[1]);
    return pixels > 0.0f ? kScreenSpan / pixels : 0.0f;
}

// ---- writing ----

void EditTool::TransformFeatures(const std::vector<ObjectInfo>& objects, const V3f& t, const V3f& r,
                                 const V3f& c, const V3f& s) {
    // Of r, only the turn about the vertical is applied, in radians, and of s only the vertical
    // factor. The x and y parts of s merely help decide whether a scale was asked for.
    if (objects.empty())
        return;
    const std::shared_ptr<Database> db = Db();
    VeskGraphicsContext* gc = Vesk();
    if (!db)
        return;
    // Logged before anything is written, so a transform that later fails to commit is recorded
    // too.
    LogTransformUsed(*db, objects.front().classID());
    // Both (1, 1, 1) and (0, 0, 0) mean no scaling, and a vertical factor of 0 or less is ignored.
    // A scale of (1, 1, 1.5) passes.
    const bool scaling = s[2] > 0.0f && !(s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f) &&
                         !(s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f);
    // Degrees, because this value is added to the stored model rotation.
    const float turnDegrees = float(double(r[2]) * kEditDegrees);
    const bool moving = !(t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f);

    // For each class, the area covering the old and the new footprints of its objects, in model
    // coordinates.
    std::map<short, BBox<2, double>> regions;
    std::set<short> modelClasses;
    int modelFeatures = 0;
    ObjectInfo firstModel;
    // One accessor per class, the rows read a chunk at a time and written in one transaction:
    // a move of many features is one change of the model.
    std::map<short, std::unique_ptr<CityObject>> accessors;
    std::map<short, std::map<std::int64_t, StoredRow>> rows;
    ReadTransformedRows(db, objects, accessors, rows);
    // Opened after the reads and before the first update; the result of Commit below decides
    // whether anyone hears of the change.
    fdo::ModelTransaction transaction(db->GetPooledConnection(), ReportEditTransaction);
    for (const ObjectInfo& object : objects) {
        const int classType = db->GetClassType(object.classID());
        const bool model = classType > 200;
        CityObject* row = accessors[object.classID()].get();
        const std::map<std::int64_t, StoredRow>& read = rows[object.classID()];
        const auto found = read.find(object.featureID());
        // A feature whose row could not be read is left out, and the others are still transformed.
        if (!row || !row->isValid() || found == read.end())
            continue;
        const StoredRow& stored = found->second;
        const std::vector<unsigned char>& fgf = stored.fgf;
        GeometryBuffer geometry(8, FdoDimensionality_Z, false);
        if (fgf.empty() || !geometry.LoadFromAgf(fgf.data(), unsigned(fgf.size())) ||
            geometry.point_count() == 0)
            continue;
        geometry.RecomputeBBox();
        // The old footprint has to be kept now, since the steps below change the geometry in
        // place.
        BBox<2, double> box = geometry.GetBBox2d();
        const bool rotatable = model && row->hasProperty(CityFeature::_ModelRotation);
        // A missing rotation counts as 0.
        const double previousRotation = rotatable && stored.rotation ? *stored.rotation : 0.0;
        // The turn and the translation below work in tile coordinates, while the stored geometry
        // is in model coordinates.
        if (m_modelToTile)
            static_cast<const ITransform&>(*m_modelToTile).Transform(geometry);

        // Scaling changes columns of the row, not the geometry, and has no effect on classes that
        // are not models.
        if (scaling && model)
            ScaleModelRow(*row, stored, classType, s[2]);
        // The turn precedes the translation because the centre belongs to the object's old place;
        // moved first, the object would swing around a distant point.
        if (r[2] != 0.0f) {
            Vec<3, double> centre;
            CRSHelper(View()).TransformWorld2TileCache(c, centre);
            // Converted back from turnDegrees so that the geometry turns by the same rounded angle
            // that is added to the rotation column.
            const MatrixTransform turn(EditTurnAbout(centre, double(turnDegrees) / kEditDegrees));
            turn.Transform(geometry);
        }
        if (moving) {
            // A flat footprint first takes the terrain height under each vertex at its old place,
            // and the translation then carries those heights along. Geometry that is already 3D
            // keeps its own.
            if (DrapedWhenMoved(classType) && !geometry.Is3D() && gc) {
                geometry.To3D(0.0);
                for (int i = 0; i < geometry.point_count(); ++i) {
                    Vec<3, double> p = geometry.GetPoint(i);
                    gc->FindElevation(p);
                    geometry.SetPoint(i, p);
                }
            }
            geometry.Translate(Vec<3, double>(t[0], t[1], t[2]));
        }
        if (m_tileToModel)
            static_cast<const ITransform&>(*m_tileToModel).Transform(geometry);
        // Joining the new extent to the old one makes the region include the place the object
        // left. A footprint at x 0 to 10 moved by 50 gives 0 to 60.
        geometry.RecomputeBBox();
        box.extend(geometry.GetBBox2d());
        // The sum is not wrapped: 350 plus 20 is stored as 370.
        if (rotatable)
            row->setValue(CityFeature::_ModelRotation, previousRotation + double(turnDegrees));

        RS_BufferOutputStream out(256);
        geometry.ToAgf(out);
        row->setGeometry(out.data(), int(out.length()));
        row->update(object.featureID());

        auto entry = regions.find(object.classID());
        if (entry == regions.end())
            regions[object.classID()] = box;
        else
            entry->second.extend(box);
        if (model) {
            modelClasses.insert(object.classID());
            // Remembered for the case of a single model feature, which is announced by its own id.
            if (modelFeatures++ == 0)
                firstModel = object;
        }
    }
    // Bulk mode is closed before the commit so that its writes belong to the transaction.
    for (auto& accessor : accessors)
        accessor.second->endBulk();
    // Nothing was stored: neither the tiles nor the panels are told of a change.
    if (!transaction.Commit())
        return;
    RegenRegion(&regions);
    // Tiles are regenerated before the signals go out. One model feature is announced by id,
    // several once per class: three features in two classes give two signals. Classes that are not
    // models emit none.
    if (modelFeatures == 1) {
        emit FeatureChanged(firstModel.classID(), firstModel.featureID());
    } else if (modelFeatures > 1) {
        for (short classId : modelClasses)
            emit FeaturesChanged(classId);
    }
}

void EditTool::RegenRegion(const std::map<short, BBox<2, double>>* regions) {
    {
        // The inner block restores the cursor before the document hears of the change.
        WaitCursorScope wait;
        GenerateModelRegions(m_city, regions);
    }
    if (OrvView* v = View())
        if (OrvDocument* document = v->Document())
            document->OnDocumentModified();
}

// ---- input ----

bool EditTool::OnMouseButtonDown(QMouseEvent* event) {
    return NavToolBase::OnMouseButtonDown(event);
}

bool EditTool::OnMousePosition(QMouseEvent* event) {
    if (buttonDown())
        drag(event);
    const float x = float(event->localPos().x()), y = float(event->localPos().y());
    // animate reads this position to decide on panning at the border.
    setLastPosition(x, y);
    const MouseEvent e = ConvertToOrvMouseEvent(event);
    bool consumed = false;
    // The first gizmo that consumes the move ends the loop. The size is read afresh on each round,
    // so the list may grow during a call.
    for (std::size_t i = 0; i < toolGizmos().size() && !consumed; ++i)
        consumed = toolGizmos()[i]->OnMousePosition(e);
    // Hover feedback is held back while a button is down or a gizmo uses the move.
    if (!consumed && !buttonDown() && selector() && SelectionEnabled())
        selector()->UpdateMouseOver(Vec<2, int>(event->x(), event->y()));
    return true;
}

bool EditTool::OnMouseButtonUp(QMouseEvent* event) {
    if (gizmoPressed()) {
        const MouseEvent e = ConvertToOrvMouseEvent(event);
        // A committed drag rebuilds the gizmos (appending to the list): only those that saw
        // the press get the release.
        const std::vector<AGizmo*> gizmos = toolGizmos();
        for (AGizmo* gizmo : gizmos)
            gizmo->OnMouseButtonUp(e);
    }
    // Only a plain left click changes the selection; the end of a drag or of a handle grab must
    // leave it alone. The press state is therefore cleared after this test.
    if (!dragged() && !gizmoPressed() && event->button() == Qt::LeftButton)
        NavToolBase::UpdateSelection(event);
    clearPressState();
    return Tool::OnMouseButtonUp(event);
}

bool EditTool::OnKeyDown(QKeyEvent* event) {
    if (isSuspended())
        return false;
    if (event->key() == Qt::Key_Escape) {
        emit actionCanceled(this);
        // Escape closes the feature gizmo, while the box gizmo stays and hears of the key through
        // KeyTest.
        for (AGizmo* gizmo : toolGizmos())
            if (dynamic_cast<FeatureEditGizmo*>(gizmo))
                gizmo->SetDone();
        if (OrvView* v = View())
            v->setCursor(Qt::ArrowCursor);
        // The base clears a selection before the gizmos see the key: a drag in progress must
        // hear of the cancel first, or its release would still be written.
        for (std::size_t i = 0; i < toolGizmos().size(); ++i)
            toolGizmos()[i]->KeyTest(event->key());
    }
    return NavToolBase::OnKeyDown(event);
}

void EditTool::animate(double dt) {
    VeskGraphicsContext* gc = Vesk();
    // Lets a handle be dragged beyond the visible area: while one is held near a border, the view
    // pans on each call. The two axes are tested separately, so a corner pans both ways.
    if (buttonDown() && gizmoPressed() && gc) {
        const Vec<2, float> cursor = lastPosition();
        const float w = float(gc->DeviceWidth()), h = float(gc->DeviceHeight());
        if (cursor[0] <= kEditPanBand)
            Pan(kEditPanStep, 0.0f);
        else if (cursor[0] >= w - kEditPanBand)
            Pan(-kEditPanStep, 0.0f);
        if (cursor[1] <= kEditPanBand)
            Pan(0.0f, kEditPanStep);
        else if (cursor[1] >= h - kEditPanBand)
            Pan(0.0f, -kEditPanStep);
    }
    NavToolBase::animate(dt);
}

} // namespace orv
