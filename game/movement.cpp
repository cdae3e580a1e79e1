// Movement modes: what every actor wants to do at the start of its step. The
// hero in manual mode turns the action bits into generic animations and
// turning; the animations themselves move it later, in the animation step.
#include "game/game.h"
#include "game/checks.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "world/collision_ext.h"
#include "world/shadow.h"

// Works out each actor's heading, wanted animation and, in some modes, position for one step.
// DoDir branches on Move. Mode 1 goes to Manual, which reads the Input bits against the behaviour
// and the weapon and usually hands on to DirectionHandling for walking, turning and climbing. The
// follow mode leaves a turn under way in BoundAngle, which DoDir advances at the next step.
// LastInput, LastMyJoy, LastMyFire and LastJoyFlag carry the previous step's keys, so they must be
// stored after the comparisons that use them. SetComportement and KeepComportement change the
// hero's behaviour, the second without touching body or animation.
s32 Jumping, Pushing;
// Until TimerRefHR reaches this time, Manual presses kUp itself in behaviours 4 and 8.
u32 TimerProto;
s32 DbgHeroActionResets;
s32 OnePunch;

// Bit 4: "throw" uses the weapon; bit 2: the protopack behaviours.
const u32 kComportementAbilities[kNbComportements] = {0x7B, 0x7B, 0x7B, 0x7B, 0x77, 0x20, 0x73,
                                                      0x31, 0x77, 0x31, 0x31, 0x31, 0x31, 0x20};

namespace {

enum : u32 {
    kUp = 0x01,
    kDown = 0x02,
    kLeft = 0x04,
    kRight = 0x08,
    kThrow = 0x10,
    kAction = 0x80,
    kSearch = 0x100,
    kEsquive = 0x2000,
    // Takes in kThrow (0x10) and kAction (0x80), but neither kSearch (0x100) nor kEsquive.
    kFireGroup = 0x2F0,
};

// Brings a mover's accumulator up to date at its current speed, so that a new
// speed only counts from now.
void CatchUp(T_BOUND_ANGLE_MOVE* m) {
    // The clock wraps, and so does the accumulator: both are counted modulo 2^32.
    const u32 dt = TimerRefHR - (u32)m->TimeRef;
    if (dt != 0 || m->Speed != 0) {
        m->Acc = (s32)((u32)m->Acc + dt * (u32)m->Speed);
        m->TimeRef = (s32)TimerRefHR;
    }
}

// The hero's action animation cut back to standing (counted when it was not standing).
void BackToStand(T_OBJET* o, s32 n) {
    if (n == 0 && o->GenAnim != 0) DbgHeroActionResets++;
    InitAnim(0, 0, n);
}

// Turns the short way round a circle of 4096. From 4000 to 100, d is -3900, which first gives
// -SRot; being below -2047 it is flipped, and the actor turns up through 0 by 196. The test relies
// on a target within 0 to 4095.
void AimAt(T_OBJET* o, s32 target) {
    s32 d = target - (o->BoundAngle.Cur & 0xFFF);
    s32 speed = 0;
    if (d != 0) {
        speed = d > 0 ? o->SRot : -o->SRot;
        if (d > 2047 || d < -2047) speed = -speed;
    }
    CatchUp(&o->BoundAngle);
    o->BoundAngle.Speed = speed;
    o->BoundAngle.End = target;
}

// Tests the scene's own count as well as the fixed maximum, so a stale index fails even when it
// lies within the table's limit.
bool ValidActor(s32 n) { return n >= 0 && n < NbObjets && n < kMaxObjets; }

// The weapon action of "throw"; returns the animation started (0 for none).
void Throw(T_OBJET* o) {
    s32 anim = 0;
    switch (Weapon) {
    case 1:
        // MagicBallFlags goes to 1 when the throw starts, to 2 when Manual sees the key let go,
        // and to 4 at the next press, which only puts the hero back to standing. The press after
        // that can throw again, provided MagicBall is -1.
        if (MagicBallFlags & 2) {
            MagicBallFlags = 4;
            InitAnim(0, 0, 0);
        } else if (ListVarGame[1] == 1) {
            if (MagicBall == -1) {
                InitAnim(15, 1, 0);
                MagicBallFlags = 1;
                anim = 15;
            }
            // Set even when no throw starts, so that DirectionHandling may return the hero to
            // standing once the keys change.
            LastJoyFlag = 1;
        } else {
            InitAnim(0, 0, 0);
        }
        break;
    case 2:
        if (ListVarGame[2] > 0) {
            InitAnim(29, 1, 0);
            LastJoyFlag = 1;
            anim = 29;
        } else {
            // With nothing left in ListVarGame[2] a standing hero falls back to weapon 1. It acts
            // from the next step, since this one only asks for standing.
            if (o->GenAnim == 0 && ListVarGame[1] != 0) Weapon = 1;
            InitAnim(0, 0, 0);
        }
        break;
    case 9: anim = 38, InitAnim(38, 1, 0); break;
    case 10:
        if (o->GenBody != 2) InitBody(2, 0);
        InitAnim(23, 1, 0);
        LastJoyFlag = 1;
        anim = 23;
        break;
    case 11: {
        // Aim at the nearest live homing extra: to the left within half a turn.
        s32 best = 32768, dir = -1;
        for (const T_EXTRA& e : ListExtra) {
            if (e.Sprite == -1 || !(e.Flags & 0x4000)) continue;
            const s32 d = Distance2D(o->Obj.X, o->Obj.Z, e.X, e.Z);
            if (d < best) best = d, dir = GetAngleVector2D(e.X - o->Obj.X, e.Z - o->Obj.Z);
        }
        // With Beta 1000, a target at 500 differs by 500 and gives 37; one at 1500 gives -500,
        // masked to 3596, and so 36. With no target found dir is still -1, which also gives 36.
        anim = (dir != -1 && ((o->Obj.Beta - dir) & 0xFFF) <= 2048) ? 37 : 36;
        InitAnim(anim, 1, 0);
        break;
    }
    case 22: anim = 15, InitAnim(15, 0, 0); break;
    case 23: anim = TabInv[23].Holding ? 45 : 35, InitAnim(anim, 0, 0); break;
    case 40: anim = 15, InitAnim(15, 1, 0); break;
    default: InitAnim(0, 0, 0); break;
    }
    // A throw also applies the turn gathered so far, except when WF_FRAME_TURNS is set. Choices
    // that only asked for standing left anim at 0 and skip this.
    if (anim && !(o->WorkFlags & WF_FRAME_TURNS)) o->Obj.Beta = (o->Obj.Beta + GetDeltaMove(&o->BoundAngle)) & 0xFFF;
}

// The flying protopack: height held over the ground, descent and landing.
// Outside, the ground is the top of the decors under the hero; the hover is
// held only within 543 units of the real ground, so over a taller decor the
// hero keeps the height he has instead of being pushed into the decor.
void ProtopackFlight(T_OBJET* o) {
    const s32 ground = ShadowYHero;
    const s32 top = CubeMode == 1 ? ReajustPosDecors(o->Obj.X + o->XMin, o->Obj.Z + o->ZMin, o->Obj.X + o->XMax,
                                                     o->Obj.Z + o->ZMax, ground, o->Obj.Y)
                                  : ground;
    o->WorkFlags |= WF_PROTOPACK;
    // With forward released and the timer run out nothing holds the hero up. The descent animation
    // has to be ended here, because this return skips the code below that would end it.
    if (TimerRefHR >= TimerProto && !(Input & kUp)) {
        o->WorkFlags |= 0x880000u;
        if (o->GenAnim == 32) InitAnim(0, 0, 0);
        return;
    }
    const s32 height = o->Obj.Y - ground;
    // With the ground at 1000, a hero at 1700 (height 700) starts the descent, one at 1600 is set
    // to the hover height of 1543, and one at 1400 is left where he is.
    if (o->GenAnim == 1 && o->Obj.Frame > 2 && top - ground <= 543 && o->FloorCode == 0) {
        if (height > 671) InitAnim(32, 0, 0);
        else if (height > 415) o->Obj.Y = ground + 543;
    } else if (o->GenAnim == 32) {
        // Ends the descent on touching a floor or on reaching hover height. Resuming at frame 3
        // satisfies the Frame > 2 test above, so the hover can take hold at the next step.
        if (o->FloorCode != 0 || height <= 542) {
            if (o->FloorCode == 0) o->Obj.Y = ground + 543;
            InitAnim(1, 0, 0);
            ObjectSetFrame(&o->Obj, 3);
        }
    }
}

void DirectionHandling(T_OBJET* o, s32 n);

void Manual(T_OBJET* o, s32 n) {
    // 1. The normal action asked by "search".
    if ((Input & kSearch) && !(o->WorkFlags & WF_CLIMB) && o->FlagAnim != 2) ActionNormal = 1;
    else if (!DemoSlide) ActionNormal = 0;

    // Other actors in manual mode get only the normal action and the directions. Everything below
    // is the hero's: Jumping, Pushing and Weapon are single globals, and the animation calls pass
    // actor 0.
    if (n != 0) {
        if ((Input & kAction) && !(o->WorkFlags & WF_CLIMB)) ActionNormal = 1;
        DirectionHandling(o, n);
        return;
    }

    // 3. The hero's action key by behaviour.
    const u8 b = Comportement;
    switch (b) {
    case 1:
    case 9:
    case 11:
        // 0x400 means a jump from the walk is armed, not under way; the 0x3FF masks elsewhere drop
        // it for that reason. A jump in progress is 1, 2 or 4, for animations 14, 25 and 26.
        if (Jumping == 0 && o->GenAnim == 1 && o->Obj.Frame == 0) Jumping = 0x400;
        if ((Input & kAction) && Pushing == 0 && FlagClimbing == 0) {
            LastJoyFlag = 0;
            if (Jumping == 0x400 && o->GenAnim == 1) {
                if (o->WorkFlags & WF_JUMP_A) Jumping = 2, InitAnim(25, 1, 0);
                else if (o->WorkFlags & WF_JUMP_B) Jumping = 4, InitAnim(26, 1, 0);
                else Jumping = 1, InitAnim(14, 1, 0);
            } else if (Jumping == 0) {
                Jumping = 1;
                InitAnim(14, 1, 0);
            } else if (Jumping == 1 || Jumping == 2 || Jumping == 4) {
                // A key held during a jump asks for the same jump again instead of choosing afresh
                // from the WF_JUMP bits, which may have changed since take-off.
                InitAnim(Jumping == 1 ? 14 : Jumping == 2 ? 25 : 26, 1, 0);
            }
        }
        break;
    case 2:
        if (Input & kAction) {
            LastJoyFlag = 1;
            o->Obj.Beta = (o->Obj.Beta + GetDeltaMove(&o->BoundAngle)) & 0xFFF;
            // Picks one of 17, 18 and 19. A held key starts another blow only once the animation
            // is back at 0, so a blow is not restarted halfway.
            if (!((LastInput & kAction) && o->GenAnim != 0)) InitAnim(17 + Rnd_Next() % 3, 1, 0);
        }
        break;
    case 3:
        if (Input & kAction) InitAnim(16, 3, 0);
        break;
    default:
        if (b == 4 || b == 8) {
            if (b == 8) ProtopackFlight(o);
            if (TimerRefHR < TimerProto) Input |= kUp;
            // Must follow the timer line: it also takes away the forward key that the timer has
            // just pressed.
            if ((o->CodeJeu >> 4) == 12 && o->Obj.Y < -299) Input &= ~kUp;
        }
        if ((Input & kAction) && !(o->WorkFlags & WF_CLIMB) && o->FlagAnim != 2 && ActionNormal != 2)
            ActionNormal = 1;
        // While animation 1 runs in these behaviours, "throw" is not read at all.
        if ((b == 4 || b == 8) && o->GenAnim == 1) {
            DirectionHandling(o, n);
            return;
        }
        break;
    }

    // 4. "throw" and the weapon.
    if ((Input & kThrow) && (kComportementAbilities[b] & 0x10)) {
        Throw(o);
    } else {
        if (MagicBallFlags == 1) MagicBallFlags = 2;
        // LastInput still holds the earlier keys here, as DirectionHandling overwrites it at its
        // end, so the throwing pose is dropped in the step where the key is let go.
        if (LastInput & kThrow) BackToStand(o, 0);
    }
    // 5. The protopack's descent takes over.
    if (o->GenAnim == 32) return;
    DirectionHandling(o, n);
}

void Forward(T_OBJET* o, s32 n);
void Backward(T_OBJET* o, s32 n);

// A standing actor gets a turning or sidestep animation; one already moving keeps its animation
// and only has its heading changed. Left wins when both keys are down, and a jump under way blocks
// both.
void Turn(T_OBJET* o, s32 n, u32* fire) {
    if ((Jumping & 0x3FF) == 0 && (Input & (kLeft | kRight))) {
        LastJoyFlag = 1;
        const bool left = Input & kLeft;
        if (o->GenAnim == 0) {
            if (Input & kEsquive) {
                if (o->FlagAnim != 2) InitAnim(left ? 41 : 40, 2, n);
            } else {
                InitAnim(left ? 3 : 4, 0, n);
            }
        } else if (!(o->WorkFlags & WF_FRAME_TURNS)) {
            o->Obj.Beta = (o->Obj.Beta + GetDeltaMove(&o->BoundAngle)) & 0xFFF;
        }
    }
    *fire = Input & kFireGroup;
}

void BackwardAnim(T_OBJET* o, s32 n) {
    if ((Input & kDown) && FlagClimbing != 2 && o->GenAnim != 31) {
        if (Input & kEsquive) {
            if (o->FlagAnim != 2) InitAnim(43, 2, n);
        } else {
            InitAnim(2, 0, n);
        }
        // FlagClimbing is 1 for up and 2 for down. The test at the top then keeps the downward
        // animation from being asked for again at each step.
        if (PtrZoneClimb) FlagClimbing = 2;
        LastJoyFlag = 1;
    }
}

void Forward(T_OBJET* o, s32 n) {
    if (FlagClimbing != 1) {
        if (Input & kEsquive) {
            if (o->FlagAnim != 2) InitAnim(42, 2, n);
        } else {
            InitAnim(1, 0, n);
        }
        LastJoyFlag = 1;
    }
    // Stands outside the test above so that it also runs during a climb. Setting 1 first lets
    // BackwardAnim pass its own test, so with both keys held, down has the last word.
    if (PtrZoneClimb) {
        FlagClimbing = 1;
        if (Input & kDown) BackwardAnim(o, n);
    }
}

void Backward(T_OBJET* o, s32 n) { BackwardAnim(o, n); }

// Compares the direction and fire keys with the stored ones to decide whether to keep, restart or
// drop the current animation. Skating actors are left out, as DoDir sets their heading.
void DirectionHandling(T_OBJET* o, s32 n) {
    if (o->WorkFlags & WF_SKATING) return;
    if (Jumping && (o->GenAnim == 0 || o->GenAnim == 8 || (o->WorkFlags & WF_FRAME_TURNS))) Jumping = 0;

    u32 fire;
    bool skip = false;
    if ((Input & kEsquive) && (Input & (kLeft | kRight))) {
        // Cleared in Input itself, so Turn and the stored LastInput see no fire key during a
        // sidestep either.
        Input &= ~kFireGroup;
        fire = 0;
    } else {
        fire = Input & kFireGroup;
        // A fire key without a normal action leaves the animation alone, or walking would replace
        // the blow, jump or throw Manual just started. The heading and the stored keys are still
        // updated below.
        if (fire && ActionNormal == 0) skip = true;
    }

    if (!skip) {
        bool climbCheck;
        if (!(Input & (kUp | kDown))) {
            // Letting go of forward changes the direction bits from 1 to 0, and the actor stands.
            // Unchanged keys leave the animation as it is.
            if (LastJoyFlag && ((s32)(Input & 0xF) != LastMyJoy || (s32)fire != LastMyFire)) {
                BackToStand(o, n);
                Pushing = 0;
            }
            climbCheck = FlagClimbing != 0;
        } else {
            // A direction held since before the jump must not restart walking in mid-air, so only
            // the turning speed and the stored keys change.
            if ((Jumping & 0x3FF) && (LastMyJoy & (kUp | kDown)) && !FlagClimbing) {
                ManualRealAngle(o);
                LastMyFire = (s32)fire;
                LastMyJoy = (s32)(Input & 0xF);
                return;
            }
            if (!((Jumping & 0x3FF) && (LastMyJoy & (kUp | kDown)))) {
                LastJoyFlag = 0;
                // A direction newly pressed gives up the jump, but the armed state 0x400 survives,
                // or walking off could never lead to a jump from the walk.
                if (Jumping != 0x400) Jumping = 0;
            }
            climbCheck = FlagClimbing != 0;
        }

        bool done = false;
        // On a ladder a change of direction keys goes through standing before the new climb
        // direction starts.
        if (climbCheck && (s32)(Input & 0xF) != LastMyJoy) {
            InitAnim(0, 0, n);
            Pushing = 0;
            LastJoyFlag = 0;
            if (Input & kUp) Forward(o, n);
            else Backward(o, n);
            done = true;
        }
        if (!done) {
            LastJoyFlag = 0;
            // Pushing at 0 means plain walking, 1000 ends the push and starts walking again, and
            // other values play animation 27 while forward is held.
            if (Pushing == 1000) {
                InitAnim(0, 0, n);
                Pushing = 0;
                if (Input & kUp) Forward(o, n);
                else Backward(o, n);
            } else if (Input & kUp) {
                if (Pushing == 0) {
                    Forward(o, n);
                } else {
                    InitAnim(27, 3, n);
                    LastJoyFlag = 1;
                }
            } else {
                // Also reached with neither key down; BackwardAnim tests kDown itself and then
                // does nothing.
                Backward(o, n);
            }
        }
        Turn(o, n, &fire);
    }

    ManualRealAngle(o);
    LastInput = (s32)Input;
    LastMyJoy = (s32)(Input & 0xF);
    LastMyFire = (s32)fire;
}

// Places the actor from the elapsed time instead of adding to its last position, so uneven steps
// cause no drift. ListBrickTrack[Info3] is the centre, Info0 the radius, Info1 the starting angle
// and Info2 the starting time, stamped on first use. With SRot 100, 1000 ms add 3200 of the 4096
// units in a turn. SRot 0 returns early, as it is the divisor.
void Circle(T_OBJET* o) {
    if (o->SRot == 0) return;
    if (o->Info3 < 0 || o->Info3 >= NbBrickTrack || o->Info3 >= kMaxBrickTracks) {
        GameBadIndex(BAD_MOVE, "[obj] circling actor: track point %d out of range", o->Info3);
        return;
    }
    if (o->Info2 == 0) o->Info2 = (s32)TimerRefHR;
    const u32 a = (u32)o->Info1 + ((TimerRefHR - (u32)o->Info2) * 320u) / (u32)(s32)o->SRot;
    const T_TRACK_POINT& p = ListBrickTrack[o->Info3];
    LongRotate(0, o->Info0, (int)(a & 0xFFF));
    o->Obj.X = p.X + X0;
    o->Obj.Z = p.Z + Z0;
    // Mode 9 faces a quarter turn on from the angle on the circle, mode 10 half a turn.
    o->Obj.Beta = (s32)((a + (o->Move == 9 ? 1024u : 2048u)) & 0xFFF);
}

// Blows up on a negative floor code, on contact with an object, or when the clock reaches Info0.
// None of these is tested while WF_CLIMB is set.
void Penguin(T_OBJET* o) {
    InitAnim(1, 0, 1);
    if (o->WorkFlags & WF_CLIMB) return;
    bool boom = false;
    if (o->FloorCode < 0) o->FloorCode = 0, boom = true;
    if (o->ObjCol != -1) boom = true;
    if (TimerRefHR >= (u32)o->Info0) boom = true;
    if (boom) ExplodeMecaPingouin(o);
}

}  // namespace

void Movement_AimAt(T_OBJET* o, s32 target) { AimAt(o, target); }

void ManualRealAngle(T_OBJET* o) {
    CatchUp(&o->BoundAngle);
    o->BoundAngle.Speed = (Input & kLeft) ? 1024 : (Input & kRight) ? -1024 : 0;
    if ((Jumping & 0x3FF) || (o->WorkFlags & WF_FRAME_TURNS)) {
        // Restarting the accumulator at each step keeps the time spent in a jump from piling up
        // into a sudden turn afterwards.
        o->BoundAngle.Acc = 500;
        o->BoundAngle.TimeRef = (s32)TimerRefHR;
    }
}

void DoDir(s32 n) {
    if (!ValidActor(n)) return;
    T_OBJET* o = &ListObjet[n];
    if (o->Obj.Body == -1) return;

    // A falling actor chooses nothing new. Mode 1 still records its keys, so that the first step
    // after the fall compares against current ones. Animation 32 is let through because
    // ProtopackFlight has to end that descent.
    if ((o->WorkFlags & WF_FALLING) && o->GenAnim != 32) {
        if (o->Move == 1) {
            ManualRealAngle(o);
            LastMyJoy = (s32)(Input & 0xF);
        }
        return;
    }
    if (o->WorkFlags & WF_SKATING) o->Obj.Beta = GetBoundAngleMove(&o->BoundAngle) & 0xFFF;
    // Advances the turn begun at an earlier step before the mode below sets a new target. Mode 1
    // is left out because Turn and Throw change its heading themselves.
    if (!(o->Flags & OBJ_SPRITE) && o->Move != 1 && o->Move != 8 && o->Move != 13) {
        if (o->WorkFlags & WF_FRAME_TURNS) {
            o->BoundAngle.Acc = 500;
            o->BoundAngle.TimeRef = (s32)TimerRefHR;
        } else {
            o->Obj.Beta = GetBoundAngleMove(&o->BoundAngle) & 0xFFF;
        }
    }

    switch (o->Move) {
    case 1: Manual(o, n); break;
    case 2: {
        if (!ValidActor(o->Info3)) {
            GameBadIndex(BAD_MOVE, "[obj] actor %d follows actor %d, which does not exist", n, o->Info3);
            break;
        }
        const T_OBJET& t = ListObjet[o->Info3];
        const s32 dx = t.Obj.X - o->Obj.X, dz = t.Obj.Z - o->Obj.Z;
        // A target straight along Z is settled without the angle routine: 2048 towards negative Z,
        // otherwise 0, which also covers two actors on the same spot.
        const s32 target = dx == 0 ? (dz < 0 ? 2048 : 0) : GetAngleVector2D(dx, dz);
        // With SRot 0 AimAt would set a speed of 0 and never arrive, so such actors face the
        // target at once, as sprites do.
        if ((o->Flags & OBJ_SPRITE) || o->SRot == 0) o->Obj.Beta = target;
        else if (!(o->WorkFlags & WF_NO_TURN_ON_HIT)) AimAt(o, target);
        break;
    }
    case 3:
        // -1 means no place in the track program; entering this mode starts it from the beginning.
        if (o->OffsetTrack == -1) o->OffsetTrack = 0;
        break;
    case 6:
    case 11:
        if (!ValidActor(o->Info3)) {
            GameBadIndex(BAD_MOVE, "[obj] actor %d copies actor %d, which does not exist", n, o->Info3);
            break;
        }
        o->Obj.X = ListObjet[o->Info3].Obj.X;
        o->Obj.Z = ListObjet[o->Info3].Obj.Z;
        if (o->Move == 11) {
            o->Obj.Beta = ListObjet[o->Info3].Obj.Beta;
            // Rebuilt around the copied heading, or a turn left over from before would pull the
            // actor away from it at the next step.
            o->BoundAngle = {0, 500, (s32)TimerRefHR, o->Obj.Beta & 0xFFF, o->Obj.Beta & 0xFFF};
        }
        break;
    case 7: Penguin(o); break;
    case 8: DoDirWagon(o); break;
    case 9:
    case 10: Circle(o); break;
    case 12:
    case 13: DoDirBuggy(o, n); break;
    default: break;
    }
}

namespace {

// What a behaviour switch does before the hero is rebuilt: the weapon the
// behaviour holds, the behaviour record and the hero's description. *body is
// the generic body the behaviour asks for. false when the behaviour has no
// description: then the hero keeps his body and description.
bool TakeComportement(s32 b, s32* body) {
    T_OBJET* hero = &ListObjet[0];
    // Tests the behaviour being left, so it must run before Comportement is overwritten below.
    if ((Comportement == 8 || Comportement == 4) && IsSamplePlaying(5)) {
        StopOneSample(5);
        hero->SampleHandle = 0;
    }
    // Out of the buggy the behaviour menu loses its buggy row; behaviour 12 links it back below.
    if ((Comportement == 12 || hero->Move == 12 || hero->Move == 13) && g_gameMenuHooks.buggyRow)
        g_gameMenuHooks.buggyRow(false);
    *body = hero->GenBody;
    // Behaviours without a body of their own here keep the one just read. Weapons 22 and 40 come
    // with particular behaviours, so returning to 0 to 3 swaps them for weapon 1.
    switch (b) {
    case 0: case 1: case 2: case 3:
        if (Weapon == 22 || Weapon == 40) Weapon = 1;
        break;
    case 4: case 8: Weapon = 1, *body = 1; break;
    case 12:
        if (g_gameMenuHooks.buggyRow) g_gameMenuHooks.buggyRow(true);
        Weapon = 1, *body = 1;
        break;
    case 6: Weapon = 22, *body = 1; break;
    case 7: case 9: case 10: case 11: Weapon = 40, *body = 1; break;
    case 13:
        // The sparks go with the spell, or they would keep circling and the hero stay unharmed.
        if (ProtectActif()) ToggleSortProtection();
        break;
    default: break;
    }
    // Switched before the description is checked: after a false return the hero is already in the
    // new behaviour, with his old body.
    Comportement = (u8)b;
    PtrComportement = &ListComportement[b];
    if (!ListComportement[b].PtrFile3D) {
        GameBadIndex(BAD_MOVE, "[obj] behaviour %d has no description loaded: the hero keeps its body", b);
        return false;
    }
    hero->PtrFile3D = ListComportement[b].PtrFile3D;
    hero->File3D = ListComportement[b].File3D;
    return true;
}

}  // namespace

// Rebuilds the hero from nothing. A number outside 0 to 13 is ignored, and a missing description
// stops before body or animation is cleared.
void SetComportement(s32 b) {
    if (b < 0 || b > 13) return;
    s32 body;
    if (!TakeComportement(b, &body)) return;
    T_OBJET* hero = &ListObjet[0];
    hero->GenBody = 255;
    hero->Obj.Body = hero->Obj.NextBody = -1;
    InitBody(body, 0);

    // Read before GenAnim is cleared, since a loaded game resumes this animation with its own
    // FlagAnim. A reinit restores the Memo values instead, and an ordinary switch starts standing
    // at frame 0.
    const u16 previous = hero->GenAnim;
    hero->GenAnim = 255;
    if (FlagReinit) {
        hero->FlagAnim = 0;
        InitAnim(MemoAnim, MemoFlagAnim, 0);
        ClearExtras();
        ObjectSetFrame(&hero->Obj, MemoFrame);
    } else if (FlagLoadGame) {
        InitAnim(previous, hero->FlagAnim, 0);
    } else {
        hero->FlagAnim = 0;
        InitAnim(0, 0, 0);
        ObjectSetFrame(&hero->Obj, 0);
    }
}

// Changes weapon, behaviour and description only; the body asked for is dropped, so the hero's
// present body and animation carry on.
void KeepComportement(s32 b) {
    if (b < 0 || b > 13) return;
    s32 body;
    TakeComportement(b, &body);
}
