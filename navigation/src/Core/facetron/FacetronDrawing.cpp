// The cube drawn: its parts, tabs, shadow, compass and outlines, then its buttons and label.

#include <algorithm>
#include <cmath>
#include <vector>

#include "FacetronPrivate.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace cubegeometry;

namespace {

// The face-map tile and the reading axes of the picture on each outward side: +x front,
// -x back, +z left, -z right, +y top, -y bottom. Our face strip holds eight square tiles in
// that order (the last two empty).
struct CubeSideLook {
    // Zero-based place in the strip: tile t covers v from t / 8 to (t + 1) / 8.
    int tile;
    double right[3];
    double up[3];
};

// k is the axis, 0 to 2, and the sign picks the side: (0, 1) gives tile 0, (1, -1) gives tile 5.
// The inner rows therefore list the negative side first.
const CubeSideLook& CubeLookOf(int k, int sign) {
    static const CubeSideLook kLooks[3][2] = {
        {{1, {0, 0, 1}, {0, 1, 0}}, {0, {0, 0, -1}, {0, 1, 0}}},
        {{5, {0, 0, -1}, {1, 0, 0}}, {4, {0, 0, -1}, {-1, 0, 0}}},
        {{3, {-1, 0, 0}, {0, 1, 0}}, {2, {1, 0, 0}, {0, 1, 0}}}};
    return kLooks[k][sign > 0 ? 1 : 0];
}

constexpr double kFaceMapTiles = 8.0;

} // namespace

// count is in vertices, four to a quad, with three floats each in positions and two in texcoords.
// With kNoTexture the texture coordinates are dropped, so callers may pass them regardless. Needs
// m_renderer, which Render has tested before drawing starts.
void Facetron::RenderQuads(const float* positions, const float* texcoords, unsigned count,
                           const float colour[3], float opacity, int texture, int mode,
                           float lineWidth) {
    Renderer::MaterialParams material;
    material.color[0] = colour[0];
    material.color[1] = colour[1];
    material.color[2] = colour[2];
    material.color[3] = opacity;
    material.texture = texture;
    material.drawMode = Renderer::DrawMode(mode);
    material.lineWidth = lineWidth;
    m_renderer->RenderGeometry(count, positions, texture == kNoTexture ? nullptr : texcoords,
                               &material);
}

// Draws the part's outward sides: one quad for each axis on which its direction vector is
// non-zero, so a face has one, an edge two and a corner three, or 4, 8 and 12 vertices.
void Facetron::DrawPart(int part, const float colour[3], float opacity, int texture, int mode,
                        float lineWidth, bool grow, const Vector3& direction) {
    const FacetronParameters& p = m_parameters;
    // Half the side of the whole cube, the same sum as in the other drawing methods. Scaling by it
    // rather than by the part's own box lets the parts on one side share one picture, each showing
    // its own section.
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const Vector3 v = ElementVector(part);
    const CubeBox box = CubePartBox(p, v, grow, direction);
    std::vector<float> positions;
    std::vector<float> texcoords;
    for (int k = 0; k < 3; ++k) {
        const double c = CubeAxisValue(v, k);
        if (c == 0.0)
            continue;
        const int sign = c > 0 ? 1 : -1;
        double corners[4][3];
        CubeFaceCorners(box, k, sign, corners);
        const CubeSideLook& look = CubeLookOf(k, sign);
        for (int i = 0; i < 4; ++i) {
            PushCubePoint(positions, corners[i]);
            const Vector3 q = CubeVectorOf(corners[i]);
            // Maps the range -h to h onto 0 to 1, so a point in the middle of the side gets 0.5.
            const double u = (q.Dot(CubeVectorOf(look.right)) + h) / (2.0 * h);
            const double w = (q.Dot(CubeVectorOf(look.up)) + h) / (2.0 * h);
            if (texture == 0 || texture == 1) {
                texcoords.push_back(float(u));
                // v grows downwards while w grows upwards, hence the subtraction: on tile 4 the
                // top edge, w = 1, gives 4 / 8 and the bottom edge, w = 0, gives 5 / 8.
                texcoords.push_back(float((look.tile + 1.0 - w) / kFaceMapTiles));
            } else {
                texcoords.push_back(i >= 2 ? 1.0f : 0.0f);
                texcoords.push_back(i == 1 || i == 2 ? 0.0f : 1.0f);
            }
        }
    }
    RenderQuads(positions.data(), texcoords.data(), unsigned(positions.size() / 3), colour, opacity,
                texture, mode, lineWidth);
}

// The hovered part and the current one are left out of the first loop and drawn once each in their
// own colour; when they are the same part, hover wins. m_highlighted may also hold a compass
// letter, 26 to 29, which the kPartCount test turns into -1.
void Facetron::DrawCube(const Vector3& direction, const Vector3&) {
    const FacetronParameters& p = m_parameters;
    const float opacity = float(m_opacity);
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const bool highlighting = HighlightingApplies();
    const int highlighted =
        highlighting && m_highlighted >= 0 && m_highlighted < kPartCount ? m_highlighted : -1;
    const int current = p.highlightCurrent ? m_currentRegion : -1;

    for (int part = 0; part < kPartCount; ++part) {
        if (part == highlighted || part == current)
            continue;
        DrawPart(part, p.faceColour, opacity, 0, Renderer::DrawFilled, 1.0f, false, direction);
    }
    if (highlighted >= 0)
        DrawPart(highlighted, p.hoverColour, opacity, 0, Renderer::DrawFilled, 1.0f, false,
                 direction);
    if (current >= 0 && current != highlighted) {
        // Share of the current colour, held between 0.5 and 1: a proximity of 0.2 at full opacity
        // still gives an even mix, and 0.8 gives 80 percent current colour.
        const double b = std::min(1.0, std::max(0.5, m_proximity * m_opacity));
        float tint[3];
        for (int i = 0; i < 3; ++i)
            tint[i] = float(p.faceColour[i] * (1.0 - b) + p.currentColour[i] * b);
        DrawPart(current, tint, opacity, 0, Renderer::DrawFilled, 1.0f, false, direction);
    }

    // Tabs beside the faces seen edge-on while the view looks straight at a face.
    DrawTabs(direction, highlighting);
    // The shadow under the cube, and the compass on its plane.
    const double plane = -(p.shadowDepth + h);
    // plane is a height in cube space, shadowDepth below the cube's bottom at -h.
    DrawShadow(plane);
    if (p.drawCompass)
        DrawCompass(plane);
    // Outlines: the whole cube, then every part in the outline colour.
    DrawOutlines(direction, highlighted, current);
}

void Facetron::DrawTabs(const Vector3& direction, bool highlighting) {
    const FacetronParameters& p = m_parameters;
    const float opacity = float(m_opacity);
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    bool tabs[6];
    if (FaceTabs(direction, tabs)) {
        for (int f = 0; f < 6; ++f) {
            if (!tabs[f])
                continue;
            const Vector3 v = ElementVector(f);
            // At right angles to both the view direction and the face normal, so the tab spreads
            // across the view instead of along it.
            const Vector3 t = direction.Cross(v).Normalized();
            const Vector3 tip = v * (h + p.tabOffset);
            const Vector3 base = v * (h + p.tabOffset + p.tabWidth);
            std::vector<float> quad;
            PushCubePoint(quad, base + t * p.tabWidth);
            PushCubePoint(quad, tip);
            PushCubePoint(quad, base - t * p.tabWidth);
            // Repeats the first corner: the quad collapses to a triangle whose tip points at the
            // cube, with a base 2 * tabWidth wide set tabWidth further out.
            PushCubePoint(quad, base + t * p.tabWidth);
            const float uv[8] = {0.1f, 0.1f, 0.1f, 1.0f / 6.0f, 0.9f, 1.0f / 6.0f, 0.9f, 0.1f};
            const float* colour =
                (highlighting && m_highlighted == f) ? p.hoverColour : p.faceColour;
            RenderQuads(quad.data(), uv, 4, colour, opacity, 0, Renderer::DrawFilled, 1.0f);
        }
    }
}

void Facetron::DrawShadow(double plane) {
    const FacetronParameters& p = m_parameters;
    const float opacity = float(m_opacity);
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const double e = p.shadowMargin + h;
    const float corners[12] = {float(-e),    float(plane), float(-e),    float(e),
                               float(plane), float(-e),    float(e),     float(plane),
                               float(e),     float(-e),    float(plane), float(e)};
    const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const float black[3] = {0, 0, 0};
    RenderQuads(corners, uv, 4, black, p.shadowOpacity * opacity, 3,
                Renderer::DrawFilledNoDepthWrite, 1.0f);
}

void Facetron::DrawCompass(double plane) {
    const FacetronParameters& p = m_parameters;
    const float opacity = float(m_opacity);
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    // Elements 30 to 57 are the ring targets; a hovered button takes precedence and leaves the
    // ring unlit.
    const bool ringHovered =
        m_hovered >= 30 && m_hovered < kElementCount && !(m_hoveredButton >= 0);
    const double e = p.compassRingWidth + h;
    // Puts the ring between the two letter copies, which sit at plane and plane - 0.001, so that
    // from above or below the letters are in front of it.
    const double y = plane - 0.0005;
    for (int copy = 0; copy < 2; ++copy) {
        // The second copy runs its first axis the other way round: it faces down.
        const double f = copy == 0 ? 1.0 : -1.0;
        const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        std::vector<float> quad;
        for (const auto& c : corners)
            PushCubePoint(quad, CompassToCube(Vector3(f * c[1] * e, y, c[0] * e)));
        const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        RenderQuads(quad.data(), uv, 4, ringHovered ? p.hoverColour : p.faceColour,
                    p.compassOpacity * opacity, ringHovered ? 5 : 4, Renderer::DrawFilled, 1.0f);
    }
    const int letter = m_highlighted >= 26 && m_highlighted <= 29 ? m_highlighted : -1;
    auto drawLetter = [&](int element, const float* colour) {
        // 0.05 is half the letter's side, so its inner edge stands compassLetterDistance beyond
        // the cube.
        const Vector3 centre = ElementVector(element) * (p.compassLetterDistance + h + 0.05);
        // The letter texture is cut into four strips in reverse element order: 26 takes u from
        // 0.75 to 1, 29 from 0 to 0.25.
        const int quarter = 3 - (element - 26);
        const float u0 = quarter * 0.25f, u1 = u0 + 0.25f;
        for (int copy = 0; copy < 2; ++copy) {
            const double f = copy == 0 ? 1.0 : -1.0;
            const double y2 = copy == 0 ? plane : plane - 0.001;
            const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
            std::vector<float> quad;
            for (const auto& c : corners)
                PushCubePoint(quad, CompassToCube(Vector3(centre.x + f * 0.05 * c[1], y2,
                                                          centre.z + 0.05 * c[0])));
            const float uv[8] = {u0, 1, u0, 0, u1, 0, u1, 1};
            RenderQuads(quad.data(), uv, 4, colour, opacity, 6, Renderer::DrawFilled, 1.0f);
        }
    };
    for (int e = 26; e <= 29; ++e)
        if (e != letter)
            drawLetter(e, p.compassColour);
    if (letter >= 0 && !p.inactive)
        drawLetter(letter, p.compassHoverColour);
}

void Facetron::DrawOutlines(const Vector3& direction, int highlighted, int current) {
    const FacetronParameters& p = m_parameters;
    const float opacity = float(m_opacity);
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const int current0 = m_currentRegion;
    const bool hittable = current0 >= 0 && (!p.facesOnly || current0 < 6);
    // When the view looks straight at a part that can be hit, the lines are drawn without the edge
    // texture. With facesOnly set, just parts 0 to 5 count as hittable.
    const bool straight = std::fabs(1.0 - m_currentAlignment) <= kEpsilon && hittable;
    const int edgeTexture = straight ? kNoTexture : 2;
    {
        CubeBox whole;
        for (int i = 0; i < 3; ++i) {
            whole.lo[i] = -h;
            whole.hi[i] = h;
        }
        std::vector<float> quads;
        CubeBoxQuads(whole, quads);
        std::vector<float> uv;
        for (size_t q = 0; q < quads.size() / 12; ++q)
            uv.insert(uv.end(), {0, 1, 0, 0, 1, 0, 1, 1});
        // The line width follows the cube's size, 1.5 at 150, whereas the part outlines below stay
        // at 1.
        RenderQuads(quads.data(), uv.data(), unsigned(quads.size() / 3), p.outlineColour, opacity,
                    edgeTexture, Renderer::DrawWireOnTop, float(m_size * 0.01));
    }
    for (int part = 0; part < kPartCount; ++part) {
        if (part == highlighted || part == current)
            continue;
        DrawPart(part, p.outlineColour, opacity, edgeTexture, Renderer::DrawWireOnTop, 1.0f, false,
                 direction);
    }
    if (highlighted >= 0)
        DrawPart(highlighted, p.hoverOutlineColour, opacity, kNoTexture, Renderer::DrawWireOnTop,
                 1.0f, false, direction);
    // The text pass covers every part, hovered and current ones included, and comes last so that
    // it lies over the fills and outlines; at tinySize it is skipped.
    if (p.separateFaceText && m_size != p.tinySize)
        for (int part = 0; part < kPartCount; ++part)
            DrawPart(part, p.textColour, p.textOpacity * opacity, 1, Renderer::DrawFilledOnTop,
                     1.0f, false, direction);
}

// Draws buttons 2 to 4 as textured quads and button 5 as the label icon, skipping each one that
// ButtonBox refuses. Textures come in pairs, plain then hovered: 7 and 8 for button 2, up to 11
// and 12 for button 4. Opacity for 2 to 4 is proximity times cube opacity, 0.5 * 0.8 = 0.4 for
// example, except that a hovered button 4 is fully opaque.
void Facetron::DrawButtons() {
    const float white[3] = {1, 1, 1};
    const float fade = float(m_proximity * m_opacity);
    const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    for (int b = 2; b <= 4; ++b) {
        Box2 box;
        if (!ButtonBox(b, box))
            continue;
        const bool hovered = m_hoveredButton == b;
        int texture = 0;
        float opacity = fade;
        if (b == 2) {
            texture = hovered ? 8 : 7;
        } else if (b == 3) {
            texture = hovered ? 10 : 9;
        } else {
            texture = hovered ? 12 : 11;
            if (hovered)
                opacity = 1.0f;
            // Hit-tested at its full side, drawn at half of it.
            box.halfSize = box.halfSize * 0.5;
        }
        float corners[12];
        box.GetCorners(0.0f, corners);
        RenderQuads(corners, uv, 4, white, opacity, texture, Renderer::DrawFilledTwoSidedOnTop,
                    1.0f);
    }
    Box2 labelBox;
    if (ButtonBox(5, labelBox)) {
        DynamicIcon2D* icon =
            m_hoveredButton == 5 && m_labelHighlighted ? m_labelHighlighted : m_label;
        icon->SetPosition(labelBox.center);
        // The label takes the cube's opacity without the proximity factor, so it doesn't fade with
        // the other buttons.
        icon->SetOpacity(m_opacity);
        m_renderer->Render(icon);
    }
}

// Proximity is updated before the renderer test, so it moves on even when nothing can be drawn,
// and both passes then use the new value. The cube is drawn in perspective with a camera of its
// own, then the buttons in screen space over the full window. EndRender is called just for a
// BeginRender that succeeded.
void Facetron::Render() {
    if (!m_operations || !m_parameters.visible)
        return;
    UpdateProximity(false);
    if (!m_renderer)
        return;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    Vector3 direction, up;
    ViewInCube(direction, up);
    if (m_renderer->BeginRender(Viewport(), CubeCamera(camera), Renderer::RenderModePerspective)) {
        DrawCube(direction, up);
        m_renderer->EndRender();
    }
    // Centre and half size are equal, which makes the box start at the window's origin: 800 by 600
    // gives centre (400, 300) and covers 0 to 800 and 0 to 600.
    const Box2 whole(Vector2(m_width / 2.0, m_height / 2.0),
                     Vector2(m_width / 2.0, m_height / 2.0));
    if (m_renderer->BeginRender(whole, camera, Renderer::RenderModeScreen)) {
        DrawButtons();
        m_renderer->EndRender();
    }
}

} // namespace Orbitra
