// Saved games: round trips through files, the byte layout, the older layout,
// damaged saves refused without a trace, and interrupted writes.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>
#include "data/atomicfile.h"
#include "data/lzss.h"
#include "data/settings_vars.h"
#include "game/anim_step.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "world/camera.h"
#include "world/frame.h"
#include "world/world.h"
#include "game/savenames.h"
#include "game/scene_file.h"
#include "media/media.h"
#include "tests/game_fixture.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/clip.h"

namespace {

std::vector<u8> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
void WriteAll(const std::string& path, const std::vector<u8>& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char*)b.data(), (std::streamsize)b.size());
}
u32 Get32(const std::vector<u8>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (u32)b[at + 3] << 24;
}
void Put32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = (u8)(v >> (8 * i));
}
void Put16(std::vector<u8>& b, size_t at, u16 v) { b[at] = (u8)v, b[at + 1] = (u8)(v >> 8); }

int FailRename(const char*, const char*) { return -1; }

// The first offset where two files differ, for a readable failure.
std::string FirstDiff(const std::vector<u8>& x, const std::vector<u8>& y) {
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
    if (i == x.size() && i == y.size()) return "same";
    return "differ at " + std::to_string(i) + " of " + std::to_string(x.size()) + "/" + std::to_string(y.size());
}

// Where the parts of an unpacked save lie.
struct Layout {
    size_t ctx, objects, patches, extras, zones, incrust, flows, camera, tail;
};

struct SaveTest : GeneratedGame {
    std::string saves, a, b;   // the saves go to a folder of the test's own
    void SetUp() override {
        GeneratedGame::SetUp();
        PlatformFake_State().tickStep = 20;
        char tmpl[] = "/tmp/zarn_saves_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        saves = tmpl;
        a = saves + "/a.ZRN";
        b = saves + "/b.ZRN";
        snprintf(PlayerName, sizeof PlayerName, "Hero");
        memset(&g_saveKept, 0, sizeof g_saveKept);
        ClearIncrustDisp();
    }
    void TearDown() override {
        g_atomicRename = rename;
        unsetenv("ZARN_SAVE_LOAD_ABI");
        NewCube = -1;
        NbObjets = 0;
        FlagLoadGame = 0;
        NumVersion = 0xA4;
        GeneratedGame::TearDown();
        if (!saves.empty()) std::filesystem::remove_all(saves);
    }
    void Pattern() {
        for (u32 y = 0; y < ModeDesiredY; y++)
            for (u32 x = 0; x < ModeDesiredX; x++) Log[y * ScreenPitch + x] = (u8)(x ^ y);
    }
    // A game in scene 0 with moved actors, changed variables, an extra in
    // flight, scripts mid-way and the kept display state filled in.
    void PlayedGame() {
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        ASSERT_GE(NbObjets, 3);
        ListObjet[0].Obj.X += 333;
        ListObjet[2].Obj.Z -= 77;
        ListObjet[2].Life = 9;
        ListObjet[2].OffsetTrack = 0;
        ListObjet[2].CarryBy = 0;
        ListVarGame[7] = -5;
        ListVarCube[3] = 200;
        NbGoldPieces = 41;
        SetComportement(2);   // as in play: the hero takes the behaviour's description
        T_EXTRA& e = ListExtra[3];
        e.Sprite = SizeOfZvExtra >= 16 ? 0 : OBJECT_SPRITE_EXTRA;
        e.X = 1000, e.Vy = -30, e.TimerStart = 55, e.BodyNum = -1, e.Flags = 0x800;
        VueDistance = 3000;
        CameraCenter(0);   // the view on the camera cell, as a load places it again
        memset(g_saveKept.ListBuggy, 0x5A, sizeof g_saveKept.ListBuggy);
        ListIncrustDisp[4].Num = 3, ListIncrustDisp[4].Y = 0x900;   // byte 5 of the record is 9
        g_saveKept.Flow[6][12] = 2;
        g_saveKept.Particles[6][1][36] = 1, g_saveKept.Particles[6][1][0] = 7;
        ClipWindowYMin = 0, ClipWindowYMax = (int)ModeDesiredY - 1;
        MemoClipWindow();
        ValidePos = 0;   // what every scene entry leaves
        ValideCube = 0;
        SizeOfBufferValidePos = 0;
        Pattern();
    }
    bool Save(const std::string& path, u8 version, u32 time = 0) {
        if (time) TimerRefHR = time;   // the clock has run on since the load
        snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
        NumVersion = version;
        Pattern();
        return SaveGame(1) == 1;
    }
    // A fresh game, then the save loaded as the start of a game does.
    int Load(const std::string& path) {
        NbObjets = 0;
        InitGame(1);
        ChangeCube();   // some other state to load over
        snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
        if (!InitGame(-1)) return -2;
        ChangeCube();
        if (TakeLoadPause()) RestoreTimer();   // the game starts: the clock runs from the saved time
        return NumCube;
    }
    // The same save in the legacy layout: the words that hold pointer-sized
    // numbers in actor, extra and flow records are 8 bytes wide.
    std::vector<u8> Widened(const std::vector<u8>& f) {
        const Layout l = Map(f);
        auto widen = [](std::vector<u8>& out, const u8* p) {
            out.insert(out.end(), p, p + 4);
            out.insert(out.end(), 4, (p[3] & 0x80) ? 0xFF : 0);
        };
        std::vector<u8> g(f.begin(), f.begin() + (long)l.objects);
        for (u32 n = 0; n < Get32(f, l.ctx + 1478); n++) {
            const u8* r = f.data() + l.objects + n * kSaveObjPortable;
            g.insert(g.end(), r, r + 140 + 24);
            for (int w = 0; w < 3; w++) widen(g, r + 164 + 4 * w);
            g.insert(g.end(), 16, 0);
            g.insert(g.end(), r + 184, r + 192);
            widen(g, r + 192);
            g.insert(g.end(), r + 196, r + 208);
            widen(g, r + 208);
            g.insert(g.end(), r + 212, r + 276);
        }
        g.insert(g.end(), f.begin() + (long)l.patches, f.begin() + (long)l.extras + 1);
        for (int i = 0; i < f[l.extras]; i++) {
            const u8* r = f.data() + l.extras + 1 + i * kSaveExtraPortable;
            g.insert(g.end(), r, r + 28);
            g.insert(g.end(), 12, 0);
            g.insert(g.end(), r + 32, r + 68);
            g.insert(g.end(), 4, 0);
        }
        g.insert(g.end(), f.begin() + (long)l.zones, f.begin() + (long)l.flows + 1);
        size_t p = l.flows + 1;
        for (int i = 0; i < f[l.flows]; i++) {
            g.insert(g.end(), f.begin() + (long)p, f.begin() + (long)p + 56);
            g.insert(g.end(), 8, 0);
            const int c = f[p + 60];
            g.insert(g.end(), f.begin() + (long)p + 60, f.begin() + (long)p + 61 + c * 40);
            p += 61 + c * 40;
        }
        g.insert(g.end(), f.begin() + (long)p, f.end());
        EXPECT_EQ(g.size(), f.size() + (size_t)Get32(f, l.ctx + 1478) * 28 + f[l.extras] * 12 + f[l.flows] * 4);
        return g;
    }
    Layout Map(const std::vector<u8>& f) {
        Layout l{};
        const size_t name = strlen((const char*)f.data() + 5);
        l.ctx = 6 + name + kSavePictureSize;
        l.objects = l.ctx + kSaveFixedSize;
        l.patches = l.objects + Get32(f, l.ctx + 1478) * kSaveObjPortable;
        l.extras = l.patches + 8 + Get32(f, l.patches + 4);
        l.zones = l.extras + 1 + f[l.extras] * kSaveExtraPortable;
        l.incrust = l.zones + 4 + Get32(f, l.zones) * 16;
        l.flows = l.incrust + 1 + f[l.incrust] * 16;
        size_t p = l.flows + 1;
        for (int i = 0; i < f[l.flows]; i++) p += kSaveFlowPortable + 1 + f[p + kSaveFlowPortable] * 40;
        l.camera = p;
        l.tail = p + 32 + 1 + 16 + 8 + 1 + 12 + 1 + 224 + 5 + 2 + 4;
        return l;
    }
};

TEST_F(SaveTest, RoundTripThroughFilesIsByteIdentical) {
    for (u8 version : {(u8)0x24, (u8)0xA4}) {
        SCOPED_TRACE(version);
        PlayedGame();
        ASSERT_TRUE(Save(a, version));
        const u32 savedTime = TimerRefHR;
        const std::vector<u8> first = ReadAll(a);
        EXPECT_EQ(first[0], version);
        ASSERT_EQ(Load(a), 0);
        EXPECT_EQ(ListObjet[2].Life, 9);
        EXPECT_EQ(ListVarGame[7], -5);
        EXPECT_EQ(ListVarCube[3], 200);
        EXPECT_EQ(ListExtra[0].X, 1000);
        EXPECT_EQ(g_saveKept.ProtectActif, 1);
        EXPECT_STREQ(PlayerName, "Hero");
        ASSERT_TRUE(Save(b, version, savedTime));
        EXPECT_EQ(FirstDiff(ReadAll(b), first), "same");
    }
}

// An actor saved mid-way through an animation with actions (the hero's throw,
// given to actor 2) goes on with them after the load, from a start pose of
// its own rather than the blend buffer of the run that saved it.
TEST_F(SaveTest, ALoadedActorGoesOnWithItsAnimationsActions) {
    PlayedGame();
    T_OBJET& o = ListObjet[2];
    o.File3D = 0;
    o.PtrFile3D = File3DEntry(0);
    o.Obj.Body = -1;
    InitBody(0, 2);
    ASSERT_EQ(InitAnim(15, 1, 2), 1);
    u8* const actions = o.PtrAnimAction;
    ASSERT_NE(actions, nullptr);
    const intptr_t anim = o.Obj.Anim;
    ASSERT_EQ(o.Obj.StartIsCopy, 1);
    ASSERT_TRUE(Save(a, 0x24));
    ASSERT_EQ(Load(a), 0);
    EXPECT_EQ(o.GenAnim, 15);
    EXPECT_EQ(o.Obj.Anim, anim);
    EXPECT_EQ(o.PtrAnimAction, actions);
    EXPECT_EQ(o.Obj.StartIsCopy, 0);
    EXPECT_EQ(o.Obj.StartFrame, o.Obj.NextFrameOfs);
}

// The hero saved mid-way through an animation with actions (his throw) goes
// on with them after the load; one saved in an animation his description
// lacks goes on with those of his standing animation.
TEST_F(SaveTest, ALoadedHeroGoesOnWithHisAnimationsActions) {
    constexpr s32 kThrow = 15, kNone = 200;
    struct Case {
        const char* name;
        s32 savedAnim;
        s32 actionsOf;
    };
    const Case cases[] = {{"throwing", kThrow, kThrow}, {"an animation he lacks", kNone, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedGame();
        T_OBJET& hero = ListObjet[0];
        ASSERT_EQ(InitAnim(kThrow, 1, 0), 1);
        ASSERT_EQ(SearchAnimObj(kNone, 0), -1);
        hero.GenAnim = (u16)c.savedAnim;
        SearchAnimObj(c.actionsOf, 0);
        u8* const actions = SearchPtrAnimAction;
        SearchAnimObj(c.actionsOf == 0 ? kThrow : 0, 0);
        hero.PtrAnimAction = SearchPtrAnimAction;   // the other list: a load that keeps it is seen
        ASSERT_NE(hero.PtrAnimAction, actions);
        ASSERT_TRUE(Save(a, 0x24));
        ASSERT_EQ(Load(a), 0);
        EXPECT_EQ(hero.GenAnim, c.savedAnim);
        EXPECT_EQ(hero.PtrFile3D, ListComportement[2].PtrFile3D);
        EXPECT_EQ(hero.PtrAnimAction, actions);
    }
}

// A save of another version of the scene, one that kept no scene part or one
// whose scene part the reader refuses starts the scene's actors afresh: each
// with the body and animation its description gives, as on entering the
// scene; the hero stands in the body and standing animation of his behaviour
// (the saved one when the game part was applied).
TEST_F(SaveTest, AChangedSceneLoadStartsEveryActorWithItsDescription) {
    ASSERT_EQ(InitGame(1), 1);
    ChangeCube();
    struct Start {
        u8* file;
        intptr_t body, anim;
        u16 genAnim;
    };
    std::vector<Start> fresh;
    for (int n = 0; n < NbObjets; n++) {
        const T_OBJET& o = ListObjet[n];
        fresh.push_back({o.PtrFile3D, o.Obj.Body, o.Obj.Anim, o.GenAnim});
    }
    ASSERT_GE(fresh.size(), 3u);
    ASSERT_NE(fresh[2].body, -1) << "the guard has a body";
    ASSERT_NE(fresh[2].anim, -1);

    struct Case {
        const char* name;
        size_t at;
        u32 value;
        int read;   // what the load made of the context
        u8 behaviour;
    };
    const Case cases[] = {{"another checksum", 1339, Checksum ^ 1, 1, 2},
                          {"no scene part kept", 602, ~0u, 1, 2},
                          {"more actors than a scene holds", 1478, 5000, -2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedGame();
        ASSERT_TRUE(Save(a, 0x24));
        std::vector<u8> f = ReadAll(a);
        Put32(f, Map(f).ctx + c.at, c.value);
        WriteAll(b, f);
        ASSERT_EQ(Load(b), 0);
        ASSERT_EQ(g_saveLastLoad, c.read);
        ASSERT_EQ(NbObjets, (s32)fresh.size());
        for (int n = 2; n < NbObjets; n++) {
            SCOPED_TRACE(n);
            const T_OBJET& o = ListObjet[n];
            if (o.Flags & OBJ_SPRITE) continue;
            EXPECT_EQ(o.PtrFile3D, fresh[n].file);
            EXPECT_EQ(o.Obj.Body, fresh[n].body);
            EXPECT_EQ(o.Obj.Anim, fresh[n].anim);
            EXPECT_EQ(o.GenAnim, fresh[n].genAnim);
        }
        const T_OBJET& hero = ListObjet[0];
        EXPECT_EQ(Comportement, c.behaviour);
        EXPECT_EQ(hero.PtrFile3D, ListComportement[c.behaviour].PtrFile3D);
        EXPECT_EQ(hero.Obj.Body, fresh[0].body);
        EXPECT_EQ(hero.GenAnim, 0);
        EXPECT_EQ(hero.FlagAnim, 0);
        EXPECT_EQ(hero.Obj.Anim, ListComportement[c.behaviour].Anim) << "the hero stands";
        EXPECT_EQ(hero.Obj.NbFrames, 2u);
    }
}

// The save-and-load self-test hears what the load made of the context before
// the actors are set up: 0 for a whole one, -2 for one the reader refused.
TEST_F(SaveTest, TheSelfTestHearsWhatTheLoadMadeOfTheContext) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    std::vector<u8> f = ReadAll(a);
    Put32(f, Map(f).ctx + 1478, 5000);   // more actors than a scene holds
    WriteAll(b, f);
    struct Case {
        const char* name;
        std::string path;
        const char* line;
    };
    const Case cases[] = {{"whole", a, "flagload=0 numcube=0"}, {"refused", b, "flagload=-2 numcube=0"}};
    g_saveLoadTestReport = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        Load(c.path);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("SAVE_LOAD_TEST: stage=after_loadgame ") + c.line + "\n"), std::string::npos)
            << out;
    }
    g_saveLoadTestReport = 0;
}

TEST_F(SaveTest, FieldsLieAtTheirOffsets) {
    PlayedGame();
    ListObjet[0].GenBody = 7;
    ListObjet[0].Obj.X = 0x11223344;
    ListObjet[0].CarryBy = -1;
    NbZlitosPieces = 0x12345;
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    ASSERT_EQ(f[0], 0x24);
    EXPECT_EQ(Get32(f, 1), 0u);
    EXPECT_EQ(std::string((const char*)f.data() + 5), "Hero");
    EXPECT_EQ(f[10], (u8)(0 ^ 0));   // picture row 0 column 0 at 6 + n
    EXPECT_EQ(f[11], (u8)(ModeDesiredX * 65536 / 160 >> 16));
    const Layout l = Map(f);
    EXPECT_EQ(f[l.ctx + 512 + 3], 200);                          // ListVarCube[3]
    EXPECT_EQ(f[l.ctx + 592], 2);                                // Comportement
    EXPECT_EQ(f[l.ctx + 595] | f[l.ctx + 596] << 8, 0x2345);     // low 16 bits only
    EXPECT_EQ(Get32(f, l.ctx + 1339), Checksum);
    EXPECT_EQ(Get32(f, l.ctx + 1478), (u32)NbObjets);
    EXPECT_EQ(f[l.objects], 7);                                  // hero's GenBody
    EXPECT_EQ(Get32(f, l.objects + 140), 0x11223344u);           // Obj.X
    EXPECT_EQ(Get32(f, l.objects + 140 + 36), 0u);               // texture words zero
    EXPECT_EQ(Get32(f, l.patches), (u32)NbPatches);
    EXPECT_EQ(f[l.extras], 1);
    EXPECT_EQ(Get32(f, l.extras + 1), 1000u);                    // X
    EXPECT_EQ(f[l.incrust], 1);
    EXPECT_EQ(f[l.incrust + 1 + 5], 9);
    EXPECT_EQ(f[l.flows], 1);
    EXPECT_EQ(f[l.flows + 1 + 60], 1);                           // one live particle
    EXPECT_EQ(Get32(f, l.camera), 3000u);                        // VueDistance
    EXPECT_EQ(Get32(f, l.tail), 0u);                             // ValidePos
    EXPECT_EQ(f.size(), l.tail + 16);                            // an empty checkpoint image
}

// The name field holds up to 100 characters and its terminator: a name of
// exactly 100 characters loads whole and is written back whole; one of 101
// with no terminator by offset 105 is refused.
TEST_F(SaveTest, AHundredCharacterNameLoadsAndSavesWhole) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    ASSERT_EQ(std::string((const char*)f.data() + 5), "Hero");
    auto named = [&](const std::string& name, bool terminated) {
        std::vector<u8> v(f.begin(), f.begin() + 5);
        v.insert(v.end(), name.begin(), name.end());
        if (terminated) v.push_back(0);
        v.insert(v.end(), f.begin() + 10, f.end());
        return v;
    };
    std::string hundred;
    for (int i = 0; i < 100; i++) hundred += (char)('a' + i % 26);
    WriteAll(b, named(hundred, true));
    snprintf(PlayerName, sizeof PlayerName, "Other");
    ASSERT_EQ(Load(b), 0);
    ASSERT_EQ(g_saveLastLoad, 0) << g_saveWhy;
    EXPECT_EQ(std::string(PlayerName), hundred);
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> again = ReadAll(a);
    EXPECT_EQ(std::string((const char*)again.data() + 5), hundred);
    EXPECT_EQ(again.size(), f.size() + 96);

    WriteAll(b, named(hundred + "z", false));
    snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
    EXPECT_FALSE(CheckGameSave());
    EXPECT_EQ(g_saveWhy, std::string("player name without end"));
}

// What play leaves in a scene: many actors, a dust puff and a brick marker
// among the extras. The save of it loads back whole.
TEST_F(SaveTest, CrowdedSceneWithImpactExtrasLoadsBack) {
    PlayedGame();
    const s32 sceneActors = NbObjets;
    for (int n = sceneActors; n < 40; n++) {
        T_OBJET& o = ListObjet[n];
        o = ListObjet[1];
        o.OffsetLife = o.OffsetLifeMemo = o.OffsetTrack = -1;
        o.CarryBy = -1;
        o.Obj.X = 1000 + 64 * n;
        o.Life = (s16)n;
    }
    NbObjets = 40;
    T_EXTRA& puff = ListExtra[5];
    puff = T_EXTRA{};
    puff.Sprite = POF_SPRITE_EXTRA, puff.BodyNum = 1, puff.X = 2222, puff.Rotation = 1000, puff.Info = 1000;
    puff.ExtraAngle = 4000, puff.TimeOut = 100, puff.Flags = 0x8000000B;
    T_EXTRA& brick = ListExtra[6];
    brick = T_EXTRA{};
    brick.Sprite = BRICK_SPRITE_EXTRA, brick.BodyNum = -1, brick.X = 3333, brick.TimeOut = 1000, brick.Flags = 1;
    for (u8 version : {(u8)0x24, (u8)0xA4}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Save(a, version));
        ASSERT_EQ(Load(a), 0);
        EXPECT_EQ(g_saveWhy, std::string());
        EXPECT_EQ(NbObjets, 40);
        EXPECT_EQ(ListObjet[39].Life, 39);
        EXPECT_EQ(ListObjet[39].Obj.X, 1000 + 64 * 39);
        std::vector<s16> sprites;
        for (const T_EXTRA& e : ListExtra)
            if (e.Sprite != -1) sprites.push_back(e.Sprite);
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), POF_SPRITE_EXTRA), 1);
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), BRICK_SPRITE_EXTRA), 1);
    }
}

// The older layout, laid out by hand from a portable save: wider words in the
// actor, extra and particle-flow records.
TEST_F(SaveTest, LegacyLayoutLoadsAndIsWrittenBackPortable) {
    PlayedGame();
    const u32 savedTime = TimerRefHR;
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const std::vector<u8> g = Widened(f);
    WriteAll(b, g);

    for (const char* abi : {"", "64"}) {
        SCOPED_TRACE(abi);
        setenv("ZARN_SAVE_LOAD_ABI", abi, 1);
        ASSERT_EQ(Load(b), 0);
        EXPECT_EQ(g_saveLayoutUsed, 0);
        ASSERT_TRUE(Save(a, 0x24, savedTime));
        EXPECT_EQ(FirstDiff(ReadAll(a), f), "same");
    }
    // Forced to the portable layout, the wide records are refused.
    setenv("ZARN_SAVE_LOAD_ABI", "32", 1);
    snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
    EXPECT_EQ(LoadGameContext(), -1);
}

// Unforced, the legacy layout is tried first. A one-actor legacy save whose
// hero holds the scene's patch count where a portable record would end (the
// legacy Obj's StepBeta) passes for portable records too: read as legacy, it
// comes back whole.
TEST_F(SaveTest, ASaveReadingAsEitherLayoutIsReadAsLegacy) {
    PlayedGame();
    NbObjets = 1;
    NumObjFollow = 0;
    ListObjet[0].Obj.StepBeta = NbPatches;
    const u32 savedTime = TimerRefHR;
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    const std::vector<u8> g = Widened(f);
    ASSERT_EQ(Get32(g, l.objects + kSaveObjPortable), (u32)NbPatches) << "no portable look-alike";
    WriteAll(b, g);
    ASSERT_EQ(Load(b), 0);
    EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
    EXPECT_EQ(g_saveLayoutUsed, 0);
    ASSERT_TRUE(Save(a, 0x24, savedTime));
    EXPECT_EQ(FirstDiff(ReadAll(a), f), "same");
}

// A save made while the hero climbs a ladder marks the climb. Loaded, the
// climb goes on from the first step: the ladder is the zone that holds him
// (the scene's first ladder when none does), and his animation is held under
// the ladder's top (Info3) at once.
TEST_F(SaveTest, AClimbSavedOnALadderGoesOnAfterTheLoad) {
    struct Case {
        const char* what;
        bool climbing;
        s32 y;
    };
    const Case cases[] = {
        {"climbing inside the ladder's box", true, 1000},
        {"climbing just over its top", true, 2100},
        {"not climbing", false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedGame();
        s32 ladder = -1;
        for (s32 i = 0; i < NbZones && ladder < 0; i++)
            if (ListZone[i].Type == ZONE_TYPE_LADDER) ladder = i;
        ASSERT_GT(ladder, 0) << "scene 0 has no ladder after its first zone";
        const T_ZONE& z = ListZone[ladder];
        T_OBJET& h = ListObjet[0];
        h.Obj.X = h.OldX = (z.XMin + z.XMax) / 2;
        h.Obj.Y = h.OldY = c.y;
        h.Obj.Z = h.OldZ = (z.ZMin + z.ZMax) / 2;
        h.GenAnim = 13;
        h.Info3 = c.y - 100;   // the ladder's top, under him so that the cap shows
        PtrZoneClimb = c.climbing ? &ListZone[ladder] : nullptr;
        FlagClimbing = c.climbing ? 1 : 0;
        ASSERT_TRUE(Save(a, 0x24));
        ASSERT_EQ(Load(a), 0);
        ASSERT_EQ(g_saveLastLoad, 0) << g_saveWhy;
        EXPECT_EQ(PtrZoneClimb, c.climbing ? &ListZone[ladder] : nullptr);
        ASSERT_EQ(h.GenAnim, 13);
        ASSERT_NE(h.Obj.Anim, -1);
        APtObj = &h;
        OldX = h.Obj.X, OldY = h.Obj.Y, OldZ = h.Obj.Z;
        GereObjAnim(0);
        if (c.climbing) EXPECT_EQ(Nyw, c.y - 100);
        else EXPECT_GE(Nyw, c.y);
    }
    PtrZoneClimb = nullptr;
    FlagClimbing = 0;
}

// A script may give any magic level; the magic tables check it where they
// are used, and a save of it loads back.
TEST_F(SaveTest, AMagicLevelBeyondTheTablesLoadsBack) {
    PlayedGame();
    MagicLevel = 9, MagicPoint = 180;
    ASSERT_TRUE(Save(a, 0x24));
    MagicLevel = MagicPoint = 0;
    ASSERT_EQ(Load(a), 0);
    EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
    EXPECT_EQ(MagicLevel, 9);
    EXPECT_EQ(MagicPoint, 180);
    MagicLevel = MagicPoint = 0;
}

// The save list takes a save's picture from a file of at most 257712 bytes,
// and from a packed body unpacking to no more; a load reads larger ones.
TEST_F(SaveTest, ThePictureComesFromSavesOf257712BytesAtMost) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const size_t body = 6 + strlen((const char*)f.data() + 5);
    ASSERT_LT(f.size(), 257712u);
    // Plain files, padded after their end.
    for (size_t size : {(size_t)257712, (size_t)257713}) {
        SCOPED_TRACE(size);
        std::vector<u8> d = f;
        d.resize(size, 0);
        WriteAll(b, d);
        snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
        const u8* picture = LoadGameScreen();
        if (size <= 257712) {
            ASSERT_NE(picture, nullptr) << g_saveWhy;
            EXPECT_EQ(memcmp(picture, f.data() + body, kSavePictureSize), 0);
        } else {
            EXPECT_EQ(picture, nullptr);
        }
        EXPECT_EQ(CheckGameSave(), 1) << g_saveWhy;
    }
    // A packed body of 257713 bytes in a small file.
    std::vector<u8> plain(f.begin() + (long)body, f.end());
    plain.resize(257713, 0);
    const u32 u = (u32)plain.size();
    std::vector<u8> packed(u);
    const u32 n = Compress_LZSS(plain.data(), packed.data(), u);
    ASSERT_LT(n, u) << "the padding did not pack";
    std::vector<u8> d(f.begin(), f.begin() + (long)body);
    d[0] = 0xA4;
    for (int k = 0; k < 4; k++) d.push_back((u8)(u >> (8 * k)));
    d.insert(d.end(), packed.begin(), packed.begin() + n);
    WriteAll(b, d);
    snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
    EXPECT_EQ(LoadGameScreen(), nullptr);
    EXPECT_EQ(CheckGameSave(), 1) << g_saveWhy;
}

// The save's picture is the game's screen scaled down to 160 by 120, each of
// its pixels the screen pixel at its corner, in the colours of the normal
// palette: a screen shown in another palette (a flash, a fade) has each of
// its colours taken to the normal palette's nearest one, so that the save
// list shows the picture as the player saw it.
TEST_F(SaveTest, ThePictureIsTheScreenScaledDownInTheNormalPalette) {
    PlayedGame();
    ASSERT_EQ(ModeDesiredX % kSavePictureW, 0u);
    ASSERT_EQ(ModeDesiredY % kSavePictureH, 0u);
    const u32 sx = ModeDesiredX / kSavePictureW, sy = ModeDesiredY / kSavePictureH;
    // 256 colours far apart: red in steps of 16 by the low four bits, green by the high four.
    std::vector<u8> normal(768), shown(768);
    for (int c = 0; c < 256; c++) normal[c * 3] = (u8)((c & 15) * 16), normal[c * 3 + 1] = (u8)((c >> 4) * 16);
    // Shown: colour c looks as the normal palette's colour 7c (mod 256), within
    // the least bits a palette entry carries.
    for (int c = 0; c < 256; c++)
        for (int k = 0; k < 3; k++) shown[c * 3 + k] = (u8)(normal[((c * 7) & 255) * 3 + k] | (k == 2 ? 3 : 1));
    u8* const keptPal = PtrPal;
    u8* const keptNormal = PtrPalNormal;
    PtrPalNormal = normal.data();
    const struct {
        const char* what;
        u8* palette;
        int factor;   // the picture's pixel is the screen's times this
    } cases[] = {{"in the normal palette", normal.data(), 1}, {"in another palette", shown.data(), 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtrPal = c.palette;
        ASSERT_TRUE(Save(a, 0x24));
        const std::vector<u8> f = ReadAll(a);
        const size_t body = 6 + strlen((const char*)f.data() + 5);
        ASSERT_GE(f.size(), body + kSavePictureSize);
        int wrong = 0, first = -1;
        for (u32 y = 0; y < kSavePictureH; y++)
            for (u32 x = 0; x < kSavePictureW; x++) {
                const u8 screen = (u8)((x * sx) ^ (y * sy));   // the pattern Save() draws
                if (f[body + y * kSavePictureW + x] != (u8)(screen * c.factor)) {
                    if (first < 0) first = (int)(y * kSavePictureW + x);
                    wrong++;
                }
            }
        EXPECT_EQ(wrong, 0) << "first at " << first % (int)kSavePictureW << ", " << first / (int)kSavePictureW;
    }
    PtrPal = keptPal;
    PtrPalNormal = keptNormal;
}

// Damaged saves: every one refused, with the game exactly as it was.
TEST_F(SaveTest, DamagedSavesChangeNothing) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    auto cut = [](size_t at) { return [at](std::vector<u8>& v) { v.resize(at); }; };
    const size_t hero = l.objects, second = l.objects + kSaveObjPortable;
    const std::vector<Case> cases = {
        {"cut in the header", cut(8)},
        {"cut in the picture", cut(l.ctx - 100)},
        {"cut in the game part", cut(l.ctx + 700)},
        {"cut in the scene part", cut(l.ctx + 1400)},
        {"cut in the actors", cut(second + 100)},
        {"cut in the patches", cut(l.patches + 6)},
        {"cut in the extras", cut(l.extras + 10)},
        {"cut in the zones", cut(l.zones + 6)},
        {"cut in the overlays", cut(l.incrust + 3)},
        {"cut in the flows", cut(l.flows + 20)},
        {"cut in the camera", cut(l.camera + 100)},
        {"behaviour", [&](auto& v) { v[l.ctx + 592] = 14; }},
        {"weapon", [&](auto& v) { v[l.ctx + 626] = 40; }},
        {"followed actor", [&](auto& v) { v[l.ctx + 631] = 99; }},
        {"actor count", [&](auto& v) { Put32(v, l.ctx + 1478, 101); }},
        {"life cursor", [&](auto& v) { Put16(v, second + 103, 0x7FF0); }},
        {"track cursor", [&](auto& v) { Put16(v, second + 99, 0x7FF0); }},
        {"carrier", [&](auto& v) { Put16(v, second + 107, 99); }},
        {"carrier below none", [&](auto& v) { Put16(v, second + 107, 0xFFFE); }},
        {"life cursor kept for a return", [&](auto& v) { Put16(v, second + 117, 0x7FF0); }},
        {"life cursor before its program", [&](auto& v) { Put16(v, second + 103, 0xFFF0); }},
        {"behaviour kept for the hero", [&](auto& v) { v[l.ctx + 632] = 14; }},
        {"magic ball past the extra slots", [&](auto& v) { Put32(v, l.ctx + 1365, kMaxExtras); }},
        {"magic ball below none", [&](auto& v) { Put32(v, l.ctx + 1365, (u32)-2); }},
        {"body", [&](auto& v) { Put32(v, second + 140 + 24, 40000); }},
        {"File3D", [&](auto& v) { Put32(v, hero + 58, 200000); }},
        {"patch count", [&](auto& v) { Put32(v, l.patches, (u32)NbPatches + 1); }},
        {"extra sprite", [&](auto& v) { Put16(v, l.extras + 1 + 32, 0x7000); }},
        {"extras", [&](auto& v) { v[l.extras] = 51; }},
        {"zones", [&](auto& v) { Put32(v, l.zones, 256); }},
        {"overlays", [&](auto& v) { v[l.incrust] = 11; }},
        {"flows", [&](auto& v) { v[l.flows] = 11; }},
        {"flow particles", [&](auto& v) { v[l.flows + 1 + 60] = 101; }},
        {"flow dots", [&](auto& v) { Put16(v, l.flows + 1 + 12, 500); }},
        {"name without end", [&](auto& v) { v.resize(5); v.insert(v.end(), 200, 'x'); }},
        {"version", [&](auto& v) { v[0] = 0x23; }},
    };
    std::vector<u8> scene(PtrScene, PtrScene + SizeOfScene);
    std::vector<u8> objects((u8*)ListObjet, (u8*)(ListObjet + kMaxObjets));
    std::vector<u8> extras((u8*)ListExtra, (u8*)(ListExtra + kMaxExtras));
    std::vector<s16> vars(ListVarGame, ListVarGame + kNbVarGame);
    const s32 nb = NbObjets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> d = f;
        c.damage(d);
        WriteAll(b, d);
        snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
        EXPECT_EQ(LoadGameContext(), -1);
        EXPECT_EQ(g_save_read_limit, nullptr);
        EXPECT_EQ(NbObjets, nb);
        EXPECT_EQ(std::vector<u8>(PtrScene, PtrScene + SizeOfScene), scene);
        EXPECT_EQ(std::vector<u8>((u8*)ListObjet, (u8*)(ListObjet + kMaxObjets)), objects);
        EXPECT_EQ(std::vector<u8>((u8*)ListExtra, (u8*)(ListExtra + kMaxExtras)), extras);
        EXPECT_EQ(std::vector<s16>(ListVarGame, ListVarGame + kNbVarGame), vars);
    }
}

// A save naming a scene the game data lacks is refused before the game is
// touched: loading it would otherwise end the run on a missing scene.
TEST_F(SaveTest, SceneMissingFromTheGameDataIsRefused) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    for (u32 scene : {999u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(scene);
        const std::vector<s16> vars(ListVarGame, ListVarGame + kNbVarGame);
        std::vector<u8> d = ReadAll(a);
        Put32(d, 1, scene);
        WriteAll(b, d);
        snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
        NewCube = -1;
        EXPECT_EQ(LoadGameNumCube(), 0);
        EXPECT_EQ(NewCube, -1);
        EXPECT_EQ(std::vector<s16>(ListVarGame, ListVarGame + kNbVarGame), vars);
        // A load from the start of a game stops there: no scene change follows.
        EXPECT_EQ(InitGame(-1), 0);
        EXPECT_EQ(FlagLoadGame, 0);
        EXPECT_EQ(NewCube, -1);
    }
}

// A packed body whose sizes or stream do not fit the buffer is refused.
TEST_F(SaveTest, PackedBodiesThatOverrun) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0xA4));
    const std::vector<u8> f = ReadAll(a);
    ASSERT_EQ(f[0], 0xA4);
    const size_t sizeAt = 6 + strlen((const char*)f.data() + 5);
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    const std::vector<Case> cases = {
        {"unpacked size past the buffer", [&](auto& v) { Put32(v, sizeAt, kSaveMaxFile); }},
        {"unpacked size huge", [&](auto& v) { Put32(v, sizeAt, 0xFFFFFFF0u); }},
        {"stream cut short", [&](auto& v) { v.resize(v.size() / 2); }},
        {"no size word", [&](auto& v) { v.resize(sizeAt + 2); }},
        {"token before the start", [&](auto& v) { v[sizeAt + 4] = 0; v[sizeAt + 5] = 0xFF; v[sizeAt + 6] = 0xFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> d = f;
        c.damage(d);
        WriteAll(b, d);
        snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
        EXPECT_EQ(LoadGameContext(), -1);
    }
}

TEST_F(SaveTest, AnInterruptedSaveLeavesTheOldOne) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> before = ReadAll(a);
    ListVarGame[9] = 1234;
    g_atomicRename = FailRename;
    EXPECT_FALSE(Save(a, 0x24));
    g_atomicRename = rename;
    EXPECT_EQ(ReadAll(a), before);
    ASSERT_EQ(Load(a), 0);
    EXPECT_EQ(ListVarGame[9], 0);
    EXPECT_EQ(ListVarGame[7], -5);
}

// A load gives back every field the player changes, each at a value no fresh
// game holds: a field written and read back through the wrong place, or left
// out of either side, shows here even where a save of the loaded game would
// repeat the same bytes.
TEST_F(SaveTest, ALoadGivesBackEveryFieldThePlayerChanged) {
    PlayedGame();
    struct Field {
        const char* name;
        void* at;
        int width;   // bytes, little-endian as the engine holds them
        s64 value;
    };
    auto get = [](const Field& f) {
        s64 x = 0;
        memcpy(&x, f.at, (size_t)f.width);
        if (f.width < 8 && (x >> (8 * f.width - 1)) & 1) x |= ~0ll << (8 * f.width);
        return x;
    };
    T_OBJET& o = ListObjet[1];
    const Field fields[] = {
        {"ListVarGame[0]", &ListVarGame[0], 2, 17},
        {"ListVarGame[last]", &ListVarGame[kNbVarGame - 1], 2, -300},
        {"ListVarCube[0]", &ListVarCube[0], 1, 99},
        {"ListVarCube[last]", &ListVarCube[kNbVarCube - 1], 1, 7},
        {"NbGoldPieces", &NbGoldPieces, 4, 321},
        {"NbZlitosPieces", &NbZlitosPieces, 4, 123},
        {"MagicLevel", &MagicLevel, 1, 3},
        {"MagicPoint", &MagicPoint, 1, 27},
        {"NbLittleKeys", &NbLittleKeys, 1, 4},
        {"NbCloverBox", &NbCloverBox, 2, 6},
        {"Weapon", &Weapon, 1, 9},
        {"SaveComportementHero", &SaveComportementHero, 1, 3},
        {"SaveBodyHero", &SaveBodyHero, 1, 2},
        {"TabInv[0].Value0", &TabInv[0].Value0, 4, 11},
        {"TabInv[5].Value1", &TabInv[5].Value1, 4, -12},
        {"TabInv[7].Holding", &TabInv[7].Holding, 2, 1},
        {"TabInv[last].Holding", &TabInv[kNbInvObjs - 1].Holding, 2, 1},
        {"TabInv[last].Value0", &TabInv[kNbInvObjs - 1].Value0, 4, 77},
        {"TabArrow[3].Status", &TabArrow[3].Status, 1, 3},
        {"TabArrow[last].Status", &TabArrow[kNbArrows - 1].Status, 1, 1},
        {"InventoryAction", &InventoryAction, 4, 5},
        {"InvSelect", &InvSelect, 4, 8},
        {"ExtraConque", &ExtraConque, 4, 13},
        {"MagicBallType", &MagicBallType, 1, 2},
        {"MagicBallCount", &MagicBallCount, 1, 3},   // (a thrown ball leaves 4 or 255)
        {"MagicBallFlags", &MagicBallFlags, 4, 0x11},
        {"StartYFalling", &StartYFalling, 4, 2600},
        {"PingouinActif", &PingouinActif, 1, 1},
        {"NumBuggy", &NumBuggy, 1, 2},
        {"ListArdoise[4]", &ListArdoise[4], 1, 9},
        {"CurrentArdoise", &CurrentArdoise, 1, 3},
        {"NbArdoise", &NbArdoise, 1, 4},
        {"VueDistance", &VueDistance, 4, 4321},
        {"GammaCam", &GammaCam, 4, 100},
        {"AddBetaCam", &AddBetaCam, 4, 512},
        {"ParmSampleVolume", &ParmSampleVolume, 4, 55},
        {"actor Info3", &o.Info3, 4, 4321},
        {"actor Armure", &o.Armure, 1, 7},
        {"actor HitForce", &o.HitForce, 1, 9},
        {"actor Obj.Y", &o.Obj.Y, 4, 1111},
        {"actor Obj.Beta", &o.Obj.Beta, 4, 1536},
        {"actor WorkFlags", &o.WorkFlags, 4, 0x2000},
        {"actor BoundAngle.End", &o.BoundAngle.End, 4, 999},
        {"actor SampleVolume", &o.SampleVolume, 1, 33},
        {"zone 0 Info2", &ListZone[0].Info2, 4, 71},
    };
    for (const Field& f : fields) memcpy(f.at, &f.value, (size_t)f.width);
    ASSERT_TRUE(Save(a, 0x24));
    // The game the save is loaded over holds none of the values: each field
    // is set apart from its value (by its lowest bit, so that the arrows'
    // status, which a load adds to, can still come back), then a new game
    // starts, as a load from the menu starts over the running game. Nothing
    // here depends on what an earlier test, or an earlier run of this one,
    // left in the fields a new game keeps.
    for (const Field& f : fields) {
        const s64 apart = f.value ^ 1;
        memcpy(f.at, &apart, (size_t)f.width);
    }
    NbObjets = 0;
    ASSERT_EQ(InitGame(1), 1);
    ChangeCube();
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_NE(get(f), f.value) << "the game loaded over already holds the value";
    }
    snprintf(GamePathname, sizeof GamePathname, "%s", a.c_str());
    ASSERT_TRUE(InitGame(-1));
    ChangeCube();
    ASSERT_EQ(TakeLoadPause(), 1);
    RestoreTimer();
    ASSERT_EQ(NumCube, 0);
    ASSERT_EQ(g_saveLastLoad, 0);
    for (const Field& f : fields) EXPECT_EQ(get(f), f.value) << f.name;
}

// A save of another version of the scene keeps the player and restarts the scene.
TEST_F(SaveTest, ChangedSceneKeepsThePlayerOnly) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    Put32(f, l.ctx + 1339, Checksum ^ 1);
    WriteAll(b, f);
    TimerAniPoly = 0x7FFFFFFF;   // the water's next step, due long after the saved time
    ASSERT_EQ(Load(b), 0);
    EXPECT_EQ(ListVarGame[7], -5);
    EXPECT_EQ(ListObjet[0].Obj.X, CubeStartX);
    EXPECT_NE(ListObjet[2].Life, 9);
    EXPECT_EQ(TimerAniPoly, 0u) << "the water would stand still until the clock caught up";
}

// A context of another version of the scene brings no view with it: the
// camera is centred afresh, behind the followed actor for a new entry (scene
// change flag 0) or a script's change (2), on the camera cell otherwise.
TEST_F(SaveTest, AChangedSceneContextCentresTheCameraAsItsEntryWants) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    Put32(f, l.ctx + 1339, Checksum ^ 1);
    const s32 preset = VueCamera == 1 ? 1 : 0;
    for (s32 flag : {0, 1, 2, 3}) {
        SCOPED_TRACE(flag);
        VueDistance = 3000, AlphaCam = 111, BetaCam = 222, GammaCam = 44, AddBetaCam = 333;
        VueOffsetX = VueOffsetY = VueOffsetZ = 77;
        FlagChgCube = flag;
        PtrSave = f.data() + l.ctx;
        g_save_read_limit = f.data() + f.size();
        u32 time = 0;
        const int r = LoadContexte(&time);
        g_save_read_limit = nullptr;
        FlagChgCube = 0;
        ASSERT_EQ(r, 1);
        const T_OBJET& hero = ListObjet[NumObjFollow];
        ASSERT_EQ(hero.Obj.X, CubeStartX);
        if (flag == 0 || flag == 2) {
            EXPECT_EQ(VueDistance, DefVueDistance[preset]);
            EXPECT_EQ(AlphaCam, DefAlphaCam[preset]);
            EXPECT_EQ(BetaCam, (2048 - hero.Obj.Beta) & 4095);
            EXPECT_EQ(GammaCam, 0);
            EXPECT_EQ(AddBetaCam, 0);
            EXPECT_NE(VueOffsetX, 77);
        } else {
            EXPECT_EQ(VueDistance, 3000);
            EXPECT_EQ(AddBetaCam, 333);
            EXPECT_EQ(VueOffsetX, StartXCube * 512);
            EXPECT_EQ(VueOffsetY, StartYCube * 256);
            EXPECT_EQ(VueOffsetZ, StartZCube * 512);
        }
        EXPECT_EQ(StartXCube, hero.Obj.X / 512);
    }
}

// A save loaded in the running game (as the console loads, without a new
// game first) brings back the way the hero moved when it was written, not the
// vehicle he is in now; the load is over with that scene change, so the next
// one is an ordinary change that keeps the loaded game, and the loaded scene
// shows at once.
TEST_F(SaveTest, ALoadInTheRunningGameEndsWithItsSceneChange) {
    PlayedGame();
    T_OBJET& hero = ListObjet[0];
    const u8 savedMove = hero.Move;
    const u32 savedFlags = hero.WorkFlags;
    ASSERT_NE(savedMove, 12);
    ASSERT_NE(savedMove, 13);
    ASSERT_EQ(savedFlags & WF_VEHICLE, 0u);
    ASSERT_TRUE(Save(a, 0x24));
    for (u8 driving : {(u8)12, (u8)13}) {
        SCOPED_TRACE(driving);
        hero.Move = driving;   // as a hero in a vehicle moves
        if (driving == 13) hero.WorkFlags |= WF_VEHICLE;
        snprintf(GamePathname, sizeof GamePathname, "%s", a.c_str());
        FlagLoadGame = 1;
        ASSERT_EQ(LoadGameNumCube(), 1);
        FlagFade = 0, FlagPal = 0;
        ChangeCube();
        ASSERT_EQ(g_saveLastLoad, 0) << g_saveWhy;
        EXPECT_EQ(hero.Move, savedMove);
        EXPECT_EQ(hero.WorkFlags & WF_VEHICLE, 0u);
        EXPECT_EQ(FlagLoadGame, 0);
        EXPECT_EQ(FlagPal, 1);
        EXPECT_EQ(ListVarGame[7], -5);

        ListVarGame[7] = 12;   // set after the load
        NewCube = 0, FlagChgCube = 0;
        ChangeCube();
        EXPECT_EQ(ListVarGame[7], 12) << "the scene change loaded the save again";
        EXPECT_EQ(hero.Move, savedMove);
        ListVarGame[7] = -5;
    }
}

// A save refused by any way of loading it leaves the running game exactly as
// it was: the same save image (the clock aside), the player's name, save
// path and version, the checkpoint flags. The refused file named another
// player and other game variables.
TEST_F(SaveTest, ARefusedLoadLeavesTheRunningGameByteForByte) {
    PlayedGame();
    ListVarGame[10] = 99, ListVarGame[11] = 1234;
    snprintf(PlayerName, sizeof PlayerName, "Bad");
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    auto cut = [](size_t at) { return [at](std::vector<u8>& v) { v.resize(at); }; };
    struct Damage {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
        const char* why;
    };
    const std::vector<Damage> damages = {
        {"cut short after its game variables", cut(l.ctx + 512 + 40), "game part cut short"},
        {"cut short in the scene part", cut(l.ctx + 1400), "scene part cut short"},
        {"cut short in the actors", cut(l.objects + 100), "actor records fit no layout"},
        {"too many actors", [&](auto& v) { Put32(v, l.ctx + 1478, 101); }, "101 actors"},
        {"a scene the data lacks", [&](auto& v) { Put32(v, 1, 999); }, "scene 999 is not in the game data"},
    };
    struct Way {
        const char* name;
        std::function<void(const std::string&)> load;
    };
    const Way ways[] = {
        {"as a new game (menu, load key, --load)",
         [](const std::string& path) { EXPECT_EQ(LoadSavedGame(path.c_str()), 0); }},
        {"inside the running game (console)",
         [](const std::string& path) {
             if (RequestGameLoad(path.c_str())) {
                 ChangeCube();
                 EXPECT_EQ(NewCube, -1);
             }
             EXPECT_EQ(FlagLoadGame, 0);
         }},
    };
    auto image = [&] {
        Pattern();
        const u8 version = NumVersion;
        NumVersion = 0x24;   // plain, to be compared byte by byte
        std::vector<u8> v = BuildSaveImage(0);
        NumVersion = version;
        const size_t time = 6 + strlen((const char*)v.data() + 5) + kSavePictureSize + 627;
        for (int i = 0; i < 4; i++) v[time + i] = 0;   // the clock runs on
        return v;
    };
    for (const Way& w : ways) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(w.name) + ", " + d.what);
            PlayedGame();
            ListVarGame[10] = 5, ListVarGame[11] = 6;
            snprintf(PlayerName, sizeof PlayerName, "Mine");
            snprintf(GamePathname, sizeof GamePathname, "%s/mine.ZRN", saves.c_str());
            NumVersion = 0xA4;
            ValidePos = 1, LastValidePos = 1;
            const std::vector<u8> before = image();
            std::vector<u8> bad = f;
            d.damage(bad);
            WriteAll(b, bad);
            w.load(b);
            EXPECT_EQ(g_saveWhy, std::string(d.why));
            EXPECT_EQ(ListVarGame[10], 5);
            EXPECT_EQ(ListVarGame[11], 6);
            EXPECT_STREQ(PlayerName, "Mine");
            EXPECT_EQ(std::string(GamePathname), saves + "/mine.ZRN");
            EXPECT_EQ(NumVersion, 0xA4);
            EXPECT_EQ(ValidePos, 1);
            EXPECT_EQ(LastValidePos, 1);
            EXPECT_EQ(FirstDiff(image(), before), "same");
        }
    }
}

// Numbers read from a save are checked where the engine uses them: a scene
// number, a camera cell or a place far outside any scene refuses the load,
// saying which; nothing overflows on the way (the sanitized build stops on
// that).
TEST_F(SaveTest, NumbersOutOfRangeRefuseTheLoad) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    struct Case {
        const char* field;
        size_t at;
        u32 value;
        const char* why;
    };
    const u32 kMax = 0x7FFFFFFF, kMin = 0x80000000;
    const Case cases[] = {
        {"scene", 1, kMax, "scene 2147483647 is not in the game data"},
        {"camera cell X", l.ctx + 614, kMax, "camera cell 2147483647 out of range"},
        {"camera cell Y", l.ctx + 618, kMin, "camera cell -2147483648 out of range"},
        {"camera cell Z", l.ctx + 622, 4194304, "camera cell 4194304 out of range"},
        {"scene start X", l.ctx + 602, kMax, "scene start 2147483647 out of range"},
        {"scene start Y", l.ctx + 606, kMin, "scene start -2147483648 out of range"},
        {"scene start Z", l.ctx + 610, kMax, "scene start 2147483647 out of range"},
        {"dart X", l.ctx + 1394, kMax, "dart position 2147483647 out of range"},
        {"hero X", l.objects + 140, kMax, "actor 0: position 2147483647 out of range"},
        {"actor Z", l.objects + 2 * kSaveObjPortable + 148, kMin, "actor 2: position -2147483648 out of range"},
        {"extra X", l.extras + 1, kMax, "extra 0: position 2147483647 out of range"},
        {"camera distance", l.camera, kMin, "camera distance or target -2147483648 out of range"},
        {"camera target X", l.camera + 20, kMax, "camera distance or target 2147483647 out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::vector<u8> d = f;
        Put32(d, c.at, c.value);
        WriteAll(b, d);
        NbObjets = 0;
        InitGame(1);
        ChangeCube();
        snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
        if (InitGame(-1)) {
            ChangeCube();
            EXPECT_EQ(g_saveLastLoad, -2);
        }
        EXPECT_EQ(g_saveWhy, std::string(c.why));
    }
    // The largest values still taken: a place at the limit, a camera cell on it.
    std::vector<u8> d = f;
    Put32(d, l.ctx + 614, 2048), Put32(d, l.objects + 140, 1u << 20);
    WriteAll(b, d);
    ASSERT_EQ(Load(b), 0);
    EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
}

// Each place the load checks stops exactly at its limit: a camera cell is
// taken up to 2048 cells of 512 units either side (the limit of a place) and
// refused one cell beyond; the camera's distance and each of its three
// target coordinates are taken at the limit and refused one unit beyond.
TEST_F(SaveTest, EachCheckedPlaceOfTheCameraStopsAtItsLimit) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    constexpr s32 kLimit = 1 << 20;
    struct Case {
        const char* field;
        size_t at;
        s32 taken, refused;
        const char* why;
    };
    const Case cases[] = {
        {"camera cell X", l.ctx + 614, 2048, 2049, "camera cell 2049 out of range"},
        {"camera cell X, below", l.ctx + 614, -2048, -2049, "camera cell -2049 out of range"},
        {"camera cell Y", l.ctx + 618, 2048, 2049, "camera cell 2049 out of range"},
        {"camera cell Y, below", l.ctx + 618, -2048, -2049, "camera cell -2049 out of range"},
        {"camera cell Z", l.ctx + 622, 2048, 2049, "camera cell 2049 out of range"},
        {"camera cell Z, below", l.ctx + 622, -2048, -2049, "camera cell -2049 out of range"},
        {"camera distance", l.camera, kLimit, kLimit + 1, "camera distance or target 1048577 out of range"},
        {"camera target X", l.camera + 20, -kLimit, -kLimit - 1, "camera distance or target -1048577 out of range"},
        {"camera target Y", l.camera + 24, kLimit, kLimit + 1, "camera distance or target 1048577 out of range"},
        {"camera target Z", l.camera + 28, -kLimit, -kLimit - 1, "camera distance or target -1048577 out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        for (const bool refused : {false, true}) {
            std::vector<u8> d = f;
            Put32(d, c.at, (u32)(refused ? c.refused : c.taken));
            WriteAll(b, d);
            g_saveWhy[0] = 0;
            Load(b);
            if (refused) {
                EXPECT_EQ(g_saveLastLoad, -2) << "one beyond the limit was taken";
                EXPECT_EQ(g_saveWhy, std::string(c.why));
            } else {
                EXPECT_EQ(g_saveLastLoad, 0) << "the limit was refused: " << g_saveWhy;
                EXPECT_EQ(NumCube, 0);
            }
        }
    }
}

// An actor's script cursors (its life, its kept life and its track) may point
// at the last byte of the scene and no further: a cursor equal to the scene's
// size from its program's start is refused, saying which actor, and the one
// before it loads.
TEST_F(SaveTest, AScriptCursorAtTheScenesEndIsRefused) {
    struct Case {
        const char* what;
        s16 T_OBJET::*cursor;
        u8* T_OBJET::*program;
    };
    const Case cases[] = {
        {"life", &T_OBJET::OffsetLife, &T_OBJET::PtrLife},
        {"kept life", &T_OBJET::OffsetLifeMemo, &T_OBJET::PtrLife},
        {"track", &T_OBJET::OffsetTrack, &T_OBJET::PtrTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool atTheEnd : {false, true}) {
            PlayedGame();
            T_OBJET& o = ListObjet[2];
            ASSERT_NE(o.*c.program, nullptr);
            const s64 end = (s64)SizeOfScene - (o.*c.program - PtrScene);
            ASSERT_GT(end, 1);
            ASSERT_LE(end, 32767) << "the generated scene fits a cursor";
            o.*c.cursor = (s16)(atTheEnd ? end : end - 1);
            ASSERT_TRUE(Save(a, 0x24));
            g_saveWhy[0] = 0;
            Load(a);
            if (atTheEnd) {
                EXPECT_EQ(g_saveLastLoad, -2) << "a cursor past the scene's last byte was taken";
                EXPECT_EQ(g_saveWhy, std::string("actor 2: script cursor outside its program"));
            } else {
                EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
                EXPECT_EQ(ListObjet[2].*c.cursor, (s16)(end - 1));
            }
        }
    }
}

// A checkpoint buffer of the test's own, the game's given back at its end.
struct CheckpointBuffer {
    std::vector<u8> buffer = std::vector<u8>(kValidePosSize);
    u8* kept = BufferValidePos;
    CheckpointBuffer() { BufferValidePos = buffer.data(); }
    ~CheckpointBuffer() { BufferValidePos = kept; }
};

// A checkpoint naming a scene the data lacks is dropped with the load going
// on: a clover then revives the hero where he fell.
TEST_F(SaveTest, ACheckpointNamingNoSceneIsDropped) {
    const CheckpointBuffer checkpoint;
    PlayedGame();
    ValidePos = 0, ValideCube = 0;
    std::vector<u8> image(64, 0);
    memcpy(BufferValidePos, image.data(), image.size());
    SizeOfBufferValidePos = (u32)image.size();
    ASSERT_TRUE(Save(a, 0x24));
    std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    ASSERT_EQ(Get32(f, l.tail), 0u);
    for (u32 cube : {0x7FFFFFFFu, 999u, 0x80000000u}) {
        SCOPED_TRACE(cube);
        Put32(f, l.tail + 8, cube);
        WriteAll(b, f);
        ASSERT_EQ(Load(b), 0);
        EXPECT_EQ(g_saveLastLoad, 0);
        EXPECT_EQ(SizeOfBufferValidePos, 0u);
        EXPECT_EQ(ValideCube, 0);
    }
}

// A game saved before it reached any checkpoint (scene -1, nothing kept)
// comes back as it was: still no checkpoint, nothing dropped.
TEST_F(SaveTest, ASaveWithoutACheckpointLoadsWithoutOne) {
    const CheckpointBuffer checkpoint;
    PlayedGame();
    ValidePos = 0, ValideCube = -1, SizeOfBufferValidePos = 0;
    ASSERT_TRUE(Save(a, 0x24));
    std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    ASSERT_EQ(Get32(f, l.tail), 0u);
    ASSERT_EQ(Get32(f, l.tail + 8), 0xFFFFFFFFu);
    ValideCube = 5, SizeOfBufferValidePos = 7;
    ASSERT_EQ(Load(a), 0);
    EXPECT_EQ(g_saveLastLoad, 0);
    EXPECT_EQ(ValidePos, 0);
    EXPECT_EQ(ValideCube, -1);
    EXPECT_EQ(SizeOfBufferValidePos, 0u);
}

// A save whose scene part is not applied (another version of the scene, or
// none kept) still brings the checkpoint that follows its context: the scene
// part is walked over to its end, in either object layout, and the checkpoint
// is read where the layout puts it. The scene part's first values (the
// latched inputs) are made to look like a small checkpoint of scene 0, which
// is what a tail read from the wrong place would take.
TEST_F(SaveTest, ASaveWhoseScenePartIsNotAppliedKeepsItsCheckpoint) {
    const CheckpointBuffer checkpoint;
    PlayedGame();
    std::vector<u8> image(300);
    for (size_t i = 0; i < image.size(); i++) image[i] = (u8)(i * 7 + 1);
    memcpy(BufferValidePos, image.data(), image.size());
    SizeOfBufferValidePos = (u32)image.size();
    ValidePos = 0, ValideCube = 3;
    LastMyFire = 0, LastMyJoy = 0, LastInput = 0, LastJoyFlag = 16;
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    ASSERT_EQ(Get32(f, l.tail + 8), 3u);
    ASSERT_EQ(Get32(f, l.ctx + 1355), 16u);
    struct Case {
        const char* name;
        size_t at;   // in the context
        u32 value;
    };
    const Case cases[] = {{"another checksum", 1339, Checksum ^ 1}, {"no scene part kept", 602, ~0u}};
    for (int portable : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(portable ? "portable, " : "legacy, ") + c.name);
            std::vector<u8> d = portable ? f : Widened(f);
            Put32(d, l.ctx + c.at, c.value);
            WriteAll(b, d);
            memset(BufferValidePos, 0, kValidePosSize);
            SizeOfBufferValidePos = 0, ValideCube = -1, ValidePosAbi = -1;
            ASSERT_EQ(Load(b), 0);
            ASSERT_EQ(g_saveLastLoad, 1) << g_saveWhy;
            EXPECT_EQ(ValideCube, 3);
            ASSERT_EQ(SizeOfBufferValidePos, image.size());
            EXPECT_EQ(memcmp(BufferValidePos, image.data(), image.size()), 0);
            EXPECT_EQ(ValidePosAbi, portable);
        }
    }
    // A scene part that does not parse to its end is damage, not another
    // version of the scene: the load is refused.
    std::vector<u8> d = f;
    Put32(d, l.ctx + 1339, Checksum ^ 1);
    d[l.extras] = 51;
    WriteAll(b, d);
    ASSERT_EQ(Load(b), 0);
    EXPECT_EQ(g_saveLastLoad, -2);
    EXPECT_EQ(g_saveWhy, std::string("scene part of another scene damaged"));
}

// A loaded context takes the saved top row of the clip window (the cinema
// bars) but not its bottom row, which is the screen's in use: the window is
// laid through the screen's own rules (on the screen, here never empty), the
// clip rectangle kept inside it, and the window remembered.
TEST_F(SaveTest, ALoadedClipWindowIsLaidOnTheScreenInUse) {
    PlayedGame();
    ASSERT_TRUE(Save(a, 0x24));
    const std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    const size_t rows = l.camera + 32 + 1 + 16;   // ClipWindowYMin, ClipWindowYMax
    ASSERT_EQ(Get32(f, rows), 0u);
    ASSERT_EQ(Get32(f, rows + 4), ModeDesiredY - 1);
    const u32 keptDesiredY = ModeDesiredY;
    ASSERT_EQ(ModeResX, 640u);
    ASSERT_EQ(ModeResY, 480u);
    struct Rect {
        int x0, y0, x1, y1;
    };
    struct Case {
        const char* what;
        s32 top, bottom;     // saved
        u32 desiredY;        // render height at the load
        Rect window, clip;   // before the load
        Rect want;           // the window after it
    };
    const Rect screen{0, 0, 639, 479};
    const Case cases[] = {
        {"cinema bars", 40, 439, 480, screen, screen, {0, 40, 639, 479}},
        {"saved on a taller screen", 60, 1079, 480, screen, screen, {0, 60, 639, 479}},
        {"a top row below the screen", 5000, 5100, 480, screen, screen, {0, 479, 639, 479}},
        {"a top row above the screen", -7, 479, 480, screen, screen, {0, 0, 639, 479}},
        {"a render height other than the screen's", 40, 399, 400, screen, screen, {0, 40, 639, 479}},
        {"a window wider than the screen", 20, 479, 480, {-30, 0, 5000, 479}, {-30, 0, 5000, 479}, {0, 20, 639, 479}},
        {"a narrow clip", 40, 479, 480, screen, {100, 10, 200, 300}, {0, 40, 639, 479}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> d = f;
        Put32(d, rows, (u32)c.top), Put32(d, rows + 4, (u32)c.bottom);
        ClipWindowXMin = c.window.x0, ClipWindowYMin = c.window.y0;
        ClipWindowXMax = c.window.x1, ClipWindowYMax = c.window.y1;
        ClipXMin = c.clip.x0, ClipYMin = c.clip.y0, ClipXMax = c.clip.x1, ClipYMax = c.clip.y1;
        MemoClipWindowXMin = MemoClipWindowYMin = MemoClipWindowXMax = MemoClipWindowYMax = 7;
        ModeDesiredY = c.desiredY;
        PtrSave = d.data() + l.ctx;
        g_save_read_limit = d.data() + d.size();
        u32 time = 0;
        const int r = LoadContexte(&time);
        g_save_read_limit = nullptr;
        ModeDesiredY = keptDesiredY;
        ASSERT_EQ(r, 0) << g_saveWhy;
        EXPECT_EQ(ClipWindowXMin, c.want.x0);
        EXPECT_EQ(ClipWindowYMin, c.want.y0);
        EXPECT_EQ(ClipWindowXMax, c.want.x1);
        EXPECT_EQ(ClipWindowYMax, c.want.y1);
        EXPECT_GE(ClipXMin, ClipWindowXMin);
        EXPECT_GE(ClipYMin, ClipWindowYMin);
        EXPECT_LE(ClipXMax, ClipWindowXMax);
        EXPECT_LE(ClipYMax, ClipWindowYMax);
        EXPECT_LE(ClipXMin, ClipXMax);
        EXPECT_LE(ClipYMin, ClipYMax);
        EXPECT_EQ(MemoClipWindowXMin, c.want.x0);
        EXPECT_EQ(MemoClipWindowYMin, c.want.y0);
        EXPECT_EQ(MemoClipWindowXMax, c.want.x1);
        EXPECT_EQ(MemoClipWindowYMax, c.want.y1);
    }
    UnsetClipWindow();
    MemoClipWindow();
}

// A load whose context is not applied to the scene (another version of it)
// starts the hero's animation afresh before the saved clock is taken: the
// animation moves with the clock, so that it neither ends at once (a clock
// far ahead) nor stands still (a clock far behind). Once in the game the
// pause the load left is ended and the clock goes on from the saved time.
TEST_F(SaveTest, AHeroStartedAfreshMovesWithTheSavedClock) {
    PlayedGame();
    constexpr u32 kSaved = 4000000;
    ASSERT_TRUE(Save(a, 0x24, kSaved));
    std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    ASSERT_EQ(Get32(f, l.ctx + 627), kSaved);
    Put32(f, l.ctx + 1339, Checksum ^ 1);
    WriteAll(b, f);
    const T_OBJ_3D& hero = ListObjet[0].Obj;
    for (u32 running : {kSaved + 3000000, kSaved - 3000000}) {
        SCOPED_TRACE(running);
        NbObjets = 0;
        InitGame(1);
        ChangeCube();
        SetTimerHR(running);
        snprintf(GamePathname, sizeof GamePathname, "%s", b.c_str());
        ASSERT_EQ(InitGame(-1), 1);
        const int depth = CmptMemoTimerRef;
        ChangeCube();
        ASSERT_EQ(g_saveLastLoad, 1) << g_saveWhy;
        ASSERT_EQ(TakeLoadPause(), 1);
        EXPECT_EQ(CmptMemoTimerRef, depth + 1);
        EXPECT_EQ(TakeLoadPause(), 0) << "taken once";
        RestoreTimer();
        EXPECT_EQ(CmptMemoTimerRef, depth);
        EXPECT_GE(TimerRefHR, kSaved);
        EXPECT_LT(TimerRefHR - kSaved, 1000u);
        ASSERT_NE(hero.Anim, -1);
        EXPECT_LE(hero.StartTime - kSaved, TimerRefHR - kSaved);
        EXPECT_LE(hero.LastTime - (kSaved - 1000), TimerRefHR - (kSaved - 1000));
        EXPECT_GT((s32)(hero.NextTime - TimerRefHR), 0) << "the key frame is reached at once";
        EXPECT_LT(hero.NextTime - TimerRefHR, 5000u) << "the animation stands still";
    }
}

// A loaded view is where the follow camera starts afresh: nothing it carried
// before the load (a view lent to a shot, a blend, a shot's view) goes on, a
// cut is marked, and the player's own pitch is the one saved, which the next
// scene change to an exterior keeps.
TEST_F(SaveTest, ALoadedViewStartsTheFollowCameraAfresh) {
    PlayedGame();
    AlphaCam = 400;
    ASSERT_NE(AlphaCam, DefAlphaCam[0]);
    ASSERT_NE(AlphaCam, DefAlphaCam[1]);
    ASSERT_TRUE(Save(a, 0x24));
    std::vector<u8> f = ReadAll(a);
    const Layout l = Map(f);
    for (s32 flag : {0, 1}) {
        SCOPED_TRACE(flag);
        FollowCamLoan = 3, FollowCamBlendOn = 1, FollowCamShotHadView = 1, FollowCamCutThisStep = 0;
        FollowCamOwnAlpha = 250, AlphaCam = 250;
        FlagChgCube = flag;
        PtrSave = f.data() + l.ctx;
        g_save_read_limit = f.data() + f.size();
        u32 time = 0;
        const int r = LoadContexte(&time);
        g_save_read_limit = nullptr;
        FlagChgCube = 0;
        ASSERT_EQ(r, 0) << g_saveWhy;
        EXPECT_EQ(AlphaCam, 400);
        EXPECT_EQ(FollowCamOwnAlpha, 400);
        EXPECT_EQ(FollowCamLoan, 0);
        EXPECT_EQ(FollowCamBlendOn, 0);
        EXPECT_EQ(FollowCamShotHadView, 0);
        EXPECT_EQ(FollowCamCutThisStep, 1);
    }
    // The whole load, whose scene entry first centres the camera on defaults.
    FollowCamOwnAlpha = 250;
    ASSERT_EQ(Load(a), 0);
    ASSERT_EQ(g_saveLastLoad, 0);
    EXPECT_EQ(AlphaCam, 400);
    EXPECT_EQ(FollowCamOwnAlpha, 400);
}

}  // namespace

// Entering a scene writes "autosave.zrn" as "AUTOSAVE", version 36, and gives
// the player back his own name, save path and version.
TEST_F(SaveTest, AutosaveKeepsThePlayersNameAndPath) {
    PlayedGame();
    snprintf(GamePathname, sizeof GamePathname, "%s", a.c_str());
    NumVersion = 0xA4;
    Directories_Forget();
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s/", saves.c_str());
    std::filesystem::create_directories(saves + "/save");
    char autosave[256];
    GetSavePath(autosave, "autosave.zrn");
    SaveAutosave();
    const std::vector<u8> f = ReadAll(autosave);
    ASSERT_GT(f.size(), 6u);
    EXPECT_EQ(f[0], 0x24);
    EXPECT_STREQ((const char*)f.data() + 5, "AUTOSAVE");
    EXPECT_STREQ(PlayerName, "Hero");
    EXPECT_EQ(std::string(GamePathname), a);
    EXPECT_EQ(NumVersion, 0xA4);
    directoriesUserDir[0] = 0;
    Directories_Forget();
}
