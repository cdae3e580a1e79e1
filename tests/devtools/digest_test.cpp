/*
 * Checks how Digest_Compute turns the live game globals into three hashes: s_h for the folded
 * state, s_hw for its world part and s_hv for its camera part. The tests set globals, call it,
 * then rebuild the expected hash with Fnv64Fold or read the telemetry arrays that the same call
 * fills. The globals are shared by the whole process, so the fixture zeroes the scene and camera
 * before each test that needs a known start.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "data/settings_vars.h"
#include "devtools/digest.h"
#include "game/game.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "platform/input.h"
#include "world/camera.h"
#include "platform/random.h"

namespace {

// Byte-by-byte reference for Fnv64Fold. The xor must come before the multiply: that order is
// FNV-1a, and the reverse gives a different hash.
u64 FnvBytes(const std::vector<u8>& bytes) {
    u64 h = kFnvBasis;
    for (u8 b : bytes) {
        h ^= b;
        h *= kFnvPrime;
    }
    return h;
}

struct DigestEnv : ::testing::Test {
    void SetUp() override {
        memset(ListObjet, 0, sizeof ListObjet);
        NbObjets = 0;
        FollowCamera = 0;
        BetaCam = AlphaCam = GammaCam = AddBetaCam = 0;
        VueDistance = VueOffsetX = VueOffsetY = VueOffsetZ = VueCamera = 0;
        CameraZone = 0;
        CinemaMode = 0;
    }
};

}  // namespace

TEST(DigestHash, FoldsLittleEndianBytesWithFnv1a) {
    // "abcd" as the 32-bit value 0x64636261, lowest byte first.
    EXPECT_EQ(Fnv64Fold(kFnvBasis, 0x64636261u), 0xfc179f83ee0724ddull);
    EXPECT_EQ(Fnv64Fold(kFnvBasis, 0x64636261u), FnvBytes({'a', 'b', 'c', 'd'}));
    // The high and low halves are xored together, here giving 0x444444CC.
    EXPECT_EQ(Digest_To32(0x1122334455667788ull), 0x11223344u ^ 0x55667788u);
}

TEST_F(DigestEnv, EmptySceneFoldsThe381ValuesOfSet2) {
    Digest_Compute(2);
    // Telemetry carries every folded value plus the random draw count.
    EXPECT_EQ(s_teleN, 382);
    EXPECT_EQ(s_teleDropped, 0);
    u64 h = kFnvBasis;
    // Refolding the telemetry in its stored order must give s_h. Class 4, the random draw count,
    // is recorded but not folded, which leaves 381 of the 382 entries.
    for (int i = 0; i < s_teleN; i++)
        if (s_teleClass[i] != 4) h = Fnv64Fold(h, s_tele[i]);
    EXPECT_EQ(h, s_h);
    EXPECT_STREQ(s_teleName[0], "Island");
    EXPECT_STREQ(s_teleName[37], "NbLittleKeys");
    EXPECT_STREQ(s_teleName[s_teleN - 1], "var.cube");
    EXPECT_EQ(s_teleIdx[s_teleN - 1], 79);
}

TEST_F(DigestEnv, ActorsAddThirteenValuesInSet2AndNineInSet1) {
    NbObjets = 3;
    Digest_Compute(2);
    EXPECT_EQ(s_teleN, 382 + 3 * 13);
    Digest_Compute(1);
    // Set 1 has two fixed values fewer and nine per actor: 380 + 27 = 407, against 382 + 39 = 421
    // in set 2.
    EXPECT_EQ(s_teleN, 382 - 2 + 3 * 9);
    const u64 set1 = s_h;
    Digest_Compute(2);
    EXPECT_NE(set1, s_h);
}

TEST_F(DigestEnv, ViewHashIsTheTwelveCameraValues) {
    ListObjet[0].WorkFlags = 0xFFFFFFFFu;
    BetaCam = 7;
    Digest_Compute(2);
    u64 v = kFnvBasis;
    // 0x810 is what remains of the all-ones WorkFlags: only bits 4 and 11 count as view.
    for (u32 x : {0x810u, 7u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, (u32)FollowCamera, 0u, (u32)CameraZone})
        v = Fnv64Fold(v, x);
    EXPECT_EQ(v, s_hv);
}

TEST_F(DigestEnv, EachChangeMovesTheRightHashes) {
    struct Case {
        const char* what;
        void (*change)();
        bool state, world, view;
    } cases[] = {
        {"FollowCamera", [] { FollowCamera ^= 1; }, true, false, true},
        {"WorkFlags bit 4", [] { ListObjet[0].WorkFlags ^= 0x10; }, true, false, true},
        {"WorkFlags bit 11", [] { ListObjet[0].WorkFlags ^= 0x800; }, true, false, true},
        {"WorkFlags bit 0", [] { ListObjet[0].WorkFlags ^= 0x1; }, true, true, false},
        {"CinemaMode", [] { CinemaMode ^= 1; }, true, true, false},
        {"hero X", [] { ListObjet[0].Obj.X += 1; }, true, true, false},
        {"random draw", [] { Rnd_Next(); }, false, false, false},
        {"game variable", [] { ListVarGame[200] += 1; }, true, true, false},
    };
    // Changes pile up from case to case, so each one takes its own baseline before it changes
    // anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Digest_Compute(2);
        const u64 h = s_h, w = s_hw, v = s_hv;
        c.change();
        Digest_Compute(2);
        EXPECT_EQ(c.state, h != s_h);
        EXPECT_EQ(c.world, w != s_hw);
        EXPECT_EQ(c.view, v != s_hv);
    }
}

TEST_F(DigestEnv, FullActorListFitsTheTelemetryGuard) {
    NbObjets = kMaxObjets;
    Digest_Compute(2);
    // 382 + 100 * 13 for set 2; set 1 below gives 380 + 100 * 9 = 1280.
    EXPECT_EQ(s_teleN, 1682);
    Digest_Compute(1);
    EXPECT_EQ(s_teleN, 1280);
    EXPECT_EQ(s_teleDropped, 0);
}

TEST(DigestBindings, FoldsFourKeysPerAction) {
    u64 h = kFnvBasis;
    // The fold depends on order: both keyboard keys of an action, then both gamepad keys, then the
    // next action.
    for (int i = 0; i < kActionCount; i++)
        for (int k : {DefKeys[i].key1, DefKeys[i].key2, GamepadKeys[i].key1, GamepadKeys[i].key2})
            h = Fnv64Fold(h, (u32)k);
    EXPECT_EQ(Digest_Bindings(), h);
}
