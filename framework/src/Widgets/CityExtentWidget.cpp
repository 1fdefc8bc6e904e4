/*
 * Lets the user give a rectangular extent, either by typing four numbers or by choosing a raster
 * or database file to take it from. The box is held in m_extent, in the units of m_coordSys, and
 * the fields are a rounded view of it. Typing runs from the fields to the box through
 * updateExtent, while setExtent, setCoordSys and a loaded file run from the box to the fields
 * through updateExtentUI. An invalid box stands for no usable extent, so code that reacts to
 * extentChanged has to test what extent returns.
 */
#include "svframework/Widgets/CityExtentWidget.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <QFileInfo>
#include <QLocale>

#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/OrvApplication.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svframework/Widgets/CSPickerWidget.h"
#include "svframework/Widgets/StandardDoubleValidator.h"
#include "terrain/IRasterData.h"
#include "terrain/RasterUtils.h"
#include "ui_CityExtentWidget.h"

namespace orv {

// This text travels in the exception thrown by updateExtentFromFile. The chooseFile method catches
// it and shows a message of its own.
const char* CityExtentWidget::FetchErrorText = "An error occurred during fetching feature classes.";

namespace {

// FDO geometry types whose first occurrence gives the polygonal boundary.
constexpr int kPolygon = 3;
constexpr int kMultiPolygon = 6;

// The C locale is used so that the decimal sign is a point whatever the user's locale is, which
// matches the text written by Fixed. Empty or unreadable text counts as 0.
double FieldValue(const QLineEdit* field) {
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text(), &ok);
    return ok ? value : 0.0;
}

// Edges that touch count as inside: a box from 0 to 10 lies within a boundary from 0 to 10, but
// one reaching 10.5 does not.
bool Within(const BBox<2, double>& boundary, const BBox<2, double>& box) {
    for (int i = 0; i < 2; ++i)
        if (box.minimum()[i] < boundary.minimum()[i] || box.maximum()[i] > boundary.maximum()[i])
            return false;
    return true;
}

// Format 'f' keeps large coordinates out of exponent notation: 1234567.891 with 2 decimals gives
// "1234567.89".
QString Fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

} // namespace

CityExtentWidget::CityExtentWidget(QWidget* parent)
    : QGroupBox(parent), m_ui(std::make_shared<Ui::CityExtentWidget>()) {
    m_ui->setupUi(this);
    setStyleSheet(QStringLiteral("QFrame { border-style: none; }"));
    setAllowLoadingFromFile(true);
    initExtentValidators();
    // The signal is textEdited, which fires for the user's typing but not for setText or clear.
    // With textChanged, updateExtentUI would call back into updateExtent while the fields are half
    // filled.
    for (QLineEdit* field : {m_ui->m_leMinX, m_ui->m_leMinY, m_ui->m_leMaxX, m_ui->m_leMaxY})
        connect(field, &QLineEdit::textEdited, this, &CityExtentWidget::updateExtent);
    connect(m_ui->m_chbUsePolygon, &QCheckBox::toggled, this, &CityExtentWidget::updateExtent);
    connect(m_ui->m_chbUsePolygon, &QCheckBox::toggled, m_ui->m_frameExtent, &QWidget::setDisabled);
    connect(m_ui->m_pbFileName, &QPushButton::released, this, &CityExtentWidget::chooseFile);
}

CityExtentWidget::~CityExtentWidget() = default;

BBox<2, double> CityExtentWidget::extent() const {
    if (m_extent.isValid() && m_polygon.isValid() && m_ui->m_chbUsePolygon->isChecked())
        return m_polygon;
    return m_extent;
}

// The box is taken without a check against the system's boundary and without emitting
// extentChanged, since the caller already knows of the change. An invalid box clears the fields.
void CityExtentWidget::setExtent(const BBox<2, double>& extent) {
    m_extent = extent;
    updateExtentUI();
}

std::shared_ptr<SRSCoordSys> CityExtentWidget::coordSys() const {
    return m_coordSys;
}

// Changes the system and carries the current box over to it, so that the box goes on describing
// the same area on the ground. The conversion needs both the old and the new system and a valid
// box.
void CityExtentWidget::setCoordSys(const std::shared_ptr<SRSCoordSys>& system) {
    if (system == m_coordSys)
        return;
    if (m_coordSys && system && m_extent.isValid())
        if (const auto transform = SRSTransform::Create(m_coordSys, system))
            transform->Transform(m_extent);
    m_coordSys = system;
    // The validators come first because this call also sets m_precision, which updateExtentUI uses
    // to format the numbers.
    initExtentValidators();
    updateExtentUI();
}

// Judges the text of the fields and not m_extent, so a caller can tell an untouched form from one
// whose numbers make no valid box.
bool CityExtentWidget::isEmpty() const {
    return m_ui->m_leMinX->text().isEmpty() && m_ui->m_leMinY->text().isEmpty() &&
           m_ui->m_leMaxX->text().isEmpty() && m_ui->m_leMaxY->text().isEmpty();
}

bool CityExtentWidget::allowLoadingFromFile() const {
    return m_ui->m_pbFileName->isVisible();
}

void CityExtentWidget::setAllowLoadingFromFile(bool allow) {
    m_ui->m_pbFileName->setVisible(allow);
    m_ui->m_chbUsePolygon->setVisible(false);
    if (!m_ui->m_pbFileName->isVisible() && !m_ui->m_chbUsePolygon->isVisible())
        m_ui->line->setVisible(false);
    resize(minimumSize());
}

// With a system, typed numbers are bounded by its area and its number of decimals. The x fields
// share one validator and the y fields another, as the limits differ by axis. Without a system a
// single validator takes the whole range of a double.
void CityExtentWidget::initExtentValidators() {
    if (m_coordSys) {
        m_precision = m_coordSys->GetPrecision(-2);
        const BBox<2, double> boundary = m_coordSys->GetBoundary();
        auto* xs = new StandardDoubleValidator(boundary.minimum()[0], boundary.maximum()[0],
                                               m_precision, this);
        auto* ys = new StandardDoubleValidator(boundary.minimum()[1], boundary.maximum()[1],
                                               m_precision, this);
        m_ui->m_leMinX->setValidator(xs);
        m_ui->m_leMaxX->setValidator(xs);
        m_ui->m_leMinY->setValidator(ys);
        m_ui->m_leMaxY->setValidator(ys);
        return;
    }
    const double largest = std::numeric_limits<double>::max();
    auto* any = new StandardDoubleValidator(-largest, largest, 15, this);
    for (QLineEdit* field : {m_ui->m_leMinX, m_ui->m_leMinY, m_ui->m_leMaxX, m_ui->m_leMaxY})
        field->setValidator(any);
}

// The fields are cleared first, so an invalid box leaves them empty instead of showing the
// previous numbers.
void CityExtentWidget::updateExtentUI() {
    for (QLineEdit* field : {m_ui->m_leMinX, m_ui->m_leMinY, m_ui->m_leMaxX, m_ui->m_leMaxY})
        field->clear();
    if (!m_extent.isValid())
        return;
    m_ui->m_leMinX->setText(Fixed(m_extent.minimum()[0], m_precision));
    m_ui->m_leMinY->setText(Fixed(m_extent.minimum()[1], m_precision));
    m_ui->m_leMaxX->setText(Fixed(m_extent.maximum()[0], m_precision));
    m_ui->m_leMaxY->setText(Fixed(m_extent.maximum()[1], m_precision));
}

// Reads all four fields on each edit. Fields that were not touched come back as displayed, rounded
// to m_precision, so after an edit m_extent no longer has the finer digits it got from a file or a
// caller.
void CityExtentWidget::updateExtent() {
    const double minX = FieldValue(m_ui->m_leMinX);
    const double minY = FieldValue(m_ui->m_leMinY);
    const double maxX = FieldValue(m_ui->m_leMaxX);
    const double maxY = FieldValue(m_ui->m_leMaxY);
    // Both sides must be longer than zero. Four empty fields read as 0, and 0 > 0 fails, so a
    // cleared form ends in the invalid box below.
    if (maxX > minX && maxY > minY) {
        m_extent = BBox<2, double>(Vec<2, double>(minX, minY), Vec<2, double>(maxX, maxY));
        // Without a system there is no valid area to hold the box against: the box is taken
        // as typed, as the validators without a system take any number.
        if (!m_coordSys || Within(m_coordSys->GetBoundary(), m_extent)) {
            emit extentChanged();
            return;
        }
    }
    // A box that is inverted, flat or outside the boundary is replaced by an invalid one, and the
    // signal is still sent so that listeners learn that the earlier extent is gone. The typed text
    // stays for the user to correct.
    m_extent = BBox<2, double>();
    emit extentChanged();
}

void CityExtentWidget::chooseFile() {
    // Being static, the filter is built at the first call and then reused.
    static const QString filter = FileExtensionRegistry::QtNameFilter(
        FileExtensionRegistry::Extensions(FileExtensionRegistry::CatTerrainSurface) |
            FileExtensionRegistry::DB | FileExtensionRegistry::SDF | FileExtensionRegistry::SQLITE |
            FileExtensionRegistry::SHP,
        tr("Supported Extent Files"));
    OrvApplication* app = OrvApplication::Instance();
    const QString folder = app ? app->GetUserDataSourcePath() : QString();
    const QString path = QString::fromStdWString(UiPrompt::OpenFileName(
        tr("Select Data File").toStdWString(), folder.toStdWString(), filter.toStdWString(), this));
    if (path.isEmpty())
        return;
    bool loaded = false;
    try {
        loaded = updateExtentFromFile(path);
    } catch (const std::exception&) {
        // A source that breaks off while it is read yields no extent: the user is told as for
        // any file that gives none, and the fields keep what they show.
        loaded = false;
    }
    if (loaded) {
        updateExtentUI();
        emit extentChanged();
        return;
    }
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = tr("Error Reading File").toStdWString();
    box.text = tr("Failed to retrieve an extent from the chosen file.").toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = this;
    UiPrompt::Ask(box);
}

// Reads the extent of a file into local boxes, converts them to the widget's system and stores
// them as the last step. It returns false when no extent was found or the user gave no coordinate
// system, and throws when reading the features fails.
bool CityExtentWidget::updateExtentFromFile(const QString& path) {
    BBox<2, double> box;
    BBox<2, double> polygon;
    std::shared_ptr<SRSCoordSys> system;
    const FileExtensionRegistry::FileExts terrain =
        FileExtensionRegistry::Extensions(FileExtensionRegistry::CatTerrainSurface);
    const FileExtensionRegistry::FileExt kind = FileExtensionRegistry::Extension(path);
    // Terrain formats are opened as rasters and everything else is tried as a database. A kind of
    // 0 always goes the second way.
    if (kind != 0 && terrain.testFlag(kind)) {
        const auto raster = IRasterData::Open(QFileInfo(path).absoluteFilePath().toStdWString());
        if (raster) {
            const Vec<2, std::int64_t> size = raster->getSize();
            // The corners are cell positions, from (0, 0) to the raster's size, and the
            // geotransform turns them into coordinates.
            box = RasterUtils::BBox(raster->getGeoTransform(),
                                    BBox<2, std::int64_t>(Vec<2, std::int64_t>(0, 0), size));
            if (box.isValid())
                system = SRSCoordSys::Create(raster->getCoordinateSystem());
        }
    } else {
        fdo::DbHandle db(fdo::DbPool::GetConnection(path.toStdWString().c_str()));
        if (!db)
            return false;
        if (db->Count() > 0) {
            // The extent comes from the first table; further tables in the file are not read.
            fdo::Table* table = (*static_cast<fdo::Database*>(db))[0];
            const fdo::TableDef& def = *table->Def();
            try {
                Progress progress(L"Retrieving extent from file...",
                                  table->GetRowCount(nullptr, false), Progress::AllowCancel, true);
                GeometryBuffer geometry(8, FdoDimensionality_XY, true);
                table->Query();
                while (const fdo::Row* row = table->Next()) {
                    if (!progress.updateValue(row->ID()))
                        break;
                    if (row->GeomLen() <= 0)
                        continue;
                    // One buffer serves all rows, so it is reset before the next geometry is
                    // loaded.
                    geometry.Reset(FdoDimensionality_XY, true);
                    if (!geometry.LoadFromAgf(row->Geom(), static_cast<unsigned>(row->GeomLen())))
                        continue;
                    const BBox<2, double> bounds = geometry.GetBBox2d();
                    // The box grows with each readable geometry, while polygon keeps the bounds of
                    // the first polygonal one. For a point followed by polygons A and B, box
                    // covers all three and polygon covers A.
                    box.extend(bounds);
                    if (!polygon.isValid() &&
                        (geometry.geom_type() == kPolygon || geometry.geom_type() == kMultiPolygon))
                        polygon = bounds;
                }
                // The loop also ends when Next returns no row because of an error, so the state of
                // the query has to be asked for. The query and the progress display are closed
                // before the error is thrown.
                const bool failed = table->QueryFailed();
                table->EndQuery();
                progress.finish();
                if (failed)
                    throw std::runtime_error(FetchErrorText);
            } catch (const std::runtime_error&) {
                throw;
            } catch (...) {
                // Whatever else was thrown is turned into a runtime_error, because the handler in
                // chooseFile takes std::exception and would let an exception of an unrelated type
                // through.
                table->EndQuery();
                throw std::runtime_error(FetchErrorText);
            }
            if (def.HasGeom()) {
                const fdo::CoordSys* srs = def.Geom().SRS();
                // A missing or empty WKT leaves system null, which leads to the picker below.
                if (srs && srs->Wkt() && *srs->Wkt())
                    system = SRSCoordSys::Create(srs->Wkt());
            }
        }
    }
    if (!box.isValid())
        return false;
    // Numbers without a coordinate system cannot be placed, so the user is asked for one.
    // Dismissing the picker returns false and leaves the widget's extent as it was.
    if (!system) {
        CSPickerWidget picker(this, false);
        UiPrompt::Dialog request;
        request.widget = &picker;
        request.className = "orv::CSPickerWidget";
        if (UiPrompt::Current()->dialog(request) == 0)
            return false;
        system = SRSCoordSys::Create(picker.currentCS().toStdWString());
    }
    if (system != m_coordSys) {
        if (const auto transform = SRSTransform::Create(system, m_coordSys)) {
            transform->Transform(box);
            if (polygon.isValid())
                transform->Transform(polygon);
        }
    }
    // The members are set after the last point that can fail, so a failed load keeps the previous
    // extent.
    m_extent = box;
    m_polygon = polygon;
    return true;
}

} // namespace orv
