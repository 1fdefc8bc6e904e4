// The "OSGeo.ODBC" provider over unixODBC and the SQLite ODBC driver: a data
// source registered in a temporary ODBC configuration, pointing at a SQLite
// file the test makes.
#include "OdbcTestSource.h"

#include "Fdo/FdoIoMemoryStream.h"

namespace ogr_odbc_provider_test {

namespace {

using namespace ogr_test;

// Gives the tests one table of three rows chosen for their edge cases: the third has an apostrophe
// in its name and a null height. The tests only read it, so they can share it in any order.
class OdbcProviderTest : public SqliteOdbcSuite {
protected:
    // gtest runs this once before the suite's first test. Without the driver MakeSource does
    // nothing, and SetUp then skips the tests.
    static void SetUpTestSuite() {
        // No primary key: GDAL 3.6's ODBC driver leaks the name of a table's
        // key column on every open, which the leak checker would report.
        MakeSource("parcels.db", "svparcels",
                   "CREATE TABLE parcels (id INTEGER, name TEXT, "
                   "longitude REAL, latitude REAL, height REAL);"
                   "INSERT INTO parcels VALUES (1, 'north', 8.5, 47.25, 410.0),"
                   "(2, 'south', 8.75, 46.5, 350.5), (3, 'o''brien', 9.0, 46.0, NULL);");
    }
};

TEST_F(OdbcProviderTest, DescribesAndReadsATableOfADataSource) {
    FdoPtr<FdoIConnection> c = Open(L"OSGeo.ODBC", L"DataSourceName=svparcels");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->GetConnectionState(), FdoConnectionState_Open);

    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    ASSERT_EQ(schemas->GetCount(), 1);
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    // Without a configuration the class carries the table's own name.
    FdoPtr<FdoClassDefinition> cls = classes->FindItem(L"parcels");
    ASSERT_TRUE(cls);
    // No geometry column: a plain class whose ordinates are numbers.
    EXPECT_EQ(cls->GetClassType(), FdoClassType_Class);
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    // The three ordinates must show up as data properties, since no configuration has turned them
    // into a geometry.
    for (const wchar_t* n : {L"name", L"longitude", L"latitude", L"height"}) {
        FdoPtr<FdoPropertyDefinition> p = props->FindItem(n);
        ASSERT_TRUE(p) << Narrow(n);
        EXPECT_EQ(p->GetPropertyType(), FdoPropertyType_DataProperty);
    }
    FdoPtr<FdoPropertyDefinition> lon = props->FindItem(L"longitude");
    EXPECT_EQ(static_cast<FdoDataPropertyDefinition*>(lon.Get())->GetDataType(),
              FdoDataType_Double);
    // The table declares no key, yet the class is still expected to have one identity property.
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
    EXPECT_EQ(ids->GetCount(), 1);

    // The class name may be qualified by its schema; the selects further down use the bare name.
    std::vector<TextRow> rows = Select(c, L"Default:parcels");
    EXPECT_EQ(Column(rows, L"name"), (std::vector<std::wstring>{L"north", L"south", L"o'brien"}));
    EXPECT_EQ(Column(rows, L"latitude"), (std::vector<std::wstring>{L"47.25", L"46.5", L"46"}));
    // Values are compared as text, so 410.0 reads "410", and a null shows as "<null>".
    EXPECT_EQ(Column(rows, L"height"), (std::vector<std::wstring>{L"410", L"350.5", L"<null>"}));

    // The latitude test keeps south (46.5) and o'brien (46.0), and the name test then drops south.
    EXPECT_EQ(Column(Select(c, L"parcels", L"latitude < 47 AND name <> 'south'"), L"name"),
              (std::vector<std::wstring>{L"o'brien"}));
    // The doubled quote in the filter stands for the single one in the stored name.
    EXPECT_EQ(Column(Select(c, L"parcels", L"name = 'o''brien'"), L"height"),
              (std::vector<std::wstring>{L"<null>"}));
    // Upper turns "north" into "NORTH", which matches the pattern; "SOUTH" and "O'BRIEN" do not.
    EXPECT_EQ(Column(Select(c, L"parcels", L"Upper(name) LIKE 'NOR%'"), L"name"),
              (std::vector<std::wstring>{L"north"}));
    // The source is read-only through this provider.
    EXPECT_NE(ErrorOf([&] { FdoPtr<FdoICommand> i = c->CreateCommand(FdoCommandType_Insert); }),
              L"");
    c->Close();
}

TEST_F(OdbcProviderTest, RejectsNamesGdalWouldReadAsMoreThanOneSource) {
    // The strings cover a comma and an @ in the source name, a slash in the user, an @ in the
    // password, a password without a user, and an empty string.
    for (const wchar_t* cs :
         {L"DataSourceName=svparcels,other", L"DataSourceName=a@b", L"UserId=x/y;DataSourceName=s",
          L"UserId=u;Password=p@q;DataSourceName=s", L"Password=p;DataSourceName=s", L""}) {
        // A new connection per string keeps one failure from affecting the next case.
        FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
        c->SetConnectionString(cs);
        std::wstring error = ErrorOf([&] { c->Open(); });
        EXPECT_NE(error, L"") << Narrow(cs);
        // Refusing a password for its characters must not repeat that password in the message.
        EXPECT_EQ(error.find(L"p@q"), std::wstring::npos);
        EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
    }
}

TEST_F(OdbcProviderTest, AnUnknownDataSourceFailsWithoutThePassword) {
    FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
    c->SetConnectionString(L"DataSourceName=nosuchsource;UserId=me;Password=Secr3tPw");
    std::wstring error = ErrorOf([&] { c->Open(); });
    EXPECT_NE(error, L"");
    // The failure may come from the driver manager with the connection text in it, so the message
    // is searched for the password.
    EXPECT_EQ(error.find(L"Secr3tPw"), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
}

// --- configuration: ordinate columns as point geometry -----------------------

void Configure(FdoIConnection* c, const std::string& document) {
    FdoPtr<FdoIoMemoryStream> stream = FdoIoMemoryStream::Create();
    // The size is passed explicitly, so a document with a null byte inside reaches the stream
    // whole.
    stream->Write(reinterpret_cast<const FdoByte*>(document.data()), document.size());
    c->SetConfiguration(stream);
}

// A configuration as the configuration writer makes it, with the class
// mapping `mapping` and `extra` further elements at the top.
std::string Document(const std::string& mapping, const std::string& extra = "") {
    // The extra elements go before the mapping, inside the root. The text must end with the root's
    // end tag, because the test of unusable configurations cuts in at a fixed distance from the
    // end.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
           "<fdo:DataStore xmlns:gml=\"http://www.opengis.net/gml\" "
           "xmlns:fdo=\"http://fdo.osgeo.org/schemas\">" +
           extra +
           "<SchemaMapping xmlns=\"http://fdoodbc.osgeo.org/schemas\" "
           "provider=\"OSGeo.ODBC.3.x\" name=\"Default\">" +
           mapping + "</SchemaMapping></fdo:DataStore>";
}

// Class "Parcel" over the table: longitude and latitude, and height as Z.
const char* kParcelMapping =
    "<complexType name=\"ParcelType\"><Table name=\"parcels\"/>"
    "<element name=\"name\"><Column name=\"name\"/></element>"
    "<GeometricProperty name=\"Location\" geometricContentType=\"ordinateColumns\" "
    "xColumnName=\"longitude\" yColumnName=\"latitude\" zColumnName=\"height\"/>"
    "</complexType>";

// The feature schema's element for the geometry names its spatial context,
// which the document declares with its coordinate system.
const char* kParcelSchemaAndContext =
    "<gml:DerivedCRS gml:id=\"WGS84\"><gml:remarks>lon/lat</gml:remarks>"
    "<gml:baseCRS><fdo:WKTCRS gml:id=\"EPSG:4326\"><gml:srsName>EPSG:4326</gml:srsName>"
    "</fdo:WKTCRS></gml:baseCRS></gml:DerivedCRS>"
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:complexType "
    "name=\"ParcelType\"><xs:complexContent><xs:extension><xs:sequence>"
    "<xs:element name=\"Location\" fdo:srsName=\"WGS84\"/>"
    "</xs:sequence></xs:extension></xs:complexContent></xs:complexType></xs:schema>";

// Takes one configured class through description, spatial context, reading and filtering, to show
// that the three ordinate columns act as one point property throughout.
TEST_F(OdbcProviderTest, AConfiguredClassReadsOrdinateColumnsAsPoints) {
    FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
    c->SetConnectionString(L"DataSourceName=svparcels");
    // The configuration has to be set before Open; the end of this test checks that a later one is
    // refused.
    Configure(c, Document(kParcelMapping, kParcelSchemaAndContext));
    ASSERT_EQ(ErrorOf([&] { c->Open(); }), L"");

    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoClassDefinition> table = classes->FindItem(L"parcels");
    EXPECT_FALSE(table) << "the mapped table is seen as its class only";
    // The class name is the complexType's name without its "Type" ending: "ParcelType" gives
    // "Parcel".
    FdoPtr<FdoClassDefinition> cls = classes->FindItem(L"Parcel");
    ASSERT_TRUE(cls);
    // This must be an ASSERT, because the static_cast below is valid only for a feature class.
    ASSERT_EQ(cls->GetClassType(), FdoClassType_FeatureClass);
    FdoPtr<FdoGeometricPropertyDefinition> g =
        static_cast<FdoFeatureClass*>(cls.Get())->GetGeometryProperty();
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->GetName(), L"Location");
    EXPECT_EQ(g->GetGeometryTypes(), FdoGeometricType_Point);
    // The elevation comes from the mapping's zColumnName.
    EXPECT_TRUE(g->GetHasElevation());
    // The association is the srsName that the schema gives the Location element, and it must match
    // the name of the context read below.
    EXPECT_STREQ(g->GetSpatialContextAssociation(), L"WGS84");
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    // Columns used up by the point are no longer properties of their own.
    for (const wchar_t* gone : {L"longitude", L"latitude", L"height"}) {
        FdoPtr<FdoPropertyDefinition> p = props->FindItem(gone);
        EXPECT_FALSE(p) << Narrow(gone);
    }
    FdoPtr<FdoPropertyDefinition> id = props->FindItem(L"id");
    EXPECT_TRUE(id) << "columns the mapping does not name stay";

    FdoPtr<FdoIGetSpatialContexts> contexts =
        static_cast<FdoIGetSpatialContexts*>(c->CreateCommand(FdoCommandType_GetSpatialContexts));
    FdoPtr<FdoISpatialContextReader> sc = contexts->Execute();
    ASSERT_TRUE(sc->ReadNext());
    EXPECT_STREQ(sc->GetName(), L"WGS84");
    // The coordinate system is the srsName inside the document's baseCRS, not the context's own
    // name.
    EXPECT_STREQ(sc->GetCoordinateSystem(), L"EPSG:4326");
    EXPECT_FALSE(sc->ReadNext());

    // A row whose height is null has no point.
    EXPECT_EQ(Column(Select(c, L"Parcel"), L"Location"),
              (std::vector<std::wstring>{L"POINT XYZ (8.5 47.25 410)",
                                         L"POINT XYZ (8.75 46.5 350.5)", L"<null>"}));
    // North lies at (8.5, 47.25), inside the first polygon, while south at latitude 46.5 is below
    // it. The second box spans 8 to 10 and 46 to 48, so it holds north and south, and the name
    // test leaves south. O'brien's ordinates (9, 46) touch that box, but its null height means it
    // has no point to match.
    struct Case {
        const wchar_t* filter;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"Location INTERSECTS GeomFromText('POLYGON ((8 47, 9 47, 9 48, 8 48, 8 47))')",
         {L"north"}},
        {L"Location ENVELOPEINTERSECTS GeomFromText('POLYGON ((8 46, 10 46, 10 48, 8 48, 8 46))') "
         L"AND name <> 'north'",
         {L"south"}},
        {L"Location NULL", {L"o'brien"}},
        {L"NOT Location NULL AND name LIKE '%th'", {L"north", L"south"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Column(Select(c, L"Parcel", k.filter), L"name"), k.names) << Narrow(k.filter);
    // The column still exists in the table, so this shows that filters are checked against the
    // class and not against the source.
    EXPECT_NE(ErrorOf([&] { Select(c, L"Parcel", L"longitude > 8"); }), L"")
        << "an ordinate column is no property of the class";
    EXPECT_NE(ErrorOf([&] { Configure(c, Document(kParcelMapping)); }), L"")
        << "the configuration stays while the connection is open";
    c->Close();
}

// Runs a table of documents through configuring and opening. A refused one must name its problem
// and leave the connection closed; a document that maps nothing must open as if there were no
// configuration.
TEST_F(OdbcProviderTest, UnusableConfigurationsAreRefusedClearly) {
    // Wraps a geometry element, and optionally property elements before it, in a valid mapping of
    // the parcels table, so that a case differs from a usable document only in the part it tests.
    auto mapping = [](const std::string& geometry, const std::string& more = "") {
        return Document("<complexType name=\"ParcelType\"><Table name=\"parcels\"/>" + more +
                        geometry + "</complexType>");
    };
    const std::string xy = "xColumnName=\"longitude\" yColumnName=\"latitude\"";
    // The tag is left open on purpose: a case adds its column attributes and the closing "/>".
    const std::string point =
        "<GeometricProperty name=\"Geometry\" geometricContentType=\"ordinateColumns\" ";
    // The end tag "</fdo:DataStore>" is 16 characters long, so each insertion lands just before
    // it. The 5000 elements end up nested in one another and are never closed, so the parser must
    // report an error at great depth instead of running out of stack.
    std::string deep = Document("");
    for (int i = 0; i < 5000; ++i)
        deep.insert(deep.size() - 16, "<x>");
    struct Case {
        std::string document;
        // A fragment the error must contain, or null when the document has to be accepted.
        const wchar_t* message;
    } cases[] = {
        {"", nullptr},
        {"<?xml version=\"1.0\"?>\n<!-- nothing mapped -->\n<fdo:DataStore>\n</fdo:DataStore>\n",
         nullptr},
        {"parcels", L"not well-formed XML"},
        {"<a><b></a>", L"not well-formed XML"},
        {Document("<complexType"), L"not well-formed XML"},
        {std::string("<a/>\0<b/>", 10), L"not well-formed XML"},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a x=\"&e;\"/>",
         L"not well-formed XML"},
        {deep, L"not well-formed XML"},
        {"<fdo:DataStore><SchemaMapping/></fdo:DataStore>", L"SchemaMapping has no provider"},
        {Document("<complexType><Table name=\"parcels\"/></complexType>"),
         L"class mapping (complexType) has no name"},
        {Document("<complexType name=\"parcels\"/>"), L"not named '<class>Type'"},
        {mapping(point + "xColumnName=\"longitude\"/>"),
         L"'Geometry' has no yColumnName attribute"},
        {mapping("<GeometricProperty name=\"Geometry\" geometricContentType=\"sdo\"/>"),
         L"geometricContentType 'sdo'"},
        {mapping(point + "xColumnName=\"lon\" yColumnName=\"latitude\"/>"),
         L"reads column 'lon', which table 'parcels' does not have"},
        {mapping(point + "xColumnName=\"name\" yColumnName=\"latitude\"/>"),
         L"reads column 'name', which does not hold numbers"},
        {mapping(point + xy + "/>", "<element name=\"title\"><Column name=\"name\"/></element>"),
         L"mapped to column 'name'"},
        {mapping(point + xy + "/>", "<element name=\"owner\"/>"),
         L"property 'owner' of class 'Parcel' to a column that table 'parcels' does not have"},
        {mapping(point + xy + "/>", "<element/>"), L"a property (element) has no name"},
        {mapping("<GeometricProperty name=\"name\" geometricContentType=\"ordinateColumns\" " + xy +
                 "/>"),
         L"has the name of a column"},
        {mapping("<GeometricProperty name=\"Shape\"/>"), L"does not hold as geometry"},
        {Document("<complexType name=\"PlotType\"><Table name=\"plots\"/></complexType>"),
         L"to table 'plots', which the data source does not have"},
        {Document("<complexType name=\"ParcelType\"/><complexType name=\"ParcelType\"/>"),
         L"class 'Parcel' is mapped twice"},
    };
    for (const Case& k : cases) {
        FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
        c->SetConnectionString(L"DataSourceName=svparcels");
        // Both calls sit in one lambda because a case does not say which of them refuses the
        // document.
        std::wstring error = ErrorOf([&] {
            Configure(c, k.document);
            c->Open();
        });
        // Limits what a failure prints; the nested document alone has more than 15,000 characters.
        const std::string shown = k.document.substr(0, 120);
        if (!k.message) {
            EXPECT_EQ(error, L"") << shown;
            EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Open);
        } else {
            // A substring is enough, so the wording around the fragment can change without
            // breaking the case.
            EXPECT_NE(error.find(k.message), std::wstring::npos) << shown << "\n" << Narrow(error);
            EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed) << shown;
        }
        // This runs for refused documents too, so Close is also called on a connection that never
        // opened.
        c->Close();
    }
}

TEST_F(OdbcProviderTest, MappingsOfOtherProvidersAreIgnored) {
    FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
    c->SetConnectionString(L"DataSourceName=svparcels");
    // The mapping names a table the source does not have. Under this provider's name that is an
    // error, as the previous test shows, so a successful Open proves that the mapping was passed
    // over.
    Configure(c, "<fdo:DataStore><SchemaMapping provider=\"OSGeo.SQLServerSpatial.3.x\">"
                 "<complexType name=\"PlotType\"><Table name=\"plots\"/></complexType>"
                 "</SchemaMapping></fdo:DataStore>");
    ASSERT_EQ(ErrorOf([&] { c->Open(); }), L"");
    // The table is still reachable under its own name, with all its rows.
    EXPECT_EQ(Column(Select(c, L"parcels"), L"name"),
              (std::vector<std::wstring>{L"north", L"south", L"o'brien"}));
    c->Close();
}

} // namespace

} // namespace ogr_odbc_provider_test
