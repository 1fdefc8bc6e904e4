#pragma once

#include <memory>
#include <string>

#include "svcore/images/IImage.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Draws the pictures of the canvas gizmos at run time: icons with a margin, the plain, hover and
// active states of toolbar buttons, texts on an optional plate, and toolbar backgrounds with
// their grip. Every result is a new 32-bit image of one level, row 0 at the top, with straight
// (not premultiplied) alpha; fully transparent pixels keep the dark fill colour so that texture
// filtering does not bleed black into the edges.
//
// Not re-entrant: all drawing happens on the GUI thread, one image at a time. Text needs the Qt
// GUI application object; without one, texts are measured as empty and no glyph is drawn.
class SVVISUAL_EXPORT GizmoImageCreator {
public:
    typedef std::shared_ptr<IImage> ImagePtr;

    // Style bits of CreateTextImage.
    enum TextStyle {
        FixedWidth = 1,
        Outline = 2,
        OpaquePlate = 4,
        TranslucentPlate = 8,
    };

    // Font families looked up at construction, each with the family tried when it is missing.
    struct FontNames {
        std::wstring regular;
        std::wstring regularFallback;
        std::wstring fixed;
        std::wstring fixedFallback;
    };
    // The families for a user-interface language: Chinese and Japanese ask for a CJK family
    // first (exactly "zh" or "ja"; a regional code such as "zh-CN" does not).
    static FontNames FontNamesFor(const std::wstring& language);

    // Makes the process-wide creator. A later call replaces it; the earlier one stays alive for
    // callers that still hold it.
    static void Initialize(const std::wstring& language);
    // The creator made by Initialize; null before the first call.
    static GizmoImageCreator* Instance();

    explicit GizmoImageCreator(const std::wstring& language);
    explicit GizmoImageCreator(const FontNames& names);
    ~GizmoImageCreator();
    GizmoImageCreator(const GizmoImageCreator&) = delete;
    GizmoImageCreator& operator=(const GizmoImageCreator&) = delete;

    // The family each font resolved to; empty when neither name was found.
    std::wstring RegularFontFamily() const;
    std::wstring FixedFontFamily() const;

    ImagePtr CreateIconImage(const ImagePtr& icon, int width, int height, float margin,
                             bool background, bool frame);
    void CreateButtonImages(const ImagePtr& icon, int width, int height, ImagePtr& normal,
                            ImagePtr& hover, ImagePtr& active);
    // Loads the icon first; the loader's orv::wexception reaches the caller.
    void CreateButtonImages(const std::wstring& iconPath, int width, int height, ImagePtr& normal,
                            ImagePtr& hover, ImagePtr& active);
    ImagePtr CreateTextImage(const std::wstring& text, float fontSize, int style);
    ImagePtr CreateToolbarBackground(int width, int height, float grip, bool horizontal);
    // Development tool: writes a glowing copy of a PNG icon. Returns quietly when the input
    // cannot be read or decoded.
    void WriteGlowIcon(const std::wstring& inputPng, const std::wstring& outputPng);

    // A copy in BGRA order (format 1) with every colour byte multiplied by alpha as
    // (c * a + 255) / 256. RGBA and BGRA inputs keep their colours; other formats are converted
    // to RGBA first. Null for an image that cannot be converted.
    static ImagePtr PremultiplyAlpha(const ImagePtr& image);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
