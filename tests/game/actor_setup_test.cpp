// Bodies, animations and sprites of actors from hand-laid descriptions, with
// bodies and animations read through the real caches.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/hqr.h"
#include "game/game.h"
#include "render/anim.h"
#include "render/obj3d.h"
#include "tools/fixture/bodies.h"
#include "tools/fixture/hqr_writer.h"

namespace {

using Bytes = std::vector<u8>;

// Appends v low byte first, the order in which the records store their 16-bit values. Negative
// values come out as two's complement, so archive -1 becomes FF FF.
void P16(Bytes& b, int v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}

// A body record: kind 1, generic body, size, archive, box flag, box tag [, box].
Bytes BodyRec(u8 gen, s16 archive, u8 flag, u8 tag, std::vector<s16> box = {}) {
    Bytes r = {1, gen, 0};
    P16(r, archive);
    r.push_back(flag);
    r.push_back(tag);
    for (s16 v : box) P16(r, v);
    // The size counts from its own byte to the end of the record, so it can only be filled in once
    // the box is known. A record without a box has 7 bytes and size 5; one with six box words has
    // 19 bytes and size 17.
    r[2] = (u8)(r.size() - 2);
    return r;
}
// An animation record: kind 3, generic animation, size, archive, actions.
Bytes AnimRec(s16 gen, s16 archive, Bytes actions) {
    Bytes r = {3};
    P16(r, gen);
    r.push_back(0);
    P16(r, archive);
    r.insert(r.end(), actions.begin(), actions.end());
    // Here too the size byte counts itself, but it sits at index 3, behind the two-byte generic
    // number. AnimRec(0, 0, {0}) has 7 bytes and so size 4.
    r[3] = (u8)(r.size() - 3);
    return r;
}

// These are positions in the offset table that Descriptions() writes, so the order of the
// descriptions in the buffer follows them, and kDescCount also gives the table's length.
constexpr int kDescA = 0, kDescB = 1, kDescHero = 2, kDescCut = 3, kDescBlow = 4, kDescCount = 5;

// Builds the description buffer: a table of 4-byte offsets, then the descriptions one after
// another, each counted from the start of the buffer.
Bytes Descriptions() {
    std::vector<Bytes> descs(kDescCount);
    Bytes& a = descs[kDescA];
    // The animation records lie behind a record of kind 7, so they are found only if the search
    // steps over a kind it does not want by that record's size. Animation 6 is present but carries
    // archive -1, to set it apart from a number that has no record at all.
    for (const Bytes& r : {BodyRec(0, 0, 0, 0), BodyRec(2, 1, 1, 14, {-10, -20, -30, 10, 20, 30}),
                           BodyRec(3, 1, 1, 13, {-1, -1, -1, 1, 1, 1}), Bytes{7, 0, 3, 0xAA, 0xBB},
                           AnimRec(0, 0, {0}), AnimRec(5, 1, {9, 8, 0}), AnimRec(6, -1, {0})})
        a.insert(a.end(), r.begin(), r.end());
    a.push_back(255);
    Bytes& b = descs[kDescB];
    // Deliberately without body 0 and animation 0, so that the fallback to number 0 fails as well.
    for (const Bytes& r : {BodyRec(4, 1, 0, 0), AnimRec(2, 1, {0})}) b.insert(b.end(), r.begin(), r.end());
    b.push_back(255);
    Bytes& h = descs[kDescHero];
    for (int g = 0; g <= 8; g++) {
        // Archives 100 to 108 make the chosen body readable from Obj.Body. body.hqr holds only two
        // bodies, so each record brings its own box (flag 1, tag 14).
        Bytes r = BodyRec((u8)g, (s16)(100 + g), 1, 14, {0, 0, 0, 1, 1, 1});
        h.insert(h.end(), r.begin(), r.end());
    }
    h.push_back(255);
    // With the other descriptions as they are, this one starts at byte 281 and its size byte at
    // 283 points to 483, while the whole buffer has 309 bytes. Descriptions added behind it must
    // not grow the buffer past that point.
    descs[kDescCut] = {1, 0, 200};   // its size runs past the buffer
    // Animation 1 deals a blow of force 9 at its frame 0; 2 is a plain one.
    Bytes& w = descs[kDescBlow];
    for (const Bytes& r : {AnimRec(0, 0, {0}), AnimRec(1, 1, {1, 5, 0, 9}), AnimRec(2, 0, {0})})
        w.insert(w.end(), r.begin(), r.end());
    w.push_back(255);

    // The table's room is reserved first, so out.size() is already the offset of the next
    // description: with five entries the first one starts at byte 20.
    Bytes out(4 * descs.size());
    for (size_t i = 0; i < descs.size(); i++) {
        const u32 at = (u32)out.size();
        // The offset goes in before the insert, which may move the vector's storage; &out[4 * i]
        // is therefore taken afresh on each pass.
        memcpy(&out[4 * i], &at, 4);
        out.insert(out.end(), descs[i].begin(), descs[i].end());
    }
    return out;
}

// A body whose points span x -300..300, y 0..50, z -100..100.
Bytes WideBody() {
    fixture::BodyDesc d;
    fixture::BodyGroup g;
    g.points = {{-300, 0, -100}, {300, 50, 100}};
    d.groups = {g};
    return fixture::BuildBody(d);
}

Bytes TwoFrameAnim() {
    fixture::AnimDesc a;
    a.frames = {fixture::AnimFrame{}, fixture::AnimFrame{}};
    return fixture::BuildAnim(a);
}

// Box table: record i holds i * 10 + k in its box word k.
Bytes BoxTable(int records) {
    Bytes t(16 * records, 0);
    for (int i = 0; i < records; i++)
        for (int k = 0; k < 6; k++) {
            // A record is 16 bytes: 4 that stay zero, then six little-endian words. Word 5 of
            // record 99 is 995, stored as 227, 3.
            t[16 * i + 4 + 2 * k] = (u8)(i * 10 + k);
            t[16 * i + 5 + 2 * k] = (u8)((i * 10 + k) >> 8);
        }
    return t;
}

// Owns all the buffers that the engine's global pointers are aimed at during a test, so those
// pointers are valid only as long as the fixture lives.
struct ActorSetupTest : testing::Test {
    std::string dir;
    // The tables differ in length on purpose: sprite 120 has a record only in the 130-record
    // table, sprite 130 in neither, and the 3DS table ends after sprite 3.
    Bytes file3d = Descriptions(), zvRaw = BoxTable(100), zvExtra = BoxTable(130), zv3ds = BoxTable(4);
    Bytes anims3ds = Bytes(16, 0);
    // Read when the fixture is constructed, before SetUp() calls InitObjects with the test's own
    // hooks, so TearDown() can put the earlier ones back.
    ObjDataHookFn savedBody = TransFctBody, savedAnim = TransFctAnim;

    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the template has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/zarn_setup_XXXXXX";
        dir = mkdtemp(tmpl);
        std::string err;
        // The order of the entries matters: archive 0 is the cube and archive 1 the wide body, the
        // numbers used by the records in Descriptions().
        ASSERT_TRUE(fixture::WriteHqr(dir + "/body.hqr",
                                      {{fixture::BuildBody(fixture::CubeBody(0, 100, 1)), 0}, {WideBody(), 0}}, &err));
        ASSERT_TRUE(fixture::WriteHqr(dir + "/anim.hqr", {{TwoFrameAnim(), 0}, {TwoFrameAnim(), 0}}, &err));
        HQR_Bodys = HQR_Init_Ressource((dir + "/body.hqr").c_str(), 100000, 10);
        HQR_Anims = HQR_Init_Ressource((dir + "/anim.hqr").c_str(), 100000, 10);
        HQR_Set_Fixup(HQR_Anims, AnimFromLE);
        InitObjects(nullptr, 5000, GivePtrBody, GivePtrAnim);
        BufferFile3D = file3d.data();
        SizeOfBufferFile3D = (u32)file3d.size();
        PtrZvExtraRaw = zvRaw.data(), SizeOfZvExtraRaw = (u32)zvRaw.size();
        PtrZvExtra = zvExtra.data(), SizeOfZvExtra = (u32)zvExtra.size();
        PtrZvAnim3DS = zv3ds.data(), SizeOfZvAnim3DS = (u32)zv3ds.size();
        // Records are 8 bytes long, so the 16 bytes hold two, and byte 6 of record 1 is at 14.
        anims3ds[8 + 6] = 77;   // record 1 ends on sprite 77
        ListAnim3DS = anims3ds.data(), SizeOfListAnim3DS = (u32)anims3ds.size();
        // The tests change these globals and TearDown() resets only some of them, so each test
        // starts by setting them. FirstLoop has to be 0 for a change of body to be put off.
        FirstLoop = 0;
        ListVarGame[4] = 0;
        Weapon = 0;
        TabInv[4].Holding = TabInv[23].Holding = 0;
    }
    void TearDown() override {
        HQR_Free_Ressource(HQR_Bodys);
        HQR_Free_Ressource(HQR_Anims);
        HQR_Bodys = HQR_Anims = nullptr;
        TransFctBody = savedBody, TransFctAnim = savedAnim;
        // The buffers die with the fixture, so the globals must not keep pointing at them when the
        // next test begins.
        BufferFile3D = nullptr, SizeOfBufferFile3D = 0;
        PtrZvExtraRaw = PtrZvExtra = PtrZvAnim3DS = ListAnim3DS = nullptr;
        SizeOfZvExtraRaw = SizeOfZvExtra = SizeOfZvAnim3DS = SizeOfListAnim3DS = 0;
        ListVarGame[4] = 0;
        std::filesystem::remove_all(dir);
    }
    // Clears slot n and ties it to a description. The flags and File3D are set after ClearObjet so
    // that they survive it. PtrFile3D is looked up at once, so BufferFile3D must already be the
    // buffer the test wants. Calls with the same n return the same object.
    T_OBJET* Fresh(int n, int desc, u32 flags = 0) {
        T_OBJET* o = &ListObjet[n];
        ClearObjet(o);
        o->Flags = flags;
        o->File3D = desc;
        o->PtrFile3D = File3DEntry(desc);
        return o;
    }
};

TEST_F(ActorSetupTest, BodyAndBoxFromTheDescription) {
    struct Case {
        const char* name;
        int desc;
        u32 flags;
        s32 genBody;
        intptr_t body;
        int genAfter;
        s16 box[6];   // XMin XMax YMin YMax ZMin ZMax
    };
    // The wide body reaches 300 in x and 100 in z. Its usual box takes the mean of the two, 200,
    // on both axes; with flag 0x8000 it takes the smaller, 100. Height stays 0 to 50 in both
    // cases. Where no body is found, GenBody ends as 255 and the box as zeros.
    const Case cases[] = {
        {"record box", kDescA, 0, 2, 1, 2, {-10, 10, -20, 20, -30, 30}},
        {"flag without tag 14: box from the body", kDescA, 0, 3, 1, 3, {-200, 200, 0, 50, -200, 200}},
        {"box inside the body", kDescA, 0x8000, 3, 1, 3, {-100, 100, 0, 50, -100, 100}},
        {"missing body falls back to body 0", kDescA, 0, 9, 0, 9, {-100, 100, -100, 100, -100, 100}},
        {"255 is no body", kDescA, 0, 255, -1, 255, {0, 0, 0, 0, 0, 0}},
        {"neither the body nor body 0", kDescB, 0, 7, -1, 255, {0, 0, 0, 0, 0, 0}},
        {"description cut short", kDescCut, 0, 0, -1, 255, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        T_OBJET* o = Fresh(5, c.desc, c.flags);
        // Values no case expects, so that the zero box of the cases without a body has to be
        // written and is not just left over from Fresh().
        o->XMin = o->XMax = 99;
        InitBody(c.genBody, 5);
        EXPECT_EQ(o->Obj.Body, c.body) << c.name;
        EXPECT_EQ(o->GenBody, c.genAfter) << c.name;
        const s16 got[6] = {o->XMin, o->XMax, o->YMin, o->YMax, o->ZMin, o->ZMax};
        for (int k = 0; k < 6; k++) EXPECT_EQ(got[k], c.box[k]) << c.name << " box word " << k;
    }

    // A sprite actor is left alone.
    T_OBJET* s = Fresh(5, kDescA, 0x400);
    s->Obj.Body = 12;
    InitBody(2, 5);
    EXPECT_EQ(s->Obj.Body, 12);

    // A new body is taken at once only in a scene's first frame or when
    // there was none; otherwise the object engine takes NextBody later.
    T_OBJET* o = Fresh(5, kDescA);
    InitBody(0, 5);
    EXPECT_EQ(o->Obj.Body, 0);
    InitBody(2, 5);
    EXPECT_EQ(o->Obj.Body, 0);
    // Generic body 2 lies in archive 1, so the waiting NextBody is 1 while body 0 is still
    // displayed.
    EXPECT_EQ(o->Obj.NextBody, 1);
    FirstLoop = 1;
    // Goes back to body 0 first, so that the 1 checked below comes from a change made directly on
    // Obj.Body.
    InitBody(0, 5);
    InitBody(2, 5);
    EXPECT_EQ(o->Obj.Body, 1);
}

TEST_F(ActorSetupTest, HeroBodyFollowsTheOutfit) {
    struct Case {
        s16 var4;
        s16 inv4, inv23;
        u8 weapon;
        int gen;
    };
    // The hero always asks for body 1 and the state decides what he gets. With var4 at 0 he gets
    // body 0, whatever else is set. Otherwise holding item 4 picks 8 or 7 by weapon; without it,
    // weapons 11, 9 and 10 give 5, 6 and 2, weapon 23 gives 4 or 3 depending on item 23, and
    // weapon 0 leaves body 1.
    const Case cases[] = {
        {0, 1, 1, 23, 0}, {1, 1, 0, 23, 8}, {1, 1, 0, 11, 7}, {1, 0, 0, 11, 5}, {1, 0, 0, 9, 6},
        {1, 0, 0, 10, 2}, {1, 0, 1, 23, 4}, {1, 0, 0, 23, 3}, {1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        T_OBJET* h = Fresh(0, kDescHero);
        ListVarGame[4] = c.var4;
        TabInv[4].Holding = c.inv4;
        TabInv[23].Holding = c.inv23;
        Weapon = c.weapon;
        InitBody(1, 0);
        EXPECT_EQ(h->GenBody, c.gen) << "weapon " << (int)c.weapon << " var4 " << c.var4;
        EXPECT_EQ(h->Obj.Body, 100 + c.gen);
    }
    // Another actor asking for body 1 gets body 1.
    Fresh(0, kDescHero);
    ListVarGame[4] = 1;
    T_OBJET* o = Fresh(6, kDescHero);
    InitBody(1, 6);
    EXPECT_EQ(o->GenBody, 1);
}

TEST_F(ActorSetupTest, AnimationChoiceAndModes) {
    // Found, with an action list.
    T_OBJET* o = Fresh(5, kDescA);
    // All bits are set beforehand so that the check below shows exactly which ones a start clears.
    o->WorkFlags = 0xFFFFFFFF;
    EXPECT_EQ(InitAnim(5, 1, 5), 1);
    EXPECT_EQ(o->GenAnim, 5);
    EXPECT_EQ(o->Obj.Anim, 1);
    ASSERT_NE(o->PtrAnimAction, nullptr);
    EXPECT_EQ(o->PtrAnimAction[0], 9);
    EXPECT_EQ(o->FlagAnim, 1);
    // A start clears the bits of kAnimStartClearMask, then raises WF_NEW_FRAME; every other bit
    // has to survive.
    EXPECT_EQ(o->WorkFlags, ~kAnimStartClearMask | WF_NEW_FRAME);

    // Already running: nothing changes.
    o->FlagAnim = 2;
    o->NextGenAnim = 33;
    o->WorkFlags = 0;
    // Mode 0 would normally record NextGenAnim, as the table below shows. A request for the
    // animation already running returns 1 before that, so 33 stays.
    EXPECT_EQ(InitAnim(5, 0, 5), 1);
    EXPECT_EQ(o->FlagAnim, 2);
    EXPECT_EQ(o->NextGenAnim, 33);
    EXPECT_EQ(o->WorkFlags, 0u);

    // Missing, or present with archive -1: generic animation 0 instead.
    for (s32 gen : {4, 6}) {
        T_OBJET* a = Fresh(5, kDescA);
        EXPECT_EQ(InitAnim(gen, 0, 5), 1) << gen;
        EXPECT_EQ(a->GenAnim, 0) << gen;
        EXPECT_EQ(a->Obj.Anim, 0) << gen;
        // The action list {0} is empty and gives a null pointer, while {9, 8, 0} above gives a
        // pointer to its first byte, 9.
        EXPECT_EQ(a->PtrAnimAction, nullptr) << gen;
    }
    // No animation 0 either: animation -1 is asked for and GenAnim becomes 0.
    T_OBJET* b = Fresh(5, kDescB);
    b->GenAnim = 9;
    EXPECT_EQ(InitAnim(9, 1, 5), 1);
    EXPECT_EQ(b->GenAnim, 0);
    EXPECT_EQ(b->Obj.Anim, -1);

    struct Mode {
        int mode;
        u8 flagBefore;
        int actor;
        s32 result;
        u8 flagAfter;
        s16 nextGen;
    };
    // A request that is taken returns 1, a refused one 0. Flag 2 holds off modes 0, 1 and 3 but
    // not mode 2, and flag 4 holds off mode 1. Mode 3 starts with flag 0, and the unknown mode 9
    // leaves the flag as it was. A nextGen of -7 means that NextGenAnim was not written.
    const Mode modes[] = {
        {0, 0, 5, 1, 0, 5},   {0, 2, 5, 0, 2, 5},    // refused, yet NextGenAnim recorded
        {0, 0, 0, 1, 0, 0},                          // the hero always returns to 0
        {1, 2, 5, 0, 2, -7},  {2, 2, 5, 1, 2, -7}, {3, 1, 5, 1, 0, -7}, {3, 2, 5, 0, 2, -7},
        {4, 0, 5, 1, 4, -7},  {9, 3, 5, 1, 3, -7},  {1, 4, 5, 0, 4, -7},   // locked
    };
    for (const Mode& m : modes) {
        T_OBJET* a = Fresh(m.actor, kDescA);
        a->FlagAnim = m.flagBefore;
        a->NextGenAnim = -7;
        EXPECT_EQ(InitAnim(5, m.mode, m.actor), m.result) << "mode " << m.mode << " flag " << (int)m.flagBefore;
        EXPECT_EQ(a->FlagAnim, m.flagAfter) << "mode " << m.mode << " flag " << (int)m.flagBefore;
        EXPECT_EQ(a->NextGenAnim, m.nextGen) << "mode " << m.mode << " flag " << (int)m.flagBefore;
    }

    // Sprite actors have no animations.
    Fresh(5, kDescA, 0x400);
    EXPECT_EQ(InitAnim(5, 1, 5), 0);
}

// A one-shot animation that ends hands the actor back to NextGenAnim.
TEST_F(ActorSetupTest, EndOfAOneShotAnimationResumesTheNextOne) {
    struct Case {
        const char* name;
        s16 next;
        s32 anim;          // archive that plays afterwards
        u8 hitForce;       // set by the start actions
        bool hit;
    };
    // In the second case animation 7 has no record: GenAnim still becomes 7, but Obj.Anim is 0,
    // the archive of animation 0.
    const Case cases[] = {
        {"a blow dealt at frame 0 keeps its force", 1, 1, 9, true},
        {"missing: animation 0 plays under the number asked for", 7, 0, 0, false},
    };
    for (const Case& c : cases) {
        T_OBJET* o = Fresh(5, kDescBlow);
        o->Obj.X = 1000, o->Obj.Y = 512, o->Obj.Z = 2000;
        ASSERT_EQ(InitAnim(2, 1, 5), 1) << c.name;
        o->NextGenAnim = c.next;
        // Neither expected result is 4, so both the 9 and the 0 must have been written when the
        // next animation started.
        o->HitForce = 4;
        APtObj = o;
        Jumping = 1;   // the hero is in the air meanwhile
        bool ended = false;
        // The limit of 500 steps, 10000 units of TimerRefHR, keeps an animation that never ends
        // from hanging the test.
        for (int step = 0; step < 500 && !ended; step++) {
            TimerRefHR += 20;
            // Refreshed before every step, so that the old position is where the actor stood when
            // the step began.
            OldX = o->Obj.X, OldY = o->Obj.Y, OldZ = o->Obj.Z;
            GereObjAnim(5);
            ended = (o->WorkFlags & WF_ANIM_END) != 0;
        }
        ASSERT_TRUE(ended) << c.name;
        EXPECT_EQ(o->GenAnim, c.next) << c.name;
        EXPECT_EQ(o->NextGenAnim, c.next) << c.name;
        EXPECT_EQ(o->Obj.Anim, c.anim) << c.name;
        EXPECT_EQ(o->FlagAnim, 0) << c.name;
        EXPECT_EQ(o->HitForce, c.hitForce) << c.name;
        EXPECT_EQ((o->WorkFlags & WF_HIT) != 0, c.hit) << c.name;
        EXPECT_EQ(Jumping, 1) << c.name << ": another actor's animation ended the hero's jump";
    }
    Jumping = 0;
    APtObj = nullptr;
}

TEST_F(ActorSetupTest, SpriteBoxesComeFromTheirTables) {
    struct Case {
        u32 flags;
        s32 sprite;
        s16 first;   // the box words are first..first+5
    };
    // Word k of record i is i * 10 + k, so sprite 120 must give 1200 to 1205. Flag 0x40000
    // switches to the 3DS table, where sprite 4 is the first without a record.
    const Case cases[] = {
        {0x400, 5, 50}, {0x400, 99, 990}, {0x400, 120, 1200}, {0x40400, 3, 30},
        {0x400, 130, 7}, {0x40400, 4, 7},   // past the table: the box is kept
    };
    for (const Case& c : cases) {
        T_OBJET* o = Fresh(5, 0, c.flags);
        o->XMin = o->XMax = o->YMin = o->YMax = o->ZMin = o->ZMax = 7;
        InitSprite(c.sprite, 5);
        EXPECT_EQ(o->Sprite, c.sprite);
        EXPECT_EQ(o->Obj.Body, c.sprite);
        const s16 got[6] = {o->XMin, o->XMax, o->YMin, o->YMax, o->ZMin, o->ZMax};
        // A first of 7 stands for a box that was kept. It cannot be mistaken for a table value,
        // since those start at multiples of 10.
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(got[k], c.first == 7 ? 7 : c.first + k) << "sprite " << c.sprite << " word " << k;
    }
    // -1 and the sprite on display change only Sprite.
    T_OBJET* o = Fresh(5, 0, 0x400);
    o->Obj.Body = 5;
    o->XMin = 1;
    // Obj.Body is already 5, so the box is not read again: XMin stays 1 and does not become 50.
    InitSprite(5, 5);
    InitSprite(-1, 5);
    EXPECT_EQ(o->Sprite, -1);
    EXPECT_EQ(o->Obj.Body, 5);
    EXPECT_EQ(o->XMin, 1);
}

TEST_F(ActorSetupTest, StartOfAnActor) {
    // A body actor: body, animation and turn set up.
    T_OBJET* o = Fresh(5, kDescA);
    o->GenBody = 2;
    o->GenAnim = 5;
    o->Obj.Beta = 5000;
    o->OffsetLife = -1;
    StartInitObj(5);
    EXPECT_EQ(o->Obj.Body, 1);
    EXPECT_EQ(o->Obj.Anim, 1);
    // Angles wrap at 4096, so 5000 is taken as 904.
    EXPECT_EQ(o->BoundAngle.Cur, 5000 & 4095);
    EXPECT_EQ(o->BoundAngle.End, 5000 & 4095);
    EXPECT_EQ(o->OffsetLife, 0);
    EXPECT_EQ(o->OffsetTrack, -1);

    // A hitting, clipped, 3DS-animated sprite.
    T_OBJET* s = Fresh(6, 0, 0x40408);
    s->Sprite = 2;
    s->HitForce = 3;
    s->Anim3DS = 1;
    s->Info3 = 14;
    s->Obj.X = 11, s->Obj.Y = 22, s->Obj.Z = 33;
    StartInitObj(6);
    EXPECT_TRUE(s->WorkFlags & WF_HIT);
    EXPECT_EQ(s->Obj.Body, 2);
    // Flag 0x40000 takes the box from record 2 of the 3DS table, whose first word is 20.
    EXPECT_EQ(s->XMin, 20);
    EXPECT_EQ(s->Obj.StepX, 11);
    EXPECT_EQ(s->Obj.StepZ, 33);
    EXPECT_EQ(s->Anim3DSFirst, 2);
    // The last sprite comes from record 1 of ListAnim3DS, which SetUp() filled with 77. The first
    // equals the actor's own Sprite, as the table's other bytes are all zero.
    EXPECT_EQ(s->Anim3DSLast, 77);
    EXPECT_EQ(s->SpriteFrame, 14);

    // Circling actors measure themselves against their track point.
    SceneTracks[0] = {1000, 0, 1000};
    ListBrickTrack = SceneTracks;
    NbBrickTrack = 1;
    struct Circle {
        s32 x, z, dist, angle;
    };
    // The track point is at x 1000, z 1000. An actor at x 2000 is 1000 away at angle 1024, a
    // quarter of 4096; one at z 500 is 500 away at 2048, and one at z 1500 is 500 away at 0.
    const Circle circles[] = {{2000, 1000, 1000, 1024}, {1000, 500, 500, 2048}, {1000, 1500, 500, 0}};
    for (const Circle& c : circles) {
        T_OBJET* a = Fresh(7, kDescA);
        a->Move = 9;
        // Starts away from 0 so that the reset of Info2 shows.
        a->Info2 = 5;
        a->Obj.X = c.x, a->Obj.Z = c.z;
        StartInitObj(7);
        EXPECT_EQ(a->Info0, c.dist);
        EXPECT_EQ(a->Info1, c.angle);
        EXPECT_EQ(a->Info2, 0);
    }
    // A track point that does not exist leaves the parameters alone.
    T_OBJET* a = Fresh(7, kDescA);
    a->Move = 10;
    // Info3 names the track point. Only point 0 exists, as NbBrickTrack is 1, so 4 is out of range
    // and Info0 keeps its 123.
    a->Info3 = 4;
    a->Info0 = 123;
    StartInitObj(7);
    EXPECT_EQ(a->Info0, 123);

    T_OBJET* w = Fresh(8, kDescA);
    w->Move = 8;
    StartInitObj(8);
    EXPECT_TRUE(w->WorkFlags & WF_VEHICLE);
}

TEST_F(ActorSetupTest, DescriptionsOutsideTheBufferAreNotHandedOut) {
    EXPECT_EQ(File3DEntry(0), BufferFile3D + 4 * kDescCount);
    EXPECT_EQ(File3DEntry(3), BufferFile3D + *(u32*)(BufferFile3D + 12));
    EXPECT_EQ(File3DEntry(kDescCount), nullptr);
    EXPECT_EQ(File3DEntry(-1), nullptr);
    // A table of two offsets and nothing behind it: 8, which equals the buffer's size, and 65535,
    // far past it.
    Bytes bad = {8, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    BufferFile3D = bad.data();
    SizeOfBufferFile3D = (u32)bad.size();
    EXPECT_EQ(File3DEntry(0), nullptr);   // its offset is the end of the buffer
    EXPECT_EQ(File3DEntry(1), nullptr);
    // Any set-up through a missing description is harmless.
    T_OBJET* o = Fresh(5, 1);
    InitBody(0, 5);
    EXPECT_EQ(o->Obj.Body, -1);
    // As with a description that lacks animation 0, the call still returns 1 and Obj.Anim is -1,
    // so the result alone does not tell that an animation is playing.
    EXPECT_EQ(InitAnim(0, 0, 5), 1);
    EXPECT_EQ(o->Obj.Anim, -1);
}

}  // namespace
