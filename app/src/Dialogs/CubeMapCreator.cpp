/*
 * Gathers a name and six face images for a cube map and lets the dialog be accepted only when they
 * fit together. Picking or typing a path clears that field's error colour, and accept runs
 * validateInput, which colours the faulty fields again. The dialog writes no cube map itself:
 * after acceptance the name and paths are read through the getters. The folder given to the
 * constructor serves only to find an existing cube map of the same name.
 */
#include "Dialogs/CubeMapCreator.h"

#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/UiPrompt.h"
#include "ui_CubeMapCreator.h"

namespace orv {

namespace {

// The values index the reasons array in validateInput, so both must keep the same order. kNone
// there stands for a blank field, which is coloured but gets no line in the message.
enum Reason { kNone = 0, kNotFound = 1, kBadFormat = 2, kNotSquare = 3, kOtherSize = 4 };

} // namespace

CubeMapCreator::CubeMapCreator(const QString& folder, QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_dlgCMCreator>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Taken before any field is coloured, so it can restore the usual look later.
    normalPalette = m_ui->tfPosX->palette();
    errorPalette = QApplication::palette();
    // A temporary line edit tells which palette role paints the background, as that is the one to
    // turn red.
    errorPalette.setColor(QLineEdit().backgroundRole(), QColor(255, 0, 0, 255));
    skiesFolder = folder;
}

CubeMapCreator::~CubeMapCreator() = default;

QString CubeMapCreator::GetName() const {
    return m_ui->tfName->text();
}
QString CubeMapCreator::GetPosXImage() const {
    return m_ui->tfPosX->text();
}
QString CubeMapCreator::GetNegXImage() const {
    return m_ui->tfNegX->text();
}
QString CubeMapCreator::GetPosYImage() const {
    return m_ui->tfPosY->text();
}
QString CubeMapCreator::GetNegYImage() const {
    return m_ui->tfNegY->text();
}
QString CubeMapCreator::GetPosZImage() const {
    return m_ui->tfPosZ->text();
}
QString CubeMapCreator::GetNegZImage() const {
    return m_ui->tfNegZ->text();
}
bool CubeMapCreator::ApplyAsActive() const {
    return m_ui->cbApplyAsActive->isChecked();
}

// This slot and those below are not connected by hand: their names follow the on_object_signal
// pattern that setupUi connects by name, so a widget and its slot must be renamed together.
void CubeMapCreator::on_bttPosX_clicked() {
    browseImage(m_ui->tfPosX, tr("Set positive x image for right plane of the sky box"));
}
void CubeMapCreator::on_bttNegX_clicked() {
    browseImage(m_ui->tfNegX, tr("Set negative x image for left plane of the sky box"));
}
void CubeMapCreator::on_bttPosY_clicked() {
    browseImage(m_ui->tfPosY, tr("Set positive y image for top plane of the sky box"));
}
void CubeMapCreator::on_bttNegY_clicked() {
    browseImage(m_ui->tfNegY, tr("Set negative y image for bottom plane of the sky box"));
}
void CubeMapCreator::on_bttPosZ_clicked() {
    browseImage(m_ui->tfPosZ, tr("Set positive z image for front plane of the sky box"));
}
void CubeMapCreator::on_bttNegZ_clicked() {
    browseImage(m_ui->tfNegZ, tr("Set negative z image for back plane of the sky box"));
}

// Any edit takes the red away at once; the new text is not checked until the next accept.
void CubeMapCreator::on_tfPosX_textChanged() {
    m_ui->tfPosX->setPalette(normalPalette);
}
void CubeMapCreator::on_tfNegX_textChanged() {
    m_ui->tfNegX->setPalette(normalPalette);
}
void CubeMapCreator::on_tfPosY_textChanged() {
    m_ui->tfPosY->setPalette(normalPalette);
}
void CubeMapCreator::on_tfNegY_textChanged() {
    m_ui->tfNegY->setPalette(normalPalette);
}
void CubeMapCreator::on_tfPosZ_textChanged() {
    m_ui->tfPosZ->setPalette(normalPalette);
}
void CubeMapCreator::on_tfNegZ_textChanged() {
    m_ui->tfNegZ->setPalette(normalPalette);
}
void CubeMapCreator::on_tfName_textChanged() {
    m_ui->tfName->setPalette(normalPalette);
}

void CubeMapCreator::browseImage(QLineEdit* field, const QString& caption) {
    // The last folder is shared by all six faces. A field's own path sets it only while it is
    // empty: with /a/b/x.png in the field, browsing starts in /a/b, and afterwards wherever the
    // last image was picked.
    if (lastFolder.isEmpty()) {
        const QFileInfo current(field->text());
        if (!field->text().isEmpty() && current.isFile())
            lastFolder = current.absolutePath();
    }
    const QString filter = tr("Image Files") +
                           QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.dds)") +
                           QStringLiteral(";;") + tr("All Files") + QStringLiteral(" (*.*)");
    const QString chosen = QString::fromStdWString(UiPrompt::OpenFileName(
        caption.toStdWString(), lastFolder.toStdWString(), filter.toStdWString(), this));
    // An empty result means nothing was chosen. Choosing the same file again changes nothing, so
    // an error colour stays.
    if (chosen.isEmpty() || chosen == field->text())
        return;
    field->setText(chosen);
    lastFolder = QFileInfo(chosen).absolutePath();
}

// Goes through all fields instead of stopping at the first fault, so that one attempt shows
// everything to be corrected.
bool CubeMapCreator::validateInput() {
    bool valid = true;
    // The whole name must be ASCII letters, digits or underscores: sky_01 passes, sky 01 does not.
    // The anchors are strict, as a dollar sign would also match before a final line break. NONE is
    // refused in any case.
    static const QRegularExpression word(QStringLiteral("\\A\\w+\\z"));
    const QString name = m_ui->tfName->text();
    if (!word.match(name).hasMatch() ||
        name.compare(QStringLiteral("NONE"), Qt::CaseInsensitive) == 0) {
        m_ui->tfName->setPalette(errorPalette);
        valid = false;
    }

    struct Face {
        QLineEdit* field;
        QString label;
    };
    // The order counts: the first readable square image in it sets the size for the rest.
    const Face faces[] = {{m_ui->tfPosX, tr("Right image")}, {m_ui->tfNegX, tr("Left image")},
                          {m_ui->tfPosY, tr("Top image")},   {m_ui->tfNegY, tr("Bottom image")},
                          {m_ui->tfPosZ, tr("Front image")}, {m_ui->tfNegZ, tr("Back image")}};
    const QString reasons[] = {
        QString(), tr("File not found."), tr("Corrupted or unknown image format."),
        tr("Width and height must be equal."),
        tr("Dimensions must be equal to the dimenions of the first input file.")};

    bool haveReference = false;
    std::uint32_t refWidth = 0, refHeight = 0;
    QString lines;
    for (const Face& face : faces) {
        const QString path = face.field->text();
        bool ok = false;
        Reason reason = kNone;
        if (path.isEmpty()) {
            reason = kNone;
        } else if (!QFileInfo(path).isFile()) {
            reason = kNotFound;
        } else if (path.endsWith(QStringLiteral(".dds"), Qt::CaseInsensitive) &&
                   DDSFileUtil::IsCubeMap(path.toStdWString())) {
            // A .dds file that already is a cube map cannot serve as a single face; other .dds
            // files go on to be loaded like any image.
            reason = kBadFormat;
        } else {
            ImageUtil::ImagePtr image;
            try {
                image = ImageUtil::Load(path.toStdWString(), IImage::UNDEFINED);
            } catch (const std::exception&) {
                // A load that throws is treated like one that returns no image.
                image.reset();
            }
            if (!image) {
                reason = kBadFormat;
            } else if (image->width() != image->height()) {
                reason = kNotSquare;
            } else if (!haveReference) {
                // If the right image is 512 by 512, a left one of 256 by 256 gets kOtherSize. Were
                // the right one 512 by 256, it would fail as not square and the left one would
                // become the reference.
                haveReference = true;
                refWidth = image->width();
                refHeight = image->height();
                ok = true;
            } else if (image->width() != refWidth || image->height() != refHeight) {
                reason = kOtherSize;
            } else {
                ok = true;
            }
        }
        if (ok)
            continue;
        face.field->setPalette(errorPalette);
        valid = false;
        if (reason != kNone)
            lines += QStringLiteral("\n   ") + face.label + QStringLiteral(": ") + reasons[reason];
    }

    // A bad name or blank fields alone bring up no box; the red fields are the only sign.
    if (!lines.isEmpty()) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Invalid Input Images").toStdWString();
        box.text = (tr("Cubemap creation failed due to invalid image file entries: \n") + lines)
                       .toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = this;
        UiPrompt::Ask(box);
    }
    return valid;
}

// Returning early keeps the dialog open with its input, both after failed checks and when the user
// declines to overwrite.
void CubeMapCreator::accept() {
    if (!validateInput())
        return;
    // File names here are case-sensitive, so only the exact name is the same cube map.
    const QStringList entries =
        QDir(skiesFolder).entryList({QStringLiteral("*.dds")}, QDir::Files, QDir::Unsorted);
    bool exists = false;
    for (QString entry : entries) {
        // The suffix is cut off in any case, while the name is compared exactly: Sky.DDS clashes
        // with Sky but not with sky.
        if (entry.endsWith(QStringLiteral(".dds"), Qt::CaseInsensitive))
            entry.chop(4);
        if (entry == m_ui->tfName->text()) {
            exists = true;
            break;
        }
    }
    if (exists) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Question;
        box.text = tr("A cubemap with the given name already exists.\nOverwrite the existing "
                      "file?")
                       .toStdWString();
        box.buttons = UiPrompt::Yes | UiPrompt::No;
        box.defaultButton = UiPrompt::Yes;
        box.parent = this;
        if (UiPrompt::Ask(box) == UiPrompt::No)
            return;
    }
    QDialog::accept();
}

} // namespace orv
