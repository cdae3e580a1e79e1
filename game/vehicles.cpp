// Vehicles: the mine wagon that follows rails laid as bricks of the interior
// grid (with its axles on the ramps), the buggy the hero boards and drives
// outside, and skating down steep ground.
#include <cstring>

#include "game/game.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "world/world.h"

// Drives two vehicles, each in two stages: a direction pass that picks the path or speed, and an
// animation pass that moves the actor into Nxw and Nzw. For the wagon, DoDirWagon reads the rail
// below and leaves its code in SpriteFrame and the turn in Info0 to Info3; DoAnimWagon then
// follows that line or curve and fits the axles to ramps. For the buggy, DoDirBuggy turns input
// into speed, step and steering in the saved record, which DoAnimBuggy reads to place and pose it.
// TakeBuggy and LeaveBuggy pass position and heading between the hero, the record and the parked
// actor.
s32 Gear, TimerGear;

namespace {

// Floor division into cells: negative coordinates belong to the cell below.
s32 Cell(s32 v, s32 size) { return v >= 0 ? v / size : -((-v + size - 1) / size); }

// First byte of the grid cell, 0 outside the grid or without a grid.
u8 RailBlock(s32 x, s32 y, s32 z, bool* inside) {
    // Cells are 512 wide and deep but 256 high. Without a grid the result is 0 while *inside can
    // still be true.
    const s32 cx = Cell(x, 512), cy = Cell(y, 256), cz = Cell(z, 512);
    *inside = cx >= 0 && cx < kGridX && cy >= 0 && cy < kGridY && cz >= 0 && cz < kGridZ;
    if (!*inside || !Grid_Ready()) return 0;
    return GridCell((u32)cx, (u32)cy, (u32)cz)[0];
}

// Leaves the mover at rest, with Cur and End both on the angle cut to one turn, so no earlier
// movement is carried over.
void StopMover(T_BOUND_ANGLE_MOVE* m, s32 angle) { *m = {0, 500, (s32)TimerRefHR, angle & 0xFFF, angle & 0xFFF}; }

// The rail zone the wagon is on sets the switches.
bool SwitchSet(const T_OBJET* o) {
    // CarryDist serves as a zone index here; a negative or too large one counts as a switch that
    // is not set.
    const s64 z = o->CarryDist;
    return z >= 0 && z < NbZones && z < kMaxZones && ListZone[z].Info1 != 0;
}

// Puts the wagon on the middle line of its cell across the direction of travel: in cell 3 that is
// 3 * 512 + 257 = 1793. The coordinate along the rail is left alone. Info0 at 0 tells DoAnimWagon
// to run straight.
void Straight(T_OBJET* o, bool alongX, s32 ix, s32 iz) {
    if (alongX) o->Obj.Z = iz * 512 + 257;
    else o->Obj.X = ix * 512 + 257;
    o->Info0 = o->Info2 = 0;
}

// turn is +1 or -1, the direction in which the heading changes, and cx, cz is the centre of the
// quarter circle that DoAnimWagon follows.
void Curve(T_OBJET* o, s32 turn, s32 cx, s32 cz) {
    o->Info0 = turn;
    o->Info2 = cx;
    o->Info3 = cz;
}

// The two headings decide the state kept in Sprite: 1 for straightIn, 2 or 3 for oppositeIn with
// the switch set or not, 4 for any other heading. States 1 and 3 run straight, along X or Z as
// alongX says.
struct SwitchRow {
    s32 straightIn, oppositeIn;
    bool alongX;
    s32 turn2, c2x, c2z;   // state 2: curve from the opposite entry
    s32 turn4, c4x, c4z;   // state 4: curve from the side
};

// Centre terms: a value v < 10000 is the cell offset ix * 512 + v; 20000 + k is (ix + k) * 512.
constexpr s32 kP2 = 20002;
// Indexed by the rail code minus 56, so the order of the rows must follow the codes.
const SwitchRow kSwitches[8] = {
    {0, 2048, false, +1, -513, 511, -1, 1, kP2},      // 56
    {0, 2048, false, -1, kP2, 511, +1, 511, kP2},     // 57
    {2048, 0, false, +1, kP2, 1, -1, 511, -513},      // 58
    {2048, 0, false, -1, -513, 1, +1, 1, -513},       // 59
    {1024, 3072, true, +1, 511, kP2, -1, kP2, 511},   // 60
    {1024, 3072, true, -1, 511, -513, +1, kP2, 1},    // 61
    {3072, 1024, true, -1, 1, kP2, +1, -513, 511},    // 62
    {3072, 1024, true, +1, 1, -513, -1, -513, 1},     // 63
};

// In cell 3 the value 20002 gives 5 * 512 = 2560, and -513 gives 1536 - 513 = 1023.
s32 Centre(s32 cell, s32 v) { return v >= 20000 ? (cell + v - 20000) * 512 : cell * 512 + v; }

}  // namespace

// Swaps rail codes while game variable 254 is not 0. The swap is made once and not followed on: 21
// gives 61, although 61 alone gives 59. Codes not listed pass unchanged.
u8 GetNumBrickWagon(u8 b) {
    switch (b) {
    case 15: return 55;
    case 16: return 54;
    case 17: return 52;
    case 18: return 53;
    case 19: return 51;
    case 20: return 50;
    case 21: return 61;
    case 22: return 60;
    case 51: return 58;
    case 53: return 67;
    case 58: return 65;
    case 59: return 64;
    case 60: return 66;
    case 61: return 59;
    case 63: return 62;
    case 65: return 63;
    case 67: return 57;
    case 68: return 56;
    default: return b;
    }
}

// Must run before DoAnimWagon, which uses the rail code and the turn left here. The height is
// lowered by 1 before the cell is taken, so a wagon at exactly 512 reads the layer that ends there
// and not the one that begins.
void DoDirWagon(T_OBJET* o) {
    const s32 x = o->Obj.X, y = o->Obj.Y, z = o->Obj.Z;
    // Cells as the rails read them: unsigned, so negative positions are outside.
    const u32 xm = (u32)x >> 9, ym = (u32)(y - 1) >> 8, zm = (u32)z >> 9;
    // Off the grid the rail code is 0, while the turn set up earlier stays as it was.
    if (xm >= (u32)kGridX || ym >= (u32)kGridY || zm >= (u32)kGridZ || !Grid_Ready()) {
        o->SpriteFrame = 0;
        return;
    }
    u8 code = GridCell(xm, ym, zm)[0];
    if (ListVarGame[254] != 0) code = GetNumBrickWagon(code);
    const s32 ix = x / 512, iz = z / 512;
    s32 beta = o->Obj.Beta & 0xFFF;
    switch (code) {
    case 54: case 65: case 67:
        // Plain rails clear the switch state, so the next switch is decided afresh from the
        // heading on entry.
        o->Sprite = 0;
        Straight(o, true, ix, iz);
        break;
    case 55: case 64: case 66:
        o->Sprite = 0;
        Straight(o, false, ix, iz);
        break;
    case 50: case 51: case 52: case 53:
        // Info1 is 1 while a curve is under way. Its centre was worked out from the cell of entry
        // and has to stay, though position and heading change along the way.
        if (o->Info1 == 1) break;
        // Rounds down to a quarter turn, 1100 to 1024, so that the curve starts from an exact axis
        // and the comparisons below hold.
        beta = (beta / 1024) * 1024;
        o->Obj.Beta = beta;
        o->Sprite = 0;
        if (code == 50) {
            // In cell (4, 4) with heading 0 the centre is (3072, 2049). DoAnimWagon keeps 768 from
            // it, which takes the wagon from (2304, 2049) to (3072, 2817) while the heading goes
            // to 1024.
            if (beta < 2048) Curve(o, 1, (ix + 2) * 512, iz * 512 + 1);
            else Curve(o, -1, ix * 512 + 511, iz * 512 - 513);
        } else if (code == 51) {
            if (beta <= 1024) Curve(o, -1, ix * 512 + 1, (iz + 2) * 512);
            else Curve(o, 1, ix * 512 - 513, iz * 512 + 511);
        } else if (code == 52) {
            if (beta <= 2048) Curve(o, -1, (ix + 2) * 512, iz * 512 + 511);
            else Curve(o, 1, ix * 512 + 511, (iz + 2) * 512);
        } else {
            if (beta >= 1024 && beta <= 2048) Curve(o, 1, ix * 512 + 1, iz * 512 - 513);
            else Curve(o, -1, ix * 512 - 513, iz * 512 + 1);
        }
        break;
    case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63: {
        const SwitchRow& r = kSwitches[code - 56];
        // Decided once on entry and then kept, because the heading changes within the curve and
        // would pick another state.
        if (o->Sprite == 0) {
            if (beta == r.straightIn) o->Sprite = 1;
            else if (beta == r.oppositeIn) o->Sprite = SwitchSet(o) ? 2 : 3;
            else o->Sprite = 4;
        }
        if (o->Sprite == 1 || o->Sprite == 3) {
            // A running curve keeps its centre. So does code 58 in state 4 at heading 2048, which
            // is where its curve from heading 3072 ends; setting it up again there would begin a
            // second turn.
            Straight(o, r.alongX, ix, iz);
        } else if (o->Info1 != 1 && !(code == 58 && o->Sprite == 4 && beta == 2048)) {
            if (o->Sprite == 2) Curve(o, r.turn2, Centre(ix, r.c2x), Centre(iz, r.c2z));
            else Curve(o, r.turn4, Centre(ix, r.c4x), Centre(iz, r.c4z));
        }
        break;
    }
    // With no rail below, Info0 to Info3 stay as they are and the wagon keeps its last line or
    // curve.
    default: code = 0; break;
    }
    o->SpriteFrame = (s16)(code >= 50 && code <= 67 ? code : 0);
}

// The two axle functions work on APtObj and not on the argument, so APtObj has to be this same
// wagon. They run before the test of SRot, so a standing wagon has its axles fitted too.
void DoAnimWagon(T_OBJET* o) {
    if ((o->Obj.Status & 4) && !(o->Obj.Status & 1)) ObjectSetInterFrame(&o->Obj);
    AdjustEssieuWagonAvant(o->SpriteFrame);
    AdjustEssieuWagonArriere(o->SpriteFrame);
    if (o->SRot == 0) return;
    // The spin comes straight from the clock. Cutting it to 16 bits does not show, as 65536 is a
    // whole number of 4096 turns. The division is in integers: speeds below 300 leave the wheels
    // still, and 600 gives 2 units per tick.
    const s16 wheel = (s16)((s16)TimerRefHR * (o->SRot / 300));
    o->Obj.Groups[2].A = wheel;
    o->Obj.Groups[3].A = wheel;
    if (o->Info0 == 0) {
        // BoundAngle is shared between the two ways of moving: distance on a straight, heading in
        // a curve. A value other than 0 means it has to be loaded again with the running speed.
        if (o->Info1 != 0) {
            o->BoundAngle = {o->SRot, 500, (s32)TimerRefHR, o->BoundAngle.Cur, o->BoundAngle.End};
            o->Info1 = 0;
        }
        const s32 d = GetDeltaMove(&o->BoundAngle);
        LongRotate(0, d, o->Obj.Beta);
        Nxw = o->Obj.X + X0;
        Nzw = o->Obj.Z + Z0;
        return;
    }
    if (o->Info1 != 1) {
        const s32 from = o->Obj.Beta & 0xFFF, to = (from + o->Info0 * 1024) & 0xFFF;
        // Turns speed along the rail into turning speed. A quarter circle of radius 768 is about
        // 1206 long and covers 1024 angle units, which is the ratio 51200 / 60319; an SRot of 1200
        // gives 1018.
        const s32 speed = (s32)((s64)o->SRot * 51200 / 60319);
        o->BoundAngle = {o->Info0 > 0 ? speed : -speed, 500, (s32)TimerRefHR, from, to};
        o->Info1 = 1;
    }
    const s32 a = GetBoundAngleMove(&o->BoundAngle);
    o->Obj.Beta = a;
    LongRotate(0, 768, a);   // X0 = 768 sin a, Z0 = 768 cos a
    // The position is worked out from centre and heading, not added up, so rounding does not build
    // up along the curve.
    Nxw = o->Info2 - o->Info0 * Z0;
    Nzw = o->Info3 + o->Info0 * X0;
    // The mover stands still once the quarter turn is complete. The value -1 makes a straight
    // reload the mover and lets another curve begin.
    if (o->BoundAngle.Speed == 0) o->Info1 = -1;
}

namespace {

// Height of a ramp at a point, where b is the floor of its layer. The ramps climb half a unit per
// unit: 64 toward low Z, 65 toward low X, 66 toward high Z, 67 toward high X. On block 64 a point
// 128 into the cell lies at b + 192.
s32 RampSurface(u8 k, s32 x, s32 z, s32 b) {
    const s32 gx = x & 511, gz = z & 511;
    switch (k) {
    case 64: return gz == 0 ? b + 256 : b + 256 - gz / 2;
    case 65: return gx == 0 ? b + 256 : b + 256 - gx / 2;
    case 66: return b + gz / 2;
    default: return b + gx / 2;
    }
}

// The block under the probe point on a layer, or one layer lower.
struct Probe {
    u8 block;
    // Also true when neither layer holds a block, so it has a meaning just with a block other than
    // 0.
    bool low;
};

Probe ProbeAt(s32 x, s32 y, s32 z, s32 layerY) {
    Probe p{0, false};
    bool inside;
    p.block = RailBlock(x, layerY, z, &inside);
    if (!inside || p.block == 0) {
        bool in2;
        p.block = RailBlock(x, layerY - 256, z, &in2);
        p.low = true;
        if (!in2) p.block = 0;
    }
    (void)y;
    // The same swap as in DoDirWagon, so that the block can be compared with the wagon's own rail
    // code.
    if (ListVarGame[254] != 0) p.block = GetNumBrickWagon(p.block);
    return p;
}

void SetGroup(T_OBJET* o, int g, s32 value) {
    o->Obj.Groups[g].Type = 1;
    o->Obj.Groups[g].B = (s16)value;
}

}  // namespace

// Looks 400 ahead of the wagon's centre, one unit below its height. c is the rail code under the
// wagon itself.
void AdjustEssieuWagonAvant(s32 c) {
    T_OBJET* o = APtObj;
    if (!o) return;
    LongRotate(0, 400, o->Obj.Beta);
    const s32 x = o->Obj.X + X0, z = o->Obj.Z + Z0, y = o->Obj.Y;
    const Probe p = ProbeAt(x, y, z, y - 1);
    const s32 beta = o->Obj.Beta & 0xFFF;
    s32 value;
    if (p.block >= 64 && p.block <= 67) {
        // Headings that go up each ramp, for blocks 64 to 67; the axle then takes the fixed value
        // 30.
        static const s32 kFixed[4] = {2048, 3072, 0, 1024};
        if (beta == kFixed[p.block - 64] || (p.block == 65 && c == 51)) {
            value = 30;
        } else {
            // The ramp's floor is one layer down unless the wagon stands on the same block in the
            // same layer. With y = 1024 before block 66, 256 into its cell, the floor is 768 and
            // the surface 896; 896 + 50 - 1024 is -78, and the value is -78.
            const s32 b = (c != p.block || p.low) ? (y - 256) & ~255 : y & ~255;
            const s32 d = RampSurface(p.block, x, z, b) + 50 - y;
            value = -(d < 0 ? -d : d);
        }
    } else {
        // Anim3DS remembers the last value for a wagon. After a negative one the axle follows the
        // height within the layer, so at y = 1100 it takes -76; otherwise it is level.
        value = o->Anim3DS < 0 ? -(y & 255) : 0;
    }
    SetGroup(o, 0, value);
    o->Anim3DS = value;
}

// Looks 400 behind the centre, at the wagon's own height and not one below as in front. The last
// value is kept in Anim3DSLast.
void AdjustEssieuWagonArriere(s32 c) {
    T_OBJET* o = APtObj;
    if (!o) return;
    LongRotate(0, -400, o->Obj.Beta);
    const s32 x = o->Obj.X + X0, z = o->Obj.Z + Z0, y = o->Obj.Y;
    const Probe p = ProbeAt(x, y, z, y);
    const s32 beta = o->Obj.Beta & 0xFFF;
    auto v = [&](bool lowBase) {
        const s32 b = lowBase ? (y - 256) & ~255 : y & ~255;
        const s32 d = RampSurface(p.block, x, z, b) + 50 - y;
        return -(d < 0 ? -d : d);
    };
    const bool ramp = p.block >= 64 && p.block <= 67;
    s32 value;
    if (c >= 64 && c <= 67) {
        // Heading at which the rear axle rests on the ramp, and at which it leaves it.
        static const s32 kOn[4] = {0, 1024, 2048, 3072};     // 64, 65, 66 (2048 gives 30), 67
        static const s32 kOff[4] = {2048, 3072, 0, 1024};
        if (p.block == c) {
            // Facing down the ramp gives 30, and other headings measure the surface. For 66 that
            // heading is 2048, the same as in kOn.
            if (c == 66) value = beta == 2048 ? 30 : v(p.low);
            else value = beta != kOn[c - 64] ? v(p.low) : 30;
        } else {
            // The rear axle is off the wagon's ramp: when climbing it takes the height within the
            // layer, otherwise 30.
            value = beta == kOff[c - 64] ? -(y & 255) : 30;
        }
    } else if (ramp) {
        // On a ramp behind a wagon that is not on one, a last value of 0 or more leaves the pose
        // alone and notes its present value; a negative one goes on measuring from the layer
        // below.
        if (o->Anim3DSLast >= 0) {
            o->Anim3DSLast = o->Obj.Groups[1].B;
            return;
        }
        value = v(true);
    } else {
        value = 0;
    }
    SetGroup(o, 1, value);
    o->Anim3DSLast = value;
}

// ---- The buggy ---------------------------------------------------------------------

namespace {

// Fields of the saved vehicle record used while driving.
constexpr int kBuggyBoard = 100, kBuggySpeed = 104, kBuggyTime = 108;
// The pitch sits among the buggy's three angles after its heading, where the
// projectile thrown from the driving hero reads it.
constexpr int kBuggyPitch = 20;
// Byte offsets into the record, for BuggyGet and BuggySet.
constexpr int kBuggySteer = 112, kBuggyStep = 116, kBuggyTurnRate = 120;
// Turning rate of a buggy actor that has none of its own: a quarter turn per second.
constexpr s32 kBuggyDefaultTurnRate = 1024;
// The contact points take 48 bytes and the spins 16 more, so the record is used up to byte 192.
constexpr int kBuggyWheels = 128;   // 4 contact points of 3 words, then 4 spins

// The record is a plain byte buffer; copying avoids reading words at addresses that may not be
// aligned.
s32 BuggyGet(int at) {
    s32 v;
    memcpy(&v, g_saveKept.ListBuggy + at, 4);
    return v;
}
void BuggySet(int at, s32 v) { memcpy(g_saveKept.ListBuggy + at, &v, 4); }

s32 Clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Slows the buggy by 7 per millisecond without passing zero: 100 over 20 ms ends at 0, and 1000
// ends at 860 with a step of 17. It also drops the gear, so that the next acceleration starts from
// gear 0.
s32 Coast(s32 speed, s32 dt, s32* step) {
    const s32 d = 7 * dt;
    if (speed > 0) speed = speed > d ? speed - d : 0;
    else if (speed < 0) speed = -speed > d ? speed + d : 0;
    speed = Clamp(speed, -2000, 3800);
    Gear = 0;
    TimerGear = 0;
    *step = speed * dt / 1000;
    return speed;
}

}  // namespace

void DoDirBuggy(T_OBJET* o, s32 n) {
    if (o->Move == 12) {
        // Keeps the time current while the buggy is not driven, so the first driven step does not
        // count the whole pause.
        BuggySet(kBuggyTime, (s32)TimerRefHR);
        return;
    }
    constexpr u32 kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kThrow = 0x10, kAction = 0x80, kSearch = 0x100;
    if (Input & kAction) {
        if (!(o->WorkFlags & WF_CLIMB)) {
            ActionNormal = 2;
            GetInput(0x180);
        }
    } else if ((Input & kSearch) && !(o->WorkFlags & WF_CLIMB) && ActionNormal != 2) {
        ActionNormal = 1;
    } else {
        ActionNormal = 0;
    }
    const s32 now = (s32)TimerRefHR;
    const s32 dt = now - BuggyGet(kBuggyTime);
    s32 speed = BuggyGet(kBuggySpeed), step = 0, steer = 0;
    // While falling or climbing, step stays 0 and the speed from the last step is kept.
    const bool stuck = o->WorkFlags & (WF_FALLING | WF_CLIMB);
    if ((Input & kThrow) && (kComportementAbilities[Comportement % kNbComportements] & 0x10)) {
        InitBody(TabInv[4].Holding ? 11 : 10, n);
        InitAnim(15, 0, n);
        if (!(o->WorkFlags & WF_FRAME_TURNS)) {
            o->Obj.Beta = (o->Obj.Beta + GetDeltaMove(&o->BoundAngle)) & 0xFFF;
            ManualRealAngle(o);
        }
        LastJoyFlag = 1;
        // The buggy rolls on while the hero throws, but the arrows are not read in this branch.
        if (!stuck) speed = Coast(speed, dt, &step);
    } else {
        // LastInput must still be that of the step before, which is why it is updated further
        // down: letting go of the throw brings back body 1 and animation 0.
        if (LastInput & kThrow) {
            InitBody(1, n);
            InitAnim(0, 0, n);
        }
        if (!stuck) {
            StopMover(&o->BoundAngle, o->Obj.Beta);
            if (LastJoyFlag && (s32)(Input & 0xF) != LastMyJoy) InitAnim(0, 0, n);
            LastJoyFlag = 0;
            if (Input & kUp) {
                if (Pushing && Pushing != 1000) InitAnim(27, 3, n);
                else InitAnim(1, 0, n);
                LastJoyFlag = 1;
            } else if (Input & kDown) {
                InitAnim(2, 0, n);
                LastJoyFlag = 1;
            }
            if (Input & kUp) {
                speed += 4 * dt;
                // A TimerGear of 0 means no change is due. Pressing at 5000 sets it to 6200; gear
                // 1 comes from then on, and gear 2 another 1200 ms later.
                if (TimerGear == 0) {
                    TimerGear = now + 1200;
                } else {
                    if (Gear < 0) Gear = 0;
                    if (now >= TimerGear && Gear <= 1) Gear++, TimerGear = now + 1200;
                }
            } else if (Input & kDown) {
                speed -= 12 * dt;
                Gear = -1;
                TimerGear = 0;
            } else {
                speed = Coast(speed, dt, &step);
            }
            if (Input & (kUp | kDown)) {
                if (speed >= 3800) speed = 3800, step = 3800 * dt / 1000;
                else if (speed <= -2000) speed = -2000, step = -2 * dt;
                else step = speed * dt / 1000;
            }
        }
        // Steering goes on while the buggy falls or climbs: the wheels still
        // show it, though a step of 0 turns nothing.
        const s32 rate = BuggyGet(kBuggyTurnRate);
        // step / speed is the time in seconds, so the turn is the rate over that time: 1024 with a
        // step of 76 at speed 3800 gives 20. A buggy at rest does not turn, and the test also
        // keeps speed 0 out of the division. In reverse the turn changes sign.
        s32 turn = 0;
        if (Input & kRight) steer = -300, turn = speed ? -(s32)((s64)rate * step / speed) : 0;
        else if (Input & kLeft) steer = 300, turn = speed ? (s32)((s64)rate * step / speed) : 0;
        if (o->Flags & 0x2000) {
            speed = 3000;
            step = 3 * dt;
        } else {
            o->Obj.Beta = (o->Obj.Beta + (speed >= 0 ? turn : -turn)) & 0xFFF;
        }
    }
    // DoAnimBuggy reads these later in the same simulation step.
    BuggySet(kBuggySpeed, speed);
    BuggySet(kBuggySteer, steer);
    BuggySet(kBuggyStep, step);
    LastInput = (s32)Input;
    LastMyJoy = (s32)(Input & 0xF);
    LastMyFire = (s32)(Input & 0x2F0);
    BuggySet(kBuggyTime, now);

    if (o->SampleHandle && IsSamplePlaying((u32)o->SampleHandle)) {
        const s32 a = speed < 0 ? -speed : speed;
        s32 pitch;
        switch (Gear) {
        case 0:
            if (a == 0) pitch = 3000;
            else if (a >= 3800) pitch = 11000, TimerGear = 1;
            else pitch = 3000 + a * 8000 / 3800;
            break;
        case 1: {
            const s32 d = TimerGear - now;
            // The pitch drops to 5000 on the change of gear and climbs as the next one comes near:
            // 600 ms before it, the pitch is 6750.
            pitch = d >= 1200 ? 5000 : d > 0 ? 8500 - d * 3500 / 1200 : 8500;
            break;
        }
        case -1: pitch = a == 0 ? 3000 : a >= 3800 ? 8500 : 3000 + a * 5500 / 3800; break;
        default: pitch = 8500; break;
        }
        ChangePitchbendSample((u32)o->SampleHandle, pitch);
    }
}

// The buggy's parts by their group in its body, counted from 1 with group 1
// the root: the displayed object's pose slots start at the second group.
enum : int {
    kGroupShell = 2,
    kGroupRightHub = 4,
    kGroupFrontRightWheel = 5,
    kGroupLeftHub = 7,
    kGroupFrontLeftWheel = 8,
    kGroupRearLeftWheel = 10,
    kGroupRearRightWheel = 12,
    kGroupColumn = 13,
    kGroupSteeringWheel = 15,
};
// The slot is the group minus 2, so group 2 is slot 0; the root has no slot and must not be asked
// for.
T_GROUP_POSE& BuggyPose(T_OBJET* o, int group) { return o->Obj.Groups[group - 2]; }

// Adds to Nxw and Nzw, so they must already hold the buggy's position, unlike DoAnimWagon, which
// sets them from Obj.
void DoAnimBuggy(T_OBJET* o) {
    if (o->WorkFlags & (WF_FALLING | WF_CLIMB)) return;
    const s32 step = BuggyGet(kBuggyStep);
    // The step is scaled up by 1024 for the rotation and brought down afterwards, so the rounding
    // of the rotation weighs little on short steps.
    LongRotate(0, step * 1024, o->Obj.Beta);
    Nxw += X0 / 1024;
    Nzw += Z0 / 1024;
    const s32 h = CalculAltitudeObjet(Nxw, Nzw, -1);
    const s32 steer = BuggyGet(kBuggySteer);
    BuggyPose(o, kGroupRightHub).B = (s16)steer;
    BuggyPose(o, kGroupLeftHub).B = (s16)steer;
    // Wheels: contact points and spins. The buggy's right is its +X.
    static const s32 kWheel[4][2] = {{-400, 400}, {400, 400}, {400, -350}, {-400, -350}};
    // In the order of kWheel, so one index gives both a wheel's place and its group.
    static const int kSpinGroup[4] = {kGroupFrontLeftWheel, kGroupFrontRightWheel, kGroupRearRightWheel,
                                      kGroupRearLeftWheel};
    const s32 speed = BuggyGet(kBuggySpeed);
    for (int w = 0; w < 4; w++) {
        LongRotate(kWheel[w][0], kWheel[w][1], o->Obj.Beta);
        const s32 x = Nxw + X0, z = Nzw + Z0;
        const bool on = x >= 0 && x <= 32767 && z >= 0 && z <= 32767;
        const s32 y = on ? CalculAltitudeObjet(x, z, -1) + h : h;
        const int at = kBuggyWheels + 12 * w;
        const s32 d = Distance3D(BuggyGet(at), BuggyGet(at + 4), BuggyGet(at + 8), x, y, z);
        // The spin follows the way the contact point has moved: one full turn of 4096 takes about
        // 817 units in front and 1131 at the larger rear wheels. A distance has no sign, so
        // reverse is taken from the speed.
        s32 spin = (s32)((s64)d * 40960 / (w < 2 ? 8167 : 11309));
        if (speed < 0) spin = -spin;
        const int sat = kBuggyWheels + 48 + 4 * w;
        // The total is kept in the record, and so the wheels go on from their last angle.
        BuggySet(sat, BuggyGet(sat) + spin);
        BuggySet(at, x), BuggySet(at + 4, y), BuggySet(at + 8, z);
        BuggyPose(o, kSpinGroup[w]).A = (s16)BuggyGet(sat);
    }
    auto alt = [&](s32 dx, s32 dz, bool* on) {
        LongRotate(dx, dz, o->Obj.Beta);
        const s32 x = Nxw + X0, z = Nzw + Z0;
        *on = x >= 0 && x <= 32767 && z >= 0 && z <= 32767;
        // A point off the ground map takes the height under the buggy's centre, which counts as
        // level.
        return *on ? CalculAltitudeObjet(x, z, -1) : h;
    };
    bool on1, on2;
    const s32 ahead = alt(0, 400, &on1), behind = alt(0, -400, &on2);
    // On level ground the vector is (800, 0), a quarter turn of 1024, and the pitch is 0. Ground
    // 800 higher ahead than behind gives -512.
    const s32 pitch = 1024 - GetAngleVector2D(800, behind - ahead);
    BuggySet(kBuggyPitch, pitch);
    const s32 right = alt(400, 0, &on1), left = alt(-400, 0, &on2);
    // Equal heights are handled apart, as in AngleOf. With one side off the map no slope can be
    // measured, and the roll is 0.
    const s32 roll = (right == left || !on1 || !on2) ? 0 : GetAngleVector2D(right - left, 800);
    T_GROUP_POSE& shell = BuggyPose(o, kGroupShell);
    shell.Type = 0;
    shell.A = (s16)pitch;
    shell.C = (s16)roll;
    BuggyPose(o, kGroupSteeringWheel).B = (s16)steer;
    BuggyPose(o, kGroupColumn).C = (s16)-steer;
}

void TakeBuggy() {
    T_OBJET* hero = &ListObjet[0];
    const s32 b = NumBuggy & 0x7F;
    // The low 7 bits name the buggy's actor. 0 is the hero himself, so it is refused, and a buggy
    // that is not in the scene leaves everything as it was.
    if (b <= 0 || b >= NbObjets || b >= kMaxObjets) return;
    T_OBJET* buggy = &ListObjet[b];
    BuggySet(kBuggyBoard, 0x400);
    BuggySet(kBuggyTime, (s32)TimerRefHR);
    // Clears the position and heading too, so the hero is put on the buggy's place afterwards.
    memset(&hero->Obj, 0, sizeof hero->Obj);
    hero->Obj.Body = hero->Obj.NextBody = hero->Obj.Anim = -1;
    hero->Obj.Texture = hero->Obj.NextTexture = -1;
    hero->Flags |= 0x100000;
    hero->WorkFlags |= WF_VEHICLE;
    BuggySet(0, buggy->Obj.X), BuggySet(4, buggy->Obj.Y), BuggySet(8, buggy->Obj.Z);
    BuggySet(16, buggy->Obj.Beta);
    BuggySet(kBuggyTurnRate, buggy->SRot ? buggy->SRot : kBuggyDefaultTurnRate);
    hero->Obj.X = buggy->Obj.X, hero->Obj.Y = buggy->Obj.Y, hero->Obj.Z = buggy->Obj.Z;
    hero->Obj.Beta = buggy->Obj.Beta;
    StopMover(&hero->BoundAngle, hero->Obj.Beta);
    SetComportement(12);
    // The parked actor loses its body while the hero drives, so the buggy is not shown twice.
    InitBody(255, b);
    if (hero->SampleHandle) StopOneSample((u32)hero->SampleHandle);
    hero->SampleHandle = 0;
    if (IsSamplePlaying(109)) StopOneSample(109);
    hero->SampleVolume = 20;
    ParmSampleVolume = 20;
    Gear = 0;
    TimerGear = 0;
    // The handle is kept because DoDirBuggy changes the pitch of this voice with speed and gear.
    hero->SampleHandle = (s32)HQ_3D_MixSample(109, 4096, 0, 0, hero->Obj.X, hero->Obj.Y, hero->Obj.Z);
    Log_Info("[obj] the hero takes the buggy's wheel at (%d, %d)", hero->Obj.X, hero->Obj.Z);
}

void LeaveBuggy(u8 behaviour) {
    T_OBJET* hero = &ListObjet[0];
    const s32 b = NumBuggy & 0x7F;
    if (IsSamplePlaying(109)) StopOneSample(109);
    hero->SampleHandle = 0;
    BuggySet(16, hero->Obj.Beta);
    // The position goes into the record before the hero's object is cleared; the parked buggy is
    // placed from it below.
    BuggySet(0, hero->Obj.X), BuggySet(4, hero->Obj.Y), BuggySet(8, hero->Obj.Z);
    BuggySet(12, NumCube);
    const s32 x = hero->Obj.X, y = hero->Obj.Y, z = hero->Obj.Z, beta = hero->Obj.Beta;
    memset(&hero->Obj, 0, sizeof hero->Obj);
    hero->Obj.Body = hero->Obj.NextBody = hero->Obj.Anim = -1;
    hero->Obj.Texture = hero->Obj.NextTexture = -1;
    hero->Obj.X = x, hero->Obj.Y = y, hero->Obj.Z = z, hero->Obj.Beta = beta;
    hero->Flags &= ~0x100000u;
    hero->WorkFlags &= ~WF_VEHICLE;
    InitBody(1, 0);
    // A value of 14 or more leaves the hero's behaviour as it is.
    if (behaviour < 14) SetComportement(behaviour);
    // By now the hero has left the buggy; without its actor in the scene, just the placing is
    // skipped.
    if (b <= 0 || b >= NbObjets || b >= kMaxObjets) return;
    T_OBJET* buggy = &ListObjet[b];
    buggy->Obj.X = BuggyGet(0), buggy->Obj.Y = BuggyGet(4), buggy->Obj.Z = BuggyGet(8);
    buggy->Obj.Beta = BuggyGet(16);
    buggy->CodeJeu = hero->CodeJeu;
    StopMover(&buggy->BoundAngle, buggy->Obj.Beta);
    InitBody(0, b);
    // Hero and buggy are on the same spot up to here, so this comes after the buggy has its
    // position and body.
    PosObjetAroundAnother(b, 0);
    Log_Info("[obj] the hero leaves the buggy at (%d, %d)", hero->Obj.X, hero->Obj.Z);
}
