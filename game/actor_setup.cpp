// Bodies, animations and sprites of the actors, from their descriptions in
// BufferFile3D (entry 44 of "ress.hqr").
//
// A description is a list of records, each starting with a kind byte:
//   1   kind, generic body, size s, body-archive number (s16), box flag, box tag,
//       then, with a non-zero flag and tag 14, the box: XMin YMin ZMin XMax YMax ZMax (s16)
//   3   kind, generic animation (s16), size s, animation-archive number (s16), action list
//   255 the end
//   any other kind: kind, one byte, size s, contents
// The size byte counts itself and what follows it to the end of the record.
// The walk never leaves the loaded descriptions: a record that would run past
// them ends the description.
#include "game/game.h"
#include "game/checks.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/buffers.h"
#include "platform/theend.h"
#include "render/anim.h"
#include "render/body.h"
#include <cstring>

u32 SizeOfBufferFile3D;
T_HQR_HEADER* HQR_Anims;
T_HQR_HEADER* HQR_Bodys;
u8 *PtrZvExtra, *PtrZvExtraRaw, *PtrZvAnim3DS;
u32 SizeOfZvExtra, SizeOfZvExtraRaw, SizeOfZvAnim3DS;
u8* ListAnim3DS;
u32 SizeOfListAnim3DS;
u8* SearchPtrAnimAction;
s16 M_XMin = -32000, M_YMin, M_ZMin, M_XMax, M_YMax, M_ZMax;

namespace {

constexpr s16 kNoBox = -32000;

s16 Rd16(const u8* p) { return (s16)(p[0] | p[1] << 8); }
u32 Rd32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

struct Record {
    u8 kind;
    const u8* p;
    u32 len;
};

// Calls f on each record of the description until f returns true.
template <class F>
void Walk(const u8* desc, F f) {
    if (!desc || !BufferFile3D || desc < BufferFile3D) return;
    const u8* end = BufferFile3D + SizeOfBufferFile3D;
    for (const u8* p = desc; p < end;) {
        const u8 kind = p[0];
        if (kind == 255) return;
        const u32 sizeAt = kind == 3 ? 3 : 2;
        if ((u64)(end - p) <= sizeAt) return;
        const u32 len = sizeAt + p[sizeAt];
        if (len <= sizeAt || (u64)(end - p) < len) return;
        if (f(Record{kind, p, len})) return;
        p += len;
    }
}

// The kind-3 record of genAnim in a description: archive number and action
// list; found is false when there is none.
struct AnimRecord {
    bool found = false;
    s32 archive = -1;
    u8* actions = nullptr;
};
AnimRecord FindAnim(const u8* desc, s32 genAnim) {
    AnimRecord out;
    Walk(desc, [&](Record r) {
        if (r.kind != 3 || r.len < 6 || Rd16(r.p + 1) != genAnim) return false;
        out.found = true;
        out.archive = Rd16(r.p + 4);
        out.actions = r.len > 6 && r.p[6] != 0 ? const_cast<u8*>(r.p + 6) : nullptr;
        return true;
    });
    return out;
}

T_OBJET* Actor(s32 n, const char* what) {
    if (n >= 0 && n < kMaxObjets) return &ListObjet[n];
    GameBadIndex(BAD_SETUP, "[scene] %s of actor %d, which does not exist", what, n);
    return nullptr;
}

// The hero's generic body that follows its outfit.
s32 OutfitBody() {
    if (ListVarGame[4] == 0) return 0;
    if (TabInv[4].Holding) return Weapon == 23 ? 8 : 7;
    switch (Weapon) {
    case 11: return 5;
    case 9: return 6;
    case 10: return 2;
    case 23: return TabInv[23].Holding ? 4 : 3;
    default: return 1;
    }
}

// A box record of a sprite table: XMin XMax YMin YMax ZMin ZMax at bytes 4..15.
void SpriteBox(T_OBJET* o, const u8* table, u32 size, s32 sprite) {
    if (!table || sprite < 0 || (u64)(sprite + 1) * 16 > size) {
        GameBadIndex(BAD_SETUP, "[scene] sprite %d has no box record", sprite);
        return;
    }
    const u8* r = table + 16 * sprite + 4;
    o->XMin = Rd16(r);
    o->XMax = Rd16(r + 2);
    o->YMin = Rd16(r + 4);
    o->YMax = Rd16(r + 6);
    o->ZMin = Rd16(r + 8);
    o->ZMax = Rd16(r + 10);
}

u8* LoadWhole(const char* path, s32 entry, u32* size) {
    u8* p = (u8*)LoadMalloc_HQR(path, entry);
    if (!p && HQR_LastFailureUnreadable()) TheEndUnreadableFile(path);
    if (!p) TheEndCheckFile(path);
    *size = LoadMallocFileSize;
    return p;
}

}  // namespace

T_HQR_HEADER* MakeCache(const char* name, u32 capacity, u32 maxEntries, void (*fixup)(void*, u32)) {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, name);
    T_HQR_HEADER* cache = HQR_Init_Ressource(path, capacity, maxEntries ? maxEntries : 1);
    if (!cache) TheEndCheckFile(path);
    HQR_Set_Fixup(cache, fixup);
    return cache;
}

u8* File3DEntry(s32 index) {
    if (!BufferFile3D || SizeOfBufferFile3D < 4 || index < 0) return nullptr;
    const u32 count = Rd32(BufferFile3D) / 4;
    if ((u32)index >= count || 4 * (u64)index + 4 > SizeOfBufferFile3D) return nullptr;
    const u32 off = Rd32(BufferFile3D + 4 * index);
    return off < SizeOfBufferFile3D ? BufferFile3D + off : nullptr;
}

u8* GivePtrBody(int n) { return n >= 0 && HQR_Bodys ? (u8*)HQR_Get(HQR_Bodys, n) : nullptr; }
u8* GivePtrAnim(int n) { return n >= 0 && HQR_Anims ? (u8*)HQR_Get(HQR_Anims, n) : nullptr; }

s32 SearchBody(s32 genBody, s32 n) {
    SearchPtrAnimAction = nullptr;
    M_XMin = kNoBox;
    T_OBJET* o = Actor(n, "a body");
    if (!o) return -1;
    s32 found = -1;
    Walk(o->PtrFile3D, [&](Record r) {
        if (r.kind != 1 || r.len < 5 || r.p[1] != (u8)genBody) return false;
        found = Rd16(r.p + 3);
        if (r.len >= 19 && r.p[5] != 0 && r.p[6] == 14) {
            const u8* b = r.p + 7;
            M_XMin = Rd16(b);
            M_YMin = Rd16(b + 2);
            M_ZMin = Rd16(b + 4);
            M_XMax = Rd16(b + 6);
            M_YMax = Rd16(b + 8);
            M_ZMax = Rd16(b + 10);
        }
        return true;
    });
    return found;
}

s32 SearchAnim(s32 genAnim) {
    AnimRecord a = FindAnim(ListObjet[0].PtrFile3D, genAnim);
    SearchPtrAnimAction = a.actions;
    return a.found ? a.archive : -1;
}

s32 SearchAnimObj(s32 genAnim, s32 n) {
    const T_OBJET* o = (n >= 0 && n < kMaxObjets) ? &ListObjet[n] : nullptr;
    AnimRecord a = FindAnim(o ? o->PtrFile3D : nullptr, genAnim);
    SearchPtrAnimAction = a.actions;
    return a.found ? a.archive : -1;
}

void InitBody(s32 genBody, s32 n) {
    T_OBJET* o = Actor(n, "a body");
    if (!o || (o->Flags & OBJ_SPRITE)) return;
    if (n == 0 && genBody == 1) genBody = OutfitBody();

    s32 num = -1;
    if (genBody != 255) {
        num = SearchBody(genBody, n);
        if (num == -1) num = SearchBody(0, n);
    }
    if (num == -1) {
        o->Obj.Status |= OBJ_STATUS_FORCE;
        o->GenBody = 255;
        o->Obj.NextBody = -1;
        o->Obj.Body = -1;
        o->XMin = o->XMax = o->YMin = o->YMax = o->ZMin = o->ZMax = 0;
        return;
    }
    if (num != o->Obj.Body) {
        o->Obj.Status |= OBJ_STATUS_FORCE;
        o->Obj.NextBody = num;
        if (FirstLoop || o->Obj.Body == -1) o->Obj.Body = num;
    }
    o->GenBody = (u8)genBody;

    if (M_XMin != kNoBox) {
        o->XMin = M_XMin;
        o->YMin = M_YMin;
        o->ZMin = M_ZMin;
        o->XMax = M_XMax;
        o->YMax = M_YMax;
        o->ZMax = M_ZMax;
        return;
    }
    const u8* body = GivePtrBody(num);
    if (!body) {
        GameBadIndex(BAD_SETUP, "[scene] actor %d: body %d cannot be read; no box", n, num);
        o->XMin = o->XMax = o->YMin = o->YMax = o->ZMin = o->ZMax = 0;
        return;
    }
    const s32 xmin = BodyRead32(body, 0x08), xmax = BodyRead32(body, 0x0C);
    const s32 ymin = BodyRead32(body, 0x10), ymax = BodyRead32(body, 0x14);
    const s32 zmin = BodyRead32(body, 0x18), zmax = BodyRead32(body, 0x1C);
    const s32 dx = xmax - xmin, dz = zmax - zmin;
    s32 t = (dx + dz) / 4;
    if (o->Flags & OBJ_MINI_ZV) t = (dx < dz ? dx : dz) / 2;
    o->YMin = (s16)ymin;
    o->YMax = (s16)ymax;
    o->XMin = o->ZMin = (s16)-t;
    o->XMax = o->ZMax = (s16)t;
}

namespace {

// The record of genAnim, or of generic animation 0 when the description lacks
// it (none at all: archive -1). substituted tells which one was taken.
AnimRecord AnimOrStand(const u8* desc, s32 genAnim, bool* substituted) {
    AnimRecord a = FindAnim(desc, genAnim);
    *substituted = !a.found || a.archive == -1;
    if (*substituted) {
        a = FindAnim(desc, 0);
        if (!a.found) a = AnimRecord{};
    }
    return a;
}

// Starts the record's animation on the actor under the generic number genAnim.
void StartAnim(T_OBJET* o, s32 n, s32 genAnim, const AnimRecord& a) {
    ObjectInitAnim(&o->Obj, a.archive);
    o->GenAnim = (u16)genAnim;
    o->PtrAnimAction = a.actions;
    o->WorkFlags = (o->WorkFlags & ~kAnimStartClearMask) | WF_NEW_FRAME;
    if (a.actions) {
        // The list's start actions run as if before the first key frame.
        const s32 frame = o->Obj.Frame;
        o->Obj.Frame = -1;
        GereAnimAction(o, n);
        o->Obj.Frame = frame;
    }
}

}  // namespace

s32 InitAnim(s32 genAnim, s32 mode, s32 n) {
    T_OBJET* o = Actor(n, "an animation");
    if (!o || (o->Flags & OBJ_SPRITE)) return 0;

    bool substituted = false;
    const AnimRecord a = AnimOrStand(o->PtrFile3D, genAnim, &substituted);
    if (substituted) genAnim = 0;
    SearchPtrAnimAction = a.actions;

    if (o->FlagAnim == 4) return 0;
    if (genAnim == o->GenAnim && o->Obj.Anim != -1) return 1;
    switch (mode) {
    case 0:
        o->NextGenAnim = (s16)(n == 0 ? 0 : genAnim);
        [[fallthrough]];
    case 1:
        if (o->FlagAnim == 2) return 0;
        o->FlagAnim = (u8)mode;
        break;
    case 2:
    case 4: o->FlagAnim = (u8)mode; break;
    case 3:
        if (o->FlagAnim == 2) return 0;
        o->FlagAnim = 0;
        break;
    default: break;
    }
    StartAnim(o, n, genAnim, a);
    return 1;
}

void ResumeNextAnim(s32 n) {
    T_OBJET* o = Actor(n, "the next animation");
    if (!o || (o->Flags & OBJ_SPRITE)) return;
    const s32 next = o->NextGenAnim;
    bool substituted = false;
    const AnimRecord a = AnimOrStand(o->PtrFile3D, next, &substituted);
    o->FlagAnim = 0;
    // Dropped before the start actions run, so a blow dealt at once keeps its force.
    o->HitForce = 0;
    // GenAnim keeps the number asked for even when animation 0 stands in for it.
    StartAnim(o, n, next, a);
}

void InitSprite(s32 sprite, s32 n) {
    T_OBJET* o = Actor(n, "a sprite");
    if (!o) return;
    o->Sprite = (s16)sprite;
    if (!(o->Flags & OBJ_SPRITE) || sprite == -1 || sprite == o->Obj.Body) return;
    o->Obj.Body = sprite;
    if (o->Flags & OBJ_ANIM_3DS) SpriteBox(o, PtrZvAnim3DS, SizeOfZvAnim3DS, sprite);
    else if (sprite < 100) SpriteBox(o, PtrZvExtraRaw, SizeOfZvExtraRaw, sprite);
    else SpriteBox(o, PtrZvExtra, SizeOfZvExtra, sprite);
}

void StartInitObj(s32 n) {
    T_OBJET* o = Actor(n, "the start");
    if (!o) return;
    if (!(o->Flags & OBJ_SPRITE)) {
        o->Obj.Body = -1;
        InitBody(o->GenBody, n);
        o->Obj.Anim = -1;
        o->FlagAnim = 0;
        InitAnim(o->GenAnim, 0, n);
        o->BoundAngle.Acc = 500;
        o->BoundAngle.TimeRef = (s32)TimerRefHR;
        o->BoundAngle.Speed = 0;
        o->BoundAngle.Cur = o->BoundAngle.End = o->Obj.Beta & 4095;
    } else {
        if (o->HitForce) o->WorkFlags |= WF_HIT;
        o->Obj.Body = -1;
        InitSprite(o->Sprite, n);
        o->BoundAngle.Acc = 500;
        o->BoundAngle.Speed = 0;
        o->BoundAngle.TimeRef = (s32)TimerRefHR;
        if (o->Flags & OBJ_SPRITE_CLIP) {
            o->Obj.StepX = o->Obj.X;
            o->Obj.StepY = o->Obj.Y;
            o->Obj.StepZ = o->Obj.Z;
        }
        if (o->Flags & OBJ_ANIM_3DS) {
            o->Anim3DSFirst = o->Sprite;
            if (ListAnim3DS && o->Anim3DS >= 0 && (u64)(o->Anim3DS + 1) * 8 <= SizeOfListAnim3DS)
                o->Anim3DSLast = Rd16(ListAnim3DS + 8 * o->Anim3DS + 6);
            else
                GameBadIndex(BAD_SETUP, "[scene] actor %d: sprite animation %d does not exist", n, o->Anim3DS);
            o->SpriteFrame = (s16)o->Info3;
        }
    }
    if (o->Move == 9 || o->Move == 10) {
        if (o->Info3 >= 0 && o->Info3 < NbBrickTrack) {
            const T_TRACK_POINT& p = ListBrickTrack[o->Info3];
            o->Info0 = Distance2D(p.X, p.Z, o->Obj.X, o->Obj.Z);
            o->Info1 = o->Obj.X == p.X ? (o->Obj.Z < p.Z ? 2048 : 0) : GetAngleVector2D(o->Obj.X - p.X, o->Obj.Z - p.Z);
            o->Info2 = 0;
        } else {
            GameBadIndex(BAD_SETUP, "[scene] actor %d: track point %d does not exist", n, o->Info3);
        }
    } else if (o->Move == 8 || o->Move == 13) {
        o->WorkFlags |= WF_VEHICLE;
    }
    o->OffsetTrack = -1;
    o->LabelTrack = -1;
    o->OffsetLife = 0;
    o->SpeakGenAnim = 28;
    o->SampleHandle = 0;
}

bool Boot_LastEntryIndex(u32 firstOffset, s32* index) {
    s64 i = (s64)(firstOffset / 4) - 2;
    if (i < 0) return false;
    *index = (s32)i;
    return true;
}

void LoadActorResources() {
    char ress[256];
    DiscoverEndingAndAppend(ress, directoriesResDir, "ress.hqr");
    SizeOfBufferFile3D = BufferFile3D ? Load_HQR(ress, BufferFile3D, BufferFile3DMem, 44) : 0;
    if (!SizeOfBufferFile3D) TheEndCheckFile(ress);

    // From the last behaviour to the first, so that the hero ends on entry 0.
    for (int k = kNbComportements - 1; k >= 0; k--) {
        ListComportement[k].PtrFile3D = File3DEntry(k);
        ListComportement[k].File3D = k;
        ListObjet[0].PtrFile3D = ListComportement[k].PtrFile3D;
        ListObjet[0].File3D = k;
        ListComportement[k].Anim = SearchAnim(0);
    }
    ListObjet[0].PtrAnimAction = SearchPtrAnimAction;
    PtrComportement = &ListComportement[0];
    InitObjects(BufferAnim, 5000, GivePtrBody, GivePtrAnim);

    u8** const tables[3] = {&PtrZvExtra, &PtrZvExtraRaw, &PtrZvAnim3DS};
    u32* const sizes[3] = {&SizeOfZvExtra, &SizeOfZvExtraRaw, &SizeOfZvAnim3DS};
    const s32 entries[3] = {5, 8, 43};
    for (int i = 0; i < 3; i++) {
        NormFree(*tables[i]);
        *tables[i] = LoadWhole(ress, entries[i], sizes[i]);
    }

    // The sprite animations: the last entry of their archive.
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "anim3ds.hqr");
    NormFree(ListAnim3DS);
    ListAnim3DS = nullptr;
    u8 first[4];
    s32 last = -1;
    const s32 fd = OpenRead(path);
    const bool headed = fd && Read(fd, first, 4) == 4;
    if (fd) Close(fd);
    if (!headed || !Boot_LastEntryIndex(Rd32(first), &last)) TheEndUnreadableFile(path);
    ListAnim3DS = LoadWhole(path, last, &SizeOfListAnim3DS);

    if (HQR_Anims) HQR_Free_Ressource(HQR_Anims);
    if (HQR_Bodys) HQR_Free_Ressource(HQR_Bodys);
    HQR_Anims = MakeCache("anim.hqr", AnimMem, AnimMem / 800, AnimFromLE);
    HQR_Bodys = MakeCache("body.hqr", BodyMem, BodyMem / 1000, ObjectBodyFromLE);
}
