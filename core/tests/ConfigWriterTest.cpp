/*
 * Checks the XML configuration documents that ConfigWriter and OdbcConfigWriter build from a fake
 * FDO connection. The calls run in a fixed order: Initialize with a schema name and a connection,
 * AddLayer for ODBC layers, Write, Close, then GetXml. The text is searched for the expected
 * elements and in two tests also parsed by xmllint. The AddLayer tests cover how coordinate
 * columns turn into a point geometry and what happens when a layer is refused or added twice.
 */
#include "svcore/files/ConfigWriter.h"
#include "svcore/fdo/OdbcConfigWriter.h"
#include "svcore/text/Utf8.h"

#include "FakeFdoConnection.h"
#include "XmlCheck.h"
#include "svtest/TempDir.h"

#include "Fdo/FdoOdbcOv.h"

#include <gtest/gtest.h>

namespace config_writer_test {

using svtest::FakeConnection;

namespace {

// Adds a data property to the class and, if asked, to its identity properties as well; an identity
// property has to be in both collections. The returned pointer is borrowed: the local reference is
// released on return and the collection keeps the object alive, so use it only while the class
// still holds the property.
FdoDataPropertyDefinition* AddData(FdoClassDefinition* c, const wchar_t* name, FdoDataType type,
                                   bool identity = false) {
    FdoPtr<FdoDataPropertyDefinition> d = FdoDataPropertyDefinition::Create(name, L"");
    d->SetDataType(type);
    FdoPtr<FdoPropertyDefinitionCollection> props = c->GetProperties();
    props->Add(d);
    if (identity) {
        FdoPtr<FdoDataPropertyDefinitionCollection> ids = c->GetIdentityProperties();
        ids->Add(d);
    }
    return d;
}

// A class "Places" with Id, Name, X and Y, optionally with a geometry.
FdoClassDefinition* PlacesClass(bool withGeometry) {
    // The reference from Create passes to the caller, which has to take it into an FdoPtr. The
    // casts give both branches of the conditional the same type.
    FdoClassDefinition* c =
        withGeometry ? static_cast<FdoClassDefinition*>(FdoFeatureClass::Create(L"Places", L""))
                     : static_cast<FdoClassDefinition*>(FdoClass::Create(L"Places", L""));
    AddData(c, L"Id", FdoDataType_Int32, true);
    FdoDataPropertyDefinition* name = AddData(c, L"Name", FdoDataType_String);
    // This length comes out in the schema as xs:maxLength 40.
    name->SetLength(40);
    AddData(c, L"X", FdoDataType_Double);
    AddData(c, L"Y", FdoDataType_Double);
    if (withGeometry) {
        FdoPtr<FdoGeometricPropertyDefinition> g =
            FdoGeometricPropertyDefinition::Create(L"Shape", L"");
        g->SetGeometryTypes(FdoGeometricType_Surface);
        FdoPtr<FdoPropertyDefinitionCollection> props = c->GetProperties();
        props->Add(g);
        // Being in the property list does not make a property the geometry of a feature class; it
        // has to be named as such too. The cast is valid because withGeometry chose
        // FdoFeatureClass above.
        static_cast<FdoFeatureClass*>(c)->SetGeometryProperty(g);
    }
    return c;
}

// Keeps the order of the collection, so the tests compare the order of the properties as well as
// their names.
std::vector<std::wstring> PropertyNames(FdoClassDefinition* c) {
    std::vector<std::wstring> out;
    FdoPtr<FdoPropertyDefinitionCollection> props = c->GetProperties();
    for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        out.push_back(p->GetName());
    }
    return out;
}

// A fake connection with one spatial context, "Default", and one schema, "Data", that holds the
// class Places without a geometry. The name of the context contains < and > so that a test can see
// them escaped in the XML.
struct Connection {
    FdoPtr<FakeConnection> c = FakeConnection::Create();
    Connection() {
        c->contexts.push_back(
            {L"Default", L"WGS 84 <lon/lat>", L"EPSG:4326", L"GEOGCS[\"WGS 84\"]"});
        FdoPtr<FdoFeatureSchema> s = FdoFeatureSchema::Create(L"Data", L"");
        FdoPtr<FdoClassCollection> classes = s->GetClasses();
        FdoPtr<FdoClassDefinition> places = PlacesClass(false);
        classes->Add(places);
        c->schemas->Add(s);
    }
};

// Counts occurrences; the search resumes one character after each hit, so overlapping ones count
// too.
size_t Count(const std::wstring& text, const std::wstring& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ConfigWriterTest, RefusesUseBeforeInitialize) {
    orv::ConfigWriter writer;
    try {
        writer.Write();
        FAIL() << "Write did not throw";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Not initialized!", e.what());
    }
    try {
        writer.GetXml();
        FAIL() << "GetXml did not throw";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Not initialized.", e.what());
    }
    // A null connection is refused, and the failed call leaves the writer uninitialized, so Write
    // still throws.
    EXPECT_FALSE(writer.Initialize(L"Data", nullptr, true));
    EXPECT_THROW(writer.Write(), std::exception);

    // AddLayer reports a missing Initialize by returning false, where Write and GetXml throw.
    orv::OdbcConfigWriter odbc;
    FdoPtr<FdoClassDefinition> places = PlacesClass(false);
    EXPECT_FALSE(odbc.AddLayer(L"Places", L"X", L"Y", L"", L"", places));
}

TEST(ConfigWriterTest, DocumentHoldsContextsSchemasAndMappingsInOrder) {
    Connection conn;
    conn.c->mappings = FdoPhysicalSchemaMappingCollection::Create();
    // Puts a schema mapping on the connection itself. The writer is initialized with true as its
    // last argument, and this mapping is then expected in the document although no layer was
    // added.
    FdoPtr<FdoOdbcOvPhysicalSchemaMapping> described =
        FdoOdbcOvPhysicalSchemaMapping::Create(L"Data");
    conn.c->mappings->Add(described);

    orv::ConfigWriter writer;
    ASSERT_TRUE(writer.Initialize(L"Data", conn.c, true));
    writer.Write();
    writer.Close();
    const std::wstring xml = writer.GetXml();
    EXPECT_EQ(xml, writer.GetXml()) << "the stream must be rewound after reading";

    const size_t root = xml.find(L"<fdo:DataStore");
    const size_t crs = xml.find(L"<gml:DerivedCRS gml:id=\"Default\">");
    const size_t schema = xml.find(L"<xs:schema");
    const size_t mapping = xml.find(L"<SchemaMapping");
    // These checks must stop the test before the order is compared: npos is the largest size_t, so
    // a missing mapping would otherwise pass as coming after the schema.
    ASSERT_NE(std::wstring::npos, root);
    ASSERT_NE(std::wstring::npos, crs);
    ASSERT_NE(std::wstring::npos, schema);
    ASSERT_NE(std::wstring::npos, mapping);
    EXPECT_LT(root, crs);
    EXPECT_LT(crs, schema);
    EXPECT_LT(schema, mapping);
    EXPECT_NE(std::wstring::npos, xml.find(L"WGS 84 &lt;lon/lat&gt;"));
    EXPECT_NE(std::wstring::npos,
              xml.find(L"targetNamespace=\"http://fdo.osgeo.org/schemas/feature/Data\""));
    EXPECT_NE(std::wstring::npos,
              xml.find(L"<xs:element name=\"Places\" type=\"Data:PlacesType\""));
    EXPECT_NE(std::wstring::npos, xml.find(L"<xs:field xpath=\"Id\"/>"));
    EXPECT_NE(std::wstring::npos, xml.find(L"<xs:maxLength value=\"40\"/>"));
    EXPECT_NE(std::wstring::npos, xml.find(L"provider=\"OSGeo.ODBC.3.x\" name=\"Data\""));
    EXPECT_EQ(std::wstring::npos, xml.find(L'\n')) << "no line formatting";
    // The closing tag is 16 characters long, so this also shows that nothing follows the root
    // element.
    EXPECT_EQ(L"</fdo:DataStore>", xml.substr(xml.size() - 16));

    svtest::TempDir dir;
    // Searching for fragments does not prove that the document is well formed; xmllint parses all
    // of it.
    EXPECT_EQ(0, svtest::XmlLint(dir.path() + "/config.xml", orv::W2A_SLOW(xml)));
}

// The connection has no schema called "Other". Whether or not the writer is told to describe the
// connection, it writes one empty schema with that name in its target namespace, and neither the
// class Places nor a mapping leaks in from the connection.
TEST(ConfigWriterTest, UndescribedOrMissingSchemaIsWrittenEmpty) {
    Connection conn;
    for (bool describe : {false, true}) {
        orv::ConfigWriter writer;
        ASSERT_TRUE(writer.Initialize(L"Other", conn.c, describe));
        writer.Write();
        writer.Close();
        const std::wstring xml = writer.GetXml();
        EXPECT_EQ(1u, Count(xml, L"<xs:schema")) << describe;
        EXPECT_NE(std::wstring::npos, xml.find(L"/feature/Other\"")) << describe;
        EXPECT_EQ(0u, Count(xml, L"<xs:element name=\"Places\"")) << describe;
        EXPECT_EQ(0u, Count(xml, L"<SchemaMapping")) << describe;
    }
    // Without a schema name nothing but the contexts is written.
    orv::ConfigWriter writer;
    ASSERT_TRUE(writer.Initialize(L"", conn.c, false));
    writer.Write();
    writer.Close();
    EXPECT_EQ(0u, Count(writer.GetXml(), L"<xs:schema"));
}

TEST(OdbcConfigWriterTest, OrdinateColumnsBecomeAPointGeometry) {
    Connection conn;
    orv::OdbcConfigWriter writer;
    ASSERT_TRUE(writer.Initialize(L"Data", conn.c, false));
    FdoPtr<FdoClassDefinition> places = PlacesClass(false);
    // Arguments after the layer name are the X, Y and Z columns, the spatial context and the
    // source class. The empty context ends up as srsName "Default" below, and the empty Z gives a
    // geometry without elevation.
    ASSERT_TRUE(writer.AddLayer(L"Places", L"X", L"Y", L"", L"", places));
    writer.Write();
    writer.Close();
    const std::wstring xml = writer.GetXml();
    EXPECT_NE(std::wstring::npos,
              xml.find(L"<xs:complexType name=\"PlacesType\" abstract=\"false\" "
                       L"fdo:geometryName=\"Geometry\">"));
    EXPECT_NE(std::wstring::npos,
              xml.find(L"<xs:element name=\"Geometry\" type=\"gml:AbstractGeometryType\" "
                       L"fdo:geometricTypes=\"point\" fdo:hasMeasure=\"false\" "
                       L"fdo:hasElevation=\"false\" fdo:srsName=\"Default\"/>"));
    // X and Y are now part of the geometry and must not be listed as properties too. The search is
    // case-sensitive, so xColumnName="X" in the mapping does not count as a hit.
    EXPECT_EQ(0u, Count(xml, L"name=\"X\""));
    EXPECT_EQ(0u, Count(xml, L"name=\"Y\""));
    EXPECT_NE(
        std::wstring::npos,
        xml.find(L"<complexType name=\"PlacesType\"><Table name=\"Places\"/>"
                 L"<element name=\"Id\"><Column name=\"Id\"/></element>"
                 L"<element name=\"Name\"><Column name=\"Name\"/></element>"
                 L"<GeometricProperty name=\"Geometry\" geometricContentType=\"ordinateColumns\" "
                 L"xColumnName=\"X\" yColumnName=\"Y\"/></complexType>"));
    EXPECT_EQ(std::wstring::npos, xml.find(L"zColumnName"));
    svtest::TempDir dir;
    EXPECT_EQ(0, svtest::XmlLint(dir.path() + "/odbc.xml", orv::W2A_SLOW(xml)));
}

TEST(OdbcConfigWriterTest, AddLayerCases) {
    // Each row gives the column arguments, whether the source class already has a geometry, and
    // the expected result. `names` is the property list after AddLayer: a column used as an
    // ordinate disappears from it, and a new Geometry comes last. X alone is still taken out, but
    // without Y no geometry is made and the class stays a plain one. Ordinates for a class that
    // already has a geometry are refused.
    struct Case {
        const char* what;
        bool sourceGeometry;
        const wchar_t *x, *y, *z;
        bool ok;
        FdoClassType type;
        std::vector<std::wstring> names;
    } cases[] = {
        {"X and Y",
         false,
         L"X",
         L"Y",
         L"",
         true,
         FdoClassType_FeatureClass,
         {L"Id", L"Name", L"Geometry"}},
        {"X, Y and Z",
         false,
         L"X",
         L"Y",
         L"Name",
         true,
         FdoClassType_FeatureClass,
         {L"Id", L"Geometry"}},
        {"no ordinates",
         false,
         L"",
         L"",
         L"",
         true,
         FdoClassType_Class,
         {L"Id", L"Name", L"X", L"Y"}},
        {"X alone", false, L"X", L"", L"", true, FdoClassType_Class, {L"Id", L"Name", L"Y"}},
        {"geometry and ordinates", true, L"X", L"Y", L"", false, FdoClassType_Class, {}},
        {"geometry kept",
         true,
         L"",
         L"",
         L"",
         true,
         FdoClassType_FeatureClass,
         {L"Id", L"Name", L"X", L"Y", L"Shape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection conn;
        orv::OdbcConfigWriter writer;
        ASSERT_TRUE(writer.Initialize(L"Data", conn.c, true));
        FdoPtr<FdoClassDefinition> source = PlacesClass(c.sourceGeometry);
        EXPECT_EQ(c.ok, writer.AddLayer(L"Layer", c.x, c.y, c.z, L"SC", source));
        writer.Write();
        writer.Close();
        const std::wstring xml = writer.GetXml();
        if (!c.ok) {
            // The search text has only an opening quote, so it catches "Layer" as well as
            // "LayerType".
            EXPECT_EQ(0u, Count(xml, L"\"Layer")) << "a refused layer adds nothing";
            continue;
        }
        // The writer was initialized to describe the connection, and the added class shows up in
        // the schema held by the fake connection, where it can be examined as an object and not
        // only as XML.
        FdoPtr<FdoFeatureSchema> s = conn.c->schemas->GetItem(0);
        FdoPtr<FdoClassCollection> classes = s->GetClasses();
        FdoPtr<FdoClassDefinition> added = classes->FindItem(L"Layer");
        ASSERT_TRUE(added);
        EXPECT_EQ(c.type, added->GetClassType());
        EXPECT_EQ(c.names, PropertyNames(added));
        FdoPtr<FdoDataPropertyDefinitionCollection> ids = added->GetIdentityProperties();
        // The identity property must survive the copy into the new class.
        ASSERT_EQ(1, ids->GetCount());
        if (c.type == FdoClassType_FeatureClass) {
            FdoPtr<FdoGeometricPropertyDefinition> g =
                static_cast<FdoFeatureClass*>(added.operator->())->GetGeometryProperty();
            ASSERT_TRUE(g);
            EXPECT_STREQ(L"SC", g->GetSpatialContextAssociation());
            // A non-empty Z column is what gives the geometry an elevation.
            EXPECT_EQ(*c.z != 0, g->GetHasElevation());
        }
        // "Name" is the Z column in the one case that has any, so the other cases must not mention
        // it.
        EXPECT_EQ(*c.z ? 1u : 0u, Count(xml, L"zColumnName=\"Name\""));
        EXPECT_EQ(1u, Count(xml, L"<complexType name=\"LayerType\">"));
    }
}

// A second AddLayer with the same name must leave one class and one mapping, for sources with and
// without a geometry.
TEST(OdbcConfigWriterTest, AddingALayerAgainReplacesIt) {
    for (bool sourceGeometry : {false, true}) {
        Connection conn;
        orv::OdbcConfigWriter writer;
        ASSERT_TRUE(writer.Initialize(L"Data", conn.c, false));
        FdoPtr<FdoClassDefinition> source = PlacesClass(sourceGeometry);
        ASSERT_TRUE(writer.AddLayer(L"Places", L"", L"", L"", L"", source));
        ASSERT_TRUE(writer.AddLayer(L"Places", L"", L"", L"", L"", source));
        writer.Write();
        writer.Close();
        const std::wstring xml = writer.GetXml();
        // The xs: prefix marks the type in the schema; the next line counts the type of the same
        // name in the mapping. The two searches cannot match each other's text, as both begin at
        // the angle bracket.
        EXPECT_EQ(1u, Count(xml, L"<xs:complexType name=\"PlacesType\"")) << sourceGeometry;
        EXPECT_EQ(1u, Count(xml, L"<complexType name=\"PlacesType\">")) << sourceGeometry;
    }
}

} // namespace config_writer_test
