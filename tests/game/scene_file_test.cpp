// Scene entries decoded into the scene's tables: hand-laid bytes checked field
// by field, the per-type zone fix-ups, the turning-rate rule, and damaged
// entries that must be refused whole.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "game/game.h"
#include "game/scene_file.h"

namespace {

using Bytes = std::vector<u8>;

void P8(Bytes& b, int v) { b.push_back((u8)v); }
void P16(Bytes& b, int v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}
void P32(Bytes& b, s64 v) {
    for (int i = 0; i < 4; i++) b.push_back((u8)((u64)v >> (8 * i)));
}

// Where each section of a hand-laid entry starts, for truncation.
struct Layout {
    Bytes b;
    std::vector<std::pair<std::string, size_t>> sections;
    size_t actor1Life = 0, actor2Life = 0;   // where their life programs start
    void Mark(const char* name) { sections.push_back({name, b.size()}); }
};

// One actor record, 36 bytes plus 6 with flag 0x40000, then armour, life and
// the two programs. Returns where its life program starts.
size_t Actor(Layout& l, u32 flags, s16 file3d, u8 genBody, s16 genAnim, s16 sprite, s16 x, s16 y, s16 z, u8 hit,
           u16 options, s16 beta, s16 rot, u8 move, s16 i0, s16 i1, s16 i2, s16 i3, s16 bonus, u8 dial,
           u8 armure, u8 life, const Bytes& track, const Bytes& lifePrg) {
    Bytes& b = l.b;
    const size_t rec = b.size();
    P32(b, flags);       // 0
    P16(b, file3d);      // 4
    P8(b, genBody);      // 6
    P16(b, genAnim);     // 7
    P16(b, sprite);      // 9
    P16(b, x);           // 11
    P16(b, y);
    P16(b, z);
    P8(b, hit);          // 17
    P16(b, options);     // 18
    P16(b, beta);        // 20
    P16(b, rot);         // 22
    P8(b, move);         // 24
    P16(b, i0);          // 25
    P16(b, i1);
    P16(b, i2);
    P16(b, i3);
    P16(b, bonus);       // 33
    P8(b, dial);         // 35
    EXPECT_EQ(b.size() - rec, 36u);
    if (flags & 0x40000) {
        P32(b, 7);       // Anim3DS
        P16(b, 15);      // SpriteFrame and Info3
    }
    P8(b, armure);
    P8(b, life);
    P16(b, (int)track.size());
    b.insert(b.end(), track.begin(), track.end());
    P16(b, (int)lifePrg.size());
    const size_t at = b.size();
    b.insert(b.end(), lifePrg.begin(), lifePrg.end());
    return at;
}

struct Counts {
    int actors = 3;
    int zones = 2;
    int tracks = 2;
    std::vector<std::pair<s16, s16>> patches;   // size, offset (absolute); empty: one in the guard's life
};

Counts WithActors(int n) {
    Counts c;
    c.actors = n;
    return c;
}

// Scene of the hero, a body actor and a 3DS sprite actor, two zones, two
// track points and patches, laid out by hand from the format's tables.
Layout HandScene(const Counts& c = {}) {
    Layout l;
    Bytes& b = l.b;
    l.Mark("header");
    b.assign(64, 0);
    b[0] = 2;                 // island
    b[1] = 5;                 // map X
    b[2] = 6;                 // map Y
    b[3] = 1;                 // shadow level
    b[4] = 1;                 // labyrinth
    b[5] = 0;                 // interior
    b[6] = 0xEE;              // not read
    b[7] = 0x2C, b[8] = 0x01;                 // AlphaLight 300
    b[9] = 0xF4, b[10] = 0x01;                // BetaLight 500
    for (int s = 0; s < 4; s++)
        for (int k = 0; k < 5; k++) {
            const int v = s * 100 + k + 1;     // sample s, field k
            b[11 + 10 * s + 2 * k] = (u8)v;
            b[12 + 10 * s + 2 * k] = (u8)(v >> 8);
        }
    b[51] = 10, b[52] = 0;    // SecondMin
    b[53] = 20, b[54] = 0;    // SecondEcart
    b[55] = 7;                // jingle
    b[56] = 0x00, b[57] = 0x0C;               // start X 3072
    b[58] = 0x00, b[59] = 0x01;               // start Y 256
    b[60] = 0x00, b[61] = 0xF8;               // start Z -2048
    b[62] = 2, b[63] = 0;     // hero track size
    l.Mark("the hero's track program");
    b.insert(b.end(), {9, 0});
    l.Mark("the hero's life program");
    P16(b, 3);
    b.insert(b.end(), {1, 1, 0});
    l.Mark("the actor count");
    P16(b, c.actors);
    l.Mark("actor 1");
    l.actor1Life = Actor(l, 0x807, 1, 0, 1, 0, 100, 200, -300, 4, 0x31, 1024, 4, 3, 1, 2, 3, 4, 5, 6, 7, 50, Bytes{9, 1, 0},
          Bytes{0x0C, 0x03, 0x00, 0x00, 0x08, 0x00, 0x00});
    l.Mark("actor 2");
    l.actor2Life = Actor(l, 0x40400, 99, 0, 0, 120, 10, 20, 30, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 255, Bytes{}, Bytes{0});
    l.Mark("the checksum");
    P32(b, 0xCAFEF00D);
    l.Mark("the zones");
    P16(b, c.zones);
    for (int z = 0; z < c.zones; z++) {
        for (int k = 0; k < 6; k++) P32(b, z * 1000 + k);    // corners
        for (int k = 0; k < 7; k++) P32(b, k == 5 || k == 6 ? 1 : 10 + k);   // Info0..6
        P32(b, 0x9);          // init_on and forced
        P16(b, z == 0 ? 0 : 5);
        P16(b, -2 - z);
    }
    l.Mark("the track points");
    P16(b, c.tracks);
    for (int t = 0; t < c.tracks; t++) {
        P32(b, 512 * t);
        P32(b, -256);
        P32(b, 70000 + t);
    }
    l.Mark("the patches");
    std::vector<std::pair<s16, s16>> patches = c.patches;
    if (patches.empty()) patches = {{1, (s16)l.actor1Life}, {2, (s16)(l.actor1Life + 2)}};
    P32(b, (s64)patches.size());
    for (auto [size, off] : patches) {
        P16(b, size);
        P16(b, off);
    }
    return l;
}

struct SceneTest : testing::Test {
    void SetUp() override {
        FlagLoadGame = 1;     // no descriptions needed
        NbObjets = 42;
        NbZones = 0;
    }
    void TearDown() override { FlagLoadGame = 0; }
};

TEST_F(SceneTest, EveryFieldLandsWhereTheLayoutPutsIt) {
    Layout l = HandScene();
    TabArrow[2].Planet = 9;
    char why[128];
    ASSERT_TRUE(DecodeScene(17, l.b.data(), (u32)l.b.size(), nullptr, why, sizeof why)) << why;
    u8* d = l.b.data();

    EXPECT_EQ(Island, 2);
    EXPECT_EQ(Planet, 9);
    EXPECT_EQ(CurrentCubeX, 5);
    EXPECT_EQ(CurrentCubeY, 6);
    EXPECT_EQ(ShadowLevel, 1);
    EXPECT_EQ(ModeLabyrinthe, 1);
    EXPECT_EQ(CubeMode, 0);
    EXPECT_EQ(NewCube, 17);
    EXPECT_EQ(AlphaLight, 300);
    EXPECT_EQ(BetaLight, 500);
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(SampleAmbiance[s], s * 100 + 1);
        EXPECT_EQ(SampleRepeat[s], s * 100 + 2);
        EXPECT_EQ(SampleRnd[s], s * 100 + 3);
        EXPECT_EQ(SampleFreq[s], s * 100 + 4);
        EXPECT_EQ(SampleVol[s], s * 100 + 5);
    }
    EXPECT_EQ(SecondMin, 10);
    EXPECT_EQ(SecondEcart, 20);
    EXPECT_EQ(CubeJingle, 7);
    EXPECT_EQ(CubeStartX, 3072);
    EXPECT_EQ(CubeStartY, 256);
    EXPECT_EQ(CubeStartZ, -2048);
    EXPECT_EQ(ListObjet[0].PtrTrack, d + 64);
    EXPECT_EQ(ListObjet[0].PtrLife, d + 68);
    EXPECT_EQ(NbObjets, 3);

    const T_OBJET& a = ListObjet[1];
    EXPECT_EQ(a.Flags, 0x807u);
    EXPECT_EQ(a.File3D, 1);
    EXPECT_EQ(a.PtrFile3D, nullptr);   // a game load sets descriptions up later
    EXPECT_EQ(a.GenBody, 0);
    EXPECT_EQ(a.GenAnim, 1);
    EXPECT_EQ(a.Sprite, 0);
    EXPECT_EQ(a.Obj.X, 100);
    EXPECT_EQ(a.Obj.Y, 200);
    EXPECT_EQ(a.Obj.Z, -300);
    EXPECT_EQ(a.OldX, 100);
    EXPECT_EQ(a.OldY, 200);
    EXPECT_EQ(a.OldZ, -300);
    EXPECT_EQ(a.HitForce, 4);
    EXPECT_EQ(a.OptionFlags, 0x30);     // bit 0 cleared
    EXPECT_EQ(a.Obj.Beta, 1024);
    EXPECT_EQ(a.SRot, 51200 / 4);
    EXPECT_EQ(a.Move, 3);
    EXPECT_EQ(a.Info0, 1);
    EXPECT_EQ(a.Info1, 2);
    EXPECT_EQ(a.Info2, 3);
    EXPECT_EQ(a.Info3, 4);
    EXPECT_EQ(a.NbBonus, 5);
    EXPECT_EQ(a.DialColor, 6);
    EXPECT_EQ(a.Armure, 7);
    EXPECT_EQ(a.Life, 50);
    const size_t rec1 = 64 + 2 + 2 + 3 + 2;
    EXPECT_EQ(a.PtrTrack, d + rec1 + 38 + 2);
    EXPECT_EQ(a.PtrLife, d + rec1 + 38 + 2 + 3 + 2);
    // The empty values of a fresh record.
    EXPECT_EQ(a.ObjCol, -1);
    EXPECT_EQ(a.HitBy, 255);
    EXPECT_EQ(a.CarryBy, -1);
    EXPECT_EQ(a.ZoneSce, -1);
    EXPECT_EQ(a.OffsetTrack, -1);
    EXPECT_EQ(a.Obj.Body, -1);
    EXPECT_EQ(a.Obj.Anim, -1);
    EXPECT_EQ(a.SpeakGenAnim, 28);
    EXPECT_EQ(a.BoundAngle.Acc, 500);

    const T_OBJET& s = ListObjet[2];
    EXPECT_EQ(s.Flags, 0x40400u);
    EXPECT_EQ(s.File3D, 0);            // ignored for a sprite actor
    EXPECT_EQ(s.Sprite, 120);
    EXPECT_EQ(s.SRot, 2);              // a sprite keeps its raw rate
    EXPECT_EQ(s.Anim3DS, 7);
    EXPECT_EQ(s.SpriteFrame, 15);
    EXPECT_EQ(s.Info3, 15);
    EXPECT_EQ(s.Life, 255);
    EXPECT_EQ(s.PtrLife, d + l.actor2Life);

    EXPECT_EQ(Checksum, 0xCAFEF00Du);
    ASSERT_EQ(NbZones, 2);
    EXPECT_EQ(ListZone, SceneZones);
    const T_ZONE& z1 = SceneZones[1];
    EXPECT_EQ(z1.XMin, 1000);
    EXPECT_EQ(z1.YMin, 1001);
    EXPECT_EQ(z1.ZMin, 1002);
    EXPECT_EQ(z1.XMax, 1003);
    EXPECT_EQ(z1.YMax, 1004);
    EXPECT_EQ(z1.ZMax, 1005);
    EXPECT_EQ(z1.Info0, 10);
    EXPECT_EQ(z1.Info4, 14);
    EXPECT_EQ(z1.Flags, 0x9u);         // a message zone keeps its flags
    EXPECT_EQ(z1.Type, 5);
    EXPECT_EQ(z1.Num, -3);
    ASSERT_EQ(NbBrickTrack, 2);
    EXPECT_EQ(ListBrickTrack[1].X, 512);
    EXPECT_EQ(ListBrickTrack[1].Y, -256);
    EXPECT_EQ(ListBrickTrack[1].Z, 70001);
    ASSERT_EQ(NbPatches, 2);
    EXPECT_EQ(ListPatches[1].Size, 2);
    EXPECT_EQ(ListPatches[1].Offset, (s16)(l.actor1Life + 2));
    EXPECT_EQ(PtrSce, d + l.b.size());
}

TEST_F(SceneTest, ZoneFixUpsByType) {
    struct Case {
        u16 type;
        s32 info[7];
        u32 flags;
        s32 want[7];
        u32 wantFlags;
    };
    const Case cases[] = {
        // Exit: Info5/Info6 bit 1 from bit 0; flags bit 1 from bit 0, bit 2 cleared.
        {0, {0, 0, 0, 0, 0, 1, 2}, 0x5, {0, 0, 0, 0, 0, 3, 0}, 0x3},
        {1, {1, 2, 3, 4, 5, 6, 7}, 0x6, {1, 2, 3, 4, 5, 6, 7}, 0x0},
        {3, {4, 9, 1, 0, 0, 0, 0}, 0x0, {4, 0, 1, 0, 0, 0, 0}, 0x0},
        {4, {16, 5, 1, 0, 0, 0, 0}, 0x0, {16, 5, 0, 0, 0, 0, 0}, 0x0},
        {6, {1, 0, 0, 0, 0, 0, 0}, 0x1, {1, 1, 0, 0, 0, 0, 0}, 0x1},
        {8, {0, 30, 5, 999, 0, 0, 0}, 0x0, {0, 30, 5, 0, 0, 0, 0}, 0x0},
        {9, {3, 1, 0, 0, 0, 0, 0}, 0x0, {3, 3, 0, 0, 0, 0, 0}, 0x0},
        {2, {1, 2, 3, 4, 5, 6, 7}, 0x7, {1, 2, 3, 4, 5, 6, 7}, 0x7},
    };
    Layout l = HandScene(Counts{3, 0, 0, {}});
    // Replace the (empty) zone section: rebuild from its mark with the cases.
    size_t zonesAt = 0;
    for (auto& [name, at] : l.sections)
        if (name == "the zones") zonesAt = at;
    Bytes tail(l.b.begin() + (long)zonesAt + 2, l.b.end());
    l.b.resize(zonesAt);
    P16(l.b, (int)std::size(cases));
    for (const Case& c : cases) {
        for (int k = 0; k < 6; k++) P32(l.b, 0);
        for (s32 v : c.info) P32(l.b, v);
        P32(l.b, c.flags);
        P16(l.b, c.type);
        P16(l.b, 0);
    }
    l.b.insert(l.b.end(), tail.begin(), tail.end());
    // The patch offsets do not move: they lie before the zones.
    char why[128];
    ASSERT_TRUE(DecodeScene(0, l.b.data(), (u32)l.b.size(), nullptr, why, sizeof why)) << why;
    ASSERT_EQ(NbZones, (s32)std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const T_ZONE& z = SceneZones[i];
        const s32 got[7] = {z.Info0, z.Info1, z.Info2, z.Info3, z.Info4, z.Info5, z.Info6};
        for (int k = 0; k < 7; k++) EXPECT_EQ(got[k], cases[i].want[k]) << "type " << cases[i].type << " Info" << k;
        EXPECT_EQ(z.Flags, cases[i].wantFlags) << "type " << cases[i].type;
    }
}

TEST_F(SceneTest, TurningRate) {
    struct Case {
        s16 rate;
        u8 move;
        u32 flags;
        s16 want;
    };
    const Case cases[] = {
        {0, 3, 0, 0}, {1, 3, 0, 25600}, {2, 3, 0, 25600}, {4, 3, 0, 12800}, {-4, 3, 0, -12800},
        {7, 8, 0, 7},        // a wagon keeps its raw rate
        {7, 3, 0x400, 7},    // so does a sprite
        {3, 3, 0, 17066},
    };
    for (const Case& c : cases) {
        Layout l;
        l.b.assign(64, 0);
        P16(l.b, 0);   // hero life (the hero track size at 62 is 0)
        P16(l.b, 2);
        Actor(l, c.flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.rate, c.move, 0, 0, 0, 0, 0, 0, 0, 0, Bytes{}, Bytes{});
        P32(l.b, 0);
        P16(l.b, 0);
        P16(l.b, 0);
        P32(l.b, 0);
        char why[128];
        ASSERT_TRUE(DecodeScene(0, l.b.data(), (u32)l.b.size(), nullptr, why, sizeof why)) << why;
        EXPECT_EQ(ListObjet[1].SRot, c.want) << "rate " << c.rate << " move " << (int)c.move;
    }
}

TEST_F(SceneTest, OversizedCountsKeepWhatTheTablesHold) {
    // 300 zones and 260 track points: the first 255 of each are kept, the
    // rest skipped, and the patches after them are still found.
    Layout l = HandScene(Counts{3, 300, 260, {}});
    char why[128];
    ASSERT_TRUE(DecodeScene(0, l.b.data(), (u32)l.b.size(), nullptr, why, sizeof why)) << why;
    EXPECT_EQ(NbZones, 255);
    EXPECT_EQ(SceneZones[254].XMin, 254000);
    EXPECT_EQ(NbBrickTrack, 255);
    EXPECT_EQ(SceneTracks[254].Z, 70254);
    EXPECT_EQ(NbPatches, 2);
}

// A count of 0 or 1 names no scene actor: the checksum follows the count, the
// hero's programs are set, he stays the one actor and the next slot is left
// as it was.
TEST_F(SceneTest, NoneOrOneActorGivesNoSceneActorsButTheHerosPrograms) {
    for (int count : {0, 1}) {
        SCOPED_TRACE(count);
        Layout l = HandScene(Counts{count, 0, 0, {{1, 64}}});
        ListObjet[0].PtrTrack = ListObjet[0].PtrLife = nullptr;
        ListObjet[1].Life = 77;
        size_t countAt = 0, checksumAt = 0;
        for (auto& [name, at] : l.sections) {
            if (name == "the actor count") countAt = at;
            if (name == "the checksum") checksumAt = at;
        }
        l.b.erase(l.b.begin() + (long)countAt + 2, l.b.begin() + (long)checksumAt);
        char why[128] = "";
        ASSERT_TRUE(DecodeScene(0, l.b.data(), (u32)l.b.size(), nullptr, why, sizeof why)) << why;
        EXPECT_EQ(NbObjets, 1);
        EXPECT_EQ(ListObjet[0].PtrTrack, l.b.data() + 64);
        EXPECT_EQ(ListObjet[0].PtrLife, l.b.data() + 68);
        EXPECT_EQ(ListObjet[1].Life, 77);   // untouched
        EXPECT_EQ(Checksum, 0xCAFEF00Du);
        EXPECT_EQ(NbPatches, 1);
    }
}

TEST_F(SceneTest, DamagedEntriesAreRefusedWhole) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string why;
    };
    std::vector<Case> cases;
    const Layout good = HandScene();
    for (auto& [name, at] : good.sections) {
        // Cut inside each section (one byte into it, or just before it ends).
        cases.push_back({"cut in " + name, Bytes(good.b.begin(), good.b.begin() + (long)at + 1), "truncated in"});
    }
    cases.push_back({"cut before the last patch byte", Bytes(good.b.begin(), good.b.end() - 1), "truncated in the patches"});
    cases.push_back({"101 actors", HandScene(WithActors(101)).b, "101 actors"});
    cases.push_back({"negative actor count", HandScene(WithActors(-1)).b, "-1 actors"});
    cases.push_back({"patch past the program", HandScene(Counts{3, 2, 2, {{2, (s16)good.actor2Life}}}).b, "patch 0"});
    cases.push_back({"patch in the header", HandScene(Counts{3, 2, 2, {{1, 0}, {1, 5}}}).b, "patch 0"});
    cases.push_back({"patch across two programs", HandScene(Counts{3, 2, 2, {{4, 66}}}).b, "patch 0"});
    cases.push_back({"negative patch size", HandScene(Counts{3, 2, 2, {{-1, 64}}}).b, "patch 0"});
    Bytes negTrack = good.b;
    negTrack[62] = 0xFF, negTrack[63] = 0xFF;
    cases.push_back({"negative program size", negTrack, "truncated in the hero's track program"});
    Bytes badKind = good.b;
    badKind[5] = 2;
    cases.push_back({"kind neither interior nor exterior", badKind, "kind 2 is neither"});

    for (Case& c : cases) {
        NbObjets = 42;
        NbZones = 7;
        // The decoder gets exactly the entry's bytes: ASan sees any read past them.
        std::vector<u8> exact(c.bytes);
        char why[160] = "";
        EXPECT_FALSE(DecodeScene(9, exact.data(), (u32)exact.size(), nullptr, why, sizeof why)) << c.name;
        EXPECT_NE(std::string(why).find("scene 9: "), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(NbObjets, 42) << c.name;
        EXPECT_EQ(NbZones, 7) << c.name;
    }
}

}  // namespace
