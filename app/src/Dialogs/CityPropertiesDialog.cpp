/*
 * Edits a model's properties through a form that is loaded by Reset and written back by
 * SaveProperties. Edits only enable the Save and Reset buttons, and the enabled Save button is
 * also what tells closeEvent that something is unsaved. The extent passes through two coordinate
 * systems: the model stores it in its own, the form shows it in the user's. The extent and time
 * remembered at opening are compared at closing to decide whether regeneration is needed, so
 * several saves in one session count as one change.
 */
#include "Dialogs/CityPropertiesDialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Dialogs/GenerationTimeWidget.h"
#include "Dialogs/NewCityDialog.h"
#include "svcore/BBox.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/Database.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "ui_CityPropertiesDialog.h"
#include "ui_GenerationTimeWidget.h"

namespace orv {

namespace {

// Used both for showing the tile size and for reading it back, so the two conversions match.
// Without an application object it is metres.
Unit DisplayLengthUnit() {
    const OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetLengthUnit() : Meters;
}

// Boxes are equal when all four values are, or when neither is a box at all.
bool SameExtent(const BBox<2, double>& a, const BBox<2, double>& b) {
    if (!a.isValid() && !b.isValid())
        return true;
    return a.minimum()[0] == b.minimum()[0] && a.minimum()[1] == b.minimum()[1] &&
           a.maximum()[0] == b.maximum()[0] && a.maximum()[1] == b.maximum()[1];
}

} // namespace

// The two values taken at opening are never updated, not even by a save, since closing compares
// against them.
struct CityPropertiesDialog::Private {
    std::shared_ptr<ModelCity> model;
    Ui_CityPreferencesDialog form;
    BBox<2, double> extentAtOpening;
    FdoDateTime timeAtOpening;

    // Null when the model has no database or the database has no coordinate system; callers must
    // allow for both.
    std::shared_ptr<SRSCoordSys> modelCoordSys() const {
        const auto& db = model->Db();
        return db ? db->GetCoordinateSystem() : nullptr;
    }
};

CityPropertiesDialog::CityPropertiesDialog(const std::shared_ptr<ModelCity>& model, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>()) {
    d->model = model;
    // Read with the same argument as in closeEvent, so that like is compared with like.
    d->extentAtOpening = model->getExtent(true);
    d->timeAtOpening = model->getGenerationTime();
    m_extentEdited = false;
    m_regenerationNeeded = false;
    d->form.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Ui_CityPreferencesDialog& f = d->form;
    // The signals are connected before Reset fills the form. Filling may therefore mark changes as
    // pending, which Reset undoes at its end.
    connect(f.m_pbSave, &QPushButton::clicked, this, &CityPropertiesDialog::Save);
    connect(f.m_pbReset, &QPushButton::clicked, this, &CityPropertiesDialog::Reset);
    connect(f.m_pbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(f.m_teDescription, &QPlainTextEdit::textChanged, this,
            &CityPropertiesDialog::PropertiesChanged);
    connect(f.m_leUCS, &CSLineEdit::coordSysChanged, this, &CityPropertiesDialog::UserCSChanged);
    connect(f.m_gbGenerationTime, &GenerationTimeWidget::dateTimeChanged, this,
            &CityPropertiesDialog::PropertiesChanged);
    connect(f.m_maxTileSize, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &CityPropertiesDialog::PropertiesChanged);
    connect(f.m_gbExtent, &CityExtentWidget::extentChanged, this,
            &CityPropertiesDialog::ExtentChanged);
    Reset();
}

CityPropertiesDialog::~CityPropertiesDialog() = default;

bool CityPropertiesDialog::IsRegenerationNeeded() const {
    return m_regenerationNeeded;
}

// Both buttons change together. closeEvent reads the state of the Save button, so enabling it
// elsewhere would also bring up the question about unsaved changes.
void CityPropertiesDialog::SetChangesPending(bool pending) {
    d->form.m_pbReset->setEnabled(pending);
    d->form.m_pbSave->setEnabled(pending);
}

void CityPropertiesDialog::PropertiesChanged() {
    SetChangesPending(true);
}

void CityPropertiesDialog::CityNameChanged(const QString&) {
    SetChangesPending(true);
}

void CityPropertiesDialog::UserCSChanged() {
    SetChangesPending(true);
    d->form.m_gbExtent->setCoordSys(d->form.m_leUCS->coordSys());
}

void CityPropertiesDialog::ExtentChanged() {
    SetChangesPending(true);
    // Only this flag makes SaveProperties write the extent.
    m_extentEdited = true;
}

// Reloads the whole form from the model and drops unsaved edits. The order matters: the extent is
// set under the model's system before the user's is applied, and the flags are cleared only after
// the widgets have been filled.
void CityPropertiesDialog::Reset() {
    Ui_CityPreferencesDialog& f = d->form;
    m_regenerationNeeded = false;
    f.m_labelCityName->setText(d->model->GetName());
    f.m_teDescription->setPlainText(d->model->GetDescription());
    const std::shared_ptr<SRSCoordSys> modelCs = d->modelCoordSys();
    if (modelCs)
        f.m_labelCoordSysCity->setText(
            QStringLiteral("%1 (%2)").arg(QString::fromStdWString(modelCs->GetCode()),
                                          QString::fromStdWString(modelCs->GetDescription())));
    else
        f.m_labelCoordSysCity->setText(tr("N/A"));
    const std::shared_ptr<SRSCoordSys> userCs = d->model->getUserCS();
    f.m_leUCS->setCoordSys(userCs);
    // Without a model system a user system cannot be entered, and Validate skips its checks to
    // match.
    f.m_leUCS->setEnabled(modelCs != nullptr);
    // The extent is stored in the model's system and shown in the user's: the widget converts
    // what it holds when its system changes.
    f.m_gbExtent->setCoordSys(modelCs);
    const BBox<2, double> extent = d->model->getExtent(false);
    if (extent.isValid())
        f.m_gbExtent->setExtent(extent);
    f.m_gbExtent->setCoordSys(userCs);
    // Cleared after the extent widget has been filled, so that a signal raised by the filling does
    // not pass for an edit by the user.
    m_extentEdited = false;
    LoadGenerationTime(d->model->hasGenerationTime());
    const Unit unit = DisplayLengthUnit();
    // The decimals come first because the spin box rounds a value to the decimals in force: with
    // two of them 0.3048 would be held as 0.30.
    f.m_maxTileSize->setDecimals(UnitConverter::Precision(unit, Meters));
    f.m_maxTileSize->setValue(UnitConverter::MetersToUnit(unit, d->model->getMaxTileSize()));
    // Comes after all the setters, whose change signals enable the buttons.
    SetChangesPending(false);
    f.m_teDescription->setFocus();
}

void CityPropertiesDialog::LoadGenerationTime(bool enable) {
    d->form.m_gbGenerationTime->setState(enable, fdo2qtDateTime(d->model->getGenerationTime()));
}

// Checks the form without touching the model. The first failure is reported and ends the check;
// the extent outside the user system's boundary is only a question, which the user may answer with
// Yes.
bool CityPropertiesDialog::Validate() {
    Ui_CityPreferencesDialog& f = d->form;
    auto inform = [this](const QString& title, const QString& text) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Information;
        box.title = title.toStdWString();
        box.text = text.toStdWString();
        box.buttons = UiPrompt::Close;
        box.parent = this;
        UiPrompt::Ask(box);
    };
    const std::shared_ptr<SRSCoordSys> modelCs = d->modelCoordSys();
    // Without a model system there is nothing to hold the user system or the extent against.
    if (modelCs) {
        if (!f.m_leUCS->isValidCoordSys()) {
            inform(tr("Invalid Coordinate System"),
                   tr("Please enter a valid coordinate system: a code such as LL84 or its WKT."));
            return false;
        }
        // An empty extent is allowed and skips all the extent checks.
        if (!f.m_gbExtent->isEmpty()) {
            const BBox<2, double> extent = f.m_gbExtent->extent();
            if (!extent.isValid()) {
                inform(tr("Invalid Extent"), tr("Please enter a valid extent for the model."));
                return false;
            }
            const std::shared_ptr<SRSCoordSys> shownCs = f.m_gbExtent->coordSys();
            // The conversion works on a copy, because the boundary check below needs the extent in
            // the system it is shown in.
            BBox<2, double> inModel = extent;
            if (shownCs != modelCs)
                if (const auto transform = SRSTransform::Create(shownCs, modelCs))
                    transform->Transform(inModel);
            if (!checkModelExtent(this, modelCs, inModel))
                return false;
            if (shownCs) {
                const BBox<2, double> area = shownCs->GetBoundary();
                bool meets = true;
                // The boxes miss each other as soon as they are apart on one axis. With an area of
                // 0 to 10, an extent of 10 to 20 still meets it at the edge, while 11 to 20 does
                // not, since 11 is greater than 10.
                for (int axis = 0; axis < 2; ++axis)
                    if (area.minimum()[axis] > extent.maximum()[axis] ||
                        extent.minimum()[axis] > area.maximum()[axis])
                        meets = false;
                if (!meets) {
                    UiPrompt::Message question;
                    question.icon = UiPrompt::Icon::Question;
                    question.title = tr("Invalid Extent").toStdWString();
                    question.text =
                        tr("The given extent does not intersect the defined boundaries of the "
                           "user coordinate system.\n\n Do you want to continue anyway?")
                            .toStdWString();
                    question.buttons = UiPrompt::Yes | UiPrompt::No;
                    question.parent = this;
                    // A box closed without an answer counts as No, as the toolkit's box does.
                    if (UiPrompt::Ask(question) != UiPrompt::Yes)
                        return false;
                }
            }
        }
    }
    // The time is checked only while it is in use, with or without a model system.
    if (f.m_gbGenerationTime->isTimeUsed() &&
        !f.m_gbGenerationTime->form()->m_dteTime->dateTime().isValid()) {
        inform(tr("Invalid Generation Time"),
               tr("Please enter a valid generation time for the model or disable it."));
        return false;
    }
    return true;
}

// Compares with the time at opening, not with the model's present one, so a change that has been
// saved still counts when the dialog closes.
bool CityPropertiesDialog::GenerationTimeChanged() const {
    return d->form.m_gbGenerationTime->dateTime() != fdo2qtDateTime(d->timeAtOpening);
}

void CityPropertiesDialog::Save() {
    // The result can be dropped: after a failure the buttons stay enabled, and the user can
    // correct the input and save again.
    SaveProperties();
}

bool CityPropertiesDialog::SaveProperties() {
    if (!Validate())
        return false;
    // Asked before the first write, so drawing back leaves the model wholly unchanged.
    if (GenerationTimeChanged()) {
        UiPrompt::Message question;
        question.icon = UiPrompt::Icon::Question;
        question.title = tr("Generation Time Changed").toStdWString();
        question.text = tr("You have changed the generation time, which will trigger a complete "
                           "regeneration of the model. Do you want to proceed?")
                            .toStdWString();
        question.buttons = UiPrompt::Yes | UiPrompt::No;
        question.parent = this;
        if (UiPrompt::Ask(question) != UiPrompt::Yes)
            return false;
    }
    Ui_CityPreferencesDialog& f = d->form;
    d->model->SetDescription(f.m_teDescription->toPlainText());
    d->model->setUserCS(f.m_leUCS->coordSys());
    // An extent nobody edited is not written back, as converting it to the user's system and back
    // could alter its last digits.
    if (m_extentEdited) {
        // The widget holds the extent in its own system, the model wants its own. An invalid box,
        // as from empty fields, is stored without conversion.
        BBox<2, double> extent = f.m_gbExtent->extent();
        if (extent.isValid())
            if (const auto transform =
                    SRSTransform::Create(f.m_gbExtent->coordSys(), d->modelCoordSys()))
                transform->Transform(extent);
        d->model->setExtent(extent);
    }
    // A time that is switched off is stored as a default FdoDateTime.
    d->model->setGenerationTime(f.m_gbGenerationTime->isTimeUsed()
                                    ? qt2fdoDateTime(f.m_gbGenerationTime->dateTime())
                                    : FdoDateTime());
    d->model->setMaxTileSize(
        UnitConverter::UnitToMeters(DisplayLengthUnit(), f.m_maxTileSize->value()));
    SetChangesPending(false);
    return true;
}

// Yes saves, No discards, and Cancel or a closed box keeps the dialog open. Only an accepted close
// reaches the comparison at the end.
void CityPropertiesDialog::closeEvent(QCloseEvent* event) {
    if (d->form.m_pbSave->isEnabled()) {
        UiPrompt::Message question;
        question.icon = UiPrompt::Icon::Question;
        question.title = tr("Unsaved Changes").toStdWString();
        question.text =
            tr("There are unsaved changes to the properties.\n\nDo you want to save them?")
                .toStdWString();
        question.buttons = UiPrompt::Yes | UiPrompt::No | UiPrompt::Cancel;
        question.parent = this;
        const std::uint32_t answer = UiPrompt::Ask(question);
        if (answer == UiPrompt::Yes) {
            // Input that could not be saved stays in the dialog rather than being lost.
            if (!SaveProperties()) {
                event->ignore();
                return;
            }
        } else if (answer == UiPrompt::No) {
            // Puts the model's values back into the form, so that the comparison below does not
            // see an abandoned time.
            Reset();
        } else {
            event->ignore();
            return;
        }
    }
    event->accept();
    // The time is read from the form and the extent from the model. An extent of 0 to 10 at
    // opening that was saved as 0 to 20 asks for regeneration; saved back to 0 to 10 before
    // closing, it does not.
    if (!GenerationTimeChanged() && SameExtent(d->model->getExtent(true), d->extentAtOpening))
        return;
    m_regenerationNeeded = true;
}

} // namespace orv
