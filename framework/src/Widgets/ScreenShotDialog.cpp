/*
 * Captures a view as an image and writes it to disk, as a snapshot the user asks for or as the
 * thumbnail of a model. SaveScreenShot runs the dialog for size and file name and hands the
 * answers to SaveScreenShotNoUI, which captures, settles the image format and writes; callers that
 * need no dialog can start there. UpdateProjectThumbnail takes its own way through WriteThumbnail,
 * with a fixed size and name. The static settings carry the last accepted choices from one dialog
 * to the next while the program runs.
 */
#include "svframework/Widgets/ScreenShotDialog.h"

#include <algorithm>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStandardPaths>

#include "Widgets/ViewCapture.h"
#include "svcore/files/FolderFile.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/VeskView.h"
#include "ui_ScreenShotDialog.h"

namespace orv {

// Starting values of the next dialog. Only checkAccept writes them here, so a cancelled dialog
// changes nothing.
unsigned int ScreenShotDialog::s_Width = 800;
unsigned int ScreenShotDialog::s_Heigth = 600;
bool ScreenShotDialog::s_SetResolution = true;
bool ScreenShotDialog::s_KeepAspect = true;

namespace {

// The helpers outside the class have no tr() of their own. The context has to be the full class
// name, or the lookup misses the texts translated for the dialog.
QString DialogTr(const char* text) {
    return QCoreApplication::translate("orv::ScreenShotDialog", text);
}

// Takes the untranslated source text and translates it itself, so callers must not pass text that
// has already been translated.
void ShowError(VeskView* view, const char* text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Critical;
    box.title = DialogTr("Error").toStdWString();
    box.text = DialogTr(text).toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = view;
    UiPrompt::Ask(box);
}

// Every picture that is not written says why in the log, also where nobody is asked (the
// model's thumbnail, a silent snapshot).
void LogNotSaved(const QString& fileName, const QString& reason) {
    ORV_LOG_WARN(L"Snapshot \"" << fileName.toStdWString() << L"\" not saved: "
                                << reason.toStdWString());
}

// The model's picture, written into its folder: the folder may have come from someone else,
// so the file is never written through a link in its place, and is replaced whole.
void WriteThumbnail(VeskView* view, const QString& folder, const QString& name) {
    const QString fileName = folder + QStringLiteral("/") + name;
    QImage image;
    // A missing view or one without a GC is turned into NoContext, so that the switch below
    // reports it like a failed capture.
    const ViewCapture::Result captured = view && view->GetGC()
                                             ? ViewCapture::Capture(view, 100, 100, image)
                                             : ViewCapture::Result::NoContext;
    // Each case but Captured logs and returns. A Result value without a case would leave the
    // switch and go on to encode an image that was never filled, so a new one needs a case here
    // and in SaveScreenShotNoUI.
    switch (captured) {
    case ViewCapture::Result::Captured:
        break;
    case ViewCapture::Result::NoContext:
        LogNotSaved(fileName, QStringLiteral("the view does not draw"));
        return;
    case ViewCapture::Result::NoMemory:
        LogNotSaved(fileName, QStringLiteral("insufficient memory for 100 x 100 pixels"));
        return;
    case ViewCapture::Result::NoImage:
        LogNotSaved(fileName, QStringLiteral("no image has been captured"));
        return;
    case ViewCapture::Result::Internal:
        LogNotSaved(fileName, QStringLiteral("internal error of the capture"));
        return;
    }
    // Encoded in memory first: FolderFile::Write gets the finished bytes, and a failed encoding
    // leaves an existing thumbnail as it was.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        LogNotSaved(fileName, QStringLiteral("the picture could not be encoded as PNG"));
        return;
    }
    std::wstring error;
    if (!FolderFile::Write(folder.toStdWString(), name.toStdWString(), png.constData(),
                           static_cast<std::size_t>(png.size()), &error))
        LogNotSaved(fileName, QString::fromStdWString(error));
}

} // namespace

ScreenShotDialog::ScreenShotDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_ScreenShotDialogClass>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Set before the signals are connected, because widthChanged and heightChanged would otherwise
    // run before m_aspectRatio has been computed below.
    m_ui->spinBoxWidth->setValue(static_cast<int>(s_Width));
    m_ui->spinBoxHeight->setValue(static_cast<int>(s_Heigth));
    m_ui->radioButtonSetResolution->setChecked(s_SetResolution);
    // Both buttons are set, so that one of the two gets true whichever way s_SetResolution stands.
    m_ui->radioButtonWindowResolution->setChecked(!s_SetResolution);
    m_ui->checkBoxAspectRatio->setChecked(s_KeepAspect);

    connect(m_ui->okButton, &QPushButton::clicked, this, &ScreenShotDialog::checkAccept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->toolButtonFileName, &QToolButton::clicked, this,
            &ScreenShotDialog::chooseFileName);
    connect(m_ui->lineEditFileName, &QLineEdit::textChanged, this,
            &ScreenShotDialog::fileNameChanged);
    connect(m_ui->radioButtonSetResolution, &QRadioButton::toggled, this,
            &ScreenShotDialog::updateUI);
    connect(m_ui->spinBoxWidth, qOverload<int>(&QSpinBox::valueChanged), this,
            &ScreenShotDialog::widthChanged);
    connect(m_ui->spinBoxHeight, qOverload<int>(&QSpinBox::valueChanged), this,
            &ScreenShotDialog::heightChanged);

    // Taken from the boxes and not from the statics, because a spin box limits a value to its
    // range. 800 by 600 gives about 1.333.
    m_aspectRatio = static_cast<double>(m_ui->spinBoxWidth->value()) /
                    static_cast<double>(m_ui->spinBoxHeight->value());
    m_typedName = false;
    updateUI();
}

ScreenShotDialog::~ScreenShotDialog() = default;

unsigned int ScreenShotDialog::getWidth() const {
    return static_cast<unsigned int>(m_ui->spinBoxWidth->value());
}

unsigned int ScreenShotDialog::getHeight() const {
    return static_cast<unsigned int>(m_ui->spinBoxHeight->value());
}

bool ScreenShotDialog::isSetResolution() const {
    return m_ui->radioButtonSetResolution->isChecked();
}

QString ScreenShotDialog::getFileName() const {
    return m_ui->lineEditFileName->text();
}

void ScreenShotDialog::setFileName(const QString& name) {
    m_ui->lineEditFileName->setText(name);
}

// Width, height and aspect box count only for an explicit size. OK needs a file name in either
// mode.
void ScreenShotDialog::updateUI() {
    const bool explicitSize = m_ui->radioButtonSetResolution->isChecked();
    m_ui->spinBoxWidth->setEnabled(explicitSize);
    m_ui->spinBoxHeight->setEnabled(explicitSize);
    m_ui->labelResolution->setEnabled(explicitSize);
    m_ui->checkBoxAspectRatio->setEnabled(explicitSize);
    m_ui->okButton->setEnabled(!getFileName().isEmpty());
}

// Runs for every change of the text, also one made by setFileName. The default name that
// SaveScreenShot sets therefore counts as typed and goes through the checks in checkAccept.
void ScreenShotDialog::fileNameChanged() {
    m_typedName = true;
    updateUI();
}

// With the aspect box checked the height follows, cut to whole pixels: at 800 by 600, a width of
// 801 gives 600.75 and so 600. m_aspectRatio itself stays as it is, so the rounding does not add
// up over many steps.
void ScreenShotDialog::widthChanged(int width) {
    if (m_ui->checkBoxAspectRatio->isChecked()) {
        // Without the blocker heightChanged would compute the width back from the rounded height:
        // 600 times 1.333 gives 800, and the user's step to 801 would be undone.
        const QSignalBlocker block(m_ui->spinBoxHeight);
        m_ui->spinBoxHeight->setValue(static_cast<int>(width / m_aspectRatio));
    } else {
        // Unlocked, each edit sets a new ratio, so checking the box later holds the shape shown at
        // that moment. A width of 1000 beside a height of 600 gives about 1.667.
        m_aspectRatio = static_cast<double>(width) / m_ui->spinBoxHeight->value();
    }
}

// The mirror of widthChanged: at a ratio of 1.333 a height of 500 gives 666.67, so the width
// becomes 666.
void ScreenShotDialog::heightChanged(int height) {
    if (m_ui->checkBoxAspectRatio->isChecked()) {
        const QSignalBlocker block(m_ui->spinBoxWidth);
        m_ui->spinBoxWidth->setValue(static_cast<int>(height * m_aspectRatio));
    } else {
        m_aspectRatio = static_cast<double>(m_ui->spinBoxWidth->value()) / height;
    }
}

void ScreenShotDialog::chooseFileName() {
    const std::wstring chosen = UiPrompt::SaveFileName(
        tr("Select image file").toStdWString(), getFileName().toStdWString(),
        tr("JPG images (*.jpg);;PNG images (*.png);;TIFF images (*.tif);;All files (*.*)")
            .toStdWString(),
        this);
    if (chosen.empty())
        return;
    setFileName(QString::fromStdWString(chosen));
    // Has to come after setFileName, whose textChanged sets the flag through fileNameChanged. A
    // name from the picker thus skips the added extension and the replace question in checkAccept,
    // until the text is edited again.
    m_typedName = false;
    updateUI();
}

void ScreenShotDialog::checkAccept() {
    if (m_typedName) {
        QString name = getFileName();
        const QFileInfo info(name);
        // "plan" becomes "plan.jpg", while "plan." and "plan.v2" stay as they are. An extension
        // without an image format is dealt with in SaveScreenShotNoUI.
        if (info.suffix().isEmpty() && !info.fileName().endsWith(QLatin1Char('.'))) {
            name += QStringLiteral(".jpg");
            setFileName(name);
        }
        // Tested after the extension was added, because that is the file which would be replaced.
        if (QFileInfo::exists(name)) {
            UiPrompt::Message box;
            box.icon = UiPrompt::Icon::Warning;
            box.title = tr("Confirm Save As").toStdWString();
            box.text =
                tr("%1 already exists.\nDo you want to replace it?").arg(name).toStdWString();
            box.buttons = UiPrompt::Yes | UiPrompt::No;
            box.defaultButton = UiPrompt::No;
            box.parent = this;
            // Returning without accept() keeps the dialog open, with the completed name in the
            // field.
            if (UiPrompt::Ask(box) != UiPrompt::Yes)
                return;
        }
    }
    // Reached only when nothing was refused, so the remembered settings are those of an accepted
    // dialog.
    s_SetResolution = m_ui->radioButtonSetResolution->isChecked();
    s_KeepAspect = m_ui->checkBoxAspectRatio->isChecked();
    s_Width = getWidth();
    s_Heigth = getHeight();
    accept();
}

// Proposes one more than the highest number in use and does not fill gaps: "snapshot.jpg" and
// "snapshot (3).jpg" lead to "snapshot (4).jpg". A folder without such files, or one that does not
// exist, gives "snapshot.jpg".
QString ScreenShotDialog::DefaultFileName(const QString& folder) {
    const QStringList names =
        QDir(folder).entryList(QStringList{QStringLiteral("snapshot*.jpg")}, QDir::Files);
    // -1 means that no name is taken and 0 that only the plain one is, which makes the next
    // "snapshot (1).jpg".
    int highest = names.contains(QStringLiteral("snapshot.jpg"), Qt::CaseInsensitive) ? 0 : -1;
    static const QRegularExpression numbered(QStringLiteral("^snapshot \\((\\d+)\\)\\.jpg$"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = numbered.match(name);
        // The wildcard also lets through names such as "snapshot_old.jpg", which carry no number
        // in brackets.
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        // toInt fails for digits beyond the range of int, and such a file is passed over.
        if (ok)
            highest = std::max(highest, number);
    }
    if (highest < 0)
        return QStringLiteral("snapshot.jpg");
    return QStringLiteral("snapshot (%1).jpg").arg(highest + 1);
}

// Does nothing for a view without a GC, so the dialog does not appear when there is nothing to
// capture.
void ScreenShotDialog::SaveScreenShot(VeskView* view) {
    if (!view || !view->GetGC())
        return;
    ScreenShotDialog dialog(view);
    // The separator at the end lets the file name be appended directly.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QDir::separator();
    dialog.setFileName(folder + DefaultFileName(folder));
    UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = "orv::ScreenShotDialog";
    // Zero is QDialog::Rejected, so the user has cancelled.
    if (UiPrompt::Current()->dialog(request) == 0)
        return;
    int width = static_cast<int>(dialog.getWidth());
    int height = static_cast<int>(dialog.getHeight());
    // In window resolution the numbers in the disabled boxes do not count, and the size comes from
    // the view instead.
    if (!dialog.isSetResolution() && !ViewCapture::DeviceSize(view, width, height))
        return;
    SaveScreenShotNoUI(view, width, height, dialog.getFileName(), false);
}

// Captures first and looks at the file name afterwards, so a failed capture never leads to the
// format question. With silent set no box appears, and failures show only in the log.
void ScreenShotDialog::SaveScreenShotNoUI(VeskView* view, int width, int height,
                                          const QString& fileName, bool silent) {
    if (!view || !view->GetGC()) {
        LogNotSaved(fileName, QStringLiteral("the view does not draw"));
        return;
    }
    QImage image;
    switch (ViewCapture::Capture(view, width, height, image)) {
    case ViewCapture::Result::Captured:
        break;
    case ViewCapture::Result::NoContext:
        LogNotSaved(fileName, QStringLiteral("the view does not draw"));
        return;
    case ViewCapture::Result::NoMemory:
        LogNotSaved(
            fileName,
            QStringLiteral("insufficient memory for %1 x %2 pixels").arg(width).arg(height));
        if (!silent)
            ShowError(view, "Insufficient memory");
        return;
    case ViewCapture::Result::NoImage:
        LogNotSaved(fileName, QStringLiteral("no image has been captured"));
        if (!silent)
            ShowError(view, "No image has been captured");
        return;
    case ViewCapture::Result::Internal:
        LogNotSaved(fileName, QStringLiteral("internal error of the capture"));
        if (!silent)
            ShowError(view, "Internal error");
        return;
    }
    // Asked without opening the file, so that a refused name leaves nothing behind.
    QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    // The supported formats are listed in lower case, so "photo.JPG" is found as "jpg". A name
    // without an extension takes this branch too.
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        // With nobody to ask, JPEG is not assumed, and the picture is not written.
        if (silent) {
            LogNotSaved(fileName,
                        QStringLiteral("there is no image format for the extension \"%1\"")
                            .arg(QFileInfo(fileName).suffix()));
            return;
        }
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = DialogTr("Warning").toStdWString();
        box.text = DialogTr("There is no image format with the specified file extension.\nDo you "
                            "want to use JPEG format?\n\nAttention: An image file with uncommon "
                            "extension might not get recognized by other applications.")
                       .toStdWString();
        box.buttons = UiPrompt::Yes | UiPrompt::No;
        box.defaultButton = UiPrompt::No;
        box.parent = view;
        if (UiPrompt::Ask(box) != UiPrompt::Yes)
            return;
        // Only the content becomes JPEG; the file keeps the name and extension it was given.
        format = "JPG";
    }
    // The format is passed explicitly, because after a Yes above the extension would not tell the
    // writer which one to use.
    QImageWriter writer(fileName, format);
    if (writer.write(image))
        return;
    // The writer's own reason goes to the log, while the user sees a general message.
    LogNotSaved(fileName, writer.errorString());
    if (!silent)
        ShowError(view, "Image could not be saved");
}

// Writes Thumbnail.png into the data folder of the view's model. Without force an existing picture
// is kept and the start page is not refreshed.
void ScreenShotDialog::UpdateProjectThumbnail(OrvView* view, bool force) {
    if (!view)
        return;
    OrvDocument* document = view->Document();
    const std::shared_ptr<ModelCity> model = document ? document->City() : nullptr;
    if (!model)
        return;
    const QString path = model->GetCityDataFolder() + QStringLiteral("/Thumbnail.png");
    if (!force && QFileInfo::exists(path))
        return;
    WriteThumbnail(view, model->GetCityDataFolder(), QStringLiteral("Thumbnail.png"));
    OrvApplication* app = OrvApplication::Instance();
    // WriteThumbnail returns no result, so the refresh runs whether or not a picture was written.
    // Without an application or main window there is no page to refresh.
    if (OrvMainWindow* window = app ? app->MainWindow() : nullptr)
        window->RefreshStartPage();
}

} // namespace orv
