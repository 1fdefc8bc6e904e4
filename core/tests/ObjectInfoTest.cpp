/*
 * Checks the identifier of a feature or of a part of one: when it is valid, which fields the
 * setters touch, and how identifiers compare and sort. Equality and order take in more than class
 * and feature number, so an object and its parent feature can differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "svcore/runtime/ObjectInfo.h"

namespace object_info_test {

using namespace orv;

TEST(ObjectInfo, Validity) {
    EXPECT_FALSE(ObjectInfo().valid());
    EXPECT_TRUE(ObjectInfo(0, 1).valid());
    // Zero is a valid class number but not a valid feature number.
    EXPECT_FALSE(ObjectInfo(3, 0).valid());
    EXPECT_FALSE(ObjectInfo(-1, 5).valid());
    EXPECT_EQ(-1, InvalidFeatureID());
    EXPECT_EQ(-1, InvalidClassID());
    EXPECT_EQ(-1, InvalidLayerID());
    EXPECT_EQ(ObjectInfo(), ObjectInfo::Undef());
    EXPECT_EQ(InvalidClassID(), ObjectInfo::Undef().classID());
    EXPECT_EQ(InvalidFeatureID(), ObjectInfo::Undef().featureID());
}

TEST(ObjectInfo, PartsAndParent) {
    ObjectInfo part(2, 7);
    part.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(1), 4);
    part.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(1));
    EXPECT_TRUE(part.isFeaturePart());
    // The parent keeps class and feature and drops both the building part and the material hint.
    EXPECT_EQ(ObjectInfo(2, 7), part.getParentFeature());
    EXPECT_EQ(ObjectInfo::ClassFeatureID(2, 7), part.classFeatureID());

    ObjectInfo hinted(2, 7);
    hinted.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(3));
    // A hint alone does not make a part, yet it counts in comparisons, so the object sorts after
    // its parent.
    EXPECT_FALSE(hinted.isFeaturePart());
    EXPECT_NE(hinted, hinted.getParentFeature());
    EXPECT_TRUE(hinted.getParentFeature() < hinted);

    part.setClassFeatureID(ObjectInfo::ClassFeatureID(9, 99));
    EXPECT_EQ(9, part.classID());
    EXPECT_EQ(99, part.featureID());
    EXPECT_EQ(4, part.facadeIndex()) << "the other fields stay";
    EXPECT_EQ(ObjectInfo(9, 99), ObjectInfo(ObjectInfo::ClassFeatureID(9, 99)));
}

TEST(ObjectInfo, Ordering) {
    ObjectInfo negFacade(0, 5);
    negFacade.setBuildingPart(ObjectInfo::WholeFeature, -2);
    std::vector<ObjectInfo> v = {ObjectInfo(0, 5), ObjectInfo(0, -1), ObjectInfo(-1, 100),
                                 negFacade, ObjectInfo(1, -7)};
    // Class decides first, then feature, so (-1, 100) leads despite its large feature number.
    // Facade index -2 puts its object before the plain (0, 5).
    std::sort(v.begin(), v.end());
    const std::vector<ObjectInfo> expected = {ObjectInfo(-1, 100), ObjectInfo(0, -1), negFacade,
                                              ObjectInfo(0, 5), ObjectInfo(1, -7)};
    EXPECT_EQ(expected, v);
    EXPECT_FALSE(ObjectInfo(0, 5) < ObjectInfo(0, 5));
}

} // namespace object_info_test
