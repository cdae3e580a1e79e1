/*
 * Scales or mixes palettes into paletteRgb and presents the whole screen after each change. The
 * timed fades share one loop that turns elapsed milliseconds into a level from 0 to 200, and
 * FlagBlackPal remembers whether a fade ended in black so that a second fade out is skipped.
 */
#include "render/palette.h"
#include <cstring>
#include "platform/screen.h"
#include "render/box.h"
#include "render/services.h"

int FlagBlackPal;
u8* PtrPalNormal;
u8* PtrPalBlack;
u8* PtrPalEclair;
u8* PtrPal;
u8 PalettePcx[768];

// Equal to the divisor 200 in the level formulas, so elapsed milliseconds serve directly as the
// level.
static constexpr int kFadeMs = 200;

// Assembled aside first so a source overlapping paletteRgb is read whole.
static void ShowPalette(const u8* pal) {
    static u8 s_tmp[768];
    memcpy(s_tmp, pal, sizeof s_tmp);
    memcpy(paletteRgb, s_tmp, sizeof s_tmp);
}

static void PresentWholeScreen() {
    if (ModeDesiredX && ModeDesiredY) NewBox(&pBoxStaticList, 0, 0, (int)ModeDesiredX, (int)ModeDesiredY);
    BoxBlit();
}

void FadePal(const u8* palette, int level) {
    u8 out[768];
    for (int i = 0; i < 768; i++) out[i] = (u8)(palette[i] * level / 200);
    ShowPalette(out);
    PresentWholeScreen();
}

static void CrossFade(const u8* from, const u8* to, int level) {
    u8 out[768];
    // The difference is a signed int, so falling components work: 200 to 100 at level 50 gives
    // 175.
    for (int i = 0; i < 768; i++) out[i] = (u8)(from[i] + (to[i] - from[i]) * level / 200);
    ShowPalette(out);
    PresentWholeScreen();
}

// The common loop: each step's level comes from the milliseconds since the start.
template <class Step>
static void TimedFade(Step step) {
    SaveTimer();
    u32 start = TimerSystemHR;
    for (;;) {
        Timer_FixedDtPump();
        ManageTime();
        // The signed difference turns a clock set back into a negative value, which the callers
        // clamp.
        s64 elapsed = (s32)(TimerSystemHR - start);
        // The step draws before reporting the end, so the final level is shown even when samples
        // are far apart.
        if (step(elapsed)) break;
    }
    RestoreTimer();
}

void FadeToBlack(const u8* palette) {
    if (FlagBlackPal) return;
    TimedFade([&](s64 elapsed) {
        s64 level = kFadeMs - elapsed;
        FadePal(palette, level > 0 ? (level < kFadeMs ? (int)level : kFadeMs) : 0);
        return level <= 0;
    });
    FlagBlackPal = 1;
}

void FadeToBlack() { FadeToBlack(PalettePcx); }

void FadeToPal(const u8* palette) {
    TimedFade([&](s64 elapsed) {
        FadePal(palette, elapsed < kFadeMs ? (elapsed > 0 ? (int)elapsed : 0) : kFadeMs);
        return elapsed >= kFadeMs;
    });
    FlagBlackPal = 0;
}

void FadePalToPal(const u8* from, const u8* to) {
    TimedFade([&](s64 elapsed) {
        CrossFade(from, to, elapsed < kFadeMs ? (elapsed > 0 ? (int)elapsed : 0) : kFadeMs);
        return elapsed >= kFadeMs;
    });
}

void SetBlackPal() {
    memset(paletteRgb, 0, 768);
    FlagBlackPal = 1;
}
