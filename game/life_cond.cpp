// Life-script conditions: a function measures something about the running
// actor, another actor or the game; a comparison then tests the measure.
#include "game/life.h"

#include <cstring>

#include "media/media.h"
#include "platform/cpu_tier.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/mover.h"
#include "world/incrust.h"
#include "world/scene_palette.h"

// Evaluates a life program's conditions in two halves that share the cursor PtrPrg. DoFuncLife
// reads a function number, plus a parameter byte where its table asks for one, then leaves a
// measure in Value and the kind of operand to expect in TypeAnswer. DoTest reads an operator and
// an operand of that kind and compares it with Value. The order matters: with a stale TypeAnswer,
// DoTest could consume the wrong number of bytes and leave the cursor out of step with the
// program.
s32 Value;
u8 TypeAnswer;
s32 DbgUseItemTrace;

namespace {

constexpr s32 kFar = 32000;   // scripts compare against it for "absent or too far"

// Valid only for a pointer into ListObjet, as the index is the offset from the array's start.
s32 SelfIndex(const T_OBJET* self) { return (s32)(self - ListObjet); }

bool OutOfReach(const T_OBJET* o) { return (o->WorkFlags & WF_DEAD) != 0; }

bool InHeightRange(const T_OBJET* self, const T_OBJET* o) {
    s32 dy = o->Obj.Y - self->Obj.Y;
    return dy >= -1499 && dy <= 1499;
}

s32 Dist2D(const T_OBJET* a, const T_OBJET* b) {
    s32 d = Distance2D(a->Obj.X, a->Obj.Z, b->Obj.X, b->Obj.Z);
    // The cap keeps distances within a signed word operand, whose maximum is 32767: a distance of
    // 40000 comes back as 32000.
    return d > kFar ? kFar : d;
}

s32 AngleTo(const T_OBJET* a, const T_OBJET* b) {
    // With equal X the target lies straight along Z: 0 towards larger Z, 2048 (half a turn)
    // towards smaller. Two actors on the same spot give 0.
    if (a->Obj.X == b->Obj.X) return b->Obj.Z < a->Obj.Z ? 2048 : 0;
    return GetAngleVector2D(b->Obj.X - a->Obj.X, b->Obj.Z - a->Obj.Z) & 4095;
}

// Expects a difference already masked to 0..4095 and drops its direction: 3896 becomes 200, and
// 2048 is the largest result.
s32 Folded(s32 d) { return d <= 2048 ? d : 4096 - d; }

// Info1 of the first zone of `type` numbered k whose Info1 is not 2; 2 when none.
s32 ZoneInfo1(u16 type, s32 k) {
    for (s32 i = 0; i < NbZones; i++) {
        const T_ZONE& z = ListZone[i];
        if (z.Type == type && z.Num == k && z.Info1 != 2) return z.Info1;
    }
    return 2;
}

// More than a test: success can change the item's flags and starts an on-screen display, so
// evaluating it again repeats those effects.
s32 UseInventory(T_OBJET* self, s32 item) {
    if (item < 0 || item >= kNbInvObjs) {
        Log_Info("[life] obj=%d LF_USE_INVENTORY item %d outside the inventory", SelfIndex(self), item);
        return 0;
    }
    T_INV_OBJ& inv = TabInv[item];
    const u32 flags = (u32)inv.Value1;   // the flags word (the word before it is the model's angle)
    // Either the player has just chosen this item, or bit 0 of its flags is set and its game
    // variable is above zero.
    bool used = InventoryAction == item || ((flags & 1) && ListVarGame[item] > 0);
    if (DbgUseItemTrace)
        Log_Info("[useinv] LF_USE_INVENTORY obj=%d num=%d InvAct=%d used=%d var=%d -> %s", SelfIndex(self), item,
                 InventoryAction, (int)(flags & 1), ListVarGame[item], used ? "TRUE" : "false");
    if (DemoSlide) {
        // The demo shows the player where the item sits in the inventory.
        InvSelect = inv.Info0;
        used = true;
        SaveTimer();
        BackupScreen();
        if (g_gameScreenHooks.inventory) g_gameScreenHooks.inventory(4000);
        RestoreScreen();   // freezes the clock again for the redraw
        RestoreTimer();
    }
    if (used) {
        // Bit 3 turns on bit 0, so 8 becomes 9; from then on the item counts as used without being
        // chosen again, as long as its variable stays positive.
        if (inv.Value1 & 8) inv.Value1 |= 1;   // read again: the demo's screen may have changed it
        InitIncrustDisp(0x105, (s16)item, 0, 0, 0, 0, 3);
    }
    return used ? 1 : 0;
}

}  // namespace

void DoFuncLife(T_OBJET* self) {
    TypeAnswer = 0;
    s32 n = SelfIndex(self);
    u8 func = Life_Byte();
    if (DbgLifeTraceObj >= 0 && DbgLifeTraceObj == n) Log_Info("[life]   obj=%d checks LF=%d", n, func);
    // Stops before the 46-entry tables are indexed. No parameter is consumed, Value keeps its
    // earlier content, and DoTest will read a signed byte.
    if (func > 45) return;

    // The three tables are indexed by function number and must grow together with the limit above.
    // An entry set in kObj needs its kParam entry set too, since the parameter is the actor
    // number.
    static const bool kParam[46] = {0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1,
                                    0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1};
    static const u8 kKind[46] = {0, 0, 1, 0, 0, 0, 0, 1, 1, 4, 4, 4, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1,
                                 0, 0, 0, 1, 1, 0, 0, 0, 4, 0, 1, 1, 0, 1, 1, 0, 1, 0, 4, 0, 0, 0, 1};
    s32 p = kParam[func] ? Life_Byte() : 0;
    // Set before the actor check, so that even when that check returns early DoTest reads an
    // operand of the right width.
    TypeAnswer = kKind[func];

    // Functions naming an actor: a number outside the table leaves Value as it was.
    static const bool kObj[46] = {0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1};
    if (kObj[func] && !Life_ValidObj(p)) {
        Log_Info("[life] obj=%d condition %d names actor %d outside the scene", n, func, p);
        return;
    }
    T_OBJET* o = kObj[func] ? &ListObjet[p] : nullptr;

    switch (func) {
    // The u8 cast yields 0 to 255, so a living actor cannot produce the -1 that stands for no life
    // left.
    case 0: Value = self->Life > 0 ? (s32)(u8)self->ObjCol : -1; break;
    case 1: Value = o->Life > 0 ? (s32)(u8)o->ObjCol : -1; break;
    case 2: Value = (OutOfReach(o) || !InHeightRange(self, o)) ? kFar : Dist2D(self, o); break;
    case 3: Value = self->ZoneSce; break;
    case 4: Value = o->ZoneSce; break;
    case 5: Value = self->GenBody; break;
    case 6: Value = o->GenBody; break;
    case 7: Value = self->GenAnim; break;
    case 8: Value = o->GenAnim; break;
    case 9: Value = self->LabelTrack; break;
    case 10: Value = o->LabelTrack; break;
    case 11:
        if (p >= kNbVarCube) {
            Log_Info("[life] obj=%d LF_VAR_CUBE %d outside the scene variables", n, p);
            break;
        }
        Value = ListVarCube[p];
        if (DbgLifeTraceObj >= 0 && DbgLifeTraceObj == n) Log_Info("[life]   LF_VAR_CUBE[%d] = %d", p, Value);
        break;
    case 12: {
        if (OutOfReach(o) || !InHeightRange(self, o)) {
            Value = kFar;
            break;
        }
        s32 dist = Dist2D(self, o);
        // Adding 512 before the mask turns an arc of 512 units to each side into the single range
        // 0..1024. With Beta 100 and a bearing of 4000, 100 - 4000 + 512 masks to 708, which is
        // inside.
        s32 d = (self->Obj.Beta - AngleTo(self, o) + 512) & 4095;
        // Actor 0 is measured without regard to facing unless Comportement is 3; then it must be
        // inside the arc like the others.
        if (p == 0 && Comportement != 3) Value = dist;
        else Value = d <= 1024 ? dist : kFar;
        break;
    }
    case 13: Value = self->HitBy; break;
    case 14: Value = ActionNormal; break;
    case 15: Value = ListVarGame[p]; break;
    case 16: Value = self->Life; break;
    case 17: Value = o->Life; break;
    case 18: Value = NbLittleKeys; break;
    case 19: Value = Planet <= 1 ? NbGoldPieces : NbZlitosPieces; break;
    case 20: Value = Comportement; break;
    case 21: Value = ListVarGame[253]; break;
    case 22:
        if (OutOfReach(o)) {
            Value = kFar;
        } else {
            s32 d = Distance3D(self->Obj.X, self->Obj.Y, self->Obj.Z, o->Obj.X, o->Obj.Y, o->Obj.Z);
            Value = d > kFar ? kFar : d;
        }
        break;
    case 23: Value = MagicLevel; break;
    case 24: Value = MagicPoint; break;
    case 25: Value = UseInventory(self, p); break;
    case 26: Value = g_gameDialogueHooks.choice ? g_gameDialogueHooks.choice() : 0; break;
    case 27: break;   // the previous condition's value stands
    case 28: Value = self->CarryBy; break;
    case 29: Value = 1; break;
    case 30: Value = ZoneInfo1(ZONE_TYPE_LADDER, p); break;
    // Zero is answered separately because a remainder by zero is undefined.
    case 31: Value = p == 0 ? 0 : Rnd_Next() % p; break;
    case 32: Value = ZoneInfo1(ZONE_TYPE_RAIL, p); break;
    case 33: Value = self->Obj.Beta; break;
    case 34: Value = o->Obj.Beta; break;
    case 35: Value = o->CarryBy; break;
    case 36: Value = OutOfReach(o) ? kFar : Folded((self->Obj.Beta - AngleTo(self, o)) & 4095); break;
    case 37:
        if (OutOfReach(o) || !InHeightRange(self, o)) Value = kFar;
        else Value = ((self->Obj.Beta - AngleTo(self, o) + 1024) & 4095) <= 1792 ? Dist2D(self, o) : kFar;
        break;
    case 38: Value = o->HitBy; break;
    case 39:
        if (OutOfReach(o)) {
            Value = kFar;
        } else {
            s32 d = (self->Obj.Beta - AngleTo(self, o)) & 4095;
            // Keeps the direction that condition 36 folds away. With Beta 100 and a bearing of 300
            // the masked difference is 3896 and the result 200; swapping the two angles gives
            // -200.
            Value = d <= 2048 ? -d : 4096 - d;
        }
        break;
    case 40: Value = DemoSlide ? 2 : 0; break;
    case 41: Value = self->Life > 0 ? (((u8)self->FloorCode >> 7) & 1) : 255; break;
    case 42: Value = o->Life > 0 ? (((u8)o->FloorCode >> 7) & 1) : 255; break;
    case 43: Value = ((ProcessorSignature >> 8) & 0xF) < 5 ? 1 : 0; break;
    case 44: Value = (o->WorkFlags & 0x10) ? 1 : 0; break;
    case 45: Value = OutOfReach(o) ? kFar : Folded((o->Obj.Beta - AngleTo(o, self)) & 4095); break;
    }
}

// Must follow DoFuncLife. The operand is read before the operator is examined, so the cursor
// passes the whole comparison even when the operator is unknown.
int DoTest() {
    u8 op = Life_Byte();
    s32 operand;
    switch (TypeAnswer) {
    case 1: operand = Life_Word(); break;
    case 4: operand = Life_Byte(); break;
    // The cast extends the sign: byte 0xFF is -1 here but 255 for kind 4.
    default: operand = (s8)Life_Byte(); break;
    }
    switch (op) {
    case 0: return Value == operand;
    case 1: return Value > operand;
    case 2: return Value < operand;
    case 3: return Value >= operand;
    case 4: return Value <= operand;
    case 5: return Value != operand;
    default: return 0;   // no such operator in scene data; never true
    }
}
