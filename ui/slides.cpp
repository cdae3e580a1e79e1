// Full-screen picture presentations outside any menu or game frame: the slide
// show of captioned screenshots after the attract demo, the maker's logo and
// the distributor's splash at start-up, and a single timed picture. Pictures
// are 640 x 480 with their palette in the next entry of the same archive and
// are shown centred; every copy is cut to the render size.
#include "ui/ui.h"
#include "devtools/devtools.h"

#include <algorithm>
#include <cstring>

#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/savenames.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/frame.h"
#include "render/palette.h"
#include "world/world.h"

int s_slideshow_capture_active;

namespace {

constexpr int kPicW = 640, kPicH = 480;
constexpr u32 kPicBytes = (u32)kPicW * kPicH;
constexpr u32 kSlideWaitMs = 4000;
constexpr int kKeyEscape = 41, kKeyD = 7;
constexpr u32 kMenusAction = 1u << 10;

u8 s_slidePalette[768];

int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }

void ResPath(char* path, const char* name) { DiscoverEndingAndAppend(path, directoriesResDir, name); }

// Loads a whole picture into the staging buffer; false when it is missing or short.
bool LoadPicture(const char* path, int entry) {
    if (!ImageStaging) return false;
    const u32 got = Load_HQR(path, ImageStaging, ListMem[10].Size, entry);
    // Read whole and short of a picture: the archive is damaged.
    if (got && got < kPicBytes) HQR_NoteDamaged(path);
    return got >= kPicBytes;
}

// Loads a 768-byte palette entry into dst; dst is left alone on failure.
bool LoadPalette(const char* path, int entry, u8* dst) {
    u8 buf[768 + kHqrSlack];
    const u32 got = Load_HQR(path, buf, sizeof buf, entry);
    if (got && got < 768) HQR_NoteDamaged(path);
    if (got < 768) return false;
    memcpy(dst, buf, 768);
    return true;
}

void ClearLog(u8 colour) {
    for (int y = 0; y < H(); y++) memset(Log + TabOffLine[y], colour, (size_t)W());
}

// The staged picture copied centred into Log.
void CopyCentred() {
    const int x0 = (W() - kPicW) / 2, y0 = (H() - kPicH) / 2;
    const int xa = std::max(x0, 0), xb = std::min(x0 + kPicW, W());
    if (xa >= xb) return;
    for (int r = 0; r < kPicH; r++) {
        const int y = y0 + r;
        if (y < 0 || y >= H()) continue;
        memcpy(Log + TabOffLine[y] + xa, ImageStaging + (size_t)r * kPicW + (xa - x0), (size_t)(xb - xa));
    }
}

bool LeftClickWithMenuMouse() { return (Click & 1) && FlagMenuMouse; }

// One wait step of a loop that reads input: the fixed-step clock moves first
// when it drives game time.
void WaitStep() {
    if (FixedDtActive && FixedDtTicking) FixedDtStep();
    ManageTime();
    MyGetInput();
}

struct SlideShowSaved {
    s32 firstTime;
    u8 bulle;
    u8 dialColor;
    int letterbox;
};

void EndSlideShow(const SlideShowSaved& saved, bool fade) {
    Bulle = saved.bulle;
    ListObjet[0].DialColor = saved.dialColor;
    FirstTime = saved.firstTime;
    NormalWinDial();
    if (LastFileInit != 0) InitDial(0);
    if (fade) {
        FadeToBlack(s_slidePalette);
        PtrPal = PtrPalNormal;
    }
    GameInProgress = 1;
    s_slide_show_active = 0;
    Dial_Letterbox = saved.letterbox;
}

}  // namespace

int SlideShow() {
    SlideShowSaved saved{FirstTime, Bulle, ListObjet[0].DialColor, Dial_Letterbox};
    char path[256];
    ResPath(path, "scrshot.hqr");
    const s32 h = OpenRead(path);
    if (!h) return 1;
    u8 word[4] = {};
    const bool read = Read(h, word, 4) == 4;
    Close(h);
    const u32 first = read ? (u32)(word[0] | word[1] << 8 | word[2] << 16 | (u32)word[3] << 24) : 0;
    const s64 n = (s64)(first / 4) - 1;

    NormalWinDial();
    if (LastFileInit != 2) InitDial(2);
    Bulle = 0;
    s_slide_show_active = 1;
    NumObjDial = 0;
    Dial_Letterbox = 1;
    FirstTime = 2;
    // Captions use the ramp of palette entries 0..12; entry 12 is made white.
    ListObjet[0].DialColor = 0;
    Init3DView();

    if (n < 2) {
        EndSlideShow(saved, false);
        return 1;
    }
    int result = 1;
    for (int k = 0; 2 * (s64)k + 1 < n; k++) {
        MyKey = 0;
        WaitNoKey = 1;
        if (PtrPal) FadeToBlack(PtrPal);
        ClearLog(0);
        if (LoadPicture(path, 2 * k)) CopyCentred();
        Dial(900 + k, 0);
        if (s_slideshow_capture_active) {
            s_slideshow_capture_active = 0;
            EndSlideShow(saved, k > 0);
            return 0;
        }
        LoadPalette(path, 2 * k + 1, s_slidePalette);
        s_slidePalette[36] = s_slidePalette[37] = s_slidePalette[38] = 255;
        BoxStaticFullflip();
        FadeToPal(s_slidePalette);
        PtrPal = s_slidePalette;

        ManageTime();
        const u32 end = TimerRefHR + kSlideWaitMs;
        const bool skip = Console_SkipModals() && !s_slideshow_capture_active;
        while ((s32)(TimerRefHR - end) < 0 && MyKey == 0 && !skip) WaitStep();
        if (MyKey == kKeyEscape || (Input & kMenusAction)) {
            result = 0;
            break;
        }
        if (MyKey == kKeyD) break;
    }
    EndSlideShow(saved, true);
    return result;
}

void BrellinLogo() {
    char path[256];
    ResPath(path, "screen.hqr");
    if (!LoadPicture(path, 0)) TheEndCheckFile(path);
    ClearLog(ImageStaging[0]);   // the border matches the logo's background
    CopyCentred();
    if (!LoadPalette(path, 1, PalettePcx)) TheEndCheckFile(path);
    SetVideoPalette(PalettePcx);
    PtrPal = PalettePcx;

    // One second before the logo appears, whatever is pressed.
    ManageTime();
    const u32 shown = TimerRefHR + 1000;
    while ((s32)(TimerRefHR - shown) <= 0) {
        Timer_FixedDtPump();
        ManageTime();
    }
    WaitNoKey = 1;
    MyKey = 0;
    PlayMusic(24, 1);
    BoxStaticFullflip();

    // At least three seconds and until the jingle ends, unless skipped.
    ManageTime();
    u32 end = TimerRefHR + 3000;
    for (;;) {
        if ((s32)(TimerRefHR - end) > 0 && !IsStreamPlaying()) break;
        if (MyKey != 0 || Console_SkipModals()) break;
        WaitStep();
        if (LeftClickWithMenuMouse()) break;
    }
    FlagBlackPal = 0;
    FadeToBlack(PalettePcx);

    ManageTime();
    end = TimerRefHR + 1000;
    while (MyKey == 0 && !Console_SkipModals()) {
        WaitStep();
        if (LeftClickWithMenuMouse() || (s32)(TimerRefHR - end) > 0) break;
    }
    FadeOutVolumeMusic();
    StopMusic();
    ChangeVolumeCD(MasterVolume * CDVolume / 127);
    ChangeVolumeStream(MasterVolume * JingleVolume / 127);
}

void ShowLogo(int entry, int seconds) {
    char path[256];
    ResPath(path, "screen.hqr");
    if (entry == 2) {
        if (!LoadPicture(path, entry)) return;
        ClearLog(ImageStaging[0]);
    } else {
        ClearLog(0);
        if (!LoadPicture(path, entry)) return;
    }
    CopyCentred();
    if (!LoadPalette(path, entry + 1, PalettePcx)) return;
    WaitNoInput();
    PtrPal = PalettePcx;
    BoxStaticFullflip();
    FadeToPal(PalettePcx);

    ManageTime();
    const u32 end = TimerRefHR + (u32)seconds * 1000u;
    while (MyKey == 0 && !LeftClickWithMenuMouse() && TimerRefHR <= end && !Console_SkipModals()) WaitStep();
    FadeToBlack(PalettePcx);
}

void DistribLogo() {
    if (!distribShowSplash) return;
    int entry;
    switch (DistribVersion) {
        case 1:
        case 2: entry = 72; break;   // veltrane, veltrane_sud
        case 3: entry = 74; break;   // qo
        case 4:
        case 5: entry = 76; break;   // lumeta, lumeta_asia
        default: return;
    }
    ShowLogo(entry, 2);
}

namespace {
constexpr int kSplashEntry = 60;   // "screen.hqr": the start-up picture, shown in the game palette

void ClearShownScreen() {
    ClearColor = 0;
    BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
    BoxUpdate();
}
}  // namespace

void Boot_ShowSplash(int automated) {
    if (!automated) {
        char path[256];
        DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr");
        if (Image_LoadCentered(path, Log, kSplashEntry)) {
            BoxStaticFullflip();
            FadeToPal(PtrPalNormal);
        } else {
            Log_Warn("Splash     %s entry %d could not be shown", path, kSplashEntry);
        }
    }
    // The music table and CD volume are set while the splash shows.
    Music_ResetAtBoot();
    if (!automated) FadeToBlack(PtrPalNormal);
}

void Boot_ShowLogos(int automated) {
    if (!automated) {
        DistribLogo();
        ClearShownScreen();
        // Listing the saves names the autosave as the player's: the name the
        // configuration gave back, and a save named on the command line, stay.
        char name[sizeof PlayerName], path[sizeof GamePathname];
        memcpy(name, PlayerName, sizeof name);
        memcpy(path, GamePathname, sizeof path);
        const int first = IsFirstGameLaunched();
        memcpy(PlayerName, name, sizeof name);
        memcpy(GamePathname, path, sizeof path);
        if (first) return;
        BrellinLogo();
    }
    ClearShownScreen();
}
