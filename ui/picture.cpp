// Full-screen pictures of "screen.hqr" shown by life scripts: faded in or
// unrolled from the top, optionally with a dialogue text over them. Picture n
// is entry 2n (640 x 480 bytes), its palette entry 2n + 1. Every copy is
// clipped to the render size, which may be smaller than the picture.
#include "ui/ui.h"
#include "devtools/devtools.h"

#include <algorithm>
#include <cstring>

#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/palette.h"
#include "world/frame.h"
#include "world/world.h"

namespace {

constexpr int kPicW = 640, kPicH = 480;

int ScreenW() { return (int)ModeDesiredX; }
int ScreenH() { return (int)ModeDesiredY; }

// Copies the picture rows [r0, r1] of src (a screen-sized buffer holding the
// picture at (x0, y0)) into the same rows of dst, cut to the screen.
void CopyPictureRows(const u8* src, u8* dst, int x0, int y0, int r0, int r1) {
    const int xa = std::max(x0, 0), xb = std::min(x0 + kPicW, ScreenW());
    if (xa >= xb) return;
    for (int r = std::max(r0, 0); r <= r1 && r < kPicH; r++) {
        const int y = y0 + r;
        if (y < 0 || y >= ScreenH()) continue;
        memcpy(dst + TabOffLine[y] + xa, src + TabOffLine[y] + xa, (size_t)(xb - xa));
    }
}

// Copies picture row r of src into every screen row from row `from` to the
// picture's last, cut to the screen.
void StretchPictureRow(const u8* src, u8* dst, int x0, int y0, int r, int from) {
    const int xa = std::max(x0, 0), xb = std::min(x0 + kPicW, ScreenW());
    const int ys = y0 + r;
    if (xa >= xb || ys < 0 || ys >= ScreenH()) return;
    for (int q = from; q < kPicH; q++) {
        const int y = y0 + q;
        if (y < 0 || y >= ScreenH()) continue;
        memcpy(dst + TabOffLine[y] + xa, src + TabOffLine[ys] + xa, (size_t)(xb - xa));
    }
}

void ClearScreenBuffer(u8* buf) { memset(buf, 0, (size_t)TabOffLine[ScreenH() - 1] + (size_t)ScreenW()); }

void QueueWholeScreen() { BoxStaticAdd(0, 0, ScreenW() - 1, ScreenH() - 1); }

// The number comes from a script: a picture the archive does not hold shows
// nothing, with a log line. An archive that cannot be read at all is left to
// the loading, which ends the run.
bool PictureMissing(u8 picture) {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr");
    const u32 entries = HQR_EntryCount(path);
    if (entries == 0 || 2u * picture + 1 < entries) return false;
    Log_Warn("[picture] %s holds no picture %d: nothing shown", path, (int)picture);
    return true;
}

}  // namespace

void EffectPcx(u8 picture, u8* backBuffer, u8 effect, u8 wait) {
    if (PictureMissing(picture)) return;
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr");
    const int letterbox = Dial_Letterbox;
    Dial_Letterbox = 1;
    SaveTimer();
    if (!FlagFade) FadeToBlackAndSamples(PtrPal);
    BoxReset();

    // An entry of another length is no palette; room for a packed one to
    // expand in place.
    u8 palette[sizeof PalettePcx + kHqrSlack];
    const u32 size = HQF_Init(path, 2 * picture + 1);
    if (size != sizeof PalettePcx) {
        if (size) {
            HQF_LoadClose(nullptr, 0);
            HQR_NoteDamaged(path);
        }
        TheEndCheckFile(path);
    }
    if (!HQF_LoadClose(palette, sizeof palette)) TheEndCheckFile(path);
    memcpy(PalettePcx, palette, sizeof PalettePcx);
    const int x0 = (ScreenW() - kPicW) / 2, y0 = (ScreenH() - kPicH) / 2;

    if (effect == 0) {
        ClearScreenBuffer(Log);
        if (!Image_LoadCentered(path, Log, 2 * picture)) TheEndCheckFile(path);
        QueueWholeScreen();
        BoxBlit();
        FadeToPal(PalettePcx);
    } else if (effect == 1) {
        if (!backBuffer) HQR_NoteNoRoom(path);
        if (!backBuffer || !Image_LoadCentered(path, backBuffer, 2 * picture)) TheEndCheckFile(path);
        SetVideoPalette(PalettePcx);
        FlagBlackPal = 0;
        ClearScreenBuffer(Log);
        if (ScreenH() > 481 && y0 > 0) BoxStaticAdd(0, 0, ScreenW() - 1, y0 - 1);
        for (int r = 5; r < kPicH; r += 6) {
            CopyPictureRows(backBuffer, Log, x0, y0, r - 5, r - 1);
            StretchPictureRow(backBuffer, Log, x0, y0, r, r);
            const int top = std::clamp(y0 + r - 5, 0, ScreenH() - 1);
            BoxStaticAdd(0, top, ScreenW() - 1, ScreenH() - 1);
            BoxUpdate();
        }
    }

    if (!wait) {
        RestoreTimer();
    } else {
        // "skipmodals", or a run no key reaches, gets past the picture without a key.
        if (!DbgSkipModals && !Console_SkipModals()) {
            WaitNoInput();
            do {
                MyGetInput();
                Timer_FixedDtPump();
            } while (!MyKey && !Input);
        }
        if (!FlagBlackPal) FadeToBlack(PalettePcx);
        RestoreTimer();
        AffScene(1);
        FlagFade = 1;
        WaitNoKey = 1;
        MyKey = 0;
        GetInput(0x7F0);
    }
    Dial_Letterbox = letterbox;
}

void EffectPcxMess(u8 picture, u8* backBuffer, u8 effect, int text) {
    if (PictureMissing(picture)) return;
    const int letterbox = Dial_Letterbox;
    Dial_Letterbox = 1;
    SaveTimer();
    EffectPcx(picture, backBuffer, effect, 0);
    Dial_Letterbox = 1;

    FirstTime = 0;
    FlagFade = 0;
    const int displayText = FlagDisplayText;
    FlagDisplayText = 1;
    HQ_StopSample();
    Dial(text, 0);
    FlagDisplayText = displayText;
    RestartRainSample = 1;

    if (!FlagBlackPal) {
        FadeToBlack(PalettePcx);
        FlagBlackPal = 1;
    }
    RestoreTimer();
    FlagFade = 0;
    AffScene(1);
    FlagFade = 1;
    Dial_Letterbox = letterbox;
}
