#pragma once
// What the extras handler shares with the stages it hands extras to: the
// bonuses, the magic ball, the spells, the darts and the impacts. Not for
// other folders; they use game/game.h.
#include "game/game.h"
#include "world/world.h"

// Flag bits of an extra.
enum : u32 {
    EXF_TIMEOUT = 0x1,
    EXF_FLY = 0x2,
    EXF_HIT_OBJ = 0x4,
    EXF_STOP_WORLD = 0x8,
    EXF_LAND = 0x10,
    EXF_TAKABLE = 0x20,
    EXF_BLINK = 0x40,
    EXF_HOME_OBJ = 0x80,
    EXF_TRACE = 0x100,
    EXF_HOME_EXTRA = 0x200,
    EXF_DELAYED = 0x400,
    EXF_ORBIT = 0x800,
    EXF_FLICKER = 0x1000,
    EXF_START_INSIDE = 0x2000,
    EXF_THROUGH_GHOSTS = 0x4000,
    EXF_KIND_MASK = 0x38000,
    EXF_KIND_BALL = 0x8000,
    EXF_KIND_DART = 0x10000,
    EXF_KIND_CONCH = 0x20000,
    EXF_WAITING = 0x40000,
    EXF_FOLLOWER = 0x80000,
    EXF_IMPACT = 0x100000,
    EXF_ANIMATED = 0x200000,
    EXF_DEFLECTABLE = 0x400000,
    EXF_TRANSLUCENT = 0x800000,
    EXF_HIT_OWNER = 0x1000000,
    EXF_IN_OWNER = 0x2000000,
    EXF_FALLING = 0x4000000,
    EXF_SPIRAL1 = 0x8000000,
    EXF_SPIRAL2 = 0x10000000,
    EXF_SPIRAL3 = 0x20000000,
    EXF_SPIRAL_ANY = 0x38000000,
    EXF_NO_SHADOW = 0x80000000,
};

constexpr u32 kDartBody = 61;

// First free slot of ListExtra, -1 when all are taken.
s32 FreeExtraSlot();
// The launch velocity of alpha, beta and speed, in units per 20 ms.
void ExtraVelocity(s32 alpha, s32 beta, s32 speed, s32* vx, s32* vy, s32* vz);
// The extra's box relative to its position (XMin XMax YMin YMax ZMin ZMax);
// empty (all 0) for points and unknown sprites.
void ExtraBox(const T_EXTRA& e, s32 box[6]);
// The bounding box of objfix body `body`; false when the body is missing.
bool ObjFixBox(s32 body, s32 box[6]);
// The centre of an actor's box in world units.
void ObjCentre(const T_OBJET& o, s32* x, s32* y, s32* z);
// Moves a homing extra toward (cx, cy, cz) at OrgX units per second.
void HomingMove(T_EXTRA& e, s32 cx, s32 cy, s32 cz, u32 now);
// Shows a number over a world point for two seconds.
void ShowNumberAt(s32 x, s32 y, s32 z, s32 number);
// The heading from (x0, z0) toward (x1, z1).
inline s32 HeadingTo(s32 x0, s32 z0, s32 x1, s32 z1) { return GetAngleVector2D(x1 - x0, z1 - z0); }

// Stages run from GereExtras; each returns false when it freed the extra.
void BonusPickUp(s32 slot, T_EXTRA& e);
void ConchArrival(T_EXTRA& e);
bool MagicBallFollower(T_EXTRA& e, u32 now);
bool MagicBallFetch(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now);
void MagicBallTurnBack(s32 slot, T_EXTRA& e, s32 mode);
bool MagicBallWorldHit(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now);
s32 MagicBallReturnSprite(s16 sprite);
bool SpiralStage(s32 slot, T_EXTRA& e, u32 now);
bool OrbitStage(s32 slot, T_EXTRA& e, u32 now);
bool DartWorldHit(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now);
