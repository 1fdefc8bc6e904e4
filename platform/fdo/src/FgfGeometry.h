#pragma once
// The geometry objects the factory hands out: one class over the in-memory
// form, with the point interface for points.
#include "Fdo/FdoGeometry.h"
#include "GeomModel.h"

#include <string>

namespace fdo_internal {

class EnvelopeImpl final : public FdoIEnvelope {
public:
    explicit EnvelopeImpl(const Box& b) : m_box(b) {}
    double GetMinX() override;
    double GetMinY() override;
    double GetMinZ() override;
    double GetMaxX() override;
    double GetMaxY() override;
    double GetMaxZ() override;
    bool GetIsEmpty() override { return m_box.empty; }

private:
    Box m_box;
};

class DirectPosition final : public FdoIDirectPosition {
public:
    DirectPosition(double x, double y, double z, double m, FdoInt32 dim)
        : m_x(x), m_y(y), m_z(z), m_m(m), m_dim(dim) {}
    double GetX() override { return m_x; }
    double GetY() override { return m_y; }
    double GetZ() override { return m_z; }
    double GetM() override { return m_m; }
    FdoInt32 GetDimensionality() override { return m_dim; }

private:
    double m_x, m_y, m_z, m_m;
    FdoInt32 m_dim;
};

/// Access to the in-memory form of any geometry of this layer.
class GeometryImpl {
public:
    virtual ~GeometryImpl() = default;
    virtual const Geom& Model() const = 0;
};

/// Common part of the geometry classes over the in-memory form.
template <class Base> class FgfGeometryBase : public Base, public GeometryImpl {
public:
    explicit FgfGeometryBase(Geom g) : m_geom(std::move(g)) {}

    FdoGeometryType GetDerivedType() override { return static_cast<FdoGeometryType>(m_geom.type); }
    FdoInt32 GetDimensionality() override { return m_geom.dim; }
    FdoIEnvelope* GetEnvelope() override {
        return new EnvelopeImpl(fdo_internal::Envelope(m_geom));
    }
    FdoString* GetText() override {
        if (m_text.empty())
            m_text = WriteWkt(m_geom);
        return m_text.c_str();
    }
    const Geom& Model() const override { return m_geom; }

protected:
    Geom m_geom;
    std::wstring m_text;
};

class FgfGeometry final : public FgfGeometryBase<FdoIGeometry> {
public:
    using FgfGeometryBase::FgfGeometryBase;
};

class FgfPoint final : public FgfGeometryBase<FdoIPoint> {
public:
    using FgfGeometryBase::FgfGeometryBase;
    void GetPositionByMembers(double* x, double* y, double* z, double* m,
                              FdoInt32* dimensionality) override;
    FdoIDirectPosition* GetPosition() override;
};

/// A new geometry object for `g`: a point object for points.
FdoIGeometry* MakeGeometry(Geom g);

/// The in-memory form of a geometry of this layer, or of any other through its text.
Geom ModelOf(FdoIGeometry* g);

} // namespace fdo_internal
