/*
 * Tests the application object: its folder settings, its single instance and its table of open
 * models. Text and Collect sinks receive what the getters hand out, and LogCapture records the
 * messages that refusals must leave. Several tests depend on who holds a model pointer, because a
 * model counts as open just as long as something still owns it. Temporaries, reset and clear are
 * therefore used on purpose to close models.
 */
#include "ApiTestSupport.h"

#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataProviderRegistry.h"

#include "svcore/files/File.h"

#include <gtest/gtest.h>

namespace core_application_test {

using namespace apitest;
using orv::api::CoreApplication;
using orv::api::CoreCityModel;
using orv::api::NewCityModelConfig;

namespace {

// Runs any of the folder getters through a member pointer and returns the text. The getter must
// call the sink exactly once; its own return value goes to result when the caller passes one.
std::wstring Folder(const CoreApplication& app,
                    bool (CoreApplication::*getter)(orv::IEnumerate<const wchar_t*>&) const,
                    bool* result = nullptr) {
    Text text;
    const bool ok = (app.*getter)(text);
    if (result)
        *result = ok;
    EXPECT_EQ(text.calls, 1);
    return text.value;
}

NewCityModelConfig Config(const std::wstring& name) {
    NewCityModelConfig config;
    config.name = name;
    return config;
}

} // namespace

TEST(CoreApplicationTest, FoldersStartAsPlaceholdersAndKeepWhatWasSet) {
    TestApplication app;
    struct Case {
        bool (CoreApplication::*getter)(orv::IEnumerate<const wchar_t*>&) const;
        const wchar_t* placeholder;
    } cases[] = {
        {&CoreApplication::getUserDataFolder, L"<undefined user data folder>"},
        {&CoreApplication::getResourceDataFolder, L"<undefined resource data folder>"},
        {&CoreApplication::getAssetsDataFolder, L"<undefined assets data folder>"},
    };
    // An unset folder is no failure for the getter: it returns true and hands out the placeholder.
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Folder(app, c.getter, &ok), c.placeholder);
        EXPECT_TRUE(ok);
    }

    svtest::TempDir dir;
    dir.mkdir("resources");
    LogCapture log;
    // Empty and null texts are refused without being stored, so the placeholder is still there
    // afterwards.
    EXPECT_FALSE(app.setUserDataFolder(L""));
    EXPECT_FALSE(app.setUserDataFolder(nullptr));
    EXPECT_TRUE(log.contains("ERROR no empty user data folder allowed"));
    EXPECT_EQ(Folder(app, &CoreApplication::getUserDataFolder), L"<undefined user data folder>");

    // A missing folder is stored all the same, with "/" appended.
    const std::wstring missing = dir.wsub("missing");
    EXPECT_FALSE(app.setUserDataFolder(missing.c_str()));
    EXPECT_TRUE(log.contains("ERROR user data folder does not exists: " + dir.sub("missing/")));
    EXPECT_EQ(Folder(app, &CoreApplication::getUserDataFolder), missing + L"/");
    // Only "/" counts as a trailing separator.
    EXPECT_FALSE(app.setUserDataFolder((missing + L"\\").c_str()));
    EXPECT_EQ(Folder(app, &CoreApplication::getUserDataFolder), missing + L"\\/");
    // A path that already ends in "/" is kept as it is and gets no second one.
    EXPECT_TRUE(app.setUserDataFolder((dir.wpath() + L"/").c_str()));
    EXPECT_EQ(Folder(app, &CoreApplication::getUserDataFolder), dir.wpath() + L"/");

    // Resources without an "assets" folder: refused, both texts stored.
    const std::wstring resources = dir.wsub("resources");
    // The assets folder has no setter here: it follows from the resource folder, as "resources/"
    // plus "assets/".
    EXPECT_FALSE(app.setResourceDataFolder(resources.c_str()));
    EXPECT_TRUE(
        log.contains("ERROR assets data folder does not exists: " + dir.sub("resources/assets/")));
    EXPECT_EQ(Folder(app, &CoreApplication::getResourceDataFolder), resources + L"/");
    EXPECT_EQ(Folder(app, &CoreApplication::getAssetsDataFolder), resources + L"/assets/");
    dir.mkdir("resources/assets");
    // The same text is accepted once the folder exists, so the check looks at the disk on each
    // call.
    EXPECT_TRUE(app.setResourceDataFolder(resources.c_str()));
}

TEST(CoreApplicationTest, InstanceInitializeAndRegistry) {
    // Holds only if no application from another test is still alive, which is why the tests keep
    // theirs in local scope.
    EXPECT_EQ(CoreApplication::Instance(), nullptr);
    {
        TestApplication app;
        EXPECT_EQ(CoreApplication::Instance(), &app);
        EXPECT_FALSE(app.isInitialized());
        EXPECT_TRUE(app.initialize());
        // A second initialize is refused, yet the application stays initialized.
        EXPECT_FALSE(app.initialize());
        EXPECT_TRUE(app.isInitialized());
        EXPECT_FALSE(app.getDataProviderRegistry().IsEmpty());
    }
    // The destructor has to clear the instance, or it would point at a dead object.
    EXPECT_EQ(CoreApplication::Instance(), nullptr);
}

TEST(CoreApplicationTest, OneModelPerPathText) {
    Installation inst;
    const std::wstring path = inst.path("town.sqlite");
    std::shared_ptr<CoreCityModel> created =
        inst.app->newCityModel(Config(L"Town"), path.c_str(), nullptr);
    ASSERT_TRUE(created);
    EXPECT_TRUE(inst.app->isOpenCityModel(path.c_str()));
    EXPECT_FALSE(inst.app->isOpenCityModel(nullptr));

    // The same text gives the same object; another text for the same file another one.
    EXPECT_EQ(inst.app->openCityModel(path.c_str(), L"ignored"), created);
    // "./town.sqlite" leads to the same file but differs as text, and the lookup compares texts
    // without resolving them.
    const std::wstring sameFile = inst.path("./town.sqlite");
    std::shared_ptr<CoreCityModel> second = inst.app->openCityModel(sameFile.c_str(), nullptr);
    ASSERT_TRUE(second);
    EXPECT_NE(second, created);

    // Creating over an open model is refused and leaves it alone.
    EXPECT_FALSE(inst.app->newCityModel(Config(L"Other"), path.c_str(), nullptr));
    Text name;
    EXPECT_TRUE(created->getName(name));
    EXPECT_EQ(name.value, L"Town");

    // Models come in path order; a sink that stops takes one.
    Collect<std::shared_ptr<CoreCityModel>> all, first(1);
    inst.app->getOpenCityModels(all);
    inst.app->getOpenCityModels(first);
    ASSERT_EQ(all.items.size(), 2u);
    EXPECT_EQ(all.items[0], second); // ".../svcoreapi-XXXXXX/./town" sorts before ".../town"
    EXPECT_EQ(first.items.size(), 1u);

    // Released models are no longer open; the next open makes a new object.
    const CoreCityModel* old = created.get();
    // The sinks hold shared pointers too. Without clearing them the model would outlive
    // created.reset() and still be reported as open.
    all.items.clear();
    first.items.clear();
    created.reset();
    EXPECT_FALSE(inst.app->isOpenCityModel(path.c_str()));
    std::shared_ptr<CoreCityModel> again = inst.app->openCityModel(path.c_str(), nullptr);
    // second is still open on the same file at this point, but under its own text, so it doesn't
    // answer for this path.
    ASSERT_TRUE(again);
    EXPECT_TRUE(inst.app->isOpenCityModel(path.c_str()));
    (void)old;

    // A path without a model fails and registers nothing.
    const std::wstring nothing = inst.path("nothing.sqlite");
    EXPECT_FALSE(inst.app->openCityModel(nothing.c_str(), nullptr));
    EXPECT_FALSE(inst.app->isOpenCityModel(nothing.c_str()));
}

// Covers both kinds of refusal: open models, which are logged, and closed models or odd paths,
// which return false without a message. The files are checked at the end.
TEST(CoreApplicationTest, DeleteMoveAndCopyRefuseAndTouchNothing) {
    Installation inst;
    const std::wstring open = inst.path("open.sqlite");
    const std::wstring closed = inst.path("closed.sqlite");
    // Keeping the pointer keeps this model open for the whole test.
    auto model = inst.app->newCityModel(Config(L"Open"), open.c_str(), nullptr);
    ASSERT_TRUE(model);
    // The returned pointer is a temporary that dies with this statement, so the model is closed
    // again while its files remain.
    ASSERT_TRUE(inst.app->newCityModel(Config(L"Closed"), closed.c_str(), nullptr));
    const std::wstring outside = inst.path("outside.txt");
    inst.dir().write("outside.txt", "keep");

    // Created after the setup, because making models may log warnings of its own and the whole
    // list of lines is compared below.
    LogCapture log;
    EXPECT_FALSE(inst.app->deleteCityModel(open.c_str()));
    EXPECT_FALSE(inst.app->moveCityModel(open.c_str(), closed.c_str()));
    EXPECT_FALSE(inst.app->moveCityModel(closed.c_str(), open.c_str()));
    EXPECT_FALSE(inst.app->copyCityModel(open.c_str(), closed.c_str()));
    EXPECT_FALSE(inst.app->copyCityModel(closed.c_str(), open.c_str()));
    // One line for each call above, in the same order. For move and copy the text tells whether
    // the open model was the source or the target.
    const std::vector<std::string> expected = {
        "ERROR cannot delete an open model: " + inst.dir().sub("open.sqlite"),
        "ERROR cannot move an open model: " + inst.dir().sub("open.sqlite"),
        "ERROR cannot move to an open model: " + inst.dir().sub("open.sqlite"),
        "ERROR cannot copy an open model: " + inst.dir().sub("open.sqlite"),
        "ERROR cannot copy into an open model: " + inst.dir().sub("open.sqlite"),
    };
    EXPECT_EQ(log.lines(), expected);

    // Closed models and hostile names alike: false, silent, nothing removed or made.
    const std::wstring parent = inst.path("closed.sqlite/../outside.txt");
    EXPECT_FALSE(inst.app->deleteCityModel(closed.c_str()));
    EXPECT_FALSE(inst.app->deleteCityModel(parent.c_str()));
    EXPECT_FALSE(inst.app->deleteCityModel(L"/"));
    EXPECT_FALSE(inst.app->moveCityModel(closed.c_str(), inst.path("moved.sqlite").c_str()));
    EXPECT_FALSE(inst.app->copyCityModel(closed.c_str(), inst.path("copy.sqlite").c_str()));
    EXPECT_FALSE(inst.app->deleteCityModel(nullptr));
    EXPECT_FALSE(inst.app->copyCityModel(nullptr, closed.c_str()));
    // The count hasn't grown, so none of the calls since the comparison logged anything.
    EXPECT_EQ(log.lines().size(), expected.size());
    EXPECT_TRUE(orv::File::IsFile(closed));
    EXPECT_TRUE(orv::File::IsDir(inst.path("closed.files")));
    EXPECT_TRUE(orv::File::IsFile(outside));
    EXPECT_FALSE(orv::File::Exists(inst.path("moved.sqlite")));
    EXPECT_FALSE(orv::File::Exists(inst.path("copy.sqlite")));
}

} // namespace core_application_test
