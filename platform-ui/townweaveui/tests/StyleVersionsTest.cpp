// Changed style catalogues after a switch of model versions: the catalogues the switch names
// are read again and show their new styles; names of no registered catalogue change nothing.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "TownweaveUITestScene.h"
#include "svdata/Database.h"
#include "svversions/DbVersions.h"
#include "svversions/DiffStat.h"

namespace style_versions_test {

using namespace Townweave::APIStyles;

class VersionedCity : public twuitest::FolderCity {
public:
    // The database is handed over already open; the test keeps its own pointer and closes it at
    // the end.
    VersionedCity(std::wstring folder, std::shared_ptr<orv::Database> db)
        : FolderCity(std::move(folder)), m_db(std::move(db)) {}
    const std::shared_ptr<orv::Database>& Db() const override { return m_db; }

private:
    std::shared_ptr<orv::Database> m_db;
};

// Rewrites the street catalogue with a single style. Its id stays Street0 and only the display
// name varies, so the versions differ in nothing but that name.
void WriteStreets(const std::string& files, const std::string& name) {
    svtest::WriteText(files + "/styles/roads/x.xml",
                      twuitest::CatalogueXml("Road", "DefaultStreetStyles", "Default streets",
                                             {{"Street0", name}}));
}

TEST(StyleVersionsTest, SwitchedCatalogueShowsItsChangedStyle) {
    twuitest::App();
    orv::TownweaveUIWrapperImpl* ui = orv::TownweaveUIWrapperImpl::Instance();
    orv::RegisterDatabaseVersions();
    svtest::TempDir dir("townweaveui-versions");
    std::filesystem::copy_file(twuitest::EmptyModel(), dir.sub("model.sqlite"));
    auto db = std::make_shared<orv::Database>();
    ASSERT_TRUE(db->Open(dir.wsub("model.sqlite")));
    std::shared_ptr<orv::DbVersions> versions = db->Versions();
    ASSERT_TRUE(versions);
    const std::string files = QString::fromStdWString(db->FilesPath()).toStdString();
    // The catalogue and the collection are written under the database's own files path, the folder
    // whose contents a version switch exchanges.
    WriteStreets(files, "Street 0");
    svtest::WriteText(files + "/styles/CatalogCollection.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n"
                      "  <catalog type=\"Road\" path=\"roads/x.xml\"/>\n</collection>\n");
    std::string why;
    // This commit is the common starting point: "proposal" is created from it, and "master" keeps
    // its "Street 0".
    ASSERT_TRUE(versions->CommitChanges(false, L"First", &why)) << why;
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    EXPECT_FALSE(versions->IsDirty());
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    WriteStreets(files, "Changed street");
    ASSERT_TRUE(versions->CommitChanges(false, L"Streets"));
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
    // Confirms that switching back restored the old file; otherwise the later switch would have no
    // change to show.
    ASSERT_NE(svtest::ReadText(files + "/styles/roads/x.xml").find("Street 0"), std::string::npos);

    {
        twuitest::CityDocument document;
        document.city = std::make_shared<VersionedCity>(db->FilesPath(), db);
        twuitest::App().active = &document;
        std::shared_ptr<orv::StyleModel> model = document.GetStyleModel();
        const QString street0 = QStringLiteral("DefaultStreetStyles:Street0");
        EXPECT_EQ(model->styleIndex(Catalogue_Street, street0).data().toString(), "Street 0");
        // Asking for the decoration puts a preview in the cache, so its absence at the end proves
        // that the refresh dropped it.
        model->styleIndex(Catalogue_Street, street0).data(Qt::DecorationRole);
        EXPECT_TRUE(ui->previews().contains(Catalogue_Street, street0));

        orv::DiffStat stat;
        // Unlike the earlier switches, this one is given a DiffStat to fill with what changed.
        ASSERT_TRUE(versions->SwitchVersion(L"proposal", &stat));
        QStringList changed;
        for (const std::wstring& name : stat.StyleCatalogs())
            changed << QString::fromStdWString(name);
        // The switch names the file once for each side of its change.
        changed.removeDuplicates();
        // The name is relative to the styles folder, in the same form as the path in the
        // collection.
        EXPECT_EQ(changed, QStringList{"roads/x.xml"});

        // The file on disk already holds the new name, yet the model goes on showing "Street 0"
        // until a refresh names this very catalogue.
        model->refreshCatalogs({"nothing.xml"});
        EXPECT_EQ(model->styleIndex(Catalogue_Street, street0).data().toString(), "Street 0");
        model->refreshCatalogs(changed);
        EXPECT_EQ(model->styleIndex(Catalogue_Street, street0).data().toString(), "Changed street");
        EXPECT_FALSE(ui->previews().contains(Catalogue_Street, street0));

        // The document is local to this block, so it must stop being the active one before it is
        // destroyed.
        twuitest::App().active = nullptr;
        model.reset();
        document.ResetStyleModel();
    }
    // The catalogue manager and the wrapper are shared by the whole process, so what this test
    // loaded is cleared to keep it out of later tests. The versions object is released before its
    // database is closed.
    Townweave::CatalogueManager::GetInstance()->clearCatalogs();
    ui->stylesReset();
    versions.reset();
    db->Close();
}

} // namespace style_versions_test
