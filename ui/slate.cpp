// The slate: the hero's notebook, one collected page at a time on a picture
// of a slate; left and right leaf through the pages, each turn a page edge
// sweeping across with a shaded curl.
#include <algorithm>

#include "data/directories.h"
#include "data/files.h"
#include "data/memory.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "world/frame.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/palette.h"
#include "ui/screen_kit.h"
#include "ui/ui.h"
#include "devtools/devtools.h"

namespace {

constexpr int kEmptySlateEntry = 6;
constexpr u32 kLeaveActions = 0x780;   // actions 7 to 10
constexpr u32 kKeyEscape = 41;
constexpr u32 kTurnMs = 2000;
constexpr int kArrowW = 50, kArrowH = 29;
constexpr u8 kCurlEdgeColour = 48;
// How much the curl darkens each of its 48 columns, from its left end.
constexpr u8 kCurlShade[48] = {12, 12, 11, 10, 10, 9, 8, 8, 7, 6, 5, 5, 4, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0,
                               0,  0,  0,  0,  0,  0, 0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 9, 10, 11, 12};

// Offset that centres the 640 x 480 layout on the render size: at 800 x 600 SX0() is 80 and SY0()
// is 60, so Left() is 158. Right() and Bottom() belong to the slate, which is why the boxes queued
// below add 1 to them.
int SX0() { return ((int)ModeDesiredX - 640) / 2; }
int SY0() { return ((int)ModeDesiredY - 480) / 2; }
int Left() { return SX0() + 78; }
int Right() { return SX0() + 557; }
int Top() { return SY0() + 61; }
int Bottom() { return SY0() + 421; }
int LeftArrowX() { return SX0() + 78; }
int RightArrowX() { return SX0() + 495; }
int ArrowY() { return SY0() + 436; }

void ScreenPath(char* path) { DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr"); }

void LoadPicture(int entry, u8* dst) {
    char path[256];
    ScreenPath(path);
    if (!Image_LoadCentered(path, dst, entry)) TheEndCheckFile(path);
}

// The page shown now, or -1 when there is none to show.
int CurrentPage() {
    const int count = std::min<int>(NbArdoise, 5);
    if (CurrentArdoise >= count) return -1;
    // Through s8 a stored byte of 0xFF reads as -1, so it is refused here and never becomes a
    // picture entry.
    const int p = (s8)ListArdoise[CurrentArdoise];
    if (p < 0) {
        Log_Warn("[slate] page %d of the list is %d", CurrentArdoise, p);
        return -1;
    }
    return p;
}

// -1 when no page is held; no index is below that, so the right arrow stays hidden and a right
// turn is refused.
int LastIndex() { return std::min<int>(NbArdoise, 5) - 1; }

void CopySlate(const u8* src, u8* dst) { CopyBlock(Left(), Top(), Right(), Bottom(), src, Left(), Top(), dst); }

// One column of the curl: source column sx of Screen darkened, or the edge line.
void CurlColumn(int x, int sx, bool inside, int shade) {
    if (x < ClipXMin || x > ClipXMax) return;
    if (!inside) {
        for (int y = std::max(Top(), ClipYMin); y <= std::min(Bottom(), ClipYMax); y++) Log[TabOffLine[y] + x] = kCurlEdgeColour;
        return;
    }
    // Screen is read by source column, which the clip test on x does not cover.
    if (sx < 0 || sx >= (int)ModeDesiredX) return;
    const int y0 = std::max(Top(), ClipYMin), y1 = std::min(Bottom(), ClipYMax);
    if (shade == 0) {
        for (int y = y0; y <= y1; y++) Log[TabOffLine[y] + x] = Screen[TabOffLine[y] + sx];
        return;
    }
    // Darker by shade steps within each colour's ramp of 16.
    for (int y = y0; y <= y1; y++) {
        // The high four bits pick the ramp and stay; the low four drop by shade and stop at 0, so
        // a dark pixel cannot slip into the next ramp. 0x35 with shade 3 gives 0x32, with shade 7
        // gives 0x30.
        const u8 c = Screen[TabOffLine[y] + sx];
        const int lo = c & 15;
        Log[TabOffLine[y] + x] = (u8)((c & 0xF0) | std::max(0, lo - shade));
    }
}

void Present(int x0, int x1) {
    BoxStaticAdd(std::max(x0, Left()), Top(), std::min(x1, Right() + 1), Bottom() + 1);
    BoxBlit();
}

// Draws the forward turn with the edge at e (the previous edge at prev).
void DrawForward(int e, int prev) {
    // The curl is up to 48 columns ending at e, showing Screen mirrored about its left end u. With
    // Left() 78 and e 300, u is 253, column 253 shows itself and column 300 shows column 206.
    // Columns whose mirror falls left of the slate get the edge colour.
    const int u = std::max(e - 47, Left());
    for (int x = u; x <= e; x++) {
        const int k = x - u, sx = u - k;
        // Near the left side the curl is cut short, and the shade index skips the part cut off:
        // with Left() 78 and e 100, u is 78 and the shades start at index 25.
        CurlColumn(x, sx, sx >= Left(), kCurlShade[std::clamp(k + (u - (e - 47)), 0, 47)]);
    }
    // Columns the edge has passed since the last draw take the new slate, which also wipes the
    // previous curl.
    if (e + 1 <= prev) CopyBlock(e + 1, Top(), prev, Bottom(), Screen, e + 1, Top(), Log);
    Present(u, prev + 1);
}

void DrawBackward(int e, int prev) {
    // Mirror image of DrawForward: the fold is at the right end of the curl. With e 300, end is
    // 347 and column 300 shows column 394.
    const int end = std::min(e + 47, Right());
    for (int x = e; x <= end; x++) {
        const int k = x - e, sx = 2 * end - e - k;
        CurlColumn(x, sx, sx <= Right(), kCurlShade[std::clamp(k + (e + 47 - end), 0, 47)]);
    }
    if (prev <= e - 1) CopyBlock(prev, Top(), e - 1, Bottom(), Screen, prev, Top(), Log);
    Present(prev, end + 1);
}

// Drops the direction bits already read and marks them suppressed, so the press being handled is
// not taken for another turn.
void SuppressDirections() {
    s_suppressed |= 15;
    s_input &= ~15u;
}

}  // namespace

void DrawArdoiseArrows() {
    const int y = ArrowY();
    for (int side = 0; side < 2; side++) {
        const int x = side ? RightArrowX() : LeftArrowX();
        const bool show = side ? (int)CurrentArdoise < LastIndex() : CurrentArdoise > 0;
        // The background comes back first, because an arrow may have to vanish at either end of
        // the list or replace its pressed picture.
        CopyBlock(x, y, x + kArrowW, y + kArrowH, BufSpeak, x, y, Log);
        if (show) DrawSpriteEntry(side ? 165 : 164, x, y);
        BoxStaticAdd(x, y, x + kArrowW + 1, y + kArrowH + 1);
    }
    BoxBlit();
}

// Expects CurrentArdoise to name the new page already and BufSpeak to hold the empty slate that
// GereArdoise put there. The new slate is composed in Log and kept in Screen, from which the sweep
// then reveals it column by column.
void ChangeArdoise(int back) {
    const int page = CurrentPage();
    CopySlate(BufSpeak, Log);
    if (page >= 0) {
        LoadPicture(2 * page, Screen);
        CopyBlockIncrust(Left(), Top(), Right(), Bottom(), Screen, Left(), Top(), Log);
    }
    // Screen was only scratch space for the page picture until here. FastCopy takes the
    // destination first, unlike CopySlate, which takes the source first.
    FastCopy(Screen, Log, ModeDesiredX * ModeDesiredY);
    CopySlate(BufSpeak, Log);

    MemoClip();
    SetClip(Left(), Top(), Right(), Bottom());
    // The arrow key that asked for this turn does not count as a key during it.
    WaitNoKey = 1;
    MyKey = 0;
    // The clock is read after the picture has loaded, so loading time does not shorten the turn.
    ManageTime();
    u32 start = TimerRefHR;
    // After a key the rest of the way runs in a few milliseconds from here.
    int from = back ? SX0() + 31 : SX0() + 604, span = back ? 479 : 526;
    u32 duration = kTurnMs;
    bool hurried = false;
    int prev = back ? Left() : Right();
    for (;;) {
        ManageTime();
        MyGetInput();
        const u32 t = TimerRefHR - start;
        // Not capped at span, so the edge keeps its speed past duration until a test below ends
        // the loop. Backward it covers 479 pixels in 2000 ms but must pass 556 from 31, which
        // takes about 2.2 s.
        const int moved = (int)((s64)span * t / duration);
        int e = back ? from + moved : from - moved;
        if (!hurried && (Input || MyKey)) {
            GetInput(Input);
            WaitNoKey = 1;
            MyKey = 0;
            hurried = true;
            const bool lastStretch = back ? e > SX0() + 510 : e < SX0() + 125;
            // The distance left to the far side: forward from e 400 with SX0() 0 it is 322, which
            // ends exactly on Left(). The motion restarts from e with this span and a duration of
            // 5 or 10 ms.
            span = back ? SX0() + 510 - e + 47 : e - (SX0() + 125) + 47;
            span = std::max(span, 1);
            duration = lastStretch ? 5 : 10;
            from = e;
            start = TimerRefHR;
        }
        if (back) {
            if (e > SX0() + 556) break;
            // A backward turn starts 47 pixels left of the slate, so for about the first 200 ms
            // the edge rests on Left() and nothing is drawn.
            e = std::max(e, Left());
            if (e != prev) DrawBackward(e, prev), prev = e;
            else Timer_FixedDtPump();
        } else {
            if (e <= Left()) break;
            if (e != prev) DrawForward(e, prev), prev = e;
            else Timer_FixedDtPump();
        }
    }
    // The rest of the new slate.
    CopySlate(Screen, Log);
    RestoreClip();
    BoxStaticAdd(Left(), Top(), Right() + 1, Bottom() + 1);
    BoxBlit();
}

void GereArdoise() {
    GetInput(0xFFFFFFFF);
    SuppressDirections();
    WaitNoKey = 1;
    MyKey = 0;

    LoadPicture(kEmptySlateEntry, Log);
    // Keeps the empty slate for the whole visit: page turns and arrow redraws both take their
    // background from BufSpeak.
    FastCopy(BufSpeak, Log, ModeDesiredX * ModeDesiredY);
    const int page = CurrentPage();
    if (page >= 0) {
        // Pictures and their palettes alternate in the archive, so page 10 is entry 20.
        LoadPicture(2 * page, Screen);
        CopyBlockIncrust(Left(), Top(), Right(), Bottom(), Screen, Left(), Top(), Log);
    }
    if (PtrPal) FadeToBlackAndSamples(PtrPal);
    if (CurrentArdoise > 0) DrawSpriteEntry(164, LeftArrowX(), ArrowY());
    if ((int)CurrentArdoise < LastIndex()) DrawSpriteEntry(165, RightArrowX(), ArrowY());
    // Flipped while the palette is still black, so the finished slate appears only through the
    // fade that follows.
    BoxStaticFullflip();
    if (PtrPalNormal) FadeToPal(PtrPalNormal);
    BoxReset();

    for (;;) {
        if ((Input & kLeaveActions) || Key == kKeyEscape || Console_SkipModals()) {
            // Waits for a held direction to be released, so it does not carry over to whatever
            // reads input next.
            if (s_held & 15) WaitNoInput();
            BoxReset();
            if (PtrPalNormal) FadeToBlack(PtrPalNormal);
            FlagFade = 1;
            return;
        }
        const u32 passStart = TimerRefHR;
        ManageTime();
        MyGetInput();
        // Left wins when both are held, and the limits here keep CurrentArdoise inside the list.
        const bool left = (s_input & 4) && CurrentArdoise > 0;
        const bool right = !left && (s_input & 8) && (int)CurrentArdoise < LastIndex();
        if (left || right) {
            const int x = left ? LeftArrowX() : RightArrowX();
            DrawSpriteEntry(left ? 166 : 167, x, ArrowY());
            BoxStaticAdd(x, ArrowY(), x + 52, ArrowY() + 31);
            BoxBlit();
            // Keeps the pressed arrow up until 200 ms after the pass began.
            while (TimerRefHR - passStart < 200) {
                Timer_FixedDtPump();
                ManageTime();
            }
            GetInput(Input);
            // Must change before the two calls below, as both read it: one to choose the arrows,
            // the other to choose the page.
            CurrentArdoise = (u8)(CurrentArdoise + (left ? -1 : 1));
            SuppressDirections();
            DrawArdoiseArrows();
            ChangeArdoise(left ? 1 : 0);
        }
        BoxBlit();
    }
}
