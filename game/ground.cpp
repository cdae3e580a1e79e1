// What the ground under an actor does to it: conveyors, harmful and deadly
// ground, water, and ground that only counts as a checkpoint while carried.
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "world/world.h"

// Acts on the ground code just below the working position Nxw, Nyw, Nzw, whose high four bits
// select the effect. GereCodesJeu picks the code, stores it on the actor and in CodeJeu, then
// shifts the position, hurts the actor or hands over to Deadly. It returns 0 only for object 0, on
// ground that hits, stops or drowns it; other outcomes return 1.
u8 CodeJeu;

namespace {

// A sprite leaving ground of a kind keeps that kind while a bottom corner is
// still on it.
bool CornerOnKind(const T_OBJET* o, u8 kind) {
    const s32 corners[4][2] = {{o->XMin, o->ZMin}, {o->XMin, o->ZMax}, {o->XMax, o->ZMin}, {o->XMax, o->ZMax}};
    for (const auto& c : corners)
        if ((PtrWorldCodeBrick(Nxw + c[0], Nyw - 1, Nzw + c[1]) >> 4) == kind) return true;
    return false;
}

// Object 1 explodes and other non-zero objects lose their life at once, both returning 1. Object 0
// instead starts an animation chosen by kind and gets Life -1.
s32 Deadly(T_OBJET* o, s32 n, u8 kind) {
    if (n == 1) {
        ExplodeMecaPingouin(o);
        return 1;
    }
    if (n != 0) {
        HQ_3D_MixSample(14, 2000, 1, Nxw, Nyw, Nzw);
        if ((o->OptionFlags & 0x1F0) && !(o->OptionFlags & 0x1)) GiveExtraBonus(o);
        o->Life = 0;
        return 1;
    }
    // A non-zero FlagWater means the sequence has already begun, so later passes skip this setup
    // and do not restart the animation.
    if (FlagWater) {
        if (CubeMode == 1) o->Flags |= OBJ_DEEP_WATER;
    } else {
        if (kind == 9 || kind == 13) {
            InitBody(9, 0);
            InitAnim(44, 4, 0);
        } else if (kind == 11 || kind == 14) {
            InitAnim(46, 4, 0);
        } else if (ModeLabyrinthe) {
            InitBody(12, 0);
            InitAnim(47, 4, 0);
        } else {
            InitAnim(21, 4, 0);
        }
        const s32 beta = o->Obj.Beta & 0xFFF;
        o->BoundAngle = {0, 500, (s32)TimerRefHR, beta, beta};
        if (CubeMode == 1) {
            o->Flags |= OBJ_DEEP_WATER;
            FlagWater = 1;
        } else {
            // The projection must come first, since it yields the Yp kept in FlagWater.
            LongProjectPoint(Nxw, Nyw, Nzw);
            FlagWater = Yp;
        }
    }
    o->Flags |= OBJ_NO_SHADOW;
    o->Move = 0;
    o->Life = -1;
    return 0;
}

}  // namespace

s32 GereCodesJeu(s32 n) {
    if (n < 0 || n >= NbObjets || n >= kMaxObjets) return 1;
    T_OBJET* o = &ListObjet[n];
    if (!(o->Flags & OBJ_CHECK_CODE_JEU) ||
        (n == 0 && (kComportementAbilities[Comportement % kNbComportements] & 0x4) && o->GenAnim == 1)) {
        CodeJeu = 0;
        return 1;
    }

    u8 c;
    // On an escalator the code already stored on the actor is used, and the ground is not read.
    if (o->WorkFlags & WF_ESCALATOR) {
        c = o->CodeJeu;
    } else {
        c = PtrWorldCodeBrick(Nxw, Nyw - 1, Nzw);
        if ((o->Flags & OBJ_SPRITE) && (c >> 4) == 0) {
            const u8 before = o->CodeJeu >> 4;
            if (before == 0 || !CornerOnKind(o, before)) {
                o->CodeJeu = c;
                CodeJeu = c;
                o->Flags &= ~OBJ_DEEP_WATER;
                return 1;
            }
            // The old kind is joined to the new low bits: kind 3 left for code 0x05 gives 0x35, so
            // the sprite keeps being shifted.
            c = (u8)((before << 4) | (c & 0xF));
        }
        o->CodeJeu = c;
    }
    CodeJeu = c;
    // Cleared on each pass that gets here, so the flag lasts only if a case below sets it again.
    o->Flags &= ~OBJ_DEEP_WATER;

    const u8 kind = c >> 4;
    switch (kind) {
    case 3:
    case 4:
    case 5:
    case 6:
        if (!IsSamplePlaying(4)) HQ_MixSample(4, 4096, 0, 1, 64, 80);
        switch (kind) {
        case 3: Nxw -= StepShifting; break;
        case 4: Nxw += StepShifting; break;
        case 5: Nzw -= StepShifting; break;
        default: Nzw += StepShifting; break;
        }
        if (o->Flags & OBJ_SPRITE) o->Obj.Beta = kind == 3 ? 3072 : kind == 4 ? 1024 : kind == 5 ? 2048 : 0;
        return 1;
    case 2:
        if (o->CarryBy != -1) return 1;
        if (n != 0) {
            HQ_3D_MixSample(14, 2000, 1, Nxw, Nyw, Nzw);
            HitObj(n, n, 1, o->Obj.Beta);
            return 1;
        }
        // During these animations object 0 is still refused the ground, but takes no further hit.
        if (o->GenAnim == 6 || o->GenAnim == 14 || o->GenAnim == 22 || o->GenAnim == 25 || o->GenAnim == 26) return 0;
        HQ_3D_MixSample(14, 2000, 1, Nxw, Nyw, Nzw);
        HitObj(0, 0, 1, o->Obj.Beta);
        return 0;
    case 8: return n == 0 ? (o->CarryBy != -1 ? 1 : 0) : 1;
    case 12:
        if (Nyw < -10) o->Flags |= OBJ_DEEP_WATER;
        return 1;
    case 1:
    case 9:
    case 11:
    case 13:
    case 14:
    case 15: return Deadly(o, n, kind);
    default: return 1;
    }
}
