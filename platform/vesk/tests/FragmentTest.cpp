// Fragments of a render graph: slots by name, inputs fed from outputs, no loops.

#include "Vesk/Fragment.h"

#include <gtest/gtest.h>

using Vesk::Devices::AFragment;
using Vesk::Devices::FragmentGraph;
using Vesk::Objects::AutoPtr;

// Checks connecting slots by index and refusing bad links; after a refusal the receiving input
// must read as it did before.
TEST(FragmentTest, InputsAreFedFromOutputsWithoutLoops) {
    AutoPtr<AFragment> scene(new AFragment(L"Scene"));
    EXPECT_EQ(scene->AddOutput(L"Color"), 0u);
    EXPECT_EQ(scene->AddOutput(L"Depth"), 1u);
    AutoPtr<AFragment> blend(new AFragment(L"Blend"));
    blend->AddInput(L"Source");
    blend->AddInput(L"Depth");
    blend->AddOutput(L"Result");
    EXPECT_EQ(scene->IndexOfOutput(L"Depth"), 1);
    EXPECT_EQ(scene->IndexOfOutput(L"Normal"), -1);
    EXPECT_EQ(blend->IndexOfInput(L"Depth"), 1);
    EXPECT_EQ(blend->IndexOfInput(L"Color"), -1);

    // The arguments run sender, output index, receiver, input index, so Blend's input 1 is fed
    // from Scene's output 1. The receiver holds the link, so the checks below ask blend for it.
    EXPECT_TRUE(FragmentGraph::Connect(scene.Get(), 1, blend.Get(), 1));
    EXPECT_EQ(blend->InputSource(1).sender.Get(), scene.Get());
    EXPECT_EQ(blend->InputSource(1).output, 1u);
    EXPECT_FALSE(blend->InputSource(0).sender);
    // A later connection replaces the earlier one.
    EXPECT_TRUE(FragmentGraph::Connect(scene.Get(), 0, blend.Get(), 1));
    EXPECT_EQ(blend->InputSource(1).output, 0u);

    // Out of range, null, or a loop: refused, nothing changed.
    EXPECT_FALSE(FragmentGraph::Connect(scene.Get(), 2, blend.Get(), 0));
    EXPECT_FALSE(FragmentGraph::Connect(scene.Get(), 0, blend.Get(), 2));
    EXPECT_FALSE(FragmentGraph::Connect(nullptr, 0, blend.Get(), 0));
    EXPECT_FALSE(FragmentGraph::Connect(scene.Get(), 0, nullptr, 0));
    AutoPtr<AFragment> feedback(new AFragment(L"Feedback"));
    feedback->AddInput(L"In");
    feedback->AddOutput(L"Out");
    // Feedback now depends on Blend, so a link from Feedback back into Blend would close a loop of
    // two fragments.
    ASSERT_TRUE(FragmentGraph::Connect(blend.Get(), 0, feedback.Get(), 0));
    // Input 2 was out of range in the refusals above. Adding it here leaves the loop as the reason
    // for the next two refusals.
    blend->AddInput(L"Back");
    EXPECT_FALSE(FragmentGraph::Connect(feedback.Get(), 0, blend.Get(), 2));
    EXPECT_FALSE(FragmentGraph::Connect(blend.Get(), 0, blend.Get(), 2));
    EXPECT_FALSE(blend->InputSource(2).sender);
    // Blend has three inputs, so 7 is past the end; the query answers with a source that has no
    // sender.
    EXPECT_FALSE(blend->InputSource(7).sender);
}
