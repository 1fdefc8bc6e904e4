/*
 * Asks for encoder, frame rate, resolution and file name, and remembers the accepted values for
 * the next dialog. The constructor fills the widgets from static members before connecting
 * signals; from then on each change goes through a slot that keeps the dependent widgets in step.
 * fileNameTyped records whether the name still needs an overwrite question, and checkAccept is
 * where that question is asked and the values are stored.
 */
#include "svframework/Widgets/Video/VideoExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "svcore/runtime/UiPrompt.h"
#include "ui_VideoExportDialog.h"

namespace orv {

// These statics outlive the dialog and are written only when checkAccept succeeds, so a cancelled
// dialog changes nothing.
unsigned VideoExportDialog::s_SelectedEncoder = 0;
double VideoExportDialog::s_FrameRate = 25.0;
unsigned VideoExportDialog::s_VideoWidth = 800;
unsigned VideoExportDialog::s_VideoHeigth = 600;
bool VideoExportDialog::s_SetResolution = true;
bool VideoExportDialog::s_KeepAspect = true;

namespace {

// The part after the last dot of the file part; empty without one.
QString Suffix(const QString& name) {
    return QFileInfo(name).suffix();
}

} // namespace

VideoExportDialog::VideoExportDialog(const std::vector<VideoExporter::Encoder>& encoderList,
                                     QWidget* parent)
    : QDialog(parent), ui(std::make_shared<Ui_VideoExportDialogClass>()), encoders(&encoderList) {
    // Only a pointer to the encoder list is kept, so the caller's vector must outlive the dialog.
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Items are added in list order, so a combo box index is also an index into the encoder list.
    for (const VideoExporter::Encoder& encoder : *encoders)
        ui->comboBoxEncoder->addItem(QString::fromStdWString(encoder.getName()));
    // The remembered index may come from a longer list; if it is out of range, the first encoder
    // is taken.
    if (!encoders->empty())
        ui->comboBoxEncoder->setCurrentIndex(
            s_SelectedEncoder < encoders->size() ? int(s_SelectedEncoder) : 0);

    ui->doubleSpinBoxFrameRate->setValue(s_FrameRate);
    ui->spinBoxWidth->setValue(int(s_VideoWidth));
    ui->spinBoxHeight->setValue(int(s_VideoHeigth));
    ui->radioButtonSetResolution->setChecked(s_SetResolution);
    ui->radioButtonWindowResolution->setChecked(!s_SetResolution);
    ui->checkBoxAspectRatio->setChecked(s_KeepAspect);

    // Connected after the initial values are set, so filling the widgets does not trigger the
    // slots. That is why ratio, flag and enabled states are set by hand at the end.
    connect(ui->okButton, &QPushButton::clicked, this, &VideoExportDialog::checkAccept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->toolButtonFileName, &QToolButton::clicked, this,
            &VideoExportDialog::chooseFileName);
    connect(ui->lineEditFileName, &QLineEdit::textChanged, this,
            &VideoExportDialog::fileNameChanged);
    connect(ui->comboBoxEncoder, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VideoExportDialog::encoderChanged);
    connect(ui->pushButtonProperties, &QPushButton::clicked, this,
            &VideoExportDialog::showEncoderProperties);
    connect(ui->radioButtonSetResolution, &QRadioButton::toggled, this,
            &VideoExportDialog::updateUI);
    connect(ui->spinBoxWidth, qOverload<int>(&QSpinBox::valueChanged), this,
            &VideoExportDialog::widthChanged);
    connect(ui->spinBoxHeight, qOverload<int>(&QSpinBox::valueChanged), this,
            &VideoExportDialog::heightChanged);

    // The starting ratio comes from the remembered size: 800 by 600 gives about 1.333.
    aspectRatio = double(ui->spinBoxWidth->value()) / double(ui->spinBoxHeight->value());
    fileNameTyped = false;
    updateUI();
}

VideoExportDialog::~VideoExportDialog() = default;

const VideoExporter::Encoder* VideoExportDialog::selected() const {
    const int at = ui->comboBoxEncoder->currentIndex();
    // Null when nothing is selected, which callers use to disable or skip what needs an encoder.
    return at >= 0 && std::size_t(at) < encoders->size() ? &(*encoders)[std::size_t(at)] : nullptr;
}

unsigned VideoExportDialog::getSelectedEncoder() const {
    const int at = ui->comboBoxEncoder->currentIndex();
    // No selection also gives 0, so the caller has to check the result against the list size.
    return at >= 0 ? unsigned(at) : 0u;
}

double VideoExportDialog::getFrameRate() const {
    return ui->doubleSpinBoxFrameRate->value();
}

unsigned VideoExportDialog::getVideoWidth() const {
    return unsigned(ui->spinBoxWidth->value());
}

unsigned VideoExportDialog::getVideoHeight() const {
    return unsigned(ui->spinBoxHeight->value());
}

bool VideoExportDialog::isSetResolution() const {
    return ui->radioButtonSetResolution->isChecked();
}

QString VideoExportDialog::getFileName() const {
    return ui->lineEditFileName->text();
}

void VideoExportDialog::setFileName(const QString& name) {
    ui->lineEditFileName->setText(name);
}

void VideoExportDialog::updateUI() {
    const VideoExporter::Encoder* encoder = selected();
    // All enabled states are worked out afresh from the widgets, so any slot may call this after
    // any change.
    ui->pushButtonProperties->setEnabled(encoder && encoder->hasPropertyPage());
    const bool own = ui->radioButtonSetResolution->isChecked();
    ui->spinBoxWidth->setEnabled(own);
    ui->spinBoxHeight->setEnabled(own);
    ui->labelResolution->setEnabled(own);
    ui->checkBoxAspectRatio->setEnabled(own);
    ui->okButton->setEnabled(!getFileName().isEmpty() && encoder);
    ui->labelWarning_FileName->setVisible(false);
}

void VideoExportDialog::fileNameChanged() {
    // Runs for names set by the program as well as typed ones. Code that knows the name is already
    // confirmed must clear the flag after setting it.
    fileNameTyped = true;
    updateUI();
}

void VideoExportDialog::encoderChanged() {
    if (const VideoExporter::Encoder* encoder = selected()) {
        const QString ext = QString::fromStdWString(encoder->getDefaultExtension());
        QString name = getFileName();
        const QString suffix = Suffix(name);
        // Replaces the extension or adds one: for mp4, clip.avi loses four characters and becomes
        // clip.mp4, and clip becomes clip.mp4. The comparison is case-sensitive, so AVI is
        // rewritten to avi.
        if (suffix != ext) {
            if (!suffix.isEmpty())
                name.chop(suffix.size() + 1);
            name += QLatin1Char('.') + ext;
            setFileName(name);
            // The new name may belong to an existing file nobody was asked about.
            fileNameTyped = true;
        }
    }
    updateUI();
}

void VideoExportDialog::showEncoderProperties() {
    if (const VideoExporter::Encoder* encoder = selected())
        encoder->doPropertyPage(this);
}

void VideoExportDialog::chooseFileName() {
    const VideoExporter::Encoder* encoder = selected();
    // With no selection the first encoder supplies the extension for the file filter.
    if (!encoder && !encoders->empty())
        encoder = &encoders->front();
    const QString ext =
        encoder ? QString::fromStdWString(encoder->getDefaultExtension()) : QString();
    const std::wstring name = UiPrompt::SaveFileName(
        tr("Select video file").toStdWString(), getFileName().toStdWString(),
        tr("Video files (*.%1);;All files (*.*)").arg(ext).toStdWString(), this);
    // An empty result leaves the old name and its flag as they are.
    if (name.empty())
        return;
    // Must precede the reset below, because changing the text sets fileNameTyped through the
    // signal.
    setFileName(QString::fromStdWString(name));
    // The save-file dialog has asked about replacing already.
    fileNameTyped = false;
    updateUI();
}

void VideoExportDialog::checkAccept() {
    const VideoExporter::Encoder* encoder = selected();
    if (!encoder)
        return;
    if (fileNameTyped) {
        const QString ext = QString::fromStdWString(encoder->getDefaultExtension());
        QString name = getFileName();
        const QFileInfo info(name);
        // Only a name without any dot gets the extension: clip becomes clip.avi, while a name
        // ending in a dot, such as "clip.", stays as typed.
        if (!ext.isEmpty() && info.suffix().isEmpty() &&
            info.fileName() == info.completeBaseName()) {
            name += QLatin1Char('.') + ext;
            setFileName(name);
        }
        // Tested after the extension was added, so the question concerns the file that will really
        // be written.
        if (QFileInfo::exists(name)) {
            UiPrompt::Message box;
            box.icon = UiPrompt::Icon::Warning;
            box.title = tr("Confirm Save As").toStdWString();
            box.text =
                tr("%1 already exists.\nDo you want to replace it?").arg(name).toStdWString();
            box.buttons = UiPrompt::Yes | UiPrompt::No;
            box.defaultButton = UiPrompt::No;
            box.parent = this;
            // Any answer but Yes returns to the open dialog with nothing stored.
            if (UiPrompt::Ask(box) != UiPrompt::Yes)
                return;
        }
    }
    s_SelectedEncoder = getSelectedEncoder();
    s_SetResolution = isSetResolution();
    s_KeepAspect = ui->checkBoxAspectRatio->isChecked();
    s_VideoWidth = getVideoWidth();
    s_VideoHeigth = getVideoHeight();
    s_FrameRate = getFrameRate();
    accept();
}

void VideoExportDialog::widthChanged(int width) {
    if (ui->checkBoxAspectRatio->isChecked()) {
        // Without the block, heightChanged would compute the width anew from the rounded height
        // and overwrite what the user is typing.
        const QSignalBlocker block(ui->spinBoxHeight);
        // The fraction is cut off: at 800 by 600, a width of 801 gives 600.75 and so a height of
        // 600.
        ui->spinBoxHeight->setValue(int(double(width) / aspectRatio));
    } else {
        // While the aspect is free the ratio follows the input, so ticking the box later keeps the
        // shape shown then: 1000 by 500 gives 2.
        aspectRatio = double(width) / double(ui->spinBoxHeight->value());
    }
}

void VideoExportDialog::heightChanged(int height) {
    if (ui->checkBoxAspectRatio->isChecked()) {
        // The mirror of widthChanged: the width follows, and its signal is blocked so that it does
        // not change the height in turn. A height of 601 at 800 by 600 gives a width of 801.
        const QSignalBlocker block(ui->spinBoxWidth);
        ui->spinBoxWidth->setValue(int(double(height) * aspectRatio));
    } else {
        aspectRatio = double(ui->spinBoxWidth->value()) / double(height);
    }
}

} // namespace orv

// Compiled here: the dialog's header sees the graphics context's headers, which the batch of
// the library's other generated files must not.
#include "svframework/Widgets/Video/moc_VideoExportDialog.cpp"
