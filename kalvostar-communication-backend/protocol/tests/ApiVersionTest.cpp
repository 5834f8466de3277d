/*
 * Pins down version ordering and text form, which registry lookup relies on: patch 6 sorts below
 * 11, although as text "1.1.6" would come after "1.1.11".
 */
#include "core/ApiVersion.h"

#include <gtest/gtest.h>

using norvik::kalvostar::ApiVersion;

TEST(ApiVersion, OrdersNumericallyByMajorMinorPatch)
{
    const ApiVersion v1_1_6{1, 1, 6};
    const ApiVersion v1_1_11{1, 1, 11};
    const ApiVersion v1_2_0{1, 2, 0};
    const ApiVersion v0_9_14{0, 9, 14};

    EXPECT_LT(v1_1_6, v1_1_11);
    EXPECT_LT(v1_1_11, v1_2_0);
    EXPECT_LT(v0_9_14, v1_1_6);
    // The minor number decides before the patch, however large the patch is.
    EXPECT_LT((ApiVersion{1, 0, 65535}), (ApiVersion{1, 1, 0})) << "fields compare as unsigned";
    EXPECT_EQ(v1_1_11, (ApiVersion{1, 1, 11}));
}

TEST(ApiVersion, PrintsDottedDecimals)
{
    EXPECT_EQ((ApiVersion{1, 0, 14}).toString(), "1.0.14");
    EXPECT_EQ((ApiVersion{0, 0, 0}).toString(), "0.0.0");
    EXPECT_EQ((ApiVersion{65535, 10, 7}).toString(), "65535.10.7");
}
