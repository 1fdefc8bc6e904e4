#include "svframework/OrvView.h"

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
#include "OrvViewGraphics.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/TimingTool.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/IHighlighting.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/ADragDropEventHandler.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/SpaceMouseDevice/SpaceMouseDevice.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/CRSHelper.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/ContextGenerationView.h"
#include "svgenerator/GenerationContext.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

namespace orv {

namespace {

const QString kResourcesSky = QStringLiteral(":/Resources/");
const QString kUserSky = QStringLiteral(":/User/");
const QString kStoryboardFile = QStringLiteral("Flythread.xml");
// The indicator's top-left corner lies this many pixels left of and above the bottom-right
// corner of the view.
constexpr int kProgressInset = 40;
constexpr int kProgressFrames = 12;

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

    explicit Private(OrvView* view) : link(view) {}

    HighlightLink link;
    // Tile generation's side of the view's graphics context, while the model's tiles stream
    // into it.
    std::unique_ptr<ContextGenerationView> generationView;
    std::shared_ptr<GenerationContext> generation;
    // The 3D mouse, while one is attached and the graphics are set up.
    QPointer<SpaceMouseDevice> spaceMouse;
};

OrvView::OrvView(QWidget* parent)
    : VeskView(parent), m_dragDropHandlers(parent), m_lastCursorPosition(-1, -1),
      m_highlighting(std::make_shared<api::HighlightingManager>(nullptr, nullptr, nullptr,
                                                                Color4B(255, 0, 0, 127))),
      d(new Private(this)) {
    setAcceptDrops(true);
    m_dragDropHandlers.setParentWidget(this);
    if (TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance())
        if (ADragDropEventHandler* handler = ui->CreateDropHandler())
            m_dragDropHandlers.append(std::shared_ptr<ADragDropEventHandler>(handler));
    m_highlighting->setThemings(std::make_shared<Themings>());
}

OrvView::~OrvView() {
    if (VeskGraphicsContext* gc = GetGC()) {
        SetContextHighlighting(gc, ContextHighlightingSource());
        // The generation must not keep streaming into a context that goes with this view.
        if (d->generation)
            CityGenerator::UnregisterTileCache(d->generationView.get(), std::wstring());
    }
    delete m_progress;
    m_progress = nullptr;
    m_document = nullptr;
    m_highlighting->setGraphicsContext(nullptr);
    m_highlighting.reset();
    m_converter.reset();
    d->generation.reset();
    d->generationView.reset();
}

OrvDocument* OrvView::Document() const {
    return m_document.data();
}

void OrvView::SetDocument(OrvDocument* document) {
    if (document == m_document.data())
        return;
    if (m_document && document) {
        qDebug().noquote() << "Error: Document being set on a view that already has a document.";
        return;
    }
    UnInitialize();
    m_document = document;
    LoadAssociatedDocument();
}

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

    const int skyKind = int(city->getSkyType());
    if (skyKind != 0) {
        const QString name = city->GetSkyTex();
        QString path;
        if (name.startsWith(kResourcesSky))
            path = FileInFolder(city->SkyDirPathDefault(), name.mid(kResourcesSky.size()));
        else if (name.startsWith(kUserSky))
            path = FileInFolder(city->GetSkiesDataFolder(), name.mid(kUserSky.size()));
        // A name in neither folder is not written by the program: it counts as missing.
        if (!path.isEmpty() && File::Exists(path.toStdWString())) {
            ChangeContextSky(GetGC(), skyKind, path.toStdWString());
        } else {
            ORV_LOG_WARN(L"Texture file for sky doesn't exist. The sky will be removed");
            city->SetSkyTex(QStringLiteral(""));
            city->setSkyType(SkyType(0));
            ChangeContextSky(GetGC(), 0, std::wstring());
        }
    } else {
        ChangeContextSky(GetGC(), 0, std::wstring());
    }

    // Only the navigation tool keeps a view point to start afresh from the new tiles.
    ToolManager* tools = GetToolManager();
    NavToolBase* navigation = tools ? qobject_cast<NavToolBase*>(tools->CurrentTool())
                                    : static_cast<NavToolBase*>(nullptr);
    if (navigation)
        navigation->setSuspended(true);
    LoadCityGraphics();
    if (navigation) {
        navigation->ResetViewPoint();
        navigation->setSuspended(false);
    }

    resetConverter();
    Update();
}

void OrvView::LoadCityGraphics() {
    OrvDocument* document = m_document.data();
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    if (!city)
        return;
    if (!d->generationView || d->generationView->context() != GetGC())
        d->generationView = std::make_unique<ContextGenerationView>(GetGC());
    d->generation = std::make_shared<GenerationContext>(
        city->Db(), city->GetResourceDataFolder().toStdWString(), d->generationView.get());
    OrvApplication* app = OrvApplication::Instance();
    QSettings* settings = app ? app->UserSettings() : nullptr;
    const int lod = settings ? settings->value(QStringLiteral("View/LOD"), 1).toInt() : 1;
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
    if (m_progress || !gc)
        return;
    const QString folder = QString::fromStdWString(ContextResourceFolder(gc));
    std::vector<std::wstring> frames;
    for (int i = 1; i <= kProgressFrames; ++i)
        frames.push_back(
            (folder + QStringLiteral("/Visual_Assets/AnimatedProgress/animatedProgress_f%1.png")
                          .arg(i, 2, 10, QLatin1Char('0')))
                .toStdWString());
    // About a third of an inch on the screen.
    const float size = float(logicalDpiY()) * 0.33333334f;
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

void OrvView::updateProgressGizmoPosition() {
    if (m_progress)
        m_progress->SetPosition(
            Vec<3, float>(float(width() - kProgressInset), float(height() - kProgressInset), 0.0f));
}

// ---- members ----

DragDropEventHandlers& OrvView::dragDropEventHandlers() {
    return m_dragDropHandlers;
}

bool OrvView::lastCursorCoordinate(Vec<3, double>& coordinate) const {
    OrvDocument* document = m_document.data();
    if (m_lastCursorPosition.x() == -1 || !document || !document->City() || !m_converter)
        return false;
    CRSHelper::Point point;
    const auto flags = CRSHelper::EHitSelTransformations(CRSHelper::TileCache | CRSHelper::User);
    if (!m_converter->HitTest(m_lastCursorPosition.x(), m_lastCursorPosition.y(), point, flags))
        return false;
    coordinate = point.user;
    if (OrvApplication* app = OrvApplication::Instance())
        coordinate[2] = UnitConverter::MetersToUnit(app->GetLengthUnit(), point.user[2]);
    return true;
}

void OrvView::ZoomToSelection() {}

void OrvView::ZoomToExtent(const BBox<3, float>&) {}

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
    OrvOrbitraManager* navigation = orbitraManager();
    OrvDocument* document = m_document.data();
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    if (!navigation || !city)
        return false;
    std::shared_ptr<SRSCoordSys> tileSystem;
    Vec<3, double> origin(0.0);
    try {
        Layer layer(city->Db());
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
        tileSystem.reset();
        origin = Vec<3, double>(0.0);
    }
    const std::shared_ptr<SRSCoordSys> databaseSystem =
        city->Db() ? city->Db()->GetCoordinateSystem() : nullptr;
    navigation->resetStoryBoard(databaseSystem, tileSystem, origin);
    if (!navigation->isCoordinateSystemValid())
        return false;
    const QString file = QDir(city->GetCityDataFolder()).filePath(kStoryboardFile);
    if (QFileInfo::exists(file))
        navigation->readFlythreadState(file, true);
    return true;
}

bool OrvView::writeFlythreadState() {
    OrvOrbitraManager* navigation = orbitraManager();
    OrvDocument* document = m_document.data();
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
    resetConverter();
    OrvOrbitraManager* navigation = orbitraManager();
    if (!navigation || !m_converter)
        return;
    const std::shared_ptr<CRSHelper> converter = m_converter;
    if (!navigation->coordinateSystemChanged(converter->DatabaseCRS(), converter->TileCRS(),
                                             converter->TileCacheOffset()))
        return;
    // Saved in model coordinates under the old mapping, read back under the new one.
    writeFlythreadState();
    navigation->resetStoryBoard(converter->DatabaseCRS(), converter->TileCRS(),
                                converter->TileCacheOffset());
    readFlythreadState();
    if (!navigation->isCoordinateSystemValid())
        navigation->setFlythreadVisible(false);
}

void OrvView::onUserCsHasChanged() {
    resetConverter();
}

void OrvView::resetConverter() {
    m_converter = std::make_shared<CRSHelper>(this);
}

// ---- graphics ----

void OrvView::PostInitialize() {
    VeskView::PostInitialize();
    m_highlighting->setGraphicsContext(&d->link);
    if (VeskGraphicsContext* gc = GetGC()) {
        const std::shared_ptr<api::HighlightingManager> manager = m_highlighting;
        ContextHighlightingSource source;
        source.getColors = [manager](HighlightColors& colors) {
            return manager->getColors(colors);
        };
        source.isEmpty = [manager] { return manager->isEmpty(); };
        SetContextHighlighting(gc, source);
    }
    if (!d->spaceMouse && SpaceMouseDevice::IsDevicePresent())
        d->spaceMouse = new SpaceMouseDevice(this, this);
}

void OrvView::UnInitialize() {
    if (VeskGraphicsContext* gc = GetGC()) {
        OrvDocument* document = m_document.data();
        const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
        const std::wstring uri = city ? city->GetCityUri().toStdWString() : std::wstring();
        if (!d->generationView || d->generationView->context() != gc)
            d->generationView = std::make_unique<ContextGenerationView>(gc);
        CityGenerator::UnregisterTileCache(d->generationView.get(), uri);
    }
    d->generation.reset();
    d->generationView.reset();
    delete m_progress;
    m_progress = nullptr;
    m_converter.reset();
    delete d->spaceMouse.data();
    VeskView::UnInitialize();
}

void OrvView::animate(double dt) {
    VeskView::animate(dt);
    if (m_progress) {
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        m_progress->Update(float(cursor.x()), float(cursor.y()), TimingTool::UpdateElapsedTime());
    }
}

// ---- events ----

void OrvView::mouseMoveEvent(QMouseEvent* event) {
    m_lastCursorPosition = event->pos();
    VeskView::mouseMoveEvent(event);
}

void OrvView::leaveEvent(QEvent* event) {
    m_lastCursorPosition = QPoint(-1, -1);
    VeskView::leaveEvent(event);
}

void OrvView::resizeEvent(QResizeEvent* event) {
    updateProgressGizmoPosition();
    VeskView::resizeEvent(event);
}

void OrvView::closeEvent(QCloseEvent* event) {
    closeOrbitra();
    if (OrvDocument* document = m_document.data())
        document->RemoveView(this);
    VeskView::closeEvent(event);
}

void OrvView::dragEnterEvent(QDragEnterEvent* event) {
    m_dragDropHandlers.dragEnterEvent(event);
}

void OrvView::dragMoveEvent(QDragMoveEvent* event) {
    m_dragDropHandlers.dragMoveEvent(event);
}

void OrvView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dragDropHandlers.dragLeaveEvent(event);
}

void OrvView::dropEvent(QDropEvent* event) {
    m_dragDropHandlers.dropEvent(event);
}

// ---- commands ----

bool OrvView::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvView::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
