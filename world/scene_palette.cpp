// The scene's palette set (palette, shade and fog rows, translucency table),
// the detail switches, and the backup of the scene picture under menus.
#include "world/scene_palette.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/log.h"
#include "game/loop.h"
#include "world/rain.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/palette.h"
#include "render/poly.h"
#include "render/frame.h"
#include "world/frame.h"
#include <cstring>
#include <vector>

u8* PtrXplHeader;
u8* PtrPalCurrent;
u8* PtrNuances;
u8* PtrTransPal;
s32 PalLevel;
s32 FogCoul;
s32 IdxPalette = -1;
int LastIdxPalette = -1;
u8 s_palette[768];
s32 s_paletteValid, s_tablesBuilt;

namespace {
constexpr s32 kInteriorPalette = 42, kFirstIslandPalette = 27;
constexpr u32 kPaletteBytes = 768, kTableBytes = 256 * 256;
constexpr int kRainSample = 13;
std::vector<u8> s_entry;   // the set being read, checked before it replaces the loaded one
constexpr int kPaletteRegion = 8;   // PtrXplPalette's row of the main buffer

s32 ReadS32(const u8* p) { return s32(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24); }

bool ChapterRainless() { return Island == 0 && ListVarGame[253] > 1 && !FlagRain; }

// Offset read from the set, checked to leave room for need bytes.
const u8* At(u32 field, u32 need) {
    s32 off = ReadS32(s_entry.data() + field);
    if (off < 0 || u64(off) + need > s_entry.size()) return nullptr;
    return s_entry.data() + off;
}

bool LoadSet(s32 index, const char* path) {
    u32 size = HQF_Init(path, index);
    if (!size) return false;
    std::vector<u8> buf(size + 4096);
    u32 got = HQF_LoadClose(buf.data(), buf.size());
    if (!got) return false;
    buf.resize(got);
    s_entry.swap(buf);
    return true;
}
}  // namespace

void ChoicePalette() {
    IdxPalette = CubeMode == 0 || ChapterRainless() ? kInteriorPalette : kFirstIslandPalette + Island;
    // A main buffer made again (new screen size) no longer holds the set.
    if (IdxPalette != LastIdxPalette || PtrXplHeader != PtrXplPalette) {
        char path[256];
        DiscoverEndingAndAppend(path, directoriesResDir, "ress.hqr");
        if (!path[0] || !LoadSet(IdxPalette, path)) TheEnd(END_FILE_NOT_FOUND, path);
        const u8* pal = s_entry.size() >= 36 ? At(4, kPaletteBytes) : nullptr;
        const u8* shade = pal ? At(12, 16 * 16 * 256) : nullptr;
        const u8* trans = shade ? At(16, kTableBytes) : nullptr;
        if (!trans) {
            Log_Warn("Palette    set %d of ress.hqr does not hold together: kept the previous one", IdxPalette);
            s_entry.clear();
            return;
        }
        if (!PtrXplPalette || s_entry.size() > ListMem[kPaletteRegion].Size) {
            Log_Warn("Palette    set %d of ress.hqr does not fit its buffer: kept the previous one", IdxPalette);
            s_entry.clear();
            return;
        }
        memcpy(PtrXplPalette, s_entry.data(), s_entry.size());
        LastIdxPalette = IdxPalette;
        PtrXplHeader = PtrXplPalette;
        PtrPalCurrent = PtrXplPalette + (pal - s_entry.data());
        PtrNuances = PtrXplPalette + (shade - s_entry.data());
        PtrTransPal = PtrXplPalette + (trans - s_entry.data());
        PalLevel = ReadS32(s_entry.data() + 24);
        FogCoul = ReadS32(s_entry.data() + 32);
        s_entry.clear();
        pal = PtrPalCurrent;
        if (!s_paletteValid || memcmp(s_palette, pal, kPaletteBytes)) {
            memcpy(s_palette, pal, kPaletteBytes);
            s_paletteValid = 1;
            s_tablesBuilt = 0;
        }
    }
    bool rains = CubeMode != 0 && (FlagRain || (Island == 0 && ListVarGame[253] <= 1));
    if (!rains && IsSamplePlaying(kRainSample)) StopOneSample(kRainSample);
    RestartRainSample = 1;
    if (PtrPalCurrent) {
        PtrPal = PtrPalCurrent;
        PtrCLUTFog = PtrCLUTGouraud = PtrNuances;
    }
}

void SetDetailLevel() {
    static const struct {
        u8 horizon, shadow, rain;
    } kLevels[3] = {{0, 1, 0}, {1, 2, 0}, {1, 3, 1}};
    u8 oldHorizon = FlagDrawHorizon;
    int oldSea = MaxPolySea;
    if (DetailLevel >= 0 && DetailLevel <= 2) {
        FlagDrawHorizon = kLevels[DetailLevel].horizon;
        Shadow = kLevels[DetailLevel].shadow;
        RainEnable = kLevels[DetailLevel].rain;
        MaxPolySea = 0;
    } else {
        FlagDrawHorizon = 1, Shadow = 3, RainEnable = 1;
        if (PtrPolySea) MaxPolySea = 1666;
    }
    if (FlagDrawHorizon != oldHorizon || MaxPolySea != oldSea) FirstTime = 1;
}

void BackupScreen() {
    u32 n = ModeDesiredX * ModeDesiredY;
    FastCopy(ScreenAux, Screen, n);
    FastCopy(Screen, Log, n);
    BoxReset();
}

void RestoreScreen() {
    u32 n = ModeDesiredX * ModeDesiredY;
    FastCopy(Screen, ScreenAux, n);
    FastCopy(Log, ScreenAux, n);
    RestoreTimer();
    SaveTimer();
    s32 fade = FlagFade;
    FlagFade = 0;
    BoxReset();
    if (n) BoxStaticAdd(0, 0, s32(ModeDesiredX) - 1, s32(ModeDesiredY) - 1);
    AffScene(2);
    BoxBlit();
    FlagFade = fade;
}
