// Exterior world collision: the terrain of the current cube and the boxes of
// its decors, and the readjustment of a moving actor or extra onto them.
#include "world/collision_ext.h"
#include "game/game.h"
#include "world/island.h"
#include "platform/log.h"
#include "world/shadow.h"
#include <algorithm>

// Tests points and boxes against the terrain and the visible decors, and sets an actor down on
// what it finds. Point tests give 0 for free, 1 for a decor or steep ground and 3 for other
// ground. PtrDecorsCol and NumDecorsCol carry the decor touched from a query or box correction to
// ReajustPosExt, which chooses between decor, terrain and other objects; CarryBy then records what
// carries the actor.
T_DECORS* PtrDecorsCol;
s16 NumDecorsCol = -1;
s32 IndexMapPolyTested = -1;

namespace {

constexpr s16 kCarriedByDecor = 0x400;
constexpr u32 kWfTestNewTriangle = 0x1000;
constexpr u32 kWfSkating = 0x2000;

s32 MovingKind() { return APtObj ? APtObj->CodeJeu >> 4 : 0; }

bool Visible(const T_DECORS& d) { return !(d.Flags & DECOR_HIDDEN); }

s32 Decors() { return ListDecors ? NbObjDecors : 0; }

bool SteepUnder(s32 x, s32 z) {
    s32 tri = GroundTriangleIndex(x, z);
    return tri >= 0 && MapPolyGround && (GroundTriBits(tri) & kTriSteep);
}

void MaybeSkate(s32 x, s32 z) {
    if (SteepUnder(x, z) && !(APtObj->WorkFlags & kWfSkating)) InitSkating();
}

}  // namespace

u8 WorldColBrickExt(s32 x, s32 y, s32 z) {
    s32 g = CalculAltitudeObjet(x, z, MovingKind());
    for (s32 i = 0; i < Decors(); i++) {
        T_DECORS& d = ListDecors[i];
        // A decor whose top lies below the terrain is buried there and cannot be touched.
        if (!Visible(d) || d.YMax < g) continue;
        if (x >= d.XMin && x <= d.XMax && y >= d.YMin && y <= d.YMax && z >= d.ZMin && z <= d.ZMax) {
            PtrDecorsCol = &d;
            return 1;
        }
    }
    PtrDecorsCol = nullptr;
    // A point exactly at ground height is free.
    if (y >= g) return 0;
    IndexMapPolyTested = GroundTriangleIndex(x, z);
    if (IndexMapPolyTested < 0 || !MapPolyGround) return 3;
    return (GroundTriBits(IndexMapPolyTested) & kTriSteep) ? 1 : 3;
}

u8 WorldColBrickVisibleExt(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
    for (;;) {
        if (u8 code = WorldColBrickExt(x1, y1, z1)) return code;
        s32 dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        if (std::abs(dx) <= 511 && std::abs(dy) <= 255 && std::abs(dz) <= 511) return 0;
        x1 = x0 + dx / 2, y1 = y0 + dy / 2, z1 = z0 + dz / 2;
    }
}

u8 FullWorldColBrickExt(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
    s32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2, mz = (z0 + z1) / 2;
    const s32 pts[4][3] = {{x1, y1, z1},
                           {mx, my, mz},
                           {(x1 + mx) / 2, (y1 + my) / 2, (z1 + mz) / 2},
                           {(x0 + mx) / 2, (y0 + my) / 2, (z0 + mz) / 2}};
    for (const auto& p : pts)
        if (WorldColBrickExt(p[0], p[1], p[2]) == 1) return 1;
    return 0;
}

void ReajustPosExtraExt(T_EXTRA* extra, u8 code, s16* offset) {
    if (!code) return;
    s32 g = CalculAltitudeObjet(extra->X, extra->Z, -1) - *offset;
    extra->Y = std::max(extra->Y, g);
}

s32 ReajustPosDecors(s32 x0, s32 z0, s32 x1, s32 z1, s32 y, s32 yTop) {
    s32 found = -1;
    for (s32 i = 0; i < Decors(); i++) {
        const T_DECORS& d = ListDecors[i];
        if (!Visible(d)) continue;
        if (d.XMin > x1 || x0 > d.XMax || d.ZMin > z1 || z0 > d.ZMax) continue;
        // y rises with each decor accepted, so the highest top not above yTop wins: from 100 with
        // yTop 600, tops of 300, 250 and 500 end at 500. Without a find, NumDecorsCol keeps its
        // former value.
        if (d.YMin <= yTop && y <= d.YMax && d.YMax <= yTop) {
            y = d.YMax;
            found = i;
        }
    }
    if (found != -1) NumDecorsCol = s16(found);
    PtrDecorsCol = NumDecorsCol >= 0 && NumDecorsCol < Decors() ? &ListDecors[NumDecorsCol] : nullptr;
    return y;
}

s32 DoCornerReajustDecors() {
    if (Nxw < 0 || Nxw >= 32768 || Nzw < 0 || Nzw >= 32768 || !APtObj) return 0;
    const T_OBJET& o = *APtObj;
    for (s32 i = 0; i < Decors(); i++) {
        T_DECORS& d = ListDecors[i];
        // The decor in NumDecorsCol is passed over, so a repeated call can move on to another one;
        // a call settles one contact and returns.
        if (!Visible(d) || i == NumDecorsCol) continue;
        if (d.XMin > Nxw + o.XMax || Nxw + o.XMin > d.XMax || d.ZMin > Nzw + o.ZMax || Nzw + o.ZMin > d.ZMax ||
            d.YMin > Nyw + o.YMax || Nyw + o.YMin - 1 > d.YMax)
            continue;
        NumDecorsCol = s16(i);
        PtrDecorsCol = &d;
        // Feet at most 128 below the top step up onto the decor, unless the terrain is higher
        // still: with a top of 500, an OldY of 372 is enough.
        if (OldY >= d.YMax - 128) {
            Nyw = CalculAltitudeObjet(Nxw, Nzw, o.CodeJeu >> 4);
            if (Nyw <= d.YMax) {
                Nyw = d.YMax + 1;
                APtObj->CarryBy = s16(i | kCarriedByDecor);
            }
        } else if (OldY + o.YMax < d.YMin || d.YMax < OldY + o.YMin - 1) {
            // The old box was wholly above or below: the actor goes just under the decor, but
            // drops by no more than 128 in one call.
            Nyw = std::max(d.YMin - o.YMax - 1, OldY - 128);
        } else {
            Col1 = 1;
            // The old position tells which face was crossed. Boxes that were apart in Z are parted
            // again in Z, provided they overlapped in X; otherwise X is pushed back, so XMin 1000
            // against a box reaching 100 gives 899.
            bool outsideZ = OldZ + o.ZMax < d.ZMin || d.ZMax < OldZ + o.ZMin;
            if (outsideZ || d.YMax < Nyw + o.YMin) {
                if (d.XMin <= OldX + o.XMax && OldX + o.XMin <= d.XMax)
                    Nzw = Nzw >= OldZ ? d.ZMin - o.ZMax - 1 : d.ZMax - o.ZMin + 1;
            } else if (OldX + o.XMax < d.XMin || d.XMax < OldX + o.XMin) {
                Nxw = Nxw >= OldX ? d.XMin - o.XMax - 1 : d.XMax - o.XMin + 1;
            }
        }
        return 1;
    }
    PtrDecorsCol = nullptr;
    return 0;
}

void ReajustPosExt(u8 code) {
    if (!code || !APtObj) return;
    T_OBJET& o = *APtObj;
    s32 g = CalculAltitudeObjet(Nxw, Nzw, o.CodeJeu >> 4);
    if (PtrDecorsCol) {
        // Ground above the decor's top takes over and the actor is no longer carried; otherwise it
        // stands one unit above the top.
        if (PtrDecorsCol->YMax < g) {
            PtrDecorsCol = nullptr;
            Nyw = g;
            o.CarryBy = -1;
        } else {
            Nyw = PtrDecorsCol->YMax + 1;
        }
        return;
    }
    if (Nyw < g) {
        // In this branch object 0 alone can start skating, and not while carried; the flag selects
        // whether the new or the old place is tested.
        if (AnimNumObj == 0 && o.CarryBy == -1) {
            if (o.WorkFlags & kWfTestNewTriangle) MaybeSkate(Nxw, Nzw);
            else MaybeSkate(OldX, OldZ);
        }
        Nyw = g;
        return;
    }
    if (o.CarryBy != -1) return;
    if (o.Move == 12 || o.Move == 13) MaybeSkate(Nxw, Nzw);
    s32 h = AdjustShadowObjects(Nxw, Nzw, g, Nyw, true);
    s32 found = ShadowTestObject;
    s32 d = ReajustPosDecors(Nxw + o.XMin, Nzw + o.ZMin, Nxw + o.XMax, Nzw + o.ZMax, g, Nyw);
    // Of the landings on objects and on decors, the higher one counts.
    Nyw = std::max(h, d);
    if (found == AnimNumObj) {
        if (NumDecorsCol != -1) Nxw = OldX, Nyw = OldY, Nzw = OldZ;
        else Nyw = g;
    } else {
        o.CarryBy = s16(found);
    }
}

u8 WorldCodeBrickExt(s32 x, s32 y, s32 z) {
    if (!APtObj) return 0;
    const T_OBJET& o = *APtObj;
    // -1 has all bits set, so it must be ruled out before the decor bit is tested; 0x405 then
    // means decor 5.
    if (o.CarryBy != -1) {
        if (!(o.CarryBy & kCarriedByDecor)) return 0;
        const s32 i = o.CarryBy & ~kCarriedByDecor;
        if (i < 0 || i >= Decors()) {
            Log_Debug("[ext] actor carried by decor %d, which the island does not have", i);
            return 0;
        }
        return ListDecors[i].CodeJeu;
    }
    if ((o.WorkFlags & 0x100) || !(o.Flags & OBJ_FALLABLE)) return 0;
    s32 g = CalculAltitudeObjet(x, z, 0);
    s32 tri = GroundTriangleIndex(x, z);
    // More than one unit above the ground counts as airborne and gives no code.
    if (g < y - 1 || tri < 0 || !MapPolyGround) return 0;
    return MapPolyGround[4 * tri + 1];
}
