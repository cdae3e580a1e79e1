// Animation actions: the list of key-frame actions of an actor's current
// animation (blows, sounds, throws, flows, spells), run at each new key frame.
#include "game/extras_internal.h"
#include "game/savefile.h"
#include "data/hqr.h"
#include "media/media.h"
#include "platform/log.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include <cstring>

// The dart throw's record: type, frame, dy, alpha, speed (16 bits each) and
// weight add up to 9 bytes; the record is skipped by that length whether or
// not its frame matches.
constexpr u32 kAnimActionDartSize = 9;

namespace {

// Indexed by MagicTableLevel() once a negative level is ruled out, so level 2 strikes with force
// 18.
const u8 kMagicHitForce[5] = {5, 8, 18, 28, 38};
// Index 1 is used when CubeMode is 1, index 0 otherwise. The low four bits of CodeJeu are added: a
// left step with value 3 plays sample 63, or 33 when CubeMode is 1.
const s32 kBaseLeftStepSound[2] = {60, 30};
const s32 kBaseRightStepSound[2] = {75, 45};

// Record sizes by type, the type byte included; 0 ends the run.
constexpr u8 kActionSize[43] = {
    0, 0, 0, 0, 0, 3, 4, 6, 13, 9,                          // 0..9
    11, 9, 13, 4, 14, 2, 2, 2, 17, 17,                      // 10..19
    13, 13, 11, 18, 0, 0, 9, kAnimActionDartSize, 3, 2,     // 20..29
    9, 2, 3, 2, 2, 1, 5, 2, 2, 9,                           // 30..39
    10, 10, 2,                                              // 40..42
};

// Walks the packed bytes of one record. It checks no bounds itself, so the caller must first know
// that the whole record fits.
struct Reader {
    const u8* p;
    u8 b() { return *p++; }
    // The low byte comes first, and the cast to 16 bits restores the sign: bytes FF FF read as -1,
    // not 65535.
    s32 s() {
        const s16 v = (s16)(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    // Copied with memcpy because records are packed and the value can lie at an unaligned address.
    s32 l() {
        s32 v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
};


// Pitch from the actor towards the hero, from their height difference over their horizontal
// distance. Record types 12 and 19 add it to their own alpha, so the throw follows a hero who
// stands higher or lower.
s32 HeroElevation(const T_OBJET& o) {
    const T_OBJET& hero = ListObjet[0];
    const s32 dy = hero.Obj.Y - o.Obj.Y;
    if (dy == 0) return 0;
    return GetAngleVector2D(dy, Distance2D(o.Obj.X, o.Obj.Z, hero.Obj.X, hero.Obj.Z));
}

// Turns a point given relative to the actor into a world position. Only dx and dz turn with the
// heading; dy is added as it is. LongRotate leaves its result in X0 and Z0, which must be read
// before anything rotates again.
void Offset(const T_OBJET& o, s32 dx, s32 dy, s32 dz, s32* x, s32* y, s32* z) {
    LongRotate(dx, dz, o.Obj.Beta);
    *x = o.Obj.X + X0;
    *y = o.Obj.Y + dy;
    *z = o.Obj.Z + Z0;
}

// Fills a free slot with an extra that seeks a target, and returns its index, or -1 when no slot
// is free. Several fields change their meaning for this kind of extra, so code that handles
// EXF_HOME_OBJ must not read them as it would for a thrown one.
s32 HomingExtra(s32 n, s32 x, s32 y, s32 z, u8 sprite, u8 target, s32 speed, u8 force) {
    const s32 i = FreeExtraSlot();
    if (i < 0) return -1;
    T_EXTRA& e = ListExtra[i];
    e.X = x, e.Y = y, e.Z = z;
    e.Sprite = sprite;
    // TimerStart holds the target's index here, not a time; the launch time goes into OrgZ and the
    // speed into OrgX.
    e.TimerStart = target;
    e.OrgX = speed, e.Vz = (s16)speed;
    e.OrgY = 500;
    e.OrgZ = (s32)TimerRefHR;
    e.Quantity = 0;
    e.Rotation = -1;
    e.Flags = EXF_HOME_OBJ;
    e.Owner = (u8)n;
    e.HitForce = force;
    e.BodyNum = -1;
    return i;
}

// Keeps one running sample per actor in SampleHandle. When the animation loops and asks again for
// the sample that still plays, the sound is only moved to the actor's position; restarting it
// would be heard as a break. A different or finished sample is stopped before the new one starts.
void LoopingSample(T_OBJET& o, s32 sample, s32 repeat, s32 detune, u8 volume, s32 frequency) {
    ParmSampleVolume = volume;
    if (o.SampleHandle != 0) {
        // Bits 8 to 23 of a handle hold the sample number: handle 0x512 belongs to sample 5.
        if ((((u32)o.SampleHandle >> 8) & 0xFFFF) == (u32)sample && IsSamplePlaying((u32)o.SampleHandle)) {
            HQ_3D_ChangePanSample((u32)o.SampleHandle, o.Obj.X, o.Obj.Y, o.Obj.Z);
            return;
        }
        StopOneSample((u32)o.SampleHandle);
        o.SampleHandle = 0;
    }
    o.SampleVolume = volume;
    o.SampleHandle = (s32)HQ_3D_MixSample(sample, frequency, detune, repeat, o.Obj.X, o.Obj.Y, o.Obj.Z);
}

// Stops by handle when the actor's own running sample has this number, and clears the handle so
// LoopingSample starts afresh. Otherwise the bare sample number is passed to StopOneSample.
void StopActorSample(T_OBJET& o, s32 sample) {
    if (o.SampleHandle != 0 && (((u32)o.SampleHandle >> 8) & 0xFFFF) == (u32)sample) {
        const u32 h = (u32)o.SampleHandle;
        o.SampleHandle = 0;
        StopOneSample(h);
    } else {
        StopOneSample((u32)sample);
    }
}

// Rebuilds the actor's collision box from its current body. The sides are made square around the
// origin, so the box needs no change when the actor turns. Without a usable body the old box
// stays.
void BoxFromBody(T_OBJET& o) {
    if (!HQR_Bodys || o.Obj.Body < 0) return;
    u32 size = 0;
    const u8* p = static_cast<const u8*>(HQR_Get(HQR_Bodys, (s32)o.Obj.Body, &size));
    // The box is six 32-bit values from byte 8 on, so it ends at byte 32, the smallest size
    // accepted.
    if (!p || size < 0x20) return;
    s32 b[6];
    std::memcpy(b, p + 8, sizeof b);
    const s32 dx = b[1] - b[0], dz = b[5] - b[4];
    // For a body 200 wide and 100 deep, OBJ_MINI_ZV gives half the shorter side, 50; otherwise it
    // is half the average side, 75.
    const s32 r = (o.Flags & OBJ_MINI_ZV) ? (dx < dz ? dx : dz) / 2 : (dx + dz) / 4;
    o.YMin = (s16)b[2], o.YMax = (s16)b[3];
    o.XMin = o.ZMin = (s16)-r;
    o.XMax = o.ZMax = (s16)r;
}

// Gives back part of the conch's charge as one heart extra whose quantity is the amount taken.
// With a charge of 30 and a limit of 10, a heart worth 10 flies out and 20 remain. An empty conch
// only plays a sound.
void ConchHearts(T_OBJET& o, s32 x, s32 y, s32 z, u8 most) {
    s32& charge = ConchCharge();
    if ((s16)charge <= 0) {
        HQ_3D_MixSample(10, 4096, 0, 1, x, y, z);
        return;
    }
    const s32 q = most < charge ? most : charge;
    const s32 i = ExtraBonus(x, y, z, 400, o.Obj.Beta, 4, (s16)q);
    // The charge is reduced only after a slot was found, so a full extras list costs the player
    // nothing.
    if (i < 0) return;
    InitFly(&ListExtra[i], 400, o.Obj.Beta, 50, 16);
    charge -= q;
    HQ_3D_MixSample(3, 4096, 0, 1, x, y, z);
}

// Throws an extra from a point of the body, with sprite and force chosen by the magic level.
// Returns -1 when there is no valid level or ThrowExtra makes no extra.
s32 BodyPointProjectile(T_OBJET& o, s32 n, s32 point, u8 sprite, s32 alpha, s32 speed, u8 weight) {
    const s32 level = MagicTableLevel();
    if (level < 0) return -1;
    // Levels 0 and 1 share the given sprite and each higher level uses the next one: level 3 gives
    // sprite + 2.
    const s32 s = level <= 1 ? sprite : sprite + level - 1;
    s32 pitch;
    std::memcpy(&pitch, g_saveKept.ListBuggy + 20, 4);
    const s32 e = ThrowExtra((u8)n, point, 0, 0, (s16)s, alpha - pitch, o.Obj.Beta, speed, weight,
                             MagicBallHitForce[level]);
    // The stored pitch corrects one throw only, so it is cleared even when no extra was made.
    pitch = 0;
    std::memcpy(g_saveKept.ListBuggy + 20, &pitch, 4);
    if (e != -1) {
        // The display puts the extra on that point of the posed body.
        o.WorkFlags |= WF_HOLDS_EXTRA;
        o.Anim3DS = e;
    }
    return e;
}

}  // namespace

// Runs every record that matches the coming key frame, in list order. Order matters: records 32,
// 34, 35 and 36 carry no frame and modify the extra thrown by an earlier record of the same call.
void GereAnimAction(T_OBJET* obj, s32 n) {
    if (!obj || !obj->PtrAnimAction) return;
    T_OBJET& o = *obj;
    const u8* end = nullptr;
    // The end is known only for lists inside BufferFile3D; for a list elsewhere, end stays null
    // and the length checks are skipped.
    if (BufferFile3D && o.PtrAnimAction >= BufferFile3D && o.PtrAnimAction < BufferFile3D + SizeOfBufferFile3D)
        end = BufferFile3D + SizeOfBufferFile3D;
    Reader r{o.PtrAnimAction};
    if (end && r.p + 1 > end) return;
    const u8 count = r.b();
    // Records count frames one above Obj.Frame: a record for frame 3 runs while Frame is 2.
    s32 f1 = o.Obj.Frame + 1;
    // Index of the extra that the modifier records act on, or -1 when there is none.
    s32 last = -1;
    for (u32 k = 0; k < count; k++) {
        const u8 type = *r.p;
        const u8 size = type < sizeof kActionSize ? kActionSize[type] : 0;
        // A type without a size ends the run, since the start of the next record cannot be found.
        if (size == 0) break;
        if (end && r.p + size > end) {
            Log_Warn("[anim] action list of actor %d runs past the descriptions", n);
            break;
        }
        // Fixed before any field is read, so a case may leave fields unread, as type 5 does when
        // its frame does not match.
        const u8* next = r.p + size;
        r.p++;
        if (type == 37 || type == 38) {
            if (o.Obj.Frame == -1) f1 = o.Obj.NextFrame;
        }
        s32 made = -2;   // -2: this record makes no extra
        // These types have no single frame byte. Type 28 reads its own range; the others depend on
        // the last extra.
        const u8 frame = (type == 28 || type == 32 || type == 34 || type == 35 || type == 36) ? 0 : r.b();
        const bool at = frame == f1;
        s32 x, y, z;
        switch (type) {
        case 5:
            if (at) o.WorkFlags |= WF_HIT, o.HitForce = r.b();
            break;
        case 6: {
            const s32 s = r.s();
            if (at) HQ_3D_MixSample(s, 4096, 0, 1, o.Obj.X, o.Obj.Y, o.Obj.Z);
            break;
        }
        case 7: {
            const s32 s = r.s(), d = r.s();
            if (at) HQ_3D_MixSample(s, 4096, d, 1, o.Obj.X, o.Obj.Y, o.Obj.Z);
            break;
        }
        case 8:
        case 12: {
            const s32 dy = r.s();
            const u8 sprite = r.b();
            const s32 alpha = r.s(), dbeta = r.s(), speed = r.s();
            const u8 weight = r.b(), force = r.b();
            if (at)
                made = ThrowExtra((u8)n, o.Obj.X, o.Obj.Y + dy, o.Obj.Z, sprite,
                                  type == 12 ? alpha + HeroElevation(o) : alpha, o.Obj.Beta + dbeta, speed, weight,
                                  force);
            break;
        }
        case 9: {
            const s32 dy = r.s(), alpha = r.s(), speed = r.s();
            const u8 weight = r.b();
            // Only one magic ball may be out at a time; -1 in MagicBall means none is.
            if (at && MagicBall == -1) {
                ThrowMagicBall(o.Obj.X, o.Obj.Y + dy, o.Obj.Z, alpha, o.Obj.Beta, speed, weight);
                made = MagicBall;
            }
            break;
        }
        case 10: {
            const s32 s = r.s(), rep = r.s(), det = r.s();
            const u8 vol = r.b();
            const s32 freq = r.s();
            if (at) LoopingSample(o, s, rep, det, vol, freq);
            break;
        }
        case 11: {
            const s32 dy = r.s();
            const u8 sprite = r.b(), target = r.b();
            const s32 speed = r.s();
            const u8 force = r.b();
            if (at) made = HomingExtra(n, o.Obj.X, o.Obj.Y + dy, o.Obj.Z, sprite, target, speed, force);
            break;
        }
        case 13: {
            const s32 s = r.s();
            if (at) StopActorSample(o, s);
            break;
        }
        case 14: {
            s16 b[6];
            for (s16& v : b) v = (s16)r.s();
            if (at) o.XMin = b[0], o.YMin = b[1], o.ZMin = b[2], o.XMax = b[3], o.YMax = b[4], o.ZMax = b[5];
            break;
        }
        case 15:
        case 16:
            // A zero in the low four bits of CodeJeu means no step sound.
            if (at && (o.CodeJeu & 0xF)) {
                const s32 base = (type == 15 ? kBaseLeftStepSound : kBaseRightStepSound)[CubeMode == 1 ? 1 : 0];
                HQ_3D_MixSample(base + (o.CodeJeu & 0xF), 4096, 1000, 1, o.Obj.X, o.Obj.Y, o.Obj.Z);
            }
            break;
        case 17:
            if (at) {
                const s32 level = MagicTableLevel();
                if (level >= 0) o.WorkFlags |= WF_HIT, o.HitForce = kMagicHitForce[level];
            }
            break;
        case 18:
        case 19: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s();
            const u8 sprite = r.b();
            const s32 alpha = r.s(), dbeta = r.s(), speed = r.s();
            const u8 weight = r.b(), force = r.b();
            if (at) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                made = ThrowExtra((u8)n, x, y, z, sprite, type == 19 ? alpha + HeroElevation(o) : alpha,
                                  o.Obj.Beta + dbeta, speed, weight, force);
            }
            break;
        }
        case 20: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s();
            const u8 sprite = r.b(), target = r.b();
            const s32 speed = r.s();
            const u8 force = r.b();
            if (at) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                made = HomingExtra(n, x, y, z, sprite, target, speed, force);
            }
            break;
        }
        case 21: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s(), alpha = r.s(), speed = r.s();
            const u8 weight = r.b();
            if (at && MagicBall == -1) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                ThrowMagicBall(x, y, z, alpha, o.Obj.Beta, speed, weight);
                made = MagicBall;
            }
            break;
        }
        case 22: {
            const u8 force = r.b();
            const s32 dx = r.s(), dy = r.s(), dz = r.s(), size2 = r.s();
            // Once the sphere has struck, it is not armed again while WF_SPHERE_STRUCK stays set.
            if (at && !(o.WorkFlags & WF_SPHERE_STRUCK)) {
                o.WorkFlags |= WF_HIT_SPHERE;
                o.HitForce = force;
                Offset(o, dx, dy, dz, &x, &y, &z);
                // The sphere borrows the sprite animation fields: its centre goes into the three
                // Anim3DS fields and its size into SpriteFrame.
                o.Anim3DS = x, o.Anim3DSFirst = y, o.Anim3DSLast = z;
                o.SpriteFrame = (s16)size2;
            }
            break;
        }
        case 23: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s(), body = r.s(), alpha = r.s(), dbeta = r.s(), speed = r.s();
            const u8 weight = r.b(), force = r.b();
            if (at) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                made = ThrowExtraObj((u8)n, x, y, z, (s16)body, alpha, o.Obj.Beta + dbeta, speed, -1, weight, force);
            }
            break;
        }
        case 26: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s();
            const u8 flow = r.b();
            if (at) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                CreateParticleFlow(n, x, y, z, o.Obj.Beta, flow);
            }
            break;
        }
        case 27: {
            const s32 dy = r.s(), alpha = r.s(), speed = r.s();
            const u8 weight = r.b();
            if (at) made = ThrowDart(&o, dy, alpha, speed, weight);
            break;
        }
        case 28: {
            const u8 first = r.b(), lastFrame = r.b();
            // Both ends count: a range of 3 to 5 sets the flag while Frame is 2, 3 or 4.
            if (f1 >= first && f1 <= lastFrame) o.WorkFlags |= WF_NOT_HIT;
            break;
        }
        case 29:
            if (at) HQ_3D_MixSample(MagicLevel == 4 ? 1 : 0, 4096, 0, 1, o.Obj.X, o.Obj.Y, o.Obj.Z);
            break;
        case 30: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s();
            const u8 most = r.b();
            if (at) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                ConchHearts(o, x, y, z, most);
            }
            break;
        }
        case 31:
            if (at) BoxFromBody(o);
            break;
        case 32: {
            const s32 impact = r.s();
            // An impact already set on the extra wins, so a second record of this type changes
            // nothing.
            if (last >= 0 && !(ListExtra[last].Flags & EXF_IMPACT)) {
                ListExtra[last].Flags |= EXF_IMPACT | EXF_TRACE;
                ListExtra[last].ImpactKind = (u32)impact;
            }
            break;
        }
        case 33:
            if (at) o.WorkFlags |= WF_DEFLECT;
            break;
        case 34: {
            const u8 force = r.b();
            if (last >= 0 && !(ListExtra[last].Flags & EXF_DEFLECTABLE)) {
                ListExtra[last].Flags |= EXF_DEFLECTABLE;
                ListExtra[last].MemoHitForce = force;
            }
            break;
        }
        case 35:
            if (last >= 0) ListExtra[last].Flags |= EXF_TRANSLUCENT;
            break;
        case 36: {
            const s32 v = r.l();
            // Only a rotation still at 0 is replaced; homing extras start at -1 and keep it.
            if (last >= 0 && ListExtra[last].Rotation == 0) ListExtra[last].Rotation = v;
            break;
        }
        case 37:
            // The two jump flags exclude each other, so setting one clears the other.
            if (at) o.WorkFlags = (o.WorkFlags & ~WF_JUMP_B) | WF_JUMP_A;
            break;
        case 38:
            if (at) o.WorkFlags = (o.WorkFlags & ~WF_JUMP_A) | WF_JUMP_B;
            break;
        case 39: {
            const s32 s = r.s(), det = r.s();
            const u8 vol = r.b();
            const s32 freq = r.s();
            if (at) {
                ParmSampleVolume = vol;
                HQ_3D_MixSample(s, freq, det, 1, o.Obj.X, o.Obj.Y, o.Obj.Z);
            }
            break;
        }
        case 40: {
            const s32 dx = r.s(), dy = r.s(), dz = r.s(), impact = r.s();
            if (at) {
                Offset(o, dx, dy, dz, &x, &y, &z);
                DoImpact(impact, x, y, z, n);
            }
            break;
        }
        case 41: {
            const s32 point = r.s();
            const u8 sprite = r.b();
            const s32 alpha = r.s(), speed = r.s();
            const u8 weight = r.b();
            if (at) made = BodyPointProjectile(o, n, point, sprite, alpha, speed, weight);
            break;
        }
        case 42:
            if (at) CastSpiralSpell(n);
            break;
        default:
            break;
        }
        // A failed throw stores -1 here, which keeps the following modifier records from changing
        // an extra thrown earlier.
        if (made != -2) last = made;
        r.p = next;
    }
}
