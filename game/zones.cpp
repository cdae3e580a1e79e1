// Zones: boxes of the scene that make things happen to the actor standing in
// them (scene exits, camera shots, scenario markers, givers, messages,
// ladders, escalators, hurting places and rails).
#include <algorithm>
#include <cmath>

#include "data/settings_vars.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/palette.h"
#include "world/world.h"
#include "world/collision_ext.h"
#include "world/island.h"

namespace {

// X and Z are half-open while Y includes both ends, so of two zones sharing a side wall only one
// holds the actor, and feet exactly at YMax still count. With XMin 0 and XMax 512, x 511 is in and
// 512 is out.
bool Inside(const T_ZONE& z, s32 x, s32 y, s32 zz) {
    return z.XMin <= x && x < z.XMax && z.YMin <= y && y <= z.YMax && z.ZMin <= zz && zz < z.ZMax;
}

// A full turn is 4096. The dx 0 case is settled here, and a zero vector gives 0.
s32 AngleOf(s32 dx, s32 dz) {
    if (dx == 0) return dz < 0 ? 2048 : 0;
    return GetAngleVector2D(dx, dz);
}

// (base x, z) plus (dx, dz) turned by the actor's Beta + 1536; false when the
// point falls outside the map.
bool Probe(const T_OBJET* o, s32 bx, s32 bz, s32 dx, s32 dz, s32* px, s32* pz) {
    // LongRotate leaves its result in the globals X0 and Z0, which must be read before another
    // rotation. The mask wraps the sum: Beta 2560 gives 4096, which becomes 0.
    LongRotate(dx, dz, (o->Obj.Beta + 1536) & 4095);
    *px = bx + X0;
    *pz = bz + Z0;
    return *px >= 0 && *px <= 32767 && *pz >= 0 && *pz <= 32767;
}

void Fall(T_OBJET* o) {
    InitAnim(7, 3, 0);
    o->WorkFlags |= WF_FALLING;
    // A StartYFalling of 0 means no fall is being measured, so a fall already under way keeps its
    // first height.
    if (StartYFalling == 0) StartYFalling = Nyw;
}

// Scene n uses arrow n + 50, so scene 3 looks at TabArrow[53]. An index outside the table counts
// as not reached.
bool ArrowReached(s32 cube) {
    const s32 e = cube + 50;
    return e >= 0 && e < kNbArrows && (TabArrow[e].Status & 4);
}

// Whether the actor's box, set at its front corner, touches a decor of the
// island; the decor touched is noted in NumDecorsCol/PtrDecorsCol. Only
// exterior scenes have decors.
bool TouchesDecor(const T_OBJET* o) {
    // Cleared before any early return, so after a miss the pointer is null, while NumDecorsCol
    // keeps its former value.
    PtrDecorsCol = nullptr;
    s32 px, pz;
    if (CubeMode == 0 || !ListDecors || !Probe(o, o->Obj.X, o->Obj.Z, o->XMin, o->ZMin, &px, &pz)) return false;
    const s32 y = o->Obj.Y;
    for (s32 i = 0; i < NbObjDecors; i++) {
        T_DECORS& d = ListDecors[i];
        if (d.Flags & DECOR_HIDDEN) continue;
        // Boxes that merely share an edge count as touching. The extra 1 in Y also accepts an
        // actor just above a decor: with YMin 0, y 501 still touches a decor whose YMax is 500.
        if (px + o->XMax < d.XMin || px + o->XMin > d.XMax || pz + o->ZMax < d.ZMin || pz + o->ZMin > d.ZMax ||
            o->YMax + y < d.YMin || o->YMin + y - 1 > d.YMax)
            continue;
        NumDecorsCol = (s16)i;
        PtrDecorsCol = &d;
        return true;
    }
    return false;
}

// A scene exit. Returns true when the exit was taken (the zone test ends).
bool CubeZone(T_OBJET* o, T_ZONE& z) {
    const bool arrow = ArrowReached(z.Num);
    // Actors in Move 12 or 13 can leave only through an exit whose arrow is reached.
    if ((o->Move == 12 || o->Move == 13) && !arrow) return false;
    s32 entryX = 0, entryZ = 0;
    bool fixedX = false, fixedZ = false;
    if (z.Info5 & 2) {
        // The exit wants the hero against a decor of the island.
        if (!TouchesDecor(o)) return false;
    } else if (CubeMode != 0 && arrow) {
        // An entry coordinate of 31744 or 512 needs the matching FlagHeroOut, which is used up
        // here. The hero is then placed at 32512 or 256 on that axis instead of keeping his offset
        // within the zone.
        if (z.Info2 == 31744 || z.Info2 == 512) {
            if (!FlagHeroOutZ) return false;
            FlagHeroOutZ = 0;
            entryZ = z.Info2 == 31744 ? 32512 : 256;
            fixedZ = true;
        }
        if (z.Info0 == 31744 || z.Info0 == 512) {
            if (!FlagHeroOutX) return false;
            FlagHeroOutX = 0;
            entryX = z.Info0 == 31744 ? 32512 : 256;
            fixedX = true;
        }
    }
    // Info3 counts quarter turns, negated: 1 gives 3 * 1024 = 3072, and 0 gives no turn. The same
    // q turns both the offset and the hero's Beta, so he keeps his heading relative to the
    // doorway.
    const s32 q = ((-z.Info3) & 3) * 1024;
    NewCube = z.Num;
    // Height above the zone's floor carries over: Y 1200, YMin 1000 and Info1 512 give 712.
    NewPosY = (o->Obj.Y - z.YMin) + z.Info1;
    LongRotate(o->Obj.X - z.XMin, o->Obj.Z - z.ZMin, q);
    NewPosX = fixedX ? entryX : X0 + z.Info0;
    NewPosZ = fixedZ ? entryZ : Z0 + z.Info2;
    o->Obj.Beta = (o->Obj.Beta + q) & 4095;
    FlagReajustPosJorvel = (z.Info6 & 2) ? 0 : 1;
    FlagChgCube = 1;
    return true;
}

void CameraZoneHit(T_OBJET* o, T_ZONE& z) {
    if (!(z.Flags & ZONE_ON)) return;
    // Interior and forced zones apply their shot on every pass and rely on SetZoneCamera to skip
    // an unchanged view. Other exterior zones apply it once, until CheckZoneSce clears ZONE_ACTIVE
    // when the followed actor is outside.
    if (CubeMode == 0 || (z.Flags & ZONE_FORCED)) {
        SetZoneCamera(&z);
        z.Flags |= ZONE_ACTIVE;
    } else if (!(z.Flags & ZONE_ACTIVE)) {
        // A skipped shot leaves ZONE_ACTIVE clear, so it is tried again on the next pass and
        // starts once the skip conditions end.
        const bool skipped = FollowCamZoneSkip && FollowCamera && !CinemaMode && o->Move == 1;
        if (AllCameras && !skipped) {
            SetZoneCamera(&z);
            z.Flags |= ZONE_ACTIVE;
        }
    }
    FollowCamInShotBox = 1;
}

void LadderZone(T_OBJET* o, T_ZONE& z) {
    // Comportement is bounded before it indexes the abilities table; bit 8 there permits climbing.
    if (z.Info1 == 0 || Comportement >= kNbComportements || !(kComportementAbilities[Comportement] & 8)) return;
    PtrZoneClimb = &z;
    const s32 y = o->Obj.Y;
    // The climbing animations count as holding up, so a climb continues without the key. Up is
    // handled first and returns, so it wins over down.
    const bool up = (Input & 1) || o->GenAnim == 12 || o->GenAnim == 13 || o->GenAnim == 1;
    if (up) {
        if (o->FlagAnim == 2) return;
        s32 px, pz;
        // Climbing needs a brick 256 above the feet at the actor's turned corner. Probe must come
        // first, since it fills px and pz and keeps the brick lookup inside the map.
        if (y < z.YMax - 255 && Probe(o, Nxw, Nzw, o->XMin, o->ZMin, &px, &pz) && PtrWorldColBrick(px, y + 256, pz)) {
            o->WorkFlags &= ~WF_FALLING;
            FlagClimbing = 1;
            StartYFalling = 0;
            // Near the top the climb changes to animation 13. With YMax 3000, y 1821 still gives
            // 12, while 1822 to 2744 give 13.
            if (y < z.YMax - 1178) {
                InitAnim(12, 0, 0);
            } else {
                o->Info3 = z.YMax;
                InitAnim(13, 2, 0);
            }
        } else if (!(o->WorkFlags & WF_CLIMB) && !PtrWorldColBrick(o->Obj.X, y - 2, o->Obj.Z) && o->CarryBy == -1) {
            // Reached when there is nothing to climb, no brick 2 below the feet, no WF_CLIMB and
            // no carrier.
            Fall(o);
        }
        return;
    }
    if (!((Input & 2) || o->GenAnim == 30 || o->GenAnim == 31 || o->GenAnim == 2)) return;
    s32 px, pz;
    if (!Probe(o, Nxw, Nzw, 10, 10, &px, &pz)) return;
    bool solid;
    // Outside, a brick at foot height by the probe point moves the ground test to under the
    // actor's centre; otherwise the ground is sought under the probe point. Inside, the centre
    // alone is tested.
    if (CubeMode != 0) {
        solid = PtrWorldColBrick(px, y, pz) ? PtrWorldColBrick(o->Obj.X, y - 128, o->Obj.Z) != 0
                                            : PtrWorldColBrick(px, y - 128, pz) != 0;
    } else {
        solid = PtrWorldColBrick(o->Obj.X, y - 128, o->Obj.Z) != 0;
    }
    if (solid) {
        // Ground within reach ends a descent already in progress, and stops a new one from
        // starting.
        if (o->GenAnim == 30 || o->GenAnim == 31) Fall(o);
        return;
    }
    if (CubeMode == 0) {
        s32 qx, qz;
        // Inside, a descent also needs a brick 128 below at the actor's corner, taken one unit
        // inward.
        if (!Probe(o, Nxw, Nzw, o->XMin + 1, o->ZMin + 1, &qx, &qz) || !PtrWorldColBrick(qx, y - 128, qz)) return;
    }
    o->WorkFlags &= ~WF_FALLING;
    FlagClimbing = 2;
    StartYFalling = 0;
    if (y < z.YMax - 1177) InitAnim(30, 0, 0);
    else InitAnim(31, 2, 0);
}

// Info3 is the zone's own timer: 0 means ready, otherwise it is the TimerRefHR value to wait for.
// Info1 is the hit strength and Info2 the delay in hundreds, so Info2 5 at time 10000 waits until
// 10500. The timer belongs to the zone, so a hit on one actor delays hits on the others too.
void HitZone(T_OBJET* o, s32 num, T_ZONE& z) {
    if (z.Info3 == 0) {
        if (z.Info1 != 0) {
            if (o->Life > 0) HitObj(num, num, z.Info1, o->Obj.Beta);
            z.Info3 = (s32)(TimerRefHR + (u32)z.Info2 * 100);
        }
    } else if (TimerRefHR >= (u32)z.Info3) {
        // This pass only rearms the zone; the next hit comes on a later call.
        z.Info3 = 0;
    }
}

}  // namespace

// Prefers the ladder zone holding the actor, else falls back to the first ladder in the list; null
// means the scene has none.
T_ZONE* LadderZoneOf(const T_OBJET* obj) {
    const s32 x = obj->Obj.X, y = std::max(obj->Obj.Y, 0), zz = obj->Obj.Z;
    T_ZONE* first = nullptr;
    for (s32 i = 0; i < NbZones && i < kMaxZones; i++) {
        T_ZONE& z = ListZone[i];
        if (z.Type != ZONE_TYPE_LADDER) continue;
        if (Inside(z, x, y, zz)) return &z;
        if (!first) first = &z;
    }
    return first;
}

void CheckZoneSce(T_OBJET* obj, s32 num) {
    // These results are cleared on every call, so they last only while the actor stands in a zone
    // that sets them again.
    obj->WorkFlags &= ~WF_ESCALATOR;
    obj->ZoneSce = -1;
    if (obj->Move == 8) obj->CarryDist = -1;
    if (num == 0) {
        FlagClimbing = 0;
        PtrZoneClimb = nullptr;
    }
    // The position is read once, so all zones are tested against the same point. Negative heights
    // count as 0, which keeps a sunken actor inside zones that start at 0.
    const s32 x = obj->Obj.X, y = std::max(obj->Obj.Y, 0), zz = obj->Obj.Z;
    const bool followed = num == NumObjFollow;
    bool cameraTaken = false;
    for (s32 i = 0; i < NbZones && i < kMaxZones; i++) {
        T_ZONE& z = ListZone[i];
        const bool in = Inside(z, x, y, zz);
        if (!in) {
            if (z.Type == ZONE_TYPE_CAMERA && followed) z.Flags &= ~ZONE_ACTIVE;
            continue;
        }
        switch (z.Type) {
        case ZONE_TYPE_CUBE:
            // A taken exit ends the pass: later zones do nothing, but the effects of earlier ones
            // remain.
            if (num == 0 && FirstLoop == 0 && (z.Flags & ZONE_ON) && obj->Life > 0 && CubeZone(obj, z)) return;
            break;
        case ZONE_TYPE_CAMERA:
            if (followed && !cameraTaken && (z.Flags & ZONE_ON)) {
                // The first enabled camera zone in list order wins where several overlap.
                cameraTaken = true;
                CameraZoneHit(obj, z);
            }
            break;
        // Here the last overlapping zone wins.
        case ZONE_TYPE_SCENARIC: obj->ZoneSce = z.Num; break;
        case ZONE_TYPE_GIVER:
            if (num == 0 && ActionNormal == 1) {
                InitAnim(11, 2, 0);
                ZoneGiveExtraBonus(&z);
                // Using up the action stops the same press from triggering givers or messages
                // later in the list.
                ActionNormal = 0;
            }
            break;
        case ZONE_TYPE_MESSAGE:
            if (num == 0 && ActionNormal == 1) GereZoneMessage(obj, &z);
            break;
        case ZONE_TYPE_LADDER:
            if (num == 0) LadderZone(obj, z);
            break;
        case ZONE_TYPE_ESCALATOR:
            if (z.Info1 != 0 && obj->CarryBy == -1) {
                static const struct {
                    s32 dir;
                    u8 code;
                } kCodes[] = {{1, 0x50}, {2, 0x60}, {4, 0x40}, {8, 0x30}};
                // An Info2 matching none of the four directions leaves CodeJeu and the escalator
                // flag alone.
                for (const auto& c : kCodes)
                    if (z.Info2 == c.dir) {
                        obj->CodeJeu = c.code;
                        obj->WorkFlags |= WF_ESCALATOR;
                    }
            }
            break;
        case ZONE_TYPE_HIT: HitZone(obj, num, z); break;
        case ZONE_TYPE_RAIL:
            // CarryDist holds the index of the rail zone for Move 8, with -1 for none.
            if (obj->Move == 8) obj->CarryDist = i;
            break;
        default: break;   // grid zones: the grid module lays their bricks
        }
    }
}

void CheckBuggyZoneGiver() {
    T_OBJET* hero = &ListObjet[0];
    // The buggy reaches givers and messages with its nose, ZMax in front of the hero.
    const double b = (hero->Obj.Beta & 4095) * (2.0 * 3.14159265358979323846 / 4096.0);
    const s32 px = hero->Obj.X + (s32)std::lround(hero->ZMax * std::sin(b));
    const s32 py = hero->Obj.Y;
    const s32 pz = hero->Obj.Z + (s32)std::lround(hero->ZMax * std::cos(b));
    for (s32 i = 0; i < NbZones && i < kMaxZones; i++) {
        T_ZONE& z = ListZone[i];
        if ((z.Type != ZONE_TYPE_GIVER && z.Type != ZONE_TYPE_MESSAGE) || !Inside(z, px, py, pz)) continue;
        if (ActionNormal != 1) continue;
        if (z.Type == ZONE_TYPE_MESSAGE) {
            GereZoneMessage(hero, &z);
        } else {
            InitAnim(11, 2, 0);
            ZoneGiveExtraBonus(&z);
            ActionNormal = 0;
        }
    }
}

void SetZoneCamera(T_ZONE* z) {
    CameraZone = 1;
    FlagCameraForcee = 1;
    if (CubeMode == 0) {
        // Recentring happens only when the target cube changes, so repeated calls inside one
        // interior zone cost nothing visible.
        if (z->Info0 != StartXCube || z->Info1 != StartYCube || z->Info2 != StartZCube) {
            iso_view_blend_from_shown();
            StartXCube = z->Info0;
            StartYCube = z->Info1;
            StartZCube = z->Info2;
            CameraCenter(0);
            FirstTime = 1;
        }
        return;
    }
    // The current view is compared with the copies saved at the end of this function, so a shot
    // still in place is not restarted.
    if (z->Info0 == StartXCube && z->Info1 == StartYCube && z->Info2 == StartZCube && AlphaCam == SaveAlphaCam &&
        BetaCam == SaveBetaCam && GammaCam == SaveGammaCam && VueDistance == SaveVueDistance)
        return;
    if (!FollowCamera) {
        AlphaCam = z->Info3;
        BetaCam = z->Info4;
        GammaCam = z->Info5;
        VueDistance = z->Info6;
        StartXCube = z->Info0;
        StartYCube = z->Info1;
        StartZCube = z->Info2;
    } else {
        // The follow camera lends its view to the shot and takes it back later.
        const T_OBJET& a = ListObjet[NumObjFollow < kMaxObjets ? NumObjFollow : 0];
        if (FollowCamZoneReturn || FollowCamZoneAnchor) {
            // Each loan bit guards its saved values, so a second shot following the first cannot
            // overwrite the follow camera's own view with that of a shot. The saving must precede
            // the assignments to AlphaCam and AddBetaCam below.
            if (!(FollowCamLoan & 1)) {
                if (FollowCamWasCinema) {
                    FollowCamLentPan = 0;
                    FollowCamLentHeroBeta = a.Obj.Beta & 4095;
                } else {
                    FollowCamLentPan = AddBetaCam & 4095;
                    FollowCamLentHeroBeta = FollowCamAnchorHeroBeta;
                }
                FollowCamLoan |= 1;
            }
            if (!(FollowCamLoan & 2)) {
                if (FollowCamOwnAlpha == -1) FollowCamOwnAlpha = AlphaCam;
                FollowCamLoan |= 2;
                FollowCamLentAlpha = FollowCamOwnAlpha;
            }
            FollowCamLoan &= ~4;
            FollowCamShotBeta = z->Info4 & 4095;
        }
        StartXCube = z->Info0;
        StartYCube = z->Info1;
        StartZCube = z->Info2;
        FollowCamBlendFromShown();
        AlphaCam = z->Info3;
        GammaCam = z->Info5;
        BetaCam = z->Info4;
        VueDistance = z->Info6;
        FollowCamShotHadView = 1;
        FollowCamAnchorHeroBeta = a.Obj.Beta & 4095;
        // Chosen so that BetaCam, the actor's Beta and AddBetaCam add up to half a turn: 1000 and
        // 500 give 548.
        AddBetaCam = (2048 - BetaCam - a.Obj.Beta) & 4095;
        FollowCamObstructExtra = FollowCamObstructTarget = FollowCamObstructFloor = 0;
        // Cubes measure 512 in X and Z and 256 in Y. The lift is the target's height over the
        // ground: Info1 10 is 2560, and ground at 2000 gives 560. Targets outside the map keep 0.
        const s32 cx = z->Info0 * 512, cz = z->Info2 * 512;
        FollowCamShotAimLift = 0;
        if (cx >= 0 && cx <= 32767 && cz >= 0 && cz <= 32767)
            FollowCamShotAimLift = std::clamp(z->Info1 * 256 - CalculAltitudeObjet(cx, cz, -1), 0, 4096);
    }
    // Must follow the new view's assignment, since the early return above depends on these copies.
    SaveVueOffsetX = VueOffsetX;
    SaveVueOffsetY = VueOffsetY;
    SaveVueOffsetZ = VueOffsetZ;
    SaveVueDistance = VueDistance;
    SaveAlphaLight = AlphaLight;
    SaveBetaLight = BetaLight;
    SaveGammaCam = GammaCam;
    SaveBetaCam = BetaCam;
    SaveAlphaCam = AlphaCam;
    CameraCenter(0);
    FirstTime = 1;
}

void GereZoneMessage(T_OBJET* obj, T_ZONE* z) {
    const s32 beta = obj->Obj.Beta;
    auto angle = [&](s32 x, s32 zz) { return AngleOf(x - obj->Obj.X, zz - obj->Obj.Z); };
    bool facing;
    // Info2 names one side of the zone, and the actor must face between that side's two corners.
    // Any other value never opens the message.
    switch (z->Info2) {
    case 1: facing = angle(z->XMax, z->ZMin) <= beta && beta <= angle(z->XMin, z->ZMin); break;
    // This side straddles angle 0, hence the "or": with corners at 512 and 3584, Beta 100 and 4000
    // pass but 2048 does not.
    case 2: facing = beta <= angle(z->XMax, z->ZMax) || beta >= angle(z->XMin, z->ZMax); break;
    case 4: facing = angle(z->XMax, z->ZMax) <= beta && beta <= angle(z->XMax, z->ZMin); break;
    case 8: facing = angle(z->XMin, z->ZMin) <= beta && beta <= angle(z->XMin, z->ZMax); break;
    default: facing = false; break;
    }
    if (!facing) return;
    // A nonzero Info1 selects the first camera zone with that Num; its shot is set before the
    // dialogue starts.
    if (z->Info1 != 0) {
        for (s32 i = 0; i < NbZones && i < kMaxZones; i++)
            if (ListZone[i].Type == ZONE_TYPE_CAMERA && ListZone[i].Num == z->Info1) {
                SetZoneCamera(&ListZone[i]);
                // Must come after SetZoneCamera, which starts the blend being cancelled here.
                if (FollowCamera) FollowCamBlendOn = 0;   // the message's shot cuts in
                FlagCameraForcee = 1;
                AffScene(1);
                break;
            }
    }
    NumObjSpeak = 0;
    if (PtrPal) SetVideoPalette(PtrPal);
    else Log_Warn("Invalid palette update: start=%d count=%d", 0, 256);
    // Without a dialogue hook the message is silently dropped, though any camera change remains.
    if (g_gameDialogueHooks.dial) g_gameDialogueHooks.dial(0, z->Num, 1);
}
