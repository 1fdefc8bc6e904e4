#include "SqliteProviderSupport.h"
#include "svtest/ScopedEnv.h"

#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoIDirectUpdate.h"

#include <clocale>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace sqlite_provider_test {

using namespace sqlite_test;

namespace {

class SqliteProviderTest : public ModelStoreTest {
protected:
    FdoInt64 AddBuilding(const wchar_t* name, double height, const wchar_t* wkt) {
        return Insert(conn, L"Buildings",
                      {{L"FeatId", FdoInt64Value::Create()},
                       {L"Name", name ? FdoStringValue::Create(name) : FdoStringValue::Create()},
                       {L"Height", FdoDoubleValue::Create(height)},
                       {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt)))}});
    }
    void AddThree() {
        AddBuilding(L"b", 12.5, L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
        AddBuilding(L"a", 30, L"POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))");
        AddBuilding(nullptr, 7, L"POLYGON ((100 100, 101 100, 101 101, 100 101, 100 100))");
    }
};

TEST(SqliteProviderRegistry, ProviderIsRegisteredAndCreatesClosedConnections) {
    FdoPtr<IProviderRegistry> registry = FdoFeatureAccessManager::GetProviderRegistry();
    bool found = false;
    const FdoProviderCollection* providers = registry->GetProviders();
    for (FdoInt32 i = 0; i < providers->GetCount(); ++i) {
        FdoPtr<FdoProvider> p = providers->GetItem(i);
        if (std::wstring(p->GetName()) == L"OSGeo.SQLite") {
            found = true;
            EXPECT_NE(std::wstring(p->GetLibraryPath()).find(L"libSQLiteProvider.so"),
                      std::wstring::npos);
        }
    }
    ASSERT_TRUE(found);
    FdoPtr<FdoIConnection> c = NewConnection();
    EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
    FdoPtr<FdoIConnectionInfo> info = c->GetConnectionInfo();
    EXPECT_STREQ(info->GetProviderName(), L"OSGeo.SQLite");
    FdoPtr<FdoICommandCapabilities> caps = c->GetCommandCapabilities();
    FdoInt32 n = 0;
    FdoInt32* types = caps->GetCommands(n);
    std::vector<FdoInt32> list(types, types + n);
    for (FdoInt32 t : {0, 1, 2, 3, 4, 6, 9, 11, 15, 47, 48, 53})
        EXPECT_NE(std::find(list.begin(), list.end(), t), list.end()) << t;

    FdoPtr<IConnectionManager> manager = FdoFeatureAccessManager::GetConnectionManager();
    EXPECT_NE(ErrorOf([&] { FdoPtr<FdoIConnection>(manager->CreateConnection(L"OSGeo.SDF")); }),
              L"");
}

TEST(SqliteProviderRegistry, LibraryLoadedByFileNameExportsCreateConnection) {
    // What a caller without the registry does: load the library beside the others.
    std::string path = std::string(SV_BIN_DIR) + "/libSQLiteProvider.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto create = reinterpret_cast<FdoCreateConnectionFunction>(dlsym(handle, "CreateConnection"));
    ASSERT_NE(create, nullptr);
    FdoPtr<FdoIConnection> c = create();
    ASSERT_TRUE(c);
    FdoPtr<FdoIConnectionInfo> info = c->GetConnectionInfo();
    EXPECT_STREQ(info->GetProviderName(), L"OSGeo.SQLite");
    EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
    c = nullptr; // the library stays loaded: no dlclose while objects of it may live
}

TEST(SqliteProviderConnection, OpenFailsClearlyAndCreateDataStoreRefusesExistingFiles) {
    TempDir dir;
    FdoPtr<FdoIConnection> c = NewConnection();
    c->SetConnectionString(ConnectionString(dir.File("missing.db")).c_str());
    EXPECT_NE(ErrorOf([&] { c->Open(); }).find(L"does not exist"), std::wstring::npos);
    EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);

    c->SetConnectionString(L"UseFdoMetadata=TRUE");
    EXPECT_NE(ErrorOf([&] { c->Open(); }).find(L"File"), std::wstring::npos);

    // A path holding a double quote cannot be written into a connection string.
    c->SetConnectionString(L"File=\"/tmp/a\"b.db\";UseFdoMetadata=TRUE");
    EXPECT_NE(ErrorOf([&] { c->Open(); }).find(L"double quote"), std::wstring::npos);

    std::string file = dir.File("new.db");
    CreateStore(file);
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_NE(ErrorOf([&] { CreateStore(file); }).find(L"already exists"), std::wstring::npos);

    FdoPtr<FdoIConnection> q = NewConnection();
    FdoPtr<FdoICreateDataStore> cmd =
        static_cast<FdoICreateDataStore*>(q->CreateCommand(FdoCommandType_CreateDataStore));
    FdoPtr<FdoIDataStorePropertyDictionary> props = cmd->GetDataStoreProperties();
    props->SetProperty(L"File", L"/tmp/x\"y.db");
    EXPECT_NE(ErrorOf([&] { cmd->Execute(); }).find(L"double quote"), std::wstring::npos);
}

TEST(SqliteProviderConnection, ConnectionStringsParseQuotedValuesAndMaskPasswords) {
    FdoConnectionString::Pairs p =
        FdoConnectionString::Parse(L" File = \"/data/a;b c.db\" ; UseFdoMetadata=TRUE;");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].first, L"File");
    EXPECT_EQ(p[0].second, L"/data/a;b c.db");
    EXPECT_EQ(*FdoConnectionString::Find(p, L"usefdometadata"), L"TRUE");

    for (const wchar_t* bad : {L"File=\"open", L"File=\"a\"b\"", L"=x", L"File=a\"b", L"NoValue"})
        EXPECT_NE(ErrorOf([&] { FdoConnectionString::Parse(bad); }), L"") << Narrow(bad);
    // Parse errors never repeat the text (it may hold a password).
    std::wstring err = ErrorOf([&] { FdoConnectionString::Parse(L"Service=x;Password=\"s3cret"); });
    EXPECT_EQ(err.find(L"s3cret"), std::wstring::npos);

    EXPECT_EQ(FdoConnectionString::Mask(L"Username=u;Password=\"p;w\";Service=s"),
              L"Username=u;Password=*****;Service=s");
    EXPECT_EQ(FdoConnectionString::Mask(L"DSN=d;pwd=abc"), L"DSN=d;pwd=*****");
    EXPECT_EQ(FdoConnectionString::Mask(L"PWD=\"unterminated"), L"PWD=*****");
}

TEST_F(SqliteProviderTest, DescribedSchemaKeepsTagsDefaultsTypesAndOneSharedContext) {
    FdoPtr<FdoIGetSpatialContexts> gsc = static_cast<FdoIGetSpatialContexts*>(
        conn->CreateCommand(FdoCommandType_GetSpatialContexts));
    FdoPtr<FdoISpatialContextReader> sc = gsc->Execute();
    int contexts = 0;
    while (sc->ReadNext()) {
        ++contexts;
        EXPECT_STREQ(sc->GetName(), L"LL84");
        EXPECT_STREQ(sc->GetCoordinateSystem(), L"EPSG:4326");
        EXPECT_STREQ(sc->GetCoordinateSystemWkt(), Wgs84Wkt());
    }
    EXPECT_EQ(contexts, 1);
    // The same context again is no new context.
    CreateContext(conn, L"LL84");

    FdoPtr<FdoIDescribeSchema> ds =
        static_cast<FdoIDescribeSchema*>(conn->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = ds->Execute();
    ASSERT_EQ(schemas->GetCount(), 1);
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    EXPECT_STREQ(schema->GetName(), L"CityModel");
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    ASSERT_EQ(classes->GetCount(), 3);
    FdoPtr<FdoClassDefinition> b = classes->GetItem(0);
    FdoPtr<FdoClassDefinition> r = classes->GetItem(1);
    FdoPtr<FdoClassDefinition> n = classes->GetItem(2);
    EXPECT_STREQ(b->GetName(), L"Buildings");
    EXPECT_STREQ(r->GetName(), L"Roads");
    EXPECT_STREQ(n->GetName(), L"Notes");
    EXPECT_EQ(b->GetClassType(), FdoClassType_FeatureClass);
    EXPECT_EQ(n->GetClassType(), FdoClassType_Class);
    EXPECT_STREQ(b->GetDescription(), L"City buildings");
    EXPECT_EQ(r->GetDescription(), nullptr);
    EXPECT_EQ(b->GetQualifiedName(), L"CityModel:Buildings");

    FdoPtr<FdoDataPropertyDefinitionCollection> ids = b->GetIdentityProperties();
    ASSERT_EQ(ids->GetCount(), 1);
    FdoPtr<FdoDataPropertyDefinition> id = ids->GetItem(0);
    EXPECT_STREQ(id->GetName(), L"FeatId");
    EXPECT_STREQ(id->GetDescription(), L"205");
    EXPECT_EQ(id->GetDataType(), FdoDataType_Int64);
    EXPECT_TRUE(id->GetIsAutoGenerated());
    EXPECT_FALSE(id->GetNullable());

    FdoPtr<FdoDataPropertyDefinitionCollection> rids = r->GetIdentityProperties();
    FdoPtr<FdoDataPropertyDefinition> rid = rids->GetItem(0);
    EXPECT_EQ(rid->GetDataType(), FdoDataType_Int32);

    FdoPtr<FdoPropertyDefinitionCollection> props = b->GetProperties();
    ASSERT_EQ(props->GetCount(), 9);
    const FdoDataType types[] = {FdoDataType_Int64,  FdoDataType_String,   FdoDataType_Double,
                                 FdoDataType_Int32,  FdoDataType_DateTime, FdoDataType_Boolean,
                                 FdoDataType_Single, FdoDataType_BLOB};
    for (int i = 0; i < 8; ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        ASSERT_EQ(p->GetPropertyType(), FdoPropertyType_DataProperty);
        EXPECT_EQ(static_cast<FdoDataPropertyDefinition*>(p.Get())->GetDataType(), types[i]) << i;
    }
    FdoPtr<FdoPropertyDefinition> name = props->GetItem(L"Name");
    EXPECT_STREQ(static_cast<FdoDataPropertyDefinition*>(name.Get())->GetDefaultValue(), L"none");
    EXPECT_EQ(static_cast<FdoDataPropertyDefinition*>(name.Get())->GetLength(), 40);
    FdoPtr<FdoGeometricPropertyDefinition> g =
        static_cast<FdoFeatureClass*>(b.Get())->GetGeometryProperty();
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->GetName(), L"Geometry");
    EXPECT_EQ(g->GetGeometryTypes(), FdoGeometricType_Surface);
    EXPECT_STREQ(g->GetSpatialContextAssociation(), L"LL84");
    FdoPtr<FdoGeometricPropertyDefinition> rg =
        static_cast<FdoFeatureClass*>(r.Get())->GetGeometryProperty();
    EXPECT_EQ(rg->GetGeometryTypes(), FdoGeometricType_Curve);
    EXPECT_STREQ(rg->GetSpatialContextAssociation(), L"LL84");

    // Applying the same schema again changes nothing and keeps the data.
    AddThree();
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    FdoPtr<FdoFeatureSchema> again = ModelSchema();
    apply->SetFeatureSchema(again);
    apply->SetIgnoreStates(true);
    apply->Execute();
    EXPECT_EQ(Count(conn, L"Buildings"), 3);
}

TEST_F(SqliteProviderTest, InsertedValuesReadBackUnchanged) {
    const FdoByte photo[] = {0, 1, 2, 255, 0, 7};
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(photo, sizeof photo);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POLYGON ((1.25 2.5, 3 2.5, 3 4, 1.25 2.5))");
    FdoInt64 first =
        Insert(conn, L"Buildings",
               {{L"FeatId", FdoInt64Value::Create()},
                {L"Name", FdoStringValue::Create(L"Hôtel \U0001F3E0 'x'")},
                {L"Height", FdoDoubleValue::Create(0.1 + 0.2)},
                {L"Floors", FdoInt32Value::Create(-2147483647 - 1)},
                {L"Built", FdoDateTimeValue::Create(FdoDateTime(2024, 2, 29, 13, 5, 7.5f))},
                {L"Listed", FdoBooleanValue::Create(true)},
                {L"Ratio", FdoSingleValue::Create(1.1f)},
                {L"Photo", FdoBLOBValue::Create(bytes)},
                {L"Geometry", FdoGeometryValue::Create(fgf)}});
    FdoInt64 second = Insert(conn, L"Buildings", {{L"FeatId", FdoInt64Value::Create()}});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"CityModel:Buildings");
    sel->SetFilter(L"FeatId = 1");
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    ASSERT_TRUE(r->ReadNext());
    EXPECT_EQ(r->GetInt64(L"FeatId"), 1);
    EXPECT_STREQ(r->GetString(L"Name"), L"Hôtel \U0001F3E0 'x'");
    EXPECT_EQ(r->GetDouble(L"Height"), 0.1 + 0.2);
    EXPECT_EQ(r->GetInt32(L"Floors"), -2147483647 - 1);
    EXPECT_EQ(r->GetDateTime(L"Built"), FdoDateTime(2024, 2, 29, 13, 5, 7.5f));
    EXPECT_TRUE(r->GetBoolean(L"Listed"));
    EXPECT_EQ(r->GetSingle(L"Ratio"), 1.1f);
    FdoPtr<FdoLOBValue> lob = r->GetLOB(L"Photo");
    FdoPtr<FdoByteArray> got = lob->GetData();
    ASSERT_EQ(got->GetCount(), static_cast<FdoInt32>(sizeof photo));
    EXPECT_EQ(std::memcmp(got->GetData(), photo, sizeof photo), 0);
    FdoInt32 count = 0;
    const FdoByte* g = r->GetGeometry(L"Geometry", &count);
    ASSERT_EQ(count, fgf->GetCount());
    EXPECT_EQ(std::memcmp(g, fgf->GetData(), static_cast<size_t>(count)), 0);
    // Reading by position follows the class's property order.
    EXPECT_STREQ(r->GetString(1), L"Hôtel \U0001F3E0 'x'");
    FdoPtr<FdoClassDefinition> cls = r->GetClassDefinition();
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    EXPECT_EQ(props->GetCount(), 9);
    EXPECT_FALSE(r->ReadNext());

    sel->SetFilter(L"FeatId = 2");
    r = sel->Execute();
    ASSERT_TRUE(r->ReadNext());
    for (const wchar_t* p : {L"Name", L"Height", L"Built", L"Listed", L"Photo", L"Geometry"})
        EXPECT_TRUE(r->IsNull(p)) << Narrow(p);
    EXPECT_NE(ErrorOf([&] { r->GetString(L"Name"); }), L"");
    EXPECT_NE(ErrorOf([&] { r->GetString(L"Nope"); }), L"");

    // A property list narrows the reader and its class.
    FdoPtr<FdoIdentifierCollection> names = sel->GetPropertyNames();
    FdoPtr<FdoIdentifier> h = FdoIdentifier::Create(L"Height");
    FdoPtr<FdoIdentifier> fid = FdoIdentifier::Create(L"FeatId");
    names->Add(h);
    names->Add(fid);
    sel->SetFilter(L"FeatId = 1");
    r = sel->Execute();
    ASSERT_TRUE(r->ReadNext());
    EXPECT_EQ(r->GetDouble(0), 0.1 + 0.2);
    EXPECT_EQ(r->GetInt64(1), 1);
    cls = r->GetClassDefinition();
    props = cls->GetProperties();
    EXPECT_EQ(props->GetCount(), 2);
}

TEST_F(SqliteProviderTest, FiltersSelectTheRightFeatures) {
    AddThree(); // 1: "b" 12.5 near origin, 2: "a" 30 at 20..30, 3: null name 7 at 100
    struct Case {
        const wchar_t* filter;
        std::vector<FdoInt64> ids;
    } cases[] = {
        {L"Name = 'b'", {1}},
        {L"Name <> 'b'", {2}},
        {L"Height > 10 AND Height < 20", {1}},
        {L"Height >= 30 OR Name NULL", {2, 3}},
        {L"NOT (Height > 10)", {3}},
        {L"Name LIKE 'A%'", {2}},
        {L"Name IN ('a', 'b', 'zz')", {1, 2}},
        {L"Height * 2 > 50", {2}},
        {L"FeatId >= 2 AND FeatId < 3", {2}},
        {L"Upper(Name) = 'B'", {1}},                         // evaluated in memory
        {L"Concat(Name, 'x') = 'ax' OR Height < 8", {2, 3}}, // in memory, with OR
        {L"Geometry INTERSECTS GeomFromText('POLYGON ((5 5, 25 5, 25 25, 5 25, 5 5))')", {1, 2}},
        {L"Geometry INTERSECTS GeomFromText('POINT (15 15)')", {}},
        {L"Geometry ENVELOPEINTERSECTS GeomFromText('LINESTRING (99 99, 100.5 100.5)')", {3}},
        {L"Geometry WITHIN GeomFromText('POLYGON ((-1 -1, 31 -1, 31 31, -1 31, -1 -1))') AND "
         L"Height > 20",
         {2}},
        {L"Geometry DISJOINT GeomFromText('POINT (100.5 100.5)')", {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Select(conn, L"Buildings", c.filter), c.ids) << Narrow(c.filter);

    EXPECT_NE(ErrorOf([&] { Select(conn, L"Buildings", L"Nope = 1"); }).find(L"Nope"),
              std::wstring::npos);
    EXPECT_NE(ErrorOf([&] { Select(conn, L"Buildings", L"Frobnicate(Name) = 1"); }), L"");
    EXPECT_NE(ErrorOf([&] { Select(conn, L"NoSuchClass", nullptr); }), L"");
}

TEST_F(SqliteProviderTest, EnvelopeConditionsTakeArcsEdgesAndPartsIntoAccount) {
    AddThree(); // 1: 0..10, 2: 20..30, 3: 100..101
    // 4: a half circle over (10 50) whose top (10 60) is none of its positions.
    AddBuilding(L"arc", 5,
                L"CURVESTRING (0 50 (CIRCULARARCSEGMENT (2.9289321881 57.0710678119, 20 50)))");
    // 5: two parts far apart; 6: a line.
    AddBuilding(L"parts", 5,
                L"MULTIPOLYGON (((200 200, 201 200, 201 201, 200 200)), ((300 300, 301 300, 301 "
                L"301, 300 300)))");
    AddBuilding(L"line", 5, L"LINESTRING (-5 -5, -4 -3)");
    auto box = [](const wchar_t* polygon) {
        return std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + polygon + L"')";
    };
    struct Case {
        std::wstring filter;
        std::vector<FdoInt64> ids;
    } cases[] = {
        {box(L"POLYGON ((9 58, 11 58, 11 70, 9 70, 9 58))"), {4}},
        {box(L"POLYGON ((10 5, 20 5, 20 6, 10 6, 10 5))"), {1}}, // an edge touches
        {box(L"POLYGON ((299 299, 299.5 299, 299.5 300, 299 300, 299 299))"), {5}},
        // Between the parts, inside the envelope of the whole.
        {box(L"POLYGON ((250 250, 260 250, 260 260, 250 260, 250 250))"), {5}},
        {box(L"POLYGON ((302 302, 303 302, 303 303, 302 303, 302 302))"), {}},
        {box(L"POINT (-4.5 -4)"), {6}},
        {box(L"POLYGON ((-10 -10, 25 -10, 25 25, -10 25, -10 -10))") + L" AND Height > 10", {1, 2}},
        {L"Height < 10 AND " + box(L"POLYGON ((-10 -10, 150 -10, 150 150, -10 150, -10 -10))"),
         {3, 4, 6}},
        {box(L"POLYGON ((-10 -10, 150 -10, 150 150, -10 150, -10 -10))") +
             L" AND Upper(Name) = 'B'",
         {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Select(conn, L"Buildings", c.filter.c_str()), c.ids) << Narrow(c.filter.c_str());
}

TEST_F(SqliteProviderTest, InMemoryLikeTakesARunOfPercentSignsAsOne) {
    // Every further % of a run multiplied the positions tried: against a long
    // name these patterns would not finish.
    const FdoInt64 id =
        AddBuilding(L"abcdefghijabcdefghijabcdefghij", 5, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
    const std::wstring run(24, L'%');
    const std::wstring miss = L"Upper(Name) LIKE '" + run + L"J" + run + L"X'";
    const std::wstring hit = L"Upper(Name) LIKE '" + run + L"J" + run + L"J'";
    EXPECT_EQ(Select(conn, L"Buildings", miss.c_str()), std::vector<FdoInt64>{});
    EXPECT_EQ(Select(conn, L"Buildings", hit.c_str()), std::vector<FdoInt64>{id});
}

TEST_F(SqliteProviderTest, OrderingAscendingAndDescending) {
    AddThree();
    EXPECT_EQ(Select(conn, L"Buildings", nullptr, L"Height", true),
              (std::vector<FdoInt64>{3, 1, 2}));
    EXPECT_EQ(Select(conn, L"Buildings", nullptr, L"Height", false),
              (std::vector<FdoInt64>{2, 1, 3}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Height > 8", L"Name", true),
              (std::vector<FdoInt64>{2, 1}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Height > 8", L"Name", false),
              (std::vector<FdoInt64>{1, 2}));
}

TEST_F(SqliteProviderTest, AggregatesCountAndExtents) {
    AddThree();
    EXPECT_EQ(Count(conn, L"Buildings"), 3);
    EXPECT_EQ(Count(conn, L"Buildings", L"Height > 10"), 2);
    EXPECT_EQ(Count(conn, L"Buildings", L"Upper(Name) = 'A'"), 1);
    EXPECT_EQ(Count(conn, L"Roads"), 0);

    auto extents = [&](const wchar_t* filter, double out[4], FdoInt64& count, bool& has) {
        FdoPtr<FdoISelectAggregates> agg = static_cast<FdoISelectAggregates*>(
            conn->CreateCommand(FdoCommandType_SelectAggregates));
        agg->SetFeatureClassName(L"Buildings");
        if (filter)
            agg->SetFilter(filter);
        FdoPtr<FdoIdentifierCollection> props = agg->GetPropertyNames();
        FdoPtr<FdoExpression> e1 = FdoExpression::Parse(L"SpatialExtents(Geometry)");
        FdoPtr<FdoExpression> e2 = FdoExpression::Parse(L"Count(\"FeatId\")");
        FdoPtr<FdoComputedIdentifier> c1 = FdoComputedIdentifier::Create(L"Extents", e1);
        FdoPtr<FdoComputedIdentifier> c2 = FdoComputedIdentifier::Create(L"TheCount", e2);
        props->Add(c1);
        props->Add(c2);
        FdoPtr<FdoIDataReader> r = agg->Execute();
        ASSERT_TRUE(r->ReadNext());
        EXPECT_EQ(r->GetPropertyType(L"Extents"), FdoPropertyType_GeometricProperty);
        count = r->GetInt64(L"TheCount");
        has = !r->IsNull(L"Extents");
        if (has) {
            FdoPtr<FdoByteArray> fgf = r->GetGeometry(L"Extents");
            ASSERT_EQ(fgf->GetCount(), 96);
            double words[12];
            std::memcpy(words, fgf->GetData(), 96);
            out[0] = words[2];
            out[1] = words[3];
            out[2] = words[6];
            out[3] = words[7];
        }
        EXPECT_FALSE(r->ReadNext());
    };
    double box[4];
    FdoInt64 n = 0;
    bool has = false;
    extents(nullptr, box, n, has);
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(has);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 101);
    EXPECT_EQ(box[3], 101);
    extents(L"Height > 20", box, n, has);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[3], 30);
    extents(L"Height > 1000", box, n, has);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(has);
}

TEST_F(SqliteProviderTest, UpdateAndDeleteByFilterKeepTheSpatialIndexInStep) {
    AddThree();
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    upd->SetFilter(L"Height < 20");
    FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
    FdoPtr<FdoStringValue> v = FdoStringValue::Create(L"low");
    FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(L"Name", v);
    values->Add(pv);
    EXPECT_EQ(upd->Execute(), 2);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'low'"), (std::vector<FdoInt64>{1, 3}));

    // Moving a geometry moves it in the spatial index too.
    values->Clear();
    FdoPtr<FdoGeometryValue> moved = FdoGeometryValue::Create(
        FdoPtr<FdoByteArray>(Fgf(L"POLYGON ((50 50, 51 50, 51 51, 50 50))")));
    FdoPtr<FdoPropertyValue> gv = FdoPropertyValue::Create(L"Geometry", moved);
    values->Add(gv);
    upd->SetFilter(L"FeatId = 1");
    EXPECT_EQ(upd->Execute(), 1);
    // The same geometry written again (an import updating an unchanged feature).
    EXPECT_EQ(upd->Execute(), 1);
    upd = nullptr;
    EXPECT_EQ(
        Select(
            conn, L"Buildings",
            L"Geometry INTERSECTS GeomFromText('POLYGON ((49 49, 52 49, 52 52, 49 52, 49 49))')"),
        (std::vector<FdoInt64>{1}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Geometry INTERSECTS GeomFromText('POINT (5 5)')"),
              (std::vector<FdoInt64>{}));

    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(L"Buildings");
    del->SetFilter(L"Upper(Name) = 'LOW'");
    EXPECT_EQ(del->Execute(), 2);
    EXPECT_EQ(Select(conn, L"Buildings", nullptr), (std::vector<FdoInt64>{2}));
    del->SetFilter(L"FeatId = 99");
    EXPECT_EQ(del->Execute(), 0);

    // Ids are never reused.
    EXPECT_EQ(AddBuilding(L"new", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 0))"), 4);
}

TEST_F(SqliteProviderTest, HostileTextInLiteralsAndNamesStaysData) {
    const wchar_t* hostile = L"'); DROP TABLE Roads; --";
    Insert(conn, L"Roads",
           {{L"FeatId", FdoInt32Value::Create()}, {L"Name", FdoStringValue::Create(hostile)}});
    // As a literal: the row holding that text is found, nothing else happens.
    std::wstring literal = L"Name = '''); DROP TABLE Roads; --'";
    EXPECT_EQ(Select(conn, L"Roads", literal.c_str()), (std::vector<FdoInt64>{1}));
    // As an identifier: no such property.
    EXPECT_NE(ErrorOf([&] { Select(conn, L"Roads", L"\"'); DROP TABLE Roads; --\" = 1"); }), L"");
    // As a class name.
    EXPECT_NE(ErrorOf([&] { Count(conn, L"Roads\"; DROP TABLE Roads; --"); }), L"");
    // As an ordering property.
    EXPECT_NE(ErrorOf([&] { Select(conn, L"Roads", nullptr, L"Name\"; DROP TABLE Roads; --"); }),
              L"");
    EXPECT_EQ(Count(conn, L"Roads"), 1);
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Roads");
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    ASSERT_TRUE(r->ReadNext());
    EXPECT_STREQ(r->GetString(L"Name"), hostile);

    // A class and a property whose names are hostile are created as named.
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"CityModel", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoClass> odd = FdoClass::Create(L"x\"); DROP TABLE Roads; --", nullptr);
    AddIdentity(odd, L"Id", FdoDataType_Int64, nullptr);
    AddData(odd, L"a\"b", FdoDataType_String)->Release();
    classes->Add(odd);
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->SetIgnoreStates(true);
    apply->Execute();
    Insert(conn, L"x\"); DROP TABLE Roads; --",
           {{L"Id", FdoInt64Value::Create()}, {L"a\"b", FdoStringValue::Create(L"v")}});
    EXPECT_EQ(
        Select(conn, L"x\"); DROP TABLE Roads; --", L"\"a\"\"b\" = 'v'", nullptr, true, L"Id"),
        (std::vector<FdoInt64>{1}));
    EXPECT_EQ(Count(conn, L"Roads"), 1);
}

TEST_F(SqliteProviderTest, RowsWrittenThroughAHeldInsertCommandAppearTogether) {
    FdoPtr<FdoIConnection> other = Open(file);
    {
        FdoPtr<FdoIInsert> ins =
            static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
        ins->SetFeatureClassName(L"Notes");
        FdoPtr<FdoPropertyValueCollection> pvs = ins->GetPropertyValues();
        FdoPtr<FdoStringValue> text = FdoStringValue::Create();
        FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(L"Text", text);
        pvs->Add(pv);
        for (int i = 0; i < 5; ++i) {
            text->SetString(std::to_wstring(i).c_str());
            FdoPtr<FdoIFeatureReader> r = ins->Execute();
            ASSERT_TRUE(r->ReadNext());
            EXPECT_EQ(r->GetInt64(L"Id"), i + 1);
        }
        // The writing connection sees its rows; another sees none until the command goes.
        EXPECT_EQ(Count(conn, L"Notes"), 5);
        EXPECT_EQ(Count(other, L"Notes"), 0);
    }
    EXPECT_EQ(Count(other, L"Notes"), 5);

    // Rows of a command still held are committed when the connection closes.
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Notes");
    FdoPtr<FdoIFeatureReader>(ins->Execute());
    conn->Close();
    EXPECT_EQ(Count(other, L"Notes"), 6);
    EXPECT_NE(ErrorOf([&] { FdoPtr<FdoIFeatureReader>(ins->Execute()); }).find(L"not open"),
              std::wstring::npos);
}

// A held command writes its rows from values the caller changes between them: each row
// keeps what was set for it, a null in place of a text or a blob included.
TEST_F(SqliteProviderTest, AHeldInsertCommandWritesEachRowsOwnTextsAndBlobs) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoPropertyValueCollection> pvs = ins->GetPropertyValues();
    FdoPtr<FdoStringValue> name = FdoStringValue::Create();
    FdoPtr<FdoBLOBValue> photo = FdoBLOBValue::Create();
    FdoPtr<FdoPropertyValue> namePv = FdoPropertyValue::Create(L"Name", name);
    FdoPtr<FdoPropertyValue> photoPv = FdoPropertyValue::Create(L"Photo", photo);
    pvs->Add(namePv);
    pvs->Add(photoPv);
    struct Row {
        const wchar_t* name; // null: no name
        std::vector<FdoByte> photo;
        bool hasPhoto;
    };
    const std::vector<Row> rows = {
        {L"first", {1, 2, 3}, true},
        {nullptr, {}, false},
        {L"a longer third name", {9, 8, 7, 6, 5, 4}, true},
        {L"", {}, true},
        {L"fifth", {0}, true},
    };
    for (const Row& row : rows) {
        if (row.name)
            name->SetString(row.name);
        else
            name->SetNull();
        if (row.hasPhoto) {
            FdoPtr<FdoByteArray> bytes =
                FdoByteArray::Create(row.photo.data(), static_cast<FdoInt32>(row.photo.size()));
            photo->SetData(bytes);
        } else {
            photo->SetNull();
        }
        FdoPtr<FdoIFeatureReader>(ins->Execute());
    }
    ins = nullptr;
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(r->ReadNext());
        EXPECT_EQ(r->GetInt64(L"FeatId"), static_cast<FdoInt64>(i + 1));
        if (rows[i].name)
            EXPECT_STREQ(r->GetString(L"Name"), rows[i].name);
        else
            EXPECT_TRUE(r->IsNull(L"Name"));
        if (!rows[i].hasPhoto) {
            EXPECT_TRUE(r->IsNull(L"Photo"));
            continue;
        }
        ASSERT_FALSE(r->IsNull(L"Photo"));
        FdoPtr<FdoLOBValue> lob = r->GetLOB(L"Photo");
        FdoPtr<FdoByteArray> got = lob->GetData();
        ASSERT_TRUE(got);
        EXPECT_EQ(std::vector<FdoByte>(got->GetData(), got->GetData() + got->GetCount()),
                  rows[i].photo);
    }
    EXPECT_FALSE(r->ReadNext());
}

TEST_F(SqliteProviderTest, WritingWhileAReaderIsOpenWorksAfterAnotherConnectionWrote) {
    AddThree();
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoIFeatureReader> reader = sel->Execute();
    ASSERT_TRUE(reader->ReadNext());
    EXPECT_EQ(reader->GetInt64(L"FeatId"), 1);
    {
        FdoPtr<FdoIConnection> other = Open(file);
        Insert(other, L"Notes", {{L"Text", FdoStringValue::Create(L"from the other")}});
    }
    // The open reader's snapshot is older than the other connection's write.
    Insert(conn, L"Notes", {{L"Text", FdoStringValue::Create(L"mine")}});
    EXPECT_EQ(Count(conn, L"Notes"), 2);
    std::vector<FdoInt64> rest;
    while (reader->ReadNext())
        rest.push_back(reader->GetInt64(L"FeatId"));
    EXPECT_EQ(rest, (std::vector<FdoInt64>{2, 3}));
}

// Readers of one query text, open at once, one after another or given up half way, each read
// their own rows from the start and see what was written before they began.
TEST_F(SqliteProviderTest, ReadersOfOneQueryAtOnceAndInTurnReadTheirOwnRows) {
    AddThree(); // 1: 0..10, 2: 20..30, 3: 100..101
    auto box = [](double lo, double hi) {
        return L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((" + std::to_wstring(lo) +
               L" " + std::to_wstring(lo) + L", " + std::to_wstring(hi) + L" " +
               std::to_wstring(lo) + L", " + std::to_wstring(hi) + L" " + std::to_wstring(hi) +
               L", " + std::to_wstring(lo) + L" " + std::to_wstring(hi) + L", " +
               std::to_wstring(lo) + L" " + std::to_wstring(lo) + L"))')";
    };
    auto open = [&](const std::wstring& filter) {
        FdoPtr<FdoISelect> sel =
            static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Buildings");
        sel->SetFilter(filter.c_str());
        return FdoPtr<FdoIFeatureReader>(sel->Execute());
    };
    auto rest = [](FdoIFeatureReader* r) {
        std::vector<FdoInt64> ids;
        while (r->ReadNext())
            ids.push_back(r->GetInt64(L"FeatId"));
        return ids;
    };
    FdoPtr<FdoIFeatureReader> all = open(box(-1, 200));
    ASSERT_TRUE(all->ReadNext());
    EXPECT_EQ(all->GetInt64(L"FeatId"), 1);
    FdoPtr<FdoIFeatureReader> far = open(box(50, 200));
    EXPECT_EQ(rest(far), (std::vector<FdoInt64>{3}));
    far = nullptr;
    EXPECT_EQ(rest(all), (std::vector<FdoInt64>{2, 3}));
    all = nullptr;
    EXPECT_EQ(Select(conn, L"Buildings", box(-1, 15).c_str()), (std::vector<FdoInt64>{1}));
    {
        FdoPtr<FdoIFeatureReader> givenUp = open(box(-1, 200));
        ASSERT_TRUE(givenUp->ReadNext());
    }
    EXPECT_EQ(Select(conn, L"Buildings", box(-1, 200).c_str()), (std::vector<FdoInt64>{1, 2, 3}));
    AddBuilding(L"c", 5, L"POLYGON ((40 40, 41 40, 41 41, 40 41, 40 40))");
    EXPECT_EQ(Select(conn, L"Buildings", box(-1, 200).c_str()),
              (std::vector<FdoInt64>{1, 2, 3, 4}));
    {
        FdoPtr<FdoIConnection> other = Open(file);
        Insert(other, L"Notes", {{L"Text", FdoStringValue::Create(L"from the other")}});
    }
    EXPECT_EQ(Select(conn, L"Notes", L"Text = 'from the other'", nullptr, true, L"Id").size(), 1u);
    EXPECT_EQ(Select(conn, L"Notes", L"Text = 'from the other'", nullptr, true, L"Id").size(), 1u);
}

TEST_F(SqliteProviderTest, BadValuesAreRefusedAndLeaveNoRow) {
    const FdoByte junk[] = {9, 9, 9};
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(junk, sizeof junk);
    EXPECT_NE(ErrorOf([&] {
                  Insert(conn, L"Buildings", {{L"Geometry", FdoGeometryValue::Create(bytes)}});
              }),
              L"");
    EXPECT_NE(ErrorOf([&] {
                  Insert(conn, L"Buildings", {{L"Geometry", FdoInt32Value::Create(4)}});
              }),
              L"");
    EXPECT_NE(ErrorOf([&] {
                  Insert(conn, L"Buildings", {{L"Nope", FdoInt32Value::Create(4)}});
              }),
              L"");
    EXPECT_EQ(Count(conn, L"Buildings"), 0);
}

TEST(SqliteProviderConnection, WithoutFdoMetadataTheSchemaComesFromTheTables) {
    TempDir dir;
    std::string file = dir.File("plain.db");
    {
        FdoPtr<FdoIConnection> c = NewConnection();
        c->SetConnectionString((L"File=" + Wide(file) + L";UseFdoMetadata=FALSE").c_str());
        FdoPtr<FdoICreateDataStore> cmd =
            static_cast<FdoICreateDataStore*>(c->CreateCommand(FdoCommandType_CreateDataStore));
        FdoPtr<FdoIDataStorePropertyDictionary> props = cmd->GetDataStoreProperties();
        EXPECT_EQ(Wide(file), props->GetProperty(L"File"));
        EXPECT_STREQ(props->GetProperty(L"UseFdoMetadata"), L"FALSE");
        cmd->Execute();
        c->Open();
        ApplyModel(c);
        Insert(c, L"Roads", {{L"Name", FdoStringValue::Create(L"r")}});
    }
    FdoPtr<FdoIConnection> c = NewConnection();
    c->SetConnectionString((L"File=" + Wide(file)).c_str());
    c->Open();
    FdoPtr<FdoIDescribeSchema> ds =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = ds->Execute();
    ASSERT_EQ(schemas->GetCount(), 1);
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    EXPECT_STREQ(schema->GetName(), L"Default");
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    ASSERT_EQ(classes->GetCount(), 3);
    FdoPtr<FdoClassDefinition> b = classes->GetItem(L"Buildings");
    FdoPtr<FdoPropertyDefinitionCollection> props = b->GetProperties();
    const FdoDataType types[] = {FdoDataType_Int64,  FdoDataType_String,   FdoDataType_Double,
                                 FdoDataType_Int32,  FdoDataType_DateTime, FdoDataType_Boolean,
                                 FdoDataType_Single, FdoDataType_BLOB};
    for (int i = 0; i < 8; ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        EXPECT_EQ(static_cast<FdoDataPropertyDefinition*>(p.Get())->GetDataType(), types[i]) << i;
    }
    FdoPtr<FdoGeometricPropertyDefinition> g =
        static_cast<FdoFeatureClass*>(b.Get())->GetGeometryProperty();
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->GetSpatialContextAssociation(), L"LL84");
    EXPECT_EQ(Select(c, L"Roads", L"Name = 'r'"), (std::vector<FdoInt64>{1}));
}

// --- the SQL command and geometry written by other programs ------------------------------

FdoInt32 RunSql(FdoIConnection* c, const std::wstring& statement) {
    FdoPtr<FdoISQLCommand> sql =
        static_cast<FdoISQLCommand*>(c->CreateCommand(FdoCommandType_SQLCommand));
    sql->SetSQLStatement(statement.c_str());
    return sql->ExecuteNonQuery();
}

// A geometry as an SQL blob literal, the way other programs write one.
std::wstring BlobLiteral(const wchar_t* wkt) {
    FdoPtr<FdoByteArray> fgf = Fgf(wkt);
    std::wstring out = L"X'";
    const wchar_t* digits = L"0123456789ABCDEF";
    for (FdoInt32 i = 0; i < fgf->GetCount(); ++i) {
        out += digits[fgf->GetData()[i] >> 4];
        out += digits[fgf->GetData()[i] & 15];
    }
    return out + L"'";
}

std::vector<FdoInt64> InBox(FdoIConnection* c, const wchar_t* box) {
    return Select(
        c, L"Buildings",
        (std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + box + L"')").c_str());
}

// Runs an update of `cls` setting `values`, filtered by `filter`; the count it gives.
FdoInt32 UpdateWhere(FdoIConnection* c, const wchar_t* cls, const wchar_t* filter,
                     const std::vector<std::pair<const wchar_t*, FdoValueExpression*>>& values) {
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(c->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(cls);
    upd->SetFilter(filter);
    FdoPtr<FdoPropertyValueCollection> pvs = upd->GetPropertyValues();
    for (auto& v : values) {
        FdoPtr<FdoValueExpression> owned = v.second;
        FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(v.first, owned);
        pvs->Add(pv);
    }
    return upd->Execute();
}

TEST_F(SqliteProviderTest, UpdatesNamingOneRowByItsIdChangeThatRowOnly) {
    AddThree();
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"FeatId = 2", {{L"Name", FdoStringValue::Create(L"x")}}),
        1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'x'"), (std::vector<FdoInt64>{2}));
    auto moved = [] {
        return FdoGeometryValue::Create(
            FdoPtr<FdoByteArray>(Fgf(L"POLYGON ((50 50, 51 50, 51 51, 50 51, 50 50))")));
    };
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 3", {{L"Geometry", moved()}}), 1);
    EXPECT_EQ(InBox(conn, L"POLYGON ((49 49, 52 49, 52 52, 49 52, 49 49))"),
              (std::vector<FdoInt64>{3}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((99 99, 102 99, 102 102, 99 102, 99 99))"),
              (std::vector<FdoInt64>{}));
    // An id no row has: nothing changes, and the spatial index gains no entry for it.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 99", {{L"Geometry", moved()}}), 0);
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"FeatId = 99", {{L"Name", FdoStringValue::Create(L"y")}}),
        0);
    EXPECT_EQ(Count(conn, L"Buildings"), 3);
    EXPECT_EQ(RunSql(conn, L"DELETE FROM \"Buildings_Geometry_rtree_9\" WHERE id = 99"), 0);
    // Other forms of the same filter, and filters on other properties, as before.
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"FeatId = 1.0", {{L"Name", FdoStringValue::Create(L"z")}}),
        1);
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"Name = 'z'", {{L"Height", FdoDoubleValue::Create(3)}}),
        1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Height = 3 AND Name = 'z'"), (std::vector<FdoInt64>{1}));
    EXPECT_NE(
        ErrorOf([&] {
            UpdateWhere(conn, L"Buildings", L"Nope = 1", {{L"Name", FdoStringValue::Create(L"q")}});
        }),
        L"");
    // A failed update by id inside a transaction undoes itself, what its trigger wrote
    // included, and leaves the transaction's other writes.
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE UPDATE ON \"Buildings\" WHEN NEW.\"Name\" = "
                 L"'refused' BEGIN UPDATE \"Buildings\" SET \"Floors\" = 5 WHERE \"FeatId\" = 1; "
                 L"SELECT RAISE(ABORT, 'refused'); END");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 2",
                              {{L"Height", FdoDoubleValue::Create(8)}}),
                  1);
        EXPECT_NE(ErrorOf([&] {
                      UpdateWhere(conn, L"Buildings", L"FeatId = 3",
                                  {{L"Name", FdoStringValue::Create(L"refused")}});
                  }),
                  L"");
        t->Commit();
    }
    EXPECT_EQ(Select(conn, L"Buildings", L"Floors = 5"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'refused'"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Height = 8"), (std::vector<FdoInt64>{2}));
}

// Updates whose rows SQL selects alone: every matching row changes, with its triggers, and a
// row that fails undoes the whole update.
TEST_F(SqliteProviderTest, UpdatesByConditionChangeEveryMatchingRowOrNone) {
    AddThree();
    RunSql(conn, L"CREATE TABLE seen (id INTEGER)");
    RunSql(conn, L"CREATE TRIGGER noted AFTER UPDATE ON \"Buildings\" BEGIN INSERT INTO seen "
                 L"VALUES (NEW.\"FeatId\"); END");
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"Height < 20",
                          {{L"Name", FdoStringValue::Create(L"low")}}),
              2);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'low'"), (std::vector<FdoInt64>{1, 3}));
    EXPECT_EQ(RunSql(conn, L"DELETE FROM seen"), 2);
    // The condition names the column the update changes.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"Name = 'low'",
                          {{L"Name", FdoStringValue::Create(L"high")}}),
              2);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'high'"), (std::vector<FdoInt64>{1, 3}));
    // A spatial condition, and one that matches nothing.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings",
                          L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((19 19, 31 19, 31 "
                          L"31, 19 31, 19 19))')",
                          {{L"Height", FdoDoubleValue::Create(4)}}),
              1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Height = 4"), (std::vector<FdoInt64>{2}));
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"Height > 1000",
                          {{L"Name", FdoStringValue::Create(L"none")}}),
              0);
    RunSql(conn, L"DELETE FROM seen");
    // The third row refuses: the first is left as it was too.
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE UPDATE ON \"Buildings\" WHEN NEW.\"Name\" = "
                 L"'refused' AND OLD.\"FeatId\" = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_NE(ErrorOf([&] {
                  UpdateWhere(conn, L"Buildings", L"Name = 'high'",
                              {{L"Name", FdoStringValue::Create(L"refused")}});
              }),
              L"");
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'refused'"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'high'"), (std::vector<FdoInt64>{1, 3}));
    EXPECT_EQ(RunSql(conn, L"DELETE FROM seen"), 0);
}

// One update command run again and again, as a program writing rows back holds it: each run
// writes the columns its own values name, whatever the run before named.
TEST_F(SqliteProviderTest, AHeldUpdateCommandWritesTheColumnsOfEachRun) {
    AddThree();
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
    auto run = [&](const wchar_t* filter,
                   std::vector<std::pair<const wchar_t*, FdoValueExpression*>> set) {
        upd->SetFilter(filter);
        values->Clear();
        for (auto& v : set) {
            FdoPtr<FdoValueExpression> owned = v.second;
            values->Add(FdoPtr<FdoPropertyValue>(FdoPropertyValue::Create(v.first, owned)));
        }
        return upd->Execute();
    };
    EXPECT_EQ(run(L"FeatId = 1", {{L"Name", FdoStringValue::Create(L"n1")}}), 1);
    EXPECT_EQ(run(L"FeatId = 2", {{L"Height", FdoDoubleValue::Create(2)}}), 1);
    EXPECT_EQ(run(L"FeatId = 3", {{L"Height", FdoDoubleValue::Create(3)},
                                  {L"Name", FdoStringValue::Create(L"n3")}}),
              1);
    EXPECT_EQ(run(L"FeatId = 2", {{L"Name", FdoStringValue::Create(L"n2")},
                                  {L"Height", FdoDoubleValue::Create(22)}}),
              1);
    EXPECT_EQ(run(L"Height < 10", {{L"Floors", FdoInt32Value::Create(4)}}), 1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'n1' AND Height = 12.5"),
              (std::vector<FdoInt64>{1}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'n2' AND Height = 22"),
              (std::vector<FdoInt64>{2}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'n3' AND Height = 3"),
              (std::vector<FdoInt64>{3}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Floors = 4"), (std::vector<FdoInt64>{3}));
}

TEST_F(SqliteProviderTest, TransactionsCommitOrRollBackEveryWriteTogether) {
    AddThree();
    FdoPtr<FdoIConnection> other = Open(file);
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_NE(ErrorOf([&] { FdoPtr<FdoITransaction>(conn->BeginTransaction()); }), L"");
        // Writes of held commands, single commands and SQL all belong to it.
        AddBuilding(L"in", 1, L"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))");
        FdoPtr<FdoIDelete> del =
            static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
        del->SetFeatureClassName(L"Buildings");
        del->SetFilter(L"FeatId = 1");
        EXPECT_EQ(del->Execute(), 1);
        RunSql(conn, L"DELETE FROM \"Notes\"");
        EXPECT_EQ(Count(conn, L"Buildings"), 3);
        EXPECT_EQ(Count(other, L"Buildings"), 3);
        t->Rollback();
        EXPECT_NE(ErrorOf([&] { t->Commit(); }), L"");
    }
    EXPECT_EQ(Select(conn, L"Buildings", nullptr, nullptr, true, L"FeatId"),
              (std::vector<FdoInt64>{1, 2, 3}));
    // The spatial index went back with the rows.
    EXPECT_EQ(Select(conn, L"Buildings",
                     L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON "
                     L"((4 4, 6 4, 6 6, 4 6, 4 4))')",
                     nullptr, true, L"FeatId"),
              (std::vector<FdoInt64>{1}));
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        AddBuilding(L"kept", 1, L"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))");
        EXPECT_EQ(Count(other, L"Buildings"), 3);
        t->Commit();
    }
    EXPECT_EQ(Count(other, L"Buildings"), 4);
    {
        // Dropped without an end: rolled back.
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        AddBuilding(L"lost", 1, L"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))");
    }
    EXPECT_EQ(Count(conn, L"Buildings"), 4);
    // Writes after a transaction are grouped again by the connection itself.
    AddBuilding(L"after", 1, L"POLYGON ((7 7, 8 7, 8 8, 7 8, 7 7))");
    EXPECT_EQ(Count(other, L"Buildings"), 5);
}

// Rows written inside a transaction are indexed together when it commits, the index written
// anew with the rows it held; it then finds every row a box meets and takes single writes as
// before. A query inside the transaction finds the rows too, and a rollback leaves no trace.
TEST_F(SqliteProviderTest, RowsOfATransactionAreIndexedTogetherWhenItCommits) {
    struct Box {
        double x0, y0, x1, y1;
    };
    std::map<FdoInt64, Box> boxes = {
        {1, {0, 0, 10, 10}}, {2, {20, 20, 30, 30}}, {3, {100, 100, 101, 101}}};
    AddThree();
    auto add = [&](const Box& b) {
        wchar_t wkt[256];
        std::swprintf(wkt, 256, L"POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))", b.x0, b.y0, b.x1,
                      b.y0, b.x1, b.y1, b.x0, b.y1, b.x0, b.y0);
        boxes[AddBuilding(L"box", 1, wkt)] = b;
    };
    auto expect = [&](const Box& w) {
        std::vector<FdoInt64> ids;
        for (const auto& [id, b] : boxes)
            if (b.x0 <= w.x1 && w.x0 <= b.x1 && b.y0 <= w.y1 && w.y0 <= b.y1)
                ids.push_back(id);
        wchar_t wkt[256];
        std::swprintf(wkt, 256, L"POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))", w.x0, w.y0, w.x1,
                      w.y0, w.x1, w.y1, w.x0, w.y1, w.x0, w.y0);
        std::vector<FdoInt64> found = InBox(conn, wkt);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, ids) << Narrow(wkt);
    };
    const Box windows[] = {{-1000, -1000, 1000, 1000}, {10.5, 10.5, 19.5, 19.5},
                           {-50.5, -20.5, 3.5, 2.5},   {120.25, 40.5, 160.75, 41.5},
                           {0.5, 0.5, 0.75, 0.75},     {199.5, 149.5, 400, 400}};
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Box& w : windows)
            expect(w);
        for (double x = -45.5; x < 170; x += 23)
            for (double y = -35.5; y < 130; y += 19)
                expect(Box{x, y, x + 6, y + 4});
        // Every row once, under an envelope holding its box and barely larger (32-bit floats).
        std::istringstream index(Sqlite3(
            file,
            "SELECT id, minx, maxx, miny, maxy FROM Buildings_Geometry_rtree_9 ORDER BY id;"));
        size_t entries = 0;
        for (std::string line; std::getline(index, line); ++entries) {
            FdoInt64 id = 0;
            double minx = 0, maxx = 0, miny = 0, maxy = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%" SCNd64 "|%lf|%lf|%lf|%lf", &id, &minx, &maxx,
                                  &miny, &maxy),
                      5)
                << line;
            auto b = boxes.find(id);
            ASSERT_NE(b, boxes.end()) << line;
            const Box& k = b->second;
            EXPECT_TRUE(minx <= k.x0 && maxx >= k.x1 && miny <= k.y0 && maxy >= k.y1) << line;
            EXPECT_LT(k.x0 - minx + maxx - k.x1 + k.y0 - miny + maxy - k.y1, 1e-3) << line;
        }
        EXPECT_EQ(entries, boxes.size());
        EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
    };
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 1500; ++i) {
            const double x = (i * 37) % 200 - 40.0, y = (i * 91) % 150 - 30.0;
            add(i % 100 == 7 ? Box{x, y, x + 300, y + 0.5}
                             : Box{x, y, x + 1 + i % 7, y + 1 + i % 5});
        }
        // Not yet indexed, and found all the same.
        expect(windows[1]);
        add(Box{15, 15, 16, 16});
        t->Commit();
    }
    check("after the commit");

    // Single writes afterwards go through the index as ever.
    add(Box{12, 12, 13, 13});
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 2",
                          {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(
                                             L"POLYGON ((11 11, 14 11, 14 14, 11 14, 11 11))")))}}),
              1);
    boxes[2] = Box{11, 11, 14, 14};
    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(L"Buildings");
    del->SetFilter(L"FeatId < 400 AND FeatId > 100");
    EXPECT_EQ(del->Execute(), 299);
    for (FdoInt64 id = 101; id < 400; ++id)
        boxes.erase(id);
    check("after single writes");

    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 600; ++i)
            AddBuilding(L"lost", 1, L"POLYGON ((16 16, 17 16, 17 17, 16 17, 16 16))");
        t->Rollback();
    }
    check("after a rollback");
}

TEST_F(SqliteProviderTest, MovesOfATransactionReachTheIndexWhenItCommits) {
    AddThree();
    auto geometry = [](const wchar_t* wkt) {
        return FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt)));
    };
    auto index = [&] {
        return Sqlite3(file, "SELECT printf('%d|%g|%g|%g|%g', id, minx, maxx, miny, maxy) FROM "
                             "Buildings_Geometry_rtree_9 ORDER BY id;");
    };
    auto stale = [&] { return Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"); };
    const std::string before = index();
    ASSERT_EQ(before, "1|0|10|0|10\n2|20|30|20|30\n3|100|101|100|101\n");
    const wchar_t* moved = L"POLYGON ((40 40, 50 40, 50 50, 40 50, 40 40))";
    const wchar_t* same = L"POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))";
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 1", {{L"Geometry", geometry(moved)}}),
                  1);
        t->Rollback();
    }
    EXPECT_EQ(index(), before);
    EXPECT_EQ(stale(), "0\n");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 1", {{L"Geometry", geometry(moved)}}),
                  1);
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 2", {{L"Geometry", geometry(same)}}),
                  1);
        // Searched before the commit, the moved row is found at its new place only.
        EXPECT_EQ(InBox(conn, L"POLYGON ((44 44, 46 44, 46 46, 44 46, 44 44))"),
                  std::vector<FdoInt64>{1});
        EXPECT_EQ(InBox(conn, L"POLYGON ((4 4, 6 4, 6 6, 4 6, 4 4))"), std::vector<FdoInt64>{});
        EXPECT_EQ(UpdateWhere(
                      conn, L"Buildings", L"FeatId = 3",
                      {{L"Geometry", geometry(L"POLYGON ((-5 -6, -1 -6, -1 -2, -5 -2, -5 -6))")}}),
                  1);
        t->Commit();
    }
    EXPECT_EQ(index(), "1|40|50|40|50\n2|20|30|20|30\n3|-5|-1|-6|-2\n");
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
    EXPECT_EQ(stale(), "0\n");
    EXPECT_EQ(InBox(conn, L"POLYGON ((-4 -5, -3 -5, -3 -4, -4 -4, -4 -5))"),
              std::vector<FdoInt64>{3});
}

TEST_F(SqliteProviderTest, ASearchStillReadingKeepsItsRowsWhenTheIndexIsWrittenAnew) {
    // Inside one transaction: a box search is opened over an index of a few hundred rows and
    // read partly; then more rows come and a second search has the index written anew. The
    // first search must still give each of its rows exactly once.
    const wchar_t* all = L"POLYGON ((-10 -10, 1000 -10, 1000 1000, -10 1000, -10 -10))";
    const std::wstring filter =
        std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + all + L"')";
    FdoPtr<FdoITransaction> t = conn->BeginTransaction();
    std::vector<FdoInt64> expected;
    auto add = [&](int i) {
        const double x = (i * 37) % 500, y = (i * 91) % 400;
        wchar_t wkt[200];
        std::swprintf(wkt, 200, L"POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))", x, y, x + 2, y,
                      x + 2, y + 2, x, y + 2, x, y);
        return AddBuilding(L"box", 1, wkt);
    };
    for (int i = 0; i < 300; ++i)
        expected.push_back(add(i));
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Buildings");
    sel->SetFilter(filter.c_str());
    FdoPtr<FdoIFeatureReader> first = sel->Execute();
    std::vector<FdoInt64> seen;
    for (int i = 0; i < 10 && first->ReadNext(); ++i)
        seen.push_back(first->GetInt64(L"FeatId"));
    ASSERT_EQ(seen.size(), 10u);
    for (int i = 300; i < 900; ++i)
        add(i);
    EXPECT_EQ(InBox(conn, all).size(), 900u);
    while (first->ReadNext())
        seen.push_back(first->GetInt64(L"FeatId"));
    first->Close();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    t->Commit();
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
}

TEST_F(SqliteProviderTest, SqlCommandRunsStatementsAndCountsChangedRows) {
    FdoPtr<FdoICommandCapabilities> caps = conn->GetCommandCapabilities();
    FdoInt32 n = 0;
    FdoInt32* types = caps->GetCommands(n);
    EXPECT_NE(std::find(types, types + n, FdoCommandType_SQLCommand), types + n);

    EXPECT_EQ(RunSql(conn, L"create table \"Log\" (id INTEGER PRIMARY KEY, what TEXT);"), 0);
    EXPECT_EQ(RunSql(conn, L"INSERT INTO \"Log\" (what) VALUES ('a'); INSERT INTO \"Log\" (what) "
                           L"VALUES ('b')"),
              2);
    // A table made through SQL is a class of the next command.
    EXPECT_EQ(Count(conn, L"Log"), 2);
    EXPECT_EQ(RunSql(conn, L"UPDATE \"Log\" SET what = 'c'"), 2);
    EXPECT_NE(ErrorOf([&] { RunSql(conn, L"no statement at all"); }), L"");
    EXPECT_NE(ErrorOf([&] { RunSql(conn, L""); }), L"");
    EXPECT_EQ(Count(conn, L"Log"), 2);
}

TEST_F(SqliteProviderTest, GeometryWrittenByOtherProgramsReachesSpatialQueries) {
    AddThree();
    // Inserted, moved and deleted by plain SQL, as the sqlite3 tool or GDAL would.
    RunSql(conn, L"INSERT INTO \"Buildings\" (\"Name\", \"Geometry\") VALUES ('raw', " +
                     BlobLiteral(L"POLYGON ((40 40, 41 40, 41 41, 40 40))") + L")");
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = " +
                     BlobLiteral(L"POLYGON ((60 60, 61 60, 61 61, 60 60))") +
                     L" WHERE \"FeatId\" = 2");
    RunSql(conn, L"DELETE FROM \"Buildings\" WHERE \"FeatId\" = 3");
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{4}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((59 59, 62 59, 62 62, 59 62, 59 59))"),
              (std::vector<FdoInt64>{2}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
              (std::vector<FdoInt64>{}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))"),
              (std::vector<FdoInt64>{1, 2, 4}));
    // The query indexed what was waiting; the provider's own writes leave nothing behind.
    AddBuilding(L"own", 1, L"POLYGON ((70 70, 71 70, 71 71, 70 70))");
    // A side table, not a class; nothing waits in it any more.
    EXPECT_NE(ErrorOf([&] { Count(conn, L"fdo_stale_envelopes"); }), L"");
    EXPECT_EQ(RunSql(conn, L"DELETE FROM fdo_stale_envelopes"), 0);
}

TEST_F(SqliteProviderTest, PlainSqlMovingARowUnderAnyNameOfItsIdKeepsTheIndexInStep) {
    AddThree(); // 1 near the origin, 2 at 20..30, 3 at 100
    // The envelope trigger is compiled into a statement that sets the row id under any of its
    // names or the geometry, and left out of one that writes attributes alone (SQLite shows
    // the trigger programs a statement runs in its plan).
    const std::pair<const char*, bool> plans[] = {
        {"UPDATE \"Buildings\" SET \"Name\" = 'renamed', \"Height\" = 99", false},
        {"UPDATE \"Buildings\" SET \"FeatId\" = 11", true},
        {"UPDATE \"Buildings\" SET featid = 11", true},
        {"UPDATE \"Buildings\" SET rowid = 11", true},
        {"UPDATE \"Buildings\" SET OID = 11", true},
        {"UPDATE \"Buildings\" SET _rowid_ = 11", true},
        {"UPDATE \"Buildings\" SET \"geometry\" = NULL", true},
    };
    for (const auto& [sql, fires] : plans)
        EXPECT_EQ(Sqlite3(file, std::string("EXPLAIN ") + sql + ";")
                          .find("-- TRIGGER Buildings_Geometry_rtree_9_update") !=
                      std::string::npos,
                  fires)
            << sql;
    // Attribute-only writes leave the index alone; a row given another id is found under it,
    // whichever name of the row id the statement uses.
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Name\" = 'renamed', \"Height\" = 99");
    const std::pair<const wchar_t*, int> moves[] = {
        {L"\"FeatId\"", 11}, {L"featid", 12}, {L"rowid", 13}, {L"OID", 14}, {L"_rowid_", 15}};
    FdoInt64 id = 1;
    for (const auto& [name, to] : moves) {
        SCOPED_TRACE(Narrow(name));
        RunSql(conn, std::wstring(L"UPDATE \"Buildings\" SET ") + name + L" = " +
                         std::to_wstring(to) + L" WHERE \"FeatId\" = " + std::to_wstring(id));
        id = to;
        EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 11 -1, 11 11, -1 11, -1 -1))"),
                  (std::vector<FdoInt64>{id}));
        EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))"),
                  (std::vector<FdoInt64>{2, 3, id}));
    }
    // A geometry rewritten by name in another case moves too.
    RunSql(conn, L"UPDATE \"Buildings\" SET \"geometry\" = " +
                     BlobLiteral(L"POLYGON ((60 60, 61 60, 61 61, 60 60))") +
                     L" WHERE \"FeatId\" = 2");
    EXPECT_EQ(InBox(conn, L"POLYGON ((59 59, 62 59, 62 62, 59 62, 59 59))"),
              (std::vector<FdoInt64>{2}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
              (std::vector<FdoInt64>{}));
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
}

// A batch of rows in a transaction runs without the trigger that notes each new geometry; every
// row written meanwhile, whoever wrote it and under whatever id, still reaches the index, and
// the trigger is back as it was.
TEST_F(SqliteProviderTest, EveryRowOfABatchReachesTheIndexAndTheNoteTriggerComesBack) {
    const std::string triggerSql =
        "SELECT sql FROM sqlite_master WHERE name='Buildings_Geometry_rtree_9_insert';";
    const std::string before = Sqlite3(file, triggerSql);
    ASSERT_NE(before, "");
    auto box = [](double x) {
        wchar_t wkt[200];
        std::swprintf(wkt, 200, L"POLYGON ((%g 0, %g 0, %g 1, %g 1, %g 0))", x, x + 0.5, x + 0.5, x,
                      x);
        return std::wstring(wkt);
    };
    auto explicitId = [&](FdoInt64 id, double x) {
        return Insert(
            conn, L"Buildings",
            {{L"FeatId", FdoInt64Value::Create(id)},
             {L"Name", FdoStringValue::Create(L"again")},
             {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(box(x).c_str())))}});
    };
    const wchar_t* all = L"POLYGON ((-10 -10, 10000 -10, 10000 10, -10 10, -10 -10))";
    const wchar_t* far = L"POLYGON ((4990 -1, 7010 -1, 7010 2, 4990 2, 4990 -1))";
    FdoInt64 first = 0; // the batch's first id: ids below first + 255 exist before the pause
    const struct {
        const char* name;
        std::function<void()> during; // runs once the trigger is paused
        size_t rows;                  // in the class after the commit
        size_t moved;                 // of them, written far from the batch's boxes
    } cases[] = {
        {"a search in between", [&] { EXPECT_EQ(InBox(conn, all).size(), 400u); }, 800, 0},
        {"an id given below the last one",
         [&] {
             FdoPtr<FdoIDelete> del =
                 static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
             del->SetFeatureClassName(L"Buildings");
             del->SetFilter((L"FeatId = " + std::to_wstring(first + 5)).c_str());
             ASSERT_EQ(del->Execute(), 1);
             EXPECT_EQ(explicitId(first + 5, 5000), first + 5);
         },
         800, 1},
        {"another program's SQL with an id below the last one",
         [&] {
             const std::wstring id = std::to_wstring(first + 6);
             EXPECT_EQ(RunSql(conn, L"DELETE FROM \"Buildings\" WHERE \"FeatId\" = " + id), 1);
             EXPECT_EQ(RunSql(conn, L"INSERT INTO \"Buildings\" (\"FeatId\", \"Name\", "
                                    L"\"Geometry\") VALUES (" +
                                        id + L", 'raw', " + BlobLiteral(box(6000).c_str()) + L")"),
                       1);
         },
         800, 1},
        {"another program's SQL with a new id",
         [&] {
             EXPECT_EQ(RunSql(conn, L"INSERT INTO \"Buildings\" (\"Name\", \"Geometry\") VALUES "
                                    L"('raw', " +
                                        BlobLiteral(box(7000).c_str()) + L")"),
                       1);
         },
         801, 1},
        {"a geometry of the batch changed in between",
         [&] {
             EXPECT_EQ(UpdateWhere(conn, L"Buildings",
                                   (L"FeatId = " + std::to_wstring(first + 300)).c_str(),
                                   {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                                                      Fgf(box(6500).c_str())))}}),
                       1);
         },
         800, 1},
        {"a new spatial context, after which the classes are read again",
         [&] {
             static int contexts = 0;
             CreateContext(conn, (L"Later" + std::to_wstring(++contexts)).c_str());
         },
         800, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql(conn, L"DELETE FROM \"Buildings\"");
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            first = AddBuilding(L"box", 1, box(0).c_str());
            for (int i = 1; i < 400; ++i)
                AddBuilding(L"box", 1, box(i * 2).c_str());
            c.during();
            for (int i = 400; i < 800; ++i)
                AddBuilding(L"box", 1, box(i * 2).c_str());
            t->Commit();
        }
        EXPECT_EQ(Sqlite3(file, triggerSql), before);
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"),
                  std::to_string(c.rows) + "\n");
        EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
        EXPECT_EQ(InBox(conn, all).size(), c.rows);
        EXPECT_EQ(InBox(conn, far).size(), c.moved);
        // The provider still knows the index: a single row goes into it at once.
        AddBuilding(L"single", 1, box(8000).c_str());
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"),
                  std::to_string(c.rows + 1) + "\n");
        // Another program's row after the batch is noted by the trigger, which works again.
        Sqlite3(file, "INSERT INTO Buildings (Name, Geometry) SELECT 'late', Geometry FROM "
                      "Buildings LIMIT 1;");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "1\n");
    }
}

// A batch that is rolled back leaves the file as it was, its note trigger included, also
// when a search had the paused trigger's notes written in between.
TEST_F(SqliteProviderTest, ARolledBackBatchKeepsTheNoteTrigger) {
    const std::string schema = Sqlite3(file, "SELECT type, name, sql FROM sqlite_master;");
    for (bool search : {false, true}) {
        SCOPED_TRACE(search);
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < 600; ++i) {
                AddBuilding(L"lost", 1, L"POLYGON ((16 16, 17 16, 17 17, 16 17, 16 16))");
                if (search && i == 300) {
                    EXPECT_EQ(InBox(conn, L"POLYGON ((15 15, 18 15, 18 18, 15 18, 15 15))").size(),
                              301u);
                }
            }
            t->Rollback();
        }
        EXPECT_EQ(Sqlite3(file, "SELECT type, name, sql FROM sqlite_master;"), schema);
        EXPECT_EQ(Count(conn, L"Buildings"), 0);
        Sqlite3(file, "INSERT INTO Buildings (Name, Geometry) VALUES ('other', X'00');");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "1\n");
        Sqlite3(file, "DELETE FROM Buildings;");
    }
}

// A transaction moving many rows one by one (as an edit tool moving a selection does): every
// move reaches the index and the searches in between, the update trigger comes back with its
// own text, and a rollback leaves the file as it was.
TEST_F(SqliteProviderTest, EveryMoveOfABatchReachesTheIndexAndTheUpdateTriggerComesBack) {
    // Where a trigger made again lands among the rows of the schema is the file's business.
    const std::string schemaSql = "SELECT type, name, sql FROM sqlite_master ORDER BY name;";
    const std::string triggerSql =
        "SELECT sql FROM sqlite_master WHERE name='Buildings_Geometry_rtree_9_update';";
    auto box = [](double x) {
        wchar_t wkt[200];
        std::swprintf(wkt, 200, L"POLYGON ((%g 0, %g 0, %g 1, %g 1, %g 0))", x, x + 0.5, x + 0.5, x,
                      x);
        return std::wstring(wkt);
    };
    auto move = [&](FdoInt64 id, const wchar_t* wkt) {
        return UpdateWhere(
            conn, L"Buildings", (L"FeatId = " + std::to_wstring(id)).c_str(),
            {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt)))}});
    };
    const wchar_t* home = L"POLYGON ((-1 -1, 1000 -1, 1000 2, -1 2, -1 -1))";
    const wchar_t* away = L"POLYGON ((4999 -1, 6000 -1, 6000 2, 4999 2, 4999 -1))";
    const wchar_t* aside = L"POLYGON ((8999 -1, 9100 -1, 9100 2, 8999 2, 8999 -1))";
    constexpr int kRows = 140, kBefore = 100;
    std::vector<FdoInt64> ids;
    const struct {
        const char* name;
        std::function<void()> during; // after kBefore moves, on rows moved already
        bool commit;
        size_t away;  // rows found at their new place afterwards
        size_t aside; // rows moved aside in between
        size_t home;  // rows found where they were
        size_t index; // entries of the index
    } cases[] = {
        {"a search in between",
         [&] {
             EXPECT_EQ(InBox(conn, away).size(), size_t(kBefore));
             EXPECT_EQ(InBox(conn, home).size(), size_t(kRows - kBefore));
         },
         true, kRows, 0, 0, kRows},
        {"a geometry taken away in between",
         [&] {
             EXPECT_EQ(UpdateWhere(conn, L"Buildings",
                                   (L"FeatId = " + std::to_wstring(ids[80])).c_str(),
                                   {{L"Geometry", FdoGeometryValue::Create()}}),
                       1);
         },
         true, kRows - 1, 0, 0, kRows - 1},
        {"another program's SQL moving a row in between",
         [&] {
             EXPECT_EQ(RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = " +
                                        BlobLiteral(box(9000).c_str()) + L" WHERE \"FeatId\" = " +
                                        std::to_wstring(ids[90])),
                       1);
         },
         true, kRows - 1, 1, 0, kRows},
        {"a rollback", [] {}, false, 0, 0, kRows, kRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql(conn, L"DELETE FROM \"Buildings\"");
        ids.clear();
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < kRows; ++i)
                ids.push_back(AddBuilding(L"box", 1, box(i * 2).c_str()));
            t->Commit();
        }
        const std::string schema = Sqlite3(file, schemaSql);
        ASSERT_NE(Sqlite3(file, triggerSql), "");
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < kRows; ++i) {
                if (i == kBefore)
                    c.during();
                EXPECT_EQ(move(ids[size_t(i)], box(5000 + i * 2).c_str()), 1);
            }
            if (c.commit)
                t->Commit();
            else
                t->Rollback();
        }
        EXPECT_EQ(Sqlite3(file, schemaSql), schema);
        // Notes left, entries of the index, and the index's own check.
        EXPECT_EQ(Sqlite3(file, "SELECT (SELECT count(*) FROM fdo_stale_envelopes), (SELECT "
                                "count(*) FROM Buildings_Geometry_rtree_9), "
                                "rtreecheck('Buildings_Geometry_rtree_9');"),
                  "0|" + std::to_string(c.index) + "|ok\n");
        EXPECT_EQ(InBox(conn, away).size(), c.away);
        EXPECT_EQ(InBox(conn, aside).size(), c.aside);
        EXPECT_EQ(InBox(conn, home).size(), c.home);
        // Another program's move afterwards is noted by the trigger, which works again.
        Sqlite3(file, "UPDATE Buildings SET Geometry = X'00' WHERE FeatId = " +
                          std::to_string(ids[0]) + ";");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "1\n");
    }
}

// What large commits leave in the write-ahead log is copied into the file (it grows by the
// rows), commit after commit, and every row is there after reopening.
TEST_F(SqliteProviderTest, LargeCommitsReachTheFile) {
    auto size = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
    };
    const std::wstring name(3000, L'n');
    constexpr int kRows = 2000;                     // about 6 MB, some 1500 pages
    constexpr long long kRound = 5LL * 1024 * 1024; // at least this much per round
    const long long before = size(file);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < kRows; ++i)
                AddBuilding(name.c_str(), i, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
            t->Commit();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (size(file) < before + round * kRound && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(size(file), before + round * kRound);
    }
    EXPECT_EQ(Count(conn, L"Buildings"), 3 * kRows);
    conn->Close();
    conn = Open(file);
    EXPECT_EQ(Count(conn, L"Buildings"), 3 * kRows);
}

// Large transactions one after the other: each commit is back at once, the log (checkpointed
// beside the writer) never holds more than about two of them, and every row is in the file
// once the connection is closed, which leaves no log behind.
TEST_F(SqliteProviderTest, BackToBackLargeCommitsKeepTheLogShortAndReachTheFile) {
    auto size = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
    };
    const std::wstring name(3000, L'n');
    constexpr int kRows = 2000, kRounds = 6;        // about 6 MB a round
    constexpr long long kRound = 9LL * 1024 * 1024; // more than the log takes for a round
    long long longest = 0;
    for (int round = 1; round <= kRounds; ++round) {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < kRows; ++i)
            AddBuilding(name.c_str(), i, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
        t->Commit();
        longest = std::max(longest, size(file + "-wal"));
    }
    EXPECT_GT(longest, kRound / 2);
    EXPECT_LE(longest, 2 * kRound + kRound / 2);
    EXPECT_EQ(Count(conn, L"Buildings"), kRounds * kRows);
    conn->Close();
    EXPECT_EQ(size(file + "-wal"), 0);
    EXPECT_EQ(Sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings;"),
              std::to_string(kRounds * kRows) + "\n");
    conn = Open(file);
    EXPECT_EQ(Count(conn, L"Buildings"), kRounds * kRows);
}

TEST_F(SqliteProviderTest, SpatialQueriesNeverWaitForAnotherWriterToIndexGeometry) {
    RunSql(conn, L"INSERT INTO \"Buildings\" (\"Name\", \"Geometry\") VALUES ('raw', " +
                     BlobLiteral(L"POLYGON ((40 40, 41 40, 41 41, 40 40))") + L")");
    // Another connection holds the write lock while this one queries.
    FdoPtr<FdoIConnection> writer = Open(file);
    FdoPtr<FdoIInsert> held =
        static_cast<FdoIInsert*>(writer->CreateCommand(FdoCommandType_Insert));
    held->SetFeatureClassName(L"Notes");
    FdoPtr<FdoIFeatureReader>(held->Execute());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{1}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    held = nullptr;
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{1}));
}

TEST_F(SqliteProviderTest, TablesWithoutEnvelopeTriggersKeepTheirIndexInStep) {
    // As a file whose tables predate the triggers.
    for (const wchar_t* event : {L"insert", L"update", L"delete"})
        RunSql(conn, std::wstring(L"DROP TRIGGER \"Buildings_Geometry_rtree_9_") + event + L"\"");
    conn->Close();
    conn = Open(file);
    AddThree();
    EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
              (std::vector<FdoInt64>{2}));
    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(L"Buildings");
    del->SetFilter(L"FeatId = 2");
    EXPECT_EQ(del->Execute(), 1);
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))"),
              (std::vector<FdoInt64>{1, 3}));
}

TEST_F(SqliteProviderTest, FeaturesComeInTheOrderTheyWereWrittenWithoutAnOrdering) {
    for (int i = 0; i < 5; ++i)
        AddBuilding(L"x", 5 - i, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = " +
                     BlobLiteral(L"POLYGON ((0 0, 2 0, 2 2, 0 0))") + L" WHERE \"FeatId\" = 2");
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 3 -1, 3 3, -1 3, -1 -1))"),
              (std::vector<FdoInt64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Height > 1"), (std::vector<FdoInt64>{1, 2, 3, 4}));
}

TEST_F(SqliteProviderTest, APropertyListReadsItsColumnsAloneAndOrdersByAnyColumn) {
    AddThree(); // names b, a and none; heights 12.5, 30 and 7
    // Bytes in no geometry format, as another program may leave them.
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = X'00FF' WHERE \"FeatId\" = 2");
    EXPECT_NE(ErrorOf([&] { Select(conn, L"Buildings", nullptr); }), L"");
    // Height and the id alone read every row; the ordering names a column left out.
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoIdentifierCollection> names = sel->GetPropertyNames();
    names->Add(FdoPtr<FdoIdentifier>(FdoIdentifier::Create(L"Height")));
    names->Add(FdoPtr<FdoIdentifier>(FdoIdentifier::Create(L"FeatId")));
    FdoPtr<FdoIdentifierCollection> order = sel->GetOrdering();
    order->Add(FdoPtr<FdoIdentifier>(FdoIdentifier::Create(L"Name")));
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    std::vector<FdoInt64> ids;
    std::vector<double> heights;
    while (r->ReadNext()) {
        ids.push_back(r->GetInt64(L"FeatId"));
        heights.push_back(r->GetDouble(L"Height"));
    }
    EXPECT_EQ(ids, (std::vector<FdoInt64>{3, 2, 1}));
    EXPECT_EQ(heights, (std::vector<double>{7, 30, 12.5}));
}

// Building k of `count` (k = 1..count) is a unit square at ((37 k) mod 300, (101 k) mod 300),
// so that the spatial index keeps them in another order than their ids; Height is k.
void AddScattered(FdoIConnection* c, int count) {
    for (int k = 1; k <= count; ++k) {
        const int x = (37 * k) % 300, y = (101 * k) % 300;
        const std::wstring wkt = L"POLYGON ((" + std::to_wstring(x) + L" " + std::to_wstring(y) +
                                 L", " + std::to_wstring(x + 1) + L" " + std::to_wstring(y) +
                                 L", " + std::to_wstring(x + 1) + L" " + std::to_wstring(y + 1) +
                                 L", " + std::to_wstring(x) + L" " + std::to_wstring(y) + L"))";
        Insert(c, L"Buildings",
               {{L"Name", FdoStringValue::Create(std::to_wstring(k).c_str())},
                {L"Height", FdoDoubleValue::Create(k)},
                {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))}});
    }
}

TEST_F(SqliteProviderTest, BoxSelectsComeInIdOrderWithTheirConditionsAndOrderings) {
    AddScattered(conn, 300);
    // The squares meeting [50, 150] x [50, 150] (edges touching count), by their corners.
    std::vector<FdoInt64> inBox, inBoxAndHigh;
    for (int k = 1; k <= 300; ++k) {
        const int x = (37 * k) % 300, y = (101 * k) % 300;
        if (x + 1 >= 50 && x <= 150 && y + 1 >= 50 && y <= 150) {
            inBox.push_back(k);
            if (k > 150)
                inBoxAndHigh.push_back(k);
        }
    }
    ASSERT_GT(inBox.size(), 20u);
    const wchar_t* box = L"POLYGON ((50 50, 150 50, 150 150, 50 150, 50 50))";
    EXPECT_EQ(InBox(conn, box), inBox);
    const std::wstring spatial =
        std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + box + L"')";
    EXPECT_EQ(Select(conn, L"Buildings", (spatial + L" AND Height > 150").c_str()), inBoxAndHigh);
    EXPECT_EQ(Select(conn, L"Buildings", (L"Height > 150 AND " + spatial).c_str()), inBoxAndHigh);
    std::vector<FdoInt64> descending(inBox.rbegin(), inBox.rend());
    EXPECT_EQ(Select(conn, L"Buildings", spatial.c_str(), L"Height", false), descending);
    // Two boxes: their common part.
    std::vector<FdoInt64> both;
    for (FdoInt64 k : inBox)
        if ((37 * k) % 300 + 1 >= 100)
            both.push_back(k);
    EXPECT_EQ(Select(conn, L"Buildings",
                     (spatial + L" AND Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((100 0, "
                                L"400 0, 400 400, 100 400, 100 0))')")
                         .c_str()),
              both);
    // A repeated select takes the same statement again with its new values.
    EXPECT_EQ(Select(conn, L"Buildings", (spatial + L" AND Height > 150").c_str()), inBoxAndHigh);
    EXPECT_EQ(Select(conn, L"Buildings", (spatial + L" AND Height > 1000").c_str()),
              std::vector<FdoInt64>{});
}

TEST_F(SqliteProviderTest, BoxSelectsOfClassesWithTheReadersOwnNamesFindTheirRows) {
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Clashes", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    for (const wchar_t* name : {L"fdo_candidates", L"WithIdColumn", L"WithQueryColumn"}) {
        FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(name, nullptr);
        AddIdentity(cls, L"FeatId", FdoDataType_Int64, nullptr);
        if (std::wstring(name) == L"WithIdColumn")
            AddData(cls, L"FDO_CANDIDATE_ID", FdoDataType_Int32)->Release();
        if (std::wstring(name) == L"WithQueryColumn")
            AddData(cls, L"fdo_candidate_query", FdoDataType_Int32)->Release();
        AddGeometry(cls, L"Geometry", FdoGeometricType_Surface, L"LL84");
        classes->Add(cls);
    }
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->Execute();
    for (const wchar_t* name : {L"fdo_candidates", L"WithIdColumn", L"WithQueryColumn"}) {
        SCOPED_TRACE(Narrow(name));
        for (int i = 0; i < 4; ++i) {
            const std::wstring wkt =
                L"POLYGON ((" + std::to_wstring(10 * i) + L" 0, " + std::to_wstring(10 * i + 1) +
                L" 0, " + std::to_wstring(10 * i + 1) + L" 1, " + std::to_wstring(10 * i) + L" 0))";
            Insert(
                conn, name,
                {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))}});
        }
        EXPECT_EQ(Select(conn, name,
                         L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((5 -1, 25 -1, 25 2, "
                         L"5 2, 5 -1))')"),
                  (std::vector<FdoInt64>{2, 3}));
    }
}

TEST_F(SqliteProviderTest, AnOpenReaderKeepsItsRowWhileItsOwnConnectionWrites) {
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "without one");
        RunSql(conn, L"DELETE FROM \"Buildings\"");
        AddThree();
        FdoPtr<FdoITransaction> t = transaction ? conn->BeginTransaction() : nullptr;
        const std::vector<FdoInt64> ids = Select(conn, L"Buildings", nullptr);
        ASSERT_EQ(ids.size(), 3u);
        FdoPtr<FdoISelect> sel =
            static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Buildings");
        sel->SetFilter(L"Height > 1");
        FdoPtr<FdoIFeatureReader> reader = sel->Execute();
        // A second reader of the same select, open at the same time.
        FdoPtr<FdoIFeatureReader> twin = sel->Execute();
        ASSERT_TRUE(reader->ReadNext());
        ASSERT_TRUE(twin->ReadNext());
        EXPECT_EQ(reader->GetInt64(L"FeatId"), ids[0]);
        FdoPtr<FdoIUpdate> upd =
            static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
        upd->SetFeatureClassName(L"Buildings");
        FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
        FdoPtr<FdoPropertyValue> name = FdoPropertyValue::Create(
            L"Name", FdoPtr<FdoStringValue>(FdoStringValue::Create(L"new")));
        FdoPtr<FdoPropertyValue> geometry = FdoPropertyValue::Create(
            L"Geometry", FdoPtr<FdoGeometryValue>(FdoGeometryValue::Create(
                             FdoPtr<FdoByteArray>(Fgf(L"POLYGON ((7 7, 8 7, 8 8, 7 7))")))));
        values->Add(name);
        values->Add(geometry);
        EXPECT_EQ(upd->Execute(), 3);
        // The row the reader stands on reads as it was when it was read.
        EXPECT_STREQ(reader->GetString(L"Name"), L"b");
        EXPECT_DOUBLE_EQ(reader->GetDouble(L"Height"), 12.5);
        FdoPtr<FdoByteArray> was = Fgf(L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
        FdoInt32 n = 0;
        const FdoByte* bytes = reader->GetGeometry(L"Geometry", &n);
        ASSERT_EQ(n, was->GetCount());
        EXPECT_EQ(std::memcmp(bytes, was->GetData(), static_cast<size_t>(n)), 0);
        std::vector<FdoInt64> seen{reader->GetInt64(L"FeatId")},
            twinSeen{twin->GetInt64(L"FeatId")};
        while (reader->ReadNext())
            seen.push_back(reader->GetInt64(L"FeatId"));
        while (twin->ReadNext())
            twinSeen.push_back(twin->GetInt64(L"FeatId"));
        EXPECT_EQ(seen, ids);
        EXPECT_EQ(twinSeen, ids);
        if (t)
            t->Commit();
        EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'new'"), ids);
        EXPECT_EQ(InBox(conn, L"POLYGON ((6 6, 9 6, 9 9, 6 9, 6 6))"), ids);
        EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
                  std::vector<FdoInt64>{});
    }
}

// --- aggregates and the process locale -------------------------------------------------

// The aggregates `expressions` (named A0, A1, ...) of a class, positioned on their one row.
FdoIDataReader* Aggregates(FdoIConnection* c, const wchar_t* cls,
                           const std::vector<const wchar_t*>& expressions,
                           const wchar_t* filter = nullptr) {
    FdoPtr<FdoISelectAggregates> agg =
        static_cast<FdoISelectAggregates*>(c->CreateCommand(FdoCommandType_SelectAggregates));
    agg->SetFeatureClassName(cls);
    if (filter)
        agg->SetFilter(filter);
    FdoPtr<FdoIdentifierCollection> props = agg->GetPropertyNames();
    for (size_t i = 0; i < expressions.size(); ++i) {
        FdoPtr<FdoExpression> e = FdoExpression::Parse(expressions[i]);
        FdoPtr<FdoComputedIdentifier> id =
            FdoComputedIdentifier::Create((L"A" + std::to_wstring(i)).c_str(), e);
        props->Add(id);
    }
    FdoPtr<FdoIDataReader> r = agg->Execute();
    EXPECT_TRUE(r->ReadNext());
    return r.Detach();
}

// LC_NUMERIC of the process set to German (decimal comma) while it lives, as a Qt program
// started under such a locale has it. Systems without the locale get it made into a folder
// of the test's own.
class DecimalCommaNumbers {
public:
    DecimalCommaNumbers() {
        m_old = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, kName)) {
            svtest::RunProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", m_dir.File(kName)},
                               svtest::ProcessOptions().QuietStderr());
            m_path.emplace("LOCPATH", m_dir.Path());
            std::setlocale(LC_NUMERIC, kName);
        }
    }
    ~DecimalCommaNumbers() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool Active() const { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    static constexpr const char* kName = "de_DE.UTF-8";
    std::string m_old;
    TempDir m_dir;
    std::optional<svtest::ScopedEnv> m_path;
};

TEST_F(SqliteProviderTest, AggregatesReadNumbersTheSameUnderADecimalCommaLocale) {
    AddBuilding(L"a", 12.5, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    // Text in a number column, as another program may leave it; SQLite's own sum() takes
    // its leading number, 2.5.
    RunSql(conn, L"INSERT INTO \"Buildings\" (\"Height\") VALUES ('2.5 m')");
    DecimalCommaNumbers german;
    ASSERT_TRUE(german.Active()) << "no decimal-comma locale (de_DE.UTF-8) could be made";
    FdoPtr<FdoIDataReader> r = Aggregates(
        conn, L"Buildings", {L"Sum(Height)", L"Avg(Height)", L"Min(Height)", L"Max(Height)"});
    EXPECT_EQ(r->GetDouble(L"A0"), 15.0);
    EXPECT_EQ(r->GetDouble(L"A1"), 7.5);
    EXPECT_EQ(r->GetDouble(L"A2"), 2.5);
    EXPECT_EQ(r->GetDouble(L"A3"), 12.5);
}

TEST_F(SqliteProviderTest, MinAndMaxOfTextCompareTextAndSumsNeedNumbers) {
    const wchar_t* names[] = {L"b", L"a", L"Zed", L"10", L"9", L"\u00e9t\u00e9"};
    const FdoDateTime built[] = {FdoDateTime(2024, 2, 29, 13, 5, 7),
                                 FdoDateTime(1999, 12, 31, 0, 0, 0),
                                 FdoDateTime(2001, 1, 1, 9, 30, 0)};
    for (size_t i = 0; i < 6; ++i) {
        std::vector<std::pair<const wchar_t*, FdoValueExpression*>> values = {
            {L"Name", FdoStringValue::Create(names[i])}};
        if (i < 3)
            values.push_back({L"Built", FdoDateTimeValue::Create(built[i])});
        Insert(conn, L"Buildings", values);
    }
    Insert(conn, L"Buildings", {{L"Height", FdoDoubleValue::Create(1)}}); // nulls are left out
    FdoPtr<FdoIDataReader> r =
        Aggregates(conn, L"Buildings", {L"Min(Name)", L"Max(Name)", L"Min(Built)", L"Max(Built)"});
    // Code point order, as SQLite compares text.
    EXPECT_STREQ(r->GetString(L"A0"), L"10");
    EXPECT_STREQ(r->GetString(L"A1"), L"\u00e9t\u00e9");
    EXPECT_EQ(r->GetDataType(L"A0"), FdoDataType_String);
    EXPECT_EQ(r->GetDateTime(L"A2"), FdoDateTime(1999, 12, 31, 0, 0, 0));
    EXPECT_EQ(r->GetDateTime(L"A3"), FdoDateTime(2024, 2, 29, 13, 5, 7));
    EXPECT_EQ(r->GetDataType(L"A2"), FdoDataType_DateTime);
    r = Aggregates(conn, L"Buildings", {L"Min(Name)"}, L"Name = 'nobody'");
    EXPECT_TRUE(r->IsNull(L"A0"));

    // Sums of text, and any order of bytes, are refused with what is wrong.
    for (const wchar_t* refused : {L"Sum(Name)", L"Avg(Built)", L"Min(Photo)", L"Max(Photo)"}) {
        const std::wstring error =
            ErrorOf([&] { FdoPtr<FdoIDataReader>(Aggregates(conn, L"Buildings", {refused})); });
        EXPECT_NE(error.find(L"numeric"), std::wstring::npos) << Narrow(refused) << Narrow(error);
    }
}

TEST_F(SqliteProviderTest, AggregateListsTakeFunctionsOfAtMostOneProperty) {
    const std::pair<const wchar_t*, const wchar_t*> refused[] = {
        {L"Height + 1", L"'A0' is no aggregate function this provider computes."},
        {L"Count(Name, Height)", L"'Count' takes one argument."},
        {L"Count(1)", L"The argument of 'Count' must be a property."},
        {L"Count(Nothing)", L"'Nothing' is not a property of class 'Buildings'."},
        {L"Median(Height)", L"The aggregate function 'Median' is not supported by this provider."},
        {L"Sum()", L"'Sum' needs a property."},
    };
    // A structured binding cannot be captured by a lambda in C++17: a plain variable can.
    for (const auto& r : refused) {
        const wchar_t* entry = r.first;
        const std::wstring error =
            ErrorOf([&] { FdoPtr<FdoIDataReader>(Aggregates(conn, L"Buildings", {entry})); });
        EXPECT_EQ(error, r.second) << Narrow(entry);
    }
}

// --- user properties named like SQLite's row id ------------------------------------------

// Names of the features a filter selects, sorted.
std::vector<std::wstring> Names(FdoIConnection* c, const wchar_t* cls, const wchar_t* filter) {
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(cls);
    if (filter)
        sel->SetFilter(filter);
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    std::vector<std::wstring> names;
    while (r->ReadNext())
        names.push_back(r->IsNull(L"Name") ? L"(null)" : r->GetString(L"Name"));
    std::sort(names.begin(), names.end());
    return names;
}

FdoInt32 DeleteWhere(FdoIConnection* c, const wchar_t* cls, const wchar_t* filter) {
    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(c->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(cls);
    del->SetFilter(filter);
    return del->Execute();
}

// A command that fails inside a batch is rolled back to before it, the note trigger's coming back
// (for the spatial filter of a delete) included: the trigger is paused again, and the commit
// brings it back and indexes every row of the batch.
TEST_F(SqliteProviderTest, AFailedCommandInABatchLeavesTheNoteTriggerPaused) {
    const std::string trigger = "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                "name = 'Buildings_Geometry_rtree_9_insert';";
    ASSERT_EQ(Sqlite3(file, trigger), "1\n");
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE DELETE ON \"Buildings\" BEGIN SELECT "
                 L"RAISE(ABORT, 'kept'); END");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 400; ++i)
            AddBuilding(L"box", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
        EXPECT_NE(ErrorOf([&] {
                      DeleteWhere(conn, L"Buildings",
                                  L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((0 0, 1 "
                                  L"0, 1 1, 0 1, 0 0))')");
                  }).find(L"kept"),
                  std::wstring::npos);
        t->Commit();
    }
    EXPECT_EQ(Sqlite3(file, trigger), "1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"), "400\n");
    EXPECT_EQ(InBox(conn, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))").size(), 400u);
}

// A row given an id below the mark of a paused trigger whose own note cannot be written is still
// stored and indexed: the catch-up takes it.
TEST_F(SqliteProviderTest, ARowWhoseNoteFailsInABatchIsIndexedAtTheCommit) {
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 10; ++i)
            AddBuilding(L"box", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
        t->Commit();
    }
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE INSERT ON fdo_stale_envelopes WHEN NEW.id = 5 "
                 L"BEGIN SELECT RAISE(ABORT, 'no note'); END");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 400; ++i)
            AddBuilding(L"box", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
        ASSERT_EQ(DeleteWhere(conn, L"Buildings", L"FeatId = 5"), 1);
        Insert(conn, L"Buildings",
               {{L"FeatId", FdoInt64Value::Create(5)},
                {L"Name", FdoStringValue::Create(L"again")},
                {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                                  Fgf(L"POLYGON ((30 30, 31 30, 31 31, 30 31, 30 30))")))}});
        t->Commit();
    }
    EXPECT_EQ(Sqlite3(file, "SELECT Name FROM Buildings WHERE FeatId = 5;"), "again\n");
    EXPECT_EQ(InBox(conn, L"POLYGON ((29 29, 32 29, 32 32, 29 32, 29 29))").size(), 1u);
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"), "410\n");
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
}

// Rows noted as stale that a select cannot index stay candidates of every search: they come
// with the indexed rows, in id order, and the exact test still leaves out those outside.
TEST_F(SqliteProviderTest, NotedRowsThatCannotBeIndexedAreStillSearched) {
    AddThree();
    RunSql(conn, L"CREATE TRIGGER keep BEFORE DELETE ON fdo_stale_envelopes BEGIN SELECT "
                 L"RAISE(ABORT, 'kept'); END");
    // Another program's rows, noted by the file's trigger: copies of rows 3 and 1.
    Sqlite3(file, "INSERT INTO Buildings (Name, Geometry) SELECT 'late', Geometry FROM "
                  "Buildings WHERE FeatId = 3; INSERT INTO Buildings (Name, Geometry) SELECT "
                  "'later', Geometry FROM Buildings WHERE FeatId = 1;");
    ASSERT_EQ(Sqlite3(file, "SELECT id FROM fdo_stale_envelopes ORDER BY id;"), "4\n5\n");
    const struct Case {
        const wchar_t* box;
        std::vector<FdoInt64> ids;
    } cases[] = {
        {L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))", {1, 2, 3, 4, 5}},
        {L"POLYGON ((99 99, 102 99, 102 102, 99 102, 99 99))", {3, 4}},
        {L"POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", {1, 5}},
        {L"POLYGON ((50 50, 60 50, 60 60, 50 60, 50 50))", {}},
    };
    // Twice: the statements the first searches left for reuse give the same rows.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(c.box));
            EXPECT_EQ(InBox(conn, c.box), c.ids);
        }
    EXPECT_EQ(Sqlite3(file, "SELECT id FROM fdo_stale_envelopes ORDER BY id;"), "4\n5\n");
}

// Points are checked by their header and size: whole ones read as stored (trailing bytes
// allowed), the others are refused as no FGF.
TEST_F(SqliteProviderTest, StoredPointsAreReadWholeOrRefused) {
    AddThree();
    const std::string xy = "01000000"
                           "00000000"
                           "000000000000F03F"
                           "0000000000000040";
    const struct Case {
        const char* name;
        std::string hex;
        bool whole;
    } cases[] = {
        {"xy", xy, true},
        {"xyzm",
         "01000000"
         "03000000"
         "000000000000F03F"
         "0000000000000040"
         "0000000000000840"
         "0000000000001040",
         true},
        {"trailing bytes", xy + "00000000", true},
        {"cut",
         "01000000"
         "00000000"
         "000000000000F03F",
         false},
        {"xyz cut to two ordinates",
         "01000000"
         "01000000"
         "000000000000F03F"
         "0000000000000040",
         false},
        {"unknown dimension",
         "01000000"
         "07000000"
         "000000000000F03F"
         "0000000000000040",
         false},
        {"header only",
         "01000000"
         "00000000",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sqlite3(file, "UPDATE Buildings SET Geometry = X'" + c.hex + "' WHERE FeatId = 1;");
        FdoPtr<FdoISelect> sel =
            static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Buildings");
        sel->SetFilter(L"FeatId = 1");
        FdoPtr<FdoIFeatureReader> r = sel->Execute();
        std::string read;
        const std::wstring error = ErrorOf([&] {
            ASSERT_TRUE(r->ReadNext());
            FdoInt32 n = 0;
            const FdoByte* bytes = r->GetGeometry(L"Geometry", &n);
            static const char digits[] = "0123456789ABCDEF";
            for (FdoInt32 i = 0; i < n; ++i) {
                read += digits[bytes[i] >> 4];
                read += digits[bytes[i] & 15];
            }
        });
        if (c.whole) {
            EXPECT_EQ(error, L"");
            EXPECT_EQ(read, c.hex);
        } else {
            EXPECT_NE(error.find(L"feature 1 of class 'Buildings'"), std::wstring::npos)
                << Narrow(error);
        }
    }
}

TEST_F(SqliteProviderTest, DeleteByFilterRemovesTheMatchingRowsAndFiresTheirTriggers) {
    // A table of ids with a delete trigger, as a change journal or any plain table made by SQL.
    RunSql(conn, L"create table \"Marks\" (id INTEGER PRIMARY KEY ON CONFLICT IGNORE);"
                 L"create table \"Gone\" (id INTEGER);"
                 L"create trigger \"Marks_gone\" AFTER DELETE ON \"Marks\" BEGIN INSERT INTO "
                 L"\"Gone\" VALUES(OLD.id);END;");
    RunSql(conn,
           L"INSERT INTO \"Marks\" VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10),(20),(22)");
    const struct {
        const wchar_t* filter;
        FdoInt32 deleted;
    } deletes[] = {
        {L"\"id\" >= 3 AND \"id\" <= 5", 3},
        {L"\"id\" IN (1, 9, 22, 40)", 3},
        {L"\"id\" > 100", 0},
        {L"\"id\" = 4", 0},
    };
    for (const auto& d : deletes)
        EXPECT_EQ(DeleteWhere(conn, L"Marks", d.filter), d.deleted) << Narrow(d.filter);
    EXPECT_EQ(
        Sqlite3(file, "SELECT group_concat(id, ' ') FROM (SELECT id FROM Marks ORDER BY id);"),
        "2 6 7 8 10 20\n");
    EXPECT_EQ(Sqlite3(file, "SELECT group_concat(id, ' ') FROM (SELECT id FROM Gone ORDER BY id);"),
              "1 3 4 5 9 22\n");
    // No filter: every row.
    EXPECT_EQ(DeleteWhere(conn, L"Marks", nullptr), 6);
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Marks;"), "0\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Gone;"), "12\n");
}

std::wstring BoxAround(int x) {
    const std::wstring a = std::to_wstring(x - 1), b = std::to_wstring(x + 1);
    return L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((" + a + L" " + a + L", " + b +
           L" " + a + L", " + b + L" " + b + L", " + a + L" " + b + L", " + a + L" " + a + L"))')";
}

TEST_F(SqliteProviderTest, PropertiesNamedLikeTheRowIdStayUserData) {
    const struct Case {
        const wchar_t* cls;
        bool integerKey;
        std::vector<const wchar_t*> shadows;
        bool addressable;
    } cases[] = {
        {L"KeyAndRowid", true, {L"rowid"}, true},
        {L"KeyAndAllThree", true, {L"ROWID", L"Oid", L"_rowid_"}, true},
        {L"TextKeyAndRowid", false, {L"RowId"}, true},
        {L"TextKeyRowidAndOid", false, {L"rowid", L"OID"}, true},
        // With all three names taken and no integer key SQLite has no name left for the
        // row id: such a class is read, but not changed by filter.
        {L"TextKeyAndAllThree", false, {L"_ROWID_", L"oid", L"rowID"}, false},
    };
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Rowids", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    for (const Case& c : cases) {
        FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(c.cls, nullptr);
        if (c.integerKey) {
            AddIdentity(cls, L"Key", FdoDataType_Int64, nullptr);
        } else {
            AddIdentity(cls, L"Key", FdoDataType_String, nullptr);
            FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
            FdoPtr<FdoDataPropertyDefinition>(ids->GetItem(0))->SetIsAutoGenerated(false);
        }
        AddData(cls, L"Name", FdoDataType_String)->Release();
        for (const wchar_t* shadow : c.shadows)
            AddData(cls, shadow, FdoDataType_Int32)->Release();
        AddGeometry(cls, L"Geometry", FdoGeometricType_Surface, L"LL84");
        classes->Add(cls);
    }
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->Execute();

    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.cls));
        // Rows 1..3 hold 7 in every such property, rows 4..6 hold nulls; row i lies at (10 i, 10
        // i).
        for (int i = 1; i <= 6; ++i) {
            std::vector<std::pair<const wchar_t*, FdoValueExpression*>> values;
            const std::wstring key = L"k" + std::to_wstring(i), name = L"n" + std::to_wstring(i);
            if (!c.integerKey)
                values.push_back({L"Key", FdoStringValue::Create(key.c_str())});
            values.push_back({L"Name", FdoStringValue::Create(name.c_str())});
            for (const wchar_t* shadow : c.shadows)
                values.push_back(
                    {shadow, i <= 3 ? FdoInt32Value::Create(7) : FdoInt32Value::Create()});
            const std::wstring at = std::to_wstring(10 * i);
            const std::wstring wkt = L"POLYGON ((" + at + L" " + at + L", " + at + L".5 " + at +
                                     L", " + at + L".5 " + at + L".5, " + at + L" " + at + L"))";
            values.push_back(
                {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))});
            Insert(conn, c.cls, values);
        }
        const std::vector<std::wstring> all = {L"n1", L"n2", L"n3", L"n4", L"n5", L"n6"};
        EXPECT_EQ(Names(conn, c.cls, nullptr), all);
        EXPECT_EQ(Names(conn, c.cls,
                        L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((0 0, 100 0, 100 "
                        L"100, 0 100, 0 0))')"),
                  all);
        EXPECT_EQ(Names(conn, c.cls, BoxAround(20).c_str()), std::vector<std::wstring>{L"n2"});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(50).c_str()), std::vector<std::wstring>{L"n5"});
        // The user's values read back as written.
        for (const wchar_t* shadow : c.shadows) {
            const std::wstring seven = std::wstring(L"\"") + shadow + L"\" = 7";
            EXPECT_EQ(Names(conn, c.cls, seven.c_str()),
                      (std::vector<std::wstring>{L"n1", L"n2", L"n3"}));
        }
        if (!c.addressable) {
            const std::wstring error = ErrorOf([&] { DeleteWhere(conn, c.cls, L"Name = 'n1'"); });
            EXPECT_NE(error.find(L"row id"), std::wstring::npos) << Narrow(error);
            EXPECT_EQ(Names(conn, c.cls, nullptr), all);
            continue;
        }
        EXPECT_EQ(DeleteWhere(conn, c.cls, L"Name = 'n1'"), 1);
        EXPECT_EQ(DeleteWhere(conn, c.cls, L"Name = 'n4'"), 1);
        FdoPtr<FdoIUpdate> upd =
            static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
        upd->SetFeatureClassName(c.cls);
        upd->SetFilter(L"Name = 'n2'");
        FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
        values->Add(FdoPtr<FdoPropertyValue>(FdoPropertyValue::Create(
            L"Geometry", FdoPtr<FdoGeometryValue>(FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                             Fgf(L"POLYGON ((90 90, 90.5 90, 90.5 90.5, 90 90))")))))));
        EXPECT_EQ(upd->Execute(), 1);
        upd = nullptr;
        // Written by another program, with 7 in each such column.
        std::wstring columns = L"\"Name\", \"Geometry\"",
                     row = L"'n7', " + BlobLiteral(L"POLYGON ((70 70, 70.5 70, 70.5 70.5, 70 70))");
        if (!c.integerKey) {
            columns += L", \"Key\"";
            row += L", 'k7'";
        }
        for (const wchar_t* shadow : c.shadows) {
            columns += std::wstring(L", \"") + shadow + L"\"";
            row += L", 7";
        }
        RunSql(conn, std::wstring(L"INSERT INTO \"") + c.cls + L"\" (" + columns + L") VALUES (" +
                         row + L")");
        EXPECT_EQ(Names(conn, c.cls, nullptr),
                  (std::vector<std::wstring>{L"n2", L"n3", L"n5", L"n6", L"n7"}));
        EXPECT_EQ(Names(conn, c.cls, BoxAround(20).c_str()), std::vector<std::wstring>{});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(90).c_str()), std::vector<std::wstring>{L"n2"});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(70).c_str()), std::vector<std::wstring>{L"n7"});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(30).c_str()), std::vector<std::wstring>{L"n3"});
    }
}

TEST_F(SqliteProviderTest, SpatialIndexesKeyedOnAColumnNamedRowidAreLeftUnused) {
    // Files made while a column named rowid hid the row id have triggers that note that
    // column's values as row ids.
    RunSql(conn, L"ALTER TABLE \"Buildings\" ADD COLUMN \"rowid\" INT");
    RunSql(conn, L"DROP TRIGGER \"Buildings_Geometry_rtree_9_insert\"");
    RunSql(conn, L"CREATE TRIGGER \"Buildings_Geometry_rtree_9_insert\" AFTER INSERT ON "
                 L"\"Buildings\" WHEN NEW.\"Geometry\" IS NOT NULL BEGIN INSERT OR IGNORE INTO "
                 L"fdo_stale_envelopes (table_name, column_name, id) SELECT 'Buildings', "
                 L"'Geometry', NEW.rowid; END");
    conn->Close();
    conn = Open(file);
    AddThree();
    RunSql(conn,
           L"INSERT INTO \"Buildings\" (\"Name\", \"rowid\", \"Geometry\") VALUES ('raw', 1, " +
               BlobLiteral(L"POLYGON ((40 40, 41 40, 41 41, 40 40))") + L")");
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{4}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 11 -1, 11 11, -1 11, -1 -1))"),
              (std::vector<FdoInt64>{1}));

    // Nor can a class whose index is keyed on the row id's name take a property of that name.
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Keyed", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(L"Parcels", nullptr);
    AddIdentity(cls, L"Code", FdoDataType_String, nullptr);
    AddGeometry(cls, L"Geometry", FdoGeometricType_Surface, L"LL84");
    classes->Add(cls);
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->SetIgnoreStates(true);
    apply->Execute();
    AddData(cls, L"RowID", FdoDataType_Int32)->Release();
    EXPECT_NE(ErrorOf([&] { apply->Execute(); }).find(L"row id"), std::wstring::npos);
}

// --- rows handed to the insert command value by value ----------------------------------

// The stored row of one feature as the sqlite3 tool quotes it, identity first.
std::string StoredRow(const std::string& file, FdoInt64 id) {
    return Sqlite3(file, "SELECT quote(FeatId), quote(Name), quote(Height), quote(Floors), "
                         "quote(Built), quote(Listed), quote(Ratio), quote(Photo), "
                         "quote(Geometry) FROM Buildings WHERE FeatId = " +
                             std::to_string(id));
}

FdoIDirectInsert* DirectOf(FdoIInsert* insert) {
    auto* direct = dynamic_cast<FdoIDirectInsert*>(insert);
    EXPECT_NE(direct, nullptr);
    return direct;
}

FdoInt64 IdOf(FdoIFeatureReader* reader) {
    FdoPtr<FdoIFeatureReader> owned = reader;
    const FdoInt64 id = owned->ReadNext() ? owned->GetInt64(L"FeatId") : 0;
    owned->Close();
    return id;
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueAreStoredAsTheirValueObjectsWouldBe) {
    const FdoByte photo[] = {0, 1, 2, 255, 0, 7};
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(photo, sizeof photo);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POLYGON ((1.25 2.5, 3 2.5, 3 4, 1.25 2.5))");
    const wchar_t* name = L"Hôtel \U0001F3E0 'x'";
    const FdoDateTime built(2024, 2, 29, 13, 5, 7.5f);
    // The same feature through the property values, the peer of the direct rows.
    const FdoInt64 peer = Insert(conn, L"Buildings",
                                 {{L"FeatId", FdoInt64Value::Create()},
                                  {L"Name", FdoStringValue::Create(name)},
                                  {L"Height", FdoDoubleValue::Create(0.1 + 0.2)},
                                  {L"Floors", FdoInt32Value::Create(-2147483647 - 1)},
                                  {L"Built", FdoDateTimeValue::Create(built)},
                                  {L"Listed", FdoBooleanValue::Create(true)},
                                  {L"Ratio", FdoSingleValue::Create(1.1f)},
                                  {L"Photo", FdoBLOBValue::Create(bytes)},
                                  {L"Geometry", FdoGeometryValue::Create(fgf)}});

    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    // In an order of their own, the identity left null for the database to number.
    FdoString* names[] = {L"Geometry", L"Photo",  L"Ratio", L"Listed", L"Built",
                          L"Floors",   L"Height", L"Name",  L"FeatId"};
    direct->SetPropertyNames(names, 9);
    direct->SetGeometry(0, fgf->GetData(), fgf->GetCount());
    direct->SetLob(1, photo, sizeof photo, false);
    direct->SetDouble(2, static_cast<double>(1.1f));
    direct->SetInteger(3, 1);
    direct->SetDateTime(4, built);
    direct->SetInteger(5, -2147483647 - 1);
    direct->SetDouble(6, 0.1 + 0.2);
    direct->SetString(7, name);
    direct->SetNull(8);
    const FdoInt64 first = IdOf(direct->ExecuteRow());
    // Nothing set: every value of the last row is gone.
    const FdoInt64 second = IdOf(direct->ExecuteRow());
    // The command holds its rows in the connection's transaction until it goes.
    ins = nullptr;
    EXPECT_EQ(first, peer + 1);
    EXPECT_EQ(second, peer + 2);

    const std::string stored = StoredRow(file, first);
    const std::string expected = StoredRow(file, peer);
    EXPECT_EQ(stored.substr(stored.find('|')), expected.substr(expected.find('|')));
    EXPECT_NE(stored.find("|'Hôtel \xF0\x9F\x8F\xA0 ''x'''|3.00000000000000044408e-01|"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("|-2147483648|"), std::string::npos) << stored;
    EXPECT_NE(stored.find("|'2024-02-29 13:05:07.500'|1|"), std::string::npos) << stored;
    EXPECT_NE(stored.find("|X'000102FF0007'|"), std::string::npos) << stored;
    EXPECT_EQ(StoredRow(file, second),
              std::to_string(second) + "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n");
    // The spatial index holds the direct row's envelope (1.25 2.5, 3 4).
    EXPECT_EQ(InBox(conn, L"POLYGON ((2 3, 2.5 3, 2.5 3.5, 2 3.5, 2 3))"),
              (std::vector<FdoInt64>{peer, first}));
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueStoreEachRowsNullsWhateverCameBefore) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Name", L"Height", L"Floors"};
    direct->SetPropertyNames(names, 3);
    struct Given {
        const wchar_t* name; // null: left unset
        bool hasHeight;
        double height;
        bool floorsNull; // set null explicitly, else left unset
    };
    const Given rows[] = {
        {L"a", true, 1.5, false},  {nullptr, true, 2.5, true}, {L"c", false, 0, false},
        {nullptr, false, 0, true}, {L"e", true, 5.5, false},   {L"e", true, 5.5, false},
    };
    for (const Given& row : rows) {
        if (row.name)
            direct->SetString(0, row.name);
        if (row.hasHeight)
            direct->SetDouble(1, row.height);
        if (row.floorsNull)
            direct->SetNull(2);
        IdOf(direct->ExecuteRow());
    }
    ins = nullptr;
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Height), quote(Floors) FROM Buildings "
                            "ORDER BY FeatId"),
              "'a'|1.5|NULL\nNULL|2.5|NULL\n'c'|NULL|NULL\nNULL|NULL|NULL\n'e'|5.5|NULL\n"
              "'e'|5.5|NULL\n");
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueFollowTheClassNamedAndItsNewProperties) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Name"};
    direct->SetPropertyNames(names, 1);
    direct->SetString(0, L"b1");
    IdOf(direct->ExecuteRow());
    // Another class named, then the same name object renamed in place.
    ins->SetFeatureClassName(L"Roads");
    direct->SetString(0, L"r1");
    FdoPtr<FdoIFeatureReader>(direct->ExecuteRow())->Close();
    FdoPtr<FdoIdentifier> named = ins->GetFeatureClassName();
    named->SetText(L"Buildings");
    direct->SetString(0, L"b2");
    IdOf(direct->ExecuteRow());

    // A property the class gains after the command wrote its rows.
    FdoPtr<FdoFeatureSchema> schema = ModelSchema();
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    for (FdoInt32 i = 0; i < classes->GetCount(); ++i) {
        FdoPtr<FdoClassDefinition> cls = classes->GetItem(i);
        if (std::wstring(cls->GetName()) == L"Buildings")
            AddData(cls, L"Color", FdoDataType_String)->Release();
    }
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->SetIgnoreStates(true);
    apply->Execute();
    FdoString* withColor[] = {L"Name", L"Color"};
    direct->SetPropertyNames(withColor, 2);
    direct->SetString(0, L"b3");
    direct->SetString(1, L"red");
    IdOf(direct->ExecuteRow());
    ins = nullptr;

    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Color) FROM Buildings ORDER BY FeatId"),
              "'b1'|NULL\n'b2'|NULL\n'b3'|'red'\n");
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name) FROM Roads"), "'r1'\n");
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueRefuseWhatTheirClassCannotHold) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoString* unknown[] = {L"Name", L"Nope"};
    EXPECT_NE(ErrorOf([&] { direct->SetPropertyNames(unknown, 2); }), L"");
    FdoString* names[] = {L"Name", L"Geometry"};
    direct->SetPropertyNames(names, 2);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POINT (1 2)");
    const FdoByte junk[] = {9, 9, 9};
    const std::vector<std::function<void()>> bad = {
        // A geometry for a property of text.
        [&] { direct->SetGeometry(0, fgf->GetData(), fgf->GetCount()); },
        // A number, and bytes that are no geometry, for the geometry.
        [&] { direct->SetInteger(1, 4); },
        [&] { direct->SetGeometry(1, junk, sizeof junk); },
    };
    // A position no property has.
    EXPECT_NE(ErrorOf([&] { direct->SetString(2, L"x"); }), L"");
    for (size_t i = 0; i < bad.size(); ++i) {
        direct->SetString(0, L"left over");
        EXPECT_NE(ErrorOf([&] {
                      bad[i]();
                      FdoPtr<FdoIFeatureReader> r = direct->ExecuteRow();
                  }),
                  L"")
            << i;
    }
    EXPECT_EQ(Count(conn, L"Buildings"), 0);
    // A refused row leaves nothing behind for the next one.
    const FdoInt64 id = IdOf(direct->ExecuteRow());
    ins = nullptr;
    EXPECT_EQ(StoredRow(file, id),
              std::to_string(id) + "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n");
}

// --- features changed value by value, by identity ------------------------------------------

FdoIDirectUpdate* DirectOf(FdoIUpdate* update) {
    auto* direct = dynamic_cast<FdoIDirectUpdate*>(update);
    EXPECT_NE(direct, nullptr);
    return direct;
}

TEST_F(SqliteProviderTest, FeaturesChangedValueByValueAreStoredAsAnUpdateByFilterStoresThem) {
    const FdoByte photo[] = {0, 1, 2, 255, 0, 7};
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(photo, sizeof photo);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POLYGON ((51.25 52.5, 53 52.5, 53 54, 51.25 52.5))");
    const wchar_t* name = L"Hôtel \U0001F3E0 'x'";
    const FdoDateTime built(2024, 2, 29, 13, 5, 7.5f);
    const FdoInt64 peer = AddBuilding(L"before", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    const FdoInt64 changed = AddBuilding(L"before", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    // The peer changes through the property values and the identity filter.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", (L"FeatId = " + std::to_wstring(peer)).c_str(),
                          {{L"Name", FdoStringValue::Create(name)},
                           {L"Height", FdoDoubleValue::Create(0.1 + 0.2)},
                           {L"Floors", FdoInt32Value::Create(-2147483647 - 1)},
                           {L"Built", FdoDateTimeValue::Create(built)},
                           {L"Listed", FdoBooleanValue::Create(true)},
                           {L"Ratio", FdoSingleValue::Create(1.1f)},
                           {L"Photo", FdoBLOBValue::Create(bytes)},
                           {L"Geometry", FdoGeometryValue::Create(fgf)}}),
              1);

    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Geometry", L"Photo",  L"Ratio",  L"Listed",
                          L"Built",    L"Floors", L"Height", L"Name"};
    direct->SetPropertyNames(names, 8);
    direct->SetGeometry(0, fgf->GetData(), fgf->GetCount());
    direct->SetLob(1, photo, sizeof photo, false);
    direct->SetDouble(2, static_cast<double>(1.1f));
    direct->SetInteger(3, 1);
    direct->SetDateTime(4, built);
    direct->SetInteger(5, -2147483647 - 1);
    direct->SetDouble(6, 0.1 + 0.2);
    direct->SetString(7, name);
    EXPECT_EQ(direct->ExecuteRow(changed), 1);
    // No feature of that identity.
    direct->SetString(7, L"nobody");
    EXPECT_EQ(direct->ExecuteRow(changed + 100), 0);
    upd = nullptr;

    const std::string stored = StoredRow(file, changed);
    const std::string expected = StoredRow(file, peer);
    EXPECT_EQ(stored.substr(stored.find('|')), expected.substr(expected.find('|')));
    EXPECT_NE(stored.find("|'Hôtel \xF0\x9F\x8F\xA0 ''x'''|3.00000000000000044408e-01|"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("|-2147483648|'2024-02-29 13:05:07.500'|1|"), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("|X'000102FF0007'|"), std::string::npos) << stored;
    EXPECT_EQ(Count(conn, L"Buildings"), 2);
    // The spatial index moved the feature to (51.25 52.5, 53 54).
    EXPECT_EQ(InBox(conn, L"POLYGON ((52 53, 52.5 53, 52.5 53.5, 52 53.5, 52 53))"),
              (std::vector<FdoInt64>{peer, changed}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((0.2 0.1, 0.3 0.1, 0.3 0.2, 0.2 0.1))"),
              (std::vector<FdoInt64>{}));
}

TEST_F(SqliteProviderTest, FeaturesChangedValueByValueKeepWhatEachRowLeavesUnset) {
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Name", L"Height", L"Floors", L"Name"};
    direct->SetPropertyNames(names, 4);
    // One feature per row, each stored as ('start', 1.5, 8) before; every row follows one that
    // set values of its own.
    struct Case {
        const wchar_t* name; // null: left unset
        bool hasHeight;
        double height;
        bool floorsNull;          // set null explicitly
        bool floors;              // else set to 3
        const wchar_t* nameAgain; // the second position of Name, null: unset
        const char* stored;       // Name|Height|Floors as sqlite3 quotes them
    };
    const Case cases[] = {
        {L"a", false, 0, false, false, nullptr, "'a'|1.5|8"},
        {nullptr, true, 2.5, false, true, nullptr, "'start'|2.5|3"},
        // Nothing set: the feature is there, and stays as it is.
        {nullptr, false, 0, false, false, nullptr, "'start'|1.5|8"},
        {nullptr, false, 0, true, false, nullptr, "'start'|1.5|NULL"},
        // The later of two positions of one property wins.
        {L"first", false, 0, false, false, L"second", "'second'|1.5|8"},
        {nullptr, false, 0, false, false, L"only", "'only'|1.5|8"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const FdoInt64 id = Insert(conn, L"Buildings",
                                   {{L"Name", FdoStringValue::Create(L"start")},
                                    {L"Height", FdoDoubleValue::Create(1.5)},
                                    {L"Floors", FdoInt32Value::Create(8)}});
        if (c.name)
            direct->SetString(0, c.name);
        if (c.hasHeight)
            direct->SetDouble(1, c.height);
        if (c.floorsNull)
            direct->SetNull(2);
        else if (c.floors)
            direct->SetInteger(2, 3);
        if (c.nameAgain)
            direct->SetString(3, c.nameAgain);
        EXPECT_EQ(direct->ExecuteRow(id), 1);
        // Nothing set, and no such feature.
        EXPECT_EQ(direct->ExecuteRow(id + 1), 0);
        expected += std::string(c.stored) + "\n";
    }
    upd = nullptr;
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Height), quote(Floors) FROM Buildings "
                            "ORDER BY FeatId"),
              expected);
}

TEST_F(SqliteProviderTest, FeaturesChangedValueByValueRefuseWhatTheirClassCannotTake) {
    const FdoInt64 id = AddBuilding(L"kept", 4, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    FdoString* unknown[] = {L"Name", L"Nope"};
    EXPECT_NE(ErrorOf([&] { direct->SetPropertyNames(unknown, 2); }), L"");
    FdoString* names[] = {L"Name", L"Geometry", L"FeatId"};
    direct->SetPropertyNames(names, 3);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POINT (1 2)");
    const FdoByte junk[] = {9, 9, 9};
    const std::vector<std::function<void()>> bad = {
        // A geometry for a property of text.
        [&] { direct->SetGeometry(0, fgf->GetData(), fgf->GetCount()); },
        // A number, and bytes that are no geometry, for the geometry.
        [&] { direct->SetInteger(1, 4); },
        [&] { direct->SetGeometry(1, junk, sizeof junk); },
        // The identity the database gives.
        [&] { direct->SetInteger(2, id + 5); },
    };
    EXPECT_NE(ErrorOf([&] { direct->SetString(3, L"x"); }), L"");
    for (size_t i = 0; i < bad.size(); ++i) {
        direct->SetString(0, L"left over");
        EXPECT_NE(ErrorOf([&] {
                      bad[i]();
                      direct->ExecuteRow(id);
                  }),
                  L"")
            << i;
    }
    // A refused row leaves nothing behind for the next one.
    EXPECT_EQ(direct->ExecuteRow(id), 1);
    upd = nullptr;
    EXPECT_EQ(Sqlite3(file, "SELECT FeatId, quote(Name), quote(Height) FROM Buildings"),
              std::to_string(id) + "|'kept'|4.0\n");
}

TEST_F(SqliteProviderTest, FeaturesNotNamedByAnIntegerIdentityAreNotChangedValueByValue) {
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Keyed", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoClass> cls = FdoClass::Create(L"Parcels", nullptr);
    AddIdentity(cls, L"Code", FdoDataType_String, nullptr);
    AddData(cls, L"Owner", FdoDataType_String)->Release();
    classes->Add(cls);
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->SetIgnoreStates(true);
    apply->Execute();
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Parcels");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Owner"};
    EXPECT_NE(ErrorOf([&] { direct->SetPropertyNames(names, 1); }).find(L"identity"),
              std::wstring::npos);
}

} // namespace

} // namespace sqlite_provider_test
