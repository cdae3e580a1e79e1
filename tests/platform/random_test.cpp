#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/random.h"

namespace {

// The first draw of a process seeds with 1. Under ctest every test runs in a
// process of its own; when the whole binary runs at once, another test may
// have drawn already.
TEST(Random, FirstDrawOfTheProcessSeedsWithOne) {
    if (Rnd_Draws() != 0) GTEST_SKIP() << "the stream was used earlier in this process";
    EXPECT_EQ(Rnd_Next(), 1804289383);
    EXPECT_EQ(Rnd_Draws(), 311u);
    EXPECT_EQ(Rnd_LastSeed(), 1u);
}

TEST(Random, SeedOneGivesTheKnownValuesAndCounts313Draws) {
    const u32 before = Rnd_Draws();
    Rnd_Seed(1);
    EXPECT_EQ(Rnd_Next(), 1804289383);
    EXPECT_EQ(Rnd_Next(), 846930886);
    EXPECT_EQ(Rnd_Next(), 1681692777);
    EXPECT_EQ(Rnd_Draws() - before, 313u);
    EXPECT_STREQ(Rnd_StreamName(), "glibc-type3");
}

TEST(Random, MatchesTheCLibraryDrawForDraw) {
    // Includes 0 (taken as 1) and seeds at and above 2^31 (negative as 32-bit words).
    const u32 seeds[] = {0u, 1u, 2u, 42u, 12345u, 127773u, 2147483646u, 2147483647u,
                         2147483648u, 3000000000u, 0xDEADBEEFu, 0xFFFFFFFFu};
    for (u32 seed : seeds) {
        srandom(seed);
        Rnd_Seed(seed);
        EXPECT_EQ(Rnd_LastSeed(), seed ? seed : 1u);
        const u32 before = Rnd_Draws();
        int mismatches = 0;
        for (int i = 0; i < 2000; i++) {
            const long want = random();
            const int got = Rnd_Next();
            if (got != want && mismatches++ < 3) ADD_FAILURE() << "seed " << seed << " draw " << i;
            EXPECT_GE(got, 0);
        }
        EXPECT_EQ(mismatches, 0) << "seed " << seed;
        EXPECT_EQ(Rnd_Draws() - before, 2000u);
    }
}

TEST(Random, SeedZeroIsSeedOne) {
    int a[40], b[40];
    Rnd_Seed(1);
    for (int& v : a) v = Rnd_Next();
    Rnd_Seed(0);
    EXPECT_EQ(Rnd_LastSeed(), 1u);
    for (int& v : b) v = Rnd_Next();
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
}

}  // namespace
