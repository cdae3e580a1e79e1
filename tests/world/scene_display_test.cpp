// The scene frame and the actor display against faults seen in play: limbs
// posed between key frames, the picture of a resumed game, fog on actors and
// shadows outdoors, the music after speech, the rows of the cinema bars once
// they are gone, and a carrier index out of range.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/game_fixture.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "game/savefile.h"
#include "media/media.h"
#include "media/music_stream.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/bodydisplay.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/obj3d.h"
#include "render/poly.h"
#include "tests/exterior_env.h"
#include "tools/fixture/bodies.h"
#include "tools/fixture/hqr_writer.h"
#include "ui/ui.h"
#include "world/camera.h"
#include "world/collision_ext.h"
#include "world/frame.h"
#include "world/island.h"
#include "world/scene_palette.h"
#include "world/sort.h"
#include "world/terrain.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<u8>;

std::vector<u8> LogCopy() { return std::vector<u8>(Log, Log + TabOffLine[ModeDesiredY - 1] + ModeDesiredX); }

// Scene 0 of a new game.
struct NewGame : GeneratedGame {
    void SetUp() override {
        GeneratedGame::SetUp();
        PlatformFake_State().tickStep = 20;
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        FlagChgCube = FlagFade = FlagPal = 0;
    }
    void TearDown() override {
        NewCube = -1;
        NbObjets = 0;
        FlagLoadGame = 0;
        GeneratedGame::TearDown();
    }
};

// ---------------------------------------------------------------------------
// Posing between key frames

// Two cubes: group 1 hangs from point 0 of group 0 and is moved along x by
// the animation.
Bytes TwoCubeBody() {
    fixture::BodyDesc d = fixture::CubeBody(0, 60, 40);
    fixture::BodyGroup arm = d.groups[0];
    arm.parent = 0;
    arm.origin = 0;
    const size_t polys = d.polys.size();
    for (size_t i = 0; i < polys; i++) {
        fixture::BodyPoly p = d.polys[i];
        for (u16& v : p.v) v = u16(v + 8);
        p.colour = 90;
        d.polys.push_back(p);
    }
    for (fixture::Normal& f : arm.faces) f.group = 1;
    d.groups.push_back(arm);
    return fixture::BuildBody(d);
}

// Key frames of 100 ms; group 1 translated by x0 then x1 along x.
Bytes ArmAnim(s16 x0, s16 x1) {
    fixture::AnimDesc a;
    a.groups = 2;
    a.frames = {fixture::AnimFrame{}, fixture::AnimFrame{}};
    a.frames[0].groups = {{1, x0, 0, 0}};
    a.frames[1].groups = {{1, x1, 0, 0}};
    return fixture::BuildAnim(a);
}

constexpr int kBody = 4000, kSwing = 4001, kHalfway = 4002, kTexturedBody = 4003, kStill = 4004;
Bytes s_body, s_swing, s_halfway, s_textured, s_still;
ObjDataHookFn s_gameBody, s_gameAnim;
u8* PosingBody(int n) {
    return n == kBody ? s_body.data() : n == kTexturedBody ? s_textured.data() : s_gameBody(n);
}
u8* PosingAnim(int n) {
    return n == kSwing ? s_swing.data() : n == kHalfway ? s_halfway.data() : n == kStill ? s_still.data() : s_gameAnim(n);
}

struct Posing : NewGame {
    void SetUp() override {
        NewGame::SetUp();
        s_body = TwoCubeBody();
        s_swing = ArmAnim(0, 800);
        s_halfway = ArmAnim(400, 400);
        s_textured = fixture::BuildBody(fixture::CubeBody(8, 60, 0));
        fixture::AnimDesc still;
        still.frames = {fixture::AnimFrame{}};
        s_still = fixture::BuildAnim(still);
        s_gameBody = TransFctBody, s_gameAnim = TransFctAnim;
        TransFctBody = PosingBody, TransFctAnim = PosingAnim;
        NbObjets = 1;   // the hero alone
    }
    void TearDown() override {
        TransFctBody = s_gameBody, TransFctAnim = s_gameAnim;
        NewGame::TearDown();
    }
    // The hero wears the test body and starts the animation.
    static void Start(int anim, int body = kBody) {
        T_OBJ_3D& o = ListObjet[0].Obj;
        const T_OBJ_3D keep = o;
        o = T_OBJ_3D{};
        o.X = keep.X, o.Y = keep.Y, o.Z = keep.Z, o.Beta = 0;
        o.NextBody = body, o.Texture = o.NextTexture = -1;
        ObjectInitAnim(&o, anim);
        ASSERT_EQ(o.Body, body);
        ASSERT_EQ(o.NbGroups, body == kBody ? 2u : 1u);
    }
};

// Halfway between key frames whose arm lies at 0 and 800, the frame draws the
// arm at 400: the same picture as an animation standing at 400, not the one
// of the key frame it left.
TEST_F(Posing, ActorIsPosedBetweenKeyFrames) {
    const u32 t0 = TimerRefHR = 50000;
    Start(kHalfway);
    AffScene(1);
    AffScene(0);
    const std::vector<u8> at400 = LogCopy();

    TimerRefHR = t0;   // the full redraw let the clock run
    Start(kSwing);
    AffScene(1);
    AffScene(0);
    const std::vector<u8> at0 = LogCopy();
    ASSERT_NE(at0, at400) << "the arm's two places must look different";

    TimerRefHR = ListObjet[0].Obj.StartTime + 50;
    ASSERT_EQ(ObjectSetInterDep(&ListObjet[0].Obj), OBJ_STATUS_INTERPOLATING);
    AffScene(0);
    EXPECT_EQ(ListObjet[0].Obj.Groups[0].A, 400);
    EXPECT_EQ(ListObjet[0].Obj.Status, OBJ_STATUS_NONE);
    EXPECT_TRUE(LogCopy() == at400) << "the halfway pose is not drawn";
    TimerRefHR = t0;
}

// A vehicle poses itself; the display leaves its pose and status alone.
TEST_F(Posing, VehicleIsNotPosedByTheDisplay) {
    TimerRefHR = 50000;
    Start(kSwing);
    ListObjet[0].WorkFlags |= WF_VEHICLE;
    TimerRefHR += 50;
    ASSERT_EQ(ObjectSetInterDep(&ListObjet[0].Obj), OBJ_STATUS_INTERPOLATING);
    AffScene(1);
    EXPECT_EQ(ListObjet[0].Obj.Groups[0].A, 0);
    EXPECT_EQ(ListObjet[0].Obj.Status, OBJ_STATUS_INTERPOLATING);
    ListObjet[0].WorkFlags &= ~u32(WF_VEHICLE);
}

// Bodies without a page of their own are drawn from the object texture page,
// whatever page the previous drawing left selected: none yet (an interior
// entered before any island), or another body's own page.
TEST_F(Posing, ActorsTakeTheObjectPageWhateverPageWasLeft) {
    std::vector<u8> page(65536), stray(65536, 7);
    for (size_t i = 0; i < page.size(); i++) page[i] = u8(100 + (i & 15));
    u8* const gamePage = BufferTexture;
    BufferTexture = page.data();
    Start(kStill, kTexturedBody);
    const auto frame = [](u8* left) {
        ObjPtrMap = left;
        AffScene(1);
        AffScene(0);
        return LogCopy();
    };
    ListObjet[0].Flags |= OBJ_NO_COL;   // hidden
    const std::vector<u8> without = frame(page.data());
    ListObjet[0].Flags &= ~u32(OBJ_NO_COL);
    const std::vector<u8> reference = frame(page.data());
    EXPECT_NE(reference, without) << "the textured body draws nothing";
    struct Case {
        const char* name;
        u8* left;
    };
    const Case cases[] = {{"no page yet", nullptr}, {"another body's page", stray.data()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(frame(c.left) == reference);
        EXPECT_EQ(ObjPtrMap, page.data());
    }
    BufferTexture = gamePage;
    ObjPtrMap = nullptr;
}

// The object texture page (ress.hqr entry 6, packed in the generated game) is
// read whole into a page of the engine's own, apart from the island's decor
// page that every island load overwrites.
using ObjectPage = GeneratedGame;
TEST_F(ObjectPage, ThePackedPageIsReadIntoAPageOfItsOwn) {
    const std::string ress = dir + "/ress.hqr";
    ASSERT_EQ(HQF_Init(ress.c_str(), 6), 65536u);
    const u16 method = HQF_header.method;
    HQF_LoadClose(nullptr, 0);
    ASSERT_NE(method, 0) << "the generated page is packed";
    u8* const keptPage = BufferTexture;
    u8* const expected = (u8*)LoadMalloc_HQR(ress.c_str(), 6);
    ASSERT_NE(expected, nullptr);
    LoadObjectTexturePage(ress.c_str());
    ASSERT_NE(BufferTexture, nullptr);
    EXPECT_EQ(memcmp(BufferTexture, expected, 65536), 0) << "the page is empty or not the entry";
    EXPECT_NE(BufferTexture[0], 0);
    const u8* const page = BufferTexture;
    EXPECT_TRUE(!ObjTexture || page + 65536 <= ObjTexture || ObjTexture + 66048 <= page)
        << "an island load would overwrite the object page";
    NormFree(expected);
    BufferTexture = keptPage;
}

// An extra held at a body point follows the pose even in a frame where the
// body itself lands off screen.
TEST_F(Posing, AHeldExtraFollowsTheBodyOffScreen) {
    Start(kStill, kTexturedBody);
    T_OBJET& hero = ListObjet[0];
    hero.Flags |= OBJ_DRAW_OFFSCREEN;
    T_EXTRA& held = ListExtra[kMaxExtras - 1];
    const T_EXTRA keep = held;
    const auto frame = [&] {
        held = T_EXTRA{};
        held.Sprite = -1;
        held.X = 3;   // the body point it is held at
        hero.Anim3DS = kMaxExtras - 1;
        hero.WorkFlags |= WF_HOLDS_EXTRA;
        AffScene(1);
        EXPECT_FALSE(hero.WorkFlags & WF_HOLDS_EXTRA);
        return std::vector<s32>{held.X - hero.Obj.X, held.Y - hero.Obj.Y, held.Z - hero.Obj.Z,
                                held.OrgX - held.X, held.OrgZ - held.Z};
    };
    const std::vector<s32> onScreen = frame();
    EXPECT_TRUE(hero.WorkFlags & WF_WAS_DRAWN);
    EXPECT_NE(onScreen[0], -hero.Obj.X);
    hero.Obj.X += 40000;
    const std::vector<s32> offScreen = frame();
    EXPECT_FALSE(hero.WorkFlags & WF_WAS_DRAWN);
    EXPECT_EQ(offScreen, onScreen);
    hero.Obj.X -= 40000;
    held = keep;
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// A resumed game

struct Resume : NewGame {
    std::string save;
    void SetUp() override {
        NewGame::SetUp();
        save = Scratch() + "/resume.zrn";
        snprintf(PlayerName, sizeof PlayerName, "Hero");
        FirstTime = 1;
    }
    static void Frame() {
        AffScene(1);
        AffScene(0);
    }
    // Where the hero's feet land on the screen, and the screen position of the
    // room's origin.
    static void Project(s32* hx, s32* hy, s32* ox, s32* oy) {
        const T_OBJET& h = ListObjet[0];
        ASSERT_TRUE(PtrProjectPoint(h.Obj.X, h.Obj.Y, h.Obj.Z));
        *hx = Xp, *hy = Yp;
        *ox = XpOrgw, *oy = YpOrgw;
    }
    void SaveAndResume() {
        snprintf(GamePathname, sizeof GamePathname, "%s", save.c_str());
        ASSERT_EQ(SaveGame(1), 1);
        NbObjets = 0;
        ASSERT_EQ(InitGame(1), 1);   // another game in between
        ChangeCube();
        ListObjet[0].Obj.X += 1536;
        CameraCenter(1);
        Frame();
        snprintf(GamePathname, sizeof GamePathname, "%s", save.c_str());
        ASSERT_EQ(InitGame(-1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
    }
};

// The hero of a resumed game stands where he stood on the screen of the game
// that was saved, and so does the room.
TEST_F(Resume, HeroIsDrawnWhereHeStoodWhenSaved) {
    // The hero a little away from where the scene puts him, the camera on him.
    ListObjet[0].Obj.X -= 1024;
    ListObjet[0].Obj.Z += 512;
    CameraCenter(1);
    Frame();
    s32 hx, hy, ox, oy;
    Project(&hx, &hy, &ox, &oy);
    const std::vector<u8> fresh = LogCopy();

    SaveAndResume();
    Frame();
    s32 rx, ry, rox, roy;
    Project(&rx, &ry, &rox, &roy);
    EXPECT_EQ(rox, ox);
    EXPECT_EQ(roy, oy);
    EXPECT_EQ(rx, hx);
    EXPECT_EQ(ry, hy);
    EXPECT_TRUE(LogCopy() == fresh) << "the resumed picture differs from the saved one";

    // Saved between two key frames of his walk, he comes back in the pose
    // between them that was drawn, not in the key frame he left.
    T_OBJET& hero = ListObjet[0];
    ASSERT_EQ(InitAnim(1, 0, 0), 1);   // walking
    // Past the blend from his stance, into the walk's own key frames.
    TimerRefHR = hero.Obj.NextTime;
    ASSERT_NE(ObjectSetInterDep(&hero.Obj), OBJ_STATUS_INTERPOLATING);
    ASSERT_EQ(hero.Obj.StartIsCopy, 0);
    TimerRefHR = hero.Obj.StartTime + (hero.Obj.NextTime - hero.Obj.StartTime) / 4;
    ASSERT_EQ(ObjectSetInterDep(&hero.Obj), OBJ_STATUS_INTERPOLATING);
    CameraCenter(1);
    Frame();
    ASSERT_GT(hero.Obj.Ratio, 0);
    ASSERT_EQ(hero.Obj.Status, OBJ_STATUS_NONE);   // the display posed him between the key frames
    const std::vector<u8> walking = LogCopy();
    std::vector<s16> pose;
    for (u32 g = 0; g + 1 < hero.Obj.PoseNbGroups; g++)
        pose.insert(pose.end(), {hero.Obj.Groups[g].A, hero.Obj.Groups[g].B, hero.Obj.Groups[g].C});
    ASSERT_NE(pose, std::vector<s16>(pose.size(), 0)) << "a walk's pose, not the rest pose";
    SaveAndResume();
    Frame();
    std::vector<s16> resumed;
    for (u32 g = 0; g + 1 < hero.Obj.PoseNbGroups; g++)
        resumed.insert(resumed.end(), {hero.Obj.Groups[g].A, hero.Obj.Groups[g].B, hero.Obj.Groups[g].C});
    EXPECT_EQ(resumed, pose) << "the resumed walk is not in the pose that was saved";
    EXPECT_TRUE(LogCopy() == walking) << "the resumed walk differs from the saved one";
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Fog outdoors

// The island in view and one actor, the hero's body, standing in the middle
// of the picture; entries for it are drawn one by one.
struct OutdoorActor : testing::Test {
    ExteriorEnv env{640, 480};
    s32 x = 16384, y = 1500, z = 16384;
    void SetUp() override {
        ASSERT_TRUE(env.ok);
        NbObjets = 1;
        T_OBJET& o = ListObjet[0];
        o = T_OBJET{};
        o.Obj.Body = o.Obj.NextBody = 0;
        o.Obj.Texture = o.Obj.NextTexture = -1;
        o.Obj.X = x, o.Obj.Y = y, o.Obj.Z = z;
        o.XMin = o.ZMin = -100, o.XMax = o.ZMax = 100, o.YMin = 0, o.YMax = 200;
        o.CarryBy = -1;
        o.Flags = OBJ_NO_SHADOW;
        SetCLUT(PalLevel);
        Switch_Fog();
        PtrCLUTGouraud = PtrCLUTFog;
        UnsetClip();
    }
    void TearDown() override {
        Switch_Normal();
        SetCLUT(PalLevel);
        NbObjets = 0;
    }
    T_SORT Entry(s32 kind, s32 depth) const {
        T_SORT e{};
        e.Depth = depth, e.Num = kind;
        e.X = x, e.Y = y, e.Z = z;
        e.XMin = x - 100, e.XMax = x + 100, e.YMin = e.YMax = y, e.ZMin = z - 100, e.ZMax = z + 100;
        return e;
    }
    static const u8* Row(s32 depth) { return PtrCLUTFog + 256 * (FogLevel(depth) + PalLevel); }
};

// Each actor, shadow and sprite entry takes the shade row of its own distance,
// whatever row the terrain left selected.
TEST_F(OutdoorActor, EntriesTakeTheFogRowOfTheirDistance) {
    const s32 depths[] = {0, StartZFog + (ClipZFar - StartZFog) / 2, ClipZFar + 1000};
    ASSERT_NE(Row(depths[0]), Row(depths[1]));
    ASSERT_NE(Row(depths[1]), Row(depths[2]));
    for (s32 kind : {SORT_ACTOR, SORT_SHADOW}) {
        for (s32 d : depths) {
            SCOPED_TRACE(std::to_string(kind) + " at depth " + std::to_string(d));
            SetCLUT(PalLevel + 16 * 7);   // what the terrain might leave
            T_SORT e = Entry(kind, d);
            AffOneObject(&e);
            EXPECT_EQ(PtrTruePal, Row(d));
        }
    }
}

// An actor sunk under the ground or in deep water is tested against the depth
// buffer without writing it, so that the surface it is under hides it. The
// fog fillers are selected again afterwards.
TEST_F(OutdoorActor, SunkActorsTestTheDepthBufferWithoutWritingIt) {
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    u16* zbuf = reinterpret_cast<u16*>(PtrZBuffer);
    struct Case {
        u32 flags;
        u16 depth;   // the depth buffer's content
        bool drawn;
    };
    const Case cases[] = {
        {0, 0xFFFF, true},
        {OBJ_BELOW_ZERO, 0, false},        // the nearest surfaces everywhere hide it
        {OBJ_DEEP_WATER, 0, false},
        {OBJ_BELOW_ZERO, 0xFFFF, true},    // nothing in front
        {OBJ_DEEP_WATER, 0xFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " over " + std::to_string(c.depth));
        ListObjet[0].Flags = OBJ_NO_SHADOW | c.flags;
        std::fill(zbuf, zbuf + n, c.depth);
        FastCopy(Log, Screen, ModeDesiredX * ModeDesiredY);
        const std::vector<u8> before = LogCopy();
        T_SORT e = Entry(SORT_ACTOR, 2000);
        AffOneObject(&e);
        EXPECT_EQ(LogCopy() != before, c.drawn);
        EXPECT_TRUE(std::all_of(zbuf, zbuf + n, [&](u16 v) { return v == c.depth; }));
        EXPECT_EQ(Fill_Saut_Normal, Fill_Fog_Table_Jumps);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Music after speech

using SceneMusic = NewGame;

// Speech halves the music (FlagRestoreCD 3). The first frame after nobody
// speaks any more waits, the next brings the volume back in full; while a
// speaker is animated nothing moves.
TEST_F(SceneMusic, MusicComesBackAfterSpeech) {
    const int keepMaster = MasterVolume, keepCD = CDVolume, keepJingle = JingleVolume;
    MasterVolume = 127, CDVolume = 100, JingleVolume = 90;
    ChangeVolumeCD(((CDVolume / 2) * MasterVolume) / 127);
    ChangeVolumeStream(((JingleVolume / 2) * MasterVolume) / 127);
    FlagRestoreCD = 3;

    FlagAnimWhoSpeak = 1;
    AffScene(2);
    EXPECT_EQ(FlagRestoreCD, 3);
    FlagAnimWhoSpeak = 0;

    AffScene(2);
    EXPECT_EQ(FlagRestoreCD, 1);
    EXPECT_EQ(cdVolume, 50);
    AffScene(0);
    EXPECT_EQ(FlagRestoreCD, 0);
    EXPECT_EQ(cdVolume, 100);
    EXPECT_EQ(streamVolume, 90);
    AffScene(0);
    EXPECT_EQ(FlagRestoreCD, 0);
    MasterVolume = keepMaster, CDVolume = keepCD, JingleVolume = keepJingle;
}

// ---------------------------------------------------------------------------
// Cinema bars in an interior

using CinemaBars = NewGame;

bool RowsEqual(const u8* a, const u8* b, s32 from, s32 to) {
    for (s32 y = from; y <= to; y++)
        if (memcmp(a + TabOffLine[y], b + TabOffLine[y], ModeDesiredX) != 0) return false;
    return true;
}

// Once the bars have slid out, the rows they covered show the room again: the
// frames that follow a full redraw restore them from the background.
TEST_F(CinemaBars, RowsOfTheBarsShowTheRoomAgain) {
    const u32 t0 = TimerRefHR;
    // The bars in.
    SetCinemaMode(1);
    for (int k = 0; k < 40; k++) {
        TimerRefHR += 20;
        AffScene(FirstTime ? 1 : 0);
        FirstTime = 0;
    }
    ASSERT_EQ(ClipWindowYMin, 40);
    // Out again: a full redraw, then frames until they are gone and one more.
    SetCinemaMode(0);
    for (int k = 0; k < 40; k++) {
        TimerRefHR += 20;
        AffScene(FirstTime ? 1 : 0);
        FirstTime = 0;
    }
    ASSERT_EQ(ClipWindowYMin, 0);
    const s32 h = s32(ModeDesiredY);
    ASSERT_FALSE(RowsEqual(Screen, std::vector<u8>(size_t(ScreenPitch) * ModeDesiredY, 0).data(), 0, 39))
        << "the room reaches the top rows";
    EXPECT_TRUE(RowsEqual(Log, Screen, 0, 39)) << "black rows left at the top";
    EXPECT_TRUE(RowsEqual(Log, Screen, h - 41, h - 1)) << "black rows left at the bottom";
    TimerRefHR = t0;
}

// A view that redraws the whole scene every frame (the interior follow view
// panning, the blend after a camera zone) slides the bars in and out as the
// frames that keep the background do. Once they are gone the rows they
// covered are shown once more and then left alone.
TEST_F(CinemaBars, TheBarsSlideInFramesThatRedrawEverything) {
    const u32 t0 = TimerRefHR;
    // Frames of a few milliseconds each (a full redraw runs the clock too):
    // the bars pass through heights between none and full, never back.
    const auto slide = [](int mode, s32 to) {
        s32 last = ClipWindowYMin;
        int between = 0;
        for (int k = 0; k < 400 && ClipWindowYMin != to; k++) {
            TimerRefHR += 5;
            AffScene(mode);
            if (to > 0) EXPECT_GE(ClipWindowYMin, last) << "back the wrong way";
            else EXPECT_LE(ClipWindowYMin, last) << "back the wrong way";
            between += ClipWindowYMin > 0 && ClipWindowYMin < 40;
            last = ClipWindowYMin;
        }
        EXPECT_EQ(ClipWindowYMin, to);
        return between;
    };
    SetCinemaMode(1);
    EXPECT_GT(slide(1, 40), 2) << "the bars jumped in instead of sliding";
    SetCinemaMode(0);
    AffScene(1);
    EXPECT_GT(slide(0, 0), 2) << "the bars jumped out instead of sliding";
    TimerRefHR += 5;
    AffScene(0);
    EXPECT_EQ(LastYCinema, 0) << "the rows of the bars would be copied and queued every frame";
    TimerRefHR = t0;
}

// Restoring a saved screen and the end of a dialogue draw the bars as they
// stand, without sliding them.
TEST_F(CinemaBars, RestoredScreenKeepsTheBars) {
    SetCinemaMode(1);
    for (int k = 0; k < 40; k++) {
        TimerRefHR += 20;
        AffScene(FirstTime ? 1 : 0);
        FirstTime = 0;
    }
    ASSERT_EQ(ClipWindowYMin, 40);
    BackupScreen();
    memset(ScreenAux, 7, size_t(ModeDesiredX) * 39);   // something over the top bar
    SaveTimer();   // as the screens bracket it: the restore freezes the clock again
    RestoreScreen();
    RestoreTimer();
    for (s32 y = 0; y < 40; y++)
        for (u32 x = 0; x < ModeDesiredX; x++) ASSERT_EQ(Log[TabOffLine[y] + x], 0) << x << ", " << y;
    SetCinemaMode(0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Carrier indices from a save

// An actor carried by a decor reads that decor's ground code; an index past
// either end of the island's decors reads nothing.
TEST_F(OutdoorActor, DecorCarrierOutsideTheDecorsReadsNothing) {
    // Two decors at the end of a larger block whose other records have a
    // ground code, so that a read outside the two shows.
    std::vector<T_DECORS> block(40000);
    for (T_DECORS& d : block) d.CodeJeu = 7;
    T_DECORS* const keepDecors = ListDecors;
    const s32 keepCount = NbObjDecors;
    ListDecors = &block[36000];
    NbObjDecors = 2;
    ListDecors[0].CodeJeu = 3, ListDecors[1].CodeJeu = 0;
    APtObj = &ListObjet[0];
    struct Case {
        u16 carry;
        int code;   // -1: the first decor's
    };
    const Case cases[] = {{0x400, -1}, {u16(0x400 | NbObjDecors), 0}, {0x8400, 0}, {0xFC00, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carry);
        ListObjet[0].CarryBy = s16(c.carry);
        EXPECT_EQ(WorldCodeBrickExt(x, y, z), c.code < 0 ? ListDecors[0].CodeJeu : c.code);
    }
    ListObjet[0].CarryBy = -1;
    APtObj = nullptr;
    ListDecors = keepDecors, NbObjDecors = keepCount;
}

// A save whose actor is carried by a negative index is refused whole.
TEST_F(NewGame, SaveWithANegativeCarrierIsRefused) {
    ASSERT_GE(NbObjets, 3);
    const std::string path = Scratch() + "/carry.zrn";
    snprintf(PlayerName, sizeof PlayerName, "Hero");
    for (u16 carry : {u16(0x8400), u16(0xFFFE), u16(0x8000)}) {
        SCOPED_TRACE(carry);
        ListObjet[2].CarryBy = s16(carry);
        snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
        ASSERT_EQ(SaveGame(1), 1);
        ListObjet[2].CarryBy = -1;
        EXPECT_EQ(LoadGameContext(), -1);
        EXPECT_EQ(ListObjet[2].CarryBy, -1);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Water triangles and the clip window of a speaker's frame

// The polygon dispatch tells whether the polygon reached the clip rectangle;
// the terrain keeps a water triangle for the sea animation only then.
TEST_F(OutdoorActor, PolygonTellsWhetherItReachedTheClip) {
    SetClipWindow(100, 100, 199, 149);
    UnsetClip();
    struct Case {
        s16 x[3], y[3];
        s32 reached;
    };
    const Case cases[] = {
        {{120, 180, 130}, {110, 120, 140}, 1},   // inside
        {{60, 150, 110}, {90, 120, 180}, 1},     // over an edge
        {{10, 60, 30}, {10, 20, 60}, 0},         // wholly beside it
        {{120, 180, 130}, {110, 110, 110}, 0},   // no height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x[0]);
        Struc_Point p[3] = {};
        for (int k = 0; k < 3; k++) p[k].X = c.x[k], p[k].Y = c.y[k];
        PolyReachedClip = 1 - c.reached;
        Fill_Type = FILL_SOLID;
        Fill_Saut_Normal[FILL_SOLID](3, p, 5);
        EXPECT_EQ(PolyReachedClip, c.reached);
    }
    SetClipWindow(0, 0, s32(ModeDesiredX) - 1, s32(ModeDesiredY) - 1);
    UnsetClip();
}

using SpeakerFrame = NewGame;

// A full redraw under a talking animation keeps the clip window its caller
// saved; other full redraws save the current one.
TEST_F(SpeakerFrame, FullRedrawKeepsTheCallersSavedClipWindow) {
    const s32 w = s32(ModeDesiredX), h = s32(ModeDesiredY);
    SetClipWindow(0, 0, w - 1, h - 1);
    MemoClipWindow();
    SetClipWindow(0, 0, w - 1, h / 2);   // the dialogue's window below
    UnsetClip();
    FlagAnimWhoSpeak = 1;
    AffScene(1);
    FlagAnimWhoSpeak = 0;
    EXPECT_EQ(MemoClipWindowYMax, h - 1);
    AffScene(1);
    EXPECT_EQ(MemoClipWindowYMax, h / 2);
    SetClipWindow(0, 0, w - 1, h - 1);
    UnsetClip();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Island 1 and damaged game data

void PrintReason() { fprintf(stderr, "reason=%d text=%s\n", End_Num, End_Error ? End_Error : "(null)"); }

struct IslandFiles : testing::Test {
    TestScreen screen{640, 480};
    GameWorld world;
    void SetUp() override {
        std::string err;
        world.ownCopy = true;   // the tests rename, rewrite and damage island files
        ASSERT_TRUE(world.Start(640, 480, &err)) << err;
        CubeMode = 1;
        CurrentCubeX = fixture::kIslandCubeX, CurrentCubeY = fixture::kIslandCubeZ;
    }
    void TearDown() override {
        Exterior_FreeCaches();
        LastIdxPalette = -1;
        LoadedIsland = -1;
        Island = 0;
        world.Stop();
    }
    void Rename(const char* from, const char* to) {
        std::filesystem::rename(world.dir + "/" + from, world.dir + "/" + to);
    }
    // The generated data has a sky for its own island only: island 1 gets a
    // copy of it.
    void SkyForIslandOne() {
        const std::string ress = world.dir + "/ress.hqr";
        std::ifstream f(ress, std::ios::binary);
        u8 head[4] = {};
        f.read(reinterpret_cast<char*>(head), 4);
        const u32 count = u32(head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24) / 4;
        std::vector<fixture::HqrEntry> entries(count);
        std::vector<u8> buf(1 << 20);
        for (u32 i = 0; i < count; i++) {
            const u32 n = Load_HQR(ress.c_str(), buf.data(), u32(buf.size()), s32(i));
            entries[i].data.assign(buf.begin(), buf.begin() + n);
            entries[i].absent = n == 0 && i > 0;
        }
        const u32 own = 11 + fixture::kIslandNumber, one = 11 + 1;
        ASSERT_LT(own, count);
        entries[one] = entries[own];
        std::string err;
        ASSERT_TRUE(fixture::WriteHqr(ress, entries, &err)) << err;
    }
};

// Island 1's files are the island files of the game data that belong to no
// other island, whatever their name and its case.
TEST_F(IslandFiles, IslandOneTakesTheIslandFileOfItsOwn) {
    SkyForIslandOne();
    Rename("desert.ile", "Zorlac.ILE");
    Rename("desert.obl", "Zorlac.OBL");
    Island = 1;
    InitGrilleExt(2);
    EXPECT_EQ(LoadedIsland, 1);
    EXPECT_STREQ(IslandName, "zorlac");
}

using IslandFilesDeathTest = IslandFiles;

// Without such a file the run ends on a missing file that says so.
TEST_F(IslandFilesDeathTest, IslandOneWithoutAFileOfItsOwnEndsTheRun) {
    Island = 1;
    EXPECT_EXIT({
        atexit(PrintReason);
        InitGrilleExt(2);
    }, testing::ExitedWithCode(1), "reason=0 text=island 1: no island file of its own in the game data");
}

// An island or interior archive that is there but damaged ends the run naming
// that file as damaged, not as a lack of memory; a missing one stays a
// missing file.
TEST_F(IslandFilesDeathTest, DamagedArchivesAreNamedAsDamaged) {
    const std::string ile = world.dir + "/desert.ile", bkg = world.dir + "/zrn_bkg.hqr";
    const u64 bkgSize = std::filesystem::file_size(bkg);
    Island = fixture::kIslandNumber;
    EXPECT_EXIT({
        atexit(PrintReason);
        std::ofstream(ile, std::ios::binary | std::ios::trunc) << std::string(4000, '\x11');
        InitGrilleExt(2);
    }, testing::ExitedWithCode(1), "reason=6 text=.*desert.ile");
    EXPECT_EXIT({
        atexit(PrintReason);
        std::filesystem::remove(ile);
        InitGrilleExt(2);
    }, testing::ExitedWithCode(1), "reason=0 text=.*desert.ile");
    CubeMode = 0;
    EXPECT_EXIT({
        atexit(PrintReason);
        std::ofstream(bkg, std::ios::binary | std::ios::trunc) << std::string(size_t(bkgSize), '\0');
        InitGrille(0);
    }, testing::ExitedWithCode(1), "reason=6 text=.*zrn_bkg.hqr");
}

// Island files that are there but too short to hold an archive's table, or
// whose table is empty, are damaged too; empty ones stay missing files.
TEST_F(IslandFilesDeathTest, IslandFilesWithoutATableAreDamaged) {
    Island = fixture::kIslandNumber;
    struct Case {
        const char* file;
        std::string content;
        const char* expected;
    };
    const Case cases[] = {
        {"desert.obl", std::string("\x08\x00", 2), "reason=6 text=.*desert.obl"},
        {"desert.obl", std::string(4, '\0'), "reason=6 text=.*desert.obl"},
        {"desert.ile", std::string(4, '\0'), "reason=6 text=.*desert.ile"},
        {"desert.ile", std::string(), "reason=0 text=.*desert.ile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.content.size()) + " bytes");
        const std::string path = world.dir + "/" + c.file;
        std::ifstream in(path, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EXIT({
            atexit(PrintReason);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
            InitGrilleExt(2);
        }, testing::ExitedWithCode(1), c.expected);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;   // the damage on disk goes
    }
}

}  // namespace

namespace {

// The palette set of a scene: the interior one indoors, the island's own
// outdoors, except on island 0 once the story passed its first chapter and
// no rain falls, where the interior set shows the clear sky.
TEST(ScenePalette, IslandZeroClearsAfterTheFirstChapter) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    struct Case {
        int cubeMode, island, chapter, rain;
        s32 set;
    } cases[] = {
        {0, 0, 0, 0, 42}, {1, 0, 0, 0, 27}, {1, 0, 1, 0, 27}, {1, 0, 2, 0, 42}, {1, 0, 5, 0, 42},
        {1, 0, 2, 1, 27}, {1, 1, 2, 0, 28}, {1, 2, 5, 0, 29}, {0, 1, 0, 1, 42},
    };
    const int keepRain = FlagRain;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cubeMode) + " island " + std::to_string(c.island) + " chapter " +
                     std::to_string(c.chapter) + " rain " + std::to_string(c.rain));
        CubeMode = c.cubeMode, Island = c.island, ListVarGame[253] = (s16)c.chapter, FlagRain = c.rain;
        ChoicePalette();
        EXPECT_EQ(IdxPalette, c.set);
        EXPECT_EQ(LastIdxPalette, c.set);
    }
    FlagRain = keepRain;
    ListVarGame[253] = 0;
    Island = fixture::kIslandNumber, CubeMode = 1;
    ChoicePalette();
}

}  // namespace
