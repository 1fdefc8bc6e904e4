#pragma once

#include <vector>

#include "Vesk/SceneNodes.h"
#include "svcore/runtime/DataArray.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

// A selection area while the user draws it: a polygon in scene x and y, extruded between two
// heights into a translucent prism with an outline and a cap at the second height. Never
// pickable.
class SVVISUAL_EXPORT ExtrudedPolygonGizmo : public AGizmo3D {
public:
    ExtrudedPolygonGizmo(VeskGraphicsContext* context, double firstHeight, double secondHeight);

    // Refused while the last two points coincide (after a double click).
    virtual void AppendControlPoint(const Vec<2, float>& p);
    // The point before the last takes the last one's place, so a point stays under the cursor.
    virtual void RemoveLastControlPoint();
    virtual void RemoveShape();
    virtual void UpdateControlPoint(unsigned index, const Vec<2, float>& p);
    virtual unsigned ControlPointCount() const;
    // Colours and heights take effect at the next rebuild.
    virtual void SetFillColor(const Vec<4, float>& color);
    virtual void SetOutlineColor(const Vec<3, float>& color);
    const Vec<4, float>& FillColor() const { return m_fillColor; }
    virtual std::vector<Vec<2, float>> Polygon() const;
    virtual void SetPolygon(const IDataArray<const Vec<2, float>>& points);
    virtual void SetVerticalExtent(float firstHeight, float secondHeight);

    // The cap of a simple polygon by ear clipping: triangles as indices into points, wound
    // counter-clockwise whatever the polygon's own orientation.
    static std::vector<unsigned> TriangulatePolygon(const std::vector<Vec<2, float>>& points);

protected:
    virtual void CreateGeometryNodes();
    virtual void RebuildNode();
    virtual bool hit(const ObjectInfo& info) const;

    // Fill and outline nodes over one vertex buffer of positions, with the gizmo's colours.
    void MakeNodes(const std::vector<Vesk::vec3<float>>& vertices,
                   const std::vector<unsigned>& triangles, const std::vector<unsigned>& lines);

    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode> m_fillNode;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode> m_outlineNode;
    std::vector<Vec<2, float>> m_polygon;
    double m_bottomZ;
    double m_topZ;
    Vec<4, float> m_fillColor{0.0f, 0.0f, 1.0f, 0.6f};
    Vec<3, float> m_outlineColor{0.0f, 0.0f, 0.0f};
    bool m_modified = false;
};

// A circle from its midpoint and a point on its rim.
class SVVISUAL_EXPORT ExtrudedCircleGizmo : public ExtrudedPolygonGizmo {
public:
    ExtrudedCircleGizmo(VeskGraphicsContext* context, double firstHeight, double secondHeight);
    ExtrudedCircleGizmo(VeskGraphicsContext* context, double firstHeight, double secondHeight,
                        const Vec<2, float>& midpoint, float radius);

    void AppendControlPoint(const Vec<2, float>& p) override;
    void RemoveLastControlPoint() override;
    void RemoveShape() override;
    void UpdateControlPoint(unsigned index, const Vec<2, float>& p) override;
    unsigned ControlPointCount() const override;
    void CreateGeometryNodes() override;

    Vec<2, float> Midpoint() const { return m_midpoint; }
    float Radius() const { return m_radius; }
    // Rounded up to a multiple of 4 when the polygon is next built.
    void SetSegementNumber(unsigned segments);

private:
    void ConstructPolygon();

    unsigned m_controlPointCount = 0;
    unsigned m_segmentNumber = 64;
    float m_radius = 0.0f;
    Vec<2, float> m_midpoint;
    Vec<2, float> m_radiusPoint{0.0f, 0.0f};
};

// A rectangle whose first side lies along A to B and whose opposite corner is C.
class SVVISUAL_EXPORT ExtrudedRectangleGizmo : public ExtrudedPolygonGizmo {
public:
    ExtrudedRectangleGizmo(VeskGraphicsContext* context, double firstHeight, double secondHeight);
    ExtrudedRectangleGizmo(VeskGraphicsContext* context, double firstHeight, double secondHeight,
                           const Vec<2, float>& a, const Vec<2, float>& b, const Vec<2, float>& c);

    void AppendControlPoint(const Vec<2, float>& p) override;
    void RemoveLastControlPoint() override;
    void RemoveShape() override;
    void UpdateControlPoint(unsigned index, const Vec<2, float>& p) override;
    unsigned ControlPointCount() const override;

private:
    void makeRectangle();

    Vec<2, float> m_cornerA{0.0f, 0.0f};
    Vec<2, float> m_cornerB{0.0f, 0.0f};
    Vec<2, float> m_cornerC{0.0f, 0.0f};
    unsigned m_controlPointCount = 0;
};

} // namespace orv
