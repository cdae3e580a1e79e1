// Scene files: entry scene + 1 of "scene.hqr", read into PtrScene where the
// actors' programs run in place, then decoded into the scene's tables.
//
// The entry is game data we trust for what it means, not for where it points:
// the decoder reads through a bounded cursor and checks every count and
// program size against the entry first, so a damaged scene is refused whole
// before any table changes.
#include "game/scene_file.h"

#include <cstdlib>
#include <vector>
#include "game/checks.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "platform/events.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "world/scene_palette.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/palette.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

u8* PtrSce;
u32 SizeOfScene;

namespace {

constexpr int kLastIsland = 11;

// Reads little-endian numbers from [base, base + size); past the end every
// read yields 0 and marks the cursor failed, with the section that broke.
struct Cursor {
    const u8* base;
    u32 size;
    u32 pos = 0;
    const char* failedIn = nullptr;

    bool Has(u64 n) const { return !failedIn && pos + n <= size; }
    bool Need(u64 n, const char* what) {
        if (Has(n)) return true;
        if (!failedIn) failedIn = what;
        return false;
    }
    u32 Read(int bytes, const char* what) {
        if (!Need((u64)bytes, what)) return 0;
        u32 v = 0;
        for (int i = 0; i < bytes; i++) v |= (u32)base[pos + i] << (8 * i);
        pos += (u32)bytes;
        return v;
    }
    u8 U8(const char* what) { return (u8)Read(1, what); }
    s16 S16(const char* what) { return (s16)Read(2, what); }
    u16 U16(const char* what) { return (u16)Read(2, what); }
    u32 U32(const char* what) { return Read(4, what); }
    s32 S32(const char* what) { return (s32)Read(4, what); }
    // Skips n bytes; returns the offset where they start.
    u32 Skip(u64 n, const char* what) {
        u32 at = pos;
        if (Need(n, what)) pos += (u32)n;
        return at;
    }
};

struct Program {
    u32 start, size;
};

void Fail(char* why, size_t whySize, s32 scene, const char* fmt, ...) ZARN_PRINTF(4, 5);
void Fail(char* why, size_t whySize, s32 scene, const char* fmt, ...) {
    if (!why || !whySize) return;
    int n = snprintf(why, whySize, "scene %d: ", scene);
    if (n < 0 || (size_t)n >= whySize) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why + n, whySize - (size_t)n, fmt, ap);
    va_end(ap);
}

void LogTruncated(u32 count, const char* what, int capacity, int kept) {
    Log_Warn("LoadScene: %d %s, more than the %d the engine holds; keeping %d", (int)count, what, capacity, kept);
}

// A program: a signed 16-bit size then that many bytes.
bool ReadProgram(Cursor& c, Program* out, const char* what) {
    s16 size = c.S16(what);
    if (c.failedIn) return false;
    if (size < 0) {
        c.failedIn = what;
        return false;
    }
    out->size = (u32)size;
    out->start = c.Skip((u32)size, what);
    return !c.failedIn;
}

s16 TurnRate(s16 r, u8 move, bool sprite) {
    if (r == 0 || move == 8 || sprite) return r;
    if (r == 1) return 25600;
    return (s16)(51200 / r);
}

// One pass over the entry. With apply false it only checks; with apply true it
// fills the tables (the entry has been checked by then).
bool Decode(s32 scene, u8* data, u32 size, bool apply, void (*pump)(), char* why, size_t whySize) {
    Cursor c{data, size};
    // Header and settings.
    c.Skip(64 - 2, "header");
    if (c.failedIn) {
        Fail(why, whySize, scene, "truncated in the header (%u bytes)", size);
        return false;
    }
    // The scene's kind picks both how it is drawn and how its actors move and
    // collide: a kind that is neither interior (0) nor exterior (1) would mix
    // the two.
    if (data[5] > 1) {
        Fail(why, whySize, scene, "kind %u is neither interior (0) nor exterior (1)", data[5]);
        return false;
    }
    // An exterior scene lies on one of the game's twelve islands.
    if (data[5] == 1 && data[0] > kLastIsland) {
        Fail(why, whySize, scene, "exterior on island %u, the islands are 0 to %d", data[0], kLastIsland);
        return false;
    }
    if (apply) {
        Island = data[0];
        CurrentCubeX = data[1];
        CurrentCubeY = data[2];
        ShadowLevel = data[3];
        ModeLabyrinthe = data[4];
        CubeMode = data[5];
        if (Island < kNbArrows) Planet = TabArrow[Island].Planet;
        else GameBadIndex(BAD_SCENE, "[scene] scene %d: island %d has no holomap record", scene, Island);
        NewCube = scene;
        Cursor h{data, size, 7};
        AlphaLight = h.S16("header");
        BetaLight = h.S16("header");
        for (int i = 0; i < 4; i++) {
            SampleAmbiance[i] = h.S16("header");
            SampleRepeat[i] = h.S16("header");
            SampleRnd[i] = h.S16("header");
            SampleFreq[i] = h.S16("header");
            SampleVol[i] = h.S16("header");
        }
        SecondMin = h.S16("header");
        SecondEcart = h.S16("header");
        CubeJingle = h.U8("header");
        CubeStartX = h.S16("header");
        CubeStartY = h.S16("header");
        CubeStartZ = h.S16("header");
    }

    Program heroTrack{}, heroLife{};
    if (!ReadProgram(c, &heroTrack, "the hero's track program") || !ReadProgram(c, &heroLife, "the hero's life program")) {
        Fail(why, whySize, scene, "truncated in %s", c.failedIn);
        return false;
    }
    // Every program of the scene, for the patch check.
    Program programs[2 * kMaxObjets];
    int nbPrograms = 0;
    programs[nbPrograms++] = heroTrack;
    programs[nbPrograms++] = heroLife;

    s16 n = c.S16("the actor count");
    if (c.failedIn) {
        Fail(why, whySize, scene, "truncated in %s", c.failedIn);
        return false;
    }
    if (n < 0 || n > kMaxObjets) {
        Fail(why, whySize, scene, "%d actors, the hero included (the engine holds 0 to %d)", n, kMaxObjets);
        return false;
    }
    if (apply) {
        ListObjet[0].PtrTrack = data + heroTrack.start;
        ListObjet[0].PtrLife = data + heroLife.start;
        // A count of 0 names no scene actor, as 1 does: the hero is there all
        // the same, and left out of the actor count he would neither move nor
        // be drawn.
        NbObjets = n < 1 ? 1 : n;
    }

    char what[32];   // names the record being read; outlives the loop for the failure text
    for (int slot = 1; slot < n; slot++) {
        snprintf(what, sizeof what, "actor %d", slot);
        const u32 rec = c.Skip(36, what);
        if (c.failedIn) break;
        Cursor a{data, size, rec};
        const u32 flags = a.U32(what);
        const s16 file3d = a.S16(what);
        const u8 genBody = a.U8(what);
        const s16 genAnim = a.S16(what);
        const s16 sprite = a.S16(what);
        const s16 x = a.S16(what), y = a.S16(what), z = a.S16(what);
        const u8 hitForce = a.U8(what);
        const u16 options = a.U16(what);
        const s16 beta = a.S16(what);
        const s16 rot = a.S16(what);
        const u8 move = a.U8(what);
        s16 info[4];
        for (s16& v : info) v = a.S16(what);
        const s16 nbBonus = a.S16(what);
        const u8 dialColor = a.U8(what);
        u32 anim3ds = 0;
        s16 spriteFrame = 0;
        if (flags & OBJ_ANIM_3DS) {
            c.Skip(6, what);
            anim3ds = a.U32(what);
            spriteFrame = a.S16(what);
        }
        c.Skip(2, what);
        const u8 armure = a.U8(what);
        const u8 life = a.U8(what);
        Program track{}, lifeProg{};
        if (c.failedIn || !ReadProgram(c, &track, what) || !ReadProgram(c, &lifeProg, what)) break;
        programs[nbPrograms++] = track;
        programs[nbPrograms++] = lifeProg;
        if (apply) {
            T_OBJET* o = &ListObjet[slot];
            ClearObjet(o);
            o->Flags = flags;
            const bool isSprite = (flags & OBJ_SPRITE) != 0;
            if (!isSprite) {
                o->File3D = file3d;
                if (!FlagLoadGame) {
                    o->PtrFile3D = File3DEntry(file3d);
                    if (!o->PtrFile3D)
                        GameBadIndex(BAD_SCENE, "[scene] scene %d: actor %d names description %d, which is not loaded",
                                     scene, slot, file3d);
                }
            }
            o->GenBody = genBody;
            o->GenAnim = (u16)genAnim;
            o->Sprite = sprite;
            o->Obj.X = o->OldX = x;
            o->Obj.Y = o->OldY = y;
            o->Obj.Z = o->OldZ = z;
            o->HitForce = hitForce;
            o->OptionFlags = options & ~1u;
            o->Obj.Beta = beta;
            o->SRot = TurnRate(rot, move, isSprite);
            o->Move = move;
            o->Info0 = info[0];
            o->Info1 = info[1];
            o->Info2 = info[2];
            o->Info3 = info[3];
            o->NbBonus = nbBonus;
            o->DialColor = dialColor;
            if (flags & OBJ_ANIM_3DS) {
                o->Anim3DS = (s32)anim3ds;
                o->SpriteFrame = spriteFrame;
                o->Info3 = spriteFrame;
            }
            o->Armure = armure;
            o->Life = life;
            o->PtrTrack = data + track.start;
            o->PtrLife = data + lifeProg.start;
            if (pump) pump();
        }
    }
    if (c.failedIn) {
        Fail(why, whySize, scene, "truncated in %s", c.failedIn);
        return false;
    }

    const u32 checksum = c.U32("the checksum");

    // Zones: a count beyond the table keeps the first 255 and skips the rest.
    const u16 nbZones = c.U16("the zone count");
    const int keptZones = (s16)nbZones < 0 ? 0 : (nbZones > kMaxZones ? kMaxZones : nbZones);
    const int skipZones = (s16)nbZones < 0 ? 0 : nbZones;
    const u32 zonesAt = c.Skip((u64)skipZones * sizeof(T_ZONE), "the zones");

    const u16 nbTracks = c.U16("the track point count");
    const int keptTracks = (s16)nbTracks < 0 ? 0 : (nbTracks >= 256 ? kMaxBrickTracks : nbTracks);
    const int skipTracks = (s16)nbTracks < 0 ? 0 : nbTracks;
    const u32 tracksAt = c.Skip((u64)skipTracks * sizeof(T_TRACK_POINT), "the track points");

    const u32 nbPatches = c.U32("the patch count");
    const int keptPatches = (s32)nbPatches < 0 ? 0 : (nbPatches > (u32)kMaxPatches ? kMaxPatches : (int)nbPatches);
    const u64 skipPatches = (s32)nbPatches < 0 ? 0 : nbPatches;
    const u32 patchesAt = c.Skip(skipPatches * sizeof(T_PATCH), "the patches");
    if (c.failedIn) {
        Fail(why, whySize, scene, "truncated in %s", c.failedIn);
        return false;
    }

    // A patch must lie inside one program: the scripts rewrite nothing else.
    for (int i = 0; i < keptPatches; i++) {
        const u8* p = data + patchesAt + 4 * i;
        const s16 psize = (s16)(p[0] | p[1] << 8);
        const s16 poff = (s16)(p[2] | p[3] << 8);
        bool inside = false;
        for (int k = 0; k < nbPrograms && !inside; k++)
            inside = psize >= 0 && poff >= 0 && (u32)poff >= programs[k].start &&
                     (u32)poff + (u32)psize <= programs[k].start + programs[k].size;
        if (!inside) {
            Fail(why, whySize, scene, "patch %d (%d bytes at %d) lies outside every program", i, psize, poff);
            return false;
        }
    }

    if (!apply) return true;

    Checksum = checksum;
    if (nbZones > kMaxZones) LogTruncated(nbZones, "zones", kMaxZones, keptZones);
    ListZone = SceneZones;
    NbZones = keptZones;
    memcpy(SceneZones, data + zonesAt, (size_t)keptZones * sizeof(T_ZONE));
    for (int i = 0; i < keptZones; i++) {
        T_ZONE& zn = SceneZones[i];
        switch (zn.Type) {
        case ZONE_TYPE_CUBE:
            zn.Info5 = (zn.Info5 & ~2) | (zn.Info5 & 1) << 1;
            zn.Info6 = (zn.Info6 & ~2) | (zn.Info6 & 1) << 1;
            [[fallthrough]];
        case ZONE_TYPE_CAMERA:
            zn.Flags = (zn.Flags & ~(u32)(ZONE_ON | ZONE_ACTIVE)) | (zn.Flags & ZONE_INIT_ON) << 1;
            break;
        case ZONE_TYPE_GRID: zn.Info1 = 0; break;
        case ZONE_TYPE_GIVER: zn.Info2 = 0; break;
        case ZONE_TYPE_LADDER:
        case ZONE_TYPE_RAIL: zn.Info1 = zn.Info0; break;
        case ZONE_TYPE_HIT: zn.Info3 = 0; break;
        default: break;
        }
    }

    if (nbTracks >= 256) LogTruncated(nbTracks, "track points", kMaxBrickTracks, keptTracks);
    ListBrickTrack = SceneTracks;
    NbBrickTrack = keptTracks;
    memcpy(SceneTracks, data + tracksAt, (size_t)keptTracks * sizeof(T_TRACK_POINT));

    if (nbPatches > (u32)kMaxPatches) LogTruncated(nbPatches, "patches", kMaxPatches, keptPatches);
    ListPatches = ScenePatches;
    NbPatches = keptPatches;
    memcpy(ScenePatches, data + patchesAt, (size_t)keptPatches * sizeof(T_PATCH));

    PtrSce = data + c.pos;
    SizeOfScene = size;
    return true;
}

void Pump() {
    ManageEvents();
    ManageTime();
}

}  // namespace

bool DecodeScene(s32 scene, u8* data, u32 size, void (*pump)(), char* why, size_t whySize) {
    if (why && whySize) why[0] = 0;
    if (!Decode(scene, data, size, false, nullptr, why, whySize)) return false;
    Decode(scene, data, size, true, pump, why, whySize);
    return true;
}

bool SceneExists(s32 scene) {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "scene.hqr");
    // Any number may come from a save: only an entry of the archive's table
    // is looked up (entry 0 is not a scene).
    const u32 entries = HQR_EntryCount(path);
    const bool there = scene >= 0 && (u64)scene + 1 < entries && HQF_Init(path, scene + 1) != 0;
    if (HQF_File) HQF_LoadClose(nullptr, 0);
    return there;
}

namespace {

// A scene archive that is missing or empty, or an entry too big for the scene
// buffer, ends the run as the file check tells; an archive that is there but
// whose entry cannot be read (cut off, garbled, absent from its table) is
// damaged game data, not a lack of memory.
[[noreturn]] void EndUnreadableScene(const char* path, bool lackOfRoom) {
    if (lackOfRoom) HQR_NoteNoRoom(path);
    if (lackOfRoom || !FileSize(path)) TheEndCheckFile(path);
    TheEndDamagedFile(path);
}

// The largest scene the archive's entry 0 says it holds, which the scene
// buffer was sized by; -1 when that entry cannot be read.
s64 LargestSceneClaimed(const char* path) {
    const u32 n = HQF_Init(path, 0);
    std::vector<u8> b((size_t)n + kHqrSlack);
    if (n < 4 || HQF_LoadClose(b.data(), b.size()) != n) {
        if (HQF_File) HQF_LoadClose(nullptr, 0);
        return -1;
    }
    return (s64)(b[0] | b[1] << 8 | b[2] << 16 | (u32)b[3] << 24);
}

}  // namespace

int SceneCount() {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "scene.hqr");
    const u32 entries = HQR_EntryCount(path);
    return entries ? (int)entries - 2 : -1;
}

bool LoadSceneCubeXY(s32 scene, s32* x, s32* y) {
    *x = *y = 0;
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "scene.hqr");
    // The number may come from a save: one that names no scene of the game
    // data leaves this look-up empty. A missing or damaged archive still ends.
    const int count = SceneCount();
    if (count >= 0 && (scene < 0 || scene >= count)) {
        Log_Warn("scene %d: no such scene (the scenes are 0 to %d), its map cell is not read", scene, count - 1);
        return false;
    }
    const u32 size = HQF_Init(path, scene + 1);
    if (!size) {
        if (HQF_File) HQF_LoadClose(nullptr, 0);
        EndUnreadableScene(path, false);
    }
    std::vector<u8> entry((size_t)size + kHqrSlack);
    if (HQF_LoadClose(entry.data(), entry.size()) < 6) EndUnreadableScene(path, false);
    const u8* h = entry.data();
    if (h[5] != 1 || h[0] != Island || std::abs(h[1] - CurrentCubeX) > 1 || std::abs(h[2] - CurrentCubeY) > 1)
        return false;
    *x = h[1];
    *y = h[2];
    return true;
}

void LoadScene(s32 scene) {
    GameResetBadIndexLog();
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "scene.hqr");
    // HQF_LoadClose refuses an entry the scene buffer cannot hold.
    u32 size = HQF_Init(path, scene + 1);
    bool lackOfRoom = false;
    if (size && (u64)size + kHqrSlack > PtrSceneMem) {
        Log_Error("scene %d: %u bytes, more than the scene buffer holds (%llu)", scene, size,
                  (unsigned long long)(PtrSceneMem > kHqrSlack ? PtrSceneMem - kHqrSlack : 0));
        // A scene larger than the archive says its scenes are, or an archive
        // that says nothing readable, is damage: the buffer was sized by it,
        // and more memory would not help.
        HQF_LoadClose(nullptr, 0);
        const s64 claimed = LargestSceneClaimed(path);
        lackOfRoom = claimed >= 0 && (u64)size <= (u64)claimed;
        size = 0;
    }
    if (size) size = HQF_LoadClose(PtrScene, PtrSceneMem);
    else if (HQF_File) HQF_LoadClose(nullptr, 0);
    if (!size) EndUnreadableScene(path, lackOfRoom);
    Pump();

    // The fade depends on the new scene's kind, read from its header.
    const s32 newMode = size > 5 ? PtrScene[5] : 0;
    if (!FlagLoadGame && !(FlagDrawHorizon && newMode + LastCubeMode == 2)) {
        FadeToBlackAndSamples(PtrPal);
        HQ_StopSample();
        BoxReset();
        BoxCls(ClipXMin, ClipYMin, ClipXMax, ClipYMax);
        BoxBlit();
    }

    char why[160];
    if (!DecodeScene(scene, PtrScene, size, Pump, why, sizeof why)) {
        Log_Error("%s", why);
        TheEndDamagedFile(path);
    }
    if (NumCube == 94) {
        Island = PhantomIsland;
        CurrentCubeX = PhantomX;
        CurrentCubeY = PhantomY;
    }
    Pump();
    ChoicePalette();
    InstallWorldHooks(CubeMode);
}
