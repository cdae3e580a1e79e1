// Bonuses: which one an actor or a giver zone throws, the throw, the pick-up
// by touch, and the conch that draws hearts in and gives them back later.
#include "game/extras_internal.h"
#include "media/media.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/mover.h"

// Indexed by the chapter in ListVarGame[253]; KindValue weighs the purse against these sums.
const s32 NecessaryChapterMoney[20] = {50, 50, 50, 50, 150, 50, 50, 50, 50, 50,
                                       50, 50, 50, 50, 50,  50, 50, 50, 50, 50};

namespace {

constexpr s16 kSpriteHeart = 4, kSpriteFlask = 5, kSpriteKey = 6, kSpriteClover = 7;
constexpr s16 kSpriteGold = 18, kSpriteZlitos = 19;

// The sprite and the purse switch currency at the same Planet value; they must change together, or
// one money would be shown and the other counted.
s16 MoneySprite() { return Planet >= 2 ? kSpriteZlitos : kSpriteGold; }
s32& Purse() { return Planet >= 2 ? NbZlitosPieces : NbGoldPieces; }
u8 MagicMax() { return (u8)(MagicLevel * 20); }

// Kinds 0 to 4 are money, heart, flask, key and clover, in the order of the bits that WhichBonus
// tests.
s32 KindSprite(int kind) {
    static const s16 sprites[5] = {0, kSpriteHeart, kSpriteFlask, kSpriteKey, kSpriteClover};
    return kind == 0 ? MoneySprite() : sprites[kind];
}

// How much the hero needs a kind: above 256 means below its comfortable level.
s32 KindValue(int kind) {
    const T_OBJET& hero = ListObjet[0];
    switch (kind) {
    case 0: {
        const s32 chapter = ListVarGame[253];
        // A chapter outside 0 to 19 falls back to 50. Scaled by 256, a need of 50 gives 512 with
        // 25 coins and 128 with 100.
        const s32 need = (chapter >= 0 && chapter < 20 ? NecessaryChapterMoney[chapter] : 50) * 256;
        const s32 c = Purse();
        return c > 0 ? need / c : need;
    }
    case 1:
        // 65280 is 255 * 256, so full life gives exactly 256 and half of it about 512. At 10 or
        // less the value stays at its top.
        if (ListVarGame[22] == 0) return hero.Life > 10 ? 65280 / hero.Life : 65280;
        else {
            // With the conch, its charge counts as life: 90880 is (255 + 100) * 256.
            const s32 s = hero.Life + ConchCharge();
            return s > 15 ? 90880 / s : 90880;
        }
    case 2:
        if (MagicLevel == 0) return 0;
        // A full meter, 20 points per level, gives 256; at level 2, 10 points of 40 give 1024.
        return MagicPoint ? MagicLevel * 5120 / MagicPoint : MagicLevel * 5120;
    default:
        return 0;
    }
}

// Ends a successful pick-up. The sprite is cleared last because the display still needs it, and -1
// frees the slot.
void Taken(T_EXTRA& e, s32 taker) {
    HQ_3D_MixSample(2, 4096, 0, 1, e.X, e.Y, e.Z);
    if (e.Quantity > 1) ShowNumberAt(e.X, e.Y, e.Z, e.Quantity);
    if (taker == 0) InitIncrustDisp(0x100, e.Sprite, 12, 30, 0, 0, 2);
    e.Sprite = -1;
}

void Refused(T_EXTRA& e, const T_OBJET& o) {
    // Inside a brick, the bonus is lifted to the next multiple of 256 before it flies: 300 becomes
    // 512.
    if (PtrWorldColBrick(e.X, e.Y, e.Z) != 0) e.Y = (e.Y / 256) * 256 + 256;
    InitFly(&e, 800, HeadingTo(e.X, e.Z, o.Obj.X, o.Obj.Z), 40, 16);
    HQ_3D_MixSample(3, 4500, 0, 1, o.Obj.X, o.Obj.Y, o.Obj.Z);
    e.Flags |= EXF_LAND;
}

// A heart near the hero playing the conch flies into it. True when the heart
// was handled this step (drawn in, or left alone because the hero looks away).
bool ConchAttraction(T_EXTRA& e) {
    const T_OBJET& hero = ListObjet[0];
    // One heart flies at a time, and none is drawn once the charge has reached 100.
    if (Comportement != 6 || hero.GenAnim != 1 || e.Sprite != kSpriteHeart || ExtraConque != -1 ||
        ConchCharge() > 99)
        return false;
    if (Distance2D(e.X, e.Z, hero.Obj.X, hero.Obj.Z) > 1536) return false;
    const s32 a = HeadingTo(hero.Obj.X, hero.Obj.Z, e.X, e.Z);
    // With 4096 units to a turn, the heart is drawn while the hero's heading minus its direction
    // lies between -1024 and 512. Returning true also keeps BonusPickUp from picking it up by
    // touch.
    if (((hero.Obj.Beta - a + 1024) & 0xFFF) > 1536) return true;
    // With no slot for the flying heart, the heart stays where it lies.
    const s32 i = FreeExtraSlot();
    if (i < 0) return true;
    {
        T_EXTRA& h = ListExtra[i];
        h.X = e.X, h.Y = e.Y, h.Z = e.Z;
        h.Sprite = kSpriteHeart;
        h.Rotation = -1;
        h.Flags = EXF_HOME_OBJ | EXF_KIND_CONCH;
        // The target of a homing extra, here actor 0, the hero.
        h.TimerStart = 0;
        h.OrgX = 8000, h.Vz = 8000;
        h.OrgY = 500;
        h.OrgZ = (s32)TimerRefHR;
        h.HitForce = 0;
        h.Owner = 255;
        h.BodyNum = -1;
        h.Quantity = e.Quantity;
        // Blocks further hearts until ConchArrival resets it.
        ExtraConque = i;
    }
    HQ_3D_MixSample(2, 4096, 0, 1, e.X, e.Y, e.Z);
    if (e.Quantity > 1) ShowNumberAt(e.X, e.Y, e.Z, e.Quantity);
    e.Sprite = -1;
    return true;
}

}  // namespace

// Returned by reference, so callers change the stored charge directly.
s32& ConchCharge() { return TabInv[22].Value0; }

// Bits 4 to 8 of the flags allow kinds 0 to 4, so 0x30 allows money and hearts. The most needed
// kind wins, the earlier one on a tie; 255 means nothing is allowed.
s32 WhichBonus(u32 flags) {
    int kinds[5], n = 0;
    for (int k = 0; k < 5; k++)
        if (flags & (0x10u << k)) kinds[n++] = k;
    if (n == 0) return 255;
    int best = kinds[0];
    s32 bestValue = KindValue(kinds[0]);
    for (int j = 1; j < n; j++) {
        const s32 v = KindValue(kinds[j]);
        if (v > bestValue) best = kinds[j], bestValue = v;
    }
    // When no need is above 256, chance decides, which is how keys and clovers can win against
    // other kinds.
    if (bestValue <= 256) best = kinds[Rnd_Next() % n];
    return KindSprite(best);
}

s32 ExtraBonus(s32 x, s32 y, s32 z, s32 alpha, s32 beta, s16 sprite, s16 quantity) {
    s32 i = FreeExtraSlot();
    if (i < 0 && sprite == kSpriteKey) {
        // A key must not be lost: it takes the place of a lesser sprite extra.
        for (s32 k = 0; k < kMaxExtras && i < 0; k++)
            if (ListExtra[k].Sprite >= 0 && ListExtra[k].Sprite != kSpriteKey) i = k;
    }
    if (i < 0) return -1;
    T_EXTRA& e = ListExtra[i];
    e.Sprite = sprite;
    e.Rotation = -1;
    e.Flags = sprite == kSpriteKey ? 0x6032 : 0x6073;
    e.X = e.OrgX = x, e.Y = e.OrgY = y, e.Z = e.OrgZ = z;
    s32 vx, vy, vz;
    // The pitch is used as it comes, the heading within a turn.
    LongRotate(40, 0, alpha);
    // The first rotation splits the speed of 40 into a level part, X0, and a height part, Z0. Z0
    // must be saved before the second rotation overwrites it.
    vy = -Z0;
    LongRotate(0, X0, beta & 0xFFF);
    vx = X0, vz = Z0;
    e.Vx = (s16)vx, e.Vy = (s16)vy, e.Vz = (s16)vz;
    e.Weight = 15;
    e.HitForce = 0;
    e.TimerStart = TimerRefHR;
    e.TimeOut = 20000;
    e.BodyNum = -1;
    e.Quantity = quantity ? quantity : 1;
    return i;
}

// A dead actor drops its bonus straight up, as a pitch of 1024 is a quarter turn; a living one
// throws it from its top towards the hero, up to 150 units of angle off.
void GiveExtraBonus(T_OBJET* obj) {
    const s32 s = WhichBonus(obj->OptionFlags);
    if (s == 255) return;
    const T_OBJET& hero = ListObjet[0];
    if ((obj->WorkFlags & WF_DEAD) || obj->Life <= 0) {
        ExtraBonus(obj->Obj.X, obj->Obj.Y, obj->Obj.Z, 1024, 0, (s16)s, obj->NbBonus);
        HQ_3D_MixSample(3, 4096, 0, 1, obj->Obj.X, obj->Obj.Y, obj->Obj.Z);
    } else {
        const s32 a = HeadingTo(obj->Obj.X, obj->Obj.Z, hero.Obj.X, hero.Obj.Z);
        const s32 top = obj->Obj.Y + obj->YMax;
        ExtraBonus(obj->Obj.X, top, obj->Obj.Z, 800, a + Rnd_Next() % 300 - 150, (s16)s, obj->NbBonus);
        HQ_3D_MixSample(3, 4096, 0, 1, obj->Obj.X, top, obj->Obj.Z);
    }
}

void ZoneGiveExtraBonus(T_ZONE* zone) {
    if (zone->Info2 != 0) return;
    const s32 s = WhichBonus((u32)zone->Info0);
    if (s == 255) return;
    const s32 cx = (zone->XMin + zone->XMax) / 2, cz = (zone->ZMin + zone->ZMax) / 2;
    const T_OBJET& hero = ListObjet[0];
    const s32 a = HeadingTo(cx, cz, hero.Obj.X, hero.Obj.Z);
    const s32 i = ExtraBonus(cx, zone->YMax, cz, 720, a + Rnd_Next() % 300 - 150, (s16)s, (s16)zone->Info1);
    if (i == -1) return;
    ListExtra[i].Flags |= EXF_DELAYED;
    // Marked as given only after a slot was found, so a zone that failed can try again.
    zone->Info2 = 1;
}

void BonusPickUp(s32 slot, T_EXTRA& e) {
    (void)slot;
    if (ConchAttraction(e)) return;
    const s32 h = ExtraCheckObjCol(&e, 255);
    if (h == 255) return;
    T_OBJET& o = ListObjet[h];
    // Sprite actors and the dead pick nothing up.
    if ((o.Flags & OBJ_SPRITE) || o.Life <= 0) return;
    switch (e.Sprite) {
    case kSpriteHeart:
        if (o.Life <= 254) {
            const s32 life = o.Life + 5 * e.Quantity;
            // Each heart is worth 5: life 250 and a quantity of 3 make 265, held to 255.
            o.Life = (s16)(life > 255 ? 255 : life);
            Taken(e, h);
        } else {
            Refused(e, o);
        }
        break;
    case kSpriteFlask:
        if (h == 0 && MagicLevel != 0 && MagicPoint < MagicMax()) {
            const s32 m = MagicPoint + 2 * e.Quantity;
            MagicPoint = (u8)(m > MagicMax() ? MagicMax() : m);
            Taken(e, h);
        } else {
            Refused(e, o);
        }
        break;
    case kSpriteKey:
        // Other actors leave the key where it lies.
        if (h != 0) break;
        NbLittleKeys = (u8)(NbLittleKeys + e.Quantity);
        Taken(e, h);
        break;
    case kSpriteClover: {
        if (h != 0) break;
        const s32 n = ListVarGame[251] + e.Quantity;
        const s32 excess = n - NbCloverBox;
        ListVarGame[251] = (s16)(n < NbCloverBox ? n : NbCloverBox);
        // Clovers beyond the box are spent at once. With 4 held, room for 5 and 3 picked up, the
        // excess is 2: one refills life and magic, the other the conch. If nothing needs
        // refilling, a single one goes to the conch.
        if (excess > 0) {
            bool conch = excess > 1;
            if (ListObjet[0].Life < 255 || MagicPoint < MagicMax()) {
                ListObjet[0].Life = 255;
                MagicPoint = MagicMax();
            } else {
                conch = true;
            }
            if (conch && ListVarGame[22] != 0) ConchCharge() = 100;
        }
        Taken(e, h);
        break;
    }
    case kSpriteGold:
    case kSpriteZlitos:
        if (h == 0) {
            s32& purse = e.Sprite == kSpriteZlitos ? NbZlitosPieces : NbGoldPieces;
            purse = purse + e.Quantity > 999 ? 999 : purse + e.Quantity;
            Taken(e, h);
        } else {
            // Money touched by anyone else is lost.
            HQ_3D_MixSample(2, 4096, 0, 1, e.X, e.Y, e.Z);
            if (e.Quantity > 1) ShowNumberAt(e.X, e.Y, e.Z, e.Quantity);
            e.Sprite = -1;
        }
        break;
    default:
        break;
    }
}

// Completes what ConchAttraction began: the flying heart's quantity joins the charge, up to 100,
// and the next heart may be drawn.
void ConchArrival(T_EXTRA& e) {
    ExtraConque = -1;
    const s32 c = ConchCharge() + e.Quantity;
    ConchCharge() = c > 100 ? 100 : c;
    e.Sprite = -1;
}
