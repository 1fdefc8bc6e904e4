#pragma once
// Spatial contexts of a connection as GML coordinate reference systems.
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoXmlFlags.h"
#include "Fdo/FdoXmlWriter.h"

/// Writes spatial contexts into an XML writer, one "gml:DerivedCRS" each.
class FDOAPI_EXPORT FdoXmlSpatialContextWriter : public FdoIDisposable {
public:
    enum Flags { Flags_None = 0 };
    /// Takes a reference to `writer`.
    static FdoXmlSpatialContextWriter* Create(FdoXmlWriter* writer, FdoInt32 flags = Flags_None);

    /// Writes the context the reader stands on.
    void WriteSpatialContext(FdoISpatialContextReader* context);
    FdoXmlWriter* GetXmlWriter() const { return FdoSafeAddRef(m_writer); }

protected:
    explicit FdoXmlSpatialContextWriter(FdoXmlWriter* writer) : m_writer(FdoSafeAddRef(writer)) {}
    ~FdoXmlSpatialContextWriter() override { FDO_SAFE_RELEASE(m_writer); }

private:
    FdoXmlWriter* m_writer = nullptr;
};

class FDOAPI_EXPORT FdoXmlSpatialContextSerializer {
public:
    /// Writes every spatial context of `connection` (GetSpatialContexts, not
    /// only the active one). Command errors are thrown to the caller.
    static void XmlSerialize(FdoIConnection* connection, FdoXmlSpatialContextWriter* writer,
                             FdoXmlSpatialContextFlags* flags);
};
