// The life-script interpreter: runs one actor's byte code for one simulation
// step, in place inside the loaded scene file.
#include "game/life.h"
#include "game/track.h"
#include "game/loop.h"
#include "game/scene_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "platform/log.h"
#include "platform/random.h"
#include "data/settings_vars.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "world/scene_palette.h"
#include "world/world.h"
#include "world/camera.h"
#include "world/incrust.h"
#include "game/savefile.h"

// Runs an actor's life script by reading opcodes and operands through one shared cursor, PtrPrg,
// inside bounds that must be set before anything is read. DoLife starts at the actor's OffsetLife
// and carries out instructions until one ends the step; the cursor is not saved, so the next step
// starts from OffsetLife again unless an instruction has changed it. Conditions go through
// DoFuncLife and DoTest, which pass their result in the globals Value and TypeAnswer. Some
// conditional jumps rewrite their own opcode in the buffer, so the script itself holds state. An
// instruction has to consume all its operands even when it does nothing, or the next byte read as
// an opcode is the wrong one.
u8* PtrPrg;
// Number of the actor whose script is logged as it runs; a negative value turns the log off.
s32 DbgLifeTraceObj = -1;

namespace {

const u8* s_begin;   // bounds of the buffer the running program lives in
const u8* s_end;
u8* s_ptrLife;       // first byte of the running program

// The end is exclusive. Until bounds have been set both are null and nothing counts as inside.
bool InBounds(const u8* p) { return p >= s_begin && p < s_end; }

bool Traced(s32 n) { return DbgLifeTraceObj >= 0 && DbgLifeTraceObj == n; }

// Targets count from the first byte of the program, not from the jump itself. A target outside the
// buffer makes Life_Byte give 0, which is LM_END.
void Jump(s16 target) { PtrPrg = s_ptrLife + target; }

// Rewrites the opcode byte of the running instruction, when it lies in the buffer.
void Patch(u8* at, u8 code) {
    // The change stays in the loaded script, so it still holds at the next step. at must be the
    // address of the opcode, taken before its operands were read.
    if (InBounds(at)) *at = code;
}

// Planet chooses the currency: up to 1 it is gold pieces, above that zlitos. Money reads by the
// same rule, and the two must agree.
void SetMoney(s32 v) {
    if (Planet <= 1) NbGoldPieces = v;
    else NbZlitosPieces = v;
}

s32 Money() { return Planet <= 1 ? NbGoldPieces : NbZlitosPieces; }

// Game variable 8 is the money of the other planet's currency, kept in step.
void MirrorMoney() {
    // With Planet at 2, writing 50 to variable 8 sets NbGoldPieces to 50, while Money still
    // answers with the zlitos.
    if (Planet > 1) NbGoldPieces = ListVarGame[8];
    else NbZlitosPieces = ListVarGame[8];
}

// Ends a turn in progress by making the current and the final angle equal to the heading. Call it
// after Beta has been set, otherwise the old heading is taken. Only the copies are masked: a Beta
// of 4100 gives 4 here and stays 4100 in Obj.
void ResetTurn(T_OBJET* o) {
    o->BoundAngle.Speed = 0;
    o->BoundAngle.Acc = 500;
    o->BoundAngle.TimeRef = TimerRefHR;
    o->BoundAngle.Cur = o->BoundAngle.End = o->Obj.Beta & 4095;
}

// The actor keeps its place in ListObjet. A Life of 0 makes LivingObj refuse it, and WF_DEAD tells
// the life point instructions that it has to be given a body again.
void KillObj(T_OBJET* o) {
    o->WorkFlags |= WF_DEAD;
    o->Obj.Body = -1;
    o->ZoneSce = -1;
    o->Life = 0;
}

// Moves an actor's track to `offset`, noting the label found there.
void SetTrackAt(T_OBJET* o, s16 offset) {
    // Comes before the new offset is stored, so that CleanTrack still sees the track being left.
    CleanTrack(o);
    o->OffsetTrack = offset;
    // Byte 9 is the label opcode and the byte after it the label's number: 9, 5 at offset 20 gives
    // OffsetLabelTrack 20 and LabelTrack 5. Away from a label both fields are left alone here, and
    // a negative offset skips the test altogether.
    if (offset >= 0 && o->PtrTrack && InBounds(o->PtrTrack + offset) && o->PtrTrack[offset] == 9 &&
        InBounds(o->PtrTrack + offset + 1)) {
        o->OffsetLabelTrack = offset;
        o->LabelTrack = o->PtrTrack[offset + 1];
    }
}

// Flags of every zone of `type` numbered k.
template <class F>
void ForZones(u16 type, s32 k, F f) {
    // Several zones may carry the same number; f is run on each match, not just the first.
    for (s32 i = 0; i < NbZones; i++)
        if (ListZone[i].Type == type && ListZone[i].Num == k) f(ListZone[i]);
}

// bit may be a mask of several bits, which are then set or cleared together.
void SetBit(u32& flags, u32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// Reads an actor operand: null when it names no actor of the scene.
T_OBJET* ObjOperand(s32 self, u8 obj) {
    if (Life_ValidObj(obj)) return &ListObjet[obj];
    Log_Info("[life] obj=%d names actor %d outside the scene", self, obj);
    return nullptr;
}
// A dead actor gives null without a log line; only a number outside the scene is reported.
// Instructions that must also reach the dead, such as those giving life points, use ObjOperand
// instead.
T_OBJET* LivingObj(s32 self, u8 obj) {
    T_OBJET* o = ObjOperand(self, obj);
    return (o && o->Life > 0) ? o : nullptr;
}

// Movement modes that read a parameter byte.
bool MoveHasParam(u8 m) { return m == 2 || m == 6 || m == 9 || m == 10 || m == 11; }

// Lets go of every actor that actor n carries: each one's own animation
// step then finds no carrier under it and drops it to the ground.
void ReleasePassengers(s32 n) {
    // An actor without the carrier flag has no passengers to look for. CarryBy is compared as a
    // whole, so a value with extra bits set does not match.
    if (!(ListObjet[n].Flags & OBJ_CARRIER)) return;
    for (s32 k = 0; k < NbObjets && k < kMaxObjets; k++)
        if (ListObjet[k].CarryBy == n) ListObjet[k].CarryBy = -1;
}

// The operand cursor is at the mode's parameter byte, when it has one.
void ChangeMove(s32 n, u8 move) {
    // First undoes what the old mode had set up, then stores the new one, and only then calls
    // AdjustDirObject, which is told the old mode as well.
    T_OBJET* a = &ListObjet[n];
    u8 old = a->Move;
    if (old == 8) {
        a->WorkFlags &= ~WF_VEHICLE;
        ResetTurn(a);
    } else if (old == 1 || old == 9 || old == 10) {
        ResetTurn(a);
    } else if (old == 12) {
        // Leaving the parked buggy for anything but driving it puts the hero back on foot.
        if (move != 13) LeaveBuggy(0);
    } else if (old == 13) {
        // Going from driving (13) to parked (12) keeps the hero with the buggy; any other change
        // puts him back on foot.
        if (move != 12) LeaveBuggy(0);
        ResetTurn(a);
    }
    a->Move = move;
    AdjustDirObject(a, old);
    // The protection spell only holds while the hero walks under the player's control.
    if (n == 0 && ProtectActif() && a->Move != 1) ToggleSortProtection();
}

// Before a dialogue: the scene palette shown again in case a flash or a fade
// changed it.
void PaletteBack() {
    if (PtrPal) SetVideoPalette(PtrPal);
}
// A message: speak plays the talking animation, dial's voice and colours
// write the text.
void Say(s32 speak, u8 dial, s16 text) {
    // The actor who makes the talking movements and the one whose voice and colour are used can
    // differ: the radio message passes this actor for the first and the hero for the second.
    NumObjSpeak = speak;
    PaletteBack();
    if (g_gameDialogueHooks.dial) g_gameDialogueHooks.dial(dial, text, 1);
}

s32 ClampS16(s32 v) { return std::clamp(v, -32768, 32767); }

// Kind word of an overlay slot in use: its type and type flags.
s32 IncrustKind(const T_INCRUST_DISP& d) { return d.Type | (d.TypeFlags << 8); }

// Frees the counting-number overlays: every one, or only the first.
void FreeCounters(bool all) {
    // 0x102 is Type 2 with TypeFlags 1. A Num of -1 marks an unused slot, so writing it is all
    // that freeing takes.
    for (T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Num != -1 && IncrustKind(d) == 0x102) {
            d.Num = -1;
            if (!all) return;
        }
}

// A track point operand; null (with a log line) when the scene has no such point.
const T_TRACK_POINT* TrackPoint(s32 n, u8 p, const char* what) {
    // The point number goes into Value, the same global that conditions use, even when the point
    // does not exist and null is returned.
    Value = p;
    if (p < NbBrickTrack) return &ListBrickTrack[p];
    Log_Info("[life] obj=%d %s: point %d outside the track points", n, what, p);
    return nullptr;
}

// Plays a sample at the actor with the mixer's default parameters.
void SampleAt(const T_OBJET* o, s32 s, s32 pitch, s32 detune, s32 repeat) {
    HQ_3D_MixSample(s, pitch, detune, repeat, o->Obj.X, o->Obj.Y, o->Obj.Z);
}

// These are globals of the mixer, so they have to be set before the sample is started.
void SampleParams(s16 detune, u8 volume, s16 frequency) {
    ParmSampleDecalage = detune;
    ParmSampleVolume = volume;
    ParmSampleFrequence = frequency;
}

// LM_INIT_BUGGY: the buggy actor n shows where it was left, or hides.
void InitBuggy(s32 n, u8 m) {
    // ListBuggy holds five 32-bit numbers: X, Y, Z, cube and heading, at bytes 0, 4, 8, 12 and 16.
    // Mode 2 always records the present place; another non-zero mode does so only the first time,
    // and otherwise the recorded place is used.
    T_OBJET* self = &ListObjet[n];
    self->Flags |= 0x10 | 0x40;
    auto remembered = [](int at) {
        s32 v;
        std::memcpy(&v, g_saveKept.ListBuggy + at, 4);
        return v;
    };
    if (m == 2 || (NumBuggy == 0 && m != 0)) {
        // The order must match the byte offsets passed to remembered below.
        const s32 keep[5] = {self->Obj.X, self->Obj.Y, self->Obj.Z, NumCube, self->Obj.Beta};
        std::memcpy(g_saveKept.ListBuggy, keep, sizeof keep);
        InitBody(0, n);
        // Bit 0x80 keeps the number from being 0, which means no buggy yet, even for actor 0.
        // Actor 5 is stored as 133.
        NumBuggy = (u8)(n | 0x80);
        return;
    }
    // Nothing has been recorded yet, so the buggy is only hidden and NumBuggy stays 0; a later
    // call with another mode still counts as the first.
    if (m == 0 && NumBuggy == 0) {
        InitBody(255, n);
        return;
    }
    const u8 heroMove = NbObjets > 0 ? ListObjet[0].Move : 0;
    // Modes 12 and 13 mean the hero is with the buggy already, so this actor must not show a
    // second one.
    if (heroMove == 12 || heroMove == 13) {
        InitBody(255, n);
    } else if (remembered(12) == NumCube) {
        self->Obj.X = remembered(0), self->Obj.Y = remembered(4), self->Obj.Z = remembered(8);
        self->Obj.Beta = remembered(16);
        InitBody(0, n);
        ResetTurn(self);
    } else {
        s32 cx = 0, cy = 0;
        if (!LoadSceneCubeXY(remembered(12), &cx, &cy)) {
            InitBody(255, n);
            ResetTurn(self);
        } else {
            // The recorded place belongs to another cube, so it is shifted by 32768 per cube: with
            // the current cube at X 3, the other at 4 and a recorded X of 1000, the result is
            // 33768. Height is not shifted.
            self->Obj.X = (cx - CurrentCubeX) * 32768 + remembered(0);
            self->Obj.Z = (cy - CurrentCubeY) * 32768 + remembered(8);
            self->Obj.Y = remembered(4);
            self->Obj.Beta = remembered(16);
            // Replaces the whole flag word, including the 0x10 and 0x40 set at the start.
            self->Flags = 0x123000;
            InitBody(0, n);
            ResetTurn(self);
        }
    }
    // Recorded for a hidden buggy too, so the next call looks at the remembered place.
    NumBuggy = (u8)(n | 0x80);
}

// LM_RESET_OBJ: the displayed object rebuilt from scratch where it stands.
void ResetObj(s32 n, u16 anim) {
    // Body number and place are saved first because the memset clears the whole Obj.
    T_OBJET* o = &ListObjet[n];
    const u8 g = o->GenBody;
    const s32 x = o->Obj.X, y = o->Obj.Y, z = o->Obj.Z, beta = o->Obj.Beta;
    // 255 stands for no body and no animation, so the two Init calls below do not find the old
    // numbers still in force.
    o->GenBody = 255;
    o->FlagAnim = 0;
    o->GenAnim = 255;
    std::memset(&o->Obj, 0, sizeof o->Obj);
    // The cleared bytes would read as number 0 here, so the indices are set to -1 by hand.
    o->Obj.Body = o->Obj.NextBody = o->Obj.Anim = -1;
    o->Obj.Texture = o->Obj.NextTexture = -1;
    InitBody(g, n);
    InitAnim(anim, 0, n);
    // Restored last, after InitBody and InitAnim, so the actor stands exactly where it did
    // whatever those set.
    o->Obj.X = x, o->Obj.Y = y, o->Obj.Z = z, o->Obj.Beta = beta;
}

// LM_ADD_ARDOISE: a page of the slate is held and becomes the current one.
void AddArdoise(u8 page) {
    // Variable 28 must be non-zero, which means the slate is held; without it the page is ignored.
    if (ListVarGame[28] == 0) return;
    s32 i = 0;
    while (i < NbArdoise && i < 5 && ListArdoise[i] != page) i++;
    // A page already held is only made current, so no page is stored twice. With pages 3 and 7
    // held, 7 selects index 1, and 9 is added at index 2. At five pages a new one is not stored,
    // though the icon below still appears.
    if (i < NbArdoise && i < 5) {
        CurrentArdoise = (u8)i;
    } else if (NbArdoise < 5) {
        ListArdoise[NbArdoise] = page;
        CurrentArdoise = NbArdoise;
        NbArdoise++;
    }
    InitIncrustDisp(0x105, 28, 0, 0, 0, 0, 3);
}

// LM_FADE_TO_PALETTE.
void FadeToPalette(u8 p) {
    // Number 3 is black: the fade starts from the palette in use, so PtrPal may change only
    // afterwards. FlagFade then records that the screen is already dark.
    if (p == 3) {
        FadeToBlackAndSamples(PtrPal);
        PtrPal = PtrPalBlack;
        FlagFade = 1;
        return;
    }
    if (p > 2) return;
    u8* const targets[3] = {PtrPalNormal, PtrPalCurrent, PtrPalEclair};
    u8* target = targets[p];
    if (!target) return;
    // Coming from black the picture fades in together with the samples; between two lit palettes
    // only the colours blend. With no current palette there is no fade, only the new pointer.
    if (PtrPal == PtrPalBlack) FadeToPalAndSamples(target);
    else if (PtrPal) FadePalToPal(PtrPal, target);
    PtrPal = target;
}

}  // namespace

// DoLife sets these itself for a program inside the scene buffer. For one held elsewhere the
// caller has to set them first, since reads outside them give 0.
void Life_SetBounds(const u8* begin, const u8* end) {
    s_begin = begin;
    s_end = end;
}

// Returns true when skipping the video leads to another scene; the caller must then stop the
// script at once, because NumCube has already been invalidated.
bool Life_PlayVmf(const char* name) {
    // Time spent in the video must not count as game time. Both ways out call RestoreTimer, and a
    // new one would have to as well.
    SaveTimer();
    if (!FlagFade) FadeToBlackAndSamples(PtrPal);
    FlagFade = 1;
    if (Game_Verbose()) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", name);
    if (PlayVmf(name) == 41 && CinemaMode > 1) {
        // Skipping a cinema scene jumps to the scene its mode names.
        NewCube = CinemaMode;
        // NewCube already holds the scene number, so the mode can be cleared now; the other way
        // round the number would be lost.
        CinemaMode = 0;
        ListVarGame[249] = 1;
        NumCube = -1;
        // No fade here: the screen went black before the video (FlagFade
        // above), and the video ends on black.
        FlagFade = 1;
        FirstTime = 1;
        RestoreTimer();
        return true;
    }
    // Only an interior scene has a grid to rebuild, and only when a scene is loaded.
    if (CubeMode == 0 && NumCube >= 0) InitGrille(NumCube);
    ClearPartFlows();   // the sparks of before the video do not carry on after it
    ChoicePalette();
    FlagFade = 1;
    FirstTime = 1;
    RestoreTimer();
    return false;
}

// The cursor moves on even outside the buffer, and the value there is 0. As an opcode 0 is LM_END,
// so a program that runs off its buffer ends itself, and a string read always finds its
// terminator.
u8 Life_Byte() {
    u8 v = InBounds(PtrPrg) ? *PtrPrg : 0;
    PtrPrg++;
    return v;
}

// Low byte first; the two reads are separate statements because their order matters. 2C 01 gives
// 300, FF FF gives -1.
s16 Life_Word() {
    u8 lo = Life_Byte();
    u8 hi = Life_Byte();
    return (s16)(lo | (hi << 8));
}

bool Life_ValidObj(s32 n) { return n >= 0 && n < NbObjets && n < kMaxObjets; }

// One step of actor n. An OffsetLife of -1 means the script has ended, and nothing runs. In the
// switch a break goes on to the next instruction, while a return ends the step.
void DoLife(s32 n) {
    if (!Life_ValidObj(n)) return;
    T_OBJET* self = &ListObjet[n];
    if (self->OffsetLife == -1 || !self->PtrLife) return;
    s_ptrLife = self->PtrLife;
    // A program outside the scene buffer keeps the bounds that were set before the call.
    if (PtrScene && self->PtrLife >= PtrScene && self->PtrLife < PtrScene + PtrSceneMem)
        Life_SetBounds(PtrScene, PtrScene + PtrSceneMem);
    PtrPrg = s_ptrLife + self->OffsetLife;
    if (Traced(n))
        Log_Info("[life] obj=%d DoLife off=%d comport=%d track=%d zone_sce=%d", n, self->OffsetLife,
                 self->OffsetLifeMemo, self->LabelTrack, self->ZoneSce);

    // Skipped opcodes count too, so a script that jumps in a circle cannot hold up the game.
    // Stopping this way leaves OffsetLife alone, and the next step begins again from the same
    // offset.
    for (int count = 0;; count++) {
        if (count >= kLifeStepBound) {
            Log_Info("[life] obj=%d ran %d instructions in one step: stopped at offset %d", n, kLifeStepBound,
                     (int)(PtrPrg - s_ptrLife));
            return;
        }
        // Kept because Patch needs the opcode's address after the operands have been read.
        u8* at = PtrPrg;
        u8 code = Life_Byte();
        // An unknown code is passed over as a single byte.
        if (code > 154) continue;
        switch (code) {
        case 0: case 41:   // LM_END, LM_END_LIFE
            self->OffsetLife = -1;
            return;
        case 11: case 35:  // LM_STOP, LM_RETURN
            return;
        // What opcode 13 becomes once its block has run. It always jumps past the block, and turns
        // back into 13 when the condition is false, so the block runs once each time the condition
        // becomes true, not at every step while it holds.
        case 2: {          // LM_IF_EDGE_SPENT
            DoFuncLife(self);
            if (!DoTest()) Patch(at, 13);
            Jump(Life_Word());
            break;
        }
        case 3: case 15: case 117:   // LM_GOTO, LM_ELSE, LM_GOTO2
            Jump(Life_Word());
            break;
        // What opcode 14 becomes after its block has run. The condition is evaluated only to carry
        // the cursor past it, and the jump is taken whatever the result.
        case 4:            // LM_IF_ONCE_SPENT
            DoFuncLife(self);
            DoTest();
            Jump(Life_Word());
            break;
        case 10: {         // LM_SET_PALETTE
            u8 p = Life_Byte();
            u8* pals[4] = {PtrPalNormal, PtrPalCurrent, PtrPalEclair, PtrPalBlack};
            if (p <= 3 && pals[p]) {
                SaveTimer();
                SetVideoPalette(pals[p]);
                PtrPal = pals[p];
                RestoreTimer();
            }
            break;
        }
        // Opcode 55 jumps when the condition is true, the others when it is false. When 13 or 14
        // falls through into its block it patches itself to 2 or 4, which keeps the block from
        // running again at the next step.
        case 12: case 112: case 13: case 14: case 55: {   // the conditional jumps
            DoFuncLife(self);
            int t = DoTest();
            if (code == 12 || code == 112) {
                if (Traced(n)) Log_Info("[life]     IF -> Value=%d", Value);
            }
            // Read whether or not the jump is taken, since the cursor has to get past the target.
            s16 target = Life_Word();
            bool jump = code == 55 ? t != 0 : t == 0;
            if (jump) Jump(target);
            else if (code == 13) Patch(at, 2);
            else if (code == 14) Patch(at, 4);
            break;
        }
        case 17: InitBody(Life_Byte(), n); break;
        case 18: {
            // Both operands are read before the actor is checked, so a refused actor still leaves
            // the cursor on the next instruction. Separate declarators run from left to right; two
            // reads as arguments of one call would have no fixed order.
            u8 o = Life_Byte(), body = Life_Byte();
            if (LivingObj(n, o)) InitBody(body, o);
            break;
        }
        case 19: InitAnim((u16)Life_Word(), 0, n); break;
        case 20: {
            u8 o = Life_Byte();
            u16 anim = (u16)Life_Word();
            if (LivingObj(n, o)) InitAnim(anim, 0, o);
            break;
        }
        case 21: {         // LM_SET_CAMERA_ZONE
            u8 k = Life_Byte(), on = Life_Byte();
            // The active bit is cleared both when switching on and when switching off, so a zone
            // never stays active from its earlier state.
            ForZones(ZONE_TYPE_CAMERA, k, [&](T_ZONE& z) {
                SetBit(z.Flags, ZONE_ON, on != 0);
                z.Flags &= ~ZONE_ACTIVE;
            });
            break;
        }
        case 22:           // LM_CAMERA_CENTER: a quarter turn of the view around the actor
            // Only the low two bits count and a full turn is 4096: an operand of 5 acts as 1, a
            // turn of 1024.
            AddBetaCam = (Life_Byte() & 3) * 1024;
            CameraCenter(2);
            FirstTime = 1;
            break;
        case 23: SetTrackAt(self, Life_Word()); break;
        case 24: {
            u8 o = Life_Byte();
            s16 off = Life_Word();
            if (T_OBJET* obj = LivingObj(n, o)) SetTrackAt(obj, off);
            break;
        }
        // 0 forbids falling and 1 allows it; 2 forbids it and also breaks off a fall in progress,
        // going back to animation 0. Other values change nothing.
        case 26: {         // LM_SET_FALLING
            u8 m = Life_Byte();
            if (m == 0) self->Flags &= ~OBJ_FALLABLE;
            else if (m == 1) self->Flags |= OBJ_FALLABLE;
            else if (m == 2) {
                if (self->WorkFlags & WF_FALLING) {
                    self->WorkFlags &= ~WF_FALLING;
                    InitAnim(0, 0, n);
                }
                self->Flags &= ~OBJ_FALLABLE;
            }
            break;
        }
        case 27: {         // LM_SET_MOVE
            ChangeMove(n, Life_Byte());
            break;
        }
        case 28: {         // LM_SET_MOVE_OBJ
            u8 o = Life_Byte(), m = Life_Byte();
            // ChangeMove takes care of the mode's parameter byte. When it is not called, the byte
            // must be skipped here or it would be run as an opcode.
            if (LivingObj(n, o)) ChangeMove(o, m);
            else if (MoveHasParam(m)) Life_Byte();
            break;
        }
        case 29: {         // LM_CAMERA_FOLLOW
            u8 o = Life_Byte();
            // A dead actor can be followed too, so only its existence is checked.
            if (T_OBJET* obj = ObjOperand(n, o)) {
                NumObjFollow = o;
                FirstTime = 1;
                // Turns the position into grid cells, 512 units wide and 256 high, with the height
                // one cell up: X 5120 gives 10, Y 512 gives 3.
                StartXCube = obj->Obj.X / 512;
                StartYCube = (obj->Obj.Y + 256) / 256;
                StartZCube = obj->Obj.Z / 512;
                CheckZoneSce(obj, o);
                CameraCenter(0);
            }
            break;
        }
        case 30: {         // LM_COMPORTEMENT_HERO
            u8 b = Life_Byte();
            InitAnim(0, 0, 0);
            if (b <= 13) SetComportement(b);
            // The demo shows the player the behaviour it just chose, unless the
            // scene is about to be redrawn whole anyway.
            if (DemoSlide) {
                Log_Debug("[demo] LM_COMPORTEMENT_HERO cube=%d FirstTime=%d menu=%d", NumCube, FirstTime,
                          FirstTime != 1 ? 1 : 0);
                if (FirstTime != 1 && g_gameScreenHooks.behaviourMenu) g_gameScreenHooks.behaviourMenu(2000);
            }
            break;
        }
        case 31: {         // LM_SET_VAR_CUBE
            u8 v = Life_Byte(), x = Life_Byte();
            if (v >= kNbVarCube) break;
            ListVarCube[v] = x;
            if (Traced(n)) Log_Info("[life] obj=%d SET cube_var[%d] = %d", n, v, x);
            break;
        }
        // Changes only where the next step starts; the rest of the present behaviour still runs,
        // because PtrPrg is not moved.
        case 33: self->OffsetLife = Life_Word(); break;
        case 34: {
            u8 o = Life_Byte();
            s16 off = Life_Word();
            if (T_OBJET* obj = LivingObj(n, o)) obj->OffsetLife = off;
            break;
        }
        case 36: {         // LM_SET_VAR_GAME
            u8 v = Life_Byte();
            s16 x = Life_Word();
            ListVarGame[v] = x;
            if (v == 8) MirrorMoney();
            if (Traced(n)) Log_Info("[life] obj=%d SET game_var[%d] = %d", n, v, x);
            break;
        }
        case 37:
            // If the operand names this very actor, it is marked dead but its step goes on; opcode
            // 38 also ends the step.
            if (T_OBJET* obj = ObjOperand(n, Life_Byte())) KillObj(obj);
            break;
        case 38:
            KillObj(self);
            return;
        case 39: {         // LM_USE_ONE_KEY: the key shows, and the count runs down
            if (NbLittleKeys <= 0) break;
            // The old count is kept so that the overlay can run from it to the new one, for
            // instance from 3 to 2.
            const s32 before = NbLittleKeys--;
            InitIncrustDisp(0x100, 6, 12, 15, 0, 0, 2);
            // An older counter must go first, or two numbers would be drawn at the same place.
            FreeCounters(true);
            InitIncrustDisp(0x102, (s16)before, 32, 20, (s16)NbLittleKeys, 0, 2);
            break;
        }
        case 40: {         // LM_SUB_MONEY
            const s32 before = Money();
            // The purse stops at 0: taking 50 from 30 leaves 0, and the counter then runs from 30
            // to 0.
            SetMoney(std::max(0, before - Life_Word()));
            InitIncrustDisp(0x100, Planet <= 1 ? 18 : 19, 12, 15, 0, 0, 3);
            FreeCounters(false);
            InitIncrustDisp(0x102, (s16)before, 32, 20, (s16)Money(), 0, 3);
            break;
        }
        // Stops the track but remembers its last label. Opcode 43 resumes from that label, not
        // from the point where the track was stopped.
        case 42:
            CleanTrack(self);
            self->MemoLabelTrack = self->OffsetLabelTrack;
            self->OffsetTrack = -1;
            break;
        case 43: SetTrackAt(self, self->MemoLabelTrack); break;
        case 45: ListVarGame[253]++; break;
        case 46: {         // LM_FOUND_OBJECT
            u8 item = Life_Byte();
            if (Traced(n)) Log_Info("[life] obj=%d FOUND_OBJECT item=%d", n, item);
            SaveTimer();
            DoFoundObj(item);
            RestoreTimer();
            break;
        }
        // The place is measured from StepX or StepZ, not from where the door is now, so repeating
        // the instruction does not move it further. With a distance of 1024, opcode 47 puts X at
        // StepX - 1024.
        case 47: case 48: case 49: case 50: {   // the doors
            s16 d = Life_Word();
            static const s32 kBeta[4] = {3072, 1024, 2048, 0};
            self->Obj.Beta = kBeta[code - 47];
            if (code == 47) self->Obj.X = self->Obj.StepX - d;
            if (code == 48) self->Obj.X = self->Obj.StepX + d;
            if (code == 49) self->Obj.Z = self->Obj.StepZ - d;
            if (code == 50) self->Obj.Z = self->Obj.StepZ + d;
            // The door is put straight at its place, so a movement still under way has to be
            // stopped or it would carry on from there.
            self->WorkFlags &= ~WF_DOOR_MOVING;
            self->SRot = 0;
            break;
        }
        case 51: {         // LM_GIVE_BONUS
            const u8 again = Life_Byte();
            // No bonus is given unless one of these option bits is set, yet the line below marks
            // the actor as done either way when the operand is 0.
            if (self->OptionFlags & 0x1F0) GiveExtraBonus(self);
            if (again == 0) self->OptionFlags |= 0x1;
            break;
        }
        case 52:           // LM_CHANGE_CUBE
            // Only requests the change; the script goes on with its next instruction.
            NewCube = Life_Byte();
            FlagChgCube = 2;
            break;
        case 53: SetBit(self->Flags, OBJ_COL_OBJ, Life_Byte() != 0); break;
        case 54: {
            u8 m = Life_Byte();
            // Both bits are cleared first because the modes exclude each other: 1 sets one bit, 2
            // sets both, and other values leave none.
            self->Flags &= ~(OBJ_COL_BRICK | OBJ_NO_CORNER_HERO);
            if (m == 1) self->Flags |= OBJ_COL_BRICK;
            if (m == 2) self->Flags |= OBJ_COL_BRICK | OBJ_NO_CORNER_HERO;
            break;
        }
        case 56: SetBit(self->Flags, OBJ_NO_COL, Life_Byte() != 0); break;
        case 57: {
            u8 o = Life_Byte(), on = Life_Byte();
            // The operand says whether a shadow is wanted while the flag says there is none, hence
            // the reversed test.
            if (T_OBJET* obj = LivingObj(n, o)) SetBit(obj->Flags, OBJ_NO_SHADOW, on == 0);
            break;
        }
        case 58: {         // LM_SET_POS
            const T_TRACK_POINT* q = TrackPoint(n, Life_Byte(), "LM_SET_POS");
            if (!q) break;
            X0 = q->X, Y0 = q->Y, Z0 = q->Z;
            self->Obj.X = q->X, self->Obj.Y = q->Y, self->Obj.Z = q->Z;
            if (self->Move == 8) {   // a wagon set down starts afresh on its rails
                self->Sprite = 0;
                self->Info0 = self->Info1 = self->Info2 = self->Info3 = 0;
            }
            // The zones are checked only after the new position is in place.
            CheckZoneSce(self, n);
            // Whoever rides on this actor, and the carrier it may stand on, must be let go, since
            // the actor has jumped away from both. A CarryBy with bit 0x400 set is left as it is.
            ReleasePassengers(n);
            if (self->CarryBy != -1 && !(self->CarryBy & 0x400)) self->CarryBy = -1;
            if (n == 0) StartYFalling = 0;
            break;
        }
        case 59: {         // LM_SET_MAGIC_LEVEL: the tables have five rows
            // A level of 6 becomes 4. Magic is then filled at 20 points per level, here 80.
            u8 l = std::min<u8>(Life_Byte(), 4);
            MagicLevel = l;
            MagicPoint = (u8)(l * 20);
            break;
        }
        case 60: MagicPoint = (u8)std::max(0, MagicPoint - Life_Byte()); break;
        case 61: case 110: {   // LM_SET_LIFE_POINT_OBJ, LM_ADD_LIFE_POINT_OBJ
            u8 o = Life_Byte(), x = Life_Byte();
            T_OBJET* obj = ObjOperand(n, o);
            if (!obj) break;
            // A dead actor has lost its body, so it gets body 0 and animation 0 back before
            // receiving its points. This is why ObjOperand is used, which lets the dead through.
            if (obj->WorkFlags & WF_DEAD) {
                obj->WorkFlags &= ~WF_DEAD;
                InitBody(0, o);
                InitAnim(0, 0, o);
            }
            // 61 sets the points and 110 adds to them up to 255: 200 plus 100 gives 255.
            obj->Life = code == 61 ? x : std::min(obj->Life + x, 255);
            break;
        }
        case 62: {
            u8 o = Life_Byte(), x = Life_Byte();
            // Reaching 0 here neither sets WF_DEAD nor takes the body away, unlike KillObj.
            if (T_OBJET* obj = ObjOperand(n, o)) obj->Life = (s16)std::max(0, obj->Life - x);
            break;
        }
        case 63: {         // LM_HIT_OBJ: a blow from this actor, pushing the victim along its own heading
            u8 o = Life_Byte(), force = Life_Byte();
            if (T_OBJET* obj = LivingObj(n, o)) HitObj(n, o, force, obj->Obj.Beta);
            break;
        }
        case 64: {         // LM_PLAY_VMF
            char name[256];
            size_t len = 0;
            for (u8 c; (c = Life_Byte()) != 0;)   // a read past the buffer gives 0
                if (len < sizeof name - 1) name[len++] = (char)c;
            name[len] = 0;
            if (Life_PlayVmf(name)) return;
            break;
        }
        case 65: {         // LM_FLASH: lightning for t tenths of a second
            const u8 t = Life_Byte();
            const s32 slot = InitIncrustDisp(INCRUST_ECLAIR, 0, 0, 0, 0, 0, 1);
            if (slot != -1) ListIncrustDisp[slot].TimerEnd = TimerRefHR + u32(t) * 100;
            break;
        }
        case 66: if (NbCloverBox < 10) NbCloverBox++; break;
        case 67: {
            u8 item = Life_Byte();
            if (item < kNbInvObjs) TabInv[item].Value1 |= 1;   // the flags word's "used" bit
            break;
        }
        case 70: InitBuggy(n, Life_Byte()); break;
        case 71: AddArdoise(Life_Byte()); break;
        // Instructions whose one operand byte the game never acts on.
        case 32: case 74: case 75: case 150: Life_Byte(); break;
        case 76: case 77: {   // LM_SET_GRID_PATCH, LM_SET_CUBE_ZONE
            u8 k = Life_Byte(), on = Life_Byte();
            // Cube zones are matched by Info4 instead of Num, which is why ForZones cannot be used
            // for them.
            if (code == 77) {
                for (s32 i = 0; i < NbZones; i++)
                    if (ListZone[i].Type == ZONE_TYPE_CUBE && ListZone[i].Info4 == k)
                        SetBit(ListZone[i].Flags, ZONE_ON, on != 0);
                break;
            }
            // The bricks change at once; only an interior scene has a brick grid.
            ForZones(ZONE_TYPE_GRID, k, [&](T_ZONE& z) {
                // Info2 remembers whether the patch is in place, so the grid is touched only when
                // the state really changes; switching on a patch that is already on does nothing.
                if (CubeMode == 0) {
                    if (on == 0 && z.Info2 != 0) DesIncrustGrm(&z);
                    else if (on != 0 && z.Info2 == 0) IncrustGrm(&z);
                }
                z.Info2 = on;
            });
            break;
        }
        case 79:           // LM_FULL_LIFE
            if (NbObjets > 0) ListObjet[0].Life = 255;
            MagicPoint = (u8)(MagicLevel * 20);
            if (ListVarGame[22] != 0) TabInv[22].Value0 = 100;
            break;
        case 80:
            self->Obj.Beta = Life_Word();
            // Needed after setting Beta directly, or a turn still in progress would go on from its
            // old angles.
            ResetTurn(self);
            break;
        case 81: FadeToPalette(Life_Byte()); break;
        case 82: ActionNormal = 1; break;
        case 83: {
            u8 f = Life_Byte();
            // Frames belong to actors with a body and opcode 84 to sprites; each ignores the other
            // kind, after reading its operand.
            if (!(self->Flags & OBJ_SPRITE)) ObjectSetFrame(&self->Obj, f);
            break;
        }
        case 84: {
            s16 s = Life_Word();
            if (self->Flags & OBJ_SPRITE) InitSprite(s, n);
            break;
        }
        case 85: {         // LM_SET_FRAME_3DS
            const u8 f = Life_Byte();
            if (!(self->Flags & OBJ_ANIM_3DS)) break;
            // Each entry takes 8 bytes, with the first sprite at byte 4 and the last at byte 6.
            // The whole entry must lie inside the list.
            if (!ListAnim3DS || self->Anim3DS < 0 || (u64)(self->Anim3DS + 1) * 8 > SizeOfListAnim3DS) {
                Log_Info("[life] obj=%d LM_SET_FRAME_3DS: no 3DS animation %d", n, self->Anim3DS);
                break;
            }
            const u8* e = ListAnim3DS + 8 * self->Anim3DS;
            const s32 first = (s16)(e[4] | e[5] << 8), last = (s16)(e[6] | e[7] << 8);
            // A frame past the end shows the last one: with sprites 40 to 45, frame 9 gives 45.
            InitSprite(first + std::min<s32>(f, last - first), n);
            break;
        }
        case 86: {         // LM_IMPACT_OBJ
            const u8 o = Life_Byte();
            const u16 impact = (u16)Life_Word();
            const s16 dy = Life_Word();
            // dy raises the effect above the actor's position. The named actor becomes the owner,
            // so the effect turns with its heading.
            if (T_OBJET* obj = LivingObj(n, o)) DoImpact(impact, obj->Obj.X, obj->Obj.Y + dy, obj->Obj.Z, o);
            break;
        }
        case 87: {         // LM_IMPACT_POINT
            const u8 p = Life_Byte();
            const u16 impact = (u16)Life_Word();
            const T_TRACK_POINT* q = TrackPoint(n, p, "LM_IMPACT_POINT");
            if (!q) break;
            X0 = q->X, Y0 = q->Y, Z0 = q->Z;
            // A point has no heading, so this actor's is used, and it becomes the owner.
            DoImpact(impact, X0, Y0, Z0, n);
            break;
        }
        case 89: Bulle = Life_Byte(); break;
        case 90: SetBit(self->Flags, OBJ_NO_HIT, Life_Byte() != 0); break;
        case 92: SetCinemaMode(Life_Byte()); break;   // LM_SET_CINEMA_MODE
        case 93:
            SaveComportementHero = Comportement;
            SaveBodyHero = ListObjet[0].GenBody;
            break;
        case 94:
            // Behaviours above 13 are refused, as in LM_COMPORTEMENT_HERO. The body is set last,
            // so the saved one stands whatever the behaviour change did.
            if (SaveComportementHero <= 13) SetComportement(SaveComportementHero);
            InitBody(SaveBodyHero, 0);
            break;
        case 95: ResetObj(n, (u16)Life_Word()); break;
        case 96: {         // LM_RAIN: rain for t tenths of a second
            const u8 t = Life_Byte();
            const s32 slot = InitIncrustDisp(INCRUST_RAIN_END, 0, 0, 0, 0, 0, 1);
            // Without an overlay there would be nothing to time the end of the rain, so it does
            // not start at all.
            if (slot == -1) break;
            ListIncrustDisp[slot].TimerEnd = TimerRefHR + u32(t) * 100;
            FlagRain = 1;
            StartRainSample();
            RestartRainSample = 0;
            break;
        }
        case 97:           // LM_GAME_OVER
            ListVarGame[251] = 0;
            if (NbObjets > 0) {
                ListObjet[0].Life = 0;
                ListObjet[0].WorkFlags |= WF_ANIM_END;
            }
            return;
        case 98: FlagTheEnd = 1; return;
        case 99: case 107: case 119: case 133: {   // escalator, ladder, hit and rail zones
            u8 k = Life_Byte(), x = Life_Byte();
            u16 type = code == 99 ? ZONE_TYPE_ESCALATOR
                     : code == 107 ? ZONE_TYPE_LADDER
                     : code == 119 ? ZONE_TYPE_HIT : ZONE_TYPE_RAIL;
            ForZones(type, k, [&](T_ZONE& z) { z.Info1 = x; });
            break;
        }
        case 100: {        // LM_PLAY_MUSIC: the scene's own music gives way for good
            const u8 m = Life_Byte();
            // Cleared before and after the call, so that no waiting piece follows this one,
            // whichever side of PlayMusic it was queued on.
            NextMusic = -1;
            PlayMusic(m, 1);
            NextMusic = -1;
            CubeJingle = 255;
            if (ListVarGame[157] > 0) StopLastMusic = 0;
            break;
        }
        case 101: {
            u8 v = Life_Byte();
            // A negative label, meaning none, is stored as 0.
            ListVarGame[v] = self->LabelTrack < 0 ? 0 : self->LabelTrack;
            break;
        }
        case 102: {        // LM_VAR_GAME_TO_TRACK
            u8 v = Life_Byte();
            CleanTrack(self);
            // Only the low byte of the variable is used as the label: 260 looks for label 4. If it
            // is not found label 0 is tried, and a negative result after that leaves the actor
            // without a track.
            self->OffsetTrack = (s16)SearchOffsetTrack(self, (u8)ListVarGame[v]);
            if (self->OffsetTrack < 0) self->OffsetTrack = (s16)SearchOffsetTrack(self, 0);
            break;
        }
        case 103: g_saveKept.AnimateTexture = Life_Byte(); break;   // LM_ANIM_TEXTURE
        case 122: SampleAt(self, Life_Word(), 4096, 0, 1); break;   // LM_SAMPLE
        case 123: SampleAt(self, Life_Word(), 2048, 4096, 1); break;   // LM_SAMPLE_RND
        case 126: {        // LM_REPEAT_SAMPLE
            const s16 smp = Life_Word();
            SampleAt(self, smp, 4096, 0, Life_Byte());
            break;
        }
        case 151: case 152: {   // LM_SAMPLE_PARAMS, LM_SAMPLE_WITH_PARAMS
            // Opcode 152 has the sample number in front of the same parameters that 151 reads. 151
            // only sets them, for samples started later.
            const s16 smp = code == 152 ? Life_Word() : 0;
            const s16 detune = Life_Word();
            const u8 volume = Life_Byte();
            const s16 frequency = Life_Word();
            SampleParams(detune, volume, frequency);
            if (code == 152) SampleAt(self, smp, 4096, 0, 1);
            break;
        }
        case 145: {        // LM_FLOW_POINT
            const u8 p = Life_Byte(), flow = Life_Byte();
            const T_TRACK_POINT* q = TrackPoint(n, p, "LM_FLOW_POINT");
            if (!q) break;
            X0 = q->X, Y0 = q->Y, Z0 = q->Z;
            CreateParticleFlow(n, X0, Y0, Z0, 0, flow);
            break;
        }
        case 146: {        // LM_FLOW_OBJ: somewhere about the actor
            const u8 o = Life_Byte(), flow = Life_Byte();
            T_OBJET* obj = LivingObj(n, o);
            if (!obj) break;
            // The masks keep the flow near the actor: X and Z shift by -128 to 127, Y by 0 to 127
            // upwards.
            const s32 r1 = Rnd_Next(), r2 = Rnd_Next(), r3 = Rnd_Next();
            CreateParticleFlow(o, obj->Obj.X + (r3 & 255) - 128, obj->Obj.Y + (r2 & 127),
                               obj->Obj.Z + (r1 & 255) - 128, obj->Obj.Beta, flow);
            break;
        }
        case 153: {        // LM_POS_OBJ_AROUND
            const u8 o = Life_Byte(), other = Life_Byte();
            // The actor being placed must be alive, while the one it is placed around only has to
            // exist. The call takes them in the opposite order to the script.
            if (LivingObj(n, o) && ObjOperand(n, other)) PosObjetAroundAnother(other, o);
            break;
        }
        case 124: SampleAlwaysObj(self, Life_Word()); break;
        case 125: SampleStopObj(self, Life_Word()); break;
        case 105: FlagTheEnd = 0; return;
        case 108: self->Armure = Life_Byte(); break;
        case 109: {
            u8 o = Life_Byte(), a = Life_Byte();
            if (T_OBJET* obj = LivingObj(n, o)) obj->Armure = a;
            break;
        }
        case 111: {
            u8 item = Life_Byte(), s = Life_Byte();
            if (item < kNbInvObjs) TabInv[item].Holding = s;
            break;
        }
        case 113: {        // LM_CACHE_COND
            // Peeks at the function code without moving the cursor, because DoFuncLife still has
            // to read it.
            self->CacheFunc = InBounds(PtrPrg) ? *PtrPrg : 0;
            DoFuncLife(self);
            self->CacheValue = (s16)Value;
            self->CacheType = TypeAnswer;
            break;
        }
        // Puts the stored value and its type back, then lets DoTest compare it, so one evaluation
        // by LM_CACHE_COND can serve several tests. Unlike the other conditional jumps, the target
        // comes before the comparison in the script.
        case 114: case 115: {   // LM_IF_CACHED_TRUE, LM_IF_CACHED
            s16 target = Life_Word();
            Value = self->CacheValue;
            TypeAnswer = self->CacheType;
            int t = DoTest();
            // 114 jumps when the test is true and 115 when it is false: for 115 a result of 0
            // makes both sides false, which are equal.
            if ((code == 114) == (t != 0)) Jump(target);
            break;
        }
        // Remembers the behaviour's starting offset, not the cursor; opcode 121 brings it back for
        // the next step.
        case 120: self->OffsetLifeMemo = self->OffsetLife; break;
        case 121: self->OffsetLife = self->OffsetLifeMemo; break;
        case 127: {
            u8 on = Life_Byte();
            u32 before = self->Flags;
            SetBit(self->Flags, OBJ_BACKGROUND, on != 0);
            // The whole scene needs redrawing only if the flag really changed and the actor had
            // been drawn.
            if (before != self->Flags && (self->WorkFlags & WF_WAS_DRAWN)) FirstTime = 1;
            break;
        }
        case 128: case 129: {   // LM_ADD_VAR_GAME, LM_SUB_VAR_GAME
            u8 v = Life_Byte();
            s16 x = Life_Word();
            // Worked out in 32 bits and then limited, so 32000 plus 1000 ends at 32767 instead of
            // wrapping to a negative number.
            s32 r = ClampS16(code == 128 ? ListVarGame[v] + x : ListVarGame[v] - x);
            ListVarGame[v] = (s16)r;
            if (v == 8) MirrorMoney();
            if (Traced(n)) Log_Info("[life] obj=%d %s game_var[%d] -> %d", n, code == 128 ? "ADD" : "SUB", v, r);
            break;
        }
        case 130: case 131: {   // LM_ADD_VAR_CUBE, LM_SUB_VAR_CUBE
            u8 v = Life_Byte(), x = Life_Byte();
            if (v >= kNbVarCube) break;
            // Kept in the range of a byte: 250 plus 10 gives 255, and 3 less 5 gives 0.
            s32 r = code == 130 ? std::min(ListVarCube[v] + x, 255) : std::max(ListVarCube[v] - x, 0);
            ListVarCube[v] = (u8)r;
            if (Traced(n)) Log_Info("[life] obj=%d %s cube_var[%d] -> %d", n, code == 130 ? "ADD" : "SUB", v, r);
            break;
        }
        case 134:          // LM_INVERSE_BETA
            // Half a turn, brought back into 0 to 4095: 3000 becomes 5048, then 952.
            self->Obj.Beta = (self->Obj.Beta + 2048) & 4095;
            if (self->Move == 8) {   // a wagon turned round sets its axles the other way
                self->Info1 = 1;
                // The axle calls receive only the frame number, so the actor they work on has to
                // be set here first.
                APtObj = self;
                AdjustEssieuWagonAvant(self->SpriteFrame);
                AdjustEssieuWagonArriere(self->SpriteFrame);
            }
            ReleasePassengers(n);
            break;
        case 135: InitBody(255, n); break;
        case 136:          // LM_ADD_MONEY
            // A negative amount from the script takes money away; the sum is
            // kept inside the counter's range.
            SetMoney((s32)std::clamp<s64>((s64)Money() + Life_Word(), INT32_MIN, 999));
            SampleAt(self, 2, 4096, 0, 1);
            InitIncrustDisp(0x100, Planet <= 1 ? 18 : 19, 10, 30, 0, 0, 2);
            break;
        // The same as opcodes 42, 43, 120 and 121, but for another living actor. A change to
        // OffsetLife acts when that actor next runs.
        case 137: case 138: case 139: case 140: {
            T_OBJET* obj = LivingObj(n, Life_Byte());
            if (!obj) break;
            if (code == 137) {
                CleanTrack(obj);
                obj->MemoLabelTrack = obj->OffsetLabelTrack;
                obj->OffsetTrack = -1;
            } else if (code == 138) {
                SetTrackAt(obj, obj->MemoLabelTrack);
            } else if (code == 139) {
                obj->OffsetLifeMemo = obj->OffsetLife;
            } else {
                obj->OffsetLife = obj->OffsetLifeMemo;
            }
            break;
        }
        case 147: self->SpeakGenAnim = (s16)(u16)Life_Word(); break;
        case 25: case 88: {   // LM_MESSAGE, LM_SAY_MESSAGE
            s16 text = Life_Word();
            if (code == 25 && Traced(n)) Log_Info("[life] obj=%d MESSAGE dial=%d", n, text);
            Say(n, (u8)n, text);
            break;
        }
        case 44: case 104: {  // LM_MESSAGE_OBJ, LM_SAY_MESSAGE_OBJ
            u8 o = Life_Byte();
            s16 text = Life_Word();
            if (!LivingObj(n, o)) break;
            Say(o, o, text);
            break;
        }
        case 78: {            // LM_MESSAGE_HERO_ALT: the hero on the radio
            s16 text = Life_Word();
            // The hero's colour is changed just for this message. Afterwards it is set to 12, not
            // to the value it had before.
            ListObjet[0].DialColor = 4;
            Say(n, 0, text);
            ListObjet[0].DialColor = 12;
            break;
        }
        case 68: {            // LM_ADD_CHOICE
            u16 text = (u16)Life_Word();
            if (!(g_gameDialogueHooks.offerChoice && g_gameDialogueHooks.offerChoice(text)))
                Log_Info("[life] obj=%d offers more than %d answers: %d dropped", n, kMaxChoices, text);
            break;
        }
        case 69: case 91: {   // LM_ASK_CHOICE, LM_ASK_CHOICE_OBJ
            u8 o = code == 91 ? Life_Byte() : (u8)n;
            s16 question = Life_Word();
            // In the demo no question is put, and the script goes on with its operands already
            // read.
            if (DemoSlide || (code == 91 && !LivingObj(n, o))) break;
            SaveTimer();
            PaletteBack();
            if (g_gameDialogueHooks.askChoice) g_gameDialogueHooks.askChoice(o, question);
            RestoreTimer();
            // The question was shown over the scene, so the scene is drawn again once the clock
            // runs.
            AffScene(1);
            break;
        }
        case 148: {           // LM_IMAGE
            u8 picture = Life_Byte(), effect = Life_Byte();
            if (g_gameScreenHooks.picture) g_gameScreenHooks.picture(picture, Screen, effect, 1);
            break;
        }
        case 154: {           // LM_IMAGE_MESSAGE_OBJ
            u8 picture = Life_Byte(), effect = Life_Byte(), o = Life_Byte();
            s16 text = Life_Word();
            if (!LivingObj(n, o)) break;
            if (g_gameDialogueHooks.pictureMessage)
                g_gameDialogueHooks.pictureMessage(o, picture, Screen, effect, text);
            break;
        }
        case 72: {            // LM_SET_HOLO_POS: the scene's place shows on the holomap
            // The places start at record 50, so an operand of 7 means record 57. LM_CLR_HOLO_POS
            // counts in the same way.
            const int rec = 50 + Life_Byte();
            if (rec >= kNbArrows) {
                Log_Info("[life] obj=%d: no holomap place %d", n, rec);
                break;
            }
            if (TabArrow[rec].Status & 2) break;   // cleared for good
            TabArrow[rec].Status |= 1;
            // A plan of another island: the holomap opens on the globe.
            if (TabArrow[rec].Spare2 != Island && g_gameScreenHooks.holomapOnGlobe)
                g_gameScreenHooks.holomapOnGlobe();
            if (ListVarGame[0] != 0) InitIncrustDisp(0x105, 0, 0, 0, 0, 0, 3);   // the holomap's icon, once it is held
            break;
        }
        case 73: {            // LM_CLR_HOLO_POS
            const int rec = 50 + Life_Byte();
            if (rec >= kNbArrows) {
                Log_Info("[life] obj=%d: no holomap place %d", n, rec);
                break;
            }
            // Clears bit 1, which shows the place, and sets bit 2, which makes every later
            // LM_SET_HOLO_POS for it stop early.
            TabArrow[rec].Status = (u8)((TabArrow[rec].Status & ~1) | 2);
            break;
        }
        default:   // the opcodes without operands or effect
            break;
        }
    }
}
