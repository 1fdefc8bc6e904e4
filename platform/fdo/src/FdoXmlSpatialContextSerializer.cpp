/*
 * Writes the spatial contexts of a connection as GML derived coordinate systems. XmlSerialize runs
 * the command that lists the contexts and steps its reader, and WriteSpatialContext turns the
 * current row into one gml:DerivedCRS element on the shared XML writer. Start and end calls have
 * to stay paired, because the XML writer ends whichever element was opened last. The flags
 * arguments have no effect on the output here.
 */
#include "Fdo/FdoXmlSpatialContextSerializer.h"

#include "Fdo/FdoPtr.h"
#include "Fdo/FdoSpatialUtility.h"
#include "NumberText.h"

namespace {
std::wstring Number(double v) {
    return fdo_internal::AsciiToWide(fdo_internal::DoubleToText(v));
}

void Element(FdoXmlWriter* w, FdoString* name, const std::wstring& text) {
    w->WriteStartElement(name);
    w->WriteCharacters(text.c_str());
    w->WriteEndElement();
}
} // namespace

FdoXmlSpatialContextWriter* FdoXmlSpatialContextWriter::Create(FdoXmlWriter* writer,
                                                               FdoInt32 flags) {
    (void)flags;
    if (!writer)
        throw FdoException::Create(L"FdoXmlSpatialContextWriter: no XML writer.");
    return new FdoXmlSpatialContextWriter(writer);
}

void FdoXmlSpatialContextWriter::WriteSpatialContext(FdoISpatialContextReader* sc) {
    FdoXmlWriter* w = m_writer;
    // A null name becomes an empty string, since the name is used again below as srsName and as a
    // fallback for the coordinate system.
    std::wstring name = sc->GetName() ? sc->GetName() : L"";
    w->WriteStartElement(L"gml:DerivedCRS");
    w->WriteAttribute(L"gml:id", name.c_str());

    w->WriteStartElement(L"gml:metaDataProperty");
    w->WriteStartElement(L"gml:GenericMetaData");
    Element(w, L"fdo:SCExtentType",
            sc->GetExtentType() == FdoSpatialContextExtentType_Static ? L"static" : L"dynamic");
    Element(w, L"fdo:XYTolerance", Number(sc->GetXYTolerance()));
    Element(w, L"fdo:ZTolerance", Number(sc->GetZTolerance()));
    w->WriteEndElement();
    w->WriteEndElement();

    if (sc->GetDescription() && *sc->GetDescription())
        Element(w, L"gml:remarks", sc->GetDescription());
    Element(w, L"gml:srsName", name);

    FdoPtr<FdoByteArray> extent = sc->GetExtent();
    double minX, minY, maxX, maxY;
    // The validArea element is left out when the context has no extent or no bounds can be taken
    // from it.
    if (extent && FdoSpatialUtility::GetExtents(extent, minX, minY, maxX, maxY)) {
        w->WriteStartElement(L"gml:validArea");
        w->WriteStartElement(L"gml:boundingBox");
        // Lower corner first, then upper: an extent from (0, 0) to (10, 5) gives the positions "0
        // 0" and "10 5".
        Element(w, L"gml:pos", Number(minX) + L" " + Number(minY));
        Element(w, L"gml:pos", Number(maxX) + L" " + Number(maxY));
        w->WriteEndElement();
        w->WriteEndElement();
    }

    std::wstring cs = sc->GetCoordinateSystem() ? sc->GetCoordinateSystem() : L"";
    std::wstring wkt = sc->GetCoordinateSystemWkt() ? sc->GetCoordinateSystemWkt() : L"";
    w->WriteStartElement(L"gml:baseCRS");
    w->WriteStartElement(L"fdo:WKTCRS");
    // The context's own name stands in for a missing coordinate system name, in the id and in
    // srsName alike, so the two agree.
    w->WriteAttribute(L"gml:id", (cs.empty() ? name : cs).c_str());
    Element(w, L"gml:srsName", cs.empty() ? name : cs);
    if (!wkt.empty())
        Element(w, L"fdo:WKT", wkt);
    w->WriteEndElement();
    w->WriteEndElement();

    // From here on the values are fixed and the same for each context, whatever its coordinate
    // system.
    w->WriteStartElement(L"gml:definedByConversion");
    w->WriteAttribute(L"xlink:href", L"http://fdo.osgeo.org/coord_conversions#identity");
    w->WriteEndElement();
    w->WriteStartElement(L"gml:derivedCRSType");
    w->WriteAttribute(L"codeSpace", L"http://fdo.osgeo.org/crs_types");
    w->WriteCharacters(L"geographic");
    w->WriteEndElement();
    w->WriteStartElement(L"gml:usesCS");
    w->WriteAttribute(L"xlink:href", L"http://fdo.osgeo.org/cs#default_cartesian");
    w->WriteEndElement();

    w->WriteEndElement();
}

void FdoXmlSpatialContextSerializer::XmlSerialize(FdoIConnection* connection,
                                                  FdoXmlSpatialContextWriter* writer,
                                                  FdoXmlSpatialContextFlags* flags) {
    (void)flags;
    if (!connection || !writer)
        throw FdoException::Create(L"FdoXmlSpatialContextSerializer: no connection or writer.");
    FdoPtr<FdoIGetSpatialContexts> cmd = static_cast<FdoIGetSpatialContexts*>(
        connection->CreateCommand(FdoCommandType_GetSpatialContexts));
    // Without this the result could be limited to the active context, and the others would be
    // missing from the document.
    cmd->SetActiveOnly(false);
    FdoPtr<FdoISpatialContextReader> reader = cmd->Execute();
    // ReadNext has to succeed before a row is read, so an empty result or a null reader writes
    // nothing.
    while (reader && reader->ReadNext())
        writer->WriteSpatialContext(reader);
}
