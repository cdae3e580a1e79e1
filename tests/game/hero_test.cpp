// The hero and the actors around him on the generated data: the clover's
// revival, the movement modes, the protopack, the penguin, the buggy, skating,
// decors under an actor's feet outside, and the moving water.
#include <gtest/gtest.h>
#include <functional>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/anim_step.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "tests/game_fixture.h"
#include "tests/iso_helpers.h"
#include "media/media.h"
#include "media/mixer.h"
#include "media/music_stream.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/poly.h"
#include "render/body.h"
#include "tools/fixture/background.h"
#include "tools/fixture/buggy_body.h"
#include "tools/fixture/world_island.h"
#include "tools/fixture/game_scenes.h"
#include "tools/fixture/island.h"
#include "tools/fixture/sounds.h"
#include "ui/ui.h"
#include "world/island.h"
#include "world/scene_palette.h"
#include "world/shadow.h"
#include "world/terrain.h"

namespace {

namespace room = fixture::room;
using namespace fixture::moveroom;

constexpr u32 kUp = 0x01, kLeft = 0x04;
constexpr u32 kOrbiting = 0x800;   // extra flag of the protection's sparks
constexpr s32 kEast = 1024, kWest = 3072;

// The generated game in one of its scenes, with steps of 20 ms of game time.
struct HeroWorld : GeneratedGame {
    s32 skipModals = DbgSkipModals;
    // What start-up gives the game and the test world does not: the checkpoint
    // buffer and the water list of the terrain.
    std::vector<u8> checkpoint = std::vector<u8>(kValidePosSize);
    std::vector<T_ANI_POLY> sea = std::vector<T_ANI_POLY>(1666);
    u8* savedCheckpoint = BufferValidePos;
    void* savedSea = PtrPolySea;

    void Enter(s32 cube) {
        BufferValidePos = checkpoint.data();
        SizeOfBufferValidePos = 0;
        PtrPolySea = sea.data();
        EnterNewGameAt(cube);
        if (HasFatalFailure()) return;
        // The generated hero's box stands on his feet, as a walking actor's does.
        const T_OBJET& h = Hero();
        ASSERT_EQ(h.YMin, 0);
        ASSERT_EQ(h.YMax, 600);
        DbgSkipModals = 1;
    }
    void TearDown() override {
        DbgSkipModals = skipModals;
        BufferValidePos = savedCheckpoint;
        SizeOfBufferValidePos = 0;
        PtrPolySea = savedSea;
        NbAniPoly = RefreshAniPoly = NbToRefresh = 0;
        Input = 0;
        NewCube = -1;
        FlagChgCube = 0;
        NbObjets = 0;
        Exterior_FreeCaches();
        GeneratedGame::TearDown();
    }
    static T_OBJET& Hero() { return ListObjet[0]; }
    static void Place(T_OBJET& o, s32 x, s32 y, s32 z, s32 beta) {
        o.Obj.X = o.OldX = x, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = z;
        o.Obj.Beta = beta;
        o.BoundAngle = {0, 500, (s32)TimerRefHR, beta, beta};
    }
    static void Step(u32 input) {
        TimerRefHR += 20;
        Input = input;
        DoSimulationStep();
        LastInput = (s32)input;
        Input = 0;
    }
    // A fresh actor slot at the end of the scene's list.
    static s32 NewActor() {
        const s32 n = NbObjets++;
        ClearObjet(&ListObjet[n]);
        return n;
    }
};

struct HeroRoom : HeroWorld {
    void SetUp() override {
        GeneratedGame::SetUp();
        Enter(3);
    }
    // The hero on safe ground in this scene, where his first step takes the
    // checkpoint.
    void CheckpointHere() {
        Place(Hero(), 6 * 512 + 256, 256, 9 * 512 + 256, 1000);
        FirstSave = 1;
        Step(0);
        ASSERT_EQ(ValideCube, 3);
        ASSERT_GT(SizeOfBufferValidePos, 0u);
    }
    // Off safe ground with two clovers, killed: the clover brings him back.
    void DieOffSafeGround() {
        ListVarGame[251] = 2;
        ValidePos = 0;
        Hero().Life = 0;
        UseOneClover();
    }
    // A folder of the test's own for its save files.
    static std::string SaveFolder() {
        char tmpl[] = "/tmp/zarn_clover_XXXXXX";
        return mkdtemp(tmpl) ? tmpl : "";
    }
};

struct HeroIsland : HeroWorld {
    void SetUp() override {
        GeneratedGame::SetUp();
        Enter(2);
        ASSERT_EQ(CubeMode, 1);
        ASSERT_NE(ListDecors, nullptr);
    }
};

// The extras room (scene 6): the room grid whole, with its invisible solid cell.
struct HeroExtrasRoom : HeroWorld {
    void SetUp() override {
        GeneratedGame::SetUp();
        Enter(6);
    }
};

// The hall of the house (scene 1) has a slope up to the first of three steps,
// each a layer higher than the one before. Walking east along them, the hero
// goes up the slope, stands on the first step at its middle, and is stopped
// there by the second step's riser, a whole layer above his feet.
struct HeroOnTheSteps : HeroWorld {
    void SetUp() override {
        GeneratedGame::SetUp();
        Enter(1);
    }
};

TEST_F(HeroOnTheSteps, TheHeroWalksUpTheHallsSlopeOntoItsFirstStep) {
    ASSERT_EQ(NumCube, 1);
    Place(Hero(), 512 + 256, 256, 14 * 512, kEast);
    Hero().Life = 255;
    // A cell along X, the hero's height at its middle.
    const std::vector<std::pair<s32, s32>> heights = {{1, 256}, {2, 384}, {3, 512}};
    std::vector<std::pair<s32, s32>> seen;
    size_t next = 0;
    s32 lastX = Hero().Obj.X;
    int still = 0;
    for (int k = 0; k < 800 && still < 20; k++) {
        Step(kUp);
        if (next < heights.size()) {
            const s32 mid = heights[next].first * 512 + 256;
            if (lastX <= mid && Hero().Obj.X >= mid) {
                seen.push_back({heights[next].first, Hero().Obj.Y});
                next++;
            }
        }
        still = Hero().Obj.X == lastX ? still + 1 : 0;
        lastX = Hero().Obj.X;
    }
    EXPECT_EQ(seen, heights);
    EXPECT_EQ(still, 20) << "the hero never stopped";
    EXPECT_GT(Hero().Obj.X, 3 * 512 + 256);
    EXPECT_LT(Hero().Obj.X, 4 * 512) << "through the second step's riser";
    EXPECT_EQ(Hero().Obj.Y, 512) << "on the first step";
    EXPECT_GT(Hero().Life, 0);
}

// Up the whole staircase, step by step: walking east up the slope onto the
// first step, where the second step's riser stops him; then, athletic, a jump
// from against each riser (once more when it falls short and he comes down
// where he stood), and a walk on to the next riser. Each jump lifts him
// through the heights between his step and the next, rather than putting him
// on top at once; each place he comes to stand at is a step one layer above
// the last, in the step's own cell, and he ends standing on the top step.
TEST_F(HeroOnTheSteps, TheHeroClimbsTheStaircaseStepByStep) {
    ASSERT_EQ(NumCube, 1);
    Place(Hero(), 512 + 256, 256, 14 * 512, kEast);
    Hero().Life = 255;
    constexpr u32 kAction = 0x80;
    // Where he comes to stand, each place once: the cell along X and his height.
    std::vector<std::pair<s32, s32>> stood;
    // The heights he passed through during the last hold.
    std::vector<s32> heights;
    // Holds `first` for one step, then `then` until the hero has stood still,
    // on his feet, for 20 steps; notes where. A hero who starts to fall (off
    // the staircase) ends the test there.
    auto holdUntilStill = [&](u32 first, u32 then) {
        heights.clear();
        Step(first);
        s32 lastX = Hero().Obj.X, lastY = Hero().Obj.Y;
        int still = 0;
        for (int k = 0; k < 800 && still < 20 && !(Hero().WorkFlags & WF_FALLING); k++) {
            Step(then);
            const bool same = Hero().Obj.X == lastX && Hero().Obj.Y == lastY && Hero().GenAnim != 14;
            still = same ? still + 1 : 0;
            heights.push_back(Hero().Obj.Y);
            lastX = Hero().Obj.X, lastY = Hero().Obj.Y;
        }
        const std::pair<s32, s32> here = {Hero().Obj.X / 512, Hero().Obj.Y};
        if (stood.empty() || stood.back() != here) stood.push_back(here);
        return still == 20;
    };
    ASSERT_TRUE(holdUntilStill(kUp, kUp)) << "the walk never stopped";
    SetComportement(1);
    for (int jump = 0; jump < 6 && Hero().Obj.Y < 1024; jump++) {
        const s32 from = Hero().Obj.Y;
        ASSERT_TRUE(holdUntilStill(kUp | kAction, 0)) << "jump " << jump;
        EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [&](s32 y) { return y > from && y < from + 256; }))
            << "jump " << jump << " from " << from << " rose through no height below the next step";
        if (Hero().Obj.Y < 1024) ASSERT_TRUE(holdUntilStill(kUp, kUp)) << "the walk after jump " << jump;
    }
    const std::vector<std::pair<s32, s32>> steps = {{3, 512}, {4, 768}, {5, 1024}};
    EXPECT_EQ(stood, steps);
    EXPECT_GT(Hero().Life, 0);
    EXPECT_FALSE(Hero().WorkFlags & WF_FALLING);
}

// ---- The clover ---------------------------------------------------------------------

// A hero standing beside the extras room's invisible solid cell
// (room::kGhostX/Z) has a corner in it, so his first steps are no safe place.
// The save a new scene asks for waits for the first safe step.
TEST_F(HeroExtrasRoom, TheCheckpointAskedForWaitsForTheFirstSafeStep) {
    constexpr s32 ghostX = fixture::room::kGhostX * 512, ghostZ = fixture::room::kGhostZ * 512;
    Place(Hero(), ghostX + 512 + 50, 256, ghostZ + 512 + 50, 0);   // a corner 50 into the ghost cell
    FirstSave = 1;
    ValidePos = LastValidePos = 0;
    ValideCube = -1;
    for (int k = 0; k < 3; k++) Step(0);
    EXPECT_EQ(SizeOfBufferValidePos, 0u) << "no checkpoint on unsafe ground";
    EXPECT_EQ(ValidePos, 0);
    Place(Hero(), ghostX + 1536, 256, ghostZ + 1536, 0);
    Step(0);
    EXPECT_GT(SizeOfBufferValidePos, 0u) << "the first safe step is the checkpoint";
    EXPECT_EQ(ValideCube, 6);
    EXPECT_EQ(FirstSave, 0);
    EXPECT_EQ(ValidePos, 1);
}

TEST_F(HeroRoom, AHeroDyingOnDeadlyGroundComesBackAtTheLastSafePlace) {
    // Walking east from the cell before the deadly one (14, 14).
    Place(Hero(), (kDeadX - 1) * 512 + 100, 256, kDeadZ * 512 + 256, kEast);
    ListVarGame[251] = 2;
    MagicLevel = 2, MagicPoint = 3;
    FlagWater = 0;
    FirstSave = 1;   // as on entering a scene: the first safe step is the checkpoint
    bool died = false;
    int k = 0;
    for (; k < 600 && !(died && Hero().Life > 0); k++) {
        Step(died ? 0 : kUp);
        died |= Hero().Life <= 0;
    }
    ASSERT_TRUE(died);
    ASSERT_GT(Hero().Life, 0) << "no revival after " << k << " steps";
    EXPECT_EQ(ListVarGame[251], 1);
    EXPECT_EQ(Hero().Life, 255);
    EXPECT_EQ(MagicPoint, 40);
    EXPECT_EQ(FlagWater, 0);
    // The centre of the last cell the hero stood in safely, on its floor.
    EXPECT_EQ(Hero().Obj.X, (kDeadX - 1) * 512 + 256);
    EXPECT_EQ(Hero().Obj.Z, kDeadZ * 512 + 256);
    EXPECT_EQ(Hero().Obj.Y, 256);
    EXPECT_EQ(Hero().Move, 1);
    EXPECT_EQ(PersoFlashTimer, 0u);
    // Safe ground: he stays alive.
    for (int i = 0; i < 20; i++) Step(0);
    EXPECT_EQ(Hero().Life, 255);
    EXPECT_EQ(ListVarGame[251], 1);
}

TEST_F(HeroRoom, ARevivalInPlaceKeepsTheCellAndTheFacing) {
    Place(Hero(), 6 * 512 + 40, 256, 9 * 512 + 470, 1000);
    ListVarGame[251] = 1;
    MagicLevel = 1;
    ValidePos = 1;
    Hero().Life = 0;
    UseOneClover();
    EXPECT_EQ(ListVarGame[251], 0);
    EXPECT_EQ(Hero().Life, 255);
    EXPECT_EQ(MagicPoint, 20);
    EXPECT_EQ(Hero().Obj.X, 6 * 512 + 256);
    EXPECT_EQ(Hero().Obj.Z, 9 * 512 + 256);
    EXPECT_EQ(Hero().Obj.Y, 256);
    EXPECT_EQ(Hero().Obj.Beta, 1000);
    EXPECT_EQ(Hero().GenAnim, 0);

    // Killed by the ground with no checkpoint to go back to: revived where he
    // is, on his feet again.
    ListVarGame[251] = 1;
    SizeOfBufferValidePos = 0;
    ValidePos = 0;
    Hero().Life = -1, Hero().Move = 0;
    UseOneClover();
    EXPECT_EQ(Hero().Life, 255);
    EXPECT_EQ(Hero().Move, 1);
    EXPECT_EQ(Hero().Obj.X, 6 * 512 + 256);
}

// A checkpoint left in another scene: the clover takes the hero back to that
// scene, where he stood.
TEST_F(HeroRoom, ACheckpointInAnotherSceneRevivesTheHeroThere) {
    ASSERT_NO_FATAL_FAILURE(CheckpointHere());
    const s32 x = Hero().Obj.X, z = Hero().Obj.Z;
    NewCube = 4;
    ChangeCube();
    ASSERT_EQ(NumCube, 4);
    NewCube = -1;
    DieOffSafeGround();
    EXPECT_EQ(NumCube, 3);
    EXPECT_EQ(NewCube, -1);
    EXPECT_EQ(ListVarGame[251], 1);
    EXPECT_EQ(Hero().Life, 255);
    EXPECT_EQ(Hero().Obj.X, x);
    EXPECT_EQ(Hero().Obj.Z, z);

    // Dying in the checkpoint's own scene as a scene change was asked for:
    // the revival drops the change.
    ListVarGame[251] = 2;
    ValidePos = 0;
    Hero().Life = 0;
    NewCube = 4;
    UseOneClover();
    EXPECT_EQ(NumCube, 3);
    EXPECT_EQ(NewCube, -1);
    EXPECT_EQ(Hero().Obj.X, x);

    // Scene 0 is a scene like any other. (The generated scene 0 is too full
    // for a checkpoint image, so the image of scene 3 stands in for its own.)
    ValideCube = 0;
    DieOffSafeGround();
    EXPECT_EQ(NumCube, 0);
    EXPECT_EQ(Hero().Life, 255);
}

// A load the player asked for (the console's) waits for the next frame's
// scene change. A death in between is revived from the checkpoint, in this
// scene or in another, without the revival's own scene change taking the
// load or the load being dropped; the next scene change then loads the save
// whole: the game is the saved one, context for context, with nothing of the
// revival mixed in.
TEST_F(HeroRoom, ALoadAskedForWaitsThroughACloverRevival) {
    constexpr int kVar = 20;
    const std::string dir = SaveFolder(), path = dir + "/pending.ZRN";
    ASSERT_FALSE(dir.empty());
    // The checkpoint, in scene 3.
    ListVarGame[kVar] = 7;
    ASSERT_NO_FATAL_FAILURE(CheckpointHere());
    // The save to be loaded, made in scene 4.
    NewCube = 4;
    ChangeCube();
    ASSERT_EQ(NumCube, 4);
    ListVarGame[kVar] = 4321;
    ListVarGame[251] = 5;
    snprintf(PlayerName, sizeof PlayerName, "Pending");
    snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    const std::vector<u8> saved = isotest::ReadFileBytes(path);
    const size_t ctx = 6 + strlen("Pending") + kSavePictureSize;
    // The game as a load of that save makes it, with no death in between
    // (the clock left out: it runs on).
    auto image = [&] {
        NumVersion = 0x24;
        std::vector<u8> v = BuildSaveImage(0);
        if (v.size() >= ctx + 631) std::fill(v.begin() + (long)ctx + 627, v.begin() + (long)ctx + 631, 0);
        return v;
    };
    ASSERT_EQ(RequestGameLoad(path.c_str()), 1) << g_saveWhy;
    ChangeCube();
    if (TakeLoadPause()) RestoreTimer();   // as the game loop goes on after a load
    ASSERT_EQ(g_saveLastLoad, 0) << g_saveWhy;
    const std::vector<u8> loaded = image();
    ASSERT_GE(loaded.size(), ctx + 1482);
    ASSERT_TRUE(std::equal(saved.begin() + (long)ctx, saved.begin() + (long)ctx + 627, loaded.begin() + (long)ctx));

    struct Case {
        const char* name;
        s32 dieIn;
    };
    const Case cases[] = {{"checkpoint in this scene", 3}, {"checkpoint in another scene", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCube = c.dieIn;
        ChangeCube();
        ASSERT_EQ(NumCube, c.dieIn);
        ListVarGame[kVar] = 1;
        snprintf(PlayerName, sizeof PlayerName, "Mine");
        snprintf(GamePathname, sizeof GamePathname, "%s/mine.ZRN", dir.c_str());
        ASSERT_EQ(RequestGameLoad(path.c_str()), 1) << g_saveWhy;
        ASSERT_EQ(NewCube, 4);
        DieOffSafeGround();
        // Revived from the checkpoint; the load still waits.
        EXPECT_EQ(NumCube, 3);
        EXPECT_EQ(ListVarGame[kVar], 7);
        EXPECT_EQ(ListVarGame[251], 1);
        EXPECT_EQ(Hero().Life, 255);
        EXPECT_STREQ(PlayerName, "Mine");
        EXPECT_EQ(FlagLoadGame, 1);
        EXPECT_EQ(NewCube, 4);
        // The next frame's scene change loads the save whole.
        ChangeCube();
        if (TakeLoadPause()) RestoreTimer();
        EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
        EXPECT_EQ(NumCube, 4);
        EXPECT_EQ(NewCube, -1);
        EXPECT_EQ(FlagLoadGame, 0);
        EXPECT_STREQ(PlayerName, "Pending");
        EXPECT_EQ(std::string(GamePathname), path);
        // The context and the checkpoint after it, byte for byte.
        const std::vector<u8> now = image();
        ASSERT_EQ(now.size(), loaded.size());
        const auto diff = std::mismatch(now.begin() + (long)ctx, now.end(), loaded.begin() + (long)ctx);
        EXPECT_TRUE(diff.first == now.end())
            << "the game differs from the loaded save at context offset " << (diff.first - now.begin() - (long)ctx);
    }
    GamePathname[0] = 0;
    std::filesystem::remove_all(dir);
}

// A checkpoint the clover cannot take whole (one naming a scene the data
// lacks, a damaged one in this scene or in another) leaves the game as it
// was, scene variables and extras included, and revives the hero where he fell.
TEST_F(HeroRoom, ACheckpointThatCannotBeTakenRevivesInPlace) {
    ASSERT_NO_FATAL_FAILURE(CheckpointHere());
    ASSERT_GT(SizeOfBufferValidePos, 1482u);
    const std::vector<u8> good(BufferValidePos, BufferValidePos + SizeOfBufferValidePos);
    auto none = [](std::vector<u8>&) {};
    auto actors = [](std::vector<u8>& v) {   // more actors than a scene holds
        v[1478] = 101, v[1479] = v[1480] = v[1481] = 0;
    };
    auto behaviour = [](std::vector<u8>& v) { v[592] = 14; };   // read in any scene
    struct Case {
        const char* what;
        s32 cube;
        std::function<void(std::vector<u8>&)> damage;
    } cases[] = {
        {"a scene the data lacks", 0x7FFFFFFF, none},
        {"another missing scene", 999, none},
        {"damaged, in this scene", 3, actors},
        {"damaged, in another scene", 4, behaviour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> image = good;
        c.damage(image);
        memcpy(BufferValidePos, image.data(), image.size());
        SizeOfBufferValidePos = (u32)image.size();
        ValideCube = c.cube;
        Place(Hero(), 7 * 512 + 100, 256, 9 * 512 + 300, 500);
        ListVarCube[5] = 77;
        DieOffSafeGround();
        EXPECT_EQ(NumCube, 3);
        EXPECT_EQ(NewCube, -1);
        EXPECT_EQ(ListVarCube[5], 77) << "the scene was cleared for a checkpoint not taken";
        EXPECT_EQ(ListVarGame[251], 1);
        EXPECT_EQ(Hero().Life, 255);
        EXPECT_EQ(Hero().Obj.X, 7 * 512 + 256);
        EXPECT_EQ(Hero().Obj.Z, 9 * 512 + 256);
        EXPECT_EQ(Hero().Obj.Beta, 500);
    }
}

// A loaded game brings its own checkpoint or none. A save made with the hero
// on safe ground holds none, and one cut off before or inside its checkpoint
// part brings none: nothing of the previous game's checkpoint stays, so a
// clover revives the hero in the loaded game where he fell, never in the
// other game's last safe place. Whichever way the save is loaded.
TEST_F(HeroRoom, ALoadedGameWithoutACheckpointRevivesInItsOwnScene) {
    constexpr int kVar = 20;
    const std::string dir = SaveFolder(), path = dir + "/nocheckpoint.ZRN";
    ASSERT_FALSE(dir.empty());
    // The previous game's checkpoint, in scene 3.
    ListVarGame[kVar] = 7;
    ASSERT_NO_FATAL_FAILURE(CheckpointHere());
    const std::vector<u8> previous(BufferValidePos, BufferValidePos + SizeOfBufferValidePos);
    // The saves, made in scene 4: on safe ground, and off it with a checkpoint.
    NewCube = 4;
    ChangeCube();
    ASSERT_EQ(NumCube, 4);
    ListVarGame[kVar] = 4321;
    snprintf(PlayerName, sizeof PlayerName, "Elsewhere");
    snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
    NumVersion = 0x24;
    ValidePos = 1;
    ASSERT_EQ(SaveGame(1), 1);
    const std::vector<u8> safe = isotest::ReadFileBytes(path);
    ASSERT_EQ(safe[safe.size() - 8], 1) << "ValidePos 1 ends the file";
    ValidePos = 0;
    ASSERT_EQ(SaveGame(1), 1);
    const std::vector<u8> withCheckpoint = isotest::ReadFileBytes(path);
    ASSERT_EQ(withCheckpoint.size(), safe.size() + 8 + previous.size());
    auto cut = [](const std::vector<u8>& f, size_t drop) { return std::vector<u8>(f.begin(), f.end() - (long)drop); };
    struct Case {
        const char* what;
        std::vector<u8> file;
    };
    const Case cases[] = {
        {"saved on safe ground", safe},
        {"cut off before its checkpoint part", cut(safe, 8)},
        {"cut off inside ValidePos", cut(safe, 5)},
        {"cut off inside the checkpoint's header", cut(withCheckpoint, previous.size() + 4)},
        {"checkpoint cut short", cut(withCheckpoint, 1)},
    };
    struct Way {
        const char* name;
        std::function<void()> load;
    };
    const Way ways[] = {
        {"as a new game (menu, load key, --load)",
         [&] {
             ASSERT_EQ(LoadSavedGame(path.c_str()), 1) << g_saveWhy;
             RestoreTimer();
         }},
        {"inside the running game (console)",
         [&] {
             ASSERT_EQ(RequestGameLoad(path.c_str()), 1) << g_saveWhy;
             ChangeCube();
             if (TakeLoadPause()) RestoreTimer();
         }},
    };
    for (const Way& w : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.what);
            // The running game, back in scene 3 with its checkpoint there.
            NewCube = 3;
            ChangeCube();
            ASSERT_EQ(NumCube, 3);
            memcpy(BufferValidePos, previous.data(), previous.size());
            SizeOfBufferValidePos = (u32)previous.size();
            ValideCube = 3;
            ListVarGame[kVar] = 55;
            isotest::WriteImage(path, c.file);
            w.load();
            if (HasFatalFailure()) return;
            ASSERT_EQ(g_saveLastLoad, 0) << g_saveWhy;
            ASSERT_EQ(NumCube, 4);
            ASSERT_EQ(ListVarGame[kVar], 4321);
            EXPECT_EQ(SizeOfBufferValidePos, 0u);
            // Killed off safe ground: no checkpoint of this game to go back to.
            DieOffSafeGround();
            EXPECT_EQ(NumCube, 4) << "revived in the other game's checkpoint";
            EXPECT_EQ(ListVarGame[kVar], 4321);
            EXPECT_EQ(ListVarGame[251], 1);
            EXPECT_EQ(Hero().Life, 255);
        }
    }
    GamePathname[0] = 0;
    std::filesystem::remove_all(dir);
}

// A save refused once the running game is gone gives that game back with its
// checkpoint, also when the hero stood on safe ground as it was kept (a save
// of the game then holds no checkpoint): a clover then revives him there.
TEST_F(HeroRoom, ARefusedLoadGivesBackTheRunningGamesCheckpoint) {
    constexpr int kVar = 20;
    const std::string dir = SaveFolder(), path = dir + "/damaged.ZRN";
    ASSERT_FALSE(dir.empty());
    // A save of scene 4 whose actors are refused once its scene is loaded.
    NewCube = 4;
    ChangeCube();
    ASSERT_EQ(NumCube, 4);
    snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    std::vector<u8> damaged = isotest::ReadFileBytes(path);
    const size_t objects = 6 + strlen(PlayerName) + kSavePictureSize + 1478;
    damaged[objects] = 101, damaged[objects + 1] = damaged[objects + 2] = damaged[objects + 3] = 0;
    isotest::WriteImage(path, damaged);
    // The running game: its checkpoint in scene 3, the hero on safe ground.
    NewCube = 3;
    ChangeCube();
    ListVarGame[kVar] = 7;
    ASSERT_NO_FATAL_FAILURE(CheckpointHere());
    ASSERT_EQ(ValidePos, 1);
    const std::vector<u8> checkpoint(BufferValidePos, BufferValidePos + SizeOfBufferValidePos);
    ASSERT_FALSE(checkpoint.empty());
    ListVarGame[kVar] = 55;
    EXPECT_EQ(LoadSavedGame(path.c_str()), 0);
    EXPECT_EQ(g_saveWhy, std::string("101 actors"));
    ASSERT_EQ(NumCube, 3);
    EXPECT_EQ(ListVarGame[kVar], 55);
    EXPECT_EQ(ValidePos, 1);
    EXPECT_EQ(ValideCube, 3);
    ASSERT_EQ(SizeOfBufferValidePos, checkpoint.size());
    EXPECT_EQ(memcmp(BufferValidePos, checkpoint.data(), checkpoint.size()), 0);
    EXPECT_EQ(CmptMemoTimerRef, 0);
    // Off safe ground, killed: back at the checkpoint.
    DieOffSafeGround();
    EXPECT_EQ(NumCube, 3);
    EXPECT_EQ(ListVarGame[kVar], 7);
    GamePathname[0] = 0;
    std::filesystem::remove_all(dir);
}

// An actor set down beside another stands at one and a half times both their
// sizes from it, at a quarter turn from where it faces, or further round
// when that place is taken; it faces away from the other.
// A place is refused on ground that kills, hurts or holds only a carried
// hero (kinds 1, 2, 8, 9, 11, 13, 14); other ground takes an actor.
TEST_F(HeroRoom, AValidPlaceKeepsOffDeadlyAndHarmfulGround) {
    const s32 n = NewActor();
    T_OBJET& a = ListObjet[n];
    a.Obj.Body = 0;
    a.XMin = a.ZMin = -50, a.XMax = a.ZMax = 50, a.YMin = 0, a.YMax = 600;
    Place(Hero(), 3 * 512 + 256, 256, 3 * 512 + 256, 0);
    const struct {
        const char* what;
        s32 cx, cz;
        bool valid;
    } cases[] = {
        {"deadly ground", kDeadX, kDeadZ, false},
        {"harmful ground", kHarmX, kHarmZ, false},
        {"a conveyor", kConvX, kConvZ, true},
        {"the plain floor", 6, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Place(a, c.cx * 512 + 256, 256, c.cz * 512 + 256, 0);
        EXPECT_EQ(CheckValidObjPos(n, -1), c.valid ? 1 : 0);
    }
}

// Set down beside another actor whose first place lies on deadly ground, an
// actor goes further round to a place off it.
TEST_F(HeroRoom, AnActorSetDownBesideAnotherKeepsOffDeadlyGround) {
    const s32 n = NewActor(), m = NewActor();
    T_OBJET& ref = ListObjet[m];
    T_OBJET& a = ListObjet[n];
    ref.Obj.Body = a.Obj.Body = 0;
    ref.XMin = ref.ZMin = -200, ref.XMax = ref.ZMax = 200, ref.YMin = 0, ref.YMax = 600;
    a.XMin = a.ZMin = -100, a.XMax = a.ZMax = 100, a.YMin = 0, a.YMax = 600;
    Place(Hero(), 3 * 512 + 256, 256, 3 * 512 + 256, 0);
    // 300 + 150 from the reference: its first place, a quarter turn round
    // from its heading 0 (+X), is the middle of the deadly cell.
    Place(ref, kDeadX * 512 + 256 - 450, 256, kDeadZ * 512 + 256, 0);
    Place(a, 1000, 256, 1000, 0);
    PosObjetAroundAnother(m, n);
    EXPECT_FALSE(a.Obj.X >> 9 == kDeadX && a.Obj.Z >> 9 == kDeadZ) << a.Obj.X << ", " << a.Obj.Z;
    EXPECT_EQ(CheckValidObjPos(n, m), 1);
    EXPECT_NEAR(std::hypot(double(a.Obj.X - ref.Obj.X), double(a.Obj.Z - ref.Obj.Z)), 450, 1);
}

TEST_F(HeroRoom, AnActorIsPlacedBesideAnother) {
    struct Case {
        const char* what;
        s32 beta;        // the reference actor's heading
        bool blocked;    // an actor stands at the first place
        s32 dx, dz, facing;
    } cases[] = {
        {"east of one facing north", 0, false, 450, 0, 1024},
        {"south of one facing east", 1024, false, 0, -450, 2048},
        {"west of one facing south", 2048, false, -450, 0, 3072},
        {"further round when the place is taken", 0, true, 374, -250, 1408},
    };
    T_OBJET& ref = Hero();
    T_OBJET& a = ListObjet[fixture::kMoveCrate];
    T_OBJET& other = ListObjet[fixture::kMoveChest];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(ref, 2304, 256, 3328, c.beta);
        a.XMin = a.ZMin = -200, a.XMax = a.ZMax = 200, a.YMin = 0, a.YMax = 600;
        Place(a, 1000, 512, 1000, 0);
        other.XMin = other.ZMin = -50, other.XMax = other.ZMax = 50;
        Place(other, c.blocked ? 2304 + 450 : 7000, 256, c.blocked ? 3328 : 7000, 0);
        PosObjetAroundAnother(0, fixture::kMoveCrate);
        EXPECT_EQ(a.Obj.Y, 256);
        EXPECT_NEAR(a.Obj.X - ref.Obj.X, c.dx, 1);
        EXPECT_NEAR(a.Obj.Z - ref.Obj.Z, c.dz, 1);
        EXPECT_EQ(a.Obj.Beta, c.facing);
    }
}

// An actor of the checkpoint image mid-way through an animation with actions
// (the hero's throw, on the chest) keeps them after the revival: its blows,
// throws and sounds go on from the frame it was at. A hero in a vehicle takes
// his seat at once (one animation step of his own).
s32 s_heroAnimSteps;
void CountHeroAnim(u8 actor) { s_heroAnimSteps += actor == 0; }

TEST_F(HeroRoom, ACheckpointRevivalGivesTheActorsTheirAnimationsActions) {
    constexpr s32 kChest = fixture::kMoveChest, kThrow = 15;
    T_OBJET& chest = ListObjet[kChest];
    ASSERT_FALSE(chest.Flags & OBJ_SPRITE);
    chest.File3D = 0;
    chest.PtrFile3D = File3DEntry(0);
    chest.Obj.Body = -1;
    InitBody(0, kChest);
    ASSERT_EQ(InitAnim(kThrow, 1, kChest), 1);
    u8* const actions = chest.PtrAnimAction;
    ASSERT_NE(actions, nullptr);
    const intptr_t anim = chest.Obj.Anim;
    ASSERT_EQ(chest.GenAnim, kThrow);
    // A start pose in the blend buffer, as when the throw blends in from a pose before.
    chest.Obj.StartIsCopy = 1;
    chest.Obj.StartFrame = 0x1000;

    struct Case {
        const char* name;
        u8 heroMove;
        s32 seatSteps;
    };
    const Case cases[] = {{"on foot", 1, 0}, {"in a vehicle", 12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hero().Life = 100;
        Hero().Move = c.heroMove;
        ValideHero = Hero();
        SaveValidePos();
        ASSERT_GT(SizeOfBufferValidePos, 0u);
        chest.PtrAnimAction = nullptr;   // whatever the actor had since
        ValidePos = 0;
        Hero().Life = 0;
        ListVarGame[251] = 1;
        s_heroAnimSteps = 0;
        void (*const doAnim)(u8) = PtrDoAnim;
        PtrDoAnim = CountHeroAnim;
        UseOneClover();
        PtrDoAnim = doAnim;
        EXPECT_EQ(Hero().Life, 255);
        EXPECT_EQ(chest.GenAnim, kThrow);
        EXPECT_EQ(chest.Obj.Anim, anim);
        EXPECT_EQ(chest.PtrAnimAction, actions);
        EXPECT_EQ(chest.Obj.StartIsCopy, 0) << "a start pose in the blend buffer of the run that saved it";
        EXPECT_EQ(s_heroAnimSteps, c.seatSteps);
        Hero().Move = 1;
    }
}

// Back at the checkpoint the hero stands again in his behaviour's body, at
// the key frame he was at: the first one past the start when he was blending in.
TEST_F(HeroRoom, ACheckpointRevivalPutsTheHeroBackAtHisFrame) {
    struct Case {
        const char* name;
        s32 saved, frame;
    };
    const Case cases[] = {{"at key frame 1", 1, 1}, {"blending in", -1, 1}, {"at key frame 0", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hero().Life = 100;
        ASSERT_EQ(Hero().GenAnim, 0);
        ASSERT_EQ(Hero().Obj.NbFrames, 2u) << "the standing animation has two key frames";
        ValideHero = Hero();
        ValideHero.Obj.Frame = c.saved;
        SaveValidePos();
        ASSERT_GT(SizeOfBufferValidePos, 0u);
        ObjectSetFrame(&Hero().Obj, 1 - c.frame);   // whatever frame he died at
        ValidePos = 0;
        Hero().Life = 0;
        ListVarGame[251] = 1;
        UseOneClover();
        EXPECT_EQ(Hero().Life, 255);
        EXPECT_EQ(Hero().GenAnim, 0);
        EXPECT_NE(Hero().Obj.Body, -1);
        EXPECT_EQ(Hero().Obj.Frame, c.frame);
    }
}

// A revival at a checkpoint goes back to the game time the checkpoint was
// taken at, as a load of a save does, whether the checkpoint lies in this
// scene or in another; the clock is left running (no pause of it open).
TEST_F(HeroRoom, ACheckpointRevivalGoesOnFromTheCheckpointsTime) {
    const struct {
        const char* what;
        bool elsewhere;
        s64 after;   // how far the clock ran on (or back) from the checkpoint
    } cases[] = {
        {"in this scene, the clock on", false, 600000},
        {"in this scene, the clock back", false, -60000},
        {"in another scene", true, 600000},
    };
    u32 at = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        at += 1000000;
        SetTimerHR(at);
        ASSERT_NO_FATAL_FAILURE(CheckpointHere());
        const u32 taken = TimerRefHR;
        if (c.elsewhere) {
            NewCube = 4;
            ChangeCube();
            ASSERT_EQ(NumCube, 4);
            NewCube = -1;
        }
        SetTimerHR((u32)((s64)taken + c.after));
        DieOffSafeGround();
        EXPECT_EQ(NumCube, 3);
        EXPECT_EQ(Hero().Life, 255);
        EXPECT_EQ(CmptMemoTimerRef, 0);
        EXPECT_GE(TimerRefHR, taken);
        EXPECT_LT(TimerRefHR - taken, 1000u);
    }
}

// The flying protopack's descent (animation 32) going into a fall records no
// fall start, so that landing costs no life; any other animation does.
TEST_F(HeroRoom, TheProtopacksDescentRecordsNoFallStart) {
    struct Case {
        const char* name;
        u16 anim;
        s32 startY;
    };
    const Case cases[] = {{"descending", 32, 0}, {"walking", 1, 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hero().GenAnim = c.anim;
        Hero().FlagAnim = 0;
        Hero().WorkFlags &= ~u32(WF_FALLING);
        FlagClimbing = 0;
        StartYFalling = 0;
        Nyw = 4000;
        AnimStep_StartFalling(&Hero(), 0);
        EXPECT_EQ(StartYFalling, c.startY);
        EXPECT_EQ(Hero().GenAnim, 7) << "the fall animation";
        EXPECT_TRUE(Hero().WorkFlags & WF_FALLING);
    }
    StartYFalling = 0;
}

// ---- The scene change ------------------------------------------------------------

// Nothing of the last scene's hero state comes along: the water line (which
// cuts the hero's picture), a push, the protopack's hold, animated textures,
// the penguin's overlay; a script's forced music ends, an unforced one plays on.
TEST_F(HeroRoom, TheNextSceneStartsWithoutTheLastScenesHeroState) {
    struct Case {
        const char* name;
        int forcedMusic;
    };
    const Case cases[] = {{"forced music", 1}, {"unforced music", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagWater = 193, Pushing = 2, TimerProto = 400;
        g_saveKept.AnimateTexture = 1;
        TabInv[8].Holding = 1;
        ListObjet[1].Info1 = 4;
        StopLastMusic = c.forcedMusic;
        snprintf(streamPathName, sizeof streamPathName, "%s", "forced.wav");
        NewCube = 0;
        FlagChgCube = 0;
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        ASSERT_LE(Island, 3);
        EXPECT_EQ(FlagWater, 0);
        EXPECT_EQ(Pushing, 0);
        EXPECT_EQ(TimerProto, 0u);
        EXPECT_EQ(g_saveKept.AnimateTexture, 0);
        EXPECT_EQ(TabInv[8].Holding, 0) << "held from island 4 on";
        EXPECT_EQ(ListObjet[1].Info1, -1);
        EXPECT_EQ(streamPathName[0] == 0, c.forcedMusic == 1);
    }
    StopLastMusic = 0;
    streamPathName[0] = 0;
}

// Between interiors and exteriors, or when game variable 157 asks, a cache
// that is mostly full is emptied for the new kind of scene.
TEST_F(HeroRoom, ACacheMostlyFullIsEmptiedWhenTheKindOfSceneChanges) {
    const std::string objfix = dir + "/objfix.hqr";
    const u32 size = HQF_Init(objfix.c_str(), 61);   // the dart
    HQF_LoadClose(nullptr, 0);
    ASSERT_GT(size, 0u);
    T_HQR_HEADER* const kept = HQR_ObjFix;
    struct Case {
        const char* name;
        s32 to;
        s16 var157;
        bool emptied;
    };
    const Case cases[] = {{"interior to interior", 0, 0, false},
                          {"interior to interior, variable 157 set", 0, 1, true},
                          {"interior to exterior", 2, 0, true}};
    // The sample cache too, while the sample driver runs.
    const std::string samples = dir + "/samples.hqr";
    const u32 sampleSize = HQF_Init(samples.c_str(), 0);
    HQF_LoadClose(nullptr, 0);
    ASSERT_GT(sampleSize, 0u);
    T_HQR_HEADER* const keptSamples = HQR_Samples;
    const int driver = Sample_Driver_Enabled;
    Sample_Driver_Enabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(3);
        HQR_ObjFix = HQR_Init_Ressource(objfix.c_str(), size + size / 4, 4);
        HQR_Samples = HQR_Init_Ressource(samples.c_str(), sampleSize + sampleSize / 4, 4);
        ASSERT_NE(HQR_Get(HQR_ObjFix, 61), nullptr);
        ASSERT_NE(HQR_Get(HQR_Samples, 0), nullptr);
        ASSERT_LT(HQR_ObjFix->FreeSize, HQR_ObjFix->SizeBuffer / 3);
        ListVarGame[157] = c.var157;
        NewCube = c.to;
        ChangeCube();
        ASSERT_EQ(NumCube, c.to);
        EXPECT_EQ(HQR_ObjFix->NbBlocs == 0, c.emptied);
        EXPECT_EQ(HQR_Samples->NbBlocs == 0, c.emptied);
        HQR_Free_Ressource(HQR_ObjFix);
        HQR_Free_Ressource(HQR_Samples);
        HQR_ObjFix = kept;
        HQR_Samples = keptSamples;
    }
    Sample_Driver_Enabled = driver;
}

// From one exterior to another under the drawn horizon the scene comes in
// without a fade; a black screen then shows its palette at once.
TEST_F(HeroIsland, AnExteriorAfterAnExteriorShowsItsPaletteOverABlackScreen) {
    const u8 horizon = FlagDrawHorizon;
    const int black = FlagBlackPal;
    FlagDrawHorizon = 1;
    struct Case {
        const char* name;
        int blackPal;
        s32 shown;
    };
    const Case cases[] = {{"black screen", 1, 1}, {"scene shown", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagBlackPal = c.blackPal;
        FlagFade = FlagPal = 0;
        NewCube = 2;
        ChangeCube();
        EXPECT_EQ(FlagFade, 0);
        EXPECT_EQ(FlagPal, c.shown);
    }
    FlagDrawHorizon = horizon;
    FlagBlackPal = black;
    FlagPal = 0;
}

// Snapped onto the ground at an exterior entry, the hero stands on the terrain
// under the entry point, not on an actor standing there.
TEST_F(HeroIsland, AnExteriorEntrySnapsOntoTheTerrain) {
    s32 n = 2;
    while (n < NbObjets && (ListObjet[n].Obj.Body == -1 || (ListObjet[n].Flags & (OBJ_SPRITE | OBJ_NO_COL)))) n++;
    ASSERT_LT(n, NbObjets) << "an actor with a body";
    const T_OBJET& o = ListObjet[n];
    const s32 x = o.Obj.X, z = o.Obj.Z, top = o.Obj.Y + o.YMax;
    const s32 ground = CalculAltitudeObjet(x, z, 0);
    ASSERT_GT(top, ground);
    NewPosX = x, NewPosY = top + 600, NewPosZ = z;
    FlagChgCube = 1;
    FlagReajustPosJorvel = 1;
    FirstLoop = 1;   // as on the frame of a scene change: every actor counts
    NewCube = 2;
    ChangeCube();
    FlagReajustPosJorvel = 0;
    FlagChgCube = 0;
    FirstLoop = 0;
    EXPECT_EQ(Hero().Obj.X, x);
    EXPECT_EQ(Hero().Obj.Z, z);
    EXPECT_EQ(Hero().Obj.Y, ground);
}

TEST_F(HeroRoom, ACheckpointTooLargeForItsBufferLeavesTheLastOneWhole) {
    Hero().Life = 100;
    ValideHero = Hero();
    ClearPartFlows();
    SaveValidePos();
    ASSERT_EQ(ValideCube, 3);
    const u32 size = SizeOfBufferValidePos;
    ASSERT_GT(size, 0u);
    // A full list of actors and ten full particle flows make a context of
    // more than 50000 bytes.
    ValideCube = 77;
    const s32 actors = NbObjets;
    for (s32 n = NbObjets; n < kMaxObjets; n++) ClearObjet(&ListObjet[n]);
    NbObjets = kMaxObjets;
    for (int i = 0; i < kMaxPartFlows; i++) {
        S_PART_FLOW f = GetPartFlow(i);
        f.NbDots = kMaxFlowDots;
        std::memcpy(g_saveKept.Flow[i], &f, sizeof f);
        for (auto& dot : g_saveKept.Particles[i]) {
            std::memset(dot, 0, sizeof dot);
            dot[36] = 1;   // live
        }
    }
    SaveValidePos();
    NbObjets = actors;
    EXPECT_EQ(ValideCube, 77);
    EXPECT_EQ(SizeOfBufferValidePos, size);
    ClearPartFlows();
    std::memset(g_saveKept.Particles, 0, sizeof g_saveKept.Particles);
    // A hero without life leaves no checkpoint either.
    Hero().Life = 0;
    SaveValidePos();
    EXPECT_EQ(ValideCube, 77);
}

// ---- Movement modes of the other actors -----------------------------------------------

TEST_F(HeroRoom, MovementModesAimCopyRestartAndCircle) {
    TimerRefHR = 10000;   // a circle's start time 0 stands for "now"
    Place(Hero(), 3000, 256, 3000, 0);
    const s32 n = fixture::kMoveCrate;
    T_OBJET& a = ListObjet[n];
    ASSERT_NE(a.Obj.Body, -1);
    a.Flags &= ~OBJ_SPRITE;
    ASSERT_LT(NbBrickTrack, kMaxBrickTracks);
    const s32 p = NbBrickTrack++;
    ListBrickTrack[p] = {4000, 256, 5000};
    auto reset = [&](u8 move) {
        a.Move = move;
        a.Info0 = a.Info1 = a.Info2 = a.Info3 = 0;
        a.SRot = 0;
        a.WorkFlags = 0;
        Place(a, 2000, 256, 3000, 0);
    };

    // 2: follow the hero, at once without a turning speed.
    reset(2);
    DoDir(n);
    EXPECT_EQ(a.Obj.Beta, 1024);   // the hero lies toward +X
    // With a speed the mover turns toward it, the short way.
    reset(2);
    a.SRot = 300;
    Place(a, 2000, 256, 3000, 3500);
    DoDir(n);
    EXPECT_EQ(a.BoundAngle.End, 1024);
    EXPECT_EQ(a.BoundAngle.Speed, 300);   // 3500 -> 1024 goes up through 0

    // 3: an ended track starts again.
    reset(3);
    a.OffsetTrack = -1;
    DoDir(n);
    EXPECT_EQ(a.OffsetTrack, 0);

    // 6: same place as the hero, its own heading kept; 11: place and heading.
    reset(6);
    Hero().Obj.Beta = 700;
    DoDir(n);
    EXPECT_EQ(a.Obj.X, 3000);
    EXPECT_EQ(a.Obj.Z, 3000);
    EXPECT_EQ(a.Obj.Beta, 0);
    reset(11);
    DoDir(n);
    EXPECT_EQ(a.Obj.X, 3000);
    EXPECT_EQ(a.Obj.Beta, 700);
    EXPECT_EQ(a.BoundAngle.End, 700);
    EXPECT_EQ(a.BoundAngle.Speed, 0);

    // 9 and 10: circling track point p at radius 1000, 320 angle units per SRot ms.
    for (u8 move : {9, 10}) {
        reset(move);
        a.Info0 = 1000, a.Info1 = 0, a.Info3 = p;
        a.SRot = 0;
        DoDir(n);
        EXPECT_EQ(a.Obj.X, 2000) << "no speed, no move";
        a.SRot = 1000;
        DoDir(n);
        EXPECT_EQ(a.Obj.X, 4000) << (int)move;
        EXPECT_EQ(a.Obj.Z, 6000) << (int)move;
        EXPECT_EQ(a.Obj.Beta, move == 9 ? 1024 : 2048);
        TimerRefHR += 3200;   // 1024 further: a quarter turn
        DoDir(n);
        EXPECT_EQ(a.Obj.X, 5000) << (int)move;
        EXPECT_EQ(a.Obj.Z, 5000) << (int)move;
        EXPECT_EQ(a.Obj.Beta, move == 9 ? 2048 : 3072);
    }
    NbBrickTrack--;
}

// ---- The mechanical penguin -----------------------------------------------------------

TEST_F(HeroRoom, ThePenguinIsRefusedAgainstAWallAndExplodesWhenItMeetsOne) {
    ListVarGame[14] = 2;
    T_OBJET& penguin = ListObjet[1];
    // Facing the x = 0 wall from 600 units: 700 ahead lies inside it.
    Place(Hero(), 512 + 600, 256, 3072, kWest);
    ThrowMecaPingouin();
    EXPECT_EQ(PingouinActif, 0);
    EXPECT_EQ(penguin.Obj.Body, -1);
    EXPECT_EQ(ListVarGame[14], 2);

    // In the open it walks off ...
    Place(Hero(), 3072, 256, 3072, kWest);
    penguin.Move = 7;   // the penguin's slot walks
    ThrowMecaPingouin();
    RestoreTimer();   // the inventory's freeze, which the throw hands back
    ASSERT_EQ(PingouinActif, 1);
    EXPECT_EQ(ListVarGame[14], 1);
    EXPECT_EQ(penguin.Obj.X, 3072 - 700);
    // ... toward the wall, which ends it.
    for (int k = 0; k < 300 && PingouinActif; k++) Step(0);
    EXPECT_EQ(PingouinActif, 0);
    EXPECT_EQ(penguin.Obj.Body, -1);
    EXPECT_EQ(penguin.Life, 0);
}

// ---- Behaviour 13 and the protection spell ----------------------------------------------

TEST_F(HeroRoom, TheBuggyBehaviourEndsTheProtectionSpell) {
    ProtectActif() = 0;
    MagicLevel = 2, MagicPoint = 40;
    ToggleSortProtection();
    ASSERT_EQ(ProtectActif(), 1);
    int sparks = 0;
    for (const T_EXTRA& e : ListExtra) sparks += e.Sprite != -1 && (e.Flags & kOrbiting);
    ASSERT_EQ(sparks, 16);
    SetComportement(13);
    EXPECT_EQ(Comportement, 13);
    EXPECT_EQ(ProtectActif(), 0);
    EXPECT_FALSE(Hero().Flags & 0x20000u);   // blows reach the hero again
    sparks = 0;
    for (const T_EXTRA& e : ListExtra) sparks += e.Sprite != -1 && (e.Flags & kOrbiting);
    EXPECT_EQ(sparks, 0);
    // Magic no longer drains.
    for (int k = 0; k < 100; k++) Step(0);
    EXPECT_EQ(MagicPoint, 40);
}

// ---- The behaviour menu's buggy row ------------------------------------------------------

TEST_F(HeroRoom, TakingOrLeavingTheBuggyBehaviourLinksOrUnlinksTheMenusBuggyRow) {
    struct Case { bool before; int from, move, to; bool linked; };
    const Case cases[] = {
        {false, 0, 1, 12, true},    // taking the buggy behaviour links the row
        {true, 12, 1, 0, false},    // leaving it unlinks it
        {true, 0, 13, 1, false},    // any switch while driving unlinks it
        {true, 0, 12, 2, false},
        {false, 0, 12, 12, true},   // ... unless it is to the buggy behaviour
        {true, 2, 1, 3, true},      // other switches leave the links as they were
        {false, 2, 1, 3, false},
    };
    for (const Case& c : cases) {
        LinkBuggyRow(c.before);
        Comportement = (u8)c.from;
        Hero().Move = (u8)c.move;
        SetComportement(c.to);
        EXPECT_EQ(ListMenuComp[0].Up, c.linked ? 6 : 3) << c.from << " -> " << c.to << " move " << c.move;
        EXPECT_EQ(ListMenuComp[3].Down, c.linked ? 6 : 0) << c.from << " -> " << c.to << " move " << c.move;
    }
    Hero().Move = 1;
    LinkBuggyRow(false);
}

// ---- Videos end the particle flows -------------------------------------------------------

TEST_F(HeroRoom, TheVideosEndEveryParticleFlow) {
    ClearPartFlows();
    const s32 before = NbObjets;
    // Two live flows, as a save or the impacts leave them.
    for (int i : {0, 3}) {
        S_PART_FLOW f = GetPartFlow(i);
        f.NbDots = 20;
        f.Spare[0] = 0x01020304;
        std::memcpy(g_saveKept.Flow[i], &f, sizeof f);
    }
    ASSERT_EQ(GetPartFlow(3).NbDots, 20);
    PlayAllVmf();
    for (int i = 0; i < kMaxPartFlows; i++) EXPECT_EQ(GetPartFlow(i).NbDots, 0) << i;
    EXPECT_EQ(NbObjets, before);
}

// ---- Decors outside ----------------------------------------------------------------

TEST_F(HeroIsland, WalkingOffADecorBringsTheHeroDownToTheGround) {
    // Decor 0: 24176..24976 on X and Z, 512..1312 high; its top harms nobody here.
    T_DECORS& d = ListDecors[0];
    d.CodeJeu = 0;
    Place(Hero(), 24576, d.YMax + 1, 24576, kEast);
    Hero().CarryBy = 0x400;
    for (int k = 0; k < 20; k++) Step(0);
    EXPECT_EQ(Hero().Obj.Y, d.YMax + 1);
    EXPECT_EQ(Hero().CarryBy, 0x400);
    s32 lastOn = 0;
    for (int k = 0; k < 300 && Hero().Obj.X < d.XMax + 600; k++) {
        Step(kUp);
        if (Hero().CarryBy == 0x400) lastOn = Hero().Obj.X;
    }
    EXPECT_GE(Hero().Obj.X, d.XMax + 600);
    EXPECT_EQ(Hero().CarryBy, -1);
    // Released once the box had left the decor's top.
    EXPECT_LE(lastOn + Hero().XMin, d.XMax + 64);
    EXPECT_EQ(Hero().Obj.Y, CalculAltitudeObjet(Hero().Obj.X, Hero().Obj.Z, -1));
}

// Revived in place outdoors, the hero goes to the middle of his cell when
// both its ground triangles are plain (no game code, water counting as
// none, not steep); otherwise to the middle of the plain half, whichever way
// the cell is split, so that he never comes back on the ground that killed him.
TEST_F(HeroIsland, ARevivalOutdoorsKeepsOffTheDeadlyHalfOfTheCell) {
    const s32 x0 = 40 * 512, z0 = 33 * 512;   // open plateau
    const s32 tri = GroundTriangleIndex(x0, z0);
    ASSERT_GE(tri, 0);
    u8* const first = MapPolyGround + 4 * (tri & ~1);
    u8* const second = first + 4;
    const std::array<u8, 8> kept = {first[0], first[1], first[2], first[3], second[0], second[1], second[2], second[3]};
    constexpr u8 kDeadly = 0x10, kWater = 0xC0, kHarmful = 0x20;
    const struct {
        const char* what;
        u8 code1, code2;   // high nibbles of byte 1: the triangles' kinds
        u8 flags1, flags2; // byte 2: bit 0 the cell's split, bit 1 steep
        s32 x, z;          // where the hero comes back, in the cell
    } cases[] = {
        {"both plain", 0, 0, 0, 0, 256, 256},
        {"water counts as plain", kWater, kWater, 0, 0, 256, 256},
        {"the first deadly", kDeadly, 0, 0, 0, 384, 128},
        {"the second deadly", 0, kDeadly, 0, 0, 128, 384},
        {"the first deadly, split the other way", kDeadly, 0, kTriSplit, 0, 384, 384},
        {"the second harmful, split the other way", 0, kHarmful, kTriSplit, 0, 128, 128},
        {"the first steep", 0, 0, kTriSteep, 0, 384, 128},
        {"the second steep, water on the first", kWater, 0, 0, kTriSteep, 128, 384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        first[1] = u8((kept[1] & 0x0F) | c.code1), second[1] = u8((kept[5] & 0x0F) | c.code2);
        first[2] = u8((kept[2] & ~3) | c.flags1), second[2] = u8((kept[6] & ~3) | c.flags2);
        Place(Hero(), x0 + 200, CalculAltitudeObjet(x0 + 200, z0 + 300, -1), z0 + 300, 1000);
        Hero().CarryBy = -1;
        Hero().Life = 0;
        ListVarGame[251] = 1;
        ValidePos = 1;
        UseOneClover();
        EXPECT_EQ(Hero().Life, 255);
        EXPECT_EQ(Hero().Obj.X, x0 + c.x);
        EXPECT_EQ(Hero().Obj.Z, z0 + c.z);
        const s32 on = GroundTriangleIndex(Hero().Obj.X, Hero().Obj.Z);
        const u8* t = MapPolyGround + 4 * on;
        const s32 kind = t[1] >> 4;
        EXPECT_TRUE((kind == 0 || kind == 12) && !(t[2] & kTriSteep)) << "back on ground of kind " << kind;
    }
    for (int i = 0; i < 4; i++) first[i] = kept[i], second[i] = kept[4 + i];
}

TEST_F(HeroIsland, AValidPlaceKeepsOutOfDecorsSteepAndCodedGround) {
    // Decor 2: 18232..18632 on X, 16184..16584 on Z, 512..912 high. A wide
    // box beside it reaches over it with its centre and corners outside.
    const s32 n = NewActor();
    T_OBJET& a = ListObjet[n];
    a.Obj.Body = 0;
    a.XMin = -300, a.XMax = 300, a.ZMin = -400, a.ZMax = 100, a.YMin = 0, a.YMax = 600;
    // A third actor, standing in the tested place when a row asks for it.
    const s32 m = NewActor();
    T_OBJET& third = ListObjet[m];
    third.Obj.Body = 0;
    third.XMin = third.ZMin = -50, third.XMax = third.ZMax = 50, third.YMin = 0, third.YMax = 300;
    Place(Hero(), 2000, 512, 2000, 0);
    const s32 zones = NbZones;
    ASSERT_LT(zones, kMaxZones);
    enum Third { kAway, kInPlace, kInPlaceNamed, kInPlaceCarried };
    struct Case {
        const char* what;
        s32 x, z;
        s32 dy;          // from the highest ground under the box
        Third beside;
        int zone;        // the type of a zone around the place, or -1
        bool hero;       // the hero is placed, not actor n
        bool valid;
    };
    const Case cases[] = {
        {"open plateau", 18432 + 2000, 16884, 0, kAway, -1, false, true},
        {"reaching over decor 2", 18432, 16884, 0, kAway, -1, false, false},
        {"steep side of the mesa", 15 * 512 + 256, 44 * 512 + 256, 0, kAway, -1, false, false},
        {"ballast of the rail line", 20 * 512 + 256, fixture::kIslandRailZ * 512 + 256, 0, kAway, -1, false, false},
        {"the ground 256 above the feet", 18432 + 2000, 16884, -256, kAway, -1, false, true},
        {"the ground 257 above the feet", 18432 + 2000, 16884, -257, kAway, -1, false, false},
        {"on another actor", 18432 + 2000, 16884, 0, kInPlace, -1, false, false},
        {"on the actor it is placed beside", 18432 + 2000, 16884, 0, kInPlaceNamed, -1, false, true},
        {"on an actor it carries", 18432 + 2000, 16884, 0, kInPlaceCarried, -1, false, true},
        {"in a zone that hits", 18432 + 2000, 16884, 0, kAway, ZONE_TYPE_HIT, false, false},
        {"an actor in a zone that changes the scene", 18432 + 2000, 16884, 0, kAway, ZONE_TYPE_CUBE, false, true},
        {"the hero in a zone that changes the scene", 18432 + 2000, 16884, 0, kAway, ZONE_TYPE_CUBE, true, false},
        {"the hero on open ground", 18432 + 2000, 16884, 0, kAway, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_OBJET& t = c.hero ? Hero() : a;
        t.XMin = -300, t.XMax = 300, t.ZMin = -400, t.ZMax = 100, t.YMin = 0, t.YMax = 600;
        if (c.x < 18000) t.XMin = t.ZMin = -20, t.XMax = t.ZMax = 20;
        // On the highest ground under the box, so that no corner is inside the terrain.
        s32 y = 0;
        for (s32 dx : {s32(t.XMin), s32(0), s32(t.XMax)})
            for (s32 dz : {s32(t.ZMin), s32(0), s32(t.ZMax)}) y = std::max(y, CalculAltitudeObjet(c.x + dx, c.z + dz, -1));
        Place(t, c.x, y + c.dy, c.z, 0);
        Place(c.hero ? a : Hero(), 2000, 512, 2000, 0);
        Place(third, c.beside == kAway ? 4000 : c.x, y + c.dy + 100, c.beside == kAway ? 2000 : c.z, 0);
        third.CarryBy = c.beside == kInPlaceCarried ? (s16)(c.hero ? 0 : n) : -1;
        NbZones = zones;
        if (c.zone >= 0) {
            T_ZONE& zn = ListZone[NbZones++];
            zn = T_ZONE{};
            zn.Type = (u16)c.zone;
            zn.XMin = c.x - 10, zn.XMax = c.x + 10, zn.ZMin = c.z - 10, zn.ZMax = c.z + 10;
            zn.YMin = y + c.dy - 10, zn.YMax = y + c.dy + 10;
        }
        NumDecorsCol = -1;
        EXPECT_EQ(CheckValidObjPos(c.hero ? 0 : n, c.beside == kInPlaceNamed ? m : -1), c.valid ? 1 : 0);
    }
    NbZones = zones;
}

// ---- The protopack ---------------------------------------------------------------------

TEST_F(HeroIsland, TheFlyingProtopackHoldsItsHeightExceptOverAHighDecor) {
    SetComportement(8);
    ASSERT_EQ(Comportement, 8);
    T_OBJET& h = Hero();
    T_DECORS& d = ListDecors[0];   // 24176..24976 on X and Z, ground 512
    struct Case {
        const char* what;
        s32 x, decorTop, y, expectY;
        u16 expectAnim;
    };
    const Case cases[] = {
        // 600 above the ground, over open ground: held at 543.
        {"open ground", 20000, 1312, 512 + 600, 512 + 543, 1},
        // Over a decor whose top stands 600 above the ground: left alone.
        {"over a high decor", 24576, 512 + 600, 512 + 650, 512 + 650, 1},
        // A low decor changes nothing.
        {"over a low decor", 24576, 512 + 300, 512 + 600, 512 + 543, 1},
    };
    for (const Case& c : cases) {
        d.YMax = c.decorTop;
        Place(h, c.x, c.y, 24576, kEast);
        h.GenAnim = 255;
        h.FlagAnim = 0;
        InitAnim(1, 0, 0);
        ASSERT_EQ(h.GenAnim, 1);
        h.Obj.Frame = 3;
        h.FloorCode = 0;
        h.WorkFlags &= ~(WF_FALLING | 0x880000u);
        ShadowYHero = 512;
        TimerProto = TimerRefHR + 1000;   // the pack still pushes: "up" is forced
        Input = 0;
        DoDir(0);
        EXPECT_EQ(h.Obj.Y, c.expectY) << c.what;
        EXPECT_EQ(h.GenAnim, c.expectAnim) << c.what;
        EXPECT_TRUE(h.WorkFlags & WF_PROTOPACK) << c.what;
    }
    // The push over and "up" released: the pack lets go.
    Place(h, 20000, 512 + 600, 24576, kEast);
    TimerProto = TimerRefHR;
    Input = 0;
    DoDir(0);
    EXPECT_EQ(h.WorkFlags & 0x880000u, 0x880000u);
}

// ---- The buggy -----------------------------------------------------------------------

struct BuggyIsland : HeroIsland {
    s32 buggy = -1;
    void SetUp() override {
        HeroIsland::SetUp();
        // The scene's own buggy stands aside: its script would claim the buggy's number.
        ListObjet[fixture::kIslandBuggySlot].OffsetLife = -1;
        buggy = NewActor();
        T_OBJET& b = ListObjet[buggy];
        b.Obj.Body = 0;
        b.Flags = OBJ_COL_OBJ | OBJ_COL_BRICK | OBJ_PUSHABLE | OBJ_CHECK_CODE_JEU;
        b.XMin = b.ZMin = -400, b.XMax = b.ZMax = 400, b.YMax = 500;
        Place(b, 20000, 512, 20000, kEast);
        NumBuggy = u8(buggy | 0x80);
        Place(Hero(), 21000, 512, 20000, kWest);
    }
    static s32 Field(int at) {
        s32 v;
        std::memcpy(&v, g_saveKept.ListBuggy + at, 4);
        return v;
    }
};

TEST_F(BuggyIsland, TheHeroBoardsSteersAndLeavesTheBuggy) {
    T_OBJET& h = Hero();
    ListObjet[buggy].SRot = 0;   // no rate of its own: a quarter turn a second
    TakeBuggy();
    EXPECT_EQ(Comportement, 12);
    EXPECT_EQ(h.Obj.X, 20000);
    EXPECT_EQ(h.Obj.Beta, kEast);
    EXPECT_TRUE(h.WorkFlags & WF_VEHICLE);
    EXPECT_EQ(Field(100), 0x400);
    h.Move = 13;

    // Straight ahead for half a second, then up and left for a second: a curve.
    for (int k = 0; k < 25; k++) Step(kUp);
    EXPECT_EQ(h.Obj.Beta, kEast);
    EXPECT_GT(h.Obj.X, 20000 + 200);
    const s32 z0 = h.Obj.Z;
    for (int k = 0; k < 50; k++) Step(kUp | kLeft);
    // About 1024 units a second: the heading turned by roughly a quarter.
    EXPECT_GT(h.Obj.Beta, kEast + 700);
    EXPECT_LT(h.Obj.Beta, kEast + 1100);
    EXPECT_LT(h.Obj.Z, z0 - 300);   // turning left from +X goes toward -Z
    EXPECT_EQ(Field(112), 300);     // the wheels show the steering

    // Climbing, the wheels still follow the keys.
    h.WorkFlags |= WF_CLIMB;
    Input = 0x08;
    DoDir(0);
    EXPECT_EQ(Field(112), -300);
    h.WorkFlags &= ~WF_CLIMB;
    Input = 0;

    // Off the buggy: it stays where it was left, the hero beside it.
    const s32 bx = h.Obj.X, bz = h.Obj.Z, beta = h.Obj.Beta;
    LeaveBuggy(0);
    EXPECT_EQ(Comportement, 0);
    EXPECT_FALSE(h.WorkFlags & WF_VEHICLE);
    const T_OBJET& b = ListObjet[buggy];
    EXPECT_EQ(b.Obj.X, bx);
    EXPECT_EQ(b.Obj.Z, bz);
    EXPECT_EQ(b.Obj.Beta, beta);
    EXPECT_EQ(Field(12), NumCube);
    EXPECT_GT(Distance2D(h.Obj.X, h.Obj.Z, bx, bz), 100);
    LeaveBuggy(14);
    EXPECT_EQ(Comportement, 0);
}

TEST_F(BuggyIsland, TheBuggysOwnRateTurnsItAndItsPitchIsKeptWithItsAngles) {
    T_OBJET& h = Hero();
    ListObjet[buggy].SRot = 2048;
    TakeBuggy();
    h.Move = 13;
    EXPECT_EQ(Field(120), 2048);
    for (int k = 0; k < 25; k++) Step(kUp | kLeft);
    const s32 turned = h.Obj.Beta - kEast;
    EXPECT_GT(turned, 700);   // about 2048 a second for half a second
    EXPECT_LT(turned, 1100);

    // On the hill's west flank, heading up it: the body pitches.
    Place(h, 36 * 512, 512, 24 * 512, kEast);
    std::memset(g_saveKept.ListBuggy + 104, 0, 4);   // standing
    Step(0);
    const s32 ahead = CalculAltitudeObjet(h.Obj.X + 400, h.Obj.Z, -1);
    const s32 behind = CalculAltitudeObjet(h.Obj.X - 400, h.Obj.Z, -1);
    ASSERT_GT(ahead, behind);
    const s32 pitch = Field(20);
    EXPECT_NE(pitch, 0);
    EXPECT_EQ(pitch, 1024 - GetAngleVector2D(800, behind - ahead));
    EXPECT_EQ(h.Obj.Groups[0].A, pitch);   // the shell, the body's second group
}

// The generated buggy's body: the parts the driving poses, each its own group
// (counted from 1, group 1 the root), hung from its parent at the place its
// wheel touches the ground. Read from the body's bytes: the group table's
// parent and origin point, the points relative to their group's origin.
TEST_F(HeroIsland, TheGeneratedBuggysBodyHasItsWheelsAxlesAndSteering) {
    const T_OBJET& buggy = ListObjet[fixture::kIslandBuggySlot];
    ASSERT_NE(buggy.Obj.Body, -1);
    const u8* body = GivePtrBody((int)buggy.Obj.Body);
    ASSERT_NE(body, nullptr);
    const s32 groups = BodyRead32(body, BODY_NB_GROUPS);
    ASSERT_EQ(groups, fixture::kBuggyNbGroups);
    const u8* table = body + BodyRead32(body, BODY_OFF_GROUPS);
    const u8* points = body + BodyRead32(body, BODY_OFF_POINTS);
    auto point = [&](int i, int axis) { return (s16)BodyRead16(points + 8 * i + 2 * axis); };
    // Where each group's origin lies in the buggy's axes, and which group holds each point.
    std::vector<std::array<s32, 3>> origin(groups, std::array<s32, 3>{0, 0, 0});
    std::vector<int> holder;
    for (int g = 0; g < groups; g++) {
        const u16 at = BodyRead16(table + 8 * g + 2);
        if (g > 0) {
            ASSERT_LT(at, holder.size()) << "group " << g + 1 << " hangs from a later point";
            for (int a = 0; a < 3; a++) origin[g][a] = origin[holder[at]][a] + point(at, a);
        }
        holder.insert(holder.end(), BodyRead16(table + 8 * g + 4), g);
    }
    using namespace fixture;
    struct Part {
        int group, parent;
        s32 x, z;
    } parts[] = {
        {kBuggyShell, kBuggyChassis, 0, 0},
        {kBuggyFrontAxle, kBuggyChassis, 0, 400},
        {kBuggyRightHub, kBuggyFrontAxle, 360, 400},
        {kBuggyFrontRightWheel, kBuggyRightHub, 400, 400},
        {kBuggyLeftHub, kBuggyFrontAxle, -360, 400},
        {kBuggyFrontLeftWheel, kBuggyLeftHub, -400, 400},
        {kBuggyRearAxle, kBuggyChassis, 0, -350},
        {kBuggyRearLeftWheel, kBuggyRearAxle, -400, -350},
        {kBuggyRearRightWheel, kBuggyRearAxle, 400, -350},
        {kBuggyColumn, kBuggyShell, 0, 150},
        {kBuggySteeringWheel, kBuggyColumn, 0, 140},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.group);
        EXPECT_EQ(BodyRead16(table + 8 * (p.group - 1)), p.parent - 1);
        EXPECT_EQ(origin[p.group - 1][0], p.x);
        EXPECT_EQ(origin[p.group - 1][2], p.z);
    }
}

// Driving the generated buggy on the hill's flank poses each part of its body
// as the driving code names them: the steering to the hubs, each wheel's spin
// to its wheel, the ground's pitch and roll to the shell, the steering to the
// steering wheel and, negated, to its column. The displayed object's pose
// slots start at the body's second group: group g (counted from 1) is slot g - 2.
TEST_F(HeroIsland, DrivingTheBuggyPosesEachGroupOfItsBody) {
    using namespace fixture;
    T_OBJET& h = Hero();
    Step(0);   // the buggy's script makes it the hero's vehicle
    ASSERT_EQ(NumBuggy & 0x7F, kIslandBuggySlot);
    const s16 buggyBody = ListObjet[kIslandBuggySlot].Obj.Body;
    TakeBuggy();
    h.Move = 13;
    ASSERT_EQ(h.Obj.Body, buggyBody) << "at the wheel the hero shows as the buggy";
    Place(h, 35 * 512 + 100, 512, 19 * 512 + 300, 700);
    h.Obj.Y = CalculAltitudeObjet(h.Obj.X, h.Obj.Z, -1);
    for (int k = 0; k < 10; k++) Step(kUp | kLeft);
    auto field = [](int at) {
        s32 v;
        std::memcpy(&v, g_saveKept.ListBuggy + at, 4);
        return v;
    };
    auto slot = [&](int group) -> const T_GROUP_POSE& { return h.Obj.Groups[group - 2]; };
    // The roll as the ground gives it: 400 to the buggy's right (its +X) and left.
    auto alt = [&](s32 dx) {
        LongRotate(dx, 0, h.Obj.Beta);
        return CalculAltitudeObjet(h.Obj.X + X0, h.Obj.Z + Z0, -1);
    };
    const s32 right = alt(400), left = alt(-400);
    ASSERT_NE(right, left) << "the buggy stands level across";
    const s32 roll = GetAngleVector2D(right - left, 800);
    const s32 pitch = field(20), steer = field(112);
    ASSERT_NE(pitch, 0) << "the buggy stands level along";
    ASSERT_EQ(steer, 300);
    struct Pose {
        const char* part;
        int group;
        s16 T_GROUP_POSE::*angle;
        s32 want;
    } poses[] = {
        {"shell pitch", kBuggyShell, &T_GROUP_POSE::A, pitch},
        {"shell roll", kBuggyShell, &T_GROUP_POSE::C, roll},
        {"right hub", kBuggyRightHub, &T_GROUP_POSE::B, steer},
        {"left hub", kBuggyLeftHub, &T_GROUP_POSE::B, steer},
        {"front left wheel", kBuggyFrontLeftWheel, &T_GROUP_POSE::A, (s16)field(176)},
        {"front right wheel", kBuggyFrontRightWheel, &T_GROUP_POSE::A, (s16)field(180)},
        {"rear right wheel", kBuggyRearRightWheel, &T_GROUP_POSE::A, (s16)field(184)},
        {"rear left wheel", kBuggyRearLeftWheel, &T_GROUP_POSE::A, (s16)field(188)},
        {"steering wheel", kBuggySteeringWheel, &T_GROUP_POSE::B, steer},
        {"steering column", kBuggyColumn, &T_GROUP_POSE::C, -steer},
    };
    for (const Pose& p : poses) {
        EXPECT_NE(p.want, 0) << p.part;
        EXPECT_EQ(slot(p.group).*p.angle, p.want) << p.part;
        EXPECT_EQ(slot(p.group).Type, 0) << p.part << " turns";
    }
    // The parts the driving leaves alone stay at rest.
    for (int g : {kBuggyFrontAxle, kBuggyBumper, kBuggyRearAxle, kBuggyExhaust, kBuggySeat}) {
        const T_GROUP_POSE& q = slot(g);
        EXPECT_EQ(q.Type, 0) << g;
        EXPECT_EQ(q.A, 0) << g;
        EXPECT_EQ(q.B, 0) << g;
        EXPECT_EQ(q.C, 0) << g;
    }
}

// Whatever behaviour the hero leaves the buggy for, he takes it, is on foot
// again beside the buggy, and the buggy stays where he left it.
TEST_F(BuggyIsland, LeavingTheBuggyForEveryBehaviour) {
    T_OBJET& h = Hero();
    T_OBJET& b = ListObjet[buggy];
    // The tunic worn and no weapon held: his everyday body is body 1.
    ListVarGame[4] = 1, TabInv[4].Holding = 0, Weapon = 0;
    for (u8 behaviour = 0; behaviour <= 14; behaviour++) {
        SCOPED_TRACE(int(behaviour));
        SetComportement(0);
        Place(b, 20000, 512, 20000, kEast);
        Place(h, 21000, 512, 20000, kWest);
        TakeBuggy();
        h.Move = 13;
        Place(h, 20300, 512, 20100, 900);
        h.CodeJeu = 0x40;
        b.CodeJeu = 0;
        LeaveBuggy(behaviour);
        EXPECT_EQ(Comportement, behaviour < 14 ? behaviour : 12);
        EXPECT_EQ(h.GenBody, 1);
        EXPECT_FALSE(h.Flags & 0x100000);
        EXPECT_FALSE(h.WorkFlags & WF_VEHICLE);
        EXPECT_EQ(b.Obj.X, 20300);
        EXPECT_EQ(b.Obj.Z, 20100);
        EXPECT_EQ(b.Obj.Beta, 900);
        EXPECT_EQ(b.CodeJeu, 0x40);
        EXPECT_EQ(Field(0), 20300);
        EXPECT_EQ(Field(16), 900);
        EXPECT_EQ(Field(12), NumCube);
        // The hero stands beside it, on its level, facing away from it.
        EXPECT_EQ(h.Obj.Y, b.Obj.Y);
        auto radius = [](const T_OBJET& o) { return std::max({(s32)o.XMin, (s32)o.XMax, (s32)o.ZMin, (s32)o.ZMax}); };
        const s32 rb = radius(b), rh = radius(h);
        EXPECT_NEAR(Distance2D(h.Obj.X, h.Obj.Z, b.Obj.X, b.Obj.Z), rb + rb / 2 + rh + rh / 2, 2);
        EXPECT_GT(rh, 0);
        EXPECT_EQ(h.Obj.Beta, GetAngleVector2D(h.Obj.X - b.Obj.X, h.Obj.Z - b.Obj.Z));
        h.Move = 1;
    }
    SetComportement(0);
}

TEST(BuggySound, TheEngineStartsAtTheBoardingVolume) {
    char tmpl[] = "/tmp/zarn_buggy_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::vector<fixture::HqrEntry> entries = fixture::SampleArchive();
    entries.resize(110, fixture::HqrEntry{{}, 0, true});
    entries[109] = {fixture::WavPcm16(fixture::Sine(5512, 50, 8000), 22050, 1), 1};
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(dir + "/samples.hqr", entries, &err)) << err;
    T_HQR_HEADER* savedSamples = HQR_Samples;
    HQR_Samples = HQR_Init_Ressource((dir + "/samples.hqr").c_str(), 1 << 20, 120);
    ASSERT_NE(HQR_Samples, nullptr);
    const int savedEnable = SamplesEnable, savedDriver = Sample_Driver_Enabled, savedVolume = SampleVolume;
    const u32 savedW = ModeDesiredX, savedH = ModeDesiredY;
    const s32 savedCube = CubeMode;
    Sample_Driver_Enabled = 1, SamplesEnable = 1, SampleVolume = 127;
    SetMasterVolumeSample(127);
    ModeDesiredX = 640, ModeDesiredY = 480;
    CubeMode = 0;
    ProjectPointFn savedProject = LongProjectPoint;
    LongProjectPoint = [](int, int, int) {
        Xp = 320, Yp = 240;
        return 1;
    };
    for (auto& o : ListObjet) ClearObjet(&o);
    // No descriptions here: the behaviour change keeps the hero's body.
    u8* const savedDesc = ListComportement[12].PtrFile3D;
    ListComportement[12].PtrFile3D = nullptr;
    NbObjets = 3;
    ListObjet[2].Obj.Body = 0;
    NumBuggy = 2 | 0x80;
    TakeBuggy();
    const s32 handle = ListObjet[0].SampleHandle;
    ASSERT_GT((u32)handle, 0xFFFFFFu);
    EXPECT_EQ(ListObjet[0].SampleVolume, 20);
    // The volume at the screen's centre (127), scaled by the boarding volume.
    EXPECT_EQ(voices[handle & 0xFF].baseVolume, 127 * (20 * 127 / 127) / 127);

    ListComportement[12].PtrFile3D = savedDesc;
    StopSamples();
    Sample_ClearVoices();
    HQR_Free_Ressource(HQR_Samples);
    HQR_Samples = savedSamples;
    SamplesEnable = savedEnable, Sample_Driver_Enabled = savedDriver, SampleVolume = savedVolume;
    ModeDesiredX = savedW, ModeDesiredY = savedH;
    CubeMode = savedCube;
    LongProjectPoint = savedProject;
    for (auto& o : ListObjet) ClearObjet(&o);
    NbObjets = 0;
    NumBuggy = 0;
    std::filesystem::remove_all(dir);
}

// ---- Skating -------------------------------------------------------------------------

TEST_F(HeroIsland, AHeroOnSteepGroundSkatesUntilHeStopsMoving) {
    // The mesa's west side, cell (15, 44): it falls toward -X.
    T_OBJET& h = Hero();
    for (s32 heading : {kWest, kEast}) {
        const s32 x = 15 * 512 + 300, z = 44 * 512 + 256;
        Place(h, x, CalculAltitudeObjet(x, z, -1), z, heading);
        h.WorkFlags &= ~WF_SKATING;
        APtObj = &h;
        AnimNumObj = 0;
        OldX = x, OldZ = z;
        Nxw = x, Nzw = z;
        WorldColBrickExt(x, h.Obj.Y - 1, z);   // the triangle tested last
        InitSkating();
        EXPECT_TRUE(h.WorkFlags & WF_SKATING);
        EXPECT_EQ(TimerSkating, TimerRefHR + 500);
        EXPECT_EQ(GenAnimSkate, heading == kWest ? 33 : 34) << heading;
        EXPECT_EQ(h.BoundAngle.End, heading) << heading;   // 34 slides backwards, facing up the slope
    }
    // The generated skating animations stand still: a skater that does not
    // move stops 500 ms after the slide began.
    for (int k = 0; k < 20; k++) Step(0);
    EXPECT_TRUE(h.WorkFlags & WF_SKATING);
    EXPECT_EQ(h.GenAnim, 34);
    for (int k = 0; k < 10; k++) Step(0);
    EXPECT_FALSE(h.WorkFlags & WF_SKATING);
    EXPECT_EQ(h.GenAnim, 0);
}

// ---- The moving water ------------------------------------------------------------------

TEST_F(HeroIsland, TheWaterMovesEveryQuarterSecond) {
    ASSERT_NE(GroundTexture, nullptr);
    ASSERT_NE(SkySeaTexture, nullptr);
    const s32 keepMax = MaxPolySea, keep1 = OffsetAniPoly1, keep2 = OffsetAniPoly2, keep3 = OffsetAniPoly3,
              keep4 = OffsetAniPoly4;
    MaxPolySea = 1666;
    NbAniPoly = 9;
    RefreshAniPoly = NbToRefresh = 0;
    OffsetAniPoly1 = 64 * 256;          // the water block of the ground texture
    OffsetAniPoly2 = 64 * 256 + 32;
    OffsetAniPoly3 = 64 * 256 + 64;     // the other two regions count in sixes
    OffsetAniPoly4 = 64 * 256 + 96;
    for (u32 i = 0x8000; i < 0x10000; i++) SkySeaTexture[i] = u8(i * 7 >> 5);
    TimerAniPoly = 0;
    CntAniPoly8 = 7, CntAniPoly6 = 5;
    Step(0);
    const u32 first = TimerAniPoly;
    EXPECT_EQ(first, TimerRefHR + 250);
    EXPECT_EQ(CntAniPoly8, 0);
    EXPECT_EQ(CntAniPoly6, 0);
    EXPECT_EQ(RefreshAniPoly, 9);
    EXPECT_EQ(NbToRefresh, 2);
    for (u32 row = 0; row < 32; row++) {
        EXPECT_EQ(std::memcmp(GroundTexture + 64 * 256 + row * 256, SkySeaTexture + 0x8000 + row * 256, 32), 0) << row;
        EXPECT_EQ(std::memcmp(GroundTexture + 64 * 256 + 32 + row * 256, SkySeaTexture + 0xA000 + row * 256, 32), 0);
        EXPECT_EQ(std::memcmp(GroundTexture + 64 * 256 + 64 + row * 256, SkySeaTexture + 0xC040 + row * 256, 32), 0);
        EXPECT_EQ(std::memcmp(GroundTexture + 64 * 256 + 96 + row * 256, SkySeaTexture + 0xE040 + row * 256, 32), 0);
    }
    // Not again before the quarter second is over; then the next frame.
    for (int k = 0; k < 12; k++) Step(0);
    EXPECT_EQ(TimerAniPoly, first);
    EXPECT_EQ(CntAniPoly8, 0);
    Step(0);
    EXPECT_EQ(CntAniPoly8, 1);
    EXPECT_EQ(std::memcmp(GroundTexture + 64 * 256, SkySeaTexture + 0x8000 + 32, 32), 0);
    EXPECT_EQ(std::memcmp(GroundTexture + 64 * 256 + 64, SkySeaTexture + 0xC040 + 32, 32), 0);
    // Without water in view, or with the sea switched off, nothing moves.
    NbAniPoly = 0;
    TimerRefHR += 1000;
    Step(0);
    EXPECT_EQ(CntAniPoly8, 1);
    MaxPolySea = keepMax, OffsetAniPoly1 = keep1, OffsetAniPoly2 = keep2, OffsetAniPoly3 = keep3, OffsetAniPoly4 = keep4;
    RefreshAniPoly = NbToRefresh = 0;
}

TEST_F(HeroIsland, QueuedWaterIsRedrawnIntoTheBackgroundAFewAtATime) {
    const s32 keepMax = MaxPolySea;
    MaxPolySea = 1666;
    T_ANI_POLY* list = static_cast<T_ANI_POLY*>(PtrPolySea);
    // Three solid triangles side by side, queued newest last.
    for (int i = 0; i < 3; i++) {
        T_ANI_POLY& a = list[i];
        std::memset(&a, 0, sizeof a);
        const s16 x0 = s16(100 + 120 * i);
        a.Points[0].X = x0, a.Points[0].Y = 100;
        a.Points[1].X = x0, a.Points[1].Y = 200;   // in the terrain's winding
        a.Points[2].X = s16(x0 + 100), a.Points[2].Y = 100;
        a.Type = FILL_SOLID;
        a.Value = u8(200 + i);
        a.FogRow = u16(PalLevel);
        a.Left = x0, a.Top = 100, a.Right = s16(x0 + 100), a.Bottom = 200;
    }
    NbAniPoly = 3;
    RefreshAniPoly = 3;
    NbToRefresh = 2;
    SetClipWindow(0, 0, s32(ModeDesiredX) - 1, s32(ModeDesiredY) - 1);
    std::memset(Log, 0, ModeDesiredX * ModeDesiredY);
    std::memset(Screen, 0, ModeDesiredX * ModeDesiredY);
    BoxReset();
    RefreshSea();
    auto at = [](const u8* buf, int x, int y) { return buf[TabOffLine[y] + x]; };
    // The two newest are drawn, in Log and in the background (through the fog
    // table of their row, so only "something" is checked).
    EXPECT_NE(at(Log, 340 + 10, 110), 0);
    EXPECT_EQ(at(Screen, 340 + 10, 110), at(Log, 340 + 10, 110));
    EXPECT_NE(at(Screen, 220 + 10, 110), 0);
    EXPECT_EQ(at(Screen, 100 + 10, 110), 0);
    EXPECT_EQ(at(Log, 100 + 10, 110), 0);
    EXPECT_EQ(at(Screen, 340 + 90, 190), 0);   // outside the triangle
    EXPECT_EQ(RefreshAniPoly, 1);
    // The next frame that keeps the background draws the last one.
    RefreshSea();
    EXPECT_NE(at(Screen, 100 + 10, 110), 0);
    EXPECT_EQ(RefreshAniPoly, 0);
    NbAniPoly = RefreshAniPoly = NbToRefresh = 0;
    MaxPolySea = keepMax;
    BoxReset();
}

}  // namespace
