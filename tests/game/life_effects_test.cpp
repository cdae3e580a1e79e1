// Life and track instructions whose effect reaches other modules: overlays,
// bonuses, music, samples, flows, the brick grid, the buggy, the slate, and
// track waits that count the loops of a looping animation. Each program is
// assembled from source and run through DoLife or DoTrack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/directories.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/found_object.h"
#include "game/loop.h"
#include "platform/log.h"
#include "platform/platform_fake.h"
#include "ui/ui.h"
#include "game/game.h"
#include "game/life.h"
#include "game/savefile.h"
#include "game/scene_file.h"
#include "game/track.h"
#include "media/media.h"
#include "media/mixer.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "tests/game_fixture.h"
#include "tests/world_env.h"
#include "tools/fixture/background.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/script_asm.h"
#include "tools/fixture/sounds.h"
#include "render/palette.h"
#include "world/camera.h"
#include "world/scene_palette.h"
#include "world/incrust.h"
#include "world/texanim.h"
#include "render/box.h"
#include "world/world.h"

namespace {

// Four living actors, no scene around them, and the program of actor 1 in a
// buffer of its own.
struct Rig {
    // The program buffer, which is also the scene buffer the globals point to. Run writes at its
    // start, so a program must fit in 4096 bytes. A case that needs scene data of its own puts it
    // further in, as the track label at byte 200 does.
    std::vector<u8> scene = std::vector<u8>(4096, 0);
    // Track points by index: LM_SET_POS 1 puts its actor at X 2000 and Z 3000.
    T_TRACK_POINT points[3] = {{1000, 0, 1000}, {2000, 256, 3000}, {5000, 512, 7000}};
    // A member initialiser runs before the constructor's body, so this keeps the clock as it was
    // before the body sets it to 50000.
    u32 savedTime = TimerRefHR;
    Rig() {
        // The actors, counters and lists are globals that outlive a test, so the rig clears them
        // on the way in as well as on the way out.
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 4;
        for (int i = 0; i < NbObjets; i++) {
            ListObjet[i].Life = 50;
            // No place in a life program yet. Run gives the actor it drives an offset of 0.
            ListObjet[i].OffsetLife = -1;
        }
        std::memset(ListVarGame, 0, sizeof ListVarGame);
        std::memset(ListVarCube, 0, sizeof ListVarCube);
        NbZones = 0;
        ListBrickTrack = points;
        NbBrickTrack = 3;
        Planet = 0;
        NbGoldPieces = NbZlitosPieces = 0;
        NbLittleKeys = 0;
        NewCube = -1;
        CubeMode = 0;
        // The engine reads the scene through this pointer, so it must be aimed at the rig's own
        // bytes before a case writes through PtrScene.
        PtrScene = scene.data();
        PtrSceneMem = scene.size();
        // A fixed clock makes end times predictable: LM_FLASH 7 must end at 50000 + 700.
        TimerRefHR = 50000;
        ClearIncrustDisp();
        ClearExtras();
        // The kept state holds the buggy's record and the texture switch, which several cases read
        // back. Zeroing it makes sure that what they read was written by the program.
        std::memset(&g_saveKept, 0, sizeof g_saveKept);
        NumBuggy = 0;
        NbArdoise = 0;
        CurrentArdoise = 0;
        // Filled with 0xFF so that the page numbers the slate cases expect, 9 and 4, cannot be
        // there beforehand.
        std::memset(ListArdoise, 0xFF, sizeof ListArdoise);
    }
    ~Rig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 0;
        NbBrickTrack = 0;
        NewCube = -1;
        // The buffer is freed with the rig, so the global pointer must not keep its address.
        PtrScene = nullptr;
        PtrSceneMem = 0;
        ClearIncrustDisp();
        ClearExtras();
        TimerRefHR = savedTime;
    }
    // Assembles the source, puts it at the start of the scene buffer and runs it once for actor n,
    // which is actor 1 unless told otherwise. LM_STOP is added here so that a case lists just the
    // instructions it measures. A rig can run several programs in turn: each overwrites the last,
    // while the state they changed stays.
    void Run(const std::string& source, int n = 1) {
        const std::vector<u8> code = fixture::Assembled(source + "\nLM_STOP\n");
        std::memcpy(scene.data(), code.data(), code.size());
        ListObjet[n].PtrLife = scene.data();
        // The run starts at byte 0, which is also the value LM_SAVE_LIFE_OFFSET is expected to
        // keep.
        ListObjet[n].OffsetLife = 0;
        DoLife(n);
    }
};

// The overlay slot in use of a kind word, or null.
const T_INCRUST_DISP* Overlay(int kind) {
    // A kind word packs the type in its low byte and the flags in its high byte: 0x105 is type 5
    // with flags 1. A slot with Num -1 is free and is skipped whatever its other fields hold. The
    // first match is returned, so a case that must rule out duplicates counts the slots itself.
    for (const T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Num != -1 && (d.Type | d.TypeFlags << 8) == kind) return &d;
    return nullptr;
}

int LiveExtras() {
    // A Sprite of -1 marks a free slot. The comparison yields 0 or 1, so adding it up counts the
    // bonuses in flight.
    int n = 0;
    for (const T_EXTRA& e : ListExtra) n += e.Sprite != -1;
    return n;
}

// An instruction run by actor 1 on a fresh rig: the state before, the program
// and what it must leave.
struct InstructionCase {
    // Shown with any failure in the row, since the checks themselves do not say which row they
    // belong to.
    const char* name;
    const char* source;
    // Runs after the rig is built, so what it sets replaces the rig's defaults.
    std::function<void()> setup;
    // Runs while the rig is still alive. Its destructor clears the actors, the overlays and the
    // bonuses that most checks look at.
    std::function<void()> check;
};

// N is deduced from the array, so the table's length cannot disagree with its rows.
template <size_t N>
void RunInstructionCases(const InstructionCase (&cases)[N]) {
    for (const InstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps the actors, overlays and counters of one row out of the
        // next. It does not reset the inventory table, the holomap's arrows, the magic or the
        // behaviour: rows that touch those set what they need, and they are put back by the row or
        // after the run.
        Rig rig;
        c.setup();
        rig.Run(c.source);
        c.check();
    }
}

TEST(LifeEffects, InstructionsReachTheirModules) {
    // Each row holds a name, a program, the state to set before it and the checks after it. An
    // empty setup means the rig's defaults are the starting state.
    const InstructionCase cases[] = {
        {"LM_GIVE_BONUS gives the actor's bonus and marks it given", "LM_GIVE_BONUS 0",
         [] { ListObjet[1].OptionFlags = 0x10, ListObjet[1].NbBonus = 1; },
         [] {
             EXPECT_EQ(LiveExtras(), 1);
             // Bit 0 of OptionFlags is the mark that the bonus was given. The operand decides
             // whether it is set: 0 sets it here, 1 leaves it clear in the next row.
             EXPECT_EQ(ListObjet[1].OptionFlags & 1, 1);
         }},
        {"LM_GIVE_BONUS with again set gives without marking", "LM_GIVE_BONUS 1",
         [] { ListObjet[1].OptionFlags = 0x10, ListObjet[1].NbBonus = 1; },
         [] {
             EXPECT_EQ(LiveExtras(), 1);
             EXPECT_EQ(ListObjet[1].OptionFlags & 1, 0);
         }},
        {"LM_GIVE_BONUS without bonus kinds gives nothing", "LM_GIVE_BONUS 0", [] {},
         [] {
             EXPECT_EQ(LiveExtras(), 0);
             // The mark is set even though no bonus came out, so it records that the instruction
             // ran and not that something was given.
             EXPECT_EQ(ListObjet[1].OptionFlags & 1, 1);
         }},
        {"LM_FLASH lights for t tenths", "LM_FLASH 7", [] {},
         [] {
             const T_INCRUST_DISP* d = Overlay(INCRUST_ECLAIR);
             ASSERT_NE(d, nullptr);
             // One tenth is 100 on this clock, so 7 gives 700 past the rig's 50000.
             EXPECT_EQ(d->TimerEnd, 50000u + 700);
         }},
        {"LM_ADD_ARDOISE adds a page and makes it current", "LM_ADD_ARDOISE 9\nLM_ADD_ARDOISE 4\nLM_ADD_ARDOISE 9",
         [] { ListVarGame[28] = 1; },
         [] {
             // Three instructions but two pages: 9 goes to slot 0, 4 to slot 1, and the second 9
             // is found in slot 0.
             EXPECT_EQ(NbArdoise, 2);
             EXPECT_EQ(ListArdoise[0], 9);
             EXPECT_EQ(ListArdoise[1], 4);
             EXPECT_EQ(CurrentArdoise, 0);   // a page held is made current, not added
             EXPECT_NE(Overlay(0x105), nullptr);
         }},
        {"LM_ADD_ARDOISE without the slate does nothing", "LM_ADD_ARDOISE 9", [] {},
         [] {
             EXPECT_EQ(NbArdoise, 0);
             // The slate counts as held when ListVarGame[28] is set. The rig left it at 0, so
             // neither the page nor its icon may appear.
             EXPECT_EQ(Overlay(0x105), nullptr);
         }},
        {"LM_ADD_ARDOISE keeps five pages", "LM_ADD_ARDOISE 6",
         [] {
             ListVarGame[28] = 1;
             // All five slots are taken by pages 0 to 4, so page 6 finds no room: the count stays
             // at 5 and the current page does not move.
             NbArdoise = 5;
             for (u8 i = 0; i < 5; i++) ListArdoise[i] = i;
         },
         [] {
             EXPECT_EQ(NbArdoise, 5);
             EXPECT_EQ(CurrentArdoise, 0);
         }},
        {"LM_ANIM_TEXTURE switches the texture animation", "LM_ANIM_TEXTURE 1", [] {},
         [] { EXPECT_EQ(g_saveKept.AnimateTexture, 1); }},
        {"LM_PLAY_MUSIC forces the music and drops the scene's", "LM_PLAY_MUSIC 30",
         [] {
             // Both start at values other than the expected ones, so the checks prove that the
             // instruction wrote them.
             CubeJingle = 4;
             NextMusic = 2;
         },
         [] {
             EXPECT_EQ(CubeJingle, 255);
             EXPECT_EQ(NextMusic, -1);
         }},
        {"LM_USE_ONE_KEY shows the key and counts down", "LM_USE_ONE_KEY",
         [] {
             NbLittleKeys = 3;
             InitIncrustDisp(0x102, 8, 32, 20, 9, 0, 2);   // an older count, replaced
         },
         [] {
             EXPECT_EQ(NbLittleKeys, 2);
             // Kind 0x100 is the icon and 0x102 the counter beside it. The money cases below look
             // for the same pair.
             const T_INCRUST_DISP* key = Overlay(0x100);
             ASSERT_NE(key, nullptr);
             EXPECT_EQ(key->Num, 6);
             // Counted over all slots instead of through Overlay, which would stop at the first
             // and hide a second counter drawn over it.
             int counters = 0;
             for (const T_INCRUST_DISP& d : ListIncrustDisp)
                 if (d.Num != -1 && (d.Type | d.TypeFlags << 8) == 0x102) {
                     counters++;
                     // The counter starts at Num, the amount before, and runs to Info, the amount
                     // after: 3 keys down to 2.
                     EXPECT_EQ(d.Num, 3);
                     EXPECT_EQ(d.Info, 2);
                 }
             EXPECT_EQ(counters, 1);
         }},
        {"LM_USE_ONE_KEY without a key shows nothing", "LM_USE_ONE_KEY", [] {},
         [] {
             // The count stays at 0 and does not go below it when there is no key to use.
             EXPECT_EQ(NbLittleKeys, 0);
             EXPECT_EQ(Overlay(0x100), nullptr);
         }},
        {"LM_SUB_MONEY counts the money down to 0", "LM_SUB_MONEY 50", [] { NbGoldPieces = 20; },
         [] {
             // 50 is asked of 20, so the purse stops at 0. The counter below then runs from 20 to
             // 0, the amount really taken.
             EXPECT_EQ(NbGoldPieces, 0);
             ASSERT_NE(Overlay(0x100), nullptr);
             EXPECT_EQ(Overlay(0x100)->Num, 18);
             ASSERT_NE(Overlay(0x102), nullptr);
             EXPECT_EQ(Overlay(0x102)->Num, 20);
             EXPECT_EQ(Overlay(0x102)->Info, 0);
         }},
        {"LM_ADD_MONEY shows the other planet's coin", "LM_ADD_MONEY 500",
         [] {
             Planet = 2;
             NbZlitosPieces = 700;
         },
         [] {
             // 700 + 500 would be 1200, and the purse holds 999 at most.
             EXPECT_EQ(NbZlitosPieces, 999);
             ASSERT_NE(Overlay(0x100), nullptr);
             // On planet 2 the coin is 19, where the gold coin of the case above is 18.
             EXPECT_EQ(Overlay(0x100)->Num, 19);
         }},
        {"LM_INIT_BUGGY 2 remembers the buggy here", "LM_INIT_BUGGY 2",
         [] {
             // The scene number is part of what is remembered, so it gets a value that a zeroed
             // record cannot show by chance.
             NumCube = 7;
             ListObjet[1].Obj.X = 1234, ListObjet[1].Obj.Beta = 300;
         },
         [] {
             EXPECT_EQ(NumBuggy, 0x81);
             // The record is read as 32-bit values at byte offsets: X at 0, the scene at 12 and
             // the heading at 16. The next case writes the same layout as X, Y, Z, scene and
             // heading. Copying the bytes avoids any demand on their alignment.
             s32 x, cube, beta;
             std::memcpy(&x, g_saveKept.ListBuggy, 4);
             std::memcpy(&cube, g_saveKept.ListBuggy + 12, 4);
             std::memcpy(&beta, g_saveKept.ListBuggy + 16, 4);
             EXPECT_EQ(x, 1234);
             EXPECT_EQ(cube, 7);
             EXPECT_EQ(beta, 300);
             EXPECT_EQ(ListObjet[1].Flags & 0x50, 0x50u);
         }},
        {"LM_INIT_BUGGY puts the buggy back where it was left in this scene", "LM_INIT_BUGGY 1",
         [] {
             NumCube = 7;
             NumBuggy = 0x81;
             // The fourth value is the scene and equals NumCube, which is what makes the buggy
             // belong here. The actor must then take its place and heading from this record.
             const s32 kept[5] = {4000, 256, 5000, 7, 1024};
             std::memcpy(g_saveKept.ListBuggy, kept, sizeof kept);
         },
         [] {
             EXPECT_EQ(ListObjet[1].Obj.X, 4000);
             EXPECT_EQ(ListObjet[1].Obj.Z, 5000);
             EXPECT_EQ(ListObjet[1].Obj.Beta, 1024);
             // The end of the turn has to agree with the new heading, or the actor would still
             // have a turn to finish.
             EXPECT_EQ(ListObjet[1].BoundAngle.End, 1024);
         }},
        {"LM_INIT_BUGGY hides the buggy the hero drives", "LM_INIT_BUGGY 1",
         [] {
             NumBuggy = 0x81;
             // Move 13 is the driving mode. With the hero in it, the parked buggy must not appear
             // as well, so the actor keeps its X of 77 and gets body 255, which stands for none.
             ListObjet[0].Move = 13;
             ListObjet[1].Obj.X = 77;
         },
         [] {
             EXPECT_EQ(ListObjet[1].Obj.X, 77);
             EXPECT_EQ(ListObjet[1].GenBody, 255);
         }},
        {"LM_SET_POS drops passengers and the hero's fall", "LM_SET_POS 1",
         [] {
             // Actor 1 carries actor 2 and is itself carried by actor 3. Moving it at a stroke has
             // to break both links, as neither partner moves along.
             ListObjet[1].Flags = OBJ_CARRIER;
             ListObjet[2].CarryBy = 1;
             ListObjet[1].CarryBy = 3;
         },
         [] {
             EXPECT_EQ(ListObjet[1].Obj.X, 2000);
             EXPECT_EQ(ListObjet[1].Obj.Z, 3000);
             // The point's X is left in X0 and its index in Value, besides being given to the
             // actor.
             EXPECT_EQ(X0, 2000);
             EXPECT_EQ(Value, 1);
             EXPECT_EQ(ListObjet[2].CarryBy, -1);
             EXPECT_EQ(ListObjet[1].CarryBy, -1);
         }},
        {"LM_INVERSE_BETA turns a wagon on its rails", "LM_INVERSE_BETA",
         [] {
             // Move 8 is the wagon. Half a turn is 2048, so a heading of 1024 becomes 3072.
             ListObjet[1].Move = 8;
             ListObjet[1].Obj.Beta = 1024;
             ListObjet[1].Flags = OBJ_CARRIER;
             ListObjet[0].CarryBy = 1;
         },
         [] {
             EXPECT_EQ(ListObjet[1].Obj.Beta, 3072);
             EXPECT_EQ(ListObjet[1].Info1, 1);
             // The hero riding the wagon is set down by the turn.
             EXPECT_EQ(ListObjet[0].CarryBy, -1);
         }},
        {"LM_POS_OBJ_AROUND puts an actor beside another", "LM_POS_OBJ_AROUND 2 3",
         [] {
             ListObjet[3].Obj.X = 9000, ListObjet[3].Obj.Z = 9000;
             ListObjet[2].Obj.X = 100, ListObjet[2].Obj.Z = 100;
         },
         [] {
             // The exact spot beside actor 3 is left open. The bound of 2000 is still tight enough
             // to fail if actor 2 stayed at 100, which is 8900 away.
             EXPECT_LT(std::abs(ListObjet[2].Obj.X - 9000), 2000);
             EXPECT_LT(std::abs(ListObjet[2].Obj.Z - 9000), 2000);
         }},
        {"LM_SET_HOLO_POS marks the place and shows the holomap's icon once it is held", "LM_SET_HOLO_POS 3",
         [] {
             std::memset(TabArrow, 0, sizeof TabArrow);
             ListVarGame[0] = 1;
         },
         [] {
             // Place 3 of the instruction is entry 53 of the table, which is 50 further on. Bit 0
             // of its status is the mark.
             EXPECT_EQ(TabArrow[53].Status & 1, 1);
             EXPECT_NE(Overlay(0x105), nullptr);
         }},
        {"LM_SET_HOLO_POS without the holomap shows nothing", "LM_SET_HOLO_POS 3",
         [] { std::memset(TabArrow, 0, sizeof TabArrow); },
         [] {
             // The place is marked all the same. Holding the holomap, ListVarGame[0], decides just
             // whether the icon is shown.
             EXPECT_EQ(TabArrow[53].Status & 1, 1);
             EXPECT_EQ(Overlay(0x105), nullptr);
         }},
        {"LM_SET_HOLO_POS of a place cleared for good changes nothing", "LM_SET_HOLO_POS 3",
         [] {
             std::memset(TabArrow, 0, sizeof TabArrow);
             // Bit 1 means cleared for good. It wins over the instruction: bit 0 stays clear and
             // no icon appears, although the holomap is held.
             TabArrow[53].Status = 2;
             ListVarGame[0] = 1;
         },
         [] {
             EXPECT_EQ(TabArrow[53].Status, 2);
             EXPECT_EQ(Overlay(0x105), nullptr);
         }},
        {"LM_CAMERA_CENTER turns the view by quarter turns", "LM_CAMERA_CENTER 6", [] { FirstTime = 0; },
         [] {
             // A quarter turn is 1024, so 6 of them make 6144, which wraps at 4096 to 2048.
             EXPECT_EQ(AddBetaCam, 2048);
             EXPECT_EQ(FirstTime, 1);
         }},
        {"unnamed opcodes with a byte consume it and do nothing", ".byte 32 0x24 74 0x24 75 0x24 150 0x24\nLM_SET_VAR_CUBE 1 5",
         [] {},
         [] {
             // If one of these opcodes left its operand unread, 0x24 would be taken for the next
             // opcode and the program would fall out of step. Reaching LM_SET_VAR_CUBE with its
             // operands intact shows that each took exactly one byte.
             EXPECT_EQ(ListVarCube[1], 5);
             EXPECT_EQ(ListVarGame[0x24], 0);
         }},
    };
    RunInstructionCases(cases);
}

// The state each instruction leaves behind, read back field by field: rows
// differ only in the program, the state before and the state expected.
TEST(LifeEffects, InstructionsLeaveTheirState) {
    // The rig does not touch the number of clover boxes, so it is kept here and put back after the
    // rows.
    const s16 boxes = NbCloverBox;
    // The Flags rows compare the whole word where they can, so an instruction that disturbs a
    // second flag fails too.
    const InstructionCase cases[] = {
        {"LM_INC_CLOVER_BOX adds a box up to ten", "LM_INC_CLOVER_BOX", [] { NbCloverBox = 9; },
         [] { EXPECT_EQ(NbCloverBox, 10); }},
        {"LM_INC_CLOVER_BOX keeps ten boxes", "LM_INC_CLOVER_BOX", [] { NbCloverBox = 10; },
         [] { EXPECT_EQ(NbCloverBox, 10); }},
        {"LM_SAVE_LIFE_OFFSET keeps where the life resumes", "LM_SAVE_LIFE_OFFSET",
         [] { ListObjet[1].OffsetLifeMemo = 77; }, [] { EXPECT_EQ(ListObjet[1].OffsetLifeMemo, 0); }},
        {"LM_RESTORE_LIFE_OFFSET resumes where it was kept", "LM_RESTORE_LIFE_OFFSET",
         [] { ListObjet[1].OffsetLifeMemo = 9; }, [] { EXPECT_EQ(ListObjet[1].OffsetLife, 9); }},
        {"LM_SAVE_LIFE_OFFSET_OBJ keeps another actor's", "LM_SAVE_LIFE_OFFSET_OBJ 2",
         [] { ListObjet[2].OffsetLife = 5, ListObjet[2].OffsetLifeMemo = 1; },
         [] { EXPECT_EQ(ListObjet[2].OffsetLifeMemo, 5); }},
        {"LM_RESTORE_LIFE_OFFSET_OBJ puts another actor's back", "LM_RESTORE_LIFE_OFFSET_OBJ 2",
         [] { ListObjet[2].OffsetLife = 5, ListObjet[2].OffsetLifeMemo = 7; },
         [] { EXPECT_EQ(ListObjet[2].OffsetLife, 7); }},
        {"LM_BACKGROUND of a drawn actor asks for the view again", "LM_BACKGROUND 1",
         [] { FirstTime = 0, ListObjet[1].WorkFlags = WF_WAS_DRAWN; },
         [] {
             EXPECT_TRUE(ListObjet[1].Flags & OBJ_BACKGROUND);
             // FirstTime at 1 asks for the whole view to be drawn again. The two rows below show
             // what it depends on: the flag must really change, and the actor must have been
             // drawn.
             EXPECT_EQ(FirstTime, 1);
         }},
        {"LM_BACKGROUND that changes nothing leaves the view", "LM_BACKGROUND 1",
         [] { FirstTime = 0, ListObjet[1].WorkFlags = WF_WAS_DRAWN, ListObjet[1].Flags = OBJ_BACKGROUND; },
         [] { EXPECT_EQ(FirstTime, 0); }},
        {"LM_BACKGROUND of an actor never drawn leaves the view", "LM_BACKGROUND 1", [] { FirstTime = 0; },
         [] { EXPECT_EQ(FirstTime, 0); }},
        {"LM_SET_OBJ_COLLISION", "LM_SET_OBJ_COLLISION 1", [] {},
         [] { EXPECT_EQ(ListObjet[1].Flags, (u32)OBJ_COL_OBJ); }},
        {"LM_SET_BRICK_COLLISION 1", "LM_SET_BRICK_COLLISION 1", [] { ListObjet[1].Flags = OBJ_NO_CORNER_HERO; },
         [] { EXPECT_EQ(ListObjet[1].Flags, (u32)OBJ_COL_BRICK); }},
        {"LM_SET_BRICK_COLLISION 2", "LM_SET_BRICK_COLLISION 2", [] {},
         [] { EXPECT_EQ(ListObjet[1].Flags, (u32)(OBJ_COL_BRICK | OBJ_NO_CORNER_HERO)); }},
        {"LM_SET_BRICK_COLLISION 0", "LM_SET_BRICK_COLLISION 0",
         [] { ListObjet[1].Flags = OBJ_COL_BRICK | OBJ_NO_CORNER_HERO; }, [] { EXPECT_EQ(ListObjet[1].Flags, 0u); }},
        {"LM_INVISIBLE", "LM_INVISIBLE 1", [] {}, [] { EXPECT_EQ(ListObjet[1].Flags, (u32)OBJ_NO_COL); }},
        {"LM_SET_PROTECTED", "LM_SET_PROTECTED 1", [] {}, [] { EXPECT_EQ(ListObjet[1].Flags, (u32)OBJ_NO_HIT); }},
        {"LM_SHADOW_OBJ 0 takes the shadow away", "LM_SHADOW_OBJ 2 0", [] {},
         [] { EXPECT_EQ(ListObjet[2].Flags, (u32)OBJ_NO_SHADOW); }},
        {"LM_SHADOW_OBJ 1 gives it back", "LM_SHADOW_OBJ 2 1", [] { ListObjet[2].Flags = OBJ_NO_SHADOW; },
         [] { EXPECT_EQ(ListObjet[2].Flags, 0u); }},
        {"LM_SET_FALLING 1", "LM_SET_FALLING 1", [] {}, [] { EXPECT_EQ(ListObjet[1].Flags, (u32)OBJ_FALLABLE); }},
        {"LM_SET_FALLING 0", "LM_SET_FALLING 0", [] { ListObjet[1].Flags = OBJ_FALLABLE; },
         [] { EXPECT_EQ(ListObjet[1].Flags, 0u); }},
        {"LM_ADD_LIFE_POINT_OBJ stops at 255", "LM_ADD_LIFE_POINT_OBJ 2 100", [] { ListObjet[2].Life = 200; },
         [] { EXPECT_EQ(ListObjet[2].Life, 255); }},
        {"LM_SUB_LIFE_POINT_OBJ stops at 0", "LM_SUB_LIFE_POINT_OBJ 2 80", [] {},
         [] { EXPECT_EQ(ListObjet[2].Life, 0); }},
        {"LM_SUB_MAGIC_POINT stops at 0", "LM_SUB_MAGIC_POINT 30", [] { MagicLevel = 1, MagicPoint = 20; },
         [] { EXPECT_EQ(MagicPoint, 0); }},
        {"LM_ADD_MONEY stops at 999", "LM_ADD_MONEY 600", [] { NbGoldPieces = 500; },
         [] { EXPECT_EQ(NbGoldPieces, 999); }},
        {"LM_SUB_MONEY stops at 0 on the other planet", "LM_SUB_MONEY 600",
         [] { Planet = 2, NbZlitosPieces = 500, NbGoldPieces = 40; },
         [] {
             // On planet 2 the zlitos are spent: 500 - 600 stops at 0, and the 40 gold pieces are
             // not used to make up the rest.
             EXPECT_EQ(NbZlitosPieces, 0);
             EXPECT_EQ(NbGoldPieces, 40);
         }},
        {"LM_SET_VAR_GAME 8 sets the other planet's money", "LM_SET_VAR_GAME 8 321",
         [] { Planet = 2, NbGoldPieces = 5, NbZlitosPieces = 6; },
         [] {
             // Variable 8 stands for the gold purse whatever the planet, so zlitos stay at 6 even
             // on planet 2. LM_ADD_MONEY and LM_SUB_MONEY differ, as they follow the planet.
             EXPECT_EQ(NbGoldPieces, 321);
             EXPECT_EQ(NbZlitosPieces, 6);
         }},
        {"LM_SET_DOOR_LEFT", "LM_SET_DOOR_LEFT 300", [] { ListObjet[1].Obj.StepX = 1000; },
         [] {
             // The opening is measured from StepX and not from where the actor stands: 1000 - 300
             // = 700. The heading turns to the side the door slides to, 3072 for -X.
             EXPECT_EQ(ListObjet[1].Obj.X, 700);
             EXPECT_EQ(ListObjet[1].Obj.Beta, 3072);
         }},
        {"LM_SET_DOOR_RIGHT", "LM_SET_DOOR_RIGHT 300", [] { ListObjet[1].Obj.StepX = 1000; },
         [] {
             // The same distance the other way: 1000 + 300, with heading 1024 for +X.
             EXPECT_EQ(ListObjet[1].Obj.X, 1300);
             EXPECT_EQ(ListObjet[1].Obj.Beta, 1024);
         }},
        {"LM_SET_DOOR_UP", "LM_SET_DOOR_UP 300", [] { ListObjet[1].Obj.StepZ = 1000; },
         [] {
             // Up and down work on Z from StepZ. Up goes towards -Z, which is heading 2048.
             EXPECT_EQ(ListObjet[1].Obj.Z, 700);
             EXPECT_EQ(ListObjet[1].Obj.Beta, 2048);
         }},
        {"LM_SET_DOOR_DOWN", "LM_SET_DOOR_DOWN 300",
         [] { ListObjet[1].Obj.StepZ = 1000, ListObjet[1].Obj.Beta = 5, ListObjet[1].WorkFlags = WF_DOOR_MOVING; },
         [] {
             EXPECT_EQ(ListObjet[1].Obj.Z, 1300);
             // The setup starts at heading 5, because a heading already at 0 would pass without
             // being written.
             EXPECT_EQ(ListObjet[1].Obj.Beta, 0);
             // The door is placed at once, so a slide under way must not go on moving it.
             EXPECT_FALSE(ListObjet[1].WorkFlags & WF_DOOR_MOVING);
         }},
        {"LM_FULL_LIFE fills life, magic and the conch", "LM_FULL_LIFE",
         [] { MagicLevel = 3, MagicPoint = 1, ListVarGame[22] = 1, TabInv[22].Value0 = 4, ListObjet[0].Life = 9; },
         [] {
             EXPECT_EQ(ListObjet[0].Life, 255);
             // 60 is the full magic at level 3, which the setup gives the hero.
             EXPECT_EQ(MagicPoint, 60);
             // Item 22 is the conch. It is filled to 100 with the setup saying that it is held,
             // through ListVarGame[22].
             EXPECT_EQ(TabInv[22].Value0, 100);
         }},
        {"LM_SET_BETA stops the turn on the new heading", "LM_SET_BETA 700",
         [] { ListObjet[1].BoundAngle = {300, 0, 0, 100, 2000}; },
         [] {
             EXPECT_EQ(ListObjet[1].Obj.Beta, 700);
             // The setup leaves a turn running towards 2000. Without stopping it, the next steps
             // would pull the actor away from 700, so the speed, the current angle and the end are
             // all checked.
             EXPECT_EQ(ListObjet[1].BoundAngle.Speed, 0);
             EXPECT_EQ(ListObjet[1].BoundAngle.Cur, 700);
             EXPECT_EQ(ListObjet[1].BoundAngle.End, 700);
         }},
        {"LM_TRACK_TO_VAR_GAME without a label gives 0", "LM_TRACK_TO_VAR_GAME 5",
         [] { ListObjet[1].LabelTrack = -1, ListVarGame[5] = 9; }, [] { EXPECT_EQ(ListVarGame[5], 0); }},
        {"LM_TRACK_TO_VAR_GAME", "LM_TRACK_TO_VAR_GAME 5", [] { ListObjet[1].LabelTrack = 3; },
         [] { EXPECT_EQ(ListVarGame[5], 3); }},
        {"LM_KILL_OBJ", "LM_KILL_OBJ 2", [] { ListObjet[2].ZoneSce = 4, ListObjet[2].Obj.Body = 3; },
         [] {
             EXPECT_TRUE(ListObjet[2].WorkFlags & WF_DEAD);
             // Leaving the zone and the body behind is part of the kill, beside the flag and the
             // life points.
             EXPECT_EQ(ListObjet[2].ZoneSce, -1);
             EXPECT_EQ(ListObjet[2].Obj.Body, -1);
             EXPECT_EQ(ListObjet[2].Life, 0);
         }},
        {"LM_GAME_OVER spends the clovers", "LM_GAME_OVER", [] { ListVarGame[251] = 3; },
         [] {
             EXPECT_EQ(ListVarGame[251], 0);
             EXPECT_EQ(ListObjet[0].Life, 0);
             // The end of the hero's animation is raised too, so nothing has to wait for the
             // current one to finish.
             EXPECT_TRUE(ListObjet[0].WorkFlags & WF_ANIM_END);
         }},
        {"LM_SAVE_HERO keeps the behaviour and the body", "LM_SAVE_HERO",
         [] { Comportement = 2, ListObjet[0].GenBody = 4, SaveBodyHero = 0, SaveComportementHero = 0; },
         [] {
             EXPECT_EQ(SaveComportementHero, 2);
             EXPECT_EQ(SaveBodyHero, 4);
             // The rig leaves the behaviour alone, so the row puts it back to 0 for those that
             // follow.
             Comportement = 0;
         }},
        {"LM_CLR_HOLO_POS clears the place for good", "LM_CLR_HOLO_POS 3", [] { TabArrow[53].Status = 1 | 4; },
         [] { EXPECT_EQ(TabArrow[53].Status, 2 | 4); }},
        {"LM_STOP_TRACK keeps the label to come back to", "LM_STOP_TRACK",
         [] { ListObjet[1].OffsetTrack = 40, ListObjet[1].OffsetLabelTrack = 12, ListObjet[1].MemoLabelTrack = 3; },
         [] {
             // What is kept is the label's offset, 12, and neither the offset reached, 40, nor the
             // old memo, 3. Resuming therefore starts again from the label.
             EXPECT_EQ(ListObjet[1].MemoLabelTrack, 12);
             EXPECT_EQ(ListObjet[1].OffsetTrack, -1);
         }},
        {"LM_STOP_TRACK_OBJ keeps another actor's label", "LM_STOP_TRACK_OBJ 2",
         [] { ListObjet[2].OffsetTrack = 40, ListObjet[2].OffsetLabelTrack = 12, ListObjet[2].MemoLabelTrack = 3; },
         [] {
             EXPECT_EQ(ListObjet[2].MemoLabelTrack, 12);
             EXPECT_EQ(ListObjet[2].OffsetTrack, -1);
         }},
        {"LM_SET_TRACK onto a label notes it", "LM_SET_TRACK 200",
         [] {
             // The track shares the buffer with the life program. Byte 200 is far beyond the few
             // bytes Run writes at the start, so the label is still there when the instruction
             // looks at it.
             ListObjet[1].PtrTrack = PtrScene;
             PtrScene[200] = 9, PtrScene[201] = 6;   // TM_LABEL 6
         },
         [] {
             EXPECT_EQ(ListObjet[1].OffsetTrack, 200);
             // The byte at the target is read at once: as it is a label, its offset and its number
             // are noted before the track has run.
             EXPECT_EQ(ListObjet[1].OffsetLabelTrack, 200);
             EXPECT_EQ(ListObjet[1].LabelTrack, 6);
         }},
        {"LM_STATE_INVENTORY", "LM_STATE_INVENTORY 5 3", [] { TabInv[5].Holding = 0; },
         [] {
             EXPECT_EQ(TabInv[5].Holding, 3);
             // The inventory table outlives the rig, so the rows that change it clean up in their
             // check.
             TabInv[5].Holding = 0;
         }},
        {"LM_SET_USED_INVENTORY sets the used bit alone", "LM_SET_USED_INVENTORY 5", [] { TabInv[5].Value1 = 0x10; },
         [] {
             // Bit 0 is added to the 0x10 already there, giving 0x11.
             EXPECT_EQ(TabInv[5].Value1, 0x11);
             TabInv[5].Value1 = 0;
         }},
        {"LM_SET_MOVE out of the wagon ends the vehicle and the turn", "LM_SET_MOVE 0",
         [] {
             // The wagon has a turn of its own running towards 2000. Once the mode is left, the
             // actor must keep the heading it has, 900.
             ListObjet[1].Move = 8, ListObjet[1].WorkFlags = WF_VEHICLE, ListObjet[1].Obj.Beta = 900;
             ListObjet[1].BoundAngle = {300, 0, 0, 100, 2000};
         },
         [] {
             EXPECT_FALSE(ListObjet[1].WorkFlags & WF_VEHICLE);
             EXPECT_EQ(ListObjet[1].BoundAngle.Speed, 0);
             EXPECT_EQ(ListObjet[1].BoundAngle.End, 900);
         }},
        {"LM_SET_MOVE out of circling ends the turn", "LM_SET_MOVE 0",
         [] {
             // Move 10 also steers through the bounded angle, so leaving it needs the same stop.
             // Otherwise the actor would go on turning in its new mode.
             ListObjet[1].Move = 10, ListObjet[1].Obj.Beta = 900;
             ListObjet[1].BoundAngle = {300, 0, 0, 100, 2000};
         },
         [] {
             EXPECT_EQ(ListObjet[1].BoundAngle.Speed, 0);
             EXPECT_EQ(ListObjet[1].BoundAngle.Cur, 900);
         }},
    };
    RunInstructionCases(cases);
    // What follows is the state that neither the rig nor the rows put back. Later tests in the
    // same process would otherwise start with money, magic or a cleared holomap place.
    Planet = 0;
    NbGoldPieces = NbZlitosPieces = 0;
    MagicLevel = MagicPoint = 0;
    ListVarGame[22] = 0;
    TabInv[22].Value0 = 0;
    NbCloverBox = boxes;
    TabArrow[53].Status = 0;
}

// Rebuilding sets the animation state and the tilt back to 0 but must keep the place and the
// heading. All the values differ from each other and from 0, so a field that is lost or swapped
// shows.
TEST(LifeEffects, ResetObjRebuildsTheObjectWhereItStands) {
    Rig rig;
    T_OBJET& o = ListObjet[1];
    o.Obj.X = 111, o.Obj.Y = 222, o.Obj.Z = 333, o.Obj.Beta = 444;
    o.Obj.Frame = 5;
    o.Obj.Alpha = 99;
    o.FlagAnim = 3;
    rig.Run("LM_RESET_OBJ 0");
    EXPECT_EQ(o.Obj.X, 111);
    EXPECT_EQ(o.Obj.Z, 333);
    EXPECT_EQ(o.Obj.Beta, 444);
    EXPECT_EQ(o.Obj.Alpha, 0);
    EXPECT_EQ(o.Obj.Frame, 0);
    EXPECT_EQ(o.FlagAnim, 0);
}

TEST(LifeEffects, SetFrame3DSPicksTheSpriteWithinTheAnimation) {
    Rig rig;
    // An entry takes 8 bytes, so entry 1 begins at byte 8. Its last two 16-bit values, low byte
    // first, are the first and last sprite: 10 and 13.
    u8 table[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 13, 0};   // entry 1: sprites 10..13
    u8* savedList = ListAnim3DS;
    const u32 savedSize = SizeOfListAnim3DS;
    // The global now points into this function's stack, so it has to be given back before the test
    // returns.
    ListAnim3DS = table;
    SizeOfListAnim3DS = sizeof table;
    T_OBJET& o = ListObjet[1];
    o.Flags = OBJ_SPRITE | OBJ_ANIM_3DS;
    o.Anim3DS = 1;
    // Frame 2 gives 10 + 2 = 12. Frame 9 would give 19, past the end of the animation, and is held
    // at the last sprite, 13.
    for (const auto& [frame, sprite] : {std::pair{2, 12}, {9, 13}}) {
        rig.Run("LM_SET_FRAME_3DS " + std::to_string(frame));
        EXPECT_EQ(o.Sprite, sprite) << frame;
    }
    o.Flags = OBJ_SPRITE;   // not a 3DS sprite: left alone
    rig.Run("LM_SET_FRAME_3DS 0");
    // Frame 0 would have given sprite 10, so a value still at 13 shows that the instruction did
    // nothing.
    EXPECT_EQ(o.Sprite, 13);
    o.PtrFile3D = nullptr;
    ListAnim3DS = savedList;
    SizeOfListAnim3DS = savedSize;
}

TEST(LifeEffects, LeavingTheBuggyOrWalkingEndsTheirState) {
    Rig rig;
    T_OBJET& hero = ListObjet[0];
    // The protection spell only lasts while the hero walks.
    ProtectActif() = 1;
    hero.Move = 1;
    // Run as actor 0, since the spell belongs to the hero.
    rig.Run("LM_SET_MOVE 0", 0);
    EXPECT_EQ(ProtectActif(), 0);
    ProtectActif() = 1;
    hero.Move = 0;
    rig.Run("LM_SET_MOVE 1", 0);
    // Going to mode 1 keeps the spell. Leaving mode 1, as above, ended it.
    EXPECT_EQ(ProtectActif(), 1);
    ProtectActif() = 0;

    // A driven buggy set to another mode is left: the hero is on foot again.
    NumBuggy = 0x82;
    hero.Move = 13;
    hero.WorkFlags = WF_VEHICLE;
    hero.Obj.X = 3000;
    // Actor 1 runs the program and the hero is its target, so the leaving is handled for the actor
    // named and not for the one running.
    rig.Run("LM_SET_MOVE_OBJ 0 0");
    EXPECT_EQ(hero.Move, 0);
    EXPECT_EQ(hero.WorkFlags & WF_VEHICLE, 0u);
    s32 x;
    // The first four bytes of the record are its X.
    std::memcpy(&x, g_saveKept.ListBuggy, 4);
    EXPECT_EQ(x, 3000);   // the buggy stays where it was driven to
    // Parking it (13 -> 12) is no leaving.
    hero.Move = 13;
    // The hero moves on to 5000 before parking. If parking wrote the record as leaving does, the
    // old 3000 would be gone.
    hero.Obj.X = 5000;
    rig.Run("LM_SET_MOVE_OBJ 0 12");
    EXPECT_EQ(hero.Move, 12);
    std::memcpy(&x, g_saveKept.ListBuggy, 4);
    EXPECT_EQ(x, 3000);
}

// Samples started by scripts land in the mixer.
int CentreProject(int, int, int) {
    // Whatever the point, it lands in the middle of the 640 by 480 screen and counts as visible,
    // so the samples do not depend on a camera being set up.
    Xp = 320;
    Yp = 240;
    return 1;
}

// A mixer with a small generated sample archive, a fixed projection and a clock the test moves by
// hand. SetUp replaces several globals that other tests share, and TearDown puts them back or
// switches them off.
struct ScriptSamples : ::testing::Test {
    std::string dir;
    u32 savedW = 0, savedH = 0;
    ProjectPointFn savedProject = nullptr;
    void SetUp() override {
        savedW = ModeDesiredX, savedH = ModeDesiredY;
        ModeDesiredX = 640, ModeDesiredY = 480;
        savedProject = LongProjectPoint;
        LongProjectPoint = CentreProject;
        CubeMode = 0;
        CameraX = CameraY = CameraZ = 0;
        // mkdtemp writes the name it chose over the X characters, so it needs an array it can
        // modify and not a literal.
        char tmpl[] = "/tmp/zarn_lifesmp_XXXXXX";
        dir = mkdtemp(tmpl);
        std::string err;
        // A failed assertion returns from SetUp at once, and the test body is then not run.
        ASSERT_TRUE(fixture::WriteHqr(dir + "/samples.hqr", fixture::SampleArchive(), &err)) << err;
        HQR_Samples = HQR_Init_Ressource((dir + "/samples.hqr").c_str(), 1 << 20, 40);
        ASSERT_NE(HQR_Samples, nullptr);
        Sample_Driver_Enabled = 1;
        SamplesEnable = 1;
        StopSamples();
        SetMasterVolumeSample(127);
        SampleVolume = 97;
        // From here the time comes from FixedDtNow, and a change to it takes effect at the next
        // ManageTime.
        FixedDtActive = 1;
        FixedDtNow = 10000;
        ManageTime();
    }
    void TearDown() override {
        // The voices are stopped and dropped before the archive is freed, so that none is left
        // playing from its samples.
        StopSamples();
        Sample_ClearVoices();
        HQR_Free_Ressource(HQR_Samples);
        HQR_Samples = nullptr;
        SamplesEnable = Sample_Driver_Enabled = 0;
        FixedDtActive = 0;
        // One test leaves sample parameters waiting for a sample that is not played. They must not
        // colour the first sample of another test.
        InitParmSample();
        ModeDesiredX = savedW, ModeDesiredY = savedH;
        LongProjectPoint = savedProject;
        std::filesystem::remove_all(dir);
    }
};

TEST_F(ScriptSamples, SampleInstructionsPlayAtTheActor) {
    // Each row gives a program and the sample that must be heard after it. The last one shows that
    // parameters set beforehand do not keep the sample from starting.
    const struct {
        const char* source;
        int sample;
    } cases[] = {
        {"LM_SAMPLE 1", 1},
        {"LM_SAMPLE_RND 2", 2},
        {"LM_REPEAT_SAMPLE 1 3", 1},
        {"LM_SAMPLE_WITH_PARAMS 2 0 90 4096", 2},
        {"LM_SAMPLE_PARAMS 0 90 4096\nLM_SAMPLE 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Rows share sample numbers, so one still playing from the row before would make this row
        // pass by itself.
        StopSamples();
        FixedDtNow += 500;
        ManageTime();
        Rig rig;
        // The actor stands at the origin, where SetUp also put the camera.
        ListObjet[1].Obj.X = ListObjet[1].Obj.Z = 0;
        rig.Run(c.source);
        EXPECT_NE(IsSamplePlaying((u32)c.sample), 0u);
    }
    // The parameters alone start nothing and hold for the next sample only.
    StopSamples();
    Rig rig;
    rig.Run("LM_SAMPLE_PARAMS 300 45 2000");
    // No sample followed, so the three values must still be waiting just as they were given.
    EXPECT_EQ(ParmSampleDecalage, 300);
    EXPECT_EQ(ParmSampleVolume, 45);
    EXPECT_EQ(ParmSampleFrequence, 2000);
    EXPECT_EQ(IsSamplePlaying(1u), 0u);
    EXPECT_EQ(IsSamplePlaying(2u), 0u);
}

TEST(LifeEffects, GridPatchChangesTheBricksAtOnce) {
    using namespace fixture::room;
    // The grid is built from a generated room whose doorway is open. Patch 0 of the zone is an
    // overlay that walls it up.
    WorldEnv env(fixture::BuildBackground(fixture::RoomArchive()));
    InitGrille(0);
    Rig rig;
    // The rig has just set the number of zones to 0, so the zones are put in after it. The first
    // stays blank and has to be passed over in the search for number 4.
    T_ZONE zones[2] = {};
    zones[1].Type = ZONE_TYPE_GRID, zones[1].Num = 4, zones[1].Info0 = 0;
    // A cell is 512 wide in X and Z and 256 high. The box thus covers column 0, layers 1 and 2
    // (256 to 767), and the rows from kDoorZ0 to kDoorZ1.
    zones[1].XMin = 0, zones[1].YMin = 256, zones[1].ZMin = kDoorZ0 * 512;
    zones[1].XMax = 511, zones[1].YMax = 2 * 256 + 255, zones[1].ZMax = kDoorZ1 * 512 + 511;
    T_ZONE* savedList = ListZone;
    ListZone = zones, NbZones = 2;
    // The first byte of a cell tells the open door, 0, from the wall.
    auto cell = [](int x, int y, int z) { return GridCell(x, y, z)[0]; };
    ASSERT_EQ(cell(0, 1, kDoorZ0), 0);
    FirstTime = 0;
    rig.Run("LM_SET_GRID_PATCH 4 1");
    // Opposite corners of the door are looked at, one on the lower layer of the first row and one
    // on the upper layer of the last, so a patch laid over part of the box fails.
    EXPECT_EQ(cell(0, 1, kDoorZ0), kWall);
    EXPECT_EQ(cell(0, 2, kDoorZ1), kWall);
    // The zone itself records that its patch is on, which is the state a scene can be restored
    // from.
    EXPECT_EQ(zones[1].Info2, 1);
    EXPECT_EQ(FirstTime, 1);
    rig.Run("LM_SET_GRID_PATCH 4 0");
    // Switching off must bring back what the room had there before.
    EXPECT_EQ(cell(0, 1, kDoorZ0), 0);
    EXPECT_EQ(cell(0, 2, kDoorZ1), 0);
    EXPECT_EQ(zones[1].Info2, 0);
    rig.Run("LM_SET_GRID_PATCH 5 1");   // no zone numbered 5
    // A number with no zone changes no bricks, although the zone numbered 4 is there and off.
    EXPECT_EQ(cell(0, 1, kDoorZ0), 0);
    // The zones are local to this test, so the global list must not go on pointing at them.
    ListZone = savedList;
    NbZones = 0;
}

// Flows, impacts and animation loops on the generated game's data.
struct ScriptScene : GeneratedGame {
    ScriptScene() { ownCopy = true; }   // a test rewrites the scene archive
    EffectTables tables;
    // Taken when the fixture is built, before the game sets up palettes of its own.
    u8* savedPals[5] = {PtrPal, PtrPalCurrent, PtrPalNormal, PtrPalEclair, PtrPalBlack};
    void SetUp() override {
        GeneratedGame::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // the rest would run on a game that is not there.
        if (HasFatalFailure()) return;
        tables.Load(dir);
        PlatformFake_State().tickStep = 20;
        // InitGame starts a new game and ChangeCube then loads its scene. The actors, the track
        // points and the scene buffer used below exist only after both.
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        // Anything the scene started while loading is removed, so the tests count from 0.
        ClearPartFlows();
        ClearExtras();
    }
    void TearDown() override {
        ClearPartFlows();
        NewCube = -1;
        NbObjets = 0;
        // Reset here so that a test which closes its dialogues by itself need not clean up, even
        // when it stops at a failed assertion.
        DbgSkipModals = 0;
        tables.Restore();
        // The scene's palettes live in the main buffer, which goes with the game.
        PtrPal = savedPals[0], PtrPalCurrent = savedPals[1], PtrPalNormal = savedPals[2];
        PtrPalEclair = savedPals[3], PtrPalBlack = savedPals[4];
        GeneratedGame::TearDown();
    }
    static int LiveFlows() {
        int n = 0;
        // A flow without dots is a free slot.
        for (int i = 0; i < kMaxPartFlows; i++) n += GetPartFlow(i).NbDots != 0;
        return n;
    }
    // Runs a life program of actor n from the free end of the scene buffer.
    void Life(int n, const std::string& source) {
        const std::vector<u8> code = fixture::Assembled(source + "\nLM_STOP\n");
        // The last kHqrSlack bytes of the buffer lie behind the scene's data, so the program
        // overwrites none of it as long as it fits there. The actor's life pointer is moved to it
        // and stays there for the rest of the test.
        u8* at = PtrScene + PtrSceneMem - kHqrSlack;
        std::memcpy(at, code.data(), code.size());
        ListObjet[n].PtrLife = at;
        ListObjet[n].OffsetLife = 0;
        DoLife(n);
    }
};

TEST_F(ScriptScene, FlowsStartAtPointsAndAboutActors) {
    // Without the effect tables no flow could start, and the counts below would fail for the wrong
    // reason.
    ASSERT_GT(SizeOfTabPartFlow, 0u);
    ASSERT_GE(NbBrickTrack, 1);
    Life(1, "LM_FLOW_POINT 0 0");
    EXPECT_EQ(LiveFlows(), 1);
    // The flow at the point is still running, so the count is now the sum of both.
    Life(1, "LM_FLOW_OBJ 2 0");
    EXPECT_EQ(LiveFlows(), 2);
    ListObjet[2].Life = 0;   // a dead actor makes no flow
    Life(1, "LM_FLOW_OBJ 2 0");
    EXPECT_EQ(LiveFlows(), 2);
    // A video ends the flows that were running.
    Life(1, "LM_PLAY_VMF \"NOSUCH\"");
    // The video does not exist, yet the flows end: the clearing belongs to the instruction and not
    // to a film that really plays.
    EXPECT_EQ(LiveFlows(), 0);
}

TEST_F(ScriptScene, ImpactsRunTheirScript) {
    ASSERT_GT(SizeOfBufferImpact, 0u);
    Life(1, "LM_IMPACT_POINT 0 0");
    // An impact script may throw flows, bonuses or both, so the two are added and the test asks
    // just that something came out.
    const int afterPoint = LiveFlows() + [] {
        int n = 0;
        for (const T_EXTRA& e : ListExtra) n += e.Sprite != -1;
        return n;
    }();
    EXPECT_GT(afterPoint, 0);
    EXPECT_EQ(Value, 0);
    // Both lists are emptied, or the effects of the first impact would satisfy the check on the
    // second.
    ClearPartFlows();
    ClearExtras();
    Life(1, "LM_IMPACT_OBJ 2 0 100");
    int afterObj = LiveFlows();
    for (const T_EXTRA& e : ListExtra) afterObj += e.Sprite != -1;
    EXPECT_GT(afterObj, 0);
}

TEST_F(ScriptScene, PaletteFadesEndOnTheirPalette) {
    ASSERT_NE(PtrPalCurrent, nullptr);
    Life(1, "LM_FADE_TO_PALETTE 3");
    // The operand picks the palette: 3 is black, 2 the lightning and 1 the scene's current one.
    // After the fade the active palette must be that one.
    EXPECT_EQ(PtrPal, PtrPalBlack);
    EXPECT_EQ(FlagFade, 1);
    Life(1, "LM_FADE_TO_PALETTE 2");
    EXPECT_EQ(PtrPal, PtrPalEclair);
    Life(1, "LM_FADE_TO_PALETTE 1");
    EXPECT_EQ(PtrPal, PtrPalCurrent);
    Life(1, "LM_FADE_TO_PALETTE 9");   // no such palette
    // An unknown number leaves the palette where the last fade put it.
    EXPECT_EQ(PtrPal, PtrPalCurrent);
    Life(1, "LM_SET_PALETTE 2\nLM_SET_PALETTE 1");   // back to the scene's own
    EXPECT_EQ(PtrPal, PtrPalCurrent);
}

TEST_F(ScriptScene, TrackWaitsCountTheLoopsOfALoopingAnimation) {
    T_OBJET& guard = ListObjet[2];
    ASSERT_NE(guard.Obj.Anim, -1);
    ASSERT_EQ(guard.FlagAnim, 0);   // its walk repeats
    const std::vector<u8> track = fixture::Assembled("TM_WAIT_NB_ANIM 2 0\nTM_LABEL 5\nTM_STOP\n");
    // Written over the guard's own track inside the scene buffer, which is a copy in memory.
    std::memcpy(guard.PtrTrack, track.data(), track.size());
    guard.OffsetTrack = 0;
    guard.OffsetLife = -1;
    int loops = 0;
    // The limit of 2000 steps turns a wait that never ends into a failed check on the label
    // instead of a hang.
    for (int step = 0; step < 2000 && guard.LabelTrack != 5; step++) {
        TimerRefHR += 20;
        guard.OldX = guard.Obj.X, guard.OldY = guard.Obj.Y, guard.OldZ = guard.Obj.Z;
        // The track runs before the animation, so an end of loop raised by PtrDoAnim is seen by
        // the wait at the next step. The order here decides which step counts it.
        DoTrack(2);
        PtrDoAnim(2);
        loops += (guard.WorkFlags & WF_ANIM_END) != 0;
    }
    EXPECT_EQ(guard.LabelTrack, 5);
    // The label after the wait may be reached once two loops have ended. Reaching it with fewer
    // would mean that the wait let go early.
    EXPECT_GE(loops, 2);
}

TEST_F(ScriptScene, TrackVideoCarriesOnWithTheTrack) {
    T_OBJET& guard = ListObjet[2];
    const std::vector<u8> track = fixture::Assembled("TM_PLAY_VMF \"NOSUCH\"\nTM_LABEL 6\nTM_STOP\n");
    std::memcpy(guard.PtrTrack, track.data(), track.size());
    guard.OffsetTrack = 0;
    // A flow is started first so that the video has something to end.
    CreateParticleFlow(2, guard.Obj.X, guard.Obj.Y, guard.Obj.Z, 0, 0);
    ASSERT_EQ(LiveFlows(), 1);
    FlagFade = 0;
    DoTrack(2);
    // A single DoTrack gets past the video to the label, so the track is not held up by it.
    EXPECT_EQ(guard.LabelTrack, 6);
    EXPECT_EQ(FlagFade, 1);
    EXPECT_EQ(LiveFlows(), 0);
}

TEST_F(ScriptScene, FoundObjectsHandTheirUseOver) {
    // The inventory table is rewritten below and copied back at the end of the test.
    T_INV_OBJ saved[kNbInvObjs];
    std::memcpy(saved, TabInv, sizeof saved);
    // Item 7 shows object 2 (the darts), item 12 object 12 (in its second state).
    auto showing = [](int item, u8 object, s16 state) {
        // The record is written byte by byte: the state in bytes 16 and 17, low byte first, then
        // one object per state from byte 18. Item 12 in state 1 therefore has its object at byte
        // 19.
        u8* rec = reinterpret_cast<u8*>(&TabInv[item]);
        rec[16] = (u8)state, rec[17] = 0;
        rec[18 + state] = object;
    };
    showing(7, 2, 0);
    showing(12, 12, 1);
    DbgSkipModals = 1;   // the sequence closes by itself
    for (int i = 0; i < kNbDarts; i++) {
        T_DART d = GetDart(i);
        // The darts start without any flag, so bit 0 found set afterwards can only come from
        // picking them up.
        d.Flags = 0;
        PutDart(i, d);
    }
    // A behaviour name shown just before must not stay frozen over the sequence.
    ClearIncrustDisp();
    const s32 shown = InitIncrustDisp(INCRUST_SYSTEXT, 2, 10, 10, 15, 0, 5);
    ASSERT_GE(shown, 0);
    // A distance the game does not keep, so that the 10500 expected afterwards shows it was set
    // again.
    VueDistance = 4000;
    // The scene's textures move on while the object turns, even where the
    // scene itself leaves them still.
    g_saveKept.AnimateTexture = 0;
    g_saveKept.ProtectActif = 0;
    LastAnimationTimer = 0;
    Life(1, "LM_FOUND_OBJECT 7");
    EXPECT_NE(LastAnimationTimer, 0u);
    EXPECT_EQ(pBoxMovingList, nullptr);   // the game starts again from a whole frame
    EXPECT_EQ(pBoxStaticList, nullptr);
    EXPECT_EQ(ListIncrustDisp[shown].Num, -1);
    EXPECT_EQ(VueDistance, 10500);
    for (int i = 0; i < kNbDarts; i++) EXPECT_EQ(GetDart(i).Flags & 1, 1) << i;
    EXPECT_EQ(ListVarGame[2], 3);
    EXPECT_EQ(FlagAnimWhoSpeak, 0);

    // The row of the list that begins with component 4 starts with a count of 1, and finding
    // object 12 in its second state must raise it to 2.
    for (T_MENU_COMP& l : ListMenuComp)
        if (l.Comp[0] == 4) l.Count = 1;
    Life(1, "LM_FOUND_OBJECT 12");
    // Without this a list that has no such row would pass, since the loop would then check
    // nothing.
    bool found = false;
    for (const T_MENU_COMP& l : ListMenuComp)
        if (l.Comp[0] == 4) {
            found = true;
            EXPECT_EQ(l.Count, 2);
        }
    EXPECT_TRUE(found);
    std::memcpy(TabInv, saved, sizeof saved);
}

// Collects the log lines of one test.
std::vector<std::string> s_lines;
// The sink takes a plain function, which cannot carry a test's own data, so the lines go to a
// vector shared by the file. LogLines empties it at the start of each use.
void CollectLine(const char* text, LogSeverity, LogLineKind) { s_lines.emplace_back(text); }
struct LogLines {
    LogSeverity level = Log_GetLevel();
    LogLines() {
        s_lines.clear();
        Log_Init();
        // At debug level the trace lines get through to the sink. The level found before is put
        // back by the destructor.
        Log_SetLevel(LOG_DEBUG);
        Log_AddSink(Log_MakeCallbackSink(CollectLine));
    }
    ~LogLines() {
        Log_Shutdown();
        Log_SetLevel(level);
    }
    // Counts the lines that contain the text, not how often it occurs in them.
    int Count(const std::string& needle) const {
        int n = 0;
        for (const std::string& l : s_lines) n += l.find(needle) != std::string::npos;
        return n;
    }
};

// The message's trace line follows the life trace; the behaviour the demo
// chooses is logged and shown in the behaviour menu unless the scene is about
// to be redrawn whole.
TEST_F(ScriptScene, TraceAndDemoOutputFollowTheirSwitches) {
    DbgSkipModals = 1;   // the dialogue and the menu close by themselves
    const struct {
        const char* name;
        const char* source;
        // The number of the actor whose life is traced, or -1 for none. The program is run by
        // actor 1, so 2 must give no line.
        s32 trace;
        u8 demo;
        s32 firstTime;
        // Rows that expect no line give a short part of it, so that the line would be found in any
        // form. Rows that expect one give it in full.
        const char* line;
        int lines;
        bool menu;
    } cases[] = {
        {"a message untraced", "LM_MESSAGE 0", -1, 0, 0, "MESSAGE dial=0", 0, false},
        {"a message of another actor traced", "LM_MESSAGE 0", 2, 0, 0, "MESSAGE dial=0", 0, false},
        {"a message traced", "LM_MESSAGE 0", 1, 0, 0, "[life] obj=1 MESSAGE dial=0", 1, false},
        {"a spoken message has no line", "LM_SAY_MESSAGE 0", 1, 0, 0, "MESSAGE dial=", 0, false},
        {"a behaviour outside the demo", "LM_COMPORTEMENT_HERO 1", -1, 0, 0, "[demo]", 0, false},
        {"a behaviour in the demo", "LM_COMPORTEMENT_HERO 1", -1, 1, 0,
         "[demo] LM_COMPORTEMENT_HERO cube=0 FirstTime=0 menu=1", 1, true},
        {"a behaviour in the demo before a full redraw", "LM_COMPORTEMENT_HERO 1", -1, 1, 1,
         "[demo] LM_COMPORTEMENT_HERO cube=0 FirstTime=1 menu=0", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        DbgLifeTraceObj = c.trace;
        DemoSlide = c.demo;
        FirstTime = c.firstTime;
        // Since the menu sets this field when it opens, 99 still being there tells that it stayed
        // closed.
        ListMenuComp[0].Up = 99;   // the menu sets the first row's way up when it opens
        Life(1, c.source);
        // Both switches are turned off before the checks, so a failure cannot carry them into the
        // next row.
        DemoSlide = 0;
        DbgLifeTraceObj = -1;
        EXPECT_EQ(log.Count(c.line), c.lines);
        EXPECT_EQ(ListMenuComp[0].Up != 99, c.menu);
    }
}

// An item used from a script shows its icon; the demo shows where the item
// sits in the inventory and counts it as used.
TEST_F(ScriptScene, UsedItemsShowTheirIconAndTheDemoOpensTheInventory) {
    T_INV_OBJ saved[kNbInvObjs];
    std::memcpy(saved, TabInv, sizeof saved);
    DbgSkipModals = 1;   // the inventory closes by itself
    const struct {
        const char* name;
        // The state of item 5 before the test: its flags (bit 0 is used), the number held, and the
        // item just chosen on the inventory screen, or -1.
        s32 flags, var, action;
        u8 demo;
        bool used;
        // Asking can change the flags. With 8 set and the item just chosen, bit 0 is added and the
        // result is 9, so it stays used.
        s32 flagsAfter;
    } cases[] = {
        {"used and held", 1, 1, -1, 0, true, 1},
        {"used but no longer held", 1, 0, -1, 0, false, 1},
        {"just used from the inventory screen", 0, 0, 5, 0, true, 0},
        {"used once stays used", 8, 0, 5, 0, true, 9},
        {"not used", 0, 1, -1, 0, false, 0},
        {"the demo", 0, 0, -1, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearIncrustDisp();
        // The item's place in the inventory. In the demo the selection must move to it, from 2 to
        // 17.
        TabInv[5].Info0 = 17;
        TabInv[5].Holding = 0;
        reinterpret_cast<u8*>(&TabInv[5])[18] = 44;   // the object it shows
        TabInv[5].Value1 = c.flags;
        TabInv[5].Info1 = 9;   // the model's turning angle, which the screen advances: not a flag
        ListVarGame[5] = (s16)c.var;
        ListVarCube[3] = 0;
        InventoryAction = c.action;
        InvSelect = 2;
        DemoSlide = c.demo;
        // The comparison jumps to the label when it fails, so variable 3 becomes 1 only when the
        // item counts as used.
        Life(1, "LM_IF LF_USE_INVENTORY 5 == 1 no\nLM_SET_VAR_CUBE 3 1\nno:");
        DemoSlide = 0;
        EXPECT_EQ(ListVarCube[3], c.used ? 1 : 0);
        EXPECT_EQ(TabInv[5].Value1, c.flagsAfter);
        const T_INCRUST_DISP* icon = nullptr;
        for (const T_INCRUST_DISP& d : ListIncrustDisp)
            if (d.Num != -1 && (d.Type | d.TypeFlags << 8) == 0x105) icon = &d;
        // The icon goes with the answer: shown whenever the item was used, and absent in the rows
        // that say no.
        EXPECT_EQ(icon != nullptr, c.used);
        if (icon) {
            EXPECT_EQ(icon->Num, 44);
        }
        EXPECT_EQ(InvSelect, c.demo ? 17 : 2);
    }
    // An item left chosen here would count as used in a later test.
    InventoryAction = -1;
    std::memcpy(TabInv, saved, sizeof saved);
}

// A saved game shows the grid patches that were on when it was saved. Scene 0
// is rewritten with its story zone turned into a grid zone over the room's
// door, whose overlay closes the opening.
TEST_F(ScriptScene, ALoadedGameShowsTheSavedGridPatches) {
    using namespace fixture::room;
    const std::string path = dir + "/scene.hqr";
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    u8 head[4] = {};
    ASSERT_EQ(fread(head, 1, 4, f), 4u);
    fclose(f);
    // The archive opens with a table of 4-byte offsets, low byte first. The first one points just
    // past the table, so it is also the table's length: 12 would mean 3 entries.
    const u32 count = (head[0] | head[1] << 8 | head[2] << 16 | (u32)head[3] << 24) / 4;
    std::vector<fixture::HqrEntry> entries;
    for (u32 i = 0; i < count; i++) {
        const u32 size = HQF_Init(path.c_str(), (s32)i);
        fixture::HqrEntry e;
        if (!size) {
            // A size of 0 may still leave the file open. It is closed here without loading
            // anything, and the entry is written back as absent so that the others keep their
            // numbers.
            if (HQF_File) HQF_LoadClose(nullptr, 0);
            e.absent = true;
        } else {
            // Loading needs some room beyond the data. The vector is made larger for it and cut
            // back afterwards, so the slack does not end up in the new archive.
            e.data.resize(size + kHqrSlack);
            ASSERT_EQ(HQF_LoadClose(e.data.data(), e.data.size()), size);
            e.data.resize(size);
        }
        entries.push_back(e);
    }
    ASSERT_GT(entries.size(), 1u);
    // The scenes start at entry 1, so scene 0 is the second entry.
    std::vector<u8>& scene0 = entries[1].data;
    // The six bounds of the story zone, looked for byte by byte because the zones have no fixed
    // offset in a scene.
    const s32 story[6] = {2048, 0, 2048, 3071, 1023, 3071};
    size_t at = 0;
    while (at + sizeof(T_ZONE) <= scene0.size() && std::memcmp(scene0.data() + at, story, sizeof story) != 0) at++;
    // A search that found nothing ends past the last place where a whole zone fits, which this
    // catches before anything is copied.
    ASSERT_LE(at + sizeof(T_ZONE), scene0.size());
    T_ZONE z;
    // The zone may start at any byte, so it is changed in an aligned copy and written back.
    std::memcpy(&z, scene0.data() + at, sizeof z);
    z.XMin = 0, z.YMin = 256, z.ZMin = kDoorZ0 * 512;
    z.XMax = 511, z.YMax = 767, z.ZMax = kDoorZ1 * 512 + 511;
    // The zone starts with its patch off, so a fresh scene has the door open and a closed one can
    // come only from the game's state.
    z.Type = ZONE_TYPE_GRID, z.Num = 9, z.Info0 = 0, z.Info2 = 0;
    std::memcpy(scene0.data() + at, &z, sizeof z);
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(path, entries, &err)) << err;

    auto door = [] { return GridCell(0, 1, kDoorZ0)[0]; };
    // The game that SetUp started read the old archive. It is started afresh so that scene 0 comes
    // from the rewritten one.
    NbObjets = 0;
    ASSERT_EQ(InitGame(1), 1);
    ChangeCube();
    ASSERT_EQ(NumCube, 0);
    ASSERT_EQ(door(), 0);
    Life(1, "LM_SET_GRID_PATCH 9 1");
    ASSERT_EQ(door(), kWall);

    snprintf(PlayerName, sizeof PlayerName, "Patch");
    snprintf(GamePathname, sizeof GamePathname, "%s/patch.ZRN", dir.c_str());
    ClearIncrustDisp();
    ASSERT_EQ(SaveGame(1), 1);

    // A new game in between undoes the patch. Without it the wall still standing from before would
    // pass for a restored one.
    NbObjets = 0;
    InitGame(1);
    ChangeCube();   // the scene as its file has it: the door open
    ASSERT_EQ(door(), 0);
    // The path is set once more, so the load does not depend on what starting a new game left in
    // it.
    snprintf(GamePathname, sizeof GamePathname, "%s/patch.ZRN", dir.c_str());
    ASSERT_TRUE(InitGame(-1));
    // InitGame(-1) takes up the saved game, and ChangeCube builds its scene. The bricks are looked
    // at after both, when the kept patch must have been laid over the scene's open door.
    ChangeCube();
    EXPECT_EQ(NumCube, 0);
    EXPECT_EQ(door(), kWall);
    EXPECT_EQ(GridCell(0, 2, kDoorZ1)[0], kWall);
    // The next test starts a new game and must not be taken for a loaded one.
    FlagLoadGame = 0;
}

}  // namespace
