/*
 * Checks a builder that turns a stack of 64-bit values into an ObjectInfo, and the static
 * functions that take one apart again. The depth of a push decides what its value means: first the
 * class, then the feature, then a packed value with building part, facade index and material hint.
 * A pop resets the fields of the level it leaves. GetLength and GetValue go the other way, so
 * pushing their values in level order rebuilds the object. Calls outside the three levels still
 * change the length, but log a warning.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MeshTestSupport.h"
#include "svmeshbase/ObjectInfoBuilder.h"

namespace object_info_builder_test {

using orv::ObjectInfo;
using orv::ObjectInfoBuilder;

namespace {

const std::string DepthWarning = "Unexpected object hierarchy depth: Only 3 levels supported.";
const std::string PopWarning = "unexpected pop-call at hierarchy level 0";

TEST(ObjectInfoBuilder, ThreeLevels) {
    ObjectInfoBuilder b;
    EXPECT_TRUE(b.empty());
    b.push(5);
    b.push(1234);
    // Bits 0 to 15 hold the building part, bits 16 to 31 the facade index and the bits from 32 up
    // the material hint, here 1, 2 and 3.
    b.push((3ull << 32) + (2ull << 16) + 1);
    const ObjectInfo& info = b.getResult();
    EXPECT_EQ(info.classID(), 5);
    EXPECT_EQ(info.featureID(), 1234);
    EXPECT_EQ(info.buildingPart(), 1);
    EXPECT_EQ(info.facadeIndex(), 2);
    EXPECT_EQ(info.materialHint(), 3);
    EXPECT_EQ(b.length(), 3);
    b.pop();
    EXPECT_EQ(b.getResult().buildingPart(), 0);
    EXPECT_EQ(b.getResult().facadeIndex(), 0);
    EXPECT_EQ(b.getResult().materialHint(), 0);
    EXPECT_EQ(b.getResult().featureID(), 1234);
    b.pop();
    EXPECT_EQ(b.getResult().featureID(), -1);
    EXPECT_EQ(b.getResult().classID(), 5);
    b.pop();
    EXPECT_EQ(b.getResult().classID(), -1);
    EXPECT_TRUE(b.empty());
}

TEST(ObjectInfoBuilder, ZeroPartFieldsLeaveTheIdentity) {
    ObjectInfoBuilder b;
    b.push(0xFFFF); // low 16 bits: class -1
    EXPECT_EQ(b.getResult().classID(), -1);
    b.push(uint64_t(-7));
    EXPECT_EQ(b.getResult().featureID(), -7);
    b.push(3ull << 32);
    EXPECT_EQ(b.getResult().materialHint(), 3);
    EXPECT_EQ(b.getResult().buildingPart(), 0);
    EXPECT_EQ(b.getResult().facadeIndex(), 0);
}

TEST(ObjectInfoBuilder, DepthWarnings) {
    meshtest::LogCapture log;
    ObjectInfoBuilder b;
    b.push(1);
    b.push(2);
    b.push(1);
    b.push(99);
    EXPECT_EQ(b.length(), 4);
    EXPECT_EQ(log.warnings(), (std::vector<std::string>{DepthWarning}));
    const ObjectInfo before = b.getResult();
    // The fourth push only raised the length, so its pop takes nothing from the result; the pop
    // after it is the one that clears the third level.
    b.pop();
    EXPECT_EQ(b.getResult(), before);
    b.pop();
    EXPECT_EQ(b.getResult().buildingPart(), 0);

    ObjectInfoBuilder c;
    c.pop();
    EXPECT_EQ(c.length(), -1);
    // From length -1 this push only gets back to 0, so its value belongs to no level: it is
    // dropped with the depth warning and the class stays -1.
    c.push(5);
    EXPECT_EQ(c.length(), 0);
    EXPECT_EQ(c.getResult().classID(), -1);
    EXPECT_EQ(log.warnings(), (std::vector<std::string>{DepthWarning, PopWarning, DepthWarning}));
}

TEST(ObjectInfoBuilder, ValuesAndLengths) {
    const ObjectInfo empty;
    // Class and feature count even when both are unset; the third level joins once a part or a
    // hint is set.
    EXPECT_EQ(ObjectInfoBuilder::GetLength(empty), 2);
    // The class -1 is sign-extended to 64 set bits, while a level past the last one gives 0.
    EXPECT_EQ(ObjectInfoBuilder::GetValue(empty, 0), ~0ull);
    EXPECT_EQ(ObjectInfoBuilder::GetValue(empty, 3), 0u);
    ObjectInfo info(-2, 77);
    EXPECT_EQ(ObjectInfoBuilder::GetValue(info, 0), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(ObjectInfoBuilder::GetValue(info, 1), 77u);
    info.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(4), -1);
    EXPECT_EQ(ObjectInfoBuilder::GetLength(info), 3);
    // The facade index -1 is cut to 16 bits, 0xFFFF, and placed above part 4, so its sign does not
    // spill into the hint.
    EXPECT_EQ(ObjectInfoBuilder::GetValue(info, 2), 0xFFFF0004ull);
    ObjectInfo hinted(1, 1);
    hinted.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(1));
    EXPECT_EQ(ObjectInfoBuilder::GetLength(hinted), 3);
    EXPECT_EQ(ObjectInfoBuilder::GetValue(hinted, 2), 1ull << 32);
}

TEST(ObjectInfoBuilder, RoundTrip) {
    struct Case {
        int16_t cls;
        int64_t feature;
        int16_t part, facade, hint;
    };
    // A full object, an unset one, one with extreme and negative values, and one with a hint but
    // no part.
    const std::vector<Case> cases = {
        {5, 1234, 1, 2, 3}, {-1, -1, 0, 0, 0}, {32767, INT64_MAX, -3, -4, 0}, {7, 8, 0, 0, 1}};
    for (const auto& c : cases) {
        ObjectInfo info(c.cls, c.feature);
        info.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(c.part), c.facade);
        info.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(c.hint));
        ObjectInfoBuilder b;
        for (int level = 0; level < ObjectInfoBuilder::GetLength(info); ++level)
            b.push(ObjectInfoBuilder::GetValue(info, level));
        EXPECT_EQ(b.getResult(), info) << c.cls << " " << c.feature;
    }
    // A facade index without a building part is not restored.
    ObjectInfo facadeOnly(1, 2);
    facadeOnly.setBuildingPart(ObjectInfo::WholeFeature, 5);
    // The hint ensures that there is a third level to push; it comes back although the facade
    // index does not.
    facadeOnly.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(1));
    ObjectInfoBuilder b;
    for (int level = 0; level < ObjectInfoBuilder::GetLength(facadeOnly); ++level)
        b.push(ObjectInfoBuilder::GetValue(facadeOnly, level));
    EXPECT_EQ(b.getResult().facadeIndex(), 0);
    EXPECT_EQ(b.getResult().materialHint(), 1);
}

} // namespace

} // namespace object_info_builder_test
