// Zones: each kind's effect on the actor standing in it, the box bounds, and
// the latching of camera zones and hit-zone timers.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game.h"
#include "platform/input.h"
#include "media/media.h"
#include "platform/timer.h"
#include "render/palette.h"
#include "world/collision_ext.h"
#include "world/island.h"
#include "world/world.h"

namespace {

// Replaces the world collision query behind PtrWorldColBrick. It answers 1 for any point, so the
// ladder test finds a wall wherever the zone code probes.
u8 SolidEverywhere(s32, s32, s32) { return 1; }

// The member initializers run before the constructor body, so the saved values are taken before
// PtrPal and TimerRefHR are overwritten. The destructor puts them back and empties the object and
// zone tables for the next test.
struct ZoneRig {
    u32 savedTime = TimerRefHR;
    // The constructor leaves this pointer alone; it is saved so that a test may swap in its own
    // query and rely on the destructor to restore it.
    u8 (*savedCol)(s32, s32, s32) = PtrWorldColBrick;
    u8* savedPal = PtrPal;
    ZoneRig() {
        PtrPal = nullptr;   // a message zone shows the scene palette: none here
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 2;
        ListObjet[0].Life = 50;
        ListObjet[1].Life = 50;
        // This point lies inside the 0 to 2000 boxes that most tests add, so the hero starts in
        // the zone without being moved.
        ListObjet[0].Obj.X = 1000, ListObjet[0].Obj.Y = 0, ListObjet[0].Obj.Z = 1000;
        ListZone = SceneZones;
        NbZones = 0;
        // -1 stands for no exit taken, which is how the tests tell a quiet zone from one that
        // fired.
        NewCube = -1;
        FlagChgCube = 0;
        FirstLoop = 0;
        CubeMode = 0;
        NumObjFollow = 0;
        ActionNormal = 0;
        Comportement = 0;
        Input = 0;
        StartXCube = StartYCube = StartZCube = 0;
        CameraZone = 0;
        // The hit-zone deadlines below are counted from this base: 20000 plus 500 gives 20500.
        TimerRefHR = 20000;
        std::memset(TabArrow, 0, sizeof TabArrow);
    }
    ~ZoneRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 0;
        NbZones = 0;
        NewCube = -1;
        FlagChgCube = 0;
        CubeMode = 0;
        Input = 0;
        TimerRefHR = savedTime;
        PtrWorldColBrick = savedCol;
        PtrPal = savedPal;
    }
    // Appends a cleared, switched-on zone at index NbZones. Once a test sets NbZones back to 0,
    // the next call reuses slot 0, so references from earlier calls then name the new zone.
    T_ZONE& Add(u16 type, s16 num, s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
        T_ZONE& z = SceneZones[NbZones++];
        std::memset(&z, 0, sizeof z);
        z.Type = type;
        z.Num = num;
        z.XMin = x0, z.YMin = y0, z.ZMin = z0, z.XMax = x1, z.YMax = y1, z.ZMax = z1;
        z.Flags = ZONE_ON;
        return z;
    }
    void Check(int n = 0) { CheckZoneSce(&ListObjet[n], n); }
};

// Actor 1 is used, so scenaric zones are shown to work for others than the hero. ZoneSce must fall
// back to -1 outside the box, even right after a row that set it to 7. The top is inclusive,
// unlike the X and Z maxima: 500 is in, 501 is out.
TEST(Zones, BoxBoundsExcludeXAndZMaximaAndClampNegativeHeight) {
    ZoneRig rig;
    rig.Add(ZONE_TYPE_SCENARIC, 7, 0, 0, 0, 1000, 500, 1000);
    const struct {
        s32 x, y, z;
        s16 sce;
    } cases[] = {
        {0, 0, 0, 7}, {999, 500, 999, 7}, {1000, 0, 500, -1}, {500, 0, 1000, -1},
        {500, 501, 500, -1}, {500, -300, 500, 7},   // below ground counts as height 0
    };
    for (const auto& c : cases) {
        ListObjet[1].Obj.X = c.x, ListObjet[1].Obj.Y = c.y, ListObjet[1].Obj.Z = c.z;
        rig.Check(1);
        EXPECT_EQ(ListObjet[1].ZoneSce, c.sce) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(Zones, SceneExitGivesTheArrivalPositionTurnedByTheZone) {
    ZoneRig rig;
    T_ZONE& z = rig.Add(ZONE_TYPE_CUBE, 5, 900, 0, 950, 2000, 1000, 2000);
    z.Info0 = 3000, z.Info1 = 256, z.Info2 = 4000, z.Info3 = 1;   // a three-quarter turn
    ListObjet[0].Obj.Y = 100;
    ListObjet[0].Obj.Beta = 1500;
    rig.Check();
    EXPECT_EQ(NewCube, 5);
    EXPECT_EQ(FlagChgCube, 1);
    // The height above the zone's floor carries over unturned: 256 + (100 - 0) = 356.
    EXPECT_EQ(NewPosY, 356);
    EXPECT_EQ(NewPosX, 3000 - 50);           // offset (100, 50) turned by 3072 is (-50, 100)
    EXPECT_EQ(NewPosZ, 4000 + 100);
    // The heading turns with the position and wraps at 4096: 1500 + 3072 = 4572, which becomes
    // 476.
    EXPECT_EQ(ListObjet[0].Obj.Beta, (1500 + 3072) & 4095);
    EXPECT_EQ(FlagReajustPosJorvel, 1);

    // Never for another actor, in a scene's first frame, with the zone off or a dead hero.
    struct {
        int actor;
        s32 firstLoop;
        u32 flags;
        // Each row breaks exactly one condition of the exit that fired above and keeps the others.
        s16 life;
    } quiet[] = {{1, 0, ZONE_ON, 50}, {0, 1, ZONE_ON, 50}, {0, 0, 0, 50}, {0, 0, ZONE_ON, 0}};
    for (const auto& q : quiet) {
        NewCube = -1;
        FirstLoop = q.firstLoop;
        z.Flags = q.flags;
        // Puts the tested actor on the hero's spot, so actor 1 is refused for who it is and not
        // for where it stands.
        ListObjet[q.actor].Obj = ListObjet[0].Obj;
        ListObjet[q.actor].Life = q.life;
        rig.Check(q.actor);
        EXPECT_EQ(NewCube, -1);
        ListObjet[0].Life = 50;
    }
}

TEST(Zones, ExteriorEdgeExitNeedsTheHeroOutOverThatEdge) {
    ZoneRig rig;
    CubeMode = 1;
    T_ZONE& z = rig.Add(ZONE_TYPE_CUBE, 3, 0, 0, 0, 2000, 1000, 2000);
    z.Info0 = 700, z.Info2 = 31744;
    TabArrow[53].Status = 4;
    FlagHeroOutZ = 0;
    // The hero is inside the box, yet being there is not enough while the out-of-edge flag is 0.
    rig.Check();
    EXPECT_EQ(NewCube, -1);
    FlagHeroOutZ = 1;
    rig.Check();
    EXPECT_EQ(NewCube, 3);
    // The plain sum would be 31744 + 1000 = 32744; the arrival is held at 32512 instead.
    EXPECT_EQ(NewPosZ, 32512);
    EXPECT_EQ(NewPosX, 1000 + 700);
    // The exit consumes the flag, so a later step needs a new crossing.
    EXPECT_EQ(FlagHeroOutZ, 0);
}

// Both boxes cover the hero, so only their order in the table decides. The differing Info values
// show which one set the view: 4 and 6 from the first, 9 from the second.
TEST(Zones, OnlyTheFirstCameraZoneTakesTheViewAndLeavingUnlatches) {
    ZoneRig rig;
    T_ZONE& a = rig.Add(ZONE_TYPE_CAMERA, 1, 0, 0, 0, 2000, 1000, 2000);
    T_ZONE& b = rig.Add(ZONE_TYPE_CAMERA, 2, 0, 0, 0, 2000, 1000, 2000);
    a.Info0 = 4, a.Info1 = 5, a.Info2 = 6;
    b.Info0 = 9, b.Info1 = 9, b.Info2 = 9;
    rig.Check();
    EXPECT_EQ(CameraZone, 1);
    EXPECT_EQ(StartXCube, 4);
    EXPECT_EQ(StartZCube, 6);
    EXPECT_TRUE(a.Flags & ZONE_ACTIVE);
    EXPECT_FALSE(b.Flags & ZONE_ACTIVE);
    ListObjet[0].Obj.X = 5000;
    rig.Check();
    EXPECT_FALSE(a.Flags & ZONE_ACTIVE);
    // Another actor than the followed one takes no view.
    CameraZone = 0;
    // A cleared position is the box's minimum corner, which counts as inside, so the actor is
    // refused only because NumObjFollow is 0.
    ListObjet[1].Obj = {};
    rig.Check(1);
    EXPECT_EQ(CameraZone, 0);
}

TEST(Zones, GiverEscalatorRailAndMessageFacing) {
    ZoneRig rig;
    rig.Add(ZONE_TYPE_GIVER, 0, 0, 0, 0, 2000, 1000, 2000);
    ActionNormal = 1;
    rig.Check();
    // The giver uses up the action, so one key press cannot serve twice.
    EXPECT_EQ(ActionNormal, 0);

    NbZones = 0;
    T_ZONE& e = rig.Add(ZONE_TYPE_ESCALATOR, 0, 0, 0, 0, 2000, 1000, 2000);
    const struct {
        s32 on, dir;
        s16 carry;
        u8 code;
        // Only a single direction bit gives a code: 3 combines two and gives none. A zone switched
        // off or a hero already carried gives none either.
        bool flag;
    } esc[] = {{1, 1, -1, 0x50, true}, {1, 2, -1, 0x60, true}, {1, 4, -1, 0x40, true}, {1, 8, -1, 0x30, true},
               {1, 3, -1, 0, false}, {0, 1, -1, 0, false}, {1, 1, 1, 0, false}};
    for (const auto& c : esc) {
        e.Info1 = c.on, e.Info2 = c.dir;
        ListObjet[0].CarryBy = c.carry;
        // Cleared per row so that an expected 0 cannot be confused with a code left by the row
        // before. WF_ESCALATOR is not cleared here, so the false rows also show the check removing
        // it.
        ListObjet[0].CodeJeu = 0;
        rig.Check();
        EXPECT_EQ(ListObjet[0].CodeJeu, c.code) << c.dir;
        EXPECT_EQ((ListObjet[0].WorkFlags & WF_ESCALATOR) != 0, c.flag) << c.dir;
    }
    ListObjet[0].CarryBy = -1;

    NbZones = 0;
    // Fills index 0, so the rail zone lands at index 1. The expected CarryDist of 1 is thus the
    // rail's table index, not its Num of 4.
    rig.Add(ZONE_TYPE_SCENARIC, 1, 0, 0, 0, 10, 10, 10);
    rig.Add(ZONE_TYPE_RAIL, 4, 0, 0, 0, 2000, 1000, 2000);
    ListObjet[0].Move = 8;
    rig.Check();
    EXPECT_EQ(ListObjet[0].CarryDist, 1);
    ListObjet[0].Obj.X = 5000;
    rig.Check();
    EXPECT_EQ(ListObjet[0].CarryDist, -1);

    // A message on the Z-minimum side: the hero must face between its two corners.
    NbZones = 0;
    T_ZONE& m = rig.Add(ZONE_TYPE_MESSAGE, 12, 900, 0, 800, 1100, 1000, 1200);
    m.Info2 = 1;
    ListObjet[0].Obj.X = 1000;
    ActionNormal = 1;
    for (s32 beta : {0, 1024, 2048}) {
        // A marker value: still 5 after the check means the message was refused, 0 means it was
        // accepted. From (1000, 1000) the corners lie at Z 800, 100 to either side, so only
        // heading 2048, toward -Z, falls between them.
        NumObjSpeak = 5;
        ListObjet[0].Obj.Beta = beta;
        rig.Check();
        EXPECT_EQ(NumObjSpeak, beta == 2048 ? 0 : 5) << beta;
    }
}

// Info3 holds the time before which the zone may not strike again, with 0 meaning ready. Info2
// counts tenths of a second, so 5 adds 500 to the clock.
TEST(Zones, HitZoneStrikesAtMostOncePerInterval) {
    ZoneRig rig;
    T_ZONE& h = rig.Add(ZONE_TYPE_HIT, 0, 0, 0, 0, 2000, 1000, 2000);
    h.Info1 = 3, h.Info2 = 5;
    rig.Check();
    EXPECT_EQ(h.Info3, 20500);
    TimerRefHR = 20499;
    rig.Check();
    EXPECT_EQ(h.Info3, 20500);
    // Reaching the deadline only clears it; the strike comes with the following check, which at
    // the same clock value arms 20500 + 500 = 21000.
    TimerRefHR = 20500;
    rig.Check();
    EXPECT_EQ(h.Info3, 0);               // re-armed: the next step may strike
    rig.Check();
    EXPECT_EQ(h.Info3, 21000);
    h.Info1 = 0, h.Info3 = 0;            // no strength: never armed
    rig.Check();
    EXPECT_EQ(h.Info3, 0);
}

TEST(Zones, LadderStartsTheClimbWhenTheWallIsSolid) {
    ZoneRig rig;
    PtrWorldColBrick = SolidEverywhere;
    T_ZONE& l = rig.Add(ZONE_TYPE_LADDER, 0, 0, 0, 0, 2000, 3000, 2000);
    Nxw = 1000, Nzw = 1000;
    Input = 1;
    l.Info1 = 0;                          // disabled
    rig.Check();
    EXPECT_EQ(FlagClimbing, 0);
    EXPECT_EQ(PtrZoneClimb, nullptr);
    l.Info1 = 1;
    // Set beforehand so that the check can be seen to end the fall when the climb starts.
    ListObjet[0].WorkFlags = WF_FALLING;
    rig.Check();
    EXPECT_EQ(FlagClimbing, 1);
    EXPECT_EQ(PtrZoneClimb, &l);
    EXPECT_FALSE(ListObjet[0].WorkFlags & WF_FALLING);
    Comportement = 5;                     // a behaviour that cannot climb
    rig.Check();
    EXPECT_EQ(FlagClimbing, 0);
}

TEST(Zones, DecorExitNeedsTheHeroAgainstADecor) {
    ZoneRig rig;
    T_DECORS* savedDecors = ListDecors;
    const s32 savedCount = NbObjDecors;
    T_DECORS decors[2] = {};
    for (T_DECORS& d : decors) d.XMin = 0, d.YMin = 0, d.ZMin = 0, d.XMax = 2000, d.YMax = 1000, d.ZMax = 2000;
    // This box already surrounds the hero, so the first check also proves that hidden decors are
    // skipped.
    decors[0].Flags = DECOR_HIDDEN;                         // no collision
    decors[1].XMin = 5000, decors[1].XMax = 6000;           // away from the hero at first
    ListDecors = decors, NbObjDecors = 2;
    T_OBJET& hero = ListObjet[0];
    hero.XMin = hero.ZMin = -100, hero.XMax = hero.ZMax = 100, hero.YMax = 600;
    T_ZONE& z = rig.Add(ZONE_TYPE_CUBE, 5, 0, 0, 0, 2000, 1000, 2000);
    // The edge-exit test leaves this field 0; with it set, the exit opens on contact with a decor
    // and no edge crossing is arranged.
    z.Info5 = 2;
    CubeMode = 1;
    rig.Check();
    EXPECT_EQ(NewCube, -1);
    EXPECT_EQ(PtrDecorsCol, nullptr);
    decors[1].XMin = 0, decors[1].XMax = 2000;              // now the hero stands against it
    rig.Check();
    EXPECT_EQ(NewCube, 5);
    EXPECT_EQ(PtrDecorsCol, &decors[1]);
    EXPECT_EQ(NumDecorsCol, 1);
    // Interiors have no decors: the exit never opens there.
    NewCube = -1;
    CubeMode = 0;
    rig.Check();
    EXPECT_EQ(NewCube, -1);
    // The list points into a local array and the rig does not save it, so both it and PtrDecorsCol
    // must be put back before the test returns.
    ListDecors = savedDecors, NbObjDecors = savedCount;
    PtrDecorsCol = nullptr;
}

TEST(Zones, TheBuggyMeetsGiversWithItsNose) {
    ZoneRig rig;
    T_OBJET& hero = ListObjet[0];
    // The nose is this far ahead of the centre: at heading 0 it reaches Z 1000 + 400 = 1400,
    // inside 1300 to 1500, while at 2048 it points to 600 and misses.
    hero.ZMax = 400;
    rig.Add(ZONE_TYPE_GIVER, 0, 900, 0, 1300, 1100, 500, 1500);   // in front of the hero, not around it
    const struct {
        s32 beta;
        s32 action, after;
    } cases[] = {{0, 1, 0}, {2048, 1, 1}, {0, 0, 0}, {4096 + 0, 1, 0}};
    for (const auto& c : cases) {
        hero.Obj.Beta = c.beta;
        ActionNormal = c.action;
        CheckBuggyZoneGiver();
        EXPECT_EQ(ActionNormal, c.after) << c.beta << " " << c.action;
    }
}

}  // namespace
