/*
 * Paints small interface pictures with Qt: icons, button states, text labels, toolbar plates and a
 * glowing icon. Source icons are premultiplied, drawn on a Canvas and turned by Finish into
 * straight alpha images, which are returned or, for the glowing icon, saved as PNG. Font families
 * are resolved once, in the constructor, so a QGuiApplication has to exist by then for them to be
 * found. Initialize sets the shared creator that Instance returns, both under one mutex.
 */
#include "svvisual/GraphicsContext/GizmoImageCreator.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// ARGB values of the gizmo palette.
constexpr std::uint32_t kClear = 0x002B2B2Bu;
constexpr std::uint32_t kDark = 0xFF2B2B2Bu;
constexpr std::uint32_t kPlate = 0xD02B2B2Bu;
constexpr std::uint32_t kGlow = 0xFFB5D6F2u;
constexpr std::uint32_t kGlowHalf = 0x80B5D6F2u;
constexpr std::uint32_t kGlowQuarter = 0x40B5D6F2u;
constexpr std::uint32_t kGrip = 0xFF959595u;

// The button icon keeps this much room on each side for the hover and active frames.
constexpr int kButtonIconInset = 24;

// The top byte is the alpha, so 0x80B5D6F2 becomes red 181, green 214, blue 242 at alpha 128.
QColor Argb(std::uint32_t v) {
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24));
}

bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QString ToQString(const std::wstring& s) {
    return QString::fromStdWString(s);
}

// A drawing surface in the creator's drawing space: image pixels with the origin at the
// bottom-left corner and y upwards. Painted premultiplied, handed out straight.
class Canvas {
public:
    // Sizes below 1 are raised to 1. The painter stays open on m_image until Finish ends it.
    Canvas(int width, int height)
        : m_width(std::max(1, width)), m_height(std::max(1, height)),
          m_image(m_width, m_height, QImage::Format_ARGB32_Premultiplied) {
        m_image.fill(Qt::transparent);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Flips y against the image height: at height 20, a y of 4.5 lands 15.5 below the top edge.
    QPointF Point(double x, double y) const { return QPointF(x, m_height - y); }

    // The rounded rectangle inset by `inset`; the corners are quadratic curves whose control
    // points are the rectangle's corners.
    QPainterPath RoundedRectangle(double inset, double radius) const {
        const double w = m_width, h = m_height, i = inset, r = radius;
        QPainterPath path(Point(i + r, i));
        path.lineTo(Point(w - i - r, i));
        path.quadTo(Point(w - i, i), Point(w - i, i + r));
        path.lineTo(Point(w - i, h - i - r));
        path.quadTo(Point(w - i, h - i), Point(w - i - r, h - i));
        path.lineTo(Point(i + r, h - i));
        path.quadTo(Point(i, h - i), Point(i, h - i - r));
        path.lineTo(Point(i, i + r));
        path.quadTo(Point(i, i), Point(i + r, i));
        path.closeSubpath();
        return path;
    }

    void Fill(const QPainterPath& path, std::uint32_t argb) {
        m_painter.fillPath(path, Argb(argb));
    }

    void Stroke(const QPainterPath& path, std::uint32_t argb, double weight) {
        QPen pen(Argb(argb), weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(5.0);
        m_painter.strokePath(path, pen);
    }

    void FillRect(double x0, double y0, double x1, double y1, std::uint32_t argb) {
        m_painter.fillRect(QRectF(Point(x0, y1), Point(x1, y0)), Argb(argb));
    }

    // Draws a premultiplied raster centred at (cx, cy) with the given drawn size.
    void DrawRaster(const QImage& raster, double cx, double cy, double width, double height) {
        // A missing icon, or a drawn size used up by margins, is skipped and the rest of the
        // picture stays intact; the negated tests catch NaN as well.
        if (raster.isNull() || !(width > 0) || !(height > 0))
            return;
        const QPointF c = Point(cx, cy);
        m_painter.drawImage(QRectF(c.x() - width * 0.5, c.y() - height * 0.5, width, height),
                            raster);
    }

    void DrawText(const QFont& font, const QString& text, double x, double baseline,
                  const QColor& colour) {
        m_painter.setFont(font);
        m_painter.setPen(colour);
        m_painter.drawText(Point(x, baseline), text);
    }

    // The picture as a new image of format RGBA or BGRA, straight alpha, row 0 at the top.
    GizmoImageCreator::ImagePtr Finish(IImage::Format format) {
        // The painter has to let go of m_image before its pixels are converted. Nothing can be
        // drawn on this canvas afterwards.
        if (m_painter.isActive())
            m_painter.end();
        // Format_RGBA8888 fixes the byte order, while Format_ARGB32 is a native 32-bit word whose
        // bytes run B, G, R, A on little-endian machines.
        const QImage straight = m_image.convertToFormat(
            format == IImage::RGBA ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
        GizmoImageCreator::ImagePtr out =
            ImageUtil::CreateImage(std::uint32_t(m_width), std::uint32_t(m_height), format, 1);
        if (!out)
            return out;
        // Premultiplied pixels with zero alpha hold no colour, so they get this grey, equal in R,
        // G and B and therefore valid for both byte orders.
        const unsigned char clear[4] = {0x2B, 0x2B, 0x2B, 0};
        for (int row = 0; row < m_height; ++row) {
            unsigned char* dst = out->lineData(std::uint32_t(row), 0);
            std::memcpy(dst, straight.constScanLine(row), std::size_t(m_width) * 4);
            for (int x = 0; x < m_width; ++x)
                if (dst[4 * x + 3] == 0)
                    std::memcpy(dst + 4 * x, clear, 4);
        }
        return out;
    }

private:
    int m_width;
    int m_height;
    QImage m_image;
    QPainter m_painter;
};

// Premultiplied image (format 1) seen as a Qt raster; the bytes stay owned by the image.
QImage AsRaster(const GizmoImageCreator::ImagePtr& premultiplied) {
    if (!premultiplied)
        return QImage();
    // The raster holds a bare pointer, so the caller must keep the ImagePtr alive for as long as
    // it draws.
    return QImage(premultiplied->lineData(0, 0), int(premultiplied->width()),
                  int(premultiplied->height()), int(premultiplied->rowPitch()),
                  QImage::Format_ARGB32_Premultiplied);
}

// Adding 255 before dividing by 256 keeps the ends exact: 255 at alpha 255 stays 255, and 0 stays
// 0. A channel of 255 gives precisely the alpha, so no result exceeds its alpha, as premultiplied
// pixels require.
inline unsigned char Premultiply(unsigned c, unsigned a) {
    return static_cast<unsigned char>((c * a + 255u) / 256u);
}

// The icon's shape in one colour at a third of its opacity, for the glow's offset copies.
QImage GlowShape(const QImage& premultipliedIcon, std::uint32_t argb) {
    QImage shape(premultipliedIcon.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shape.height(); ++y) {
        const unsigned char* src = premultipliedIcon.constScanLine(y);
        unsigned char* dst = shape.scanLine(y);
        for (int x = 0; x < shape.width(); ++x) {
            // A solid icon pixel gets alpha 255 / 3 = 85, and the blue 0xF2 of kGlow then becomes
            // (242 * 85 + 255) / 256 = 81. The icon's own colours are ignored.
            const unsigned a = src[4 * x + 3] / 3u;
            dst[4 * x + 0] = Premultiply(argb & 0xFF, a);
            dst[4 * x + 1] = Premultiply((argb >> 8) & 0xFF, a);
            dst[4 * x + 2] = Premultiply((argb >> 16) & 0xFF, a);
            dst[4 * x + 3] = static_cast<unsigned char>(a);
        }
    }
    return shape;
}

void DrawGlow(Canvas& canvas, const QImage& icon, double cx, double cy, double width, double height,
              std::uint32_t argb) {
    const QImage shape = GlowShape(icon, argb);
    // Sixteen steps of pi/8 make a full turn and radii 2 to 5 make four rings, so 64 faint copies
    // overlap into a halo. The icon goes on last, or the halo would cover it.
    for (int r = 2; r <= 5; ++r)
        for (int k = 0; k < 16; ++k) {
            const double theta = k * 0.39269908169872414;
            canvas.DrawRaster(shape, cx + r * std::cos(theta), cy + r * std::sin(theta), width,
                              height);
        }
    canvas.DrawRaster(icon, cx, cy, width, height);
}

bool FontInstalled(const QString& family) {
    if (family.isEmpty())
        return false;
    const QStringList families = QFontDatabase().families();
    return std::any_of(families.begin(), families.end(), [&](const QString& f) {
        return f.compare(family, Qt::CaseInsensitive) == 0;
    });
}

std::mutex g_instanceMutex;
GizmoImageCreator* g_instance = nullptr;

std::vector<std::unique_ptr<GizmoImageCreator>>& Instances() {
    // The vector is allocated once and not deleted, so creators replaced by a later Initialize
    // stay alive and pointers already handed out by Instance remain valid.
    static auto* all = new std::vector<std::unique_ptr<GizmoImageCreator>>;
    return *all;
}

} // namespace

struct GizmoImageCreator::Private {
    QString regularFamily;
    QString fixedFamily;

    QFont Font(bool fixed, float size) const {
        const QString& family = fixed ? fixedFamily : regularFamily;
        QFont font;
        if (!family.isEmpty())
            font.setFamily(family);
        // Rounds to whole pixels with a floor of 1: 12.5 gives 13 and 0.3 gives 1. Qt does not
        // accept pixel sizes of zero or less.
        font.setPixelSize(std::max(1, int(std::lround(size))));
        return font;
    }

    // The first name installed, else the fallback, else empty with an ERROR line.
    static QString Resolve(const std::wstring& name, const std::wstring& fallback,
                           const wchar_t* failure) {
        if (!HaveGuiApplication()) {
            ORV_LOG_ERROR(failure << name << L" or " << fallback);
            return QString();
        }
        if (FontInstalled(ToQString(name)))
            return ToQString(name);
        if (FontInstalled(ToQString(fallback)))
            return ToQString(fallback);
        ORV_LOG_ERROR(failure << name << L" or " << fallback);
        return QString();
    }
};

GizmoImageCreator::FontNames GizmoImageCreator::FontNamesFor(const std::wstring& language) {
    FontNames names;
    names.regular = L"DejaVu Sans";
    names.regularFallback = L"DejaVu Sans";
    names.fixed = L"DejaVu Sans Mono";
    names.fixedFallback = L"DejaVu Sans Mono";
    // DejaVu has no CJK glyphs; a CJK family is asked for first and DejaVu stays the fallback.
    if (language == L"zh" || language == L"ja")
        names.regular = L"SimSun";
    return names;
}

void GizmoImageCreator::Initialize(const std::wstring& language) {
    // Built before the lock is taken, so the font lookup does not hold up callers of Instance.
    auto creator = std::make_unique<GizmoImageCreator>(language);
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_instance = creator.get();
    Instances().push_back(std::move(creator));
}

// Null until Initialize has run; after repeated calls it is the most recent creator. The caller
// does not own it.
GizmoImageCreator* GizmoImageCreator::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

GizmoImageCreator::GizmoImageCreator(const std::wstring& language)
    : GizmoImageCreator(FontNamesFor(language)) {}

GizmoImageCreator::GizmoImageCreator(const FontNames& names) : d(new Private) {
    d->regularFamily =
        Private::Resolve(names.regular, names.regularFallback, L"Failed to find canvas fonts: ");
    d->fixedFamily = Private::Resolve(names.fixed, names.fixedFallback,
                                      L"Failed to find fixed size canvas fonts: ");
}

GizmoImageCreator::~GizmoImageCreator() = default;

std::wstring GizmoImageCreator::RegularFontFamily() const {
    return d->regularFamily.toStdWString();
}

std::wstring GizmoImageCreator::FixedFontFamily() const {
    return d->fixedFamily.toStdWString();
}

// Returns a new BGRA image, laid out as AsRaster expects: RGBA bytes (200, 100, 50, 128) come out
// as (25, 50, 100, 128). A null image, a failed conversion or a failed allocation gives null,
// which the drawing code treats as no icon.
GizmoImageCreator::ImagePtr GizmoImageCreator::PremultiplyAlpha(const ImagePtr& image) {
    if (!image)
        return nullptr;
    ImagePtr source = image;
    if (source->format() != IImage::RGBA && source->format() != IImage::BGRA)
        source = ImageUtil::ForceFormat(source, IImage::RGBA);
    if (!source || (source->format() != IImage::RGBA && source->format() != IImage::BGRA))
        return nullptr;
    const std::uint32_t w = source->width(), h = source->height();
    ImagePtr out = ImageUtil::CreateImage(w, h, IImage::BGRA, 1);
    if (!out)
        return out;
    // RGBA bytes change places to BGRA; BGRA bytes are already where they belong.
    const bool swap = source->format() == IImage::RGBA;
    for (std::uint32_t row = 0; row < h; ++row) {
        const unsigned char* src = source->lineData(row, 0);
        unsigned char* dst = out->lineData(row, 0);
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned char* s = src + 4 * x;
            unsigned char* p = dst + 4 * x;
            const unsigned a = s[3];
            p[0] = Premultiply(swap ? s[2] : s[0], a);
            p[1] = Premultiply(s[1], a);
            p[2] = Premultiply(swap ? s[0] : s[2], a);
            p[3] = s[3];
        }
    }
    return out;
}

// Layers go from back to front: plate, icon, frame. The margin insets the plate and the icon
// alike, while the frame stays 1 from the edge; at width 64 and margin 4 the icon is 56 wide
// around x 32.
GizmoImageCreator::ImagePtr GizmoImageCreator::CreateIconImage(const ImagePtr& icon, int width,
                                                               int height, float margin,
                                                               bool background, bool frame) {
    const ImagePtr p = PremultiplyAlpha(icon);
    Canvas canvas(width, height);
    if (background)
        canvas.Fill(canvas.RoundedRectangle(margin, 3.0), kDark);
    const double w = canvas.width(), h = canvas.height();
    canvas.DrawRaster(AsRaster(p), int(w) / 2, int(h) / 2, w - 2.0 * margin, h - 2.0 * margin);
    if (frame)
        canvas.Stroke(canvas.RoundedRectangle(1.0, 3.0), kGlow, 1.0);
    return canvas.Finish(IImage::RGBA);
}

void GizmoImageCreator::CreateButtonImages(const ImagePtr& icon, int width, int height,
                                           ImagePtr& normal, ImagePtr& hover, ImagePtr& active) {
    // This image must outlive raster, which points into its pixels and is used until the last
    // canvas is drawn.
    const ImagePtr p = PremultiplyAlpha(icon);
    const QImage raster = AsRaster(p);
    // The inset comes off the whole size: a 64 wide button gets a 40 wide icon with 12 free on
    // each side. At 24 or less DrawRaster draws no icon.
    const double iw = width - kButtonIconInset, ih = height - kButtonIconInset;
    const double cx = std::max(1, width) / 2, cy = std::max(1, height) / 2;

    Canvas plain(width, height);
    plain.DrawRaster(raster, cx, cy, iw, ih);
    normal = plain.Finish(IImage::RGBA);

    auto frames = [](Canvas& canvas) {
        const QPainterPath frame = canvas.RoundedRectangle(2.0, 7.0);
        // The widest and faintest line goes first, so the narrower, stronger ones stay on top and
        // the edge fades out.
        canvas.Stroke(frame, kGlowQuarter, 4.5);
        canvas.Stroke(frame, kGlowHalf, 2.5);
        canvas.Stroke(frame, kGlow, 1.5);
        return frame;
    };

    Canvas hovered(width, height);
    frames(hovered);
    hovered.DrawRaster(raster, cx, cy, iw, ih);
    hover = hovered.Finish(IImage::RGBA);

    Canvas pressed(width, height);
    pressed.Fill(pressed.RoundedRectangle(2.0, 7.0), kDark);
    frames(pressed);
    if (!raster.isNull())
        DrawGlow(pressed, raster, cx, cy, iw, ih, kGlow);
    active = pressed.Finish(IImage::RGBA);
}

void GizmoImageCreator::CreateButtonImages(const std::wstring& iconPath, int width, int height,
                                           ImagePtr& normal, ImagePtr& hover, ImagePtr& active) {
    const ImagePtr icon = ImageUtil::Load(iconPath, IImage::UNDEFINED);
    CreateButtonImages(icon, width, height, normal, hover, active);
}

GizmoImageCreator::ImagePtr GizmoImageCreator::CreateTextImage(const std::wstring& text,
                                                               float fontSize, int style) {
    const bool fixed = (style & FixedWidth) != 0;
    const bool plate = (style & (OpaquePlate | TranslucentPlate)) != 0;
    const double s = fontSize;
    const double m = plate ? 5.0 : 2.0;

    const QString qtext = ToQString(text);
    const bool canDrawText = HaveGuiApplication();
    QFont font;
    double tw = 0, th = 0;
    // Measuring needs a QGuiApplication; without one both sizes stay 0 and the result is a label
    // without text, 14 wide.
    if (canDrawText) {
        font = d->Font(fixed, fontSize);
        const QFontMetricsF metrics(font);
        tw = metrics.horizontalAdvance(qtext);
        th = metrics.tightBoundingRect(qtext).height();
    }

    // Seven pixels on each side of the text plus 0.5 for rounding: an advance of 30.2 gives a
    // width of 44. With a plate and size 14 the height is 2 * 5 + 14 = 24.
    Canvas canvas(int(tw + 14.5), int(2.0 * m + s));
    if (plate)
        canvas.Fill(canvas.RoundedRectangle(0.0, 7.0), (style & TranslucentPlate) ? kPlate : kDark);
    if (!canDrawText || qtext.isEmpty())
        return canvas.Finish(IImage::RGBA);

    // Baseline height above the bottom edge that centres text without descenders. For size 14,
    // text height 10 and margin 5 it is int(2 + 5 + 0.5) = 7, which leaves 7 above the text as
    // well.
    const int y = int((s - th) * 0.5 + m + 0.5);
    if (style & Outline) {
        // Absolute x and relative y: the eight neighbours of the final position (7, y), drawn
        // first so that the white text covers their middle.
        static const int offsets[8][2] = {{8, 1}, {6, -1}, {8, -1}, {6, 1},
                                          {8, 0}, {6, 0},  {7, -1}, {7, 1}};
        const QColor outline(43, 43, 43, 255);
        for (const auto& o : offsets)
            canvas.DrawText(font, qtext, o[0], y + o[1], outline);
    }
    canvas.DrawText(font, qtext, 7, y, QColor(255, 255, 255, 255));
    return canvas.Finish(IImage::RGBA);
}

// The grip value acts as a switch: above 0 it adds a line of 2 by 2 marks, and its size plays no
// part. The result is BGRA, unlike the icon and text images.
GizmoImageCreator::ImagePtr
GizmoImageCreator::CreateToolbarBackground(int width, int height, float grip, bool horizontal) {
    Canvas canvas(width, height);
    canvas.Fill(canvas.RoundedRectangle(0.0, 11.0), kDark);
    if (grip > 0) {
        const double w = canvas.width(), h = canvas.height();
        if (horizontal) {
            // Marks run up the left edge, 4 apart: at height 20 they start at 4.5, 8.5 and 12.5.
            for (double y = 4.5; y < h - 4; y += 4)
                canvas.FillRect(4.5, y, 6.5, y + 2, kGrip);
        } else {
            for (double x = 4.5; x < w - 4; x += 4)
                canvas.FillRect(x, h - 6.5, x + 2, h - 4.5, kGrip);
        }
    }
    return canvas.Finish(IImage::BGRA);
}

// The output keeps the size of the input, so any halo beyond the picture's edges is cut off. Input
// that cannot be read or decoded ends the call silently; a failed save is logged.
void GizmoImageCreator::WriteGlowIcon(const std::wstring& inputPng, const std::wstring& outputPng) {
    QFile in(ToQString(inputPng));
    if (!in.open(QIODevice::ReadOnly))
        return;
    const qint64 expected = in.size();
    const QByteArray bytes = in.readAll();
    if (bytes.isEmpty() || bytes.size() != expected)
        return;
    const QImage decoded = QImage::fromData(bytes, "PNG");
    if (decoded.isNull())
        return;
    const QImage icon = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Canvas canvas(icon.width(), icon.height());
    DrawGlow(canvas, icon, icon.width() * 0.5, icon.height() * 0.5, icon.width(), icon.height(),
             kGlow);
    const ImagePtr out = canvas.Finish(IImage::BGRA);
    if (!out)
        return;
    // This view borrows the pixels of out, which therefore has to stay alive until save returns.
    const QImage picture(out->lineData(0, 0), int(out->width()), int(out->height()),
                         int(out->rowPitch()), QImage::Format_ARGB32);
    if (!picture.save(ToQString(outputPng), "PNG"))
        ORV_LOG_WARN(L"Failed to write the glowing icon " << outputPng);
}

} // namespace orv
