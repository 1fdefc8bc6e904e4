/*
 * Builds content libraries on disk for tests and turns what the library or the model reports into
 * plain lists that can be compared in one check. A test first fills a Folder, which also makes the
 * application object, and then hands its manager to a Tested, so that the model starts with the
 * finished tree. Model and library are tied by a bare pointer, so the Folder has to be declared
 * first and destroyed last. Changes made later reach the model, or a Recorder, through the
 * library's callbacks.
 */
#pragma once

// What the tests of the content browser's model side share: content libraries in temporary
// folders filled by the test, their callbacks as lines, and the model with Qt's model tester.

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "svframework/Content/ContentModel.h"
#include "svframework/Content/ContentModelItems.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManagerCallback.h"
#include "townweave/content/LegacyAPIWrapper.h"
#include "townweave/styles/CatalogueManager.h"

namespace content_model_support {

using fwtest::CityDocument;
using fwtest::DocumentApp;
using fwtest::FolderCity;

using orv::Content;
using orv::ContentManager;
using orv::ContentModel;
using orv::ContentModelSortFilter;
using orv::IContentManager;

constexpr int kError = log4cplus::ERROR_LOG_LEVEL;
constexpr int kWarn = log4cplus::WARN_LOG_LEVEL;

// The callbacks of a content library as lines.
class Recorder : public orv::IContentManagerCallback {
public:
    // Registers itself here and leaves in the destructor, so the manager must outlive the
    // recorder.
    explicit Recorder(IContentManager& manager) : m_manager(manager) {
        m_manager.registerCallback(this);
    }
    ~Recorder() override { m_manager.unregisterCallback(this); }
    // Each line starts with a sign for what happened, + for added, ~ for changed and - for
    // removed, then c for a content or l for a library. Adding the content L:c1 gives "+c L:c1".
    void contentAdded(const std::wstring& id) override { lines.push_back(L"+c " + id); }
    void contentModified(const std::wstring& id) override { lines.push_back(L"~c " + id); }
    void contentRemoved(const std::wstring& id) override { lines.push_back(L"-c " + id); }
    void libraryAdded(const std::wstring& id) override { lines.push_back(L"+l " + id); }
    void libraryRemoved(const std::wstring& id) override { lines.push_back(L"-l " + id); }
    void libraryRenamed(const std::wstring& from, const std::wstring& to) override {
        // A rename carries both ids, the old one first: L renamed to M gives "~l L M".
        lines.push_back(L"~l " + from + L" " + to);
    }
    std::vector<std::wstring> lines;

private:
    IContentManager& m_manager;
};

// A content library in a temporary folder, filled by the test.
class Folder {
public:
    // The initializer of manager uses dir, which works because dir is declared before it. For the
    // same reason the manager is destroyed before its folder is deleted.
    Folder() : manager(std::make_unique<ContentManager>(dir.wsub("lib"))) { fwtest::App(); }

    // A failed ASSERT leaves just this helper and not the calling test, which runs on with the
    // failure recorded.
    void lib(const std::wstring& id) { ASSERT_TRUE(manager->createLibrary(id)); }
    void content(const std::wstring& id, int type, const std::wstring& name,
                 const std::wstring& file = std::wstring(), bool favorite = false) {
        std::unique_ptr<Content> c = Content::Create(type, id, name);
        // The type of content decides where file goes: a material takes it as a color or texture,
        // an instanced model as its model file. For other types it is ignored.
        if (auto* material = dynamic_cast<orv::Material*>(c.get()))
            material->colorOrTexture = file;
        if (auto* model = dynamic_cast<orv::InstancedModelContent*>(c.get()))
            model->modelFile = file;
        // The key is set for favorites alone; other contents do not have it.
        if (favorite)
            c->properties[L"favorite"] = L"";
        ASSERT_TRUE(manager->saveContent(*c));
    }
    std::wstring nameOf(const std::wstring& id) {
        const Content* c = manager->getContent(id);
        // An unknown id gives a readable mark, so a failed comparison shows what is missing and no
        // null pointer is followed.
        return c ? c->name : L"<none>";
    }
    IContentManager::IdSet contents(const std::wstring& library) {
        IContentManager::IdSet ids;
        manager->enumerateContent(ids, library, false);
        return ids;
    }
    IContentManager::IdSet libraries(const std::wstring& library) {
        IContentManager::IdSet ids;
        manager->enumerateLibraries(ids, library);
        return ids;
    }

    svtest::TempDir dir{"content-model"};
    std::unique_ptr<ContentManager> manager;
};

// A model with Qt's model tester attached.
struct Tested {
    // The tester takes the address of the model, so the model must stay declared before it. In
    // Fatal mode a broken model rule ends the process. The manager may be null, which gives an
    // empty model.
    explicit Tested(IContentManager* manager)
        : model(manager), tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {}
    ContentModel model;
    QAbstractItemModelTester tester;
};

// The ids of the children of a model index, in row order.
inline QStringList ChildIds(const ContentModel& model, const QModelIndex& parent = QModelIndex()) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(parent); ++row)
        ids.push_back(model.index(row, 0, parent).data(ContentModel::IdRole).toString());
    return ids;
}

// The whole tree as "id" lines, depth-first.
inline QStringList Tree(const ContentModel& model, const QModelIndex& parent = QModelIndex()) {
    // Each id is followed by those below it, so a library L with one content c gives L, L:c. The
    // recursion ends at entries without rows.
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        lines.push_back(index.data(ContentModel::IdRole).toString());
        lines += Tree(model, index);
    }
    return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    // The whole line has to match; a part of it is not enough.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace content_model_support
