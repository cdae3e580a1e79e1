// Animations and the displayed object's interpolation engine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/hqr.h"
#include "platform/timer.h"
#include "render/anim.h"
#include "render/obj3d.h"
#include "tools/fixture/bodies.h"

namespace {

using Bytes = std::vector<u8>;
using fixture::AnimDesc;
using fixture::AnimFrame;
using fixture::AnimGroup;

// Starts each test with the clock at 10000 and an empty blend buffer of its own. The member
// initialisers run before SetUp, so they still see the engine's values, which TearDown puts back.
struct AnimTest : ::testing::Test {
    u32 savedTime = TimerRefHR;
    u8 blend[5000] = {};
    // The blend buffer in use before: the engine's own stays the one every
    // later test draws with (dropping it would leak it at the next start).
    u8 *savedStart = Lib3DBufferAnim, *savedCursor = PtrLib3DBufferAnim, *savedEnd = EndLib3DBufferAnim;
    ObjDataHookFn savedBody = TransFctBody, savedAnim = TransFctAnim;
    void SetUp() override {
        // With null hooks, the animation handed to ObjectInitAnim is the address of its data, made
        // by Ref. The Bytes must therefore outlive the object that plays them.
        InitObjects(blend, sizeof blend, nullptr, nullptr);
        TimerRefHR = 10000;
    }
    void TearDown() override {
        TimerRefHR = savedTime;
        // blend goes away with the fixture, so the three pointers must not be left pointing into
        // it.
        Lib3DBufferAnim = savedStart, PtrLib3DBufferAnim = savedCursor, EndLib3DBufferAnim = savedEnd;
        TransFctBody = savedBody, TransFctAnim = savedAnim;
    }
    static intptr_t Ref(const Bytes& b) { return reinterpret_cast<intptr_t>(b.data()); }
};

// Two key frames of group 1 turning (alpha) and group 2 moving (x).
AnimDesc TwoFrames(s16 rotA, s16 rotB, s16 moveA, s16 moveB, u16 time = 100) {
    // The count includes the master, group 0, which has its values in the frame's own fields. Each
    // frame's list therefore holds only groups 1 and 2, and these appear as Groups[0] and
    // Groups[1] in the object.
    AnimDesc d;
    d.groups = 3;
    d.frames.push_back({time, 0, 0, 0, 0, 0, 0, 0, {{0, rotA, 0, 0}, {1, moveA, 0, 0}}});
    d.frames.push_back({time, 0, 0, 0, 0, 0, 0, 0, {{0, rotB, 0, 0}, {1, moveB, 0, 0}}});
    return d;
}

TEST(AnimFormat, HandWrittenBytesMatchTheBuilder) {
    // One key frame, two groups: header, frame record, master record, group 1.
    const Bytes hand = {
        1, 0, 2, 0, 0, 0, 0, 0,                       // 1 frame, 2 groups, loop 0
        0x2C, 0x01, 0x0A, 0x00, 0xFB, 0xFF, 0x00, 0x01,  // time 300, step (10, -5, 256)
        0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,  // master: turns, alpha 512
        0x01, 0x00, 0x64, 0x00, 0x9C, 0xFF, 0x00, 0x00,  // group 1: translation (100, -100, 0)
    };
    AnimDesc d;
    d.groups = 2;
    d.frames.push_back({300, 10, -5, 256, 1, 512, 0, 0, {{1, 100, -100, 0}}});
    EXPECT_EQ(fixture::BuildAnim(d), hand);
    EXPECT_TRUE(AnimCheck(hand.data(), static_cast<u32>(hand.size()), nullptr, 0));
    // A key frame of two groups takes 8 + 2 * 8 = 24 bytes after the 8 byte header, so key frame 1
    // would start at 32, exactly the length of the bytes above.
    EXPECT_EQ(AnimFrameOffset(2, 1), 8u + 16u + 8u);
}

TEST(AnimFormat, FixupRefusesBadCounts) {
    struct Case {
        const char* name;
        void (*spoil)(Bytes&);
    };
    // Each case breaks one thing in a sound animation of 2 frames and 3 groups. Loop frame 2 is
    // the first number past frames 0 and 1. The last case sets the high byte of key frame 1's
    // time, so 100 (0x0064) becomes 0x8064, with bit 15 set.
    const Case cases[] = {
        {"no frames", [](Bytes& b) { b[0] = 0; }},
        {"31 groups", [](Bytes& b) { b[2] = 31; }},
        {"no groups", [](Bytes& b) { b[2] = 0; }},
        {"loop frame past the end", [](Bytes& b) { b[4] = 2; }},
        {"truncated", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"time 32768", [](Bytes& b) { b[AnimFrameOffset(3, 1) + 1] = 0x80; }},
    };
    const Bytes good = fixture::BuildAnim(TwoFrames(0, 100, 0, 10));
    ASSERT_TRUE(AnimCheck(good.data(), static_cast<u32>(good.size()), nullptr, 0));
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b);
        char why[96];
        EXPECT_FALSE(AnimCheck(b.data(), static_cast<u32>(b.size()), why, sizeof why)) << c.name;
        EXPECT_NE(why[0], 0) << c.name;
        // AnimPlayable is given no size, so a refusal by AnimFromLE has to show through the
        // pointer alone.
        AnimFromLE(b.data(), static_cast<u32>(b.size()));
        EXPECT_FALSE(AnimPlayable(b.data())) << c.name;
    }
    Bytes b = good;
    AnimFromLE(b.data(), static_cast<u32>(b.size()));
    EXPECT_EQ(b, good);  // a sound animation is left as it is
}

TEST_F(AnimTest, FirstAnimationSetsThePoseFromKeyFrame0) {
    const Bytes anim = fixture::BuildAnim(TwoFrames(100, 300, 10, 50));
    T_OBJ_3D o{};
    o.NextBody = 77;
    o.NextTexture = -1;
    // The first animation has no earlier pose to blend from, so key frame 0 is taken over at once
    // and the object heads for key frame 1.
    ObjectInitAnim(&o, Ref(anim));
    EXPECT_EQ(o.Body, 77);
    EXPECT_EQ(o.Texture, -1);
    EXPECT_EQ(o.Status, OBJ_STATUS_POSE_SET);
    EXPECT_EQ(o.Frame, 0);
    // Offsets count from the start of the animation. Key frame 0 follows the 8 byte header, and a
    // key frame of 3 groups takes 8 + 3 * 8 = 32 bytes, which puts the next one at 40.
    EXPECT_EQ(o.StartFrame, 8);
    EXPECT_EQ(o.NextFrame, 1);
    EXPECT_EQ(o.NextFrameOfs, 8 + 4 * 8);
    EXPECT_EQ(o.NextTime, 10100u);
    EXPECT_EQ(o.NbGroups, 3u);
    EXPECT_EQ(o.PoseNbGroups, 3u);
    EXPECT_EQ(o.Groups[0].A, 100);
    EXPECT_EQ(o.Groups[1].Type, 1);
    EXPECT_EQ(o.Groups[1].A, 10);

    // Halfway: rotation 100 -> 300 gives 200, translation 10 -> 50 gives 30.
    TimerRefHR = 10050;
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_INTERPOLATING);
    // The ratio is the elapsed part of the interval in 1/65536: 50 of 100 ms gives 32768.
    EXPECT_EQ(o.Ratio, 32768);
    // Two steps make a pose: ObjectSetInterDep works out the ratio from the clock, then
    // ObjectSetInterFrame applies it to the groups and clears the status.
    ObjectSetInterFrame(&o);
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.Groups[0].A, 200);
    EXPECT_EQ(o.Groups[1].A, 30);

    // Same millisecond: 0, unless forced.
    EXPECT_EQ(ObjectSetInterDep(&o), 0);
    o.Status = OBJ_STATUS_FORCE;
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_INTERPOLATING);

    // Re-initialising the same animation only takes over the next body.
    o.NextBody = 78;
    // The copy is taken after NextBody changes, so the checks below compare only what
    // ObjectInitAnim itself did.
    const T_OBJ_3D before = o;
    ObjectInitAnim(&o, Ref(anim));
    EXPECT_EQ(o.Body, 78);
    EXPECT_EQ(o.Anim, before.Anim);
    EXPECT_EQ(o.Status, before.Status);
    EXPECT_EQ(o.StartTime, before.StartTime);
    EXPECT_EQ(o.NextTime, before.NextTime);
    EXPECT_EQ(o.Ratio, before.Ratio);
    EXPECT_EQ(o.Groups[0].A, before.Groups[0].A);
}

TEST_F(AnimTest, KeyFramesAndLoop) {
    AnimDesc d = TwoFrames(0, 400, 0, 40);
    d.frames.push_back({100, 0, 0, 0, 0, 0, 0, 0, {{0, 800, 0, 0}, {1, 80, 0, 0}}});
    d.loopFrame = 1;
    const Bytes anim = fixture::BuildAnim(d);
    T_OBJ_3D o{};
    ObjectInitAnim(&o, Ref(anim));
    TimerRefHR = 10100;
    // At exactly NextTime the key frame counts as reached, and ObjectSetInterDep sets the groups
    // itself: the 400 below is there without a call to ObjectSetInterFrame.
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_FRAME_REACHED);
    EXPECT_EQ(o.Frame, 1);
    EXPECT_EQ(o.NextFrame, 2);
    EXPECT_EQ(o.Groups[0].A, 400);
    TimerRefHR = 10200;
    // Reaching the last key frame, 2, reports the loop at once, not when key frame 1 comes round
    // again.
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_LOOPED);
    EXPECT_EQ(o.Frame, 2);
    EXPECT_EQ(o.NextFrame, 1);  // the loop frame
    EXPECT_EQ(static_cast<u32>(o.NextFrameOfs), o.LoopFrameOfs);
    EXPECT_EQ(o.NextTime, 10300u);

    // ObjectSetFrame on the last key frame approaches key frame 0, not the loop frame.
    ObjectSetFrame(&o, 2);
    EXPECT_EQ(o.Status, OBJ_STATUS_POSE_SET);
    EXPECT_EQ(o.Frame, 2);
    EXPECT_EQ(o.NextFrame, 0);
    EXPECT_EQ(o.NextFrameOfs, 8);
    EXPECT_EQ(o.Groups[0].A, 800);
    ObjectSetFrame(&o, 3);  // past the last: ignored
    EXPECT_EQ(o.Frame, 2);

    // The clock going back moves the interval with it.
    const u32 next = o.NextTime;
    TimerRefHR = 10150;
    EXPECT_EQ(ObjectSetInterDep(&o), 0);
    // The clock fell from 10200 to 10150 and NextTime falls by the same 50, so the time left in
    // the interval stays the same.
    EXPECT_EQ(o.NextTime, next - 50);
}

TEST_F(AnimTest, OneFrameAnimationReturns7AndMovesAgain) {
    AnimDesc d;
    d.groups = 1;
    d.frames.push_back({200, 0, 0, 100, 0, 0, 0, 0, {}});
    const Bytes anim = fixture::BuildAnim(d);
    T_OBJ_3D o{};
    ObjectInitAnim(&o, Ref(anim));
    // With a single key frame the next one is key frame 0 itself, so each arrival is a loop.
    EXPECT_EQ(o.NextFrame, 0);
    EXPECT_EQ(o.NextTime, 10200u);
    TimerRefHR = 10100;
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_INTERPOLATING);
    // The step of 100 is spread over the 200 ms, so half the time gives 50. ObjectSetInterDep
    // moves the object itself; ObjectSetInterFrame is not needed for that.
    EXPECT_EQ(o.Z, 50);
    TimerRefHR = 10200;
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_LOOPED);
    EXPECT_EQ(o.Z, 100);
    EXPECT_EQ(o.NextTime, 10400u);
    TimerRefHR = 10400;
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_LOOPED);
    // Each pass adds its step to where the last one ended: 100 at 10200, 200 at 10400.
    EXPECT_EQ(o.Z, 200);
    EXPECT_EQ(o.X, 0);
}

TEST_F(AnimTest, StepsFollowTheObjectsOrientationAndTurn) {
    AnimDesc d;
    d.groups = 1;
    d.frames.push_back({100, 0, 0, 0, 0, 0, 0, 0, {}});
    d.frames.push_back({100, 0, 0, 1000, 1, 0, 1024, 0, {}});  // forward 1000, turn a quarter
    const Bytes anim = fixture::BuildAnim(d);
    T_OBJ_3D o{};
    o.Beta = 1024;
    ObjectInitAnim(&o, Ref(anim));
    TimerRefHR = 10050;
    ObjectSetInterDep(&o);
    EXPECT_EQ(o.Beta, 1024 + 512);
    // StepBeta is the part of the turn made since the last key frame. When the key frame is
    // reached the whole 1024 is in Beta and StepBeta goes back to 0.
    EXPECT_EQ(o.StepBeta, 512);
    TimerRefHR = 10100;
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_LOOPED);  // the last key frame
    EXPECT_EQ(o.Beta, 2048);
    EXPECT_EQ(o.StepBeta, 0);
    EXPECT_EQ(o.Y, 0);
    EXPECT_NE(o.X, 0);  // the step runs along the turned axes, not world z alone
}

TEST_F(AnimTest, InterpolationEdgeCases) {
    // Shorter way round: 4000 -> 100 turns forward by 196.
    // Ratio 32768: 10 -> 11 and 11 -> 10 both give 10 (rounding toward -inf).
    struct Case {
        s16 rotA, rotB, moveA, moveB;
        s32 ratio;
        s16 rot, move;
    };
    // Angles go the shorter way and wrap at 4096. 100 -> 4000 is a turn of -196; a quarter of it
    // is -49, giving 51, and the move -5 -> 5 gives -5 + 2.5, rounded down to -3. An exact half
    // turn, 0 -> 2048, goes backwards: -1024 is 3072. Equal angles are left alone, so -100 is not
    // wrapped.
    const Case cases[] = {
        {4000, 100, 10, 11, 32768, 2, 10},  {4000, 100, 11, 10, 32768, 2, 10},
        {4000, 100, 0, 0, 65536, 100, 0},   {100, 4000, -5, 5, 16384, 51, -3},
        {-100, -100, 7, 7, 30000, -100, 7}, {0, 2048, 0, 1000, 32768, 3072, 500},
    };
    for (const Case& c : cases) {
        const Bytes anim = fixture::BuildAnim(TwoFrames(c.rotA, c.rotB, c.moveA, c.moveB));
        T_OBJ_3D o{};
        ObjectInitAnim(&o, Ref(anim));
        // Ratio and status are set by hand to try ObjectSetInterFrame without the clock.
        o.Ratio = c.ratio;
        o.Status = OBJ_STATUS_INTERPOLATING;
        ObjectSetInterFrame(&o);
        EXPECT_EQ(o.Groups[0].A, c.rot) << c.rotA << "->" << c.rotB;
        EXPECT_EQ(o.Groups[1].A, c.move) << c.moveA << "->" << c.moveB;
    }
}

TEST_F(AnimTest, BlendFrom10To20Groups) {
    AnimDesc a, b;
    a.groups = 10;
    b.groups = 20;
    AnimFrame fa{100, 0, 0, 0, 0, 0, 0, 0, {}}, fb = fa;
    for (int g = 1; g < 10; g++) fa.groups.push_back({0, static_cast<s16>(10 * g), 0, 0});
    for (int g = 1; g < 20; g++) fb.groups.push_back({0, static_cast<s16>(1000 + g), 0, 0});
    // Both key frames of the first animation are equal, so its pose is 10 * g at whatever moment
    // the second one starts.
    a.frames = {fa, fa};
    b.frames = {fb};
    const Bytes animA = fixture::BuildAnim(a), animB = fixture::BuildAnim(b);
    T_OBJ_3D o{};
    ObjectInitAnim(&o, Ref(animA));
    TimerRefHR = 10040;
    ObjectSetInterDep(&o);
    ObjectSetInterFrame(&o);

    u8* copyAt = PtrLib3DBufferAnim;
    // A change of animation copies the current pose into the blend buffer and starts from that
    // copy. StartFrame then holds an address instead of an offset, and Frame is -1 until a key
    // frame of the new animation is reached.
    ObjectInitAnim(&o, Ref(animB));
    EXPECT_EQ(o.StartIsCopy, 1);
    EXPECT_EQ(o.Frame, -1);
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.StartFrame, reinterpret_cast<intptr_t>(copyAt));
    // The copy is laid out like a key frame: 16 bytes for the frame and master records, zero here,
    // then 8 for each of the other 19 groups. Its size follows the new animation's group count,
    // not the old one's.
    EXPECT_EQ(PtrLib3DBufferAnim, copyAt + 16 + 19 * 8);
    EXPECT_EQ(o.PoseNbGroups, 20u);
    EXPECT_EQ(o.NextFrame, 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(copyAt[i], 0);

    TimerRefHR = 10090;  // halfway to key frame 0 of the new animation
    EXPECT_EQ(ObjectSetInterDep(&o), OBJ_STATUS_INTERPOLATING);
    ObjectSetInterFrame(&o);
    // The blend began at 10040 and lasts the new key frame's 100 ms, so 10090 is the middle. Group
    // 1 goes from 10 to 1001 and stands at 505.
    for (int g = 1; g < 10; g++) EXPECT_EQ(o.Groups[g - 1].A, (10 * g + 1000 + g) / 2) << g;
    // The old animation had no such groups, so they start at the new animation's own angles.
    for (int g = 10; g < 20; g++) EXPECT_EQ(o.Groups[g - 1].A, 1000 + g) << g;  // no movement
}

TEST_F(AnimTest, BlendBufferIsARing) {
    AnimDesc a;
    a.groups = 30;
    a.frames.push_back({100, 0, 0, 0, 0, 0, 0, 0, {}});
    AnimDesc b = a;
    b.frames[0].time = 50;
    const Bytes animA = fixture::BuildAnim(a), animB = fixture::BuildAnim(b);
    T_OBJ_3D o{};
    ObjectInitAnim(&o, Ref(animA));
    // A pose of 30 groups takes 248 bytes, so 20 copies fit in the 5000 and 50 changes must wrap
    // at least twice.
    const u32 copy = 16 + 29 * 8;
    int wraps = 0;
    for (int i = 0; i < 50; i++) {
        u8* before = PtrLib3DBufferAnim;
        // The two animations alternate, starting with the one not playing, because setting the
        // same one again makes no copy.
        ObjectInitAnim(&o, Ref(i % 2 ? animA : animB));
        ASSERT_GE(o.StartFrame, reinterpret_cast<intptr_t>(blend));
        ASSERT_LE(o.StartFrame + copy, reinterpret_cast<intptr_t>(blend + sizeof blend));
        if (PtrLib3DBufferAnim == blend) wraps++;
        else EXPECT_EQ(PtrLib3DBufferAnim, before + copy);
    }
    EXPECT_GE(wraps, 2);
}

TEST_F(AnimTest, HooksAreAskedEachTime) {
    // These are static because a lambda that becomes a plain function pointer cannot capture
    // locals. They are set again below, so that a repeated run starts afresh.
    static Bytes s_anim;
    static int s_calls;
    s_anim = fixture::BuildAnim(TwoFrames(0, 100, 0, 10));
    s_calls = 0;
    InitObjects(blend, sizeof blend, nullptr, [](int n) -> u8* {
        s_calls++;
        return n == 5 ? s_anim.data() : nullptr;
    });
    T_OBJ_3D o{};
    ObjectInitAnim(&o, 5);
    TimerRefHR = 10030;
    ObjectSetInterDep(&o);
    ObjectSetInterFrame(&o);
    EXPECT_EQ(o.Groups[0].A, 30);
    EXPECT_GE(s_calls, 3);
    // A number the hook cannot resolve starts nothing.
    ObjectInitAnim(&o, 6);
    EXPECT_EQ(o.Anim, 5);
}

TEST(InitObjectsTest, SmallBufferRefusedAndOwnBufferFreed) {
    u8 tiny[100];
    u8 *savedStart = Lib3DBufferAnim, *savedCursor = PtrLib3DBufferAnim, *savedEnd = EndLib3DBufferAnim;
    u8* savedOwn = MallocBuffer;   // a buffer of the engine's own another test may still draw with
    // With no buffer recorded, ClearObjects can free only the one InitObjects allocates here, not
    // one still in use elsewhere.
    MallocBuffer = nullptr;
    Lib3DBufferAnim = PtrLib3DBufferAnim = EndLib3DBufferAnim = nullptr;
    // 100 bytes are fewer than the 248 a pose of 30 groups needs, so the caller's buffer is passed
    // over and one is allocated.
    InitObjects(tiny, sizeof tiny, nullptr, nullptr);
    EXPECT_NE(Lib3DBufferAnim, tiny);
    EXPECT_NE(MallocBuffer, nullptr);
    EXPECT_EQ(Lib3DBufferAnim, MallocBuffer);
    EXPECT_EQ(EndLib3DBufferAnim, Lib3DBufferAnim);  // 248 bytes: room for one copy
    ClearObjects();
    EXPECT_EQ(MallocBuffer, nullptr);
    EXPECT_EQ(Lib3DBufferAnim, nullptr);
    MallocBuffer = savedOwn;
    Lib3DBufferAnim = savedStart, PtrLib3DBufferAnim = savedCursor, EndLib3DBufferAnim = savedEnd;
}

}  // namespace
