// The life-script interpreter: runs one actor's byte code for one simulation
// step, in place inside the loaded scene file.
#include "game/life.h"
#include "game/track.h"
#include "game/loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "media/media.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "ui/ui.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "world/scene_palette.h"
#include "world/world.h"

u8* PtrPrg;
s32 DbgLifeTraceObj = -1;

namespace {

const u8* s_begin;   // bounds of the buffer the running program lives in
const u8* s_end;
u8* s_ptrLife;       // first byte of the running program

bool InBounds(const u8* p) { return p >= s_begin && p < s_end; }

bool Traced(s32 n) { return DbgLifeTraceObj >= 0 && DbgLifeTraceObj == n; }

void Jump(s16 target) { PtrPrg = s_ptrLife + target; }

// Rewrites the opcode byte of the running instruction, when it lies in the buffer.
void Patch(u8* at, u8 code) {
    if (InBounds(at)) *at = code;
}

void SetMoney(s32 v) {
    if (Planet <= 1) NbGoldPieces = v;
    else NbZlitosPieces = v;
}

s32 Money() { return Planet <= 1 ? NbGoldPieces : NbZlitosPieces; }

// Game variable 8 is the money of the other planet's currency, kept in step.
void MirrorMoney() {
    if (Planet > 1) NbGoldPieces = ListVarGame[8];
    else NbZlitosPieces = ListVarGame[8];
}

void ResetTurn(T_OBJET* o) {
    o->BoundAngle.Speed = 0;
    o->BoundAngle.Acc = 500;
    o->BoundAngle.TimeRef = TimerRefHR;
    o->BoundAngle.Cur = o->BoundAngle.End = o->Obj.Beta & 4095;
}

void KillObj(T_OBJET* o) {
    o->WorkFlags |= WF_DEAD;
    o->Obj.Body = -1;
    o->ZoneSce = -1;
    o->Life = 0;
}

// Moves an actor's track to `offset`, noting the label found there.
void SetTrackAt(T_OBJET* o, s16 offset) {
    CleanTrack(o);
    o->OffsetTrack = offset;
    if (offset >= 0 && o->PtrTrack && InBounds(o->PtrTrack + offset) && o->PtrTrack[offset] == 9 &&
        InBounds(o->PtrTrack + offset + 1)) {
        o->OffsetLabelTrack = offset;
        o->LabelTrack = o->PtrTrack[offset + 1];
    }
}

// Flags of every zone of `type` numbered k.
template <class F>
void ForZones(u16 type, s32 k, F f) {
    for (s32 i = 0; i < NbZones; i++)
        if (ListZone[i].Type == type && ListZone[i].Num == k) f(ListZone[i]);
}

void SetBit(u32& flags, u32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// Reads an actor operand: null when it names no actor of the scene.
T_OBJET* ObjOperand(s32 self, u8 obj) {
    if (Life_ValidObj(obj)) return &ListObjet[obj];
    Log_Info("[life] obj=%d names actor %d outside the scene", self, obj);
    return nullptr;
}
T_OBJET* LivingObj(s32 self, u8 obj) {
    T_OBJET* o = ObjOperand(self, obj);
    return (o && o->Life > 0) ? o : nullptr;
}

// Movement modes that read a parameter byte.
bool MoveHasParam(u8 m) { return m == 2 || m == 6 || m == 9 || m == 10 || m == 11; }

// The operand cursor is at the mode's parameter byte, when it has one.
void ChangeMove(T_OBJET* a, u8 move) {
    u8 old = a->Move;
    if (old == 8) {
        a->WorkFlags &= ~WF_VEHICLE;
        ResetTurn(a);
    } else if (old == 1 || old == 9 || old == 10 || (old == 13 && move != 12)) {
        ResetTurn(a);
    }
    a->Move = move;
    AdjustDirObject(a, old);
}

// Before a dialogue: who plays the talking animation and who speaks, and the
// scene palette shown again in case a flash or a fade changed it.
void PaletteBack() {
    if (PtrPal) SetVideoPalette(PtrPal);
}
void Speaker(s32 speak, s32 dial) {
    NumObjSpeak = speak;
    NumObjDial = (u8)dial;
    PaletteBack();
}

s32 ClampS16(s32 v) { return std::clamp(v, -32768, 32767); }

// Operand bytes of the instructions whose effect lives in modules this step
// does not drive (dialogue, overlays, cameras, effects): consumed, no effect.
int SkippedOperandBytes(u8 code) {
    switch (code) {
    case 22: case 32: case 51: case 65: case 70: case 71: case 74: case 75:
    case 81: case 100: case 103: case 150:
        return 1;
    case 63: case 122: case 123: case 145: case 146: case 153:
        return 2;
    case 87: case 126:
        return 3;
    case 86: case 151:
        return 5;
    case 152:
        return 7;
    default:
        return 0;
    }
}

}  // namespace

void Life_SetBounds(const u8* begin, const u8* end) {
    s_begin = begin;
    s_end = end;
}

u8 Life_Byte() {
    u8 v = InBounds(PtrPrg) ? *PtrPrg : 0;
    PtrPrg++;
    return v;
}

s16 Life_Word() {
    u8 lo = Life_Byte();
    u8 hi = Life_Byte();
    return (s16)(lo | (hi << 8));
}

bool Life_ValidObj(s32 n) { return n >= 0 && n < NbObjets && n < kMaxObjets; }

void DoLife(s32 n) {
    if (!Life_ValidObj(n)) return;
    T_OBJET* self = &ListObjet[n];
    if (self->OffsetLife == -1 || !self->PtrLife) return;
    s_ptrLife = self->PtrLife;
    if (PtrScene && self->PtrLife >= PtrScene && self->PtrLife < PtrScene + PtrSceneMem)
        Life_SetBounds(PtrScene, PtrScene + PtrSceneMem);
    PtrPrg = s_ptrLife + self->OffsetLife;
    if (Traced(n))
        Log_Info("[life] obj=%d DoLife off=%d comport=%d track=%d zone_sce=%d", n, self->OffsetLife,
                 self->OffsetLifeMemo, self->LabelTrack, self->ZoneSce);

    for (int count = 0;; count++) {
        if (count >= kLifeStepBound) {
            Log_Info("[life] obj=%d ran %d instructions in one step: stopped at offset %d", n, kLifeStepBound,
                     (int)(PtrPrg - s_ptrLife));
            return;
        }
        u8* at = PtrPrg;
        u8 code = Life_Byte();
        if (code > 154) continue;
        switch (code) {
        case 0: case 41:   // LM_END, LM_END_LIFE
            self->OffsetLife = -1;
            return;
        case 11: case 35:  // LM_STOP, LM_RETURN
            return;
        case 2: {          // LM_IF_EDGE_SPENT
            DoFuncLife(self);
            if (!DoTest()) Patch(at, 13);
            Jump(Life_Word());
            break;
        }
        case 3: case 15: case 117:   // LM_GOTO, LM_ELSE, LM_GOTO2
            Jump(Life_Word());
            break;
        case 4:            // LM_IF_ONCE_SPENT
            DoFuncLife(self);
            DoTest();
            Jump(Life_Word());
            break;
        case 10: {         // LM_SET_PALETTE
            u8 p = Life_Byte();
            u8* pals[4] = {PtrPalNormal, PtrPal, PtrPalEclair, PtrPalBlack};
            if (p <= 3 && pals[p]) {
                SaveTimer();
                SetVideoPalette(pals[p]);
                PtrPal = pals[p];
                RestoreTimer();
            }
            break;
        }
        case 12: case 112: case 13: case 14: case 55: {   // the conditional jumps
            DoFuncLife(self);
            int t = DoTest();
            if (code == 12 || code == 112) {
                if (Traced(n)) Log_Info("[life]     IF -> Value=%d", Value);
            }
            s16 target = Life_Word();
            bool jump = code == 55 ? t != 0 : t == 0;
            if (jump) Jump(target);
            else if (code == 13) Patch(at, 2);
            else if (code == 14) Patch(at, 4);
            break;
        }
        case 17: InitBody(Life_Byte(), n); break;
        case 18: {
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
            ForZones(ZONE_TYPE_CAMERA, k, [&](T_ZONE& z) {
                SetBit(z.Flags, ZONE_ON, on != 0);
                z.Flags &= ~ZONE_ACTIVE;
            });
            break;
        }
        case 23: SetTrackAt(self, Life_Word()); break;
        case 24: {
            u8 o = Life_Byte();
            s16 off = Life_Word();
            if (T_OBJET* obj = LivingObj(n, o)) SetTrackAt(obj, off);
            break;
        }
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
            ChangeMove(self, Life_Byte());
            break;
        }
        case 28: {         // LM_SET_MOVE_OBJ
            u8 o = Life_Byte(), m = Life_Byte();
            if (T_OBJET* obj = LivingObj(n, o)) ChangeMove(obj, m);
            else if (MoveHasParam(m)) Life_Byte();
            break;
        }
        case 29: {         // LM_CAMERA_FOLLOW
            u8 o = Life_Byte();
            if (T_OBJET* obj = ObjOperand(n, o)) {
                NumObjFollow = o;
                FirstTime = 1;
                StartXCube = obj->Obj.X / 512;
                StartYCube = (obj->Obj.Y + 256) / 256;
                StartZCube = obj->Obj.Z / 512;
                CheckZoneSce(obj, o);
            }
            break;
        }
        case 30: {         // LM_COMPORTEMENT_HERO
            u8 b = Life_Byte();
            InitAnim(0, 0, 0);
            if (b <= 13) SetComportement(b);
            break;
        }
        case 31: {         // LM_SET_VAR_CUBE
            u8 v = Life_Byte(), x = Life_Byte();
            if (v >= kNbVarCube) break;
            ListVarCube[v] = x;
            if (Traced(n)) Log_Info("[life] obj=%d SET cube_var[%d] = %d", n, v, x);
            break;
        }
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
            if (T_OBJET* obj = ObjOperand(n, Life_Byte())) KillObj(obj);
            break;
        case 38:
            KillObj(self);
            return;
        case 39:           // LM_USE_ONE_KEY
            if (NbLittleKeys > 0) NbLittleKeys--;
            break;
        case 40: SetMoney(std::max(0, Money() - Life_Word())); break;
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
        case 47: case 48: case 49: case 50: {   // the doors
            s16 d = Life_Word();
            static const s32 kBeta[4] = {3072, 1024, 2048, 0};
            self->Obj.Beta = kBeta[code - 47];
            if (code == 47) self->Obj.X = self->Obj.StepX - d;
            if (code == 48) self->Obj.X = self->Obj.StepX + d;
            if (code == 49) self->Obj.Z = self->Obj.StepZ - d;
            if (code == 50) self->Obj.Z = self->Obj.StepZ + d;
            self->WorkFlags &= ~WF_DOOR_MOVING;
            self->SRot = 0;
            break;
        }
        case 52:           // LM_CHANGE_CUBE
            NewCube = Life_Byte();
            FlagChgCube = 2;
            break;
        case 53: SetBit(self->Flags, OBJ_COL_OBJ, Life_Byte() != 0); break;
        case 54: {
            u8 m = Life_Byte();
            self->Flags &= ~(OBJ_COL_BRICK | OBJ_NO_CORNER_HERO);
            if (m == 1) self->Flags |= OBJ_COL_BRICK;
            if (m == 2) self->Flags |= OBJ_COL_BRICK | OBJ_NO_CORNER_HERO;
            break;
        }
        case 56: SetBit(self->Flags, OBJ_NO_COL, Life_Byte() != 0); break;
        case 57: {
            u8 o = Life_Byte(), on = Life_Byte();
            if (T_OBJET* obj = LivingObj(n, o)) SetBit(obj->Flags, OBJ_NO_SHADOW, on == 0);
            break;
        }
        case 58: {         // LM_SET_POS
            u8 p = Life_Byte();
            Value = p;
            if (p >= NbBrickTrack) {
                Log_Info("[life] obj=%d LM_SET_POS point %d outside the track points", n, p);
                break;
            }
            self->Obj.X = ListBrickTrack[p].X;
            self->Obj.Y = ListBrickTrack[p].Y;
            self->Obj.Z = ListBrickTrack[p].Z;
            if (self->CarryBy != -1 && !(self->CarryBy & 0x400)) self->CarryBy = -1;
            CheckZoneSce(self, n);
            break;
        }
        case 59: {         // LM_SET_MAGIC_LEVEL: the tables have five rows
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
            if (obj->WorkFlags & WF_DEAD) {
                obj->WorkFlags &= ~WF_DEAD;
                InitBody(0, o);
                InitAnim(0, 0, o);
            }
            obj->Life = code == 61 ? x : std::min(obj->Life + x, 255);
            break;
        }
        case 62: {
            u8 o = Life_Byte(), x = Life_Byte();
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
            SaveTimer();
            if (!FlagFade) FadeToBlackAndSamples(PtrPal);
            FlagFade = 1;
            if (s_verbose) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", name);
            if (PlayVmf(name) == 41 && CinemaMode > 1) {
                // Skipping a cinema scene jumps to the scene its mode names.
                NewCube = CinemaMode;
                CinemaMode = 0;
                ListVarGame[249] = 1;
                NumCube = -1;
                if (!FlagBlackPal) FadeToBlackAndSamples(PtrPal);
                FlagFade = 1;
                FirstTime = 1;
                RestoreTimer();
                return;
            }
            if (CubeMode == 0 && NumCube >= 0) InitGrille(NumCube);
            ChoicePalette();
            FlagFade = 1;
            FirstTime = 1;
            RestoreTimer();
            break;
        }
        case 66: if (NbCloverBox < 10) NbCloverBox++; break;
        case 67: {
            u8 item = Life_Byte();
            if (item < kNbInvObjs) TabInv[item].Info1 |= 1;
            break;
        }
        case 76: case 77: {   // LM_SET_GRID_PATCH (grid copy left to the world), LM_SET_CUBE_ZONE
            u8 k = Life_Byte(), on = Life_Byte();
            if (code == 77) {
                for (s32 i = 0; i < NbZones; i++)
                    if (ListZone[i].Type == ZONE_TYPE_CUBE && ListZone[i].Info4 == k)
                        SetBit(ListZone[i].Flags, ZONE_ON, on != 0);
            } else {
                ForZones(ZONE_TYPE_GRID, k, [&](T_ZONE& z) { z.Info2 = on; });
            }
            break;
        }
        case 79:           // LM_FULL_LIFE
            if (NbObjets > 0) ListObjet[0].Life = 255;
            MagicPoint = (u8)(MagicLevel * 20);
            if (ListVarGame[22] != 0) TabInv[22].Value0 = 100;
            break;
        case 80:
            self->Obj.Beta = Life_Word();
            ResetTurn(self);
            break;
        case 82: ActionNormal = 1; break;
        case 83: {
            u8 f = Life_Byte();
            if (!(self->Flags & OBJ_SPRITE)) ObjectSetFrame(&self->Obj, f);
            break;
        }
        case 84: {
            s16 s = Life_Word();
            if (self->Flags & OBJ_SPRITE) InitSprite(s, n);
            break;
        }
        case 85: Life_Byte(); break;
        case 89: Bulle = Life_Byte(); break;
        case 90: SetBit(self->Flags, OBJ_NO_HIT, Life_Byte() != 0); break;
        case 92: SetCinemaMode(Life_Byte()); break;   // LM_SET_CINEMA_MODE
        case 93:
            SaveComportementHero = Comportement;
            SaveBodyHero = ListObjet[0].GenBody;
            break;
        case 94:
            if (SaveComportementHero <= 13) SetComportement(SaveComportementHero);
            InitBody(SaveBodyHero, 0);
            break;
        case 95: Life_Word(); break;
        case 96: {         // LM_RAIN: rain for t tenths of a second
            const u8 t = Life_Byte();
            const s32 slot = InitIncrustDisp(INCRUST_RAIN_END, 0, 0, 0, 0, 0, 1);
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
        case 101: {
            u8 v = Life_Byte();
            ListVarGame[v] = self->LabelTrack < 0 ? 0 : self->LabelTrack;
            break;
        }
        case 102: {        // LM_VAR_GAME_TO_TRACK
            u8 v = Life_Byte();
            CleanTrack(self);
            self->OffsetTrack = (s16)SearchOffsetTrack(self, (u8)ListVarGame[v]);
            if (self->OffsetTrack < 0) self->OffsetTrack = (s16)SearchOffsetTrack(self, 0);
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
            self->CacheFunc = InBounds(PtrPrg) ? *PtrPrg : 0;
            DoFuncLife(self);
            self->CacheValue = (s16)Value;
            self->CacheType = TypeAnswer;
            break;
        }
        case 114: case 115: {   // LM_IF_CACHED_TRUE, LM_IF_CACHED
            s16 target = Life_Word();
            Value = self->CacheValue;
            TypeAnswer = self->CacheType;
            int t = DoTest();
            if ((code == 114) == (t != 0)) Jump(target);
            break;
        }
        case 120: self->OffsetLifeMemo = self->OffsetLife; break;
        case 121: self->OffsetLife = self->OffsetLifeMemo; break;
        case 127: {
            u8 on = Life_Byte();
            u32 before = self->Flags;
            SetBit(self->Flags, OBJ_BACKGROUND, on != 0);
            if (before != self->Flags && (self->WorkFlags & WF_WAS_DRAWN)) FirstTime = 1;
            break;
        }
        case 128: case 129: {   // LM_ADD_VAR_GAME, LM_SUB_VAR_GAME
            u8 v = Life_Byte();
            s16 x = Life_Word();
            s32 r = ClampS16(code == 128 ? ListVarGame[v] + x : ListVarGame[v] - x);
            ListVarGame[v] = (s16)r;
            if (v == 8) MirrorMoney();
            if (Traced(n)) Log_Info("[life] obj=%d %s game_var[%d] -> %d", n, code == 128 ? "ADD" : "SUB", v, r);
            break;
        }
        case 130: case 131: {   // LM_ADD_VAR_CUBE, LM_SUB_VAR_CUBE
            u8 v = Life_Byte(), x = Life_Byte();
            if (v >= kNbVarCube) break;
            s32 r = code == 130 ? std::min(ListVarCube[v] + x, 255) : std::max(ListVarCube[v] - x, 0);
            ListVarCube[v] = (u8)r;
            if (Traced(n)) Log_Info("[life] obj=%d %s cube_var[%d] -> %d", n, code == 130 ? "ADD" : "SUB", v, r);
            break;
        }
        case 134:
            self->Obj.Beta = (self->Obj.Beta + 2048) & 4095;
            break;
        case 135: InitBody(255, n); break;
        case 136: SetMoney(std::min(999, Money() + Life_Word())); break;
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
            if (code == 25) Log_Info("[life] obj=%d MESSAGE dial=%d", n, text);
            Speaker(n, n);
            Dial(text, 1);
            break;
        }
        case 44: case 104: {  // LM_MESSAGE_OBJ, LM_SAY_MESSAGE_OBJ
            u8 o = Life_Byte();
            s16 text = Life_Word();
            if (!LivingObj(n, o)) break;
            Speaker(o, o);
            Dial(text, 1);
            break;
        }
        case 78: {            // LM_MESSAGE_HERO_ALT: the hero on the radio
            s16 text = Life_Word();
            ListObjet[0].DialColor = 4;
            Speaker(n, 0);
            Dial(text, 1);
            ListObjet[0].DialColor = 12;
            break;
        }
        case 68: {            // LM_ADD_CHOICE
            u16 text = (u16)Life_Word();
            if (GameNbChoices < kMaxChoices) GameListChoice[GameNbChoices++] = text;
            else Log_Info("[life] obj=%d offers more than %d answers: %d dropped", n, kMaxChoices, text);
            break;
        }
        case 69: case 91: {   // LM_ASK_CHOICE, LM_ASK_CHOICE_OBJ
            u8 o = code == 91 ? Life_Byte() : (u8)n;
            s16 question = Life_Word();
            if (DemoSlide || (code == 91 && !LivingObj(n, o))) break;
            SaveTimer();
            NumObjDial = o;
            PaletteBack();
            GameAskChoice(question);
            GameNbChoices = 0;
            RestoreTimer();
            AffScene(1);
            break;
        }
        case 148: {           // LM_IMAGE
            u8 picture = Life_Byte(), effect = Life_Byte();
            EffectPcx(picture, Screen, effect, 1);
            break;
        }
        case 154: {           // LM_IMAGE_MESSAGE_OBJ
            u8 picture = Life_Byte(), effect = Life_Byte(), o = Life_Byte();
            s16 text = Life_Word();
            if (!LivingObj(n, o)) break;
            NumObjDial = o;
            EffectPcxMess(picture, Screen, effect, text);
            break;
        }
        case 72: {            // LM_SET_HOLO_POS: the scene's place shows on the holomap
            const int rec = 50 + Life_Byte();
            if (rec >= kNbArrows) {
                Log_Info("[life] obj=%d: no holomap place %d", n, rec);
                break;
            }
            if (TabArrow[rec].Status & 2) break;   // cleared for good
            TabArrow[rec].Status |= 1;
            if (TabArrow[rec].Spare2 != Island) HoloMode = 0;   // a plan of another island
            break;
        }
        case 73: {            // LM_CLR_HOLO_POS
            const int rec = 50 + Life_Byte();
            if (rec >= kNbArrows) {
                Log_Info("[life] obj=%d: no holomap place %d", n, rec);
                break;
            }
            TabArrow[rec].Status = (u8)((TabArrow[rec].Status & ~1) | 2);
            break;
        }
        default:
            for (int i = SkippedOperandBytes(code); i > 0; i--) Life_Byte();
            break;
        }
    }
}
