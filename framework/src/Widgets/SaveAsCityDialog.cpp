/*
 * Lets the user choose a name, description and folder for saving a model, and shows the models
 * already found in that folder. Nothing here writes the model: the dialog only closes as accepted
 * once the entries have passed their checks, and the accessors then hold the result. A change of
 * the location text empties the list, while RefreshCityList fills it again when the dialog is
 * shown, when editing ends or after the folder picker. OK leads through ValidateOnAccept to
 * ValidateParams and then to a question about disk space.
 */
#include "svframework/Widgets/SaveAsCityDialog.h"

#include <exception>
#include <string>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QShowEvent>
#include <QTreeWidgetItem>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/CityInfo.h"
#include "svframework/Model/CityDirectory.h"
#include "svframework/Model/ModelCity.h"
#include "ui_SaveAsCityDialog.h"

namespace orv {

SaveAsCityDialog::SaveAsCityDialog(const std::shared_ptr<ModelCity>& model, QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_SaveAsCityDialogClass>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The fields are filled before the location signals are connected, so no slot runs here and
    // the list stays empty until showEvent. Without a model, OK accepts at once, with no checks.
    if (model) {
        m_model = model;
        SetLocation(QFileInfo(model->GetCityUri()).absolutePath());
        SetName(model->GetName());
        SetDescription(model->GetDescription());
        connect(m_ui->okButton, &QPushButton::clicked, this, &SaveAsCityDialog::ValidateOnAccept);
    } else {
        connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    }
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->toolButtonLocation, &QToolButton::clicked, this,
            &SaveAsCityDialog::ShowURIPicker);
    // editingFinished comes on Return or loss of focus, so the folder is not scanned for each
    // typed character.
    connect(m_ui->lineEditLocation, &QLineEdit::editingFinished, this,
            &SaveAsCityDialog::RefreshCityList);
    // Typing emits both textEdited and textChanged, setText only the latter. Clearing an already
    // empty tree a second time changes nothing.
    connect(m_ui->lineEditLocation, &QLineEdit::textEdited, this,
            &SaveAsCityDialog::LocationModified);
    connect(m_ui->lineEditLocation, &QLineEdit::textChanged, this,
            &SaveAsCityDialog::LocationModified);
}

SaveAsCityDialog::~SaveAsCityDialog() = default;

QString SaveAsCityDialog::Name() const {
    return m_ui->lineEditCityName->text().trimmed();
}

QString SaveAsCityDialog::Description() const {
    return m_ui->lineEditCityDescription->text().trimmed();
}

// A relative entry is resolved against the current working directory, so callers get an absolute
// path.
QString SaveAsCityDialog::Location() const {
    return QFileInfo(m_ui->lineEditLocation->text().trimmed()).absoluteFilePath();
}

void SaveAsCityDialog::SetName(const QString& name) {
    m_ui->lineEditCityName->setText(name);
}

void SaveAsCityDialog::SetDescription(const QString& description) {
    m_ui->lineEditCityDescription->setText(description);
}

void SaveAsCityDialog::SetLocation(const QString& location) {
    m_ui->lineEditLocation->setText(location);
}

QString SaveAsCityDialog::Credentials() const {
    return m_credentials;
}

void SaveAsCityDialog::SetCredentials(const QString& credentials) {
    m_credentials = credentials;
}

// Scans on every showing, so models added to the folder while the dialog was hidden appear as
// well.
void SaveAsCityDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RefreshCityList();
}

// Only the rows go, because they no longer belong to the text in the field. m_cities keeps its
// entries until the next RefreshCityList.
void SaveAsCityDialog::LocationModified(const QString&) {
    m_ui->treeWidgetCities->clear();
}

// Rebuilds the tree and m_cities together from the current location. A location that is not an
// existing folder leaves both empty.
void SaveAsCityDialog::RefreshCityList() {
    m_ui->treeWidgetCities->clear();
    m_cities.clear();
    const QString location = Location();
    if (!QFileInfo(location).isDir())
        return;
    try {
        const CityDirectory directory(location);
        if (!directory.checkAndCreateCityDir())
            return;
        QList<QTreeWidgetItem*> rows;
        for (const QString& path : directory.availableCityPaths(m_credentials)) {
            auto info = std::make_shared<CityInfo>();
            // An entry whose information cannot be read is left out, and the scan goes on with the
            // next one.
            if (!CityDirectory::cityInfo(*info, path))
                continue;
            m_cities[path] = info;
            // Stays empty when the model names no coordinate system or SRSCoordSys cannot create
            // it; the row is still shown.
            QString code;
            if (!info->coordinateSystem.empty())
                if (const auto system = SRSCoordSys::Create(info->coordinateSystem))
                    code = QString::fromStdWString(system->GetCode());
            // The first two sides of the extent, to six significant digits: from (1000, 2000) to
            // (2500, 2750.5) gives "1500,750.5", and a side of 1234567 shows as 1.23457e+06.
            const auto size = info->extent.maximum() - info->extent.minimum();
            const QString extents = QStringLiteral("%1,%2").arg(QString::number(size[0], 'g', 6),
                                                                QString::number(size[1], 'g', 6));
            rows.append(new QTreeWidgetItem(QStringList{QString::fromStdWString(info->name),
                                                        QString::fromStdWString(info->description),
                                                        code, extents, path}));
        }
        // The tree owns the rows from here on, and its next clear() deletes them.
        m_ui->treeWidgetCities->insertTopLevelItems(0, rows);
    } catch (const std::exception& e) {
        // Rows and map are emptied together, so a scan that breaks off half way leaves no entries
        // in m_cities without a row.
        m_ui->treeWidgetCities->clear();
        m_cities.clear();
        qDebug() << "ERROR: exception: " << e.what();
    } catch (const std::wstring& e) {
        // A thrown std::wstring is not a std::exception and needs its own handler to get its text
        // into the log.
        m_ui->treeWidgetCities->clear();
        m_cities.clear();
        qDebug() << "ERROR: exception: " << QString::fromStdWString(e);
    } catch (...) {
        // Nothing may escape from here: the scan runs inside showEvent and slots, and Qt does not
        // support exceptions passing through its event handling.
        m_ui->treeWidgetCities->clear();
        m_cities.clear();
        qDebug() << "Error: SaveAsCityDialog - Unable to load City information from CityDirectory.";
    }
}

void SaveAsCityDialog::ShowURIPicker() {
    const std::wstring chosen =
        UiPrompt::FolderName(tr("Select Location").toStdWString(), Location().toStdWString(), this);
    if (chosen.empty())
        return;
    // setText emits textChanged, which clears the list, but not editingFinished, so the refresh
    // has to be called by hand.
    SetLocation(QString::fromStdWString(chosen));
    RefreshCityList();
}

// Fills the message only when it returns false. The folder is created last, so that a refused name
// leaves no new folder behind.
bool SaveAsCityDialog::ValidateParams(QString& message) const {
    if (!m_model) {
        message = tr("Please open or create a model first.");
        return false;
    }
    QString reason;
    if (!ModelCity::ValidateCityName(Name(), reason)) {
        message = tr("Please enter a valid model name.") + QLatin1Char('\n') + reason;
        return false;
    }
    const QString location = Location();
    // For the folder C:/Cities and the name Bridge this looks for C:/Cities/Bridge.sqlite. The
    // name has passed ValidateCityName before it becomes part of a path.
    if (QFileInfo::exists(QDir(location).filePath(Name() + QStringLiteral(".sqlite")))) {
        message =
            tr("A model with the specified name already exists. Please use a different name.");
        return false;
    }
    // mkpath also creates missing parent folders. A folder made here stays if the user then
    // answers No to the disk space question.
    if (!QFileInfo(location).isDir() && !QDir().mkpath(location)) {
        message = tr("Failed to create folder: %1").arg(location);
        return false;
    }
    return true;
}

void SaveAsCityDialog::ValidateOnAccept() {
    if (!m_model)
        return;
    QString message;
    if (!ValidateParams(message)) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Save As").toStdWString();
        box.text = message.toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = this;
        UiPrompt::Ask(box);
        return;
    }
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = tr("Save As").toStdWString();
    question.text = tr("Saving this model requires %1 of disk space. Would you like to continue?")
                        .arg(FormatByteSize(m_model->bytesOnDisk()))
                        .toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.defaultButton = UiPrompt::Yes;
    question.parent = this;
    // Any other answer leaves the dialog open with its entries, so the user can change them or
    // cancel.
    if (UiPrompt::Ask(question) == UiPrompt::Yes)
        accept();
}

// Whole units, rounded down, with the exact count behind: 1610612736 gives "1 GB (1610612736
// bytes)". The comparisons are strict, so 1024 still reads "1024 bytes" and 1025 is the first to
// read "1 KB (1025 bytes)".
QString SaveAsCityDialog::FormatByteSize(std::int64_t bytes) {
    constexpr std::int64_t kKilo = 1024;
    constexpr std::int64_t kMega = kKilo * 1024;
    constexpr std::int64_t kGiga = kMega * 1024;
    if (bytes > kGiga)
        return QStringLiteral("%1 GB (%2 bytes)").arg(bytes / kGiga).arg(bytes);
    if (bytes > kMega)
        return QStringLiteral("%1 MB (%2 bytes)").arg(bytes / kMega).arg(bytes);
    if (bytes > kKilo)
        return QStringLiteral("%1 KB (%2 bytes)").arg(bytes / kKilo).arg(bytes);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace orv
