#pragma once

#include <memory>
#include <string>

#include <QColor>
#include <QImage>

#include "townweave/styles/StyleTypes.h"
#include "townweaveui/GenericStylePreviewWidget.h"
#include "townweaveui/TownweaveUIExport.h"

namespace orv {

// A 3D picture of the model an instanced-model style names: the model file is loaded through
// the process's model cache, placed with the style's import options (flip of Y and Z, sign of
// the up axis, inverted orientation, anchor, texture blending) as the model import places it,
// drawn by the graphics layer into an off-screen frame of the widget's size and shown as the
// read-back picture. A style without a loadable model shows the empty frame (the background
// alone); nothing is ever asked of the user. Each redraw looks at the whole model.
class TOWNWEAVEUI_EXPORT InstancedModelPreviewWidget
    : public GenericStylePreviewWidget<Townweave::APIStyles::InstancedModelStyle> {
    Q_OBJECT

public:
    using Style = Townweave::APIStyles::InstancedModelStyle;

    // The style parameters the preview reads: the model file (file), the three options
    // (boolean), the anchor (integer, svdata's AnchorType) and the texture blend mode
    // (integer: 0 original, 1 modulate, 2 decal).
    static const wchar_t* const kModelFile;
    static const wchar_t* const kFlipYZ;
    static const wchar_t* const kInvertAxisSign;
    static const wchar_t* const kInvertOrientation;
    static const wchar_t* const kAnchorType;
    static const wchar_t* const kTexBlendMode;

    // Interactive: a drag with the left button turns the model.
    InstancedModelPreviewWidget(QWidget* parent, bool interactive);
    ~InstancedModelPreviewWidget() override;

    // Writes every parameter the preview reads.
    static void SetModel(Style& style, const std::wstring& file, bool flipYZ, bool invertAxisSign,
                         bool invertOrientation, int anchorType, int texBlendMode);

    // The model's bounding box drawn over it.
    void showBBox(bool show);
    // Grid lines on the ground plane under the model, spacing apart (in model units).
    void showGrid(bool show, double spacing);
    // Back to the first viewing direction, then a redraw.
    void resetViewPoint();
    // Draws the style as its fields are now.
    void updatePreview();

    // The last drawn frame, the widget's size; null before the first draw.
    const QImage& image() const;
    static QColor backgroundColor();

protected:
    void styleChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // A redraw once the events of this pass are handled; a draw before then makes it moot.
    void scheduleRedraw();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
