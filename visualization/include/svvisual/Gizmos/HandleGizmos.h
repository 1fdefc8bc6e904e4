#pragma once

#include <memory>

#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

// The handles a mover shows on a selected object: arrows along the axes and a square for moving
// in the XY plane, each pickable under an identity of its own.

// An arrow along one axis: a thin shaft and a cone head.
class SVVISUAL_EXPORT AxisGizmo : public AGizmo3D {
public:
    enum AxisType { XAxis = 1, YAxis = 2, ZAxis = 3, OtherAxis = 4 };

    static constexpr float HandleRadius = 0.25f;
    static constexpr float ShaftLength = 1.8f;
    static constexpr float HeadLength = 0.9f;

    // origin is where the arrow starts inside the gizmo's node.
    AxisGizmo(VeskGraphicsContext* context, AxisType type, const Vec<3, float>& position,
              const Vec<3, float>& origin);

    virtual AxisType axisType() const;
    // The tip of the unit axis from the gizmo's position.
    virtual Vec<3, float> handlePosition() const;
    virtual Vec<3, float> axisDirection() const;
    // Stores the direction and names the axis it equals exactly; the arrow is not rebuilt.
    virtual void setAxisDirection(const Vec<3, float>& direction);
    virtual bool hit(const ObjectInfo& info) const;

    Vec<4, float> color() const { return m_color; }
    // Takes effect in geometry built later.
    void setColor(const Vec<4, float>& color) { m_color = color; }

protected:
    void InitNode(VeskGraphicsContext* context, const Vec<3, float>& origin);

    AxisType m_axisType;
    Vec<3, float> m_axisDirection;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> m_shaftNode;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> m_headNode;
    Vec<4, float> m_color;
};

// A translucent square in the XY plane with an L-shaped frame beyond its far edges.
class SVVISUAL_EXPORT BoundedPlaneHandleGizmo : public AGizmo3D {
public:
    static constexpr float PlaneHandleSize = 1.5f;
    static constexpr float FrameOffset = 0.05f;

    BoundedPlaneHandleGizmo(VeskGraphicsContext* context, const Vec<3, float>& position,
                            const Vec<3, float>& origin);

    virtual bool hit(const ObjectInfo& info) const;

protected:
    void InitNode(VeskGraphicsContext* context, const Vec<3, float>& origin);

    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> m_planeNode;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> m_frameLine1;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> m_frameLine2;
};

// Up to one plane handle and three arrows in one group; the mover asks which part was picked.
class SVVISUAL_EXPORT TriadGizmo : public AGizmo3D {
public:
    enum TriadParts {
        NoPart = 0,
        PlaneHandlePart = 1,
        XAxisPart = 2,
        YAxisPart = 4,
        ZAxisPart = 8,
        AllParts = 0xFFFF
    };

    TriadGizmo(VeskGraphicsContext* context, TriadParts parts, const Vec<3, float>& position);

    // The first part (plane, X, Y, Z) within mask that info picks, else NoPart.
    virtual TriadParts hitPart(const ObjectInfo& info, TriadParts mask) const;
    virtual TriadParts parts() const;
    // The part of exactly one bit, else null.
    virtual AGizmo3D* part(TriadParts which) const;
    virtual bool hit(const ObjectInfo& info) const;

protected:
    void InitNode(VeskGraphicsContext* context);

    TriadParts m_parts;
    std::shared_ptr<BoundedPlaneHandleGizmo> m_planeHandle;
    std::shared_ptr<AxisGizmo> m_xAxis;
    std::shared_ptr<AxisGizmo> m_yAxis;
    std::shared_ptr<AxisGizmo> m_zAxis;
};

} // namespace orv
