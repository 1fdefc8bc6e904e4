/*
 * Runs the form for a new model and accepts it only after a chain of checks. Edits to the folder
 * and name fields switch the OK button; its click goes to CheckValues, which stops at the first
 * failing check with a message and leaves the dialog open. The coordinate system field feeds the
 * extent group, so the two have to stay in step. checkModelExtent does the geographic part and
 * stands outside the class, so it works with any parent widget. When an existing model is
 * replaced, it is closed first if it is the active one, and acceptance then depends on the
 * deletion.
 */
#include "Dialogs/NewCityDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/wexception.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/CityDirectory.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "ui_NewCityDialog.h"

namespace orv {

namespace {

constexpr unsigned kRecentModels = 5;

// The messages of the extent check belong to the model properties dialog's catalogue.
QString ExtentText(const char* text) {
    return QCoreApplication::translate("orv::CityPropertiesDialog", text);
}

void InformExtent(QWidget* parent, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = ExtentText("Invalid Extent").toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Close;
    box.parent = parent;
    UiPrompt::Ask(box);
}

// Keeps the wait cursor up while an old model is deleted, whatever way the deletion ends.
class NewCityWaitCursor {
public:
    NewCityWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~NewCityWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor twice for one override and break the pairing on Qt's cursor
    // stack.
    NewCityWaitCursor(const NewCityWaitCursor&) = delete;
    NewCityWaitCursor& operator=(const NewCityWaitCursor&) = delete;
};

} // namespace

// Goes from the cheap test to the costly one: overlap with the system's boundary, a fitting UTM
// zone, then a real transform both ways. With no coordinate system there is nothing to test
// against and the extent passes, so CheckValues tests the system before calling.
bool checkModelExtent(QWidget* parent, const std::shared_ptr<SRSCoordSys>& coordSys,
                      const BBox<2, double>& extent) {
    if (!coordSys)
        return true;
    const BBox<2, double> boundary = coordSys->GetBoundary();
    for (int axis = 0; axis < 2; ++axis) {
        // Two boxes miss each other as soon as one axis has a gap. The comparisons are strict, so
        // touching edges count as meeting: with a boundary maximum of 180, an extent starting at
        // 180 passes and one starting at 190 is refused.
        if (boundary.minimum()[axis] > extent.maximum()[axis] ||
            extent.minimum()[axis] > boundary.maximum()[axis]) {
            InformExtent(parent, ExtentText("The given extent does not intersect the defined "
                                            "boundaries of the model coordinate system."));
            return false;
        }
    }
    const std::shared_ptr<SRSCoordSys> utm = coordSys->GetBestFittingUTM84Projection(extent);
    if (!utm) {
        InformExtent(parent, ExtentText("The given extent cannot be mapped to an UTM projection. "
                                        "Larger extents are not supported."));
        return false;
    }
    const QString notTransformed =
        ExtentText("Model extent could not be transformed from model coordinate system to an "
                   "UTM-SRS and vice versa. This problem usually indicates that the specified "
                   "extent is too large.");
    try {
        const auto there = SRSTransform::Create(coordSys, utm);
        const auto back = SRSTransform::Create(utm, coordSys);
        if (there && back) {
            // A corner the library cannot take into the zone or back fails the transform
            // without throwing; such an extent cannot hold a model either.
            BBox<2, double> copy = extent;
            // The second call takes the box as the first one left it, while the caller's extent
            // stays untouched. The way back is not tried once the way there has failed.
            if (!there->Transform(copy) || !back->Transform(copy)) {
                InformExtent(parent, notTransformed);
                return false;
            }
        }
    } catch (const wexception&) {
        InformExtent(parent, notTransformed);
        return false;
    }
    return true;
}

NewCityDialog::NewCityDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_NewCityDialogClass>()) {
    m_ui->setupUi(this);
    m_ui->okButton->setEnabled(false);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // OK accepts only through the checks.
    disconnect(m_ui->okButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_ui->okButton, &QPushButton::clicked, this, &NewCityDialog::CheckValues);
    // The checkbox switches the group only when it is toggled, so the starting state is set by
    // hand.
    m_ui->groupBoxCityExtent->setEnabled(false);
    // coordSysChanged is connected only further down, but SetCoordSysWkt hands the system to the
    // extent group itself.
    SetCoordSysWkt(QStringLiteral("LL84"));
    connect(m_ui->toolButtonCityURI, &QToolButton::clicked, this, &NewCityDialog::ShowURIPicker);
    connect(m_ui->toolButtonSchemaTemplateURI, &QToolButton::clicked, this,
            &NewCityDialog::ShowSchemaTemplateURIPicker);
    connect(m_ui->lineEditDataURI, &QLineEdit::textChanged, this, &NewCityDialog::EnableOkButton);
    connect(m_ui->lineEditCityName, &QLineEdit::textChanged, this, &NewCityDialog::EnableOkButton);
    connect(m_ui->lineEditCS, &CSLineEdit::coordSysChanged, this, &NewCityDialog::UpdateCoordSys);
    connect(m_ui->checkBoxExtent, &QCheckBox::toggled, m_ui->groupBoxCityExtent,
            &QWidget::setEnabled);
    m_ui->lineEditCityName->setFocus();
}

NewCityDialog::~NewCityDialog() = default;

QString NewCityDialog::GetDataURI() const {
    return m_ui->lineEditDataURI->text();
}

void NewCityDialog::SetDataURI(const QString& uri) {
    m_ui->lineEditDataURI->setText(uri);
}

QString NewCityDialog::GetCityName() const {
    return m_ui->lineEditCityName->text();
}

void NewCityDialog::SetCityName(const QString& name) {
    m_ui->lineEditCityName->setText(name);
}

QString NewCityDialog::GetCityDescription() const {
    return m_ui->textEditCityDescription->toPlainText();
}

void NewCityDialog::SetCityDescription(const QString& description) {
    m_ui->textEditCityDescription->setPlainText(description);
}

QString NewCityDialog::GetSchemaTemplateURI() const {
    return m_ui->lineEditSchemaTemplateURI->text();
}

void NewCityDialog::SetSchemaTemplateURI(const QString& uri) {
    m_ui->lineEditSchemaTemplateURI->setText(uri);
}

QString NewCityDialog::GetCoordSysWkt() const {
    return m_ui->lineEditCS->coordSysWkt();
}

// Pushes the system on to the extent group directly instead of counting on the field's signal. The
// group gets what the field made of the text, not the text itself.
void NewCityDialog::SetCoordSysWkt(const QString& wkt) {
    m_ui->lineEditCS->setCoordSysWkt(wkt);
    m_ui->groupBoxCityExtent->setCoordSys(m_ui->lineEditCS->coordSys());
}

BBox<2, double> NewCityDialog::GetCityExtent() const {
    // An unticked box gives a default extent even if numbers are still in the group, so callers
    // should test isValid before using the result.
    if (!m_ui->checkBoxExtent->isChecked())
        return BBox<2, double>();
    return m_ui->groupBoxCityExtent->extent();
}

void NewCityDialog::SetCityExtent(const BBox<2, double>& extent) {
    m_ui->groupBoxCityExtent->setExtent(extent);
    // An invalid extent unticks the box; when the tick changes, toggled also switches the group.
    m_ui->checkBoxExtent->setChecked(extent.isValid());
}

void NewCityDialog::ShowURIPicker() {
    const std::wstring chosen = UiPrompt::FolderName(tr("Select Data URI").toStdWString(),
                                                     GetDataURI().toStdWString(), this);
    if (!chosen.empty())
        SetDataURI(QString::fromStdWString(chosen));
}

void NewCityDialog::ShowSchemaTemplateURIPicker() {
    const QString filter =
        tr("Schema Template Files (*.%1)").arg(QString::fromWCharArray(SchemaInfo::SchemaExt));
    const std::wstring chosen =
        UiPrompt::OpenFileName(tr("Select Schema Template File").toStdWString(), std::wstring(),
                               filter.toStdWString(), this);
    if (!chosen.empty())
        SetSchemaTemplateURI(QString::fromStdWString(chosen));
}

void NewCityDialog::UpdateCoordSys() {
    m_ui->groupBoxCityExtent->setCoordSys(m_ui->lineEditCS->coordSys());
}

// Serves both text fields, so it ignores its argument and looks at both. It only tests for text: a
// folder that does not exist still enables OK and is refused in CheckValues.
void NewCityDialog::EnableOkButton(const QString&) {
    m_ui->okButton->setEnabled(!m_ui->lineEditDataURI->text().isEmpty() &&
                               !m_ui->lineEditCityName->text().isEmpty());
}

void NewCityDialog::Inform(const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Close;
    box.parent = this;
    UiPrompt::Ask(box);
}

// The order matters: the name is validated before a path is built from it, the system before the
// extent is measured against it, and nothing is closed or deleted until the checks have passed and
// the user has answered Yes. A failed check returns without accepting, so the entries stay for
// correction.
void NewCityDialog::CheckValues() {
    const QString folder = GetDataURI();
    if (!File::IsDir(folder.toStdWString())) {
        Inform(tr("Invalid Data URI"),
               tr("Please enter a valid path to an existing data directory."));
        return;
    }
    const QString name = GetCityName();
    QString reason;
    if (!ModelCity::ValidateCityName(name, reason)) {
        Inform(tr("Invalid Model Name"),
               tr("Please enter a valid model name.") + QLatin1Char('\n') + reason);
        return;
    }
    if (!m_ui->lineEditCS->isValidCoordSys()) {
        Inform(tr("Invalid Coordinate System"),
               tr("Please enter a valid coordinate system: a code such as LL84 or its WKT."));
        return;
    }
    if (m_ui->checkBoxExtent->isChecked()) {
        const BBox<2, double> extent = m_ui->groupBoxCityExtent->extent();
        if (!extent.isValid()) {
            Inform(tr("Invalid Extent"), tr("Please enter a valid extent for the model."));
            return;
        }
        // No message here, because checkModelExtent has already told the user why.
        if (!checkModelExtent(this, m_ui->lineEditCS->coordSys(), extent))
            return;
    }
    const QString schema = GetSchemaTemplateURI();
    if (!schema.isEmpty() && !QFile::exists(schema)) {
        Inform(tr("Invalid Schema Template URI"),
               tr("Please select a schema template file or leave this entry empty for default "
                  "schema."));
        return;
    }
    const CityDirectory directory(folder);
    const QString target = directory.cityPath(name);
    if (!File::Exists(target.toStdWString())) {
        accept();
        return;
    }
    OrvApplication* app = OrvApplication::Instance();
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = app ? app->GetName().toStdWString() : std::wstring();
    question.text =
        tr("%1 already exists.<br>Do you want to replace it?").arg(target).toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.parent = this;
    // A box closed without an answer counts as No, as the toolkit's own box answers then.
    if (UiPrompt::Ask(question) != UiPrompt::Yes)
        return;
    // Stays false if the document refuses to close or the deletion fails, and the dialog then
    // remains open.
    bool deleted = false;
    {
        // The inner block ends the wait cursor before accept runs.
        const NewCityWaitCursor wait;
        // Only the open model whose database is the very file being replaced is closed; an
        // open model of the same name in another folder is left alone.
        OrvDocument* active = app ? app->ActiveDocument() : nullptr;
        const std::shared_ptr<ModelCity> open = active ? active->City() : nullptr;
        // Canonical paths resolve links and relative parts, so two spellings of one file compare
        // equal. For a file that does not exist the result is empty; the isEmpty test keeps two
        // such empty paths from matching and closing an unrelated document.
        const QString replaced = QFileInfo(target).canonicalFilePath();
        // Starts true, so the deletion goes ahead when no matching model is open.
        bool closed = true;
        if (open && !replaced.isEmpty() &&
            QFileInfo(open->GetCityUri()).canonicalFilePath() == replaced) {
            // Taken before closing, so the recent list gets the path whatever closing does to the
            // model. app cannot be null here, since open was reached through it.
            const QString uri = open->GetCityUri();
            // A document that refuses to close keeps its database and its recent-list entry:
            // nothing is deleted under it.
            closed = app->CloseDocument(active);
            if (closed)
                app->UpdateMRUList(QStringLiteral("Mru.Cities"), uri, kRecentModels, true);
        }
        deleted = closed && directory.deleteCity(name);
    }
    if (deleted)
        accept();
}

} // namespace orv
