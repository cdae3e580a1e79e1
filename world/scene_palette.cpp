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
#include "world/camera.h"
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
#include "render/font.h"
#include "render/frame.h"
#include "world/frame.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>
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

// Entry (a, b) of table t is the palette index nearest to the per-component
// mix ((3 - t) * a + (t + 1) * b) / 4 (the lowest index on ties); (a, a) is a.
// Many pairs mix to one colour, so each colour's search is remembered.
void BuildBlendTables() {
    if (!PolyTexFilter || !s_paletteValid || s_tablesBuilt) return;
    std::unordered_map<u32, u8> nearest;
    auto search = [&](int r, int g, int b) {
        const u32 key = u32(r) << 16 | u32(g) << 8 | u32(b);
        auto it = nearest.find(key);
        if (it != nearest.end()) return it->second;
        u8 best = 0;
        s32 bestDist = INT32_MAX;
        for (int i = 0; i < 256; ++i) {
            const s32 dr = s_palette[3 * i] - r, dg = s_palette[3 * i + 1] - g, db = s_palette[3 * i + 2] - b;
            const s32 d = dr * dr + dg * dg + db * db;
            if (d < bestDist) bestDist = d, best = u8(i);
        }
        nearest.emplace(key, best);
        return best;
    };
    for (u32 t = 0; t < 3; ++t) {
        const int wa = int(3 - t), wb = int(t + 1);
        for (u32 a = 0; a < 256; ++a) {
            const u8* ca = s_palette + 3 * a;
            u8* row = PolyBlendLUT + (t << 16) + (a << 8);
            for (u32 b = 0; b < 256; ++b) {
                const u8* cb = s_palette + 3 * b;
                row[b] = a == b ? u8(a)
                                : search((wa * ca[0] + wb * cb[0]) / 4, (wa * ca[1] + wb * cb[1]) / 4,
                                         (wa * ca[2] + wb * cb[2]) / 4);
            }
        }
    }
    s_tablesBuilt = 1;
}

void ChoicePalette() {
    IdxPalette = CubeMode == 0 || ChapterRainless() ? kInteriorPalette : kFirstIslandPalette + Island;
    // A main buffer made again (new screen size) no longer holds the set.
    if (IdxPalette != LastIdxPalette || PtrXplHeader != PtrXplPalette) {
        char path[256];
        DiscoverEndingAndAppend(path, directoriesResDir, "ress.hqr");
        // Missing, or there and damaged, as the file check tells from the load.
        if (!LoadSet(IdxPalette, path)) TheEndCheckFile(path);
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
    FixeCinemaMode(0);
    BoxBlit();
    FlagFade = fade;
}

void AffNbFps() {
    MemoClipWindow();
    SetClipWindow(0, 0, s32(ModeResX) - 1, s32(ModeResY) - 1);
    UnsetClip();
    TextInk = 15;
    TextPaper = 0;
    GraphPrintf(0, 0, ModeDesiredY - 8, "%d ", NbFramePerSecond);
    RestoreClipWindow();
    // The saved window may be larger than the screen it now has.
    const int right = s32(ModeResX) - 1, bottom = s32(ModeResY) - 1;
    SetClipWindow(std::max(ClipWindowXMin, 0), std::max(ClipWindowYMin, 0), std::min(ClipWindowXMax, right),
                  std::min(ClipWindowYMax, bottom));
    UnsetClip();
}
