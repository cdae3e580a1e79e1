// Resolution switching: the boot size, the rebuild at a new size and its revert.
#include "app/resolution.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/config.h"
#include "data/config_io.h"
#include "data/files.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "platform/events.h"
#include "platform/log.h"
#include "game/game.h"
#include "world/scene_palette.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/palette.h"

int g_isoDiv;
u8 g_resShouldPersist;
u32 g_resSavedW, g_resSavedH;
const char* g_bootDimSource = "default";
ResRebuildHooks g_resRebuildHooks;

static void* AllocFrameZeroed(size_t bytes) { return std::calloc(bytes, 1); }
void* (*g_resAllocFrame)(size_t bytes) = AllocFrameZeroed;

namespace {

// The configuration's numbers of a key pair, looked up in the user's file
// loaded into a private buffer; the reader's current buffer is put back.
// False when there is no file path, the file is missing, or it cannot be loaded.
template <typename Fn>
bool WithBootConfig(Fn&& lookup) {
    if (!PathConfigFile[0] || !ExistsFileOrDir(PathConfigFile)) return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kResBootCfgBufferSize]);
    if (!buffer) return false;
    DefFileBufferState saved;
    DefFileBufferSaveState(&saved);
    bool loaded = DefFileBufferInitHead(PathConfigFile, buffer.get(), kResBootCfgBufferSize, nullptr);
    if (loaded) lookup();
    DefFileBufferRestoreState(&saved);
    return loaded;
}

void LogInvalidTarget(u32 width, u32 height) {
    LogPrintf("Res_Switch: invalid target %ux%u (need %d..%dx%d..%d, W%%8==0)\n", width, height, (int)kResMinW,
              (int)kResMaxW, (int)kResMinH, (int)kResMaxH);
}

// The size an interior renders at: the base size divided, when the divided
// size is still large enough.
void DividedSize(u32 width, u32 height, u32* outW, u32* outH) {
    *outW = width;
    *outH = height;
    int div = Res_IsoDiv();
    if (div <= 1 || CubeMode != 0) return;
    u32 w = (width / (u32)div) & ~7u;
    u32 h = height / (u32)div;
    if (w >= kResMinW && h >= kResMinH) {
        *outW = w;
        *outH = h;
    }
}

// Frees everything whose size follows the screen.
void TearDown() {
    // The configuration reader may still point into the spare screen; it is
    // reloaded before every use, but it must not keep a pointer into freed memory.
    for (const T_MEM_REGION& r : ListMem) {
        u8* start = *r.Ptr;
        if (start && (u8*)OrgPtrDef >= start && (u8*)OrgPtrDef < start + r.Size) {
            OrgPtrDef = EndPtrDef = nullptr;
            LayersAttached = false;
            LayerStart = nullptr;
        }
    }
    FreeMainBuffer();   // nulls every region pointer, Screen among them, BufCube and BufferBrick
    NormFree(Log);
    NormFree(Screen);   // still set only when CreateScreenMemory allocated it
    Log = nullptr;
    Screen = nullptr;
}

// Main buffer, screens and presented frame at a size.
bool Rebuild(u32 width, u32 height, bool keepWindowSize) {
    TearDown();
    SetMainBufferScreenRows(width, height);
    InitMainBuffer();
    return CreateScreenMemory(width, height) && ResizeSdlSurfaces(width, height, keepWindowSize);
}

// Scene state that lived in the freed memory.
void RebuildSceneState() {
    if (PtrInitGrille && NumCube >= 0) PtrInitGrille(NumCube);
    LastIdxPalette = -1;
    if (g_resRebuildHooks.choicePalette) g_resRebuildHooks.choicePalette();
    SetVideoPalette(PtrPal);
    if (PtrInit3DView) PtrInit3DView();
    if (CubeMode == 0 && g_resRebuildHooks.cameraCenter) g_resRebuildHooks.cameraCenter();
    if (g_resRebuildHooks.initPartFlow) g_resRebuildHooks.initPartFlow();
    FirstTime = 1;
}

// The configuration's current size for the hook of the writer.
bool ResolutionToPersistHook(u32* width, u32* height) { return Res_ResolutionToPersist(width, height); }
const bool s_configHooked = (g_configResolutionToPersist = ResolutionToPersistHook, true);
// A replay's kept size is not the player's: the one to persist is given back.
u32 s_heldSavedW, s_heldSavedH;
u8 s_heldPersist;
void KeepSizeToPersist() {
    s_heldSavedW = g_resSavedW, s_heldSavedH = g_resSavedH, s_heldPersist = g_resShouldPersist;
}
void GiveBackSizeToPersist() {
    g_resSavedW = s_heldSavedW, g_resSavedH = s_heldSavedH, g_resShouldPersist = s_heldPersist;
}
const bool s_holdHooked = (g_configResolutionHold = {KeepSizeToPersist, GiveBackSizeToPersist}, true);

}  // namespace

namespace {
void config_dimensions(u32* width, u32* height);
}  // namespace

void Res_LoadBootDimensions(u32* width, u32* height) {
    (void)s_configHooked;
    (void)s_holdHooked;
    if (s_have_resolution) {
        *width = (u32)s_res_x;
        *height = (u32)s_res_y;
        g_bootDimSource = "CLI";
        return;
    }
    config_dimensions(width, height);
    // A replay from the command line plays in the mode its session ran in,
    // whatever size the player has chosen since: the screen's size decides
    // the menus' and the camera's layout, which the recorded keys walk. The
    // player's own size stays the one the configuration keeps.
    u32 w = 0, h = 0;
    if (!Record_ArmedReplayResolution(&w, &h)) return;
    static bool s_said;
    if (w >= kResMinW && w <= kResMaxW && h >= kResMinH && h <= kResMaxH && w % 8 == 0) {
        if ((w != *width || h != *height) && !s_said)
            fprintf(stderr, "[rec] the recording ran at %ux%u: the replay opens there, not at this run's %ux%u\n", w,
                    h, *width, *height);
        s_said = true;
        *width = w;
        *height = h;
        g_bootDimSource = "recording";
        return;
    }
    if (!s_said)
        fprintf(stderr,
                "[rec] the recording ran at %ux%u, which this build cannot open: it opens %ux%u to %ux%u, a width a "
                "multiple of 8; the replay opens at %ux%u and may not reproduce\n",
                w, h, (unsigned)kResMinW, (unsigned)kResMinH, (unsigned)kResMaxW, (unsigned)kResMaxH, *width, *height);
    s_said = true;
}

namespace {
void config_dimensions(u32* width, u32* height) {

    s32 x = 0, y = 0;   // 0 when missing
    WithBootConfig([&] {
        DefFileBufferReadValue2("ResolutionX", &x);
        DefFileBufferReadValue2("ResolutionY", &y);
    });
    if (x != 0 || y != 0) {
        if (x >= (s32)kResMinW && x <= (s32)kResMaxW && y >= (s32)kResMinH && y <= (s32)kResMaxH && x % 8 == 0) {
            *width = (u32)x;
            *height = (u32)y;
            g_bootDimSource = "cfg";
            g_resShouldPersist = 1;
            g_resSavedW = (u32)x;
            g_resSavedH = (u32)y;
            return;
        }
        LogPrintf("Res_LoadBootDimensions: ignoring invalid cfg ResolutionX=%ld ResolutionY=%ld (need W%%8==0, range "
                  "%dx%d - %dx%d); falling back to %dx%d.\n",
                  (long)x, (long)y, (int)kResMinW, (int)kResMinH, (int)kResMaxW, (int)kResMaxH, (int)kResClassicW,
                  (int)kResClassicH);
    }

    *height = kResClassicH;
    *width = kResClassicW;
    g_bootDimSource = "default";
    g_resSavedW = g_resSavedH = 0;
    int dw = 0, dh = 0;
    if (g_platform.PrimaryDisplaySize && g_platform.PrimaryDisplaySize(&dw, &dh) && dw > 0 && dh > 0) {
        u64 a = ((u64)(u32)dw * kResClassicH / (u64)(u32)dh) & ~(u64)7;
        if (a >= kResClassicW + 1 && a <= kResMaxW) {
            *width = (u32)a;
            g_bootDimSource = "auto";
        }
    }
    g_resShouldPersist = 0;
}
}  // namespace

bool Res_LoadBootFullscreen() {
    s32 full = 1;
    if (!WithBootConfig([&] { full = DefFileBufferReadValueDefault("DisplayFullScreen", 1); })) return true;
    return full == 1;
}

bool ResizeSdlSurfaces(u32 width, u32 height, bool keepWindowSize) {
    if (!g_platform.ResizeWindow(width, height, keepWindowSize)) return false;

    std::free(Phys);
    Phys = static_cast<u8*>(g_resAllocFrame((size_t)width * height));
    if (!Phys) {
        Log_Error("Unable to allocate video surface at %ux%u", width, height);
        return false;
    }
    ModeResX = width;
    ModeResY = height;
    for (u32 i = 0; i < kResMaxH; i++) TabOffPhysLine[i] = i * width;
    ClipWindowXMin = ClipXMin = 0;
    ClipWindowYMin = ClipYMin = 0;
    ClipWindowXMax = ClipXMax = (int)width - 1;
    ClipWindowYMax = ClipYMax = (int)height - 1;
    // A clip window a screen kept to put back later (the menu over the game
    // keeps the game's) is one of the old size: the new screen is put back
    // instead, or every screen after it draws into the old rectangle.
    MemoClipWindow();

    int w = (int)(width < ModeDesiredX ? width : ModeDesiredX);
    int h = (int)(height < ModeDesiredY ? height : ModeDesiredY);
    if (w > 0 && h > 0) {
        BoxClipXMin = 0;
        BoxClipYMin = 0;
        BoxClipXMax = (w + BoxAlign) & BoxMask;
        BoxClipYMax = h;
        BoxCleanClip |= 1;
    }
    return true;
}

int Res_IsoDiv() {
    if (g_isoDiv == 0) {
        int div = 1;
        const char* text = getenv("ZARN_ISO_DIV");
        if (text && *text) {
            char* end = nullptr;
            long v = strtol(text, &end, 10);
            // A value with anything after its digits ("2x") is not a divisor.
            if (end != text && !*end && v > 0) div = v > 4 ? 4 : (int)v;
        }
        g_isoDiv = div;
    }
    return g_isoDiv;
}

// The switches the lower folders ask for through g_resSwitch (Res_Switch,
// kept in the configuration) and g_resSwitchForRun (this run only).
static bool SwitchToBaseSize(u32 width, u32 height, bool save) {
    if (!Res_IsValidSize(width, height)) {
        LogInvalidTarget(width, height);
        return false;
    }
    u32 oldBaseW = g_baseW, oldBaseH = g_baseH;
    g_baseW = width;
    g_baseH = height;
    u32 w, h;
    DividedSize(width, height, &w, &h);
    const u8 wasPersisting = g_resShouldPersist;
    bool ok = Res_SwitchEx(w, h, true);
    if (!ok) {
        g_baseW = oldBaseW;
        g_baseH = oldBaseH;
    } else if (save) {
        g_resSavedW = width;
        g_resSavedH = height;
    } else {
        g_resShouldPersist = wasPersisting;
    }
    return ok;
}
static bool SwitchKept(u32 width, u32 height) { return SwitchToBaseSize(width, height, true); }
static bool SwitchForRun(u32 width, u32 height) { return SwitchToBaseSize(width, height, false); }
static const bool s_switchHooked = (g_resSwitch = SwitchKept, g_resSwitchForRun = SwitchForRun, true);

void Res_ApplySceneRenderSize() {
    if (Res_IsoDiv() == 1) return;
    if (g_baseW == 0 || g_baseH == 0) {
        g_baseW = ModeDesiredX;
        g_baseH = ModeDesiredY;
    }
    u32 w, h;
    DividedSize(g_baseW, g_baseH, &w, &h);
    if (w == ModeDesiredX && h == ModeDesiredY) return;
    if (Res_IsValidSize(w, h))
        Res_SwitchEx(w, h, false);
    else
        LogInvalidTarget(w, h);
}

bool Res_SwitchEx(u32 width, u32 height, bool persist) {
    if (width != ModeDesiredX || height != ModeDesiredY) {
        const u32 oldW = ModeDesiredX, oldH = ModeDesiredY;
        const bool wasFull = g_platform.GetFullscreen();

        if (!Rebuild(width, height, !persist)) {
            // Everything the attempt touched is rebuilt at the old size, the
            // scene state included: the grid, palette, view, camera and flows
            // pointed into the buffer that was just freed.
            LogPrintf("Res_Switch: rebuild at %ux%u failed, reverting to %ux%u\n", width, height, oldW, oldH);
            if (!Rebuild(oldW, oldH, !persist)) TheEnd(END_NO_MEMORY, "Res_Switch revert");
            RebuildSceneState();
            Events_PointerBoxToScreen();
            return false;
        }
        RebuildSceneState();
        // The pointer's box was the old screen: it would keep the pointer off a
        // larger one's right and bottom parts, or leave it beyond a smaller one.
        Events_PointerBoxToScreen();

        const bool nowFull = g_platform.GetFullscreen();
        Log_Debug("Res_Switch: %ux%u -> %ux%u OK (fullscreen %d -> %d)", oldW, oldH, width, height, (int)wasFull,
                  (int)nowFull);
        if (wasFull != nowFull)
            fprintf(stderr,
                    "Res_Switch: WARNING fullscreen state changed across switch (was=%d now=%d) -- texture resize path "
                    "is supposed to preserve it\n",
                    (int)wasFull, (int)nowFull);
    }
    if (persist) g_resShouldPersist = 1;
    return true;
}

bool Res_ResolutionToPersist(u32* width, u32* height) {
    if (!g_resShouldPersist) return false;
    if (g_resSavedW && g_resSavedH) {
        *width = g_resSavedW;
        *height = g_resSavedH;
        return true;
    }
    *width = g_baseW ? g_baseW : ModeDesiredX;
    *height = g_baseH ? g_baseH : ModeDesiredY;
    return true;
}
