// Colour queries while the theme refreshes and the value cache reloads on other threads (run
// under ThreadSanitizer as well).
#include "ThemeModel.h"

#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"

#include "svtest/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace theming_threads_test {

using namespace apitest;
using orv::Color4B;
using orv::ObjectInfo;

// Thread 0 refreshes both themes, thread 1 keeps reloading the value cache, and threads 2 and 3
// query colours until thread 0 is done. The readers only count bad answers, and the expectations
// run on the totals at the end.
TEST(ThemingThreadsTest, RefreshWhileColouring) {
    // The cache belongs to a process-wide factory, so entries from earlier tests are dropped
    // before the themes are built.
    orv::ThemingFactory::Instance().GetCache()->clear();
    const std::shared_ptr<orv::Database>& db = ThemeModel::Get().db();
    const std::int16_t coverages = db->GetClassID(L"Coverages");
    std::vector<std::int64_t> ids;
    {
        orv::DatabaseObject o(db, L"Coverages");
        o.querySequential(nullptr, nullptr, true);
        while (o.readNext())
            ids.push_back(o.getID());
    }
    orv::ThemingConfig c;
    c.name = L"Areas";
    c.className = L"Coverages";
    c.propertyName = L"_Area";
    c.bucketCount = 5;
    // Gives reds 10, 20, 30, 40 and 50, all opaque, so neither transparent black nor the manager's
    // half-transparent red can pass for a bucket colour.
    for (unsigned i = 0; i < 5; ++i)
        c.colorTable.emplace_back(static_cast<unsigned char>(10 * (i + 1)), 0, 0, 255);
    c.enabled = true;
    const std::vector<Color4B> palette = c.colorTable;
    auto inPalette = [&](const Color4B& color) {
        return std::find(palette.begin(), palette.end(), color) != palette.end();
    };
    auto themes = std::make_shared<orv::Themings>();
    std::vector<std::shared_ptr<orv::ThemingItem>> items;
    for (auto type : {orv::Quantile, orv::Jenks}) {
        c.type = type;
        items.push_back(orv::ThemingFactory::Instance().Create(db, c));
        // Each theme is refreshed once before the threads start, so that readers have finished
        // breaks to query from their first pass.
        ASSERT_TRUE(items.back()->refresh());
        themes->addTheme(items.back());
    }
    orv::api::HighlightingManager manager(nullptr, db, nullptr, Color4B(255, 0, 0, 127), themes);

    std::atomic<bool> done{false};
    // Atomic because both reader threads may increment them at the same time.
    std::atomic<int> uncoloured{0}, foreign{0};
    svtest::OnThreads(4, [&](int t) {
        if (t == 0) {
            for (int round = 0; round < 6; ++round) {
                for (auto& item : items) {
                    item->setOutdated();
                    item->refresh();
                }
            }
            // Set only after all twelve refreshes (six rounds of two themes); the other three
            // threads loop until they see it.
            done = true;
        } else if (t == 1) {
            while (!done)
                orv::ThemingFactory::Instance().GetCache()->reloadClass(db, -1);
        } else {
            while (!done) {
                orv::HighlightColors colors;
                // Every entry starts as transparent black, which is not in the palette, so one
                // that getColors leaves untouched counts as foreign below.
                for (std::int64_t id : ids)
                    colors[ObjectInfo(coverages, id)] = Color4B(0, 0, 0, 0);
                manager.getColors(colors);
                for (std::int64_t id : ids) {
                    // Thread 2 asks the Quantile theme (index 0) and thread 3 the Jenks theme
                    // (index 1), bypassing the manager.
                    const Color4B color =
                        items[static_cast<size_t>(t - 2)]->getColor(ObjectInfo(coverages, id));
                    if (color == Color4B(0, 0, 0, 0))
                        ++uncoloured;
                    else if (!inPalette(color))
                        ++foreign;
                }
                for (const auto& [object, color] : colors)
                    if (!inPalette(color))
                        ++foreign;
            }
        }
    });
    // Every feature has a value inside the breaks at all times: a table is never seen half
    // built.
    EXPECT_EQ(uncoloured.load(), 0);
    EXPECT_EQ(foreign.load(), 0);
}

} // namespace theming_threads_test
