/*
 * Pins the shared string constants, string lists and menu style sheet to their exact or required
 * contents, so that a changed text fails here before it breaks whatever relies on it. The
 * accessors are called directly, with no setup.
 */
#include "svframework/SharedTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace shared_texts_test {

namespace {

using orv::SharedTexts;

// The texts stand as other components and stored settings expect them, with no application
// object (they are made when the library is loaded).
TEST(SharedTexts, SingleTextsHoldTheirValues) {
    const struct {
        const char* name;
        // Holds each accessor as a callable that returns a reference, so the table stores the
        // functions and the text is fetched only inside the loop.
        std::function<const QString&()> text;
        const char* expected;
    } cases[] = {
        {"highlight span start", SharedTexts::HighlightSpanStart,
         "<span style=\"background-color:%1;\">"},
        {"highlight span end", SharedTexts::HighlightSpanEnd, "</span>"},
        {"model thumbnail", SharedTexts::ModelThumbnail, "Thumbnail.png"},
        {"base-layer label", SharedTexts::BaseLayerLabel, "Base Model Layers"},
        {"empty-value label", SharedTexts::EmptyValueLabel, "<empty>"},
        {"video codec", SharedTexts::VideoCodec, "Windows Media Video 9"},
        {"FBX extension", SharedTexts::FbxExtension, ".fbx"},
        {"content MIME type", SharedTexts::ContentMimeType, "application/x-grovelet-content-id"},
        {"new library", SharedTexts::NewLibraryName, "Library"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text().toStdString(), c.expected) << c.name;
    // The start of the span is a template: arg() puts the colour in place of %1.
    EXPECT_EQ(SharedTexts::HighlightSpanStart().arg("#3399ff").toStdString(),
              "<span style=\"background-color:#3399ff;\">");
}

// List equality covers length and order as well as the texts, so an entry that is added, moved or
// dropped fails the test.
TEST(SharedTexts, ListsHoldTheirValuesInOrder) {
    EXPECT_EQ(
        SharedTexts::CrashReportKeys(),
        (QStringList{"Fallo/Vindrel", "Fallo/SessionStartCount", "Fallo/SessionCleanCloseCount",
                     "Fallo/CrashCount", "Fallo/Uptime", "Fallo/CalUptime"}));
    EXPECT_EQ(SharedTexts::ProgressIcons(),
              (QStringList{":/Icons/Common/Cancel_16.png", ":/Icons/Common/Stop_16.png",
                           ":/Icons/Common/Show.png", ":/Icons/Common/Hide.png"}));
    EXPECT_EQ(SharedTexts::ContentFilters(),
              (QStringList{"All", "Styles", "Textures", "Colors", "Models", "Favorites",
                           "In-Use in Model"}));
    EXPECT_EQ(SharedTexts::QuickSearchModes(),
              (QStringList{"Literal", "Wildcard", "Regular Expression"}));
}

// Searches for the needed parts separately, so rules may be added or reordered without failing the
// test. Spacing inside a part still has to match exactly, and each missing part is named in the
// output.
TEST(SharedTexts, TheMenuStyleSheetNamesWhatMenusNeed) {
    const std::string sheet = SharedTexts::MenuStyleSheet().toStdString();
    for (const char* part :
         {"QMenu::item {", "border-radius: 3px", "padding: 5px 30px 5px 20px", "margin: 0px",
          "1px solid transparent", "QMenu::item:checked { border-color: palette(highlight); }",
          "QMenu::item:checked:selected", "stop: 0 palette(light)", "stop: 1 #A9D3E7",
          "x2: 0, y2: 1"})
        EXPECT_NE(sheet.find(part), std::string::npos) << part;
}

} // namespace

} // namespace shared_texts_test
