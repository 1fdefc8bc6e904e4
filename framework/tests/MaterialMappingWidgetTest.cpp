// The material-name mapping table: rows in and out, the name column's duplicate check, the
// material chooser on the material column, and the link delegate.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Widgets/MappingDelegate.h"
#include "svframework/Widgets/MaterialMappingWidget.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "townweave/styles/CatalogueManager.h"

namespace material_mapping_widget_test {

using orv::MaterialMappingWidget;
using Mapping = MaterialMappingWidget::Mapping;

// A material chooser that answers from a script and counts its calls.
class ChooserUi : public orv::TownweaveUIWrapper {
public:
    // Notes the reference it was opened with before it answers, so a test can check both whether
    // the chooser ran and which material it was given. The answer stays in force until a test sets
    // another one; a null string plays the cancelled choice.
    QString ChooseMaterial(const QString& current) override {
        asked.push_back(current);
        return answer;
    }
    QString ChooseStyleForClass(const QString&, const QString&) override { return QString(); }
    QString ChooseStyleForClassValue(const QString&, const QString&) override { return QString(); }
    // Returns a reference, so the pixmap has to live in the object. It is made on first use
    // because QPixmap needs a running GUI application, while Scene constructs this object before
    // its constructor body has started one. The same picture serves every style, which is enough
    // to tell a cell with an icon from one without.
    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
        if (!m_pixmap) {
            m_pixmap = std::make_unique<QPixmap>(8, 8);
            m_pixmap->fill(Qt::green);
        }
        return *m_pixmap;
    }
    void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase*, bool) override {}
    void stylesReset() override {}
    void catalogsChanged(const QStringList&) override {}

    QString answer;
    std::vector<QString> asked;

private:
    std::unique_ptr<QPixmap> m_pixmap;
};

using fwtest::CityDocument;
using fwtest::DocumentApp;
using fwtest::FolderCity;

// An open model with one material catalogue "Lib" (Brick "Red brick", Stone "Grey stone") and
// the chooser installed; a fresh table over it.
struct Scene {
    // Declared first and therefore destroyed last: the catalogue files stay on disk until the
    // widget and the document that use them are gone.
    svtest::TempDir folder{"mapping-city"};
    ChooserUi ui;
    CityDocument document;
    std::unique_ptr<MaterialMappingWidget> widget;
    DocumentApp* app;

    // Builds from the outside in: a new application, the catalogue files, the chooser, the city
    // over the folder, the active document and last the widget. The widget takes no arguments, so
    // what it works with has to be reachable through the application and the wrapper instance.
    Scene() {
        svtest::DestroyWidgetApp();
        app = &svtest::WidgetApp<DocumentApp>();
        const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        svtest::WriteText(folder.sub("styles/CatalogCollection.xml"),
                          header + "<collection version=\"1\">\n  <catalog type=\"Material\" "
                                   "path=\"materials/Lib.xml\"/>\n</collection>\n");
        svtest::WriteText(folder.sub("styles/materials/Lib.xml"),
                          header + "<catalog version=\"1\" type=\"Material\" id=\"Lib\" "
                                   "name=\"Library\">\n"
                                   "  <style id=\"Brick\" name=\"Red brick\"/>\n"
                                   "  <style id=\"Stone\" name=\"Grey stone\"/>\n</catalog>\n");
        orv::TownweaveUIWrapper::SetInstance(&ui);
        document.city = std::make_shared<FolderCity>(svtest::WidenUtf8(folder.path()));
        app->active = &document;
        widget = std::make_unique<MaterialMappingWidget>();
    }
    // Takes down in the reverse direction: the widget goes while its document and chooser still
    // exist. The active document and the wrapper instance are plain pointers to members of this
    // object and would dangle if they were left set. The catalogue manager is shared by the
    // process, so its catalogues are cleared to keep them out of the next scene.
    ~Scene() {
        widget.reset();
        app->active = nullptr;
        document.ResetStyleModel();
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
        orv::TownweaveUIWrapper::SetInstance(nullptr);
    }

    QStandardItemModel& model() const { return *widget->model(); }
    QString name(int row) const { return model().item(row, 0)->text(); }
    QString material(int row) const { return model().item(row, 1)->text(); }
    // The cell shows the style's name, such as "Grey stone"; the reference "Lib:Stone" that goes
    // back into the mapping sits beside it under its own role.
    QString reference(int row) const {
        return model().item(row, 1)->data(MaterialMappingWidget::kReferenceRole).toString();
    }
    // Starts from a map that already holds an entry, so a comparison with the result also proves
    // that applyMapping replaces the old content. For an empty table the stale entry must vanish
    // as well.
    Mapping applied() const {
        Mapping out{{L"stale", L"entry"}};
        widget->applyMapping(out);
        return out;
    }
    void doubleClick(int row, int column) {
        emit widget->tableView()->doubleClicked(model().index(row, column));
    }
    // Types the text into the name editor of the row and commits it.
    void rename(int row, const QString& text) {
        const QModelIndex index = model().index(row, 0);
        QAbstractItemDelegate* delegate = widget->tableView()->itemDelegateForColumn(0);
        ASSERT_NE(delegate, nullptr);
        // The view is the editor's parent, but the unique_ptr deletes the editor first; Qt then
        // takes it off the parent's child list, so it is not deleted twice.
        std::unique_ptr<QWidget> editor(
            delegate->createEditor(widget->tableView(), QStyleOptionViewItem(), index));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(line, nullptr);
        delegate->setEditorData(line, index);
        EXPECT_EQ(line->text(), name(row));
        line->setText(text);
        // This commits the edit: the delegate writes the name to the model, or leaves the cell as
        // it was when another row already has that name.
        delegate->setModelData(line, &model(), index);
    }
};

TEST(MaterialMappingWidgetTest, SetMappingFillsRowsInNameOrderWithoutSignal) {
    fwtest::RunIsolated([] {
        Scene scene;
        QSignalSpy changed(scene.widget.get(), &MaterialMappingWidget::mappingChanged);
        // Names sort by character code, capitals first: 'R' is 82, 'd' 100 and 'w' 119, so wall,
        // Roof, door become the rows Roof, door, wall.
        const Mapping mapping{
            {L"wall", L"Lib:Stone"}, {L"Roof", L"Lib:Brick"}, {L"door", L"Nowhere:Thing"}};
        scene.widget->setMapping(mapping);
        ASSERT_EQ(scene.model().rowCount(), 3);
        EXPECT_EQ(scene.name(0), "Roof");
        EXPECT_EQ(scene.name(1), "door");
        EXPECT_EQ(scene.name(2), "wall");
        EXPECT_EQ(scene.material(0), "Red brick");
        EXPECT_EQ(scene.material(2), "Grey stone");
        EXPECT_FALSE(
            qvariant_cast<QIcon>(scene.model().item(0, 1)->data(Qt::DecorationRole)).isNull());
        // Typing is barred here because the text is a display name; the material changes through
        // the chooser.
        EXPECT_FALSE(scene.model().item(0, 1)->isEditable());
        // A reference the catalogues do not know: an empty cell that still gives it back.
        EXPECT_EQ(scene.material(1), "");
        EXPECT_TRUE(
            qvariant_cast<QIcon>(scene.model().item(1, 1)->data(Qt::DecorationRole)).isNull());
        EXPECT_EQ(scene.reference(1), "Nowhere:Thing");
        // The unknown reference survives the round trip, so opening and applying a mapping while a
        // catalogue is absent does not lose the entry.
        EXPECT_EQ(scene.applied(), mapping);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(scene.model().headerData(0, Qt::Horizontal).toString(), "Name");
        EXPECT_EQ(scene.model().headerData(1, Qt::Horizontal).toString(), "Material");

        // A second mapping replaces the rows, again in silence.
        scene.widget->setMapping({{L"one", L"Lib:Brick"}});
        EXPECT_EQ(scene.model().rowCount(), 1);
        EXPECT_EQ(changed.count(), 0);
        // Afterwards the table reports edits again.
        scene.model().item(0, 0)->setText("two");
        EXPECT_EQ(changed.count(), 1);
    });
}

TEST(MaterialMappingWidgetTest, NewRowIsLeftOutUntilItHasNameAndMaterial) {
    fwtest::RunIsolated([] {
        Scene scene;
        scene.widget->addButton()->click();
        ASSERT_EQ(scene.model().rowCount(), 1);
        EXPECT_EQ(scene.widget->tableView()->currentIndex(), scene.model().index(0, 0));
        EXPECT_EQ(scene.applied(), Mapping());
        scene.rename(0, "glass");
        EXPECT_EQ(scene.applied(), Mapping());
        scene.ui.answer = "Lib:Stone";
        scene.doubleClick(0, 1);
        EXPECT_EQ(scene.material(0), "Grey stone");
        EXPECT_EQ(scene.applied(), (Mapping{{L"glass", L"Lib:Stone"}}));
        // A material without a name is left out too.
        scene.widget->addButton()->click();
        // The chooser's answer is still "Lib:Stone" from the first row, so this row gets a
        // reference while its name stays empty.
        scene.doubleClick(1, 1);
        EXPECT_EQ(scene.reference(1), "Lib:Stone");
        EXPECT_EQ(scene.applied(), (Mapping{{L"glass", L"Lib:Stone"}}));
    });
}

TEST(MaterialMappingWidgetTest, NameEditsRefuseOnlyAnotherRowsExactName) {
    fwtest::RunIsolated([] {
        Scene scene;
        scene.widget->setMapping({{L"Brick", L"Lib:Brick"}, {L"stone", L"Lib:Stone"}});
        QSignalSpy changed(scene.widget.get(), &MaterialMappingWidget::mappingChanged);
        {
            svtest::ScopedPrompt prompt; // any message here fails the test
            scene.rename(1, "stone");    // its own name
            EXPECT_EQ(scene.name(1), "stone");
            scene.rename(1, "brick"); // differs from "Brick" in case only
            EXPECT_EQ(scene.name(1), "brick");
            EXPECT_TRUE(prompt->requests().empty());
        }
        // The accepted renames above may have sent notices, so the refused one is measured against
        // this count and not against zero.
        const int before = changed.count();
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Ok);
        scene.rename(1, "Brick");
        EXPECT_EQ(scene.name(1), "brick");
        EXPECT_EQ(changed.count(), before);
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, orv::UiPrompt::Kind::Message);
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Information);
        EXPECT_EQ(requests[0].title, L"Duplicate Mapping Name");
        EXPECT_EQ(requests[0].text, L"A mapping with the name: Brick already exists!");
        EXPECT_EQ(requests[0].buttons, orv::UiPrompt::Ok);
        EXPECT_EQ(scene.applied(), (Mapping{{L"Brick", L"Lib:Brick"}, {L"brick", L"Lib:Stone"}}));
        // No editor outside the name column.
        QAbstractItemDelegate* delegate = scene.widget->tableView()->itemDelegateForColumn(0);
        // The delegate belongs to column 0 but is handed an index of column 1: it must decide by
        // the index it gets, not by where it is installed.
        EXPECT_EQ(delegate->createEditor(scene.widget->tableView(), QStyleOptionViewItem(),
                                         scene.model().index(0, 1)),
                  nullptr);
    });
}

TEST(MaterialMappingWidgetTest, ChooserRunsOnMaterialCellsOnly) {
    fwtest::RunIsolated([] {
        Scene scene;
        scene.widget->setMapping({{L"wall", L"Lib:Brick"}});
        QSignalSpy changed(scene.widget.get(), &MaterialMappingWidget::mappingChanged);
        // A usable answer is set although none should be asked for; if the name cell did open the
        // chooser, the call would show up in asked.
        scene.ui.answer = "Lib:Stone";
        scene.doubleClick(0, 0);
        EXPECT_TRUE(scene.ui.asked.empty());

        // Cancelled: nothing changes.
        scene.ui.answer = QString();
        scene.doubleClick(0, 1);
        ASSERT_EQ(scene.ui.asked.size(), 1u);
        EXPECT_EQ(scene.ui.asked[0], "Lib:Brick");
        EXPECT_EQ(scene.material(0), "Red brick");
        EXPECT_EQ(scene.reference(0), "Lib:Brick");
        EXPECT_EQ(changed.count(), 0);

        // The same style again: nothing to change.
        scene.ui.answer = "Lib:Brick";
        scene.doubleClick(0, 1);
        EXPECT_EQ(changed.count(), 0);

        // Another style: the cell follows it, with one change notice.
        scene.ui.answer = "Lib:Stone";
        scene.doubleClick(0, 1);
        EXPECT_EQ(scene.material(0), "Grey stone");
        EXPECT_EQ(scene.reference(0), "Lib:Stone");
        // Text and reference both change, yet listeners get one notice for the whole choice.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(scene.applied(), (Mapping{{L"wall", L"Lib:Stone"}}));
    });
}

TEST(MaterialMappingWidgetTest, RemoveButtonFollowsSelectionAndRemovesRows) {
    fwtest::RunIsolated([] {
        Scene scene;
        scene.widget->setMapping({{L"a", L"Lib:Brick"}, {L"b", L"Lib:Stone"}});
        QSignalSpy changed(scene.widget.get(), &MaterialMappingWidget::mappingChanged);
        EXPECT_FALSE(scene.widget->removeButton()->isEnabled());
        scene.widget->tableView()->selectRow(1);
        EXPECT_TRUE(scene.widget->removeButton()->isEnabled());
        scene.widget->removeButton()->click();
        EXPECT_EQ(scene.model().rowCount(), 1);
        EXPECT_EQ(scene.name(0), "a");
        // At least one notice is required; how many a removal sends is left open.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(scene.applied(), (Mapping{{L"a", L"Lib:Brick"}}));
    });
}

// The link delegate edits nothing and paints underlined text in the link colour.
class OpenDelegate : public orv::MappingDelegate {
public:
    using MappingDelegate::LinkOption;
};

TEST(MaterialMappingWidgetTest, LinkDelegateEditsNothingAndPaintsLinks) {
    // Called for its effect: fonts, palettes and style options need a GUI application. No Scene is
    // built because the link delegate is tested without a document.
    fwtest::App();
    OpenDelegate delegate;
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem("x"));
    EXPECT_EQ(delegate.createEditor(nullptr, QStyleOptionViewItem(), model.index(0, 0)), nullptr);
    QStyleOptionViewItem option;
    option.palette.setColor(QPalette::Link, QColor(1, 2, 3));
    option.palette.setColor(QPalette::Text, QColor(200, 200, 200));
    // The Text role must take over the Link colour, so (200, 200, 200) gives way to (1, 2, 3); the
    // two differ so that an unchanged option would be noticed.
    const QStyleOptionViewItem link = OpenDelegate::LinkOption(option);
    EXPECT_TRUE(link.font.underline());
    EXPECT_EQ(link.palette.color(QPalette::Text), QColor(1, 2, 3));
}

} // namespace material_mapping_widget_test
