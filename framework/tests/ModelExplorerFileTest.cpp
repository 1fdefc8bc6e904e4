// "ModelExplorer.xml" without a model database: the default tree from a schema the test makes,
// the stored state laid over it, what the reader refuses, and the explorer items' own rules.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QStandardItem>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerSerializerDeserializer.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace model_explorer_file_test {

using orv::ModelExplorerModel;
using orv::ModelExplorerSchema;
using File = orv::ModelExplorerSerializerDeserializer;

// Checks how the explorer tree is built from a schema, written to its XML file and read back, and
// how its items answer their roles. buildDefaultExplorerTree fills an empty model,
// saveModelExplorer writes it, and applyModelExplorerFile lays a file's state over a tree that is
// already built; loadModelExplorer starts from an empty model and falls back on the defaults. The
// helpers find rows by class name or text and hang subsets below them. This colour is the default
// handed to the builder, so a row that still shows it took no colour from a file.
const QColor kDefault(153, 51, 136, 255);

// Buildings and O'Brien in "City", Zeta in "Other", Roads among the base layers, and a table
// of tag 102 that the explorer leaves out.
ModelExplorerSchema Schema() {
    // The fields are class name, tag, display text, category, icon and tooltip. Roads names the
    // category Transport, yet no such row appears in the tree: tag 205 puts it under Base Model
    // Layers. An empty icon leaves the choice to the builder.
    return ModelExplorerSchema({
        {"Surfaces", 102, "Surfaces", "Ground", "", ""},
        {"Buildings", 208, "Buildings", "City", "", "default tip"},
        {"O'Brien", 208, "O'Brien", "City", ":/Icons/Common/house.png", ""},
        {"Roads", 205, "Roads", "Transport", "", ""},
        {"Zeta", 207, "Zeta", "Other", "", ""},
    });
}

// Looks two levels deep, at the children of the top rows, and compares the class name role, not
// the text. A feature type is therefore found whatever category holds it; subsets, one level
// further down, are not searched. Gives null when no row matches.
QStandardItem* Feature(const QStandardItemModel& model, const QString& className) {
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.item(r)->rowCount(); ++c)
            if (model.item(r)->child(c)->data(orv::MxClassNameRole).toString() == className)
                return model.item(r)->child(c);
    return nullptr;
}

// Compares the text shown on the top rows and gives the first match, or null. The item stays the
// model's.
QStandardItem* Category(const QStandardItemModel& model, const QString& name) {
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.item(r)->text() == name)
            return model.item(r);
    return nullptr;
}

// The cast is unchecked, so the child in that row has to be a subset. The parent may be a feature
// type or another subset, which is how the tests reach nested ones.
orv::SubTypeItem* Subset(QStandardItem* parent, int row) {
    return static_cast<orv::SubTypeItem*>(parent->child(row));
}

// The parent can be a feature type or a subset, since both answer the class name role that the new
// row copies. The row belongs to the parent's model once appended.
void AddSubset(QStandardItem* parent, quint64 id, const QString& name, const QString& filter,
               const QString& tag = QString()) {
    // createSubsetRow takes the tag before the filter, the reverse of this helper's own order;
    // both are strings, so a swap would compile. The colour 1, 2, 3, 4 is unlike the default,
    // which lets the reload test see that a subset's colour was stored.
    parent->appendRow(ModelExplorerModel::createSubsetRow(
        id, parent->data(orv::MxClassNameRole).toString(), name, tag, filter, QColor(1, 2, 3, 4),
        ":/Icons/Common/FeatureClass.png"));
}

// Builds the tree from the schema alone, with no file involved, then compares rows, roles, icons
// and check boxes with the five schema entries.
TEST(ModelExplorerFileTest, TheDefaultTreeGroupsSortsAndFlagsTheSchemasClasses) {
    fwtest::App();
    QStandardItemModel model;
    File::buildDefaultExplorerTree(model, Schema(), kDefault);
    EXPECT_EQ(model.columnCount(), 6);
    ASSERT_EQ(model.rowCount(), 3); // Base Model Layers, City, Other; tag 102 left out
    // The base-layer category comes first although "City" would sort after it anyway only by
    // chance of the letters; the other two follow by name.
    EXPECT_EQ(model.item(0)->text(), "Base Model Layers");
    EXPECT_EQ(model.item(1)->text(), "City");
    EXPECT_EQ(model.item(2)->text(), "Other");
    QStandardItem* base = model.item(0);
    EXPECT_TRUE(base->data(orv::MxBaseLayerRole).toBool());
    EXPECT_TRUE(base->data(orv::MxVisibleRole).toBool());
    EXPECT_EQ(base->type(), orv::MxCategoryKind);
    // The icon path is read through the item class, so the plain item pointer has to be cast
    // first.
    EXPECT_EQ(static_cast<orv::AModelExplorerItem*>(base)->iconPath(), ":/Icons/Common/folder.ico");
    QStandardItem* roads = Feature(model, "Roads");
    ASSERT_TRUE(roads);
    EXPECT_TRUE(roads->data(orv::MxBaseLayerRole).toBool());
    // The kind is answered in two ways, by type() and by the kind role, and both have to agree.
    EXPECT_EQ(roads->type(), 1001);
    EXPECT_EQ(roads->data(orv::MxKindRole).toInt(), 1001);
    // Roads has no icon in the schema and still gets one, while O'Brien further down keeps the
    // icon its entry names.
    EXPECT_EQ(static_cast<orv::AModelExplorerItem*>(roads)->iconPath(),
              ":/Icons/Common/transportation_32.png");
    QStandardItem* buildings = Feature(model, "Buildings");
    ASSERT_TRUE(buildings);
    // Three sources meet in one row: the colour comes from the builder's argument, the tooltip
    // from the schema, and the selectable flag is on by default.
    EXPECT_EQ(buildings->data(orv::MxColorRole).value<QColor>(), kDefault);
    EXPECT_EQ(buildings->data(orv::MxToolTipRole).toString(), "default tip");
    EXPECT_TRUE(buildings->data(orv::MxSelectableRole).toBool());
    EXPECT_FALSE(buildings->data(orv::MxBaseLayerRole).toBool());
    EXPECT_EQ(static_cast<orv::AModelExplorerItem*>(Feature(model, "O'Brien"))->iconPath(),
              ":/Icons/Common/house.png");
    // Check boxes: none for the layer columns of a base-layer feature type.
    const QModelIndex roadsIndex = roads->index();
    // sibling() keeps the row and its parent and changes the column, so columns 1 and 3 of the
    // Roads row are compared: no check box in the first, one in the second.
    EXPECT_FALSE(model.itemFromIndex(roadsIndex.sibling(roadsIndex.row(), 1))->isCheckable());
    EXPECT_TRUE(model.itemFromIndex(roadsIndex.sibling(roadsIndex.row(), 3))->isCheckable());
    // For column 1 the rule is turned round between categories: City, in row 1, has no check box
    // there, while the base-layer category in row 0 has one. Its feature types lack that box, so
    // the category's stands for them.
    const QModelIndex cityIndex = model.item(1)->index();
    EXPECT_FALSE(model.itemFromIndex(cityIndex.sibling(1, 1))->isCheckable());
    EXPECT_TRUE(model.itemFromIndex(model.item(0)->index().sibling(0, 1))->isCheckable());
}

// Both classes show "Same" in category "C", so the text cannot decide their order. The schema
// gives First, Second; the tree gives Second, First.
TEST(ModelExplorerFileTest, EqualDisplayTextsKeepTheReverseOfTheirSchemaOrder) {
    fwtest::App();
    QStandardItemModel model;
    File::buildDefaultExplorerTree(model,
                                   ModelExplorerSchema({{"First", 208, "Same", "C", "", ""},
                                                        {"Second", 208, "Same", "C", "", ""}}),
                                   kDefault);
    // With no base-layer class in this schema, row 0 is already category C.
    ASSERT_EQ(model.item(0)->rowCount(), 2);
    EXPECT_EQ(model.item(0)->child(0)->data(orv::MxClassNameRole).toString(), "Second");
    EXPECT_EQ(model.item(0)->child(1)->data(orv::MxClassNameRole).toString(), "First");
}

// Changes a default tree, saves it, applies the file to a fresh default tree and saves again.
// Comparing the two files byte for byte catches a value lost or reordered on the way, even one
// that no single check below names.
TEST(ModelExplorerFileTest, StoredStateSurvivesAReloadAndASecondSaveIsByteIdentical) {
    fwtest::App();
    svtest::TempDir dir("mx-file");
    const QString path = QString::fromStdString(dir.sub("ModelExplorer.xml"));
    {
        // This model ends with the block, so what the second model shows can have come from the
        // file alone.
        QStandardItemModel model;
        File::buildDefaultExplorerTree(model, Schema(), kDefault);
        // Just one flag of the category is changed; the reload then has to find visibility off and
        // LOD still on, so the two are stored apart.
        Category(model, "Base Model Layers")->setData(false, orv::MxVisibleRole);
        QStandardItem* buildings = Feature(model, "Buildings");
        buildings->setData(false, orv::MxVisibleRole);
        buildings->setData(false, orv::MxLODRole);
        buildings->setData(false, orv::MxSelectableRole);
        // The alpha of 200 differs from the opaque default, so a reader that kept just the red,
        // green and blue parts would fail.
        buildings->setData(QColor(0x12, 0x34, 0x56, 200), orv::MxColorRole);
        // The text holds the characters that XML has to escape: a greater-than sign, an ampersand
        // and a less-than sign.
        buildings->setData("height > 10 & <b>", orv::MxToolTipRole);
        buildings->setData("http://127.0.0.1/%ID%", orv::MxLinkRole);
        // Ids 3 and 1 are nested here, out of numeric order, to give the path "/3/1" after the
        // reload.
        AddSubset(buildings, 3, "Tall", "Height > 10");
        AddSubset(Subset(buildings, 0), 1, "Taller", "Height > 20");
        // The class name with a quote, and the rows after it.
        Feature(model, "O'Brien")->setData(false, orv::MxSelectableRole);
        Feature(model, "O'Brien")->setData("quote's tip", orv::MxToolTipRole);
        Feature(model, "Zeta")->setData(false, orv::MxLODRole);
        ASSERT_TRUE(File::saveModelExplorer(model, path));
    }
    const std::string first = svtest::ReadText(path.toStdString());
    // The greater-than sign is escaped twice: it becomes "&gt;" and the ampersand of that becomes
    // "&amp;", giving "&amp;gt;". The ampersand and less-than sign are escaped once. An XML parser
    // undoes one level and leaves "&gt;", so the reader has to turn that back; the tooltip check
    // after the reload depends on it.
    EXPECT_NE(first.find("height &amp;gt; 10 &amp; &lt;b&amp;gt;"), std::string::npos) << first;
    // rfind with position 0 can match at the start alone, so this asks whether the file begins
    // with the doctype and the root element.
    EXPECT_EQ(first.rfind("<!DOCTYPE ModelExplorer>\r\n<ModelExplorer version=\"1.0\">\r\n", 0), 0u)
        << first;
    EXPECT_EQ(first.find("<?xml"), std::string::npos);
    // Every line ends with CR LF.
    for (size_t at = first.find('\n'); at != std::string::npos; at = first.find('\n', at + 1))
        ASSERT_EQ(first[at - 1], '\r');

    QStandardItemModel model;
    // The reader lays state over existing rows, so the default tree has to stand before the file
    // is applied.
    File::buildDefaultExplorerTree(model, Schema(), kDefault);
    ASSERT_TRUE(File::applyModelExplorerFile(model, Schema(), path));
    EXPECT_FALSE(Category(model, "Base Model Layers")->data(orv::MxVisibleRole).toBool());
    EXPECT_TRUE(Category(model, "Base Model Layers")->data(orv::MxLODRole).toBool());
    QStandardItem* buildings = Feature(model, "Buildings");
    ASSERT_TRUE(buildings);
    EXPECT_EQ(buildings->text(), "Buildings"); // from the schema, never from the file
    EXPECT_FALSE(buildings->data(orv::MxVisibleRole).toBool());
    EXPECT_FALSE(buildings->data(orv::MxLODRole).toBool());
    EXPECT_FALSE(buildings->data(orv::MxSelectableRole).toBool());
    EXPECT_EQ(buildings->data(orv::MxColorRole).value<QColor>(), QColor(0x12, 0x34, 0x56, 200));
    EXPECT_EQ(buildings->data(orv::MxToolTipRole).toString(), "height > 10 & <b>");
    EXPECT_EQ(buildings->data(orv::MxLinkRole).toString(), "http://127.0.0.1/%ID%");
    ASSERT_EQ(buildings->rowCount(), 1);
    orv::SubTypeItem* tall = Subset(buildings, 0);
    EXPECT_EQ(tall->text(), "Tall");
    EXPECT_EQ(tall->fdoExpression(), "Height > 10");
    EXPECT_EQ(tall->data(orv::MxColorRole).value<QColor>(), QColor(1, 2, 3, 4));
    ASSERT_EQ(tall->rowCount(), 1);
    // The path joins the ids from the outermost subset inwards, here 3 and then 1.
    EXPECT_EQ(Subset(tall, 0)->subsetPath(), "/3/1");
    // A nested subset narrows its parent: both filters are put in brackets and joined with AND,
    // outermost first.
    EXPECT_EQ(Subset(tall, 0)->fdoExpressionPath(), "(Height > 10) AND (Height > 20)");
    EXPECT_FALSE(Feature(model, "O'Brien")->data(orv::MxSelectableRole).toBool());
    EXPECT_EQ(Feature(model, "O'Brien")->data(orv::MxToolTipRole).toString(), "quote's tip");
    // Zeta had just its LOD switched off, so its visibility has to come back on.
    EXPECT_FALSE(Feature(model, "Zeta")->data(orv::MxLODRole).toBool());
    EXPECT_TRUE(Feature(model, "Zeta")->data(orv::MxVisibleRole).toBool());

    // Sorting before the second save must not change the bytes, so the order in the file is the
    // order the sort on column 0 gives.
    model.sort(0);
    ASSERT_TRUE(File::saveModelExplorer(model, path));
    EXPECT_EQ(svtest::ReadText(path.toStdString()), first);
}

// Files the test writes by hand (LF line ends), each with what the reader makes of it.
// A model folder received with a link in the place of its explorer file (a cloned repository
// or a copied folder): the explorer's save writes nothing through it.
TEST(ModelExplorerFileTest, TheSaveNeverWritesThroughALinkInTheModelFolder) {
    fwtest::App();
    svtest::TempDir dir;
    // The link's target lies beside the model folder, in the same temporary folder, and its text
    // is compared at the end.
    dir.write("outside.txt", "the user's own");
    dir.mkdir("model");
    std::filesystem::create_symlink(dir.sub("outside.txt"), dir.sub("model/ModelExplorer.xml"));
    const QString path = QString::fromStdString(dir.sub("model/ModelExplorer.xml"));
    QStandardItemModel model;
    File::buildDefaultExplorerTree(model, Schema(), kDefault);
    // Capturing starts after the tree is built, so the errors looked at below come from the save
    // and the load.
    svtest::LogCapture log;
    EXPECT_FALSE(File::saveModelExplorer(model, path));
    // Loading has to leave the target alone too: its text is not an explorer file, and an
    // unreadable file is otherwise replaced by the default tree.
    File::loadModelExplorer(model, Schema(), path, kDefault);
    EXPECT_EQ(svtest::ReadText(dir.sub("outside.txt")), "the user's own");
    // The link itself must survive; replacing it with a regular file would also leave the target's
    // text unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.sub("model/ModelExplorer.xml")));
    // Asserted, not just expected, because back() on an empty list is undefined.
    ASSERT_FALSE(log.errors().empty());
    EXPECT_NE(log.errors().back().find("symbolic link"), std::string::npos) << log.errors().back();
}

// Refusal works per feature type: one incomplete element leaves that class at its defaults while
// the rest of the file still applies. The first part mixes good and bad elements in one file, the
// second tries one missing part at a time.
TEST(ModelExplorerFileTest, TheReaderRefusesOnlyWhatLacksARequiredPart) {
    fwtest::App();
    svtest::TempDir dir("mx-refuse");
    const QString path = QString::fromStdString(dir.sub("ModelExplorer.xml"));
    const std::string head = "<!DOCTYPE ModelExplorer>\n<ModelExplorer version=\"1.0\">\n";
    // The icon path and the colour with its alpha are both required in a Feature and a SubType, so
    // the cases that lack one write their elements out by hand.
    const std::string color = "<IconPath>i.png</IconPath><Color alpha=\"255\">#ff0000</Color>";
    // The class name goes into the attribute as it is, so the caller escapes it, as with
    // "O&apos;Brien".
    const auto feature = [&color](const std::string& cls, const std::string& attrs,
                                  const std::string& inner) {
        return "<Feature className=\"" + cls + "\" " + attrs + ">" + color + inner + "</Feature>";
    };
    // A SubType without PrettyPrint sinks its own feature type only; O'Brien and Zeta keep
    // theirs, Zeta's being found under a category of another name.
    dir.write(
        "ModelExplorer.xml",
        head + "<Category name=\"Anything\">" +
            feature("Buildings", "selectable=\"false\" visible=\"false\" lod=\"false\"",
                    "<SubType className=\"Buildings\" id=\"1\">" + color +
                        "<FdoExpression>A = 1</FdoExpression></SubType>") +
            feature("O&apos;Brien", "selectable=\"false\" visible=\"true\" lod=\"true\"", "") +
            "</Category><Category name=\"Other\">" +
            // no visible attribute: not visible
            feature("Zeta", "selectable=\"true\" lod=\"true\"", "") +
            "</Category><Category name=\"Base Model Layers\" lod=\"false\"/>"
            "</ModelExplorer>\n");
    QStandardItemModel model;
    File::buildDefaultExplorerTree(model, Schema(), kDefault);
    // Applying succeeds even though Buildings is refused, since the file as a whole was readable.
    ASSERT_TRUE(File::applyModelExplorerFile(model, Schema(), path));
    // The element asked for false flags and a red colour, and none of it shows: a bad subset drops
    // the whole feature type, with nothing half applied.
    EXPECT_TRUE(Feature(model, "Buildings")->data(orv::MxSelectableRole).toBool());
    EXPECT_TRUE(Feature(model, "Buildings")->data(orv::MxVisibleRole).toBool());
    EXPECT_EQ(Feature(model, "Buildings")->data(orv::MxColorRole).value<QColor>(), kDefault);
    // O'Brien stands under "Anything" in the file but under City in the tree; the class name
    // decides, not the category.
    EXPECT_FALSE(Feature(model, "O'Brien")->data(orv::MxSelectableRole).toBool());
    EXPECT_EQ(Feature(model, "O'Brien")->data(orv::MxColorRole).value<QColor>(), QColor(255, 0, 0));
    // A missing visible attribute hides a feature type, while the base-layer category without one
    // stays visible.
    EXPECT_FALSE(Feature(model, "Zeta")->data(orv::MxVisibleRole).toBool());
    // A base-layer category without visible reads as visible.
    EXPECT_TRUE(Category(model, "Base Model Layers")->data(orv::MxVisibleRole).toBool());
    EXPECT_FALSE(Category(model, "Base Model Layers")->data(orv::MxLODRole).toBool());

    // Missing parts, one at a time: each leaves the feature type at its defaults.
    const std::vector<std::string> refused = {
        "<Feature className=\"Zeta\" selectable=\"false\"><Color alpha=\"1\">#ff0000</Color>"
        "</Feature>", // no IconPath
        "<Feature className=\"Zeta\" selectable=\"false\"><IconPath>i</IconPath>"
        "<Color>#ff0000</Color></Feature>", // no alpha
        feature("Zeta", "selectable=\"false\"",
                "<SubType className=\"Zeta\" id=\"0\">" + color +
                    "<PrettyPrint>S</PrettyPrint><FdoExpression>A = 1</FdoExpression></SubType>"),
        feature("Zeta", "selectable=\"false\"",
                "<SubType className=\"Zeta\" id=\"x\">" + color +
                    "<PrettyPrint>S</PrettyPrint><FdoExpression>A = 1</FdoExpression></SubType>"),
        feature("Zeta", "selectable=\"false\"",
                "<SubType className=\"Zeta\" id=\"2\">" + color +
                    "<PrettyPrint>S</PrettyPrint></SubType>"), // no FdoExpression
    };
    // The elements ask for selectable="false", so a Zeta that is still selectable shows the
    // refusal. Ids "0" and "x" are both refused, which makes a positive number the rule for a
    // stored subset.
    for (const std::string& element : refused) {
        dir.write("ModelExplorer.xml",
                  head + "<Category name=\"X\">" + element + "</Category></ModelExplorer>");
        // A fresh model per element, so no state from an earlier one can decide the check.
        QStandardItemModel m;
        File::buildDefaultExplorerTree(m, Schema(), kDefault);
        ASSERT_TRUE(File::applyModelExplorerFile(m, Schema(), path));
        EXPECT_TRUE(Feature(m, "Zeta")->data(orv::MxSelectableRole).toBool()) << element;
    }
}

// loadModelExplorer has to end with the default tree in the model and in the file, whatever kept
// the old file from being used.
TEST(ModelExplorerFileTest, AnotherVersionOrABrokenFileIsReplacedByTheDefaultTree) {
    fwtest::App();
    svtest::TempDir dir("mx-version");
    const QString path = QString::fromStdString(dir.sub("ModelExplorer.xml"));
    const std::string stored =
        "<Category name=\"City\"><Feature className=\"Zeta\" selectable=\"false\" "
        "visible=\"true\" lod=\"true\"><IconPath>i</IconPath><Color alpha=\"9\">#000000</Color>"
        "</Feature></Category>";
    // Another version or root name is replaced without the error message; the text with no closing
    // root tag is replaced with it.
    const struct {
        std::string text;
        bool errorLogged;
    } cases[] = {
        {"<ModelExplorer version=\"2.0\">" + stored + "</ModelExplorer>", false},
        {"<Explorer version=\"1.0\">" + stored + "</Explorer>", false},
        {"<ModelExplorer version=\"1.0\">" + stored, true}, // not well-formed
    };
    for (const auto& c : cases) {
        dir.write("ModelExplorer.xml", c.text);
        svtest::LogCapture log;
        QStandardItemModel model;
        // The model is empty here: loading builds the default tree itself.
        File::loadModelExplorer(model, Schema(), path, kDefault);
        EXPECT_TRUE(Feature(model, "Zeta")->data(orv::MxSelectableRole).toBool()) << c.text;
        bool logged = false;
        for (const auto& e : log.entries())
            logged = logged ||
                     e.message.find("Can't read modelexplorer information") != std::string::npos;
        EXPECT_EQ(logged, c.errorLogged) << c.text;
        const std::string written = svtest::ReadText(path.toStdString());
        EXPECT_NE(written.find("<ModelExplorer version=\"1.0\">"), std::string::npos);
        // This is the check that proves the rewrite. The broken third text already holds the
        // version 1.0 root, but its Zeta says selectable="false".
        EXPECT_NE(written.find("className=\"Zeta\" selectable=\"true\""), std::string::npos);
    }
}

TEST(ModelExplorerFileTest, AFileNestedTooDeepIsRefusedQuicklyAndTheDefaultTreeStays) {
    fwtest::App();
    svtest::TempDir dir("mx-deep");
    const QString path = QString::fromStdString(dir.sub("ModelExplorer.xml"));
    // Stored state the reader would apply, then elements nested 50,000 deep, which overflowed
    // the stack of Qt's parser.
    std::string text = "<ModelExplorer version=\"1.0\"><Category name=\"Other\">"
                       "<Feature className=\"Zeta\" selectable=\"false\" visible=\"true\" "
                       "lod=\"true\"><IconPath>i</IconPath><Color alpha=\"9\">#000000</Color>"
                       "</Feature></Category><Category name=\"Deep\">";
    for (int i = 0; i < 50000; ++i)
        text += "<e>";
    for (int i = 0; i < 50000; ++i)
        text += "</e>";
    text += "</Category></ModelExplorer>";
    dir.write("ModelExplorer.xml", text);
    svtest::LogCapture log;
    QStandardItemModel model;
    // The steady clock is not moved by changes to the system time. The measured span covers the
    // refusal and the fallback to the default tree.
    const auto start = std::chrono::steady_clock::now();
    File::loadModelExplorer(model, Schema(), path, kDefault);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_TRUE(Feature(model, "Zeta"));
    // The Zeta element stands before the deep part and is complete, so a reader that applied rows
    // while parsing would have switched this off.
    EXPECT_TRUE(Feature(model, "Zeta")->data(orv::MxSelectableRole).toBool());
    const std::vector<std::string> errors = log.errors();
    // Two errors are expected, in this order: the depth limit with the file's path, then the
    // general message. The size is asserted because both are read by index.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "The XML document \"" + dir.sub("ModelExplorer.xml") +
                             "\" is not read: its elements nest more than 256 levels deep.");
    EXPECT_EQ(errors[1], "Can't read modelexplorer information from existing configuration");
    // The default tree replaces the file, as it does any file it cannot read.
    EXPECT_NE(svtest::ReadText(path.toStdString()).find("className=\"Zeta\" selectable=\"true\""),
              std::string::npos);
}

// The reader refuses a feature type that holds a subset with id 0. Had the save written the
// proposal subset, Zeta's own state would be lost on reload.
TEST(ModelExplorerFileTest, ProposalSubsetsAreLeftOutAndTheirFeatureTypeKeepsItsState) {
    fwtest::App();
    svtest::TempDir dir("mx-proposal");
    const QString path = QString::fromStdString(dir.sub("ModelExplorer.xml"));
    {
        QStandardItemModel model;
        File::buildDefaultExplorerTree(model, Schema(), kDefault);
        QStandardItem* zeta = Feature(model, "Zeta");
        zeta->setData(false, orv::MxSelectableRole);
        // The proposal subset has id 0 and a tag; "Mine" has id 5 and no tag, and is the one to be
        // kept.
        AddSubset(zeta, 0, "\"P1\" proposal filter", "A = 1", "P11700000000");
        AddSubset(zeta, 5, "Mine", "A = 2");
        ASSERT_TRUE(File::saveModelExplorer(model, path));
    }
    const std::string text = svtest::ReadText(path.toStdString());
    EXPECT_EQ(text.find("id=\"0\""), std::string::npos) << text;
    EXPECT_EQ(text.find("proposal"), std::string::npos) << text;
    QStandardItemModel model;
    File::buildDefaultExplorerTree(model, Schema(), kDefault);
    ASSERT_TRUE(File::applyModelExplorerFile(model, Schema(), path));
    QStandardItem* zeta = Feature(model, "Zeta");
    EXPECT_FALSE(zeta->data(orv::MxSelectableRole).toBool());
    ASSERT_EQ(zeta->rowCount(), 1);
    EXPECT_EQ(zeta->child(0)->text(), "Mine");
}

// Items are made by the model's row functions without a schema or file, to see which answers are
// stored and which are worked out from children, parent or siblings.
TEST(ModelExplorerFileTest, ItemsAnswerTheirRolesAsTheTreeHoldsThem) {
    fwtest::App();
    QStandardItemModel model;
    // All three flags are passed as false, yet the empty category answers selectable, visible and
    // LOD with true.
    QList<QStandardItem*> row = ModelExplorerModel::createCategoryRow("Empty", false, false, false);
    model.appendRow(row);
    QStandardItem* empty = row.first();
    // No children: selectable, and (without the base-layer flag) visible and LOD on.
    EXPECT_TRUE(empty->data(orv::MxSelectableRole).toBool());
    EXPECT_TRUE(empty->data(orv::MxVisibleRole).toBool());
    EXPECT_TRUE(empty->data(orv::MxLODRole).toBool());
    EXPECT_FALSE(empty->data(orv::MxHighlightRole).toBool());
    EXPECT_EQ(empty->data(orv::MxKindRole).toInt(), 1008);

    // The three flags after the colour are selectable, LOD and visible. A has on, on, off and B
    // has off, on, on.
    empty->appendRow(ModelExplorerModel::createFeatureTypeRow(false, "A", "A", kDefault, true, true,
                                                              false, "", "", ""));
    empty->appendRow(ModelExplorerModel::createFeatureTypeRow(false, "B", "B", kDefault, false,
                                                              true, true, "", "", ""));
    // A filled category is on where its children agree: selectable fails through B, visible
    // through A, and LOD holds for both.
    EXPECT_FALSE(empty->data(orv::MxSelectableRole).toBool());
    EXPECT_FALSE(empty->data(orv::MxVisibleRole).toBool());
    EXPECT_TRUE(empty->data(orv::MxLODRole).toBool());

    QStandardItem* b = empty->child(1);
    AddSubset(b, 4, "S", "X = 1");
    AddSubset(b, 9, "T", "X = 2");
    orv::SubTypeItem* s = Subset(b, 0);
    // A subset holds no such flags of its own here; selectable off and visible on are B's values.
    EXPECT_EQ(s->data(orv::MxSelectableRole).toBool(), false); // its feature type's
    EXPECT_EQ(s->data(orv::MxVisibleRole).toBool(), true);
    EXPECT_EQ(s->data(orv::MxBaseLayerRole).toBool(), false);
    EXPECT_EQ(s->data(orv::MxClassNameRole).toString(), "B");
    EXPECT_EQ(s->subsetPath(), "/4");
    EXPECT_TRUE(s->flags() & Qt::ItemIsEditable);
    AddSubset(s, 2, "U", "Y = 1");
    // The clone belongs to no model, so the pointer has to delete it.
    std::unique_ptr<QStandardItem> copy(s->clone());
    auto* c = static_cast<orv::SubTypeItem*>(copy.get());
    // The siblings have ids 4 and 9, so the copy gets 10. Its child U keeps id 2, since ids have
    // to differ just among siblings.
    EXPECT_EQ(c->subsetId(), 10u); // one above the largest of the source and its siblings
    EXPECT_EQ(c->text(), "S");
    EXPECT_EQ(c->fdoExpression(), "X = 1");
    // The copy has no parent to ask, so the class name must have been copied with it.
    EXPECT_EQ(c->data(orv::MxClassNameRole).toString(), "B");
    ASSERT_EQ(c->rowCount(), 1);
    EXPECT_EQ(Subset(c, 0)->text(), "U");
    EXPECT_EQ(Subset(c, 0)->subsetId(), 2u);
    EXPECT_EQ(c->columnCount(), 6);
}

} // namespace model_explorer_file_test
