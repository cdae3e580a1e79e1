// Saved games: the file image, the game context and its checked reader.
//
// The reader runs every context twice over the same code: a checking pass that
// applies nothing, then, only when the whole context parsed and every index in
// it is in range, the pass that applies it. A damaged save therefore changes
// nothing at all.
#include "game/savefile.h"
#include "game/savenames.h"
#include "data/atomicfile.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/lzss.h"
#include "data/settings_vars.h"
#include "data/directories.h"
#include "game/loop.h"
#include "game/scene_file.h"
#include "world/camera.h"
#include "world/world.h"
#include "media/media.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/clip.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

T_SAVE_KEPT g_saveKept;
u8* PtrSave;
const u8* g_save_read_limit;
int g_saveLayoutUsed = 1;
int g_saveForceLayout = -1;
char g_saveWhy[160];

namespace {

constexpr s32 kMaxFile3D = 100000;
constexpr s32 kMaxBodyNumber = 32767;
// The camera and display block that ends a context: the view (8 x 4), the
// cinema values (1 + 4 x 4), the clip rows (2 x 4), the texture switch (1),
// the rain sample (3 x 4), the vehicle (1 + 224), the slates (5 + 1 + 1) and
// the camera preset (4).
constexpr size_t kSaveCameraBlock = 306;
// A place in a scene, read from a save: far beyond any scene (an island's
// scene spans 32768 units, an interior's grid as much), yet small enough that
// sums and differences of places, and a camera cell times a cell's size, stay
// inside 32 bits.
constexpr s32 kSavePlaceLimit = 1 << 20;
bool InPlace(s64 v) { return v >= -kSavePlaceLimit && v <= kSavePlaceLimit; }

void Why(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Why(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(g_saveWhy, sizeof g_saveWhy, fmt, ap);
    va_end(ap);
}

// ---- Writing ----------------------------------------------------------------------
struct Out {
    std::vector<u8>& v;
    void n(u64 x, int width) {
        for (int i = 0; i < width; i++) v.push_back((u8)(x >> (8 * i)));
    }
    void raw(const void* p, size_t len) {
        const u8* b = (const u8*)p;
        v.insert(v.end(), b, b + len);
    }
    void zero(int len) { v.insert(v.end(), (size_t)len, 0); }
    void put32at(size_t at, u32 x) {
        for (int i = 0; i < 4; i++) v[at + i] = (u8)(x >> (8 * i));
    }
};

// ---- Reading ----------------------------------------------------------------------
struct In {
    const u8* p;
    const u8* end;   // null: unchecked
    bool bad = false;
    bool has(size_t len) {
        if (bad) return false;
        if (end && (size_t)(end - p) < len) bad = true;
        return !bad;
    }
    u64 u(int width) {
        if (!has((size_t)width)) return 0;
        u64 x = 0;
        for (int i = 0; i < width; i++) x |= (u64)p[i] << (8 * i);
        p += width;
        return x;
    }
    // A value of `width` bytes, sign-extended when T is signed.
    template <typename T>
    T get(int width = sizeof(T)) {
        u64 x = u(width);
        if (width < 8 && std::is_signed_v<T> && (x >> (8 * width - 1)) & 1) x |= ~0ull << (8 * width);
        return (T)x;
    }
    void raw(void* dst, size_t len) {
        if (!has(len)) return;
        if (dst) memcpy(dst, p, len);
        p += len;
    }
    void skip(size_t len) { raw(nullptr, len); }
    size_t left() const { return end ? (size_t)(end - p) : SIZE_MAX; }
};

// ---- Object records ----------------------------------------------------------------
// One field list for both directions: Io is Out (writes) or ObjIn (reads).
struct ObjIn {
    In& in;
    template <typename T>
    void f(T& v, int width = sizeof(T)) { v = in.get<T>(width); }
    void pad(int len) { in.skip((size_t)len); }
};
struct ObjOut {
    Out& out;
    template <typename T>
    void f(T& v, int width = sizeof(T)) { out.n((u64)(s64)v, width); }
    void pad(int len) { out.zero(len); }
};

template <typename Io>
void ObjectFields(Io& io, T_OBJET& o, bool legacy) {
    io.f(o.GenBody); io.f(o.FloorCode); io.f(o.GenAnim); io.f(o.NextGenAnim);
    io.f(o.OldX); io.f(o.OldY); io.f(o.OldZ);
    io.f(o.Info0); io.f(o.Info1); io.f(o.Info2); io.f(o.Info3);
    io.f(o.Anim3DS); io.f(o.Anim3DSFirst); io.f(o.Anim3DSLast);
    io.f(o.SpriteFrame); io.f(o.HitBy); io.f(o.HitForce); io.f(o.Life); io.f(o.OptionFlags);
    io.f(o.Sprite); io.f(o.OffsetLabelTrack); io.f(o.File3D); io.f(o.Armure);
    io.f(o.XMin); io.f(o.XMax); io.f(o.YMin); io.f(o.YMax); io.f(o.ZMin); io.f(o.ZMax);
    io.f(o.OldBeta);
    io.f(o.BoundAngle.Speed); io.f(o.BoundAngle.Acc); io.f(o.BoundAngle.TimeRef);
    io.f(o.BoundAngle.Cur); io.f(o.BoundAngle.End);
    io.f(o.OffsetTrack); io.f(o.SRot); io.f(o.OffsetLife); io.f(o.SpeakGenAnim); io.f(o.CarryBy);
    io.f(o.Move); io.f(o.ObjCol); io.f(o.ZoneSce); io.f(o.LabelTrack); io.f(o.MemoLabelTrack);
    io.f(o.OffsetLifeMemo); io.f(o.Flags); io.f(o.WorkFlags); io.f(o.DoorWidth);
    io.f(o.FlagAnim); io.f(o.CodeJeu); io.f(o.CacheFunc); io.f(o.CacheType); io.f(o.CacheValue);
    io.f(o.SampleHandle); io.f(o.SampleVolume);
    // Obj: the numbers that pointer-sized words hold are 8 bytes wide in the legacy layout.
    T_OBJ_3D& b = o.Obj;
    const int w = legacy ? 8 : 4;
    io.f(b.X); io.f(b.Y); io.f(b.Z); io.f(b.Alpha); io.f(b.Beta); io.f(b.Gamma);
    io.f(b.Body, w); io.f(b.NextBody, w); io.f(b.Anim, w);
    io.pad(2 * w);   // texture words: never kept, a loaded actor picks its page again
    io.f(b.StartIsCopy); io.f(b.Frame); io.f(b.StartFrame, w);
    io.f(b.StartTime); io.f(b.StartNbGroups); io.f(b.NextFrame); io.f(b.NextFrameOfs, w);
    io.f(b.NextTime); io.f(b.NbGroups); io.f(b.LoopFrame); io.f(b.LoopFrameOfs); io.f(b.NbFrames);
    io.f(b.StepX); io.f(b.StepY); io.f(b.StepZ); io.f(b.StepAlpha); io.f(b.StepBeta); io.f(b.StepGamma);
    io.f(b.Ratio); io.f(b.LastTime); io.f(b.Status); io.f(b.MasterFlags); io.f(b.PoseNbGroups);
}

template <typename Io>
void ExtraFields(Io& io, T_EXTRA& e, bool legacy) {
    io.f(e.X); io.f(e.Y); io.f(e.Z); io.f(e.OrgX); io.f(e.OrgY); io.f(e.OrgZ); io.f(e.Info);
    io.pad(legacy ? 12 : 4);   // alignment and the body address, rebuilt from BodyNum
    io.f(e.Sprite); io.f(e.Vx); io.f(e.Vy); io.f(e.Vz); io.f(e.Flags); io.f(e.TimerStart);
    io.f(e.BodyNum); io.f(e.ExtraAngle); io.f(e.TimeOut); io.f(e.Quantity);
    io.f(e.Weight); io.f(e.HitForce); io.f(e.Owner); io.f(e.MemoHitForce);
    io.f(e.ImpactKind); io.f(e.Rotation);
    if (legacy) io.pad(4);
}

// The dot count: the signed 32-bit value at byte 12 of the flow record.
s32 FlowDots(const u8* flow) { return (s32)((u32)flow[12] | (u32)flow[13] << 8 | (u32)flow[14] << 16 | (u32)flow[15] << 24); }
bool ParticleLive(const u8* p) { return (p[36] | p[37] | p[38] | p[39]) != 0; }

// Cursors and indices of one actor record, against the scene now loaded.
bool ObjectPlausible(const T_OBJET& o, int n, s32 nbObjets) {
    auto insideProgram = [](const u8* prog, s16 off) {
        if (off == -1) return true;
        if (off < 0 || !prog || !PtrScene || prog < PtrScene) return false;
        return (u64)(prog - PtrScene) + (u64)off < SizeOfScene;
    };
    const T_OBJET& live = ListObjet[n];
    if (!insideProgram(live.PtrLife, o.OffsetLife) || !insideProgram(live.PtrLife, o.OffsetLifeMemo) ||
        !insideProgram(live.PtrTrack, o.OffsetTrack)) {
        Why("actor %d: script cursor outside its program", n);
        return false;
    }
    // -1, an actor of the scene, or a decor (0x400 plus its index, never negative).
    if (o.CarryBy < -1 || (!(o.CarryBy & 0x400) && o.CarryBy >= nbObjets)) {
        Why("actor %d: carried by actor %d", n, o.CarryBy);
        return false;
    }
    for (s64 v : {(s64)o.Obj.X, (s64)o.Obj.Y, (s64)o.Obj.Z, (s64)o.OldX, (s64)o.OldY, (s64)o.OldZ})
        if (!InPlace(v)) {
            Why("actor %d: position %lld out of range", n, (long long)v);
            return false;
        }
    const intptr_t bodies[] = {o.Obj.Body, o.Obj.NextBody};
    for (intptr_t b : bodies)
        if (b < -1 || b > kMaxBodyNumber) {
            Why("actor %d: body %lld", n, (long long)b);
            return false;
        }
    if ((o.Flags & OBJ_SPRITE) && o.Sprite != -1 && (o.Sprite < 0 || (u32)o.Sprite >= SizeOfZvExtra / 16)) {
        Why("actor %d: sprite %d", n, o.Sprite);
        return false;
    }
    return true;
}

// Reads the records at stride into `into` (apply == false: a scratch copy).
int ReadObjects(In& in, int portable, s32 count, T_OBJET* into) {
    const size_t stride = portable ? kSaveObjPortable : kSaveObjLegacy;
    if (in.end && in.left() < (size_t)count * stride) return -1;
    for (int n = 0; n < count; n++) {
        T_OBJET o = ListObjet[n];
        ObjIn io{in};
        ObjectFields(io, o, !portable);
        if (in.bad) return -1;
        if (o.File3D < -1 || o.File3D > kMaxFile3D) return 0;
        o.Obj.Texture = o.Obj.NextTexture = 0;
        into[n] = o;
    }
    return 1;
}

// The kinds of extra the game makes: a sprite of the extras' own sprite
// boxes, a 3D body, a dust puff or line figure, a brick marker. Body and
// figure numbers are checked where they are used.
bool ExtraPlausible(const T_EXTRA& e, int i) {
    for (s64 v : {(s64)e.X, (s64)e.Y, (s64)e.Z, (s64)e.OrgX, (s64)e.OrgY, (s64)e.OrgZ})
        if (!InPlace(v)) {
            Why("extra %d: position %lld out of range", i, (long long)v);
            return false;
        }
    if (e.Sprite >= 0 ? (u32)e.Sprite < SizeOfZvExtraRaw / 16
                      : e.Sprite == OBJECT_SPRITE_EXTRA || e.Sprite == POF_SPRITE_EXTRA || e.Sprite == BRICK_SPRITE_EXTRA)
        return true;
    Why("extra %d: sprite %d body %d", i, e.Sprite, e.BodyNum);
    return false;
}

// The object layout asked for: a forced one, else the environment's choice;
// -1 when neither decides (both are tried).
int AskedLayout() {
    if (g_saveForceLayout >= 0) return g_saveForceLayout;
    const char* abi = getenv("ZARN_SAVE_LOAD_ABI");
    if (abi && !strcmp(abi, "32")) return 1;
    if (abi && !strcmp(abi, "64")) return 0;
    return -1;
}

// Walks over a scene part that is not applied (it belongs to another version
// of the scene), from just after the checksum to its end, under one object
// layout: every section by its own counts, nothing checked against the scene
// now loaded. False when the part does not parse whole under that layout.
bool SkipScenePart(In& in, int portable) {
    in.skip(kSaveFixedSize - 4 - 1343);   // the scene's own values, up to the actor count
    const s32 nbObjets = in.get<s32>();
    if (in.bad || nbObjets < 1 || nbObjets > kMaxObjets) return false;
    const size_t stride = portable ? kSaveObjPortable : kSaveObjLegacy;
    for (int n = 0; n < nbObjets; n++) {
        In rec = in;
        rec.skip(58);
        const s32 file3d = rec.get<s32>();
        in.skip(stride);
        if (in.bad || file3d < -1 || file3d > kMaxFile3D) return false;
    }
    const s32 nbPatches = in.get<s32>();
    const u32 patchBytes = in.get<u32>();
    if (in.bad || nbPatches < 0 || nbPatches > kMaxPatches || patchBytes > in.left()) return false;
    in.skip(patchBytes);
    const u8 nbExtras = in.get<u8>();
    if (in.bad || nbExtras > kMaxExtras) return false;
    in.skip((size_t)nbExtras * (portable ? kSaveExtraPortable : kSaveExtraLegacy));
    const s32 nbZones = in.get<s32>();
    if (in.bad || nbZones < 0 || nbZones >= 256) return false;
    in.skip((size_t)nbZones * 16);
    const u8 nbIncrust = in.get<u8>();
    if (in.bad || nbIncrust > 10) return false;
    in.skip((size_t)nbIncrust * 16);
    const u8 nbFlows = in.get<u8>();
    if (in.bad || nbFlows > 10) return false;
    for (int i = 0; i < nbFlows; i++) {
        in.skip(portable ? kSaveFlowPortable : kSaveFlowLegacy);
        const u8 live = in.get<u8>();
        if (in.bad || live > 100) return false;
        in.skip((size_t)live * 40);
    }
    in.skip(kSaveCameraBlock);
    return !in.bad;
}

// The whole context: checks when apply is false, applies when true. With
// gamePartOnly, only the game part is read and checked (the scene part needs
// its own scene loaded): 1 when it is whole.
int Context(In& in, u32* time, bool apply, bool gamePartOnly = false) {
    // Game part.
    s16 varGame[kNbVarGame];
    for (auto& v : varGame) v = in.get<s16>();
    u8 varCube[kNbVarCube];
    in.raw(varCube, sizeof varCube);
    const u8 comportement = in.get<u8>();
    const u16 gold = in.get<u16>(), zlitos = in.get<u16>();
    const u8 magicLevel = in.get<u8>(), magicPoint = in.get<u8>(), keys = in.get<u8>();
    const s16 clovers = in.get<s16>();
    s32 start[6];
    for (auto& v : start) v = in.get<s32>();
    const u8 weapon = in.get<u8>();
    const u32 savedTime = in.get<u32>();
    const u8 follow = in.get<u8>(), saveComp = in.get<u8>(), saveBody = in.get<u8>();
    u8 arrows[kNbArrows];
    in.raw(arrows, sizeof arrows);
    s32 inv[kNbInvObjs][2];
    s16 hold[kNbInvObjs];
    for (int i = 0; i < kNbInvObjs; i++) inv[i][0] = in.get<s32>(), inv[i][1] = in.get<s32>(), hold[i] = in.get<s16>();
    const u32 checksum = in.get<u32>();
    if (in.bad) return Why("game part cut short"), -1;
    if (comportement >= kNbComportements || saveComp >= kNbComportements) return Why("behaviour %d", comportement), -1;
    if (weapon >= kNbInvObjs) return Why("weapon %d", weapon), -1;
    if (gamePartOnly) return 1;
    if (apply) {
        memcpy(ListVarGame, varGame, sizeof varGame);
        memcpy(ListVarCube, varCube, sizeof varCube);
        Comportement = comportement;
        NbGoldPieces = gold, NbZlitosPieces = zlitos;
        MagicLevel = magicLevel, MagicPoint = magicPoint, NbLittleKeys = keys, NbCloverBox = clovers;
        SceneStartX = start[0], SceneStartY = start[1], SceneStartZ = start[2];
        StartXCube = start[3], StartYCube = start[4], StartZCube = start[5];
        Weapon = weapon;
        SaveComportement = Comportement;
        if (time) *time = savedTime;
        NumObjFollow = follow, SaveComportementHero = saveComp, SaveBodyHero = saveBody;
        for (int i = 0; i < kNbArrows; i++) TabArrow[i].Status |= arrows[i] & 3;
        for (int i = 0; i < kNbInvObjs; i++)
            TabInv[i].Value0 = inv[i][0], TabInv[i].Value1 = inv[i][1], TabInv[i].Holding = hold[i];
    }

    if (checksum != Checksum || start[0] == -1) {
        // The scene changed since the save (or none was kept): the player's
        // state stays, the scene starts afresh at its default entry.
        if (follow >= NbObjets) return Why("followed actor %d", follow), -1;
        // What follows the context (a file's checkpoint) lies after the whole
        // scene part: it is walked over under the layout it parses in.
        const int asked = AskedLayout();
        int skipped = -1;
        for (int t : {asked < 0 ? 0 : asked, asked < 0 ? 1 : -1}) {
            if (t < 0) break;
            In probe = in;
            if (!SkipScenePart(probe, t)) continue;
            skipped = t;
            in = probe;
            break;
        }
        if (skipped < 0) return Why("scene part of another scene damaged"), -1;
        if (apply) {
            g_saveLayoutUsed = skipped;
            SceneStartX = CubeStartX, SceneStartY = CubeStartY, SceneStartZ = CubeStartZ;
            T_OBJET& hero = ListObjet[0];
            hero.Obj.X = CubeStartX, hero.Obj.Y = CubeStartY, hero.Obj.Z = CubeStartZ;
            const T_OBJET& f = ListObjet[NumObjFollow];
            StartXCube = f.Obj.X / 512, StartYCube = (f.Obj.Y + 256) / 256, StartZCube = f.Obj.Z / 512;
            // The saved view belongs to the old scene: a fresh entry (or a
            // script's) takes the view behind the followed actor afresh.
            CameraCenter(FlagChgCube == 0 || FlagChgCube == 2 ? 1 : 0);
            // The clock goes back to the saved time here too: the rain and the
            // water start again from it rather than wait for a later one.
            InitRain();
            TimerAniPoly = 0;
        }
        return 1;
    }

    // Scene part.
    s32 last[4];
    for (auto& v : last) v = in.get<s32>();
    const u8 bulle = in.get<u8>(), action = in.get<u8>();
    const s32 invAction = in.get<s32>(), magicBall = in.get<s32>();
    const u8 ballType = in.get<u8>(), ballCount = in.get<u8>();
    const s32 ballFlags = in.get<s32>();
    const u8 climbing = in.get<u8>();
    const s32 startYFalling = in.get<s32>();
    const u8 cameraZone = in.get<u8>();
    const s32 invSelect = in.get<s32>(), conque = in.get<s32>();
    const u8 pingouin = in.get<u8>();
    const s32 ladder = in.get<s32>();
    u8 darts[3][28];
    in.raw(darts, sizeof darts);
    const s32 nbObjets = in.get<s32>();
    if (in.bad) return Why("scene part cut short"), -1;
    // The entry point and the camera cell are used as they are.
    for (int i = 0; i < 3; i++)
        if (!InPlace(start[i])) return Why("scene start %d out of range", start[i]), -1;
    for (int i = 3; i < 6; i++)
        if (!InPlace((s64)start[i] * 512)) return Why("camera cell %d out of range", start[i]), -1;
    for (const auto& dart : darts)
        for (int k = 0; k < 3; k++) {
            const u8* b = dart + 4 * k;
            const s32 v = (s32)((u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24);
            if (!InPlace(v)) return Why("dart position %d out of range", v), -1;
        }
    if (nbObjets < 1 || nbObjets > kMaxObjets) return Why("%d actors", nbObjets), -1;
    if (follow >= nbObjets) return Why("followed actor %d", follow), -1;
    if (magicBall < -1 || magicBall >= kMaxExtras) return Why("magic ball extra %d", magicBall), -1;

    // Objects: a forced layout, else the environment's choice, else legacy then portable.
    static T_OBJET scratch[kMaxObjets];
    const int layout = AskedLayout();
    // A layout is taken only when the rest of the context parses under it too.
    const u8* objStart = in.p;
    // Unforced, the legacy layout is tried first, and the portable one, which
    // this engine writes, when the legacy read is implausible.
    const int tries[2] = {layout < 0 ? 0 : layout, layout < 0 ? 1 : -1};
    int used = -1;
    In rest = in;
    for (int t : tries) {
        if (t < 0) break;
        In probe{objStart, in.end};
        if (ReadObjects(probe, t, nbObjets, scratch) != 1) continue;
        bool fine = true;
        for (int n = 0; n < nbObjets && fine; n++) fine = ObjectPlausible(scratch[n], n, nbObjets);
        if (!fine) continue;
        // Patch count and table sizes that follow must make sense under this stride.
        In peek = probe;
        const s32 nbPatches = peek.get<s32>();
        if (peek.bad || nbPatches != NbPatches) continue;
        used = t;
        rest = probe;
        break;
    }
    if (used < 0) {
        if (!g_saveWhy[0]) Why("actor records fit no layout");
        return -1;
    }
    g_saveWhy[0] = 0;
    in = rest;

    // Patches.
    const s32 nbPatches = in.get<s32>();
    in.skip(4);
    if (in.bad || nbPatches > kMaxPatches || nbPatches != NbPatches)
        return Why("%d patches, the scene has %d", nbPatches, NbPatches), -1;
    for (int i = 0; i < nbPatches; i++) {
        const T_PATCH& pt = ListPatches[i];
        if (pt.Offset < 0 || pt.Size < 0 || (u32)pt.Offset + (u32)pt.Size > SizeOfScene)
            return Why("patch %d outside the scene", i), -1;
        const int size = pt.Size;
        if (!in.has((size_t)size)) return Why("patches cut short"), -1;
        if (apply) memcpy(PtrScene + pt.Offset, in.p, (size_t)size);
        in.skip((size_t)size);
    }

    // Extras.
    const u8 nbExtras = in.get<u8>();
    if (in.bad || nbExtras > kMaxExtras) return Why("%d extras", nbExtras), -1;
    T_EXTRA extras[kMaxExtras];
    for (int i = 0; i < nbExtras; i++) {
        extras[i] = T_EXTRA{};
        ObjIn io{in};
        ExtraFields(io, extras[i], used == 0);
        if (in.bad) return Why("extras cut short"), -1;
        if (!ExtraPlausible(extras[i], i)) return -1;
    }

    // Zones.
    const s32 nbZones = in.get<s32>();
    if (in.bad || nbZones < 0 || nbZones >= 256 || nbZones > NbZones) return Why("%d zones", nbZones), -1;
    s32 zones[kMaxZones][4];
    for (int i = 0; i < nbZones; i++)
        for (auto& v : zones[i]) v = in.get<s32>();

    // Overlays.
    const u8 nbIncrust = in.get<u8>();
    if (in.bad || nbIncrust > 10) return Why("%d overlays", nbIncrust), -1;
    u8 incrust[10][16];
    in.raw(incrust, (size_t)nbIncrust * 16);

    // Particle flows.
    const u8 nbFlows = in.get<u8>();
    if (in.bad || nbFlows > 10) return Why("%d particle flows", nbFlows), -1;
    static u8 flows[10][56];
    static u8 particles[10][100][40];
    u8 live[10] = {};
    for (int i = 0; i < nbFlows; i++) {
        in.raw(flows[i], 56);
        in.skip(used == 0 ? 8 : 4);
        live[i] = in.get<u8>();
        if (in.bad) return Why("particle flows cut short"), -1;
        if (live[i] > 100 || FlowDots(flows[i]) < 0 || FlowDots(flows[i]) > 100)
            return Why("particle flow %d: %d particles", i, live[i]), -1;
        in.raw(particles[i], (size_t)live[i] * 40);
    }

    // Camera and display.
    s32 cam[8];
    for (auto& v : cam) v = in.get<s32>();
    const u8 cinema = in.get<u8>();
    s32 cinemaTimes[4];
    for (auto& v : cinemaTimes) v = in.get<s32>();
    const s32 clipMin = in.get<s32>();
    in.get<s32>();   // the bottom row follows the screen in use, not the one saved on
    const u8 animTex = in.get<u8>();
    s32 parm[3];
    for (auto& v : parm) v = in.get<s32>();
    const u8 numBuggy = in.get<u8>();
    u8 buggy[224], ardoise[5];
    in.raw(buggy, sizeof buggy);
    in.raw(ardoise, sizeof ardoise);
    const u8 curArdoise = in.get<u8>(), nbArdoise = in.get<u8>();
    const s32 vueCamera = in.get<s32>();
    if (in.bad) return Why("camera block cut short"), -1;
    for (int i : {0, 5, 6, 7})
        if (!InPlace(cam[i])) return Why("camera distance or target %d out of range", cam[i]), -1;
    if (!apply) return 0;

    LastMyFire = last[0], LastMyJoy = last[1], LastInput = last[2], LastJoyFlag = last[3];
    Bulle = bulle, ActionNormal = action, InventoryAction = invAction, MagicBall = magicBall;
    MagicBallType = ballType, MagicBallCount = ballCount, MagicBallFlags = ballFlags;
    FlagClimbing = climbing, StartYFalling = startYFalling, CameraZone = cameraZone;
    InvSelect = invSelect, ExtraConque = conque, PingouinActif = pingouin;
    memcpy(g_saveKept.ListDart, darts, sizeof darts);
    NbObjets = nbObjets;
    for (int n = 0; n < nbObjets; n++) {
        T_OBJET& o = ListObjet[n];
        const T_OBJET& s = scratch[n];
        u8* keepAction = o.PtrAnimAction;
        u8* keepFile = o.PtrFile3D;
        u8* keepTrack = o.PtrTrack;
        u8* keepLife = o.PtrLife;
        const s64 keepDist = o.CarryDist;
        const s16 keepBonus = o.NbBonus;
        const u8 keepColor = o.DialColor;
        o = s;
        o.PtrAnimAction = keepAction, o.PtrFile3D = keepFile, o.PtrTrack = keepTrack, o.PtrLife = keepLife;
        o.CarryDist = keepDist, o.NbBonus = keepBonus, o.DialColor = keepColor;
    }
    g_saveLayoutUsed = used;
    if (used == 0 && g_saveForceLayout < 0)
        Log_Warn("Loaded a legacy 64-bit save; it will be migrated to the portable format the next time you save.");
    ClearExtras();
    g_saveKept.ProtectActif = 0;
    for (int i = 0; i < nbExtras; i++) {
        ListExtra[i] = extras[i];
        ListExtra[i].PtrBody = nullptr;
        if (extras[i].Flags & 0x800) g_saveKept.ProtectActif = 1;
    }
    for (int i = 0; i < nbZones; i++) {
        const s32 wasLaid = ListZone[i].Info2;
        ListZone[i].Info1 = zones[i][0], ListZone[i].Info2 = zones[i][1], ListZone[i].Info3 = zones[i][2];
        ListZone[i].Flags = (u32)zones[i][3];
        // The grid was built with the scene's own patches: it shows the saved ones instead.
        if (ListZone[i].Type == ZONE_TYPE_GRID && CubeMode == 0 && (wasLaid != 0) != (ListZone[i].Info2 != 0)) {
            if (ListZone[i].Info2) IncrustGrm(&ListZone[i]);
            else DesIncrustGrm(&ListZone[i]);
        }
    }
    NbZones = nbZones;
    // A climb in progress goes on: the ladder-top cap of the hero's next step
    // holds, and the zone test of the next frame finds the ladder again.
    PtrZoneClimb = ladder ? LadderZoneOf(&ListObjet[0]) : nullptr;
    ClearIncrustDisp();
    memcpy(ListIncrustDisp, incrust, (size_t)nbIncrust * sizeof(T_INCRUST_DISP));
    // A spell of rain was running: it goes on.
    for (const T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Num != -1 && d.Type == INCRUST_RAIN_END) FlagRain = 1, RestartRainSample = 1;
    InitRain();
    TimerAniPoly = 0;   // the water moves again at once
    for (int i = 0; i < 10; i++) {
        if (i < nbFlows) {
            memcpy(g_saveKept.Flow[i], flows[i], 56);
            memset(g_saveKept.Particles[i], 0, sizeof g_saveKept.Particles[i]);
            memcpy(g_saveKept.Particles[i], particles[i], (size_t)live[i] * 40);
        } else {
            memset(g_saveKept.Flow[i] + 12, 0, 4);
        }
    }
    T_SAVE_KEPT& k = g_saveKept;
    VueDistance = cam[0], AlphaCam = cam[1], BetaCam = cam[2], GammaCam = cam[3], AddBetaCam = cam[4];
    // The follow camera starts afresh from the loaded view: nothing it carried
    // in the game before (a lent view, an ease under way, lags, a blend) leaks
    // into the loaded one, and the player's own pitch is the saved one.
    FollowCamResetFrame();
    FollowCamOwnAlpha = AlphaCam;
    VueOffsetX = cam[5], VueOffsetY = cam[6], VueOffsetZ = cam[7];
    CinemaMode = cinema;
    TimerCinema = cinemaTimes[0], LastYCinema = cinemaTimes[1];
    DebCycleCinema = cinemaTimes[2], DureeCycleCinema = cinemaTimes[3];
    // The top row (the cinema bars) is the saved one; the bottom row is the
    // screen's in use, not the one saved on. The window is kept on the screen
    // and not empty, and the clip rectangle inside it.
    const int bottom = (int)ModeResY - 1;
    SetClipWindow(ClipWindowXMin, clipMin < 0 ? 0 : clipMin > bottom ? bottom : clipMin, ClipWindowXMax, bottom);
    MemoClipWindow();
    k.AnimateTexture = animTex;
    ParmSampleDecalage = parm[0], ParmSampleFrequence = parm[1], ParmSampleVolume = parm[2];
    NumBuggy = numBuggy;
    memcpy(k.ListBuggy, buggy, sizeof buggy);
    memcpy(ListArdoise, ardoise, sizeof ardoise);
    CurrentArdoise = curArdoise, NbArdoise = nbArdoise;
    VueCamera = vueCamera;
    return 0;
}

}  // namespace

void SaveContexteTo(std::vector<u8>& v, u32 time) {
    Out out{v};
    for (s16 x : ListVarGame) out.n((u16)x, 2);
    out.raw(ListVarCube, sizeof ListVarCube);
    out.n(Comportement, 1);
    out.n((u32)NbGoldPieces, 2);
    out.n((u32)NbZlitosPieces, 2);
    out.n(MagicLevel, 1), out.n(MagicPoint, 1), out.n(NbLittleKeys, 1);
    out.n((u16)NbCloverBox, 2);
    for (s32 x : {SceneStartX, SceneStartY, SceneStartZ, StartXCube, StartYCube, StartZCube}) out.n((u32)x, 4);
    out.n(Weapon, 1);
    out.n(time, 4);
    out.n(NumObjFollow, 1), out.n(SaveComportementHero, 1), out.n(SaveBodyHero, 1);
    for (const T_ARROW& a : TabArrow) out.n(a.Status, 1);
    for (const T_INV_OBJ& i : TabInv) out.n((u32)i.Value0, 4), out.n((u32)i.Value1, 4), out.n((u16)i.Holding, 2);
    out.n(Checksum, 4);
    for (s32 x : {LastMyFire, LastMyJoy, LastInput, LastJoyFlag}) out.n((u32)x, 4);
    out.n(Bulle, 1), out.n(ActionNormal, 1);
    out.n((u32)InventoryAction, 4), out.n((u32)MagicBall, 4);
    out.n(MagicBallType, 1), out.n(MagicBallCount, 1), out.n((u32)MagicBallFlags, 4);
    out.n(FlagClimbing, 1), out.n((u32)StartYFalling, 4), out.n(CameraZone, 1);
    out.n((u32)InvSelect, 4), out.n((u32)ExtraConque, 4), out.n(PingouinActif, 1);
    out.n(PtrZoneClimb ? 1 : 0, 4);
    out.raw(g_saveKept.ListDart, sizeof g_saveKept.ListDart);
    out.n((u32)NbObjets, 4);
    for (int n = 0; n < NbObjets; n++) {
        ObjOut io{out};
        T_OBJET o = ListObjet[n];
        ObjectFields(io, o, false);
    }
    out.n((u32)NbPatches, 4);
    const size_t sizeAt = v.size();
    out.zero(4);
    for (int i = 0; i < NbPatches; i++) {
        const T_PATCH& p = ListPatches[i];
        if (p.Offset < 0 || p.Size < 0 || (u32)p.Offset + (u32)p.Size > SizeOfScene) out.zero(p.Size > 0 ? p.Size : 0);
        else out.raw(PtrScene + p.Offset, (size_t)p.Size);
    }
    out.put32at(sizeAt, (u32)(v.size() - sizeAt - 4));
    const size_t extrasAt = v.size();
    out.zero(1);
    u8 nbExtras = 0;
    for (T_EXTRA& e : ListExtra) {
        if (e.Sprite == -1) continue;
        ObjOut io{out};
        T_EXTRA copy = e;
        ExtraFields(io, copy, false);
        nbExtras++;
    }
    v[extrasAt] = nbExtras;
    out.n((u32)NbZones, 4);
    for (int i = 0; i < NbZones; i++)
        for (s32 x : {ListZone[i].Info1, ListZone[i].Info2, ListZone[i].Info3, (s32)ListZone[i].Flags}) out.n((u32)x, 4);
    const size_t incrustAt = v.size();
    out.zero(1);
    u8 nbIncrust = 0;
    for (const T_INCRUST_DISP& e : ListIncrustDisp)
        if (e.Num != -1) out.raw(&e, sizeof e), nbIncrust++;
    v[incrustAt] = nbIncrust;
    const size_t flowsAt = v.size();
    out.zero(1);
    u8 nbFlows = 0;
    for (int i = 0; i < 10; i++) {
        const s32 dots = FlowDots(g_saveKept.Flow[i]);
        if (dots <= 0) continue;
        out.raw(g_saveKept.Flow[i], 56);
        out.zero(4);
        const size_t countAt = v.size();
        out.zero(1);
        u8 c = 0;
        for (int j = 0; j < 100; j++)
            if (ParticleLive(g_saveKept.Particles[i][j])) out.raw(g_saveKept.Particles[i][j], 40), c++;
        v[countAt] = c;
        nbFlows++;
    }
    v[flowsAt] = nbFlows;
    const T_SAVE_KEPT& k = g_saveKept;
    for (s32 x : {VueDistance, AlphaCam, BetaCam, GammaCam, AddBetaCam, VueOffsetX, VueOffsetY, VueOffsetZ})
        out.n((u32)x, 4);
    out.n(CinemaMode, 1);
    for (s32 x : {TimerCinema, LastYCinema, DebCycleCinema, DureeCycleCinema}) out.n((u32)x, 4);
    RestoreClipWindow();
    out.n((u32)ClipWindowYMin, 4), out.n((u32)ClipWindowYMax, 4);
    out.n(k.AnimateTexture, 1);
    for (int x : {ParmSampleDecalage, ParmSampleFrequence, ParmSampleVolume}) out.n((u32)x, 4);
    out.n(NumBuggy, 1);
    out.raw(k.ListBuggy, sizeof k.ListBuggy);
    out.raw(ListArdoise, sizeof ListArdoise);
    out.n(CurrentArdoise, 1), out.n(NbArdoise, 1);
    out.n((u32)VueCamera, 4);
}

void SaveContexte(u32 time) {
    std::vector<u8> v;
    SaveContexteTo(v, time);
    memcpy(PtrSave, v.data(), v.size());
    PtrSave += v.size();
}

int LoadContexteReadObjectsAtStride(int portable) {
    In in{PtrSave, g_save_read_limit};
    static T_OBJET tmp[kMaxObjets];
    const int r = ReadObjects(in, portable, NbObjets < 0 || NbObjets > kMaxObjets ? 0 : NbObjets, tmp);
    if (r == 1) {
        memcpy((void*)ListObjet, tmp, sizeof(T_OBJET) * (size_t)NbObjets);
        PtrSave = (u8*)in.p;
    }
    return r;
}

int CheckContexte() {
    g_saveWhy[0] = 0;
    In check{PtrSave, g_save_read_limit};
    return Context(check, nullptr, false);
}

int LoadContexte(u32* time) {
    g_saveWhy[0] = 0;
    In check{PtrSave, g_save_read_limit};
    const int r = Context(check, nullptr, false);
    if (r < 0) return -1;
    In in{PtrSave, g_save_read_limit};
    Context(in, time, true);
    PtrSave = (u8*)in.p;
    return r;
}

int SaveLoadDecompressIfNeeded(u8* buffer, u32 bufferSize, u32 dataLen) {
    if (!(NumVersion & kSavePacked)) return 1;
    if (!buffer || !bufferSize || PtrSave < buffer || PtrSave > buffer + bufferSize) return 0;
    if (g_save_read_limit && g_save_read_limit - PtrSave < 4) return 0;
    if ((u64)(PtrSave - buffer) + 4 > dataLen) return 0;
    const u32 unpacked = (u32)PtrSave[0] | PtrSave[1] << 8 | PtrSave[2] << 16 | (u32)PtrSave[3] << 24;
    PtrSave += 4;
    const u64 at = (u64)(PtrSave - buffer);
    const u64 packed = dataLen - at;
    if (unpacked > bufferSize || at + unpacked + 512 > bufferSize || at + unpacked + 512 + packed > bufferSize) return 0;
    u8* place = PtrSave + unpacked + 512;
    memmove(place, PtrSave, packed);
    return ExpandLZ(PtrSave, place, unpacked, (u32)packed, 2) ? 1 : 0;
}

// ---- Files ---------------------------------------------------------------------------
namespace {

void Picture(u8* out) {
    memset(out, 0, kSavePictureSize);
    if (!Log || !ModeDesiredX || !ModeDesiredY) return;
    const u32 stepX = ModeDesiredX * 65536 / kSavePictureW, stepY = ModeDesiredY * 65536 / kSavePictureH;
    const u32 w = ModeDesiredX < kSavePictureW ? ModeDesiredX : kSavePictureW;
    const u32 h = ModeDesiredY < kSavePictureH ? ModeDesiredY : kSavePictureH;
    const u32 pitch = ScreenPitch ? ScreenPitch : ModeDesiredX;
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) out[y * kSavePictureW + x] = Log[(u64)(y * stepY >> 16) * pitch + (x * stepX >> 16)];
    if (!PtrPal || !PtrPalNormal || !memcmp(PtrPal, PtrPalNormal, 768)) return;
    u8 map[256];
    for (int c = 0; c < 256; c++) {
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < 256; i++) {
            int d = 0;
            for (int k = 0; k < 3; k++) {
                const int diff = (PtrPal[c * 3 + k] >> 2) - (PtrPalNormal[i * 3 + k] >> 2);
                d += diff * diff;
            }
            if (d < bestD) bestD = d, best = i;
        }
        map[c] = (u8)best;
    }
    for (u32 i = 0; i < kSavePictureSize; i++) out[i] = map[out[i]];
}

}  // namespace

std::vector<u8> BuildSaveImage(int kind) {
    u32 time = TimerRefHR;
    if (CmptMemoTimerRef) {
        RestoreTimer();
        time = TimerRefHR;
        SaveTimer();
    }
    if (kind != 0) NumVersion = (u8)(kSaveVersion | (NumVersion & kSavePacked));
    std::vector<u8> file;
    file.push_back(NumVersion);
    for (int i = 0; i < 4; i++) file.push_back((u8)((u32)NumCube >> (8 * i)));
    const size_t nameLen = strnlen(PlayerName, sizeof PlayerName - 1);
    file.insert(file.end(), PlayerName, PlayerName + nameLen);
    file.push_back(0);
    std::vector<u8> body(kSavePictureSize);
    Picture(body.data());
    SaveContexteTo(body, time);
    Out out{body};
    out.n((u32)ValidePos, 4), out.n((u32)LastValidePos, 4);
    if (ValidePos == 0) {
        const u32 size = SizeOfBufferValidePos <= kValidePosSize && BufferValidePos ? SizeOfBufferValidePos : 0;
        out.n((u32)ValideCube, 4), out.n(size, 4);
        if (size) out.raw(BufferValidePos, size);
    }
    if (NumVersion & kSavePacked) {
        std::vector<u8> packed(body.size());
        const u32 len = Compress_LZSS(body.data(), packed.data(), (u32)body.size());
        if (len < body.size()) {
            for (int i = 0; i < 4; i++) file.push_back((u8)(body.size() >> (8 * i)));
            file.insert(file.end(), packed.begin(), packed.begin() + len);
            return file;
        }
        // Data that does not shrink goes in plainly, marked as such.
        file[0] &= (u8)~kSavePacked;
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

int SaveGame(int kind) {
    const std::vector<u8> file = BuildSaveImage(kind);
    g_saveWhy[0] = 0;
    // A replay writes none of the player's saves. The replayed session goes on
    // as the recorded one did after its save, so this one answers as written.
    if (Directories_ReplayKeepsOut("save", GamePathname)) return 1;
    // The player is told why in the system's words ("Permission denied",
    // "No space left on device").
    auto failed = [](int err) {
        Why("%s", err ? strerror(err) : "not written");
        Log_Warn("Warning: Unable to save game to file '%s'\n", GamePathname);
        return 0;
    };
    errno = 0;
    const s32 fd = OpenWriteAtomic(GamePathname);
    if (!fd) return failed(errno);
    errno = 0;
    if (!WriteFully(fd, file.data(), (u32)file.size())) {
        const int err = errno;
        AbortWriteAtomic(fd);
        return failed(err);
    }
    errno = 0;
    if (!CommitWriteAtomic(fd)) return failed(errno);
    Log_Debug("save: wrote \"%s\" (cube %d)", GamePathname, NumCube);
    return 1;
}

namespace {
const std::vector<u8>* s_loadImage;   // loads read this instead of the file, while set
}  // namespace

int g_saveLastLoad;
int g_saveLoadTestReport;

s32 ReadSaveFile(const char* path, std::vector<u8>& buffer, u32 maxSize) {
    g_saveWhy[0] = 0;
    u32 size;
    if (s_loadImage) {
        size = (u32)std::min<size_t>(s_loadImage->size(), maxSize + 1);
        if (!size || size > maxSize) return Why(size ? "image too large" : "empty image"), -1;
        buffer.assign(maxSize, 0);
        memcpy(buffer.data(), s_loadImage->data(), size);
    } else {
        size = FileSize(path);
        if (!size || size > maxSize) return Why(size ? "file too large" : "empty or missing file"), -1;
        const s32 h = OpenRead(path);
        if (!h) return Why("cannot open"), -1;
        buffer.assign(maxSize, 0);
        const s32 got = Read(h, buffer.data(), size);
        Close(h);
        if (got != (s32)size) return Why("short read"), -1;
    }
    const u8* end = buffer.data() + size;
    const void* zero = memchr(buffer.data() + 5, 0, size > 5 ? (size - 5 < kSaveMaxName + 1 ? size - 5 : kSaveMaxName + 1) : 0);
    if (size < 6 || !zero) return Why("player name without end"), -1;
    if ((buffer[0] & 0x7F) != kSaveVersion) return Why("version %d", buffer[0] & 0x7F), -1;
    PtrSave = (u8*)zero + 1;
    g_save_read_limit = end;
    const u8 keepVersion = NumVersion;
    NumVersion = buffer[0];
    const int ok = SaveLoadDecompressIfNeeded(buffer.data(), maxSize, size);
    NumVersion = keepVersion;
    if (!ok) return Why("packed body damaged"), -1;
    if (buffer[0] & kSavePacked) {
        const u32 unpacked = (u32)PtrSave[-4] | PtrSave[-3] << 8 | PtrSave[-2] << 16 | (u32)PtrSave[-1] << 24;
        g_save_read_limit = PtrSave + unpacked;
    }
    if ((size_t)(g_save_read_limit - PtrSave) < kSavePictureSize + kNbVarGame * 2) return Why("body cut short"), -1;
    return (s32)(PtrSave - buffer.data());
}

namespace {
void TakeHeader(const std::vector<u8>& b) {
    NumVersion = b[0];
    NewCube = (s32)((u32)b[1] | b[2] << 8 | b[3] << 16 | (u32)b[4] << 24);
    snprintf(PlayerName, sizeof PlayerName, "%s", (const char*)b.data() + 5);
    CleanPlayerName(PlayerName);
}
}  // namespace

namespace {
// Reads GamePathname and checks all of it that can be checked before its
// scene is loaded: the header, the body, the whole game part and the scene it
// names. The offset of the picture, or -1 (g_saveWhy says why).
s32 ReadSaveStart(std::vector<u8>& b) {
    const s32 at = ReadSaveFile(GamePathname, b);
    if (at < 0) {
        g_save_read_limit = nullptr;
        return -1;
    }
    In game{b.data() + at + kSavePictureSize, g_save_read_limit};
    const int r = Context(game, nullptr, false, true);
    g_save_read_limit = nullptr;
    if (r < 0) return -1;
    const s32 cube = (s32)((u32)b[1] | b[2] << 8 | b[3] << 16 | (u32)b[4] << 24);
    if (!SceneExists(cube)) return Why("scene %d is not in the game data", cube), -1;
    return at;
}
}  // namespace

int CheckGameSave() {
    std::vector<u8> b;
    return ReadSaveStart(b) >= 0;
}

int LoadGameNumCube() {
    std::vector<u8> b;
    // Nothing of the running game is replaced before the save's start is whole.
    const s32 at = ReadSaveStart(b);
    if (at < 0) return 0;
    TakeHeader(b);
    memcpy(ListVarGame, b.data() + at + kSavePictureSize, sizeof ListVarGame);
    g_saveLastLoad = -1;   // no context read yet: the scene change reads it
    return 1;
}

const u8* LoadGameScreen() {
    static std::vector<u8> b;
    static u8 picture[kSavePictureSize];
    const s32 at = ReadSaveFile(GamePathname, b, kSaveMaxScreenFile);
    g_save_read_limit = nullptr;
    if (at < 0) return nullptr;
    TakeHeader(b);
    memcpy(picture, b.data() + at, sizeof picture);
    return picture;
}

int LoadGameContext(u32* savedTime) {
    g_saveLastLoad = -1;
    std::vector<u8> b;
    const s32 at = ReadSaveFile(GamePathname, b);
    if (at < 0) {
        g_save_read_limit = nullptr;
        Log_Warn("save %s: %s", GamePathname, g_saveWhy);
        return -1;
    }
    PtrSave = b.data() + at + kSavePictureSize;
    u32 time = TimerRefHR;
    g_saveForceLayout = -1;
    const int r = LoadContexte(&time);
    if (r < 0) {
        g_save_read_limit = nullptr;
        g_saveLastLoad = -2;
        Log_Warn("save %s: %s", GamePathname, g_saveWhy[0] ? g_saveWhy : "damaged context");
        return -1;
    }
    g_saveLastLoad = r;
    // The checkpoint tail. The game loaded brings its own checkpoint or none:
    // nothing of the previous game's stays, or a clover could revive the hero
    // into that game. A damaged tail only loses the checkpoint.
    ValideCube = NumCube;
    SizeOfBufferValidePos = 0;
    In tail{PtrSave, g_save_read_limit};
    const s32 valide = tail.get<s32>(), lastValide = tail.get<s32>();
    if (tail.bad) {
        Log_Warn("save %s: checkpoint cut off", GamePathname);
    } else {
        ValidePos = valide, LastValidePos = lastValide;
        if (valide == 0) {
            const s32 cube = tail.get<s32>();
            const u32 size = tail.get<u32>();
            if (!tail.bad && cube == -1 && size == 0) {
                // The saved game had no checkpoint yet: it comes back without one.
                ValideCube = -1;
            } else if (!tail.bad && size <= kValidePosSize && size <= tail.left() && BufferValidePos && SceneExists(cube)) {
                ValideCube = cube;
                SizeOfBufferValidePos = size;
                memcpy(BufferValidePos, tail.p, size);
                ValidePosAbi = g_saveLayoutUsed;
            } else {
                // No checkpoint of this game to go back to: a clover revives
                // in place.
                Log_Warn("save %s: checkpoint dropped (scene %d, %u bytes)", GamePathname, cube, size);
                ValidePos = 1;
            }
        }
    }
    g_save_read_limit = nullptr;
    // The actors' animation times were saved against the saved clock: the
    // scene change sets the clock to it once the scene is ready.
    if (savedTime) *savedTime = time;
    return r;
}


static_assert(sizeof(T_KEPT_GAME::playerName) == sizeof PlayerName && sizeof(T_KEPT_GAME::gamePathname) == sizeof GamePathname);

void KeepRunningGame(T_KEPT_GAME& keep) {
    keep.image.clear();
    memcpy(keep.playerName, PlayerName, sizeof keep.playerName);
    memcpy(keep.gamePathname, GamePathname, sizeof keep.gamePathname);
    keep.numVersion = NumVersion;
    keep.validePos = ValidePos, keep.lastValidePos = LastValidePos;
    // The checkpoint as it is: a save of a hero on safe ground holds none.
    keep.valideCube = ValideCube, keep.validePosAbi = ValidePosAbi;
    const u32 size = BufferValidePos && SizeOfBufferValidePos <= kValidePosSize ? SizeOfBufferValidePos : 0;
    keep.checkpoint.assign(BufferValidePos, BufferValidePos + size);
    if (NumCube < 0 || NbObjets <= 0 || !PtrScene) return;
    NumVersion = kSaveVersion;   // kept plain: nothing to unpack when it comes back
    keep.image = BuildSaveImage(0);
    NumVersion = keep.numVersion;
}

int PutBackKeptGame(const T_KEPT_GAME& keep) {
    int back = 0;
    if (!keep.image.empty()) {
        s_loadImage = &keep.image;
        if (InitGame(-1)) {
            ChangeCube();
            back = g_saveLastLoad == 0;
            // The game goes on from the time it was kept at, in whatever
            // pause it was kept in.
            if (TakeLoadPause()) RestoreTimer();
        }
        s_loadImage = nullptr;
    }
    memcpy(PlayerName, keep.playerName, sizeof PlayerName);
    memcpy(GamePathname, keep.gamePathname, sizeof GamePathname);
    NumVersion = keep.numVersion;
    if (back) {
        // Every scene entry clears the checkpoint flags; the game had its own,
        // and its checkpoint.
        ValidePos = keep.validePos, LastValidePos = keep.lastValidePos;
        ValideCube = keep.valideCube, ValidePosAbi = keep.validePosAbi;
        SizeOfBufferValidePos = BufferValidePos ? (u32)keep.checkpoint.size() : 0;
        if (SizeOfBufferValidePos) memcpy(BufferValidePos, keep.checkpoint.data(), keep.checkpoint.size());
    } else {
        Log_Warn("load: the game before the refused save could not be put back");
    }
    return back;
}

namespace {
char s_requestedPath[sizeof GamePathname];   // a load asked for inside the running game
int s_loadRequested;
}  // namespace

int LoadSavedGame(const char* path) {
    // The running game is kept with its own name, path and version.
    static T_KEPT_GAME kept;
    KeepRunningGame(kept);
    snprintf(GamePathname, sizeof GamePathname, "%s", path);
    // A save that cannot start a game is refused before anything is replaced.
    if (!CheckGameSave()) {
        Log_Warn("load: %s refused: %s", GamePathname, g_saveWhy);
        memcpy(GamePathname, kept.gamePathname, sizeof GamePathname);
        kept.image.clear();
        return 0;
    }
    // The rest can only be checked against its own scene, once the running
    // game is gone: the kept game is put back when the save is refused.
    if (InitGame(-1)) {
        ChangeCube();
        if (g_saveLastLoad >= 0) {
            // The load's clock pause is the caller's to end.
            kept.image.clear();
            kept.checkpoint.clear();
            return 1;
        }
    }
    return PutBackAfterRefusedLoad(kept) ? 0 : -1;
}

int PutBackAfterRefusedLoad(T_KEPT_GAME& kept) {
    char why[sizeof g_saveWhy];
    snprintf(why, sizeof why, "%s", g_saveWhy[0] ? g_saveWhy : "damaged save");
    Log_Warn("load: %s refused: %s", GamePathname, why);
    int back = 0;
    if (kept.image.empty()) {
        memcpy(PlayerName, kept.playerName, sizeof PlayerName);
        memcpy(GamePathname, kept.gamePathname, sizeof GamePathname);
        NumVersion = kept.numVersion;
    } else {
        back = PutBackKeptGame(kept);
    }
    kept.image.clear();
    snprintf(g_saveWhy, sizeof g_saveWhy, "%s", why);
    return back;
}

int RequestGameLoad(const char* path) {
    char keptPath[sizeof GamePathname];
    memcpy(keptPath, GamePathname, sizeof keptPath);
    snprintf(GamePathname, sizeof GamePathname, "%s", path);
    std::vector<u8> b;
    const s32 at = ReadSaveStart(b);
    memcpy(GamePathname, keptPath, sizeof GamePathname);
    if (at < 0) return 0;
    snprintf(s_requestedPath, sizeof s_requestedPath, "%s", path);
    s_loadRequested = 1;
    FlagLoadGame = 1;
    NewCube = (s32)((u32)b[1] | b[2] << 8 | b[3] << 16 | (u32)b[4] << 24);
    return 1;
}

int TakeRequestedLoad(T_KEPT_GAME& kept) {
    if (!s_loadRequested) return 0;
    s_loadRequested = 0;
    KeepRunningGame(kept);
    snprintf(GamePathname, sizeof GamePathname, "%s", s_requestedPath);
    if (LoadGameNumCube()) {
        FlagLoadGame = 1;
        return 1;
    }
    // Changed since it was asked for: the game goes on as it was.
    Log_Warn("load: %s refused: %s", GamePathname, g_saveWhy);
    memcpy(GamePathname, kept.gamePathname, sizeof GamePathname);
    kept.image.clear();
    FlagLoadGame = 0;
    NewCube = -1;
    return -1;
}

void CancelRequestedLoad() { s_loadRequested = 0; }

T_PENDING_LOAD SetPendingLoadAside() {
    T_PENDING_LOAD pending;
    if (!FlagLoadGame) return pending;
    pending.flagLoadGame = FlagLoadGame, pending.newCube = NewCube, pending.requested = s_loadRequested;
    FlagLoadGame = 0;
    NewCube = -1;
    s_loadRequested = 0;
    return pending;
}

void PutPendingLoadBack(const T_PENDING_LOAD& pending) {
    // A load asked for in the meantime is the later wish: it stays.
    if (!pending.flagLoadGame || FlagLoadGame) return;
    FlagLoadGame = pending.flagLoadGame;
    NewCube = pending.newCube;
    s_loadRequested = pending.requested;
}
