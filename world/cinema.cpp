// Cinema mode: black bars slide in to 40 rows at the top and bottom of the
// picture, or out again, over a short time. The top of the clip window is the
// bar height, so the scene is drawn between the bars.
#include "world/camera.h"
#include "world/world.h"
#include "game/game.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include <algorithm>

// Slides the bars by time: SetCinemaMode records the present height, the start time and a
// duration, and the drawing calls of FixeCinemaMode work out the new height, narrow the clip
// window and paint the bars. ClipWindowYMin is the state both share, being the current bar height.
// A call without draw repaints at the present height and does not advance the slide.
u8 CinemaMode, PrevCinemaMode;
s32 TimerCinema, DebCycleCinema, DureeCycleCinema = 500, LastYCinema;

namespace {

constexpr s32 kBars = 40;

s32 SlideHeight(s32 target) {
    const s32 e = (s32)(TimerRefHR - (u32)TimerCinema);
    s64 h;
    // The division is reached only for e between 0 and DureeCycleCinema, so a zero duration cannot
    // get there. From 0 to 40 over 500, e = 125 gives 10.
    if (e <= 0) h = DebCycleCinema;
    else if (e >= DureeCycleCinema) h = target;
    else h = DebCycleCinema + (s64)(target - DebCycleCinema) * e / DureeCycleCinema;
    return (s32)std::max<s64>(h, 0);
}

// The clip window between bars of height y.
void ClipBetweenBars(s32 y) {
    const s32 resX = (s32)ModeResX - 1, resY = (s32)ModeResY - 1;
    ClipWindowYMin = y;
    ClipWindowXMin = std::max(ClipWindowXMin, 0);
    ClipWindowXMax = std::min(ClipWindowXMax, resX);
    ClipWindowYMax = std::min((s32)ModeDesiredY - 1 - y, resY);
    ClipXMin = std::max(ClipXMin, ClipWindowXMin);
    ClipYMin = std::max(ClipYMin, ClipWindowYMin);
    ClipXMax = std::min(ClipXMax, ClipWindowXMax);
    ClipYMax = std::min(ClipYMax, ClipWindowYMax);
}

void PaintBars(s32 y) {
    // The bars lie outside the clip window, so it is opened to the whole screen for the painting
    // and restored afterwards; the lower bar's start comes from the saved copy.
    MemoClipWindow();
    const s32 bottom = MemoClipWindowYMax;
    ClipWindowXMin = ClipWindowYMin = 0;
    ClipWindowXMax = (s32)ModeResX - 1;
    ClipWindowYMax = (s32)ModeResY - 1;
    ClipXMin = ClipYMin = 0;
    ClipXMax = ClipWindowXMax;
    ClipYMax = ClipWindowYMax;
    if (y > 0) Box(0, 0, (s32)ModeDesiredX - 1, y - 1, 0);
    if (bottom + 1 <= (s32)ModeDesiredY - 1) Box(0, bottom + 1, (s32)ModeDesiredX - 1, (s32)ModeDesiredY - 1, 0);
    RestoreClipWindow();
}

void QueueEdges() {
    const s32 w = (s32)ModeDesiredX, h = (s32)ModeDesiredY;
    NewBox(&pBoxStaticList, 0, 0, w, std::min(kBars, h));
    NewBox(&pBoxStaticList, 0, std::max(h - 41, 0), w, h);
}

}  // namespace

void SetCinemaMode(u8 mode) {
    if (mode == CinemaMode) return;
    const s32 c = ClipWindowYMin;
    s32 duration;
    if (mode == 0) {
        FirstTime = 1;
        // The duration follows the distance still to go, which keeps the speed about the same when
        // a slide is turned back midway: leaving at height 13 takes 167, entering from there 333.
        duration = c <= 0 ? 1 : c >= 39 ? 500 : c * 499 / 39 + 1;
    } else {
        duration = c >= 39 ? 1 : c <= 0 ? 500 : (39 - c) * 499 / 39 + 1;
        ListVarGame[249] = 0;
    }
    DureeCycleCinema = duration;
    DebCycleCinema = LastYCinema = c;
    TimerCinema = (s32)TimerRefHR;
    CinemaMode = mode;
}

void FixeCinemaMode(s32 draw) {
    if (CinemaMode) PrevCinemaMode = CinemaMode;
    if (CinemaMode) {
        if (ClipWindowYMin < kBars) {
            s32 y = ClipWindowYMin;
            if (draw) {
                y = SlideHeight(kBars);
                ClipBetweenBars(y);
            }
            if (y < 1) return;
            PaintBars(y);
            if (draw) {
                const s32 h = (s32)ModeDesiredY;
                NewBox(&pBoxStaticList, 0, 0, (s32)ModeDesiredX, std::min(y, h));
                NewBox(&pBoxStaticList, 0, std::max(ClipWindowYMax + 1, 0), (s32)ModeDesiredX, h);
            }
        } else if (!draw) {
            PaintBars(ClipWindowYMin);
        }
        return;
    }
    // PrevCinemaMode marks the first call after the mode ended; the slide is timed afresh from
    // here, and clearing the mark stops later calls from restarting it.
    if (PrevCinemaMode && ClipWindowYMin > 0) {
        TimerCinema = (s32)TimerRefHR;
        DureeCycleCinema = ClipWindowYMin < 39 ? ClipWindowYMin * 499 / 39 + 1 : 500;
        DebCycleCinema = ClipWindowYMin;
        PrevCinemaMode = 0;
    }
    if (ClipWindowYMin > 0) {
        LastYCinema = ClipWindowYMin;
        s32 y = ClipWindowYMin;
        if (draw) {
            y = SlideHeight(0);
            ClipBetweenBars(y);
        }
        if (y != 0) PaintBars(y);
        if (draw) QueueEdges();
        return;
    }
    PrevCinemaMode = 0;
    // On the first call at height zero LastYCinema still holds the last height above it, which
    // lets the edges be queued once; making the two equal below ends that.
    if (LastYCinema == ClipWindowYMin) return;
    // The bars are gone: the rows they covered are shown once more, and
    // then no longer copied and queued every frame.
    if (draw) {
        MemoClipWindow();
        UnsetClipWindow();
        QueueEdges();
        RestoreClipWindow();
    }
    LastYCinema = ClipWindowYMin;
}

bool CinemaBarsMove() {
    return CinemaMode ? ClipWindowYMin < kBars : ClipWindowYMin > 0;
}
