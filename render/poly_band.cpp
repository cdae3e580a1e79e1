// Banded drawing: the rows of each polygon are kept as the edge walk hands
// them to the filler, then drawn one band of screen rows at a time.
//
// A kept call holds everything its filler reads: the walk state at its first
// row, the slopes, the material. Every value the walk carries from row to row
// moves by a constant step (32-bit wrapping adds), so the state at any later
// row is the first row's plus k steps, worked out with one product: a band
// starts a call part-way down with exactly the values the whole call would
// have reached there. Within a band the calls are drawn in the order they
// came, so each pixel and depth cell sees the same writes in the same order.
#pragma GCC optimize("rounding-math")

#include <array>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "render/bodydisplay.h"
#include "render/poly_fill.h"

bool g_polyBanding = false;

namespace {

// 64 rows of a 1920-pixel screen and its depth cells take 368 KiB: a band
// stays in a second-level cache of 1 MiB with the textures it reads (32 and
// 128 rows were measured no faster).
constexpr s32 kBandShift = 6;
constexpr s32 kBandRows = 1 << kBandShift;

enum : int { kZ, kG, kU, kV, kW, kValues };

struct KeptRows {
    FillerFn filler;
    u8* map;
    u8* clut;
    uintptr_t colour;
    u32 repMask;
    u32 setting;  // index into s_settings
    s32 y0, n;    // rows y0 .. y0 + n
    u32 line;     // offset in Log of row y0
    u32 xl, xr, ls, rs;
    s32 xSlope[kValues];
    u32 value[kValues], slope[kValues];  // at row y0, and their steps per row
};

// What the fillers read that changes seldom within a frame (the fog row once
// per decor), kept once for every run of calls that share it.
struct Setting {
    u8* trueRow;  // the shade-row selection the remap was copied from
    u8* clutFog;
    s32 fogNear, fogFactor, texFilter, dither;
    std::array<u8, 256> palette;

    bool Current() const {
        return trueRow == PtrTruePal && clutFog == PtrCLUTFog && fogNear == Fill_ScaledFogNear &&
               fogFactor == Fill_Fog_Factor && texFilter == PolyTexFilter && dither == GfxDitherShading;
    }
    void Take() {
        trueRow = PtrTruePal, clutFog = PtrCLUTFog, fogNear = Fill_ScaledFogNear, fogFactor = Fill_Fog_Factor;
        texFilter = PolyTexFilter, dither = GfxDitherShading;
        std::memcpy(palette.data(), Fill_Logical_Palette, 256);
    }
    void Put() const {
        PtrCLUTFog = clutFog, Fill_ScaledFogNear = fogNear, Fill_Fog_Factor = fogFactor;
        PolyTexFilter = texFilter, GfxDitherShading = dither;
        std::memcpy(Fill_Logical_Palette, palette.data(), 256);
    }
};

// Everything the fillers read or write back that drawing the kept rows
// changes, so that whoever was setting up a polygon finds it as it was.
struct FillerState {
    FillerFn filler;
    u8* map;
    u8* clut;
    uintptr_t colour;
    u32 repMask;
    s32 patch, curY;
    u8* curLine;
    u32 xl, xr;
    s32 ls, rs;
    s32 xSlope[kValues], value[kValues], slope[kValues];
    Setting setting;
};

struct Frame {
    PolyBandRowsFn before = nullptr, after = nullptr;
    u8* log = nullptr;
    u8* zbuf = nullptr;
    u32 pitch = 0;
    s32 rows = 0, bands = 0;
    bool prepared = false;  // `before` has run for every band
};

Frame s_frame;
// Kept calls s_kept[0 .. s_keptCount - 1]; the storage only grows, so that
// keeping a call writes its fields and nothing else.
std::vector<KeptRows> s_kept;
u32 s_keptCount = 0;
std::vector<std::vector<u32>> s_bandKept;  // indices into s_kept, per band
std::vector<Setting> s_settings;

s32* const kXSlope[kValues] = {&Fill_ZBuf_XSlope, &Fill_Gouraud_XSlope, &Fill_MapU_XSlope, &Fill_MapV_XSlope,
                               &Fill_W_XSlope};
s32* const kValue[kValues] = {&Fill_CurZBufMin, &Fill_CurGouraudMin, &Fill_CurMapUMin, &Fill_CurMapVMin, &Fill_CurWMin};
s32* const kSlope[kValues] = {&Fill_ZBuf_LeftSlope, &Fill_Gouraud_LeftSlope, &Fill_MapU_LeftSlope, &Fill_MapV_LeftSlope,
                              &Fill_W_LeftSlope};

void Save(FillerState& s) {
    s.filler = Fill_Filler, s.map = PtrMap, s.clut = PtrCLUTGouraud, s.colour = Fill_Color, s.repMask = RepMask;
    s.patch = Fill_Patch, s.curY = Fill_CurY, s.curLine = Fill_CurOffLine;
    s.xl = Fill_CurXMin, s.xr = Fill_CurXMax, s.ls = Fill_LeftSlope, s.rs = Fill_RightSlope;
    for (int i = 0; i < kValues; i++) s.xSlope[i] = *kXSlope[i], s.value[i] = *kValue[i], s.slope[i] = *kSlope[i];
    s.setting.Take();
}

void Restore(const FillerState& s) {
    Fill_Filler = s.filler, PtrMap = s.map, PtrCLUTGouraud = s.clut, Fill_Color = s.colour, RepMask = s.repMask;
    Fill_Patch = s.patch, Fill_CurY = s.curY, Fill_CurOffLine = s.curLine;
    Fill_CurXMin = s.xl, Fill_CurXMax = s.xr, Fill_LeftSlope = s.ls, Fill_RightSlope = s.rs;
    for (int i = 0; i < kValues; i++) *kXSlope[i] = s.xSlope[i], *kValue[i] = s.value[i], *kSlope[i] = s.slope[i];
    s.setting.Put();
}

bool SameBuffers() {
    return Log == s_frame.log && reinterpret_cast<u8*>(PtrZBuffer) == s_frame.zbuf && ScreenPitch == s_frame.pitch;
}

// Draws the part of kept call r that lies in rows y0 .. y1 - 1.
void DrawPart(const KeptRows& r, s32 y0, s32 y1, u32& setting) {
    const s32 first = r.y0 > y0 ? r.y0 : y0;
    const s32 last = r.y0 + r.n < y1 - 1 ? r.y0 + r.n : y1 - 1;
    if (first > last) return;
    const u32 k = static_cast<u32>(first - r.y0);
    if (r.setting != setting) {
        setting = r.setting;
        s_settings[setting].Put();
    }
    PtrMap = r.map, PtrCLUTGouraud = r.clut, Fill_Color = r.colour, RepMask = r.repMask;
    Fill_LeftSlope = static_cast<s32>(r.ls), Fill_RightSlope = static_cast<s32>(r.rs);
    for (int i = 0; i < kValues; i++) {
        *kXSlope[i] = r.xSlope[i];
        *kSlope[i] = static_cast<s32>(r.slope[i]);
        *kValue[i] = static_cast<s32>(r.value[i] + k * r.slope[i]);
    }
    Fill_CurOffLine = s_frame.log + r.line + k * s_frame.pitch;
    Fill_CurXMin = r.xl + k * r.ls;
    Fill_CurXMax = r.xr + k * r.rs;
    Fill_CurY = first;
    Fill_Patch = 1;
    r.filler(last - first, Fill_CurXMin, Fill_CurXMax);
}

// Draws every kept call, band by band; `finish` also hands each band on.
void DrawKept(bool finish) {
    if (!SameBuffers()) {
        // The screen changed under the frame: the kept offsets mean nothing now.
        if (s_keptCount) Log_Error("[poly] screen changed during a banded frame; %u calls dropped", s_keptCount);
        s_keptCount = 0;
        for (auto& b : s_bandKept) b.clear();
        s_frame.prepared = true;
        return;
    }
    FillerState saved;
    Save(saved);
    {
        RoundTowardZero rounding;
        u32 setting = ~0u;
        for (s32 b = 0; b < s_frame.bands; b++) {
            const s32 y0 = b * kBandRows, y1 = y0 + kBandRows < s_frame.rows ? y0 + kBandRows : s_frame.rows;
            if (!s_frame.prepared && s_frame.before) s_frame.before(y0, y1);
            for (u32 i : s_bandKept[size_t(b)]) DrawPart(s_kept[i], y0, y1, setting);
            s_bandKept[size_t(b)].clear();
            if (finish && s_frame.after) s_frame.after(y0, y1);
        }
    }
    s_frame.prepared = true;
    s_keptCount = 0;
    Restore(saved);
}

// Fillers whose rows depend on the rows before them (the screen door's phase)
// or whose result is read at once (the occlusion probe) draw at once.
bool Keeps(FillerFn f) {
    return f != Filler_Trame && f != Filler_TrameZBuf && f != Filler_TrameNZW && f != Filler_FlagZBuffer;
}

}  // namespace

void PolyBand_Begin(PolyBandRowsFn before, PolyBandRowsFn after) {
    if (g_polyBanding) PolyBand_End();
    s_frame = Frame{};
    s_frame.before = before, s_frame.after = after;
    s_frame.log = Log, s_frame.zbuf = reinterpret_cast<u8*>(PtrZBuffer), s_frame.pitch = ScreenPitch;
    s_frame.rows = static_cast<s32>(ModeDesiredY);
    s_frame.bands = (s_frame.rows + kBandRows - 1) >> kBandShift;
    s_bandKept.resize(size_t(s_frame.bands));
    s_keptCount = 0;
    s_settings.clear();
    s_settings.emplace_back().Take();
    g_polyBanding = true;
}

void PolyBand_End() {
    if (!g_polyBanding) return;
    DrawKept(true);
    g_polyBanding = false;
}

void PolyBand_Barrier() {
    if (g_polyBanding && (s_keptCount || !s_frame.prepared)) DrawKept(false);
}

bool PolyBand_Keep() {
    if (!g_polyBanding) return false;
    if (Keeps(Fill_Filler) && SameBuffers()) return true;
    PolyBand_Barrier();
    return false;
}

void PolyBand_Rows(s32 n) {
    const u32 pitch = s_frame.pitch;
    if (s_keptCount == s_kept.size()) s_kept.resize(s_kept.size() * 2 + 4096);
    KeptRows& r = s_kept[s_keptCount];
    r.filler = Fill_Filler, r.map = PtrMap, r.clut = PtrCLUTGouraud, r.colour = Fill_Color, r.repMask = RepMask;
    // The remap is written only with the shade-row selection, so that a new
    // selection is what tells that it changed.
    if (!s_settings.back().Current()) s_settings.emplace_back().Take();
    r.setting = static_cast<u32>(s_settings.size() - 1);
    // The filler steps to its first row unless the triangle's first row is
    // still to draw; keep the state at the first row drawn. Each value is
    // stored once, as it is kept: adding the step to a value just stored
    // would wait on that store.
    const u32 skip = Fill_Patch ? 0 : 1;
    Fill_Patch = 0;
    const u32 ls = static_cast<u32>(Fill_LeftSlope), rs = static_cast<u32>(Fill_RightSlope);
    r.ls = ls, r.rs = rs;
    r.line = static_cast<u32>(Fill_CurOffLine - Log) + skip * pitch;
    r.xl = Fill_CurXMin + skip * ls, r.xr = Fill_CurXMax + skip * rs;
    for (int i = 0; i < kValues; i++) {
        const u32 slope = static_cast<u32>(*kSlope[i]);
        r.xSlope[i] = *kXSlope[i];
        r.slope[i] = slope;
        r.value[i] = static_cast<u32>(*kValue[i]) + skip * slope;
    }
    r.y0 = Fill_CurY, r.n = n;
    // Hand back what the filler would have: the state at its last row.
    const u32 steps = static_cast<u32>(n) + skip;
    Fill_CurY += n + 1;
    Fill_CurOffLine += steps * pitch;
    Fill_CurXMin += steps * ls;
    Fill_CurXMax += steps * rs;
    for (int i = 0; i < kValues; i++)
        *kValue[i] = static_cast<s32>(static_cast<u32>(*kValue[i]) + steps * static_cast<u32>(*kSlope[i]));

    const s32 last = r.y0 + n;
    if (last < 0 || r.y0 >= s_frame.rows) {  // off the screen: nothing to draw
        return;
    }
    const u32 index = s_keptCount++;
    const s32 b0 = (r.y0 < 0 ? 0 : r.y0) >> kBandShift;
    const s32 b1 = (last >= s_frame.rows ? s_frame.rows - 1 : last) >> kBandShift;
    for (s32 b = b0; b <= b1; b++) s_bandKept[size_t(b)].push_back(index);
}
