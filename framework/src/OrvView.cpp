/*
 * Connects a document's city model to a 3D graphics context and keeps sky, tiles, highlighting,
 * storyboard and progress indicator in step with it. SetDocument drives the life cycle: it tears
 * down the graphics of the old document, stores the new one, then loads sky, tiles and coordinate
 * converter in that order. The graphics context, the document pointer and the converter are shared
 * by nearly all methods and may each be absent, so methods check for them and return early. Camera
 * moves and the storyboard go through the Orbitra manager, and picking goes through the converter,
 * which is rebuilt whenever the coordinate mapping may have changed.
 */
#include "svframework/OrvView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSettings>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "OrvViewGraphics.h"
#include "featuredb/Database.h"
#include "featuredb/Table.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/TimingTool.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/IHighlighting.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/ADragDropEventHandler.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/SpaceMouseDevice/SpaceMouseDevice.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/CRSHelper.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/ContextGenerationView.h"
#include "svgenerator/GenerationContext.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

namespace orv {

namespace {

// The model stores a sky as one of these two prefixes plus a file name. SetSky writes that form
// and LoadAssociatedDocument splits it again, so both must agree on the prefixes.
const QString kResourcesSky = QStringLiteral(":/Resources/");
const QString kUserSky = QStringLiteral(":/User/");
const QString kStoryboardFile = QStringLiteral("Flythread.xml");
// The indicator's top-left corner lies this many pixels left of and above the bottom-right
// corner of the view.
constexpr int kProgressInset = 40;
// Frame files are numbered from 1 up to and including this count.
constexpr int kProgressFrames = 12;
// The ground under a fitted box is probed from this far above its centre.
constexpr float kProbeHeight = 10000.0f;
// At most this many selected features are looked up in the loaded geometry.
constexpr std::size_t kObjectSample = 10;
// A flat selection that is not loaded gets this much height, so that it can be framed.
constexpr float kFlatBoxHeight = 5.0f;
// Class tags below this are no feature classes; markups are not fitted; only buildings have roofs.
constexpr int kFeatureClassTagLimit = 100;
constexpr int kMarkupTag = 104;
constexpr int kBuildingTag = 208;

// A file inside a folder; empty when the folder is unknown, so that a missing folder never
// resolves against the working directory.
QString FileInFolder(const QString& folder, const QString& fileName) {
    return folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(fileName);
}

} // namespace

struct OrvView::Private {
    // The highlighting manager's way back to the graphics context of the view, whichever that is
    // at the time (none between documents).
    struct HighlightLink : IHighlightingContext {
        explicit HighlightLink(OrvView* v) : view(v) {}
        void updateHighlighting(std::int64_t layerId) override {
            RecolourContextLayer(view->GetGC(), layerId);
        }
        void updateHighlighting(const HighlightColors& colors) override {
            RecolourContextObjects(view->GetGC(), colors);
        }
        OrvView* view;
    };

    // Runs while the view is still being constructed, so the link may only store the pointer here
    // and not call the view.
    explicit Private(OrvView* view) : link(view) {}

    HighlightLink link;
    // Tile generation's side of the view's graphics context, while the model's tiles stream
    // into it.
    std::unique_ptr<ContextGenerationView> generationView;
    // Built with a raw pointer to generationView, so teardown resets this one first and the view
    // after it.
    std::shared_ptr<GenerationContext> generation;
    // The 3D mouse, while one is attached and the graphics are set up.
    QPointer<SpaceMouseDevice> spaceMouse;
};

OrvView::OrvView(QWidget* parent)
    : VeskView(parent), m_dragDropHandlers(parent), m_lastCursorPosition(-1, -1),
      m_highlighting(std::make_shared<api::HighlightingManager>(nullptr, nullptr, nullptr,
                                                                Color4B(255, 0, 0, 127))),
      d(new Private(this)) {
    // The position (-1, -1) set above means that the cursor is not over the view;
    // lastCursorCoordinate tests for it.
    setAcceptDrops(true);
    m_dragDropHandlers.setParentWidget(this);
    if (TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance())
        if (ADragDropEventHandler* handler = ui->CreateDropHandler())
            m_dragDropHandlers.append(std::shared_ptr<ADragDropEventHandler>(handler));
    m_highlighting->setThemings(std::make_shared<Themings>());
}

OrvView::~OrvView() {
    if (VeskGraphicsContext* gc = GetGC()) {
        // The callbacks installed by PostInitialize share ownership of the highlighting manager.
        // Replacing them with an empty source stops the context from asking the manager and
        // releases that share.
        SetContextHighlighting(gc, ContextHighlightingSource());
        // The generation must not keep streaming into a context that goes with this view.
        if (d->generation)
            CityGenerator::UnregisterTileCache(d->generationView.get(), std::wstring());
    }
    delete m_progress;
    m_progress = nullptr;
    m_document = nullptr;
    // The manager is handed out as a shared pointer and can outlive the view, while the link it
    // points to belongs to this view's private data. It has to be detached before that data goes.
    m_highlighting->setGraphicsContext(nullptr);
    m_highlighting.reset();
    m_converter.reset();
    d->generation.reset();
    d->generationView.reset();
}

OrvDocument* OrvView::Document() const {
    return m_document.data();
}

// Setting the same document again does nothing, and replacing one document directly by another is
// refused. To go from A to B, a caller sets null first and then B.
void OrvView::SetDocument(OrvDocument* document) {
    if (document == m_document.data())
        return;
    if (m_document && document) {
        qDebug().noquote() << "Error: Document being set on a view that already has a document.";
        return;
    }
    // Must run while m_document still holds the old document, because UnInitialize reads the city
    // URI from it to unregister the tiles.
    UnInitialize();
    m_document = document;
    LoadAssociatedDocument();
}

// Brings the graphics up for the document just stored. Without a document or a city it only
// repaints. A failed Initialize is logged and loading goes on, so the later steps cannot assume
// that a context exists.
void OrvView::LoadAssociatedDocument() {
    OrvDocument* document = m_document.data();
    if (!document) {
        Update();
        return;
    }
    const std::shared_ptr<ModelCity> city = document->City();
    if (!city) {
        qDebug().noquote() << "Error: Document returned a NULL ModelCity instance.";
        Update();
        return;
    }

    OrvApplication* app = OrvApplication::Instance();
    const std::wstring resources = app ? app->GetResourceDataPath().toStdWString() : std::wstring();
    QSettings* settings = app ? app->UserSettings() : nullptr;
    const double lodQuality =
        settings ? settings->value(QStringLiteral("LOD Quality"), 1.0).toDouble() : 1.0;
    if (!Initialize(resources.c_str(), lodQuality, true))
        qDebug().noquote() << "Error: Unable to initialize view.";

    // Kind 0 means no sky; SetSky stores 2 for a cube map and 1 for any other texture.
    const int skyKind = int(city->getSkyType());
    if (skyKind != 0) {
        const QString name = city->GetSkyTex();
        QString path;
        // The prefix picks the folder and is cut off the name: ":/User/dusk.dds" loses its first 7
        // characters, and "dusk.dds" is looked up in the folder for user skies.
        if (name.startsWith(kResourcesSky))
            path = FileInFolder(city->SkyDirPathDefault(), name.mid(kResourcesSky.size()));
        else if (name.startsWith(kUserSky))
            path = FileInFolder(city->GetSkiesDataFolder(), name.mid(kUserSky.size()));
        // A name in neither folder is not written by the program: it counts as missing.
        if (!path.isEmpty() && File::Exists(path.toStdWString())) {
            ChangeContextSky(GetGC(), skyKind, path.toStdWString());
        } else {
            ORV_LOG_WARN(L"Texture file for sky doesn't exist. The sky will be removed");
            // The model is cleared along with the picture, so the next load takes the branch
            // without a sky and does not search for the file again.
            city->SetSkyTex(QStringLiteral(""));
            city->setSkyType(SkyType(0));
            ChangeContextSky(GetGC(), 0, std::wstring());
        }
    } else {
        ChangeContextSky(GetGC(), 0, std::wstring());
    }

    // Only the navigation tool keeps a view point to start afresh from the new tiles.
    ToolManager* tools = GetToolManager();
    // Null when no tool is current or when the current tool is not a navigation tool; the steps
    // below are then skipped.
    NavToolBase* navigation = tools ? qobject_cast<NavToolBase*>(tools->CurrentTool())
                                    : static_cast<NavToolBase*>(nullptr);
    if (navigation)
        navigation->setSuspended(true);
    // The navigation tool stays suspended across the tile load and the reset of its view point,
    // and resumes only when both are done.
    LoadCityGraphics();
    if (navigation) {
        navigation->ResetViewPoint();
        navigation->setSuspended(false);
    }

    // UnInitialize dropped the previous converter, so lastCursorCoordinate fails until this line.
    // It comes after the tiles have been registered.
    resetConverter();
    Update();
}

// Starts the streaming of the city's tiles into the current context. Each call makes a new
// generation, while the generation view is kept as long as it still belongs to the same context.
void OrvView::LoadCityGraphics() {
    OrvDocument* document = m_document.data();
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    if (!city)
        return;
    // A generation view is tied to the context it was made for, so one left from another context
    // is replaced and not reused.
    if (!d->generationView || d->generationView->context() != GetGC())
        d->generationView = std::make_unique<ContextGenerationView>(GetGC());
    d->generation = std::make_shared<GenerationContext>(
        city->Db(), city->GetResourceDataFolder().toStdWString(), d->generationView.get());
    OrvApplication* app = OrvApplication::Instance();
    QSettings* settings = app ? app->UserSettings() : nullptr;
    const int lod = settings ? settings->value(QStringLiteral("View/LOD"), 1).toInt() : 1;
    // The level of detail is set on the generator itself and not on this view's generation, and it
    // is set before the registration that hands the generation over.
    CityGenerator::SetGeneratorLOD(TileSetInfo::GeneratorLOD(lod));
    CityGenerator::RegisterTileCache(d->generation);
    Update();
}

QObject* OrvView::ThisQObject() {
    return this;
}

// ---- progress indicator ----

void OrvView::showModelessProgress() {
    VeskGraphicsContext* gc = GetGC();
    // Asking for the indicator twice keeps the one already showing. Without a context there is
    // nothing to draw it in.
    if (m_progress || !gc)
        return;
    const QString folder = QString::fromStdWString(ContextResourceFolder(gc));
    std::vector<std::wstring> frames;
    // Numbers are padded to two digits: 3 gives "animatedProgress_f03.png". The number is filled
    // into the literal before the folder is prepended, so a percent sign in the folder path is
    // left alone.
    for (int i = 1; i <= kProgressFrames; ++i)
        frames.push_back(
            (folder + QStringLiteral("/Visual_Assets/AnimatedProgress/animatedProgress_f%1.png")
                          .arg(i, 2, 10, QLatin1Char('0')))
                .toStdWString());
    // About a third of an inch on the screen.
    const float size = float(logicalDpiY()) * 0.33333334f;
    // At 96 logical dots per inch the size comes to 32. The gizmo is created at the origin and
    // moved into its corner before it is shown.
    m_progress = new AnimatedImageGizmo(gc, 0.0f, 0.0f, size, size, frames);
    updateProgressGizmoPosition();
    m_progress->Show();
}

void OrvView::hideModelessProgress() {
    delete m_progress;
    m_progress = nullptr;
}

AnimatedImageGizmo* OrvView::progressIndicator() const {
    return m_progress;
}

// Also runs on every resize, when there may be no indicator. In a view of 800 by 600 the corner
// lands at (760, 560).
void OrvView::updateProgressGizmoPosition() {
    if (m_progress)
        m_progress->SetPosition(
            Vec<3, float>(float(width() - kProgressInset), float(height() - kProgressInset), 0.0f));
}

// ---- members ----

DragDropEventHandlers& OrvView::dragDropEventHandlers() {
    return m_dragDropHandlers;
}

// Gives the model position under the last known cursor position, in the user's coordinate system.
// It returns false and leaves the argument untouched when the cursor is outside, the document,
// city or converter is absent, or the hit test finds nothing.
bool OrvView::lastCursorCoordinate(Vec<3, double>& coordinate) const {
    OrvDocument* document = m_document.data();
    if (m_lastCursorPosition.x() == -1 || !document || !document->City() || !m_converter)
        return false;
    CRSHelper::Point point;
    const auto flags = CRSHelper::EHitSelTransformations(CRSHelper::TileCache | CRSHelper::User);
    if (!m_converter->HitTest(m_lastCursorPosition.x(), m_lastCursorPosition.y(), point, flags))
        return false;
    coordinate = point.user;
    // Only the height is converted to the application's length unit; x and y stay as the hit test
    // gave them.
    if (OrvApplication* app = OrvApplication::Instance())
        coordinate[2] = UnitConverter::MetersToUnit(app->GetLengthUnit(), point.user[2]);
    return true;
}

// Builds a box from the database rows of the selection, transforms it to world coordinates,
// refines it with the geometry actually loaded, and passes it to ZoomToExtent. The database
// supplies the extent even for features whose tiles are not loaded.
void OrvView::ZoomToSelection() {
    OrvDocument* document = m_document.data();
    if (!document)
        return;
    const std::shared_ptr<SelectionSet> selectionSet = document->GetSelectionSet();
    const std::shared_ptr<ModelCity> city = document->City();
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    if (!selectionSet || !db)
        return;
    const std::shared_ptr<api::SelectionSet> selection = selectionSet->GetSelectionSet();
    // The model's own pooled connection of this thread, which the model releases on close.
    fdo::Database* pooled = db->GetPooledConnection();
    if (!pooled)
        return;

    BBox<3, double> box;
    std::vector<ObjectInfo> objects;
    std::vector<std::int16_t> classes;
    // The adapter appends each class ID that the selection enumerates to the vector.
    EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&classes);
    selection->getUsedClassIDs(sink);
    for (const std::int16_t cls : classes) {
        const int index = db->PooledTableIndex(pooled, cls);
        if (index < 0)
            continue;
        fdo::Table* table = (*pooled)[index];
        const fdo::TableDef* def = table ? table->Def() : nullptr;
        if (!def || def->Tag() < kFeatureClassTagLimit || def->Tag() == kMarkupTag)
            continue;
        FdoPtr<FdoFilter> filter(selection->getFilter(cls, true));
        if (!filter)
            continue;
        const int geometry = def->IndexOf(CityObject::_Geometry);
        if (geometry < 0)
            continue;
        // Geometry always takes position 0, which is why the loop that adds up heights starts at
        // 1.
        std::vector<int> columns{geometry};
        // A class without one of the height columns simply adds nothing for it.
        std::vector<const wchar_t*> heights{CityObject::_ElevationOffset,
                                            CityFeature::_ModelTranslateZ};
        if (def->Tag() == kBuildingTag)
            heights.push_back(Building::_RoofHeight);
        for (const wchar_t* name : heights) {
            const int column = def->IndexOf(name);
            if (column >= 0)
                columns.push_back(column);
        }
        // The identity is read too: the sample of loaded objects names the rows.
        std::vector<int> wanted = columns;
        // The ID goes only into the list of columns to read. In the other list it would be added
        // to the height.
        if (def->HasID())
            wanted.push_back(def->IndexOfID());
        table->SetDesiredFields(wanted.data(), int(wanted.size()));
        table->Query(filter.p, nullptr, true);
        while (const fdo::Row* row = table->Next()) {
            double bounds[4];
            row->GeomBBOX(bounds, geometry);
            // Written as negated comparisons so that a NaN bound is skipped as well as an inverted
            // box.
            if (!(bounds[0] <= bounds[2]) || !(bounds[1] <= bounds[3]))
                continue;
            // The height is the sum of the usable columns: an offset of 2, a translation of 3 and
            // a roof height of 10 give 15. Null, invalid and negative values add nothing.
            double height = 0.0;
            for (std::size_t i = 1; i < columns.size(); ++i) {
                const fdo::Value& value = row->Get(columns[i]);
                if (value.IsValid() && !value.IsNull() && value.AsReal() >= 0.0)
                    height += value.AsReal();
            }
            // Each feature spans from height 0 up to its sum, so the box starts at zero level and
            // not at the terrain. The loaded geometry corrects this further down when it is
            // available.
            box.extend(Vec<3, double>(bounds[0], bounds[1], 0.0));
            box.extend(Vec<3, double>(bounds[2], bounds[3], height));
            // The sample is filled across all classes together, in the order the rows arrive, and
            // not per class.
            if (objects.size() < kObjectSample)
                objects.emplace_back(cls, row->ID());
        }
        table->EndQuery();
        // The table belongs to the pooled connection and is used again later, so the restricted
        // column list must not stay behind. The cast gives the null pointer the type of the column
        // array.
        table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    }

    BBox<3, float> world;
    if (box.isValid()) {
        const CRSHelper converter(this);
        Vec<3, float> corner;
        // Each corner is transformed on its own and added only on success; if both fail, the world
        // box stays invalid.
        if (converter.TransformDB2World(box.minimum(), corner))
            world.extend(corner);
        if (converter.TransformDB2World(box.maximum(), corner))
            world.extend(corner);
    }
    if (!objects.empty()) {
        BBox<3, float> loaded;
        // A successful call with an invalid box means that none of the sample is loaded. The
        // database box then stays, and gets some height only if it is exactly flat.
        if (ContextLoadedBounds(GetGC(), objects, loaded)) {
            if (!loaded.isValid()) {
                if (world.isValid() && world.maximum()[2] - world.minimum()[2] == 0.0f)
                    world.maximum()[2] += kFlatBoxHeight;
            } else if (objects.size() < kObjectSample) {
                // Fewer objects than the limit means that the sample holds every row that was
                // added to the box. With 3 features the loaded bounds replace the box; with 10
                // there may be more, so only the heights are taken over.
                world = loaded;
            } else {
                // The sample need not hold every selected feature: only its heights count.
                world.minimum()[2] = loaded.minimum()[2];
                world.maximum()[2] = loaded.maximum()[2];
            }
        }
    }
    ZoomToExtent(world);
}

// Moves the camera without turning it, so that the box centre lies on the line of sight at a
// distance that fits the box diagonal. An invalid box leaves the camera alone.
void OrvView::ZoomToExtent(const BBox<3, float>& extent) {
    if (!extent.isValid())
        return;
    const Vec<3, float>& lo = extent.minimum();
    const Vec<3, float>& hi = extent.maximum();
    const Vec<3, float> c((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f);
    // Minus infinity lets the centre win the comparison below when no ground is found. It is set
    // again on failure in case the call changed the value.
    float ground = -std::numeric_limits<float>::infinity();
    if (!ContextGroundBelow(GetGC(), Vec<3, float>(c[0], c[1], c[2] + kProbeHeight), ground)) {
        ground = -std::numeric_limits<float>::infinity();
        ORV_LOG_DEBUG(L"RayIntersectBVH failed while fitting view for selection");
    }
    // A centre below the terrain is lifted to it: with the centre at 20 and the ground at 35, the
    // camera aims at 35.
    const Vec<3, float> t(c[0], c[1], std::max(c[2], ground));
    Vec<3, float> eye, target, up;
    float angle = 0.0f;
    OrvOrbitraManager* navigation = orbitraManager();
    // The angle must be positive because its tangent is a divisor below; the negated test also
    // turns away NaN.
    if (!navigation || !ContextCameraView(GetGC(), eye, target, up, angle) || !(angle > 0.0f))
        return;
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    // The full diagonal has to fit the view angle, which is in radians. A box of 30 by 40 by 0 has
    // a diagonal of 50, and at an angle of pi/2 the distance is 25.
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz) / (2.0f * std::tan(angle / 2.0f));
    // A vector of zero length is returned as it is, which avoids a division by zero, for instance
    // when the camera looks straight along its up vector.
    auto normalise = [](Vec<3, float> v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return length > 0.0f ? Vec<3, float>(v[0] / length, v[1] / length, v[2] / length) : v;
    };
    auto cross = [](const Vec<3, float>& a, const Vec<3, float>& b) {
        return Vec<3, float>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]);
    };
    auto dot = [](const Vec<3, float>& a, const Vec<3, float>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const Vec<3, float> f =
        normalise(Vec<3, float>(target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]));
    // Right comes from forward and up, and up is then rebuilt from right and forward, because the
    // camera's own up vector need not be perpendicular to the line of sight.
    const Vec<3, float> r = normalise(cross(f, up));
    const Vec<3, float> u = normalise(cross(r, f));
    // The wanted eye position is the aim point moved back along the line of sight by the distance;
    // subtracting the present eye leaves the shift to make.
    const Vec<3, float> move(t[0] - distance * f[0] - eye[0], t[1] - distance * f[1] - eye[1],
                             t[2] - distance * f[2] - eye[2]);
    // The shift is passed in camera axes, in the order right, forward, up.
    navigation->panZoomTo(dot(move, r), dot(move, f), dot(move, u));
}

bool OrvView::SetViewAngles(float heading, float pitch) {
    ToolManager* tools = GetToolManager();
    auto* navigation = tools ? qobject_cast<NavToolBase*>(tools->CurrentTool()) : nullptr;
    if (navigation) {
        // The tool is suspended only while it takes the angles. If it reports that it did not
        // turn, the camera is turned directly below.
        navigation->setSuspended(true);
        const bool turned = navigation->SetViewAngles(heading, pitch);
        navigation->setSuspended(false);
        if (turned)
            return true;
    }
    // Without a navigation tool on top the camera turns alone; a navigation tool resting under
    // another tool reads it when it is back.
    return TurnContextCamera(GetGC(), heading, pitch);
}

// Changes the sky in the context and in the model together. An empty name, an unknown folder or a
// file that does not exist removes the sky from both.
void OrvView::SetSky(const QString& fileName, bool userSky) {
    OrvDocument* document = m_document.data();
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    if (!city)
        return;
    auto clear = [this, &city] {
        ChangeContextSky(GetGC(), 0, std::wstring());
        city->setSkyType(SkyType(0));
        city->SetSkyTex(QStringLiteral(""));
    };
    if (fileName.isEmpty()) {
        clear();
        return;
    }
    const QString folder = userSky ? city->GetSkiesDataFolder() : city->SkyDirPathDefault();
    const QString path = FileInFolder(folder, fileName);
    if (path.isEmpty() || !File::Exists(path.toStdWString())) {
        ORV_LOG_WARN(L"Sky is not available. Sky will be disabled. File: " << path.toStdWString());
        clear();
        return;
    }
    const int kind = DDSFileUtil::IsCubeMap(path.toStdWString()) ? 2 : 1;
    ChangeContextSky(GetGC(), kind, path.toStdWString());
    city->setSkyType(SkyType(kind));
    // The stored name gets the prefix of its folder, so a user sky "dusk.dds" becomes
    // ":/User/dusk.dds", the form LoadAssociatedDocument takes apart.
    city->SetSkyTex((userSky ? kUserSky : kResourcesSky) + QFileInfo(fileName).fileName());
}

std::shared_ptr<api::HighlightingManager> OrvView::getHighlightingManager() const {
    return m_highlighting;
}

std::shared_ptr<Themings> OrvView::getThemings() const {
    return m_highlighting ? m_highlighting->getThemings() : nullptr;
}

bool OrvView::linksEnabled() const {
    return m_linksEnabled;
}

void OrvView::setLinksEnabled(bool enabled) {
    m_linksEnabled = enabled;
}

bool OrvView::toolTipsEnabled() const {
    return m_toolTipsEnabled;
}

void OrvView::setToolTipsEnabled(bool enabled) {
    m_toolTipsEnabled = enabled;
}

// ---- storyboard ----

bool OrvView::readFlythreadState() {
    // Sets the storyboard's coordinate mapping from the model database and then loads the
    // storyboard file. The result tells whether the mapping is valid, not whether a file was read.
    OrvOrbitraManager* navigation = orbitraManager();
    OrvDocument* document = m_document.data();
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    if (!navigation || !city)
        return false;
    std::shared_ptr<SRSCoordSys> tileSystem;
    Vec<3, double> origin(0.0);
    try {
        Layer layer(city->Db());
        // Only the first layer is consulted for the tile system and the origin. If there is none,
        // the system stays null and the origin zero.
        if (layer.querySequential(nullptr, nullptr) && layer.readNext()) {
            const std::wstring wkt = layer.getSrsWkt();
            if (!wkt.empty())
                tileSystem = SRSCoordSys::Create(wkt);
            origin = layer.getOrigin();
        }
        layer.endQuery();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR(L"Failed to access model database");
        // The exception may come after one of the two values was already set, so both go back to
        // their defaults and no half-read mapping is used.
        tileSystem.reset();
        origin = Vec<3, double>(0.0);
    }
    const std::shared_ptr<SRSCoordSys> databaseSystem =
        city->Db() ? city->Db()->GetCoordinateSystem() : nullptr;
    // Has to precede the reading of the file, so that the storyboard is read under the new
    // mapping.
    navigation->resetStoryBoard(databaseSystem, tileSystem, origin);
    if (!navigation->isCoordinateSystemValid())
        return false;
    const QString file = QDir(city->GetCityDataFolder()).filePath(kStoryboardFile);
    // A model without a storyboard file is normal: the storyboard stays as it was reset and the
    // method still succeeds.
    if (QFileInfo::exists(file))
        navigation->readFlythreadState(file, true);
    return true;
}

bool OrvView::writeFlythreadState() {
    OrvOrbitraManager* navigation = orbitraManager();
    OrvDocument* document = m_document.data();
    // With no valid mapping nothing is written, and a file saved earlier keeps its contents.
    if (!navigation || !document || !navigation->isCoordinateSystemValid())
        return false;
    const std::shared_ptr<ModelCity> city = document->City();
    if (!city)
        return false;
    return navigation->writeFlythreadState(
        QDir(city->GetCityDataFolder()).filePath(kStoryboardFile), -1);
}

// ---- slots ----

void OrvView::onCityGenerateStarted() {
    m_highlighting->generationLayersChanged();
    // The explorer's colours follow the new layers through its model, when the document has one.
    if (OrvDocument* document = m_document.data())
        if (const std::shared_ptr<QAbstractItemModel> explorer = document->GetModelExplorerModel())
            if (explorer->metaObject()->indexOfMethod("resyncVisualizationSettings()") >= 0)
                QMetaObject::invokeMethod(explorer.get(), "resyncVisualizationSettings");
    // The converter is rebuilt first, because the comparison below needs the mapping of the new
    // generation.
    resetConverter();
    OrvOrbitraManager* navigation = orbitraManager();
    if (!navigation || !m_converter)
        return;
    // A share of its own keeps this converter alive through the calls below, even if m_converter
    // is replaced meanwhile.
    const std::shared_ptr<CRSHelper> converter = m_converter;
    // With an unchanged mapping the storyboard is left as it is, without a round trip through the
    // file.
    if (!navigation->coordinateSystemChanged(converter->DatabaseCRS(), converter->TileCRS(),
                                             converter->TileCacheOffset()))
        return;
    // Saved in model coordinates under the old mapping, read back under the new one.
    writeFlythreadState();
    // readFlythreadState resets the storyboard again from the database, but it returns early when
    // there is no city; this reset then stays in force.
    navigation->resetStoryBoard(converter->DatabaseCRS(), converter->TileCRS(),
                                converter->TileCacheOffset());
    readFlythreadState();
    if (!navigation->isCoordinateSystemValid())
        navigation->setFlythreadVisible(false);
}

void OrvView::onUserCsHasChanged() {
    resetConverter();
}

// Makes a new converter instead of changing the old one, so code that still holds a share of the
// old one keeps a consistent mapping.
void OrvView::resetConverter() {
    m_converter = std::make_shared<CRSHelper>(this);
}

// ---- graphics ----

void OrvView::PostInitialize() {
    VeskView::PostInitialize();
    m_highlighting->setGraphicsContext(&d->link);
    if (VeskGraphicsContext* gc = GetGC()) {
        // The callbacks capture the manager and not the view, so they keep it alive for as long as
        // the context holds them.
        const std::shared_ptr<api::HighlightingManager> manager = m_highlighting;
        ContextHighlightingSource source;
        source.getColors = [manager](HighlightColors& colors) {
            return manager->getColors(colors);
        };
        source.isEmpty = [manager] { return manager->isEmpty(); };
        SetContextHighlighting(gc, source);
    }
    // The pointer is null at first and again after UnInitialize has deleted the device, so each
    // new set-up can attach it anew but never twice.
    if (!d->spaceMouse && SpaceMouseDevice::IsDevicePresent())
        d->spaceMouse = new SpaceMouseDevice(this, this);
}

void OrvView::UnInitialize() {
    if (VeskGraphicsContext* gc = GetGC()) {
        OrvDocument* document = m_document.data();
        const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
        const std::wstring uri = city ? city->GetCityUri().toStdWString() : std::wstring();
        // Unregistering needs a generation view of this very context, so one is made if tiles were
        // never loaded or the context has changed.
        if (!d->generationView || d->generationView->context() != gc)
            d->generationView = std::make_unique<ContextGenerationView>(gc);
        CityGenerator::UnregisterTileCache(d->generationView.get(), uri);
    }
    d->generation.reset();
    d->generationView.reset();
    delete m_progress;
    m_progress = nullptr;
    m_converter.reset();
    // The guarded pointer becomes null by itself after the deletion, and deleting null is harmless
    // when no device was attached.
    delete d->spaceMouse.data();
    // The base class comes last, because the steps above still work with the context and with
    // objects created on it.
    VeskView::UnInitialize();
}

void OrvView::animate(double dt) {
    VeskView::animate(dt);
    if (m_progress) {
        // The cursor is polled in every frame, so the indicator gets a current position even when
        // no mouse event arrives.
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        m_progress->Update(float(cursor.x()), float(cursor.y()), TimingTool::UpdateElapsedTime());
        // The indicator turns in every frame while it shows.
        requestFrame();
    }
}

// ---- events ----

void OrvView::mouseMoveEvent(QMouseEvent* event) {
    // Stored before the base class handles the event, so code it calls already sees the new
    // position.
    m_lastCursorPosition = event->pos();
    VeskView::mouseMoveEvent(event);
}

void OrvView::leaveEvent(QEvent* event) {
    // Marks the cursor as outside, so lastCursorCoordinate fails instead of answering for the
    // place where the cursor left.
    m_lastCursorPosition = QPoint(-1, -1);
    VeskView::leaveEvent(event);
}

void OrvView::resizeEvent(QResizeEvent* event) {
    // By the time Qt delivers this event the widget already has its new size, so width and height
    // are current.
    updateProgressGizmoPosition();
    VeskView::resizeEvent(event);
}

void OrvView::closeEvent(QCloseEvent* event) {
    // The Orbitra side is closed while the view still belongs to its document; then the document
    // lets go of the view, and the base class closes last.
    closeOrbitra();
    if (OrvDocument* document = m_document.data())
        document->RemoveView(this);
    VeskView::closeEvent(event);
}

void OrvView::dragEnterEvent(QDragEnterEvent* event) {
    // As in the other three drag and drop events, the input is reported before the handlers see
    // the event.
    inputArrived();
    m_dragDropHandlers.dragEnterEvent(event);
}

void OrvView::dragMoveEvent(QDragMoveEvent* event) {
    inputArrived();
    m_dragDropHandlers.dragMoveEvent(event);
}

void OrvView::dragLeaveEvent(QDragLeaveEvent* event) {
    inputArrived();
    m_dragDropHandlers.dragLeaveEvent(event);
}

void OrvView::dropEvent(QDropEvent* event) {
    inputArrived();
    m_dragDropHandlers.dropEvent(event);
}

// ---- commands ----

bool OrvView::UpdateCommandAction(QAction*) {
    // The view claims no command for itself: both command methods answer false whatever the
    // action, and never read the pointer.
    return false;
}

bool OrvView::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
