// The tooltip page: when it applies, the classes its editors complete from, and what the
// link and tooltip editors show and write for several configurations.

#include <QSignalSpy>
#include <QStringList>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DataSources/DsToolTipWidget.h"
#include "DsPagesTown.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svframework/Widgets/LinkEdit.h"
#include "svframework/Widgets/ToolTipEdit.h"

namespace ds_tool_tip_widget_test {

using namespace apptest;

using DsToolTipWidgetTest = DsPagesTown;

// A class the vector source may target whose class type is above 200 (true) or not.
std::wstring ClassOfType(bool above) {
    std::set<std::wstring> classes;
    orv::EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(&classes);
    DsPagesTown::vector()->potentialTargetClasses(into);
    for (const std::wstring& name : classes)
        if ((DsPagesTown::db()->GetClassType(name) > 200) == above)
            return name;
    return std::wstring();
}

TEST_F(DsToolTipWidgetTest, AppliesOnlyWhenEveryClassIsOfATypeAbove200) {
    orv::DsToolTipWidget page;
    EXPECT_EQ(page.title(), "Tooltip");
    EXPECT_EQ(page.order(), 6);
    const std::wstring rich = ClassOfType(true);
    ASSERT_FALSE(rich.empty());
    ConfigList two = {vector("roads.shp"), vector("paths.shp")};
    two[0]->targetClassName = two[1]->targetClassName = rich;
    EXPECT_TRUE(page.setConfigs(two));
    EXPECT_TRUE(page.isComplete());

    // The one class once: the editors offer what that class alone gives.
    orv::ToolTipEdit alone;
    alone.setFeatureClasses(QStringList{QString::fromStdWString(rich)});
    EXPECT_FALSE(alone.attributeNames().isEmpty());
    EXPECT_EQ(page.toolTipEdit()->attributeNames(), alone.attributeNames());
    EXPECT_EQ(page.linkEdit()->attributeNames(), alone.attributeNames());

    // One configuration of a plain class, wherever it stands, and the page does not apply.
    const std::wstring plain = ClassOfType(false);
    ASSERT_FALSE(plain.empty());
    for (int i = 0; i < 2; ++i) {
        ConfigList list = {vector("roads.shp"), vector("paths.shp")};
        list[0]->targetClassName = list[1]->targetClassName = rich;
        list[i]->targetClassName = plain;
        EXPECT_FALSE(page.setConfigs(list)) << i;
    }
    ConfigList noClass = {vector()};
    noClass[0]->targetClassName.clear();
    EXPECT_FALSE(page.setConfigs(noClass));
}

TEST_F(DsToolTipWidgetTest, DifferentTemplatesShowTheMarkerAndAnEditWritesBoth) {
    orv::DsToolTipWidget page;
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    ConfigList two = {vector("roads.shp"), vector("paths.shp")};
    two[0]->targetClassName = two[1]->targetClassName = ClassOfType(true);
    two[0]->toolTip = L"<b>%Name%</b>";
    two[1]->toolTip = L"%Name%";
    two[0]->link = two[1]->link = L"http://example.org/%Name%";
    ASSERT_TRUE(page.setConfigs(two));
    orv::ToolTipEdit* tip = page.toolTipEdit();
    EXPECT_EQ(tip->toPlainText(), "<Multiple Values>");
    EXPECT_EQ(page.linkEdit()->toPlainText(), "http://example.org/%Name%");

    // Entering and leaving without typing writes nothing.
    emit tip->editingStarted();
    emit tip->editingFinished();
    EXPECT_EQ(two[0]->toolTip, L"<b>%Name%</b>");
    EXPECT_EQ(two[1]->toolTip, L"%Name%");
    EXPECT_EQ(modified.count(), 0);

    emit tip->editingStarted();
    tip->setPlainText("<i>%Name%</i>");
    emit tip->editingFinished();
    EXPECT_EQ(two[0]->toolTip, L"<i>%Name%</i>");
    EXPECT_EQ(two[1]->toolTip, L"<i>%Name%</i>");
    EXPECT_EQ(two[0]->link, L"http://example.org/%Name%");
    EXPECT_EQ(modified.count(), 1);
}

} // namespace ds_tool_tip_widget_test
