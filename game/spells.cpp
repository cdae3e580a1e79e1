// The protection and spiral spells, the mechanical penguin and the darts:
// devices built from extras, and their stages of the extras handler.
#include "game/extras_internal.h"
#include "game/savefile.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "media/media.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr s16 kProtectSprite = 30, kSpiralSprite = 21;
// ToggleSortProtection finds the sparks to remove by EXF_ORBIT alone, so every protection spark
// must carry it.
constexpr u32 kProtectFlags = EXF_TRANSLUCENT | EXF_ORBIT;
// Order: XMin, XMax, YMin, YMax, ZMin, ZMax. InitDarts fills it; GetDart and DartWorldHit read it,
// so InitDarts has to run before either.
s32 s_dartBox[6];   // the dart body's box, the same for the three darts


// Takes a free extra and fills the fields both spells share, or gives nullptr when no slot is
// left. Info holds the rank, 0 to 15: the upper part picks the ring, the low three bits the place
// in it. X, Y and Z are not set here; a stage or SpiralRise must do that.
T_EXTRA* Spark(s16 sprite, s32 rank, u32 flags, u32 timerStart, s32 scale, u8 owner) {
    const s32 i = FreeExtraSlot();
    if (i < 0) return nullptr;
    T_EXTRA& e = ListExtra[i];
    e.Sprite = sprite;
    e.Info = rank;
    e.Flags = flags;
    e.TimerStart = timerStart;
    e.Rotation = scale;
    e.Owner = owner;
    e.BodyNum = -1;
    e.Quantity = 0;
    e.HitForce = 0;
    return &e;
}

// Gives nullptr when the owner's number is past the scene's actors, so callers must test it.
const T_OBJET* Owner(const T_EXTRA& e) { return e.Owner < NbObjets ? &ListObjet[e.Owner] : nullptr; }

// Phase 1 of the spiral: the spark climbs in a narrowing circle.
void SpiralRise(T_EXTRA& e, const T_OBJET& o, u32 elapsed) {
    // A turn is 4096 units, so a spark circles once in 512 ms, with the second ring half a turn
    // opposite. At 1000 ms the radius has shrunk from 600 to 100 and the height reached 2000,
    // where the next phase takes over.
    const s32 a = (s32)(8 * elapsed + (e.Info >= 8 ? 2048 : 0)) & 0xFFF;
    LongRotate(0, 600 - (s32)elapsed / 2, a);
    e.X = o.Obj.X + X0;
    e.Y = o.Obj.Y + 1000 + (s32)elapsed;
    e.Z = o.Obj.Z + Z0;
}

// Ends the spiral: removes the sparks of all its phases, then sends one homing extra to each actor
// that qualifies. leader must be a copy, since its slot is freed here and may be reused by a
// homing extra while leader.Y is still needed.
void SpiralStrike(const T_EXTRA& leader, const T_OBJET& caster, u8 casterNum) {
    for (T_EXTRA& x : ListExtra)
        if (x.Sprite != -1 && (x.Flags & EXF_SPIRAL_ANY)) x.Flags = 0, x.Sprite = -1;
    HQ_3D_MixSample(100, 4096, 500, 1, leader.X, caster.Obj.Y + 1000, leader.Z);
    // The flash is set up for a second, then cut to half of one.
    const s32 flash = InitIncrustDisp(7, 0, 0, 0, 0, 0, 1);
    if (flash >= 0) ListIncrustDisp[flash].TimerEnd = TimerRefHR + 500;
    const s32 level = MagicTableLevel();
    if (level < 0) return;
    for (s32 m = 0; m < NbObjets && m < kMaxObjets; m++) {
        T_OBJET& t = ListObjet[m];
        // Spared are the caster, actors not drawn, those without a body or collision, and those
        // with armour above 50.
        if (m == casterNum || !(t.WorkFlags & WF_WAS_DRAWN) || t.Obj.Body == -1 || t.Armure > 50 ||
            (t.Flags & OBJ_NO_COL))
            continue;
        s32 force = MagicBallHitForce[level];
        // When the force at least equals the armour, the hit is raised to 255 and life beyond 255
        // - armour is taken off at once. With armour 10 and life 250, life drops to 5 before the
        // extra arrives.
        if (t.Armure <= force) {
            if (t.Life > 255 - t.Armure) t.Life = (s16)(t.Life - (255 - t.Armure));
            force = 255;
        }
        const s32 i = FreeExtraSlot();
        if (i < 0) continue;
        T_EXTRA& e = ListExtra[i];
        e.X = t.Obj.X, e.Y = leader.Y, e.Z = t.Obj.Z;
        e.Sprite = kSpiralSprite;
        e.Flags = EXF_TRANSLUCENT | EXF_HOME_OBJ;
        // For this homing extra TimerStart carries the target's actor number; the time goes into
        // OrgZ instead.
        e.TimerStart = (u32)m;
        e.OrgX = 15000, e.Vz = 15000;
        e.OrgY = 500;
        e.OrgZ = (s32)TimerRefHR;
        e.Owner = casterNum;
        e.HitForce = (u8)force;
        e.Rotation = -1;
        e.Quantity = 0;
        e.BodyNum = -1;
    }
}

}  // namespace

s32& ProtectActif() { return g_saveKept.ProtectActif; }

// Rebuilds a dart from its seven kept values; body and box are not kept and are filled in afresh.
// The result is a copy, so a change lasts only once PutDart writes it back.
T_DART GetDart(int i) {
    T_DART d{};
    s32 kept[7];
    std::memcpy(kept, g_saveKept.ListDart[i], sizeof kept);
    d.X = kept[0], d.Y = kept[1], d.Z = kept[2], d.Alpha = kept[3], d.Beta = kept[4];
    d.NumCube = kept[5], d.Flags = kept[6];
    d.Body = kDartBody;
    d.XMin = s_dartBox[0], d.XMax = s_dartBox[1], d.YMin = s_dartBox[2];
    d.YMax = s_dartBox[3], d.ZMin = s_dartBox[4], d.ZMax = s_dartBox[5];
    return d;
}

// The order of the seven values must match the one GetDart reads. Body and box in d are dropped.
void PutDart(int i, const T_DART& d) {
    const s32 kept[7] = {d.X, d.Y, d.Z, d.Alpha, d.Beta, d.NumCube, d.Flags};
    std::memcpy(g_saveKept.ListDart[i], kept, sizeof kept);
}

// Switches the protection on or off. OrbitStage also calls it when magic runs out, and there the
// spark being processed is itself removed.
void ToggleSortProtection() {
    ProtectActif() ^= 1;
    T_OBJET& hero = ListObjet[0];
    if (!ProtectActif()) {
        hero.Flags &= ~0x20000u;
        StopOneSample(90);
        StopOneSample(91);
        for (T_EXTRA& e : ListExtra)
            if (e.Sprite != -1 && (e.Flags & EXF_ORBIT)) e.Flags = 0, e.Sprite = -1;
        return;
    }
    hero.Flags |= 0x20000u;
    const u32 now = TimerRefHR;
    for (s32 ring = 0; ring < 2; ring++) {
        for (s32 k = 0; k < 8; k++) {
            // Each spark starts 40 ms after the one before, which at 5 units per ms spaces them
            // 200 units apart on the circle.
            T_EXTRA* e = Spark(kProtectSprite, 8 * ring + k, kProtectFlags, now + (u32)(40 * k), 70 + 7 * k, 0);
            if (!e) break;
            // Only the spark of rank 0 carries the drain: OrgX the rate in points per second, OrgY
            // the remainder, OrgZ the time last counted.
            if (ring == 0 && k == 0) e->OrgX = 2, e->OrgY = 500, e->OrgZ = (s32)now;
        }
    }
}

// Moves one protection spark round the hero. Rank 0 also does the work for the whole spell,
// draining magic and keeping the sounds going. False means the spell has ended and the slot is
// already freed.
bool OrbitStage(s32 slot, T_EXTRA& e, u32 now) {
    (void)slot;
    const T_OBJET& o = ListObjet[0];
    const s32 rank = e.Info;
    if (rank == 0) {
        // The drain: two points a second, the remainder kept in thousandths.
        const s32 before = e.OrgX;
        s32 c = 0;
        const s64 dt = (s32)(now - (u32)e.OrgZ);
        if (dt != 0 || before != 0) {
            // With 40 ms passed, rate 2 and remainder 960, acc is 1040: one point is spent and 40
            // carried over, so short frames lose nothing.
            const s64 acc = dt * e.OrgX + e.OrgY;
            e.OrgZ = (s32)now;
            if (acc > -1000 && acc < 1000) e.OrgY = (s32)acc;
            else c = (s32)(acc / 1000), e.OrgY = (s32)(acc % 1000);
        }
        // Clamped at zero, as a subtraction below it would wrap in the u8.
        MagicPoint = (u8)(c >= MagicPoint ? 0 : MagicPoint - c);
        if (MagicPoint == 0) {
            ToggleSortProtection();
            return false;
        }
        ListObjet[0].Flags |= 0x20000u;
        ParmSampleVolume = 50;
        if (IsSamplePlaying(90)) HQ_3D_ChangePanSample(90, e.X, e.Y, e.Z);
        else HQ_3D_MixSample(90, 4096, 0, 0, e.X, e.Y, e.Z);
        if (e.Flags & EXF_FLICKER) {
            if (IsSamplePlaying(91)) HQ_3D_ChangePanSample(91, e.X, e.Y, e.Z);
            else HQ_3D_MixSample(91, 4096, 0, 0, e.X, e.Y, e.Z);
        }
    }
    // Below 16 points the sparks flicker and sample 91 plays as a warning; with 16 or more both
    // stop again.
    if (MagicPoint < 16) {
        if (rank == 0 && !(e.Flags & EXF_FLICKER) && !IsSamplePlaying(91)) HQ_3D_MixSample(91, 4096, 0, 0, e.X, e.Y, e.Z);
        e.Flags |= EXF_FLICKER;
    } else {
        if (rank == 0 && (e.Flags & EXF_FLICKER) && IsSamplePlaying(91)) StopOneSample(91);
        e.Flags &= ~EXF_FLICKER;
    }
    const u32 el = now - e.TimerStart;
    const s32 h = (SinTab[(13 * el) & 0xFFF] >> 6) + (rank < 8 ? 900 : 400);
    // The rings turn in opposite directions, about 819 ms a turn. A start time still ahead makes
    // el wrap, but the mask keeps the angle right because 4096 divides the 32-bit range.
    const s32 a = (s32)(rank < 8 ? 5 * el : 0u - 5 * el) & 0xFFF;
    LongRotate(0, 500, a);
    e.X = o.Obj.X + X0;
    e.Y = o.Obj.Y + h;
    e.Z = o.Obj.Z + Z0;
    return true;
}

// Creates up to 16 sparks, fewer when slots run out, and spends all magic points. Spark k is dated
// 40 * k ms back and placed at once, so the rings appear already spread out.
void CastSpiralSpell(s32 n) {
    if (n < 0 || n >= NbObjets) return;
    const T_OBJET& o = ListObjet[n];
    const u32 now = TimerRefHR;
    for (s32 ring = 0; ring < 2; ring++) {
        for (s32 k = 0; k < 8; k++) {
            const u32 u = (u32)(40 * k);
            T_EXTRA* e = Spark(kSpiralSprite, 8 * ring + k, EXF_SPIRAL1 | EXF_TRANSLUCENT, now - u, 106 - 7 * k, (u8)n);
            if (!e) break;
            SpiralRise(*e, o, u);
        }
    }
    MagicPoint = 0;
}

// Runs a spark through rising, flickering overhead and shooting up; the flags name the phase and
// TimerStart restarts with each. False means the spark is gone.
bool SpiralStage(s32 slot, T_EXTRA& e, u32 now) {
    (void)slot;
    const T_OBJET* owner = Owner(e);
    if (!owner) {
        e.Sprite = -1;
        return false;
    }
    const T_OBJET& o = *owner;
    const u32 el = now - e.TimerStart;
    const s32 k = e.Info & 7;
    if (e.Flags & EXF_SPIRAL1) {
        if (el <= 1000) {
            SpiralRise(e, o, el);
        } else {
            e.Flags = EXF_SPIRAL2 | EXF_TRANSLUCENT;
            // Makes the sparks finish the 500 ms phase together. Spark 0 enters at 1000 ms with
            // 180 left, spark 7 at 720 with 460 left: both end near 1180.
            e.TimerStart = now - 320 + (u32)(40 * k);
        }
    } else if (e.Flags & EXF_SPIRAL2) {
        if ((s32)(now - e.TimerStart) <= 500) {
            e.X = o.Obj.X - 150 + Rnd_Next() % 300;
            e.Y = o.Obj.Y + 2000;
            e.Z = o.Obj.Z - 150 + Rnd_Next() % 300;
        } else {
            e.TimerStart = now;
            e.Flags = EXF_SPIRAL3 | EXF_TRANSLUCENT;
            if (e.Info == 0) HQ_3D_MixSample(102, 4096, 500, 1, e.X, e.Y, e.Z);
        }
    } else if (e.Flags & EXF_SPIRAL3) {
        if ((s32)(now - e.TimerStart) <= 500) {
            e.X = o.Obj.X;
            e.Y = o.Obj.Y + 2000 + 15 * (s32)el + 100 * k;
            e.Z = o.Obj.Z;
        } else {
            const T_EXTRA leader = e;
            e.Sprite = -1;
            // Only rank 0 sets off the strike, so it happens once per cast; the other sparks just
            // vanish.
            if (leader.Info == 0) SpiralStrike(leader, o, leader.Owner);
            return false;
        }
    }
    return true;
}

// Places the penguin, which is always actor 1, 700 units ahead of the hero. Does nothing while one
// is active.
void ThrowMecaPingouin() {
    if (PingouinActif) return;
    T_OBJET& p = ListObjet[1];
    const T_OBJET& hero = ListObjet[0];
    p.ObjCol = -1;
    p.Life = 255;
    LongRotate(0, 700, hero.Obj.Beta);
    p.Obj.X = hero.Obj.X + X0, p.Obj.Y = hero.Obj.Y + 1, p.Obj.Z = hero.Obj.Z + Z0;
    p.CodeJeu = 0;
    p.Obj.Beta = hero.Obj.Beta;
    // The check takes only the actor number, so the new position has to be stored first. On
    // failure no penguin is used up.
    if (!CheckValidObjPos(1, 0)) {
        PingouinActif = 0;
        if (!IsSamplePlaying(11)) HQ_3D_MixSample(11, 4096, 0, 1, p.Obj.X, p.Obj.Y, p.Obj.Z);
        return;
    }
    p.WorkFlags &= ~WF_DEAD;
    p.CarryBy = 0;
    p.GenBody = 255;
    InitBody(0, 1);
    InitAnim(1, 0, 1);
    p.BoundAngle.Speed = 0;
    p.BoundAngle.Acc = 500;
    p.BoundAngle.TimeRef = (s32)TimerRefHR;
    p.BoundAngle.Cur = p.BoundAngle.End = p.Obj.Beta & 0xFFF;
    s32 x = p.Obj.X, y = p.Obj.Y, z = p.Obj.Z;
    // Exterior points must be turned into view space before projection; interior ones are
    // projected as they are.
    if (CubeMode == 1) {
        LongRotatePointF(&MatriceWorld, x, y, z);
        x = X0, y = Y0, z = Z0;
    }
    LongProjectPoint(x, y, z);
    // The inventory froze the clock; the countdown starts on game time.
    RestoreTimer();
    p.Info0 = (s32)(TimerRefHR + 5000);
    p.Info1 = InitIncrustDisp(1, 5, Xp, Yp, 158, 258, 1);
    SaveTimer();
    ListVarGame[14]--;
    PingouinActif = 1;
}

// Resetting Info1 to -1 makes a second call harmless: it can't release a slot that another overlay
// has since taken.
void FreePenguinOverlay(T_OBJET& p) {
    if (p.Info1 == -1) return;
    if (p.Info1 >= 0 && p.Info1 < kMaxIncrustDisp) ListIncrustDisp[p.Info1].Num = -1;
    p.Info1 = -1;
}

// A null obj means actor 1. The overlay is released first, then living actors with a body within
// 2000 units are hit; without a valid magic level only the impact shows.
void ExplodeMecaPingouin(T_OBJET* obj) {
    T_OBJET& p = obj ? *obj : ListObjet[1];
    FreePenguinOverlay(p);
    p.ObjCol = -1;
    p.Life = 0;
    p.Obj.Body = -1;
    PingouinActif = 0;
    DoImpact(0, p.Obj.X, p.Obj.Y, p.Obj.Z, 0);
    const s32 level = MagicTableLevel();
    if (level < 0) return;
    const s32 f = MagicBallHitForce[level];
    for (s32 i = 0; i < NbObjets && i < kMaxObjets; i++) {
        if (i == 1) continue;
        const T_OBJET& t = ListObjet[i];
        if (t.Life <= 0 || t.Obj.Body == -1) continue;
        if (Distance3D(t.Obj.X, t.Obj.Y, t.Obj.Z, p.Obj.X, p.Obj.Y, p.Obj.Z) > 2000) continue;
        // Force beyond the armour counts threefold: f 40 against armour 10 gives 120 - 20 = 100,
        // which is 90 above the armour. Armour of f or more gets plain f.
        const s32 force = t.Armure < f ? (3 * f - 2 * t.Armure) & 0xFF : f;
        HitObj(0, i, force, p.Obj.Beta);
    }
}

// Measures the dart body and resets the kept darts, so any dart lying in a scene is lost. A
// missing body goes to TheEndCheckFile.
void InitDarts() {
    if (!HQR_ObjFix || !HQR_Get(HQR_ObjFix, kDartBody)) {
        // The archive the cache was made from, as found in the game data.
        char path[256];
        if (HQR_ObjFix) snprintf(path, sizeof path, "%s", HQR_ObjFix->Name);
        else DiscoverEndingAndAppend(path, directoriesResDir, "objfix.hqr");
        TheEndCheckFile(path);
    }
    s32 b[6];
    ObjFixBox(kDartBody, b);
    // Half the average of the X and Z widths: 200 and 80 give 70, a square footprint of -70 to 70
    // that needs no heading.
    const s32 r = (b[1] - b[0] + b[5] - b[4]) / 4;
    s_dartBox[0] = s_dartBox[4] = -r;
    s_dartBox[1] = s_dartBox[5] = r;
    s_dartBox[2] = b[2];
    s_dartBox[3] = b[3];
    for (int i = 0; i < kNbDarts; i++) {
        T_DART d{};
        // Scene -1 keeps the dart from being found in a numbered scene.
        d.NumCube = -1;
        PutDart(i, d);
    }
}

// Throws from dy above the actor's position. If no extra can be made it returns -1 and the dart
// count stays.
s32 ThrowDart(T_OBJET* obj, s32 dy, s32 alpha, s32 speed, u8 weight) {
    const s32 i =
        ThrowExtraObj(0, obj->Obj.X, obj->Obj.Y + dy, obj->Obj.Z, kDartBody, alpha, obj->Obj.Beta, speed, -1, weight, 8);
    if (i < 0) return -1;
    ListExtra[i].Flags |= EXF_KIND_DART;
    if (ListVarGame[2] > 0) ListVarGame[2]--;
    return i;
}

// Handles a dart striking the world. True means it flies on as an extra; false means it was
// removed and, if a record was available, left lying in the scene.
bool DartWorldHit(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now) {
    (void)slot, (void)oldY;
    const u8 under = PtrWorldColBrick(oldX, e.Y - 1, oldZ);
    // With nothing below in this mode, the dart drops straight down: its path restarts from the
    // old X and Z with no sideways speed and doubled weight.
    if (ModeLabyrinthe && under == 0) {
        e.Flags &= ~EXF_HIT_OBJ;
        e.Vx = e.Vz = 0;
        e.X = oldX, e.Z = oldZ;
        e.Weight = (u8)(e.Weight * 2);
        e.OrgX = oldX, e.OrgZ = oldZ, e.OrgY = e.Y;
        e.TimerStart = now;
        return true;
    }
    e.Sprite = -1;
    for (int i = 0; i < kNbDarts; i++) {
        T_DART d = GetDart(i);
        // Bit 0 set marks a record not lying in a scene; the first such one takes the landing
        // spot.
        if (!(d.Flags & 1)) continue;
        if (under != 0) {
            s16 bottom = (s16)s_dartBox[2];
            // Must come before the position is copied, since it may move e to rest on the brick.
            PtrReajustPosExtra(&e, under, &bottom);
        }
        d.Flags &= ~1;
        d.NumCube = NumCube;
        d.X = e.X, d.Y = e.Y, d.Z = e.Z;
        d.Beta = e.ExtraAngle;
        d.Alpha = e.Rotation;
        PutDart(i, d);
        break;
    }
    return false;
}

// Picks up each dart of the current scene whose box overlaps the hero's on all three axes; boxes
// that merely touch don't count. Setting bit 0 stops a second pickup and frees the record for
// DartWorldHit.
void CheckDartCol(const T_OBJET& hero) {
    for (int i = 0; i < kNbDarts; i++) {
        T_DART d = GetDart(i);
        if (d.NumCube != NumCube || (d.Flags & 1)) continue;
        if (d.X + d.XMin < hero.Obj.X + hero.XMax && d.X + d.XMax > hero.Obj.X + hero.XMin &&
            d.Y + d.YMin < hero.Obj.Y + hero.YMax && d.Y + d.YMax > hero.Obj.Y + hero.YMin &&
            d.Z + d.ZMin < hero.Obj.Z + hero.ZMax && d.Z + d.ZMax > hero.Obj.Z + hero.ZMin) {
            d.Flags |= 1;
            PutDart(i, d);
            ListVarGame[2]++;
            HQ_3D_MixSample(2, 4096, 0, 1, d.X, d.Y, d.Z);
            InitIncrustDisp(256, 2, 15, 30, 0, 0, 2);
        }
    }
}
