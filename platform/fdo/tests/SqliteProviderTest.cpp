#include "SqliteProviderFixture.h"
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

namespace {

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

} // namespace

} // namespace sqlite_provider_test
