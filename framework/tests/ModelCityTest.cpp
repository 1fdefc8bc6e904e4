/*
 * Checks how a city model decides what to generate, and how its properties, signals and coordinate
 * helper behave, against a real database created in the test folder. MakeModel creates that
 * database and reopens it through a class that counts generation calls in place of running them,
 * so the choice Generate makes can be read off directly. A recording view and navigation tool take
 * the place of the active document view and note their state and thread while a call is under way.
 * The tests that call Generate attach the window and view first and detach them before these
 * locals end.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/Database.h"
#include "svdata/DatabaseObject.h"
#include "svdata/Layer.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Utils/CRSHelper.h"
#include "svframework/VeskView.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/Threads.h"

namespace model_city_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;
using orv::BBox2d;

BBox2d Box(double x1, double y1, double x2, double y2) {
    return BBox2d(orv::Vec2d(x1, y1), orv::Vec2d(x2, y2));
}

// A model whose generation calls are recorded instead of run.
class RecordingModel : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }

    int generated = 0;
    int refreshed = 0;
    Regions refreshedWith;

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>&, bool) override {
        ++generated;
    }
    // Keeps a copy of the regions, since the caller's map may be gone by the time a test looks at
    // them.
    void refreshCity(orv::IGenerationView*, const Regions& regions) override {
        ++refreshed;
        refreshedWith = regions;
    }
};

// Remembers the thread each call reached it on.
class RecordingNavigation : public orv::NavToolBase {
public:
    // Reads the suspended state during the call, because Generate lifts the suspension again
    // before it returns and a later look would miss it.
    void ResetViewPoint() override {
        ++resets;
        wasSuspended = isSuspended();
        thread = QThread::currentThread();
    }
    int resets = 0;
    bool wasSuspended = false;
    QThread* thread = nullptr;
};

class RecordingView : public orv::OrvView {
public:
    // navigation is declared before tools, so it is complete when it is pushed and is destroyed
    // after the manager that points to it.
    RecordingView() { tools.PushTool(&navigation, false); }
    // Offers no graphics context, so nothing is drawn; what counts is the thread it was asked on.
    // The method is const by its interface, hence the mutable field.
    orv::VeskGraphicsContext* GetGC() const override {
        gcThread = QThread::currentThread();
        return nullptr;
    }
    orv::ToolManager* GetToolManager() const override {
        return const_cast<orv::ToolManager*>(&tools);
    }
    RecordingNavigation navigation;
    orv::ToolManager tools{this};
    mutable QThread* gcThread = nullptr;
};

// A new model "Town" (LL84, the default schema) in the test folder, opened as a recording
// model; the application's resources are a folder the test makes.
std::shared_ptr<RecordingModel> MakeModel(fwtest::TestApp& app) {
    // The identity and settings come first, then a resource folder with its two subfolders, and
    // the new model is created on top of them. The order puts in place what the application has
    // been told to use before NewCityModel runs.
    Env().writeIdentity(fwtest::kIdentity);
    // EXPECT is used here because ASSERT does not compile in a function that returns a value.
    EXPECT_TRUE(app.LoadSettings());
    Env().dir().mkdir("resources/assets");
    Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    const QString path = QString::fromStdString(Env().dir().sub("Town.sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    auto model = std::make_shared<RecordingModel>();
    EXPECT_TRUE(model->OpenAt(path.toStdWString()));
    return model;
}

void AddLayer(const std::shared_ptr<orv::Database>& db, const BBox2d& box,
              const orv::Vec3d& origin) {
    orv::Layer layer(db);
    layer.clearValues();
    layer.setNamePrefix(L"Ground");
    layer.setExtent(box);
    layer.setOrigin(origin);
    ASSERT_TRUE(layer.insert());
}

// Class ids of the model schema by their table tag.
struct Classes {
    std::vector<short> ground;
    std::vector<short> above200;
    short nonGround = -1; // a class with tag 200 or less that is no ground class
};

// A class id is its position in the schema, while the groups are chosen by tag. The second test on
// the tag is not an else branch, so tag 201 lands in both ground and above200, tag 101 in ground
// alone; nonGround keeps the first match and stays -1 if there is none.
Classes ClassesOf(const orv::Database& db) {
    Classes c;
    const fdo::DatabaseDef& schema = db.Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const int tag = schema[i].Tag();
        if (tag == 101 || tag == 102 || tag == 201 || tag == 202 || tag == 205 || tag == 206)
            c.ground.push_back(static_cast<short>(i));
        else if (tag <= 200 && c.nonGround < 0)
            c.nonGround = static_cast<short>(i);
        if (tag > 200)
            c.above200.push_back(static_cast<short>(i));
    }
    return c;
}

} // namespace

TEST(ModelCityTest, GenerateChoosesFullOrRegionalWork) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        std::shared_ptr<RecordingModel> model = MakeModel(app);
        ASSERT_TRUE(model);
        orv::OrvMainWindow window;
        // Generate finds its view through the application's window, so the view has to be active
        // before the first call.
        app.window = &window;
        RecordingView view;
        window.SetActiveDocumentView(&view);
        QSignalSpy started(model.get(), &orv::ModelCity::CityGenerateStarted);
        const Classes classes = ClassesOf(*model->Db());
        ASSERT_GE(classes.ground.size(), 2u);
        ASSERT_GE(classes.nonGround, 0);

        // Without layers: always in full, and the navigation starts afresh. The model has no
        // extent and no feature: the user is told that nothing can be shown, and where an
        // extent is set.
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Ok);
        // A region is passed on purpose: while the model has no layer it must not lead to a
        // regional refresh.
        orv::ModelCity::Regions regions{{classes.nonGround, Box(0, 0, 1, 1)}};
        model->Generate(&regions, false, false);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"No Model Extent");
        EXPECT_NE(prompt->requests()[0].text.find(L"File > Model Properties..."),
                  std::wstring::npos);
        EXPECT_EQ(model->generated, 1);
        EXPECT_EQ(model->refreshed, 0);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(view.navigation.resets, 1);
        // The navigation is suspended while it is reset and released afterwards; the pause count
        // returning to 0 shows that each pause was matched by a resume.
        EXPECT_TRUE(view.navigation.wasSuspended);
        EXPECT_FALSE(view.navigation.isSuspended());
        EXPECT_EQ(orv::VeskView::pauseAnimationCount(), 0);

        const BBox2d extent = Box(10, 20, 110, 220);
        // The layer is given the model's own extent, so from here on the two agree and regional
        // work becomes possible.
        model->setExtent(extent);
        AddLayer(model->Db(), extent, orv::Vec3d(0, 0, 0));

        struct Case {
            const char* name;
            bool null;
            orv::ModelCity::Regions regions;
            bool full;
            orv::ModelCity::Regions expected;
        };
        const short g1 = classes.ground[0];
        const short g2 = classes.ground[1];
        // Expected for two ground boxes: classes with a tag above 200 get the union, here
        // (0,0)-(1,1) and (2,2)-(3,3) giving (0,0)-(3,3). The other ground classes keep their own
        // box. The last loop comes after the own boxes because a ground class with a tag above 200
        // is in both lists and takes the union.
        orv::ModelCity::Regions spread;
        for (short id : classes.above200)
            spread[id] = Box(0, 0, 3, 3);
        spread[g1] = Box(0, 0, 1, 1);
        spread[g2] = Box(2, 2, 3, 3);
        for (short id : classes.above200)
            spread[id] = Box(0, 0, 3, 3);
        // An empty ground box is not skipped in the union: it turns the region of each class with
        // a tag above 200 invalid, although the other ground box is (2,2)-(3,3).
        orv::ModelCity::Regions emptied;
        for (short id : classes.above200)
            emptied[id] = BBox2d();
        emptied[g1] = BBox2d();
        emptied[g2] = Box(2, 2, 3, 3);
        for (short id : classes.above200)
            emptied[id] = BBox2d();
        // Null and an empty map differ: null asks for everything, an empty map for a regional
        // refresh with no region in it.
        const Case cases[] = {
            {"NullRegions", true, {}, true, {}},
            {"EmptyMap", false, {}, false, {}},
            {"OnlyNonGround",
             false,
             {{classes.nonGround, Box(1, 1, 2, 2)}},
             false,
             {{classes.nonGround, Box(1, 1, 2, 2)}}},
            {"TwoGroundBoxes",
             false,
             {{g1, Box(0, 0, 1, 1)}, {g2, Box(2, 2, 3, 3)}},
             false,
             spread},
            {"EmptyGroundBox", false, {{g1, BBox2d()}, {g2, Box(2, 2, 3, 3)}}, false, emptied},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            model->generated = model->refreshed = 0;
            model->refreshedWith.clear();
            started.clear();
            model->Generate(c.null ? nullptr : &c.regions, false, false);
            EXPECT_EQ(model->generated, c.full ? 1 : 0);
            EXPECT_EQ(model->refreshed, c.full ? 0 : 1);
            EXPECT_EQ(started.count(), c.full ? 1 : 0);
            if (!c.full) {
                EXPECT_EQ(model->refreshedWith.size(), c.expected.size());
                for (const auto& entry : c.expected) {
                    auto found = model->refreshedWith.find(entry.first);
                    ASSERT_NE(found, model->refreshedWith.end()) << entry.first;
                    EXPECT_EQ(found->second.isValid(), entry.second.isValid()) << entry.first;
                    if (entry.second.isValid()) {
                        EXPECT_EQ(found->second, entry.second) << entry.first;
                    }
                }
            }
        }
        // The layers did not change and no reset was asked for.
        EXPECT_EQ(view.navigation.resets, 1);
        model->Generate(nullptr, false, true);
        EXPECT_EQ(view.navigation.resets, 2);

        // An extent that moved by more than 1e-12 of the diagonal is generated in full; a
        // smaller move is not.
        const double diagonal = std::hypot(100.0, 200.0);
        const struct {
            double shift;
            bool full;
        } moves[] = {{diagonal * 1e-9, true}, {diagonal * 1e-14, false}};
        for (const auto& move : moves) {
            model->setExtent(Box(10 + move.shift, 20, 110 + move.shift, 220));
            model->generated = model->refreshed = 0;
            const orv::ModelCity::Regions none;
            model->Generate(&none, false, false);
            EXPECT_EQ(model->generated, move.full ? 1 : 0) << move.shift;
        }
        // Without an extent again: in full, and the user is told once more.
        model->setExtent(BBox2d());
        model->generated = 0;
        // Each expected message gets its own answer, queued before the call that raises it. Two
        // requests in total also show that no call in between raised a message.
        prompt->answerMessage(orv::UiPrompt::Ok);
        const orv::ModelCity::Regions none;
        model->Generate(&none, false, false);
        EXPECT_EQ(model->generated, 1);
        EXPECT_EQ(prompt->requests().size(), 2u);
        EXPECT_EQ(orv::VeskView::pauseAnimationCount(), 0);
        // The window and the application hold plain pointers to these locals, so both are cleared
        // before the locals are destroyed.
        window.SetActiveDocumentView(nullptr);
        app.window = nullptr;
    });
}

// From a pool thread, the view's context, highlighting and navigation are reached on the GUI
// thread only.
TEST(ModelCityTest, GenerateOnAPoolThreadTouchesTheViewOnTheGuiThread) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        std::shared_ptr<RecordingModel> model = MakeModel(app);
        ASSERT_TRUE(model);
        orv::OrvMainWindow window;
        app.window = &window;
        RecordingView view;
        window.SetActiveDocumentView(&view);
        // The lambda holds its own shared pointer, which keeps the model alive for as long as the
        // pool thread works on it.
        QFuture<void> done = QtConcurrent::run([model] { model->Generate(nullptr, false, true); });
        // The worker has calls carried out on this thread, so this thread must keep handling
        // events; blocking in waitForFinished straight away could leave both waiting for each
        // other.
        while (!done.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        done.waitForFinished();
        EXPECT_EQ(model->generated, 1);
        EXPECT_EQ(view.navigation.resets, 1);
        EXPECT_EQ(view.navigation.thread, QThread::currentThread());
        EXPECT_EQ(view.gcThread, QThread::currentThread());
        window.SetActiveDocumentView(nullptr);
        app.window = nullptr;
    });
}

TEST(ModelCityTest, PropertiesSignalsAndCoordinateHelper) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        std::shared_ptr<RecordingModel> model = MakeModel(app);
        ASSERT_TRUE(model);
        QSignalSpy modified(model.get(), &orv::ModelCity::CityPropertyModified);
        model->SetName("Berlin");
        EXPECT_EQ(model->GetName(), "Berlin");
        EXPECT_EQ(model->property("Name").toString(), "Berlin");
        ASSERT_GE(modified.count(), 1);
        model->SetName(QString(""));
        EXPECT_EQ(model->GetName(), QString());
        model->SetSkyTex(QString(""));
        EXPECT_TRUE(model->GetSkyTex().isEmpty());
        EXPECT_EQ(model->GetCityUri(), QString::fromStdString(Env().dir().sub("Town.sqlite")));
        EXPECT_TRUE(model->GetCityDataFolder().endsWith("Town.files/"));

        QSignalSpy sources(model.get(), &orv::ModelCity::DataSourceChanged);
        // 2^40 needs more than 32 bits; an id cut to 32 bits would arrive as 0.
        model->signalDataSourceChange(std::int64_t(1) << 40, orv::api::CoreCityModel::Modified);
        ASSERT_EQ(sources.count(), 1);
        EXPECT_EQ(sources.at(0).at(0).toLongLong(), std::int64_t(1) << 40);
        EXPECT_EQ(sources.at(0).at(1).toInt(), 2);
        QSignalSpy branch(model.get(), &orv::ModelCity::BranchChanged);
        model->signalBranchChange();
        EXPECT_EQ(branch.count(), 1);
        EXPECT_TRUE(QMetaType::type("__int64") != QMetaType::UnknownType);

        QString error;
        EXPECT_FALSE(orv::ModelCity::ValidateCityName("a:b", error));
        EXPECT_EQ(error, "model name contains an invalid character: \":\"");
        EXPECT_TRUE(orv::ModelCity::ValidateCityName("Berlin", error));

        // A 64-bit value and a date-time with its time of day come back unchanged from a
        // feature record's property.
        const fdo::DatabaseDef& schema = model->Db()->Schema();
        const fdo::ColumnDef* int64Column = nullptr;
        const fdo::ColumnDef* dateColumn = nullptr;
        short int64Class = -1, dateClass = -1;
        // Finds the first Int64 and the first DateTime column that is not an id column, together
        // with the class each belongs to. The pointers lead into the model's schema and not to
        // copies, so the model has to stay open while they are used.
        for (int t = 0; t < schema.Count(); ++t) {
            for (int c = 0; c < schema[t].ColumnCount(); ++c) {
                const fdo::ColumnDef& column = schema[t][c];
                if (c == schema[t].IndexOfID())
                    continue;
                if (column.Type() == fdo::ColumnDef::Int64 && !int64Column) {
                    int64Column = &column;
                    int64Class = static_cast<short>(t);
                }
                if (column.Type() == fdo::ColumnDef::DateTime && !dateColumn) {
                    dateColumn = &column;
                    dateClass = static_cast<short>(t);
                }
            }
        }
        ASSERT_NE(int64Column, nullptr);
        ASSERT_NE(dateColumn, nullptr);
        {
            orv::DatabaseObject record(model->Db(), int64Class);
            record.clearValues();
            // The shift binds tighter than the or, so the value is 2^40 + 7 = 1099511627783. A cut
            // to 32 bits would leave 7.
            const QVariant big(qlonglong(1) << 40 | 7);
            orv::qt2fdoProperty(record, *int64Column, big);
            const QVariant back = orv::fdo2qtProperty(record, *int64Column);
            EXPECT_EQ(back.type(), QVariant::LongLong);
            EXPECT_EQ(back.toLongLong(), big.toLongLong());
        }
        {
            orv::DatabaseObject record(model->Db(), dateClass);
            record.clearValues();
            const QVariant when(QDateTime(QDate(2012, 5, 6), QTime(7, 8, 9)));
            orv::qt2fdoProperty(record, *dateColumn, when);
            const QVariant back = orv::fdo2qtProperty(record, *dateColumn);
            EXPECT_EQ(back.type(), QVariant::DateTime);
            EXPECT_EQ(back.toDateTime(), when.toDateTime());
            // An invalid QVariant writes a null, which must replace the date stored just before.
            orv::qt2fdoProperty(record, *dateColumn, QVariant());
            EXPECT_TRUE(orv::fdo2qtProperty(record, *dateColumn).isNull());
        }

        // Without layer records the tile cache and the world coincide.
        const orv::CRSHelper bare(model.get(), nullptr);
        EXPECT_FALSE(bare.TileCRS());
        EXPECT_EQ(bare.TileCacheOffset(), orv::Vec3d(0, 0, 0));
        orv::Vec3d out;
        bare.TransformTileCache2DB(orv::Vec3d(1, 2, 3), out);
        EXPECT_EQ(out, orv::Vec3d(1, 2, 3));

        AddLayer(model->Db(), Box(0, 0, 1, 1), orv::Vec3d(100, 200, 0));
        const orv::CRSHelper helper(model.get(), nullptr);
        EXPECT_EQ(helper.TileCacheOffset(), orv::Vec3d(100, 200, 0));
        // World to tile cache adds the layer's origin: 1.5 + 100 = 101.5 and 2.5 + 200 = 202.5.
        // The way back subtracts it, and since these halves are exact in float the comparison can
        // be for equality.
        helper.TransformWorld2TileCache(orv::Vec3f(1.5f, 2.5f, 0.0f), out);
        EXPECT_EQ(out, orv::Vec3d(101.5, 202.5, 0));
        orv::Vec3f world;
        helper.TransformTileCache2World(out, world);
        EXPECT_EQ(world, orv::Vec3f(1.5f, 2.5f, 0.0f));
        // Without a graphics context nothing is hit and every point stays at infinity.
        orv::CRSHelper::Point point;
        EXPECT_FALSE(helper.HitTest(1, 1, point, orv::CRSHelper::EHitSelTransformations(7)));
        EXPECT_TRUE(std::isinf(point.scene[0]) && std::isinf(point.database[2]));
    });
}

} // namespace model_city_test
