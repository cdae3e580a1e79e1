/*
 * Loads the outdoor islands and answers height queries on their ground. InitGrilleExt chooses the
 * island's files, checks and loads them when the island or its variant changes, then has LoadCube
 * point the shared map globals at one cube's entries in the HQR caches. GroundTriangleIndex and
 * CalculAltitudeObjet read those globals, so they follow whichever cube was set last. Where there
 * is no cube, or its data cannot be had, a flat empty cube takes its place. Init3DExt must have
 * created the caches before a cube is loaded, and Exterior_FreeCaches undoes it.
 */
#include "world/island.h"
#include "world/terrain.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include <utility>
#include "game/game.h"
#include "data/buffers.h"
#include "platform/events.h"
#include "platform/log.h"
#include "world/rain.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/poly.h"
#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

T_HQR_HEADER *HQR_Isle_Obj, *HQR_CubeInfos, *HQR_ListDecors, *HQR_MapPGround, *HQR_ListTexDef, *HQR_MapSommetY,
    *HQR_MapIntensity;

// These pointers are borrowed: they lead into the caches or, for the empty cube, into static
// buffers below. They must not be freed, and a later load may reuse the cache memory behind them.
T_DECORS* ListDecors;
u8* MapPolyGround;
u16* ListTexDef;
s16* MapSommetY;
u8* MapIntensity;
s32 NbObjDecors;
u16 CubeBitField = 0xFFFF;
s32 Sky_Y;
s32 StartZFog = 12000, ClipZFar = 48000, Fill_Z_Fog_Far = 48000;
s32 OffsetAniPoly1, OffsetAniPoly2, OffsetAniPoly3, OffsetAniPoly4;

char IslandName[256] = "citadele";
// The island whose files the caches and textures now hold; -1 forces the next InitGrilleExt to
// load again.
s32 LoadedIsland = -1;
const CameraPath* TerrPath = &CameraPathFloat;

namespace {
constexpr s32 kPhantomScene = 94;
constexpr int kVarChapter = 253, kVarCelebration = 79;
constexpr int kSkyFirst = 11, kSkyCitabeau = 26, kSkyCelebration = 16;

// Base names by island; island 1's is taken from the game data.
const char* const kIleLst[12] = {"citadel", "", "desert", "emeraude", "otringal", "celebrat",
                                 "platform", "mosquibe", "knartas", "ilotcx", "ascence", "souscelb"};

bool s_ready;

// The empty name of island 1 is skipped. The two variant files are absent from the table and are
// tested separately, or they would be taken for island 1's own file.
bool KnownIslandName(const std::string& base) {
    for (const char* k : kIleLst)
        if (*k && Files_EqualsNoCase(base.c_str(), k)) return true;
    for (const char* k : {"citabeau", "celebra2"})
        if (Files_EqualsNoCase(base.c_str(), k)) return true;
    return false;
}

// Used when start-up did not allocate the island buffers (tests, tools).
// Each texture page has room for a whole 64 KiB page, whatever its entry held.
u8 s_map[256];
u8 s_groundTexture[kIsleTextureBytes];
u8 s_objTexture[kIsleTextureBytes];
u8 s_skySea[kIsleTextureBytes];
// The empty cube: flat heights, then ground triangles, all of its own.
alignas(4) u8 s_emptyCube[kHeightsBytes + kGroundBytes];
alignas(4) u8 s_emptyIntensity[kIntensityBytes];
char s_ilePath[256], s_oblPath[256];

void Pump() {
    ManageEvents();
    ManageTime();
}

u16 Get16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Loads one entry whole; empty when missing.
std::vector<u8> LoadEntry(const char* path, s32 index) {
    std::vector<u8> out;
    u32 size = HQF_Init(path, index);
    if (!size) return out;
    // Loading gets kHqrSlack bytes of extra room, trimmed off afterwards so that size() is the
    // entry's true length, which the checks compare. A short read returns an empty vector, just
    // like a missing entry.
    out.resize(size_t(size) + kHqrSlack);
    if (HQF_LoadClose(out.data(), out.size()) != size) return {};
    out.resize(size);
    return out;
}

// The empty path means the cache has no archive yet; InitGrilleExt names one with
// HQR_Change_Ressource once the island's files have been checked.
T_HQR_HEADER* MakeCache(u32 capacity, u32 entries, HQR_FixupFn fixup, const char* what) {
    T_HQR_HEADER* c = HQR_Init_Ressource("", capacity, entries);
    if (!c) TheEnd(END_NO_MEMORY, what);
    HQR_Set_Fixup(c, fixup);
    return c;
}

// Island entries are little-endian and used in place, so a host of the same byte order has nothing
// to convert.
void IsleFromLE32(void*, u32) {}
void IsleFromLE16(void*, u32) {}

// Returns false so that a check can log and fail in one statement. The three values are passed as
// long, so formats must use %ld.
bool Bad(const char* path, const char* fmt, long a = 0, long b = 0, long c = 0) {
    char what[200];
    snprintf(what, sizeof what, fmt, a, b, c);
    Log_Error("[island] %s: %s; scene refused", path, what);
    return false;
}

void SetFogConstants() {
    // ClipZFar must not be zero here. The factor scales depths so that the far limit lands at
    // 65535: with 48000 it is 89478, and a StartZFog of 12000 becomes 16383. Fill_Fog_Factor is
    // then 0x1000000 / 49152 = 341; the test avoids a division by zero when fog starts at the far
    // limit.
    Fill_ZBuffer_Factor = u32(0x100000000ull / u32(ClipZFar));
    Fill_ScaledFogNear = s32((u32(StartZFog) * Fill_ZBuffer_Factor) >> 16);
    Fill_Fog_Factor = Fill_ScaledFogNear == 0xFFFF ? 0x1000000 : 0x1000000 / (0xFFFF - Fill_ScaledFogNear);
    Fill_Z_Fog_Far = ClipZFar;
}
}  // namespace

// The island whose name the engine does not carry is the one island file of
// the game data that belongs to none of the others, in the folder or inside
// the mounted disc image; with several such files the first by name is taken.
const char* IslandFileOfItsOwn(char* out, size_t size) {
    std::vector<std::string> found;
    std::vector<FilesEntry> entries;
    Files_ListFolder(directoriesResDir, &entries);
    for (const FilesEntry& e : entries) {
        const size_t dot = e.name.rfind('.');
        if (e.isDir || dot == std::string::npos || !Files_EqualsNoCase(e.name.c_str() + dot, ".ile")) continue;
        // Names are compared in lower case, as the table's are given: an image
        // stores them in capitals; the lookup of the files ignores case.
        std::string base = e.name.substr(0, dot);
        for (char& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The length limit keeps the name within the caller's 256 bytes, with room for an
        // extension. A name listed twice is kept once, so it does not count as two candidates.
        if (!base.empty() && base.size() < 200 && !KnownIslandName(base) &&
            std::find(found.begin(), found.end(), base) == found.end())
            found.push_back(base);
    }
    // Sorting makes the choice independent of the order in which the folder was listed.
    std::sort(found.begin(), found.end());
    if (found.empty()) {
        Log_Error("[island] island %d: the game data holds no island file (.ile) other than the known islands'; "
                  "scene refused",
                  Island);
        TheEnd(END_FILE_NOT_FOUND, "island 1: no island file of its own in the game data");
    }
    if (found.size() > 1)
        Log_Warn("[island] island %d: %zu island files of unknown islands; \"%s\" taken", Island, found.size(),
                 found[0].c_str());
    snprintf(out, size, "%s", found[0].c_str());
    return out;
}

bool DecorHidden(const T_DECORS& d) {
    // The sign gives the sense of the condition: 12 hides the decor while game variable 12 is
    // non-zero, -12 hides it while that variable is zero. Zero sets no condition, and a number
    // past the variables leaves the decor visible.
    if (d.VarCond > 0) return d.VarCond < kNbVarGame && ListVarGame[d.VarCond] != 0;
    if (d.VarCond < 0) return -d.VarCond < kNbVarGame && ListVarGame[-d.VarCond] == 0;
    return false;
}

void Init3DExt() {
    if (s_ready) return;
    // Capacities the memory set-up did not size get their defaults.
    const std::pair<u32*, u32> defaults[] = {{&IsleObjMem, 200000},   {&CubeInfosMem, 100},   {&ListDecorsMem, 20000},
                                             {&MapPGroundMem, 32768}, {&ListTexDefMem, 40000}, {&MapSommetYMem, 8450},
                                             {&MapIntensityMem, 8450}};
    for (auto [mem, value] : defaults)
        if (!*mem) *mem = value;
    HQR_Isle_Obj = MakeCache(IsleObjMem, 1024, ObjectBodyFromLE, "HQR_Isle_Obj (3DExt)");
    HQR_CubeInfos = MakeCache(CubeInfosMem, 20, IsleFromLE32, "HQR_CubeInfos (3DExt)");
    HQR_ListDecors = MakeCache(ListDecorsMem, 20, IsleFromLE32, "HQR_ListDecors (3DExt)");
    HQR_MapPGround = MakeCache(MapPGroundMem, 200, IsleFromLE32, "HQR_MapPGround (3DExt)");
    HQR_ListTexDef = MakeCache(ListTexDefMem, 20, IsleFromLE16, "HQR_ListTexDef (3DExt)");
    HQR_MapSommetY = MakeCache(MapSommetYMem, 20, IsleFromLE16, "HQR_MapSommetY (3DExt)");
    HQR_MapIntensity = MakeCache(MapIntensityMem, 20, nullptr, "HQR_MapIntensity (3DExt)");
    ClipZFar = 48000, StartZFog = 12000;
    SetFogConstants();
    if (!IsleMapIndex) IsleMapIndex = s_map;
    if (!GroundTexture) GroundTexture = s_groundTexture;
    if (!ObjTexture) ObjTexture = s_objTexture;
    if (!SkySeaTexture) SkySeaTexture = s_skySea;
    snprintf(IslandName, sizeof IslandName, "%s", "citadele");
    LoadedIsland = -1;
    s_ready = true;
}

void Exterior_FreeCaches() {
    if (!s_ready) return;
    for (T_HQR_HEADER** c : {&HQR_Isle_Obj, &HQR_CubeInfos, &HQR_ListDecors, &HQR_MapPGround, &HQR_ListTexDef,
                             &HQR_MapSommetY, &HQR_MapIntensity}) {
        HQR_Free_Ressource(*c);
        *c = nullptr;
    }
    // With a null list FixeObjetsDecorsInvisibles returns at once instead of writing flags into
    // freed memory.
    ListDecors = nullptr;
    NbObjDecors = 0;
    NbObjScreen = 0;   // the sorted decors pointed into the caches just freed
    LoadedIsland = -1;
    s_ready = false;
}

// Reads the whole archive once, before the caches use it, so that LoadCube can rely on sizes and
// indices. Init3DExt must have run, as the cache capacities serve as limits here.
bool Island_Check(const char* path, u32 objCount) {
    u32 entries = HQR_EntryCount(path);
    if (entries < 3) return Bad(path, "%ld entries, the map and two textures need 3", entries);
    std::vector<u8> map = LoadEntry(path, 0);
    if (map.size() < 256) return Bad(path, "island map of %ld bytes, 256 needed", long(map.size()));
    for (s32 e : {1, 2}) {
        size_t n = LoadEntry(path, e).size();
        if (n == 0 || n > kIsleTextureBytes) return Bad(path, "texture entry %ld of %ld bytes (1..65536)", e, long(n));
    }
    for (int i = 0; i < 256; i++) {
        // The map is 16 x 16 cubes. The low seven bits are the cube number, and zero means there
        // is no cube.
        u32 c = map[i] & 127;
        if (!c) continue;
        u32 first = 6 * c - 3;
        // Cube c owns six entries, 6c - 3 to 6c + 2, after the map and two textures. Cube 1 has 3
        // to 8 and cube 2 has 9 to 14, so an archive with cube 2 needs at least 15 entries.
        if (6 * c + 2 >= entries) return Bad(path, "cube %ld needs entries %ld.. that the archive lacks", c, first);
        std::vector<u8> info = LoadEntry(path, s32(first));
        if (info.size() < kCubeInfoBytes) return Bad(path, "cube %ld: information of %ld bytes", c, long(info.size()));
        u32 nbDecors = Get32(&info[8]);
        std::vector<u8> decors = LoadEntry(path, s32(first + 1));
        // The product is 64-bit so that a huge count cannot wrap to a small size. The records must
        // also fit the decor cache, not just the entry.
        if (nbDecors && (u64(nbDecors) * sizeof(T_DECORS) > decors.size() ||
                         u64(nbDecors) * sizeof(T_DECORS) > ListDecorsMem))
            return Bad(path, "cube %ld: %ld decors, the entry holds %ld bytes", c, nbDecors, long(decors.size()));
        for (u32 d = 0; d < nbDecors; d++) {
            u32 body = Get16(&decors[48 * d]);
            if (body >= objCount) return Bad(path, "cube %ld: decor %ld names body %ld outside the .obl", c, d, body);
        }
        std::vector<u8> ground = LoadEntry(path, s32(first + 2));
        if (ground.size() != kGroundBytes) return Bad(path, "cube %ld: ground of %ld bytes", c, long(ground.size()));
        std::vector<u8> tex = LoadEntry(path, s32(first + 3));
        if (tex.size() % kTexDefBytes || tex.size() > ListTexDefMem)
            return Bad(path, "cube %ld: texture definitions of %ld bytes", c, long(tex.size()));
        u32 nbTex = u32(tex.size() / kTexDefBytes);
        for (u32 t = 0; t < 64 * 64 * 2; t++) {
            const u8* r = &ground[4 * t];
            if (!(r[0] & 0x30)) continue;   // no texture layer
            // The index is the upper 13 bits of the second 16-bit word: 0x0018 names definition 3.
            // It must be below the number of whole definitions in the entry.
            u32 idx = Get16(r + 2) >> 3;
            if (idx >= nbTex)
                return Bad(path, "cube %ld: triangle %ld uses texture definition %ld", c, t, idx);
        }
        if (LoadEntry(path, s32(first + 4)).size() != kHeightsBytes)
            return Bad(path, "cube %ld: vertex heights are not 65 x 65", c);
        if (LoadEntry(path, s32(first + 5)).size() != kIntensityBytes)
            return Bad(path, "cube %ld: vertex intensities are not 65 x 65", c);
    }
    return true;
}

void SetEmptyCube() {
    NbObjDecors = 0;
    std::memset(s_emptyCube, 0, sizeof s_emptyCube);
    std::memset(s_emptyIntensity, 0, sizeof s_emptyIntensity);
    MapSommetY = reinterpret_cast<s16*>(s_emptyCube);
    MapPolyGround = s_emptyCube + kHeightsBytes;
    // The high half of this byte is the ground kind that CalculAltitudeObjet reads. Kind 1 lowers
    // the ground by intensity, which is zero here, so the altitude is 0 over the whole cube.
    for (u32 t = 0; t < kGroundBytes / 4; t++) MapPolyGround[4 * t + 1] = 0x10;   // ground kind 1
    MapIntensity = s_emptyIntensity;
    CubeBitField = 0xFFFF;
}

void FixeObjetsDecorsInvisibles() {
    if (!ListDecors) return;
    for (s32 i = 0; i < NbObjDecors; i++) {
        T_DECORS& d = ListDecors[i];
        // The flags are written into the cached entry and outlive a visit to the cube, so old ones
        // are cleared before the condition is tested again.
        d.Flags &= u16(~(DECOR_HIDDEN | DECOR_ON_SCREEN));
        if (DecorHidden(d)) d.Flags |= DECOR_HIDDEN;
    }
}

// Returns 1 when the cube is in place. For a position off the map, a sea square or missing
// information it returns 0 with the map pointers still on the previous cube, so the caller must
// then call SetEmptyCube.
s32 LoadCube(s32 x, s32 z) {
    // The decors sorted for the last frame belong to the cube being replaced
    // (and to cache memory the new one may reuse): the shadow search must not
    // read them before the next frame sorts the new ones.
    NbObjScreen = 0;
    if (x < 0 || x > 15 || z < 0 || z > 15) {
        CubeBitField = 0xFFFF;
        return 0;
    }
    // Row z, column x: x 3 and z 2 read byte 35.
    s32 c = IsleMapIndex[z * 16 + x] & 127;
    if (!c) {
        CubeBitField = 0xFFFF;
        return 0;
    }
    const u8* info = static_cast<const u8*>(HQR_Get(HQR_CubeInfos, 6 * c - 3));
    if (!info) {
        Log_Error("[island] cube %d: information not loaded", c);
        CubeBitField = 0xFFFF;
        return 0;
    }
    AlphaLight = Get16(info);
    CubeBitField = Get16(info + 2);
    BetaLight = s32(Get32(info + 4));
    s32 nb = s32(Get32(info + 8));
    Sky_Y = s32(Get32(info + 12));
    StartZFog = s32(Get32(info + 16));
    ClipZFar = s32(Get32(info + 20));
    OffsetAniPoly1 = s32(Get32(info + 24));
    OffsetAniPoly2 = s32(Get32(info + 28));
    OffsetAniPoly3 = s32(Get32(info + 32));
    OffsetAniPoly4 = s32(Get32(info + 36));
    if (!OffsetAniPoly3) OffsetAniPoly3 = -1;
    if (!OffsetAniPoly4) OffsetAniPoly4 = -1;
    // Both limits need positive values before SetFogConstants, which divides by ClipZFar.
    if (ClipZFar <= 0) ClipZFar = 48000;
    if (StartZFog <= 0) StartZFog = 12000;
    SetFogConstants();
    NbObjDecors = nb;
    // With no decors ListDecors keeps its old value, so loops over it must be bounded by
    // NbObjDecors.
    if (nb) ListDecors = static_cast<T_DECORS*>(HQR_Get(HQR_ListDecors, 6 * c - 2));
    MapPolyGround = static_cast<u8*>(HQR_Get(HQR_MapPGround, 6 * c - 1));
    ListTexDef = static_cast<u16*>(HQR_Get(HQR_ListTexDef, 6 * c));
    MapSommetY = static_cast<s16*>(HQR_Get(HQR_MapSommetY, 6 * c + 1));
    MapIntensity = static_cast<u8*>(HQR_Get(HQR_MapIntensity, 6 * c + 2));
    // ListTexDef is not tested: Island_Check accepts a cube without texture definitions as long as
    // none of its triangles has a texture layer.
    if (!MapPolyGround || !MapSommetY || !MapIntensity || (nb && !ListDecors)) {
        // The island was checked when it loaded: only a cache too small gets here.
        Log_Error("[island] cube %d: data not loaded, shown as open sea", c);
        SetEmptyCube();
        return 0;
    }
    return 1;
}

void InitGrilleExt(int cube) {
    Init3DExt();
    Terrain_NewScene();
    // The phantom scene takes its island number from PhantomIsland, and this must precede the
    // range test and the table lookup.
    if (cube == kPhantomScene) Island = PhantomIsland;
    if (Island < 0 || Island > 11) {
        // The island comes from the scene's header: the scene archive is damaged.
        Log_Error("[island] island %d outside 0..11; scene refused", Island);
        char scenes[256];
        DiscoverEndingAndAppend(scenes, directoriesResDir, "scene.hqr");
        TheEndDamagedFile(scenes);
    }
    const char* name = kIleLst[Island];
    s32 sky = Island + kSkyFirst;
    // Island 0 switches to another file and sky once the chapter variable passes 1, unless it is
    // raining.
    if (Island == 0 && ListVarGame[kVarChapter] > 1 && !FlagRain) name = "citabeau", sky = kSkyCitabeau;
    if (Island == 5) {
        sky = kSkyCelebration;
        if (ListVarGame[kVarCelebration]) name = "celebra2";
    }
    // Variants share one island number, so comparing LoadedIsland alone would miss a switch
    // between them; a changed name forces the reload.
    if ((Island == 0 || Island == 5) && strcmp(IslandName, name) != 0) LoadedIsland = -1;

    if (cube == kPhantomScene) {
        SetEmptyCube();
        return;
    }
    if (LoadedIsland != Island) {
        // Island 1's file is searched for only when it is loaded: the phantom
        // scene reads no file, and a change within the island keeps it.
        char own[256];
        if (!*name) name = IslandFileOfItsOwn(own, sizeof own);
        snprintf(IslandName, sizeof IslandName, "%.*s", 251, name);
        char file[256], ress[256];
        snprintf(file, sizeof file, "%.*s.ile", 251, name);
        DiscoverEndingAndAppend(s_ilePath, directoriesResDir, file);
        snprintf(file, sizeof file, "%.*s.obl", 251, name);
        DiscoverEndingAndAppend(s_oblPath, directoriesResDir, file);
        DiscoverEndingAndAppend(ress, directoriesResDir, "ress.hqr");
        std::vector<u8> skySea = LoadEntry(ress, sky);
        if (skySea.size() < kIsleTextureBytes / 2) {
            Log_Error("[island] ress.hqr entry %d: sky and sea texture missing or short (%zu bytes)", sky,
                      skySea.size());
            TheEndUnreadableFile(ress);
        }
        // An entry may be as short as half a page. Clearing first keeps the previous island's sky
        // out of the rest.
        std::memset(SkySeaTexture, 0, kIsleTextureBytes);
        std::memcpy(SkySeaTexture, skySea.data(), std::min<size_t>(skySea.size(), kIsleTextureBytes));
        u32 objCount = HQR_EntryCount(s_oblPath);
        if (!objCount) TheEndUnreadableFile(s_oblPath);
        if (!HQR_EntryCount(s_ilePath)) TheEndUnreadableFile(s_ilePath);
        // The body count of the .obl comes first because decors are checked against it, and the
        // caches change archive only after the check has passed.
        if (!Island_Check(s_ilePath, objCount)) TheEndDamagedFile(s_ilePath);
        HQR_Change_Ressource(HQR_Isle_Obj, s_oblPath);
        for (T_HQR_HEADER* c : {HQR_CubeInfos, HQR_ListDecors, HQR_MapPGround, HQR_ListTexDef, HQR_MapSommetY,
                                HQR_MapIntensity})
            HQR_Change_Ressource(c, s_ilePath);
        std::vector<u8> map = LoadEntry(s_ilePath, 0), ground = LoadEntry(s_ilePath, 1),
                        obj = LoadEntry(s_ilePath, 2);
        if (map.size() < 256 || ground.empty() || obj.empty()) TheEndDamagedFile(s_ilePath);
        std::memcpy(IsleMapIndex, map.data(), 256);
        std::memset(GroundTexture, 0, kIsleTextureBytes);
        std::memset(ObjTexture, 0, kIsleTextureBytes);
        std::memcpy(GroundTexture, ground.data(), std::min<size_t>(ground.size(), kIsleTextureBytes));
        std::memcpy(ObjTexture, obj.data(), std::min<size_t>(obj.size(), kIsleTextureBytes));
        // Set last, so that the island counts as loaded only once its map and textures are in
        // place.
        LoadedIsland = Island;
    }
    Pump();
    if (!LoadCube(CurrentCubeX, CurrentCubeY)) SetEmptyCube();
    Pump();
    // Runs after the cube's decors are loaded, since hiding depends on the game variables as they
    // stand now.
    FixeObjetsDecorsInvisibles();
}

s32 GroundTriangleIndex(s32 x, s32 z) {
    // Cells are 512 units wide, and the shift rounds down, so a negative position gives a negative
    // cell and is refused.
    s32 cx = x >> 9, cz = z >> 9;
    if (cx < 0 || cx >= kCubeCells || cz < 0 || cz >= kCubeCells) return -1;
    s32 gx = x & 511, gz = z & 511;
    s32 first = 2 * (cz * 64 + cx);
    // The split bit of a cell's first triangle tells which diagonal divides it. For x 600, z 1000
    // the cell is (1, 1), first is 130 and the offsets are 88 and 488: unsplit, 88 < 488 gives
    // triangle 130; split, 488 < 423 fails and gives 131.
    bool split = GroundTriBits(first) & kTriSplit;
    bool inFirst = split ? gz < 511 - gx : gx < gz;
    return inFirst ? first : first + 1;
}

s32 CalculAltitudeObjet(s32 x, s32 z, s32 kind) {
    if (!MapSommetY || !MapPolyGround || !MapIntensity) return -1;
    s32 tri = GroundTriangleIndex(x, z);
    if (tri < 0) return -1;
    s32 cx = x >> 9, cz = z >> 9, gx = x & 511, gz = z & 511;
    // Passing -1 takes the kind from the triangle itself; another value overrides it.
    if (kind == -1) kind = MapPolyGround[4 * tri + 1] >> 4;
    auto h = [&](s32 vx, s32 vz) {
        s32 i = vz * kCubeVerts + vx;
        s32 v = MapSommetY[i];
        // For these two kinds the high half of the intensity byte is a depth in steps of 200: 0x35
        // lowers the vertex by 600.
        if (kind == 1 || kind == 12) v -= 200 * (MapIntensity[i] >> 4);
        return v;
    };
    // Rows hold 65 vertices for 64 cells, so cx + 1 and cz + 1 stay inside the map in the last
    // cell too.
    s32 h00 = h(cx, cz), h10 = h(cx + 1, cz), h01 = h(cx, cz + 1), h11 = h(cx + 1, cz + 1);
    if (!(GroundTriBits(tri & ~1) & kTriSplit)) {
        // Starts at h00 and adds the slope along two edges of the triangle. With h00 0, h01 512,
        // h11 1024, gx 100 and gz 200, the result is (512 * 200 + 512 * 100) / 512 = 300.
        if (gx < gz) return h00 + ((h01 - h00) * gz + (h11 - h01) * gx) / 512;
        return h00 + ((h10 - h00) * gx + (h11 - h10) * gz) / 512;
    }
    if (gz < 511 - gx) return h00 + ((h10 - h00) * gx + (h01 - h00) * gz) / 512;
    // The second triangle of a split cell does not touch h00, so it is measured from h01, with z
    // counted back from the far edge.
    return h01 + ((h11 - h01) * gx + (h10 - h11) * (511 - gz)) / 512;
}
