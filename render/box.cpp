/*
 * Keeps track of which rectangles of the work screen Log have changed, copies just those to Phys
 * and presents the result. Drawing code queues static or moving boxes; BoxBlit merges both into
 * pBoxOptList, copies them and presents, then BoxCleanMoving restores the moving areas of Log from
 * Screen and queues them again, so the next blit wipes the old images. The lists share one fixed
 * pool of nodes, and NewBox merges rectangles to stay within it. BoxInit has to build the pool and
 * set the box clip before boxes can be recorded.
 */
#include "render/box.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include "platform/input_links.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/bytes.h"
#include "render/clip.h"
#include "render/services.h"
#include "render/sprite.h"

// Static boxes are copied once. Moving boxes are copied and then restored from Screen. pBoxOptList
// holds the merged rectangles for the next blit.
T_BOX* pBoxStaticList = nullptr;
T_BOX* pBoxMovingList = nullptr;
T_BOX* pBoxOptList = nullptr;
T_BOX* pBoxFree = nullptr;
// Start of the single allocation that holds the nodes. Nodes go back to pBoxFree one by one, but
// memory is released just through this pointer.
T_BOX* pBoxMalloc = nullptr;

// Grid for the left and right edges; rows are not rounded. With these values a span from 13 to 21
// becomes 8 to 24.
int BoxMask = -8, BoxAlign = 7;
int BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax;
// One-shot request: BoxPhysClear clears the area outside the box clip once and resets it.
int BoxCleanClip;

namespace {
// The event pump and the input poll repaint the screen through the boxes.
void CleanClipNext() { BoxCleanClip = 1; }
// The comma expression installs the hooks during static initialisation; the bool exists to give it
// a place to run.
const bool s_inputHooked = (g_inputLinks.boxStaticAdd = BoxStaticAdd, g_inputLinks.boxCleanClip = CleanClipNext,
                            g_inputLinks.boxUpdate = BoxUpdate, true);
}  // namespace
u64 ClearColor = 0;
void (*BoxOneBlit)(T_BOX* box) = DefaultBoxOneBlit;
void (*BoxOneClean)(T_BOX* box) = DefaultBoxOneClean;
// Set when DefaultBoxOneBlit copies pixels and cleared by PresentFrame; BoxBlit does not present
// without it.
u8 frameDirty;
// While a caller holds this above zero, BoxBlit still copies into Phys but skips the present, and
// the changed rectangles add up until a later one.
int screenLockCount;
u8 framePalette[768];

const u8* MouseSpriteGraphic = BinGphMouse;
int MouseSpriteGraphicNum;
// Log pixels under the pointer, stored as packed rows of the clipped width. The room equals 48 x
// 48 pixels.
u8 BufferSprite[2304];

// Rectangles of Phys written since its last present, so the present converts
// only those; unknown writes (a replaced blit, the clear outside the box clip,
// too many rectangles) make it convert the whole frame.
constexpr int kChangedMax = 64;
static PresentRect s_changed[kChangedMax];
static int s_changedCount = 0;
static bool s_changedAll = true;

// Right and bottom are exclusive. Once the whole frame is marked, further rectangles add nothing
// until PresentFrame resets the state.
static void NoteChanged(int left, int top, int right, int bottom) {
    if (s_changedAll) return;
    if (s_changedCount == kChangedMax) {
        s_changedAll = true;
        return;
    }
    s_changed[s_changedCount++] = {(u32)left, (u32)top, (u32)(right - left), (u32)(bottom - top)};
}

static void (*s_presentBegin)();
static void (*s_presentEnd)();
static PresentOverlayFn s_prePresent;
static PresentOverlayFn s_overlayPrePresent;

// The arrow: 10 x 15, hot spot one pixel inside its top-left corner; outline
// colour 16, body colour 255.
const u8 BinGphMouse[kBinGphMouseSize] = {
    0x04, 0x00, 0x00, 0x00, 0x0A, 0x0F, 0xFF, 0xFF, 0x02, 0x82, 0x10, 0x06, 0x04, 0x80, 0x10, 0x81, 0xFF, 0x80,
    0x10, 0x05, 0x04, 0x80, 0x10, 0x82, 0xFF, 0x80, 0x10, 0x04, 0x04, 0x80, 0x10, 0x83, 0xFF, 0x80, 0x10, 0x03,
    0x04, 0x80, 0x10, 0x84, 0xFF, 0x80, 0x10, 0x02, 0x04, 0x80, 0x10, 0x85, 0xFF, 0x80, 0x10, 0x01, 0x04, 0x80,
    0x10, 0x86, 0xFF, 0x80, 0x10, 0x00, 0x03, 0x80, 0x10, 0x87, 0xFF, 0x80, 0x10, 0x03, 0x80, 0x10, 0x87, 0xFF,
    0x80, 0x10, 0x04, 0x80, 0x10, 0x85, 0xFF, 0x81, 0x10, 0x00, 0x06, 0x80, 0x10, 0x81, 0xFF, 0x80, 0x10, 0x82,
    0xFF, 0x80, 0x10, 0x01, 0x05, 0x00, 0x82, 0x10, 0x83, 0xFF, 0x80, 0x10, 0x00, 0x05, 0x03, 0x80, 0x10, 0x82,
    0xFF, 0x80, 0x10, 0x00, 0x05, 0x03, 0x80, 0x10, 0x82, 0xFF, 0x80, 0x10, 0x00, 0x03, 0x04, 0x82, 0x10, 0x01,
};

// ---- lists -------------------------------------------------------------------

static void FreeNode(T_BOX* n) {
    n->Next = pBoxFree;
    pBoxFree = n;
}

// Detaches the node without returning it to the pool; the caller does that. Walking the links
// themselves makes the head an ordinary case.
static void Unlink(T_BOX** list, T_BOX* n) {
    for (T_BOX** pp = list; *pp; pp = &(*pp)->Next)
        if (*pp == n) {
            *pp = n->Next;
            return;
        }
}

static void FreeList(T_BOX** list) {
    while (*list) {
        T_BOX* n = *list;
        *list = n->Next;
        FreeNode(n);
    }
}

// Takes a free node for the rectangle and inserts it before the first node
// whose Top is at least its own.
static void Insert(T_BOX** list, int left, int top, int right, int bottom) {
    // The caller must have checked that pBoxFree is not null.
    T_BOX* n = pBoxFree;
    pBoxFree = n->Next;
    n->Left = (s16)left;
    n->Top = (s16)top;
    n->Right = (s16)right;
    n->Bottom = (s16)bottom;
    T_BOX** pp = list;
    while (*pp && (*pp)->Top < top) pp = &(*pp)->Next;
    n->Next = *pp;
    *pp = n;
}

// Reduces a list to its first node holding the bounding rectangle of all.
static void Collapse(T_BOX** list) {
    T_BOX* first = *list;
    if (!first) return;
    while (first->Next) {
        T_BOX* n = first->Next;
        first->Left = (s16)imin(first->Left, n->Left);
        first->Top = (s16)imin(first->Top, n->Top);
        first->Right = (s16)imax(first->Right, n->Right);
        first->Bottom = (s16)imax(first->Bottom, n->Bottom);
        first->Next = n->Next;
        FreeNode(n);
    }
}

// Adds a rectangle with exclusive right and bottom edges, merging it with boxes already listed.
// The loop repeats with a larger rectangle after a merge, and as a merge removes one node from the
// list, it comes to an end.
void NewBox(T_BOX** list, int left, int top, int right, int bottom) {
    left &= BoxMask;
    right = (right + BoxAlign) & BoxMask;
    int area = (right - left) * (bottom - top);
    for (;;) {
        T_BOX* cand = nullptr;
        int candArea = INT_MAX;
        bool rescan = false;
        for (T_BOX* n = *list; n; n = n->Next) {
            // Already covered, so there is nothing to add.
            if (left >= n->Left && top >= n->Top && right <= n->Right && bottom <= n->Bottom) return;
            int ul = imin(left, n->Left), ut = imin(top, n->Top);
            int ur = imax(right, n->Right), ub = imax(bottom, n->Bottom);
            int uarea = (ur - ul) * (ub - ut);
            int narea = (n->Right - n->Left) * (n->Bottom - n->Top);
            // Merges when one copy of the union costs no more pixels than two separate copies. Two
            // 8 x 10 boxes side by side give 160 against 160 and merge; with a gap of 8 columns
            // the union is 240 and they stay apart.
            if (uarea <= area + narea) {
                Unlink(list, n);
                FreeNode(n);
                left = ul, top = ut, right = ur, bottom = ub, area = uarea;
                // The grown rectangle may now cover or suit boxes already passed, so the scan
                // starts over.
                rescan = true;
                break;
            }
            // Remembers the box whose union is smallest, in case the pool is empty.
            if (uarea < candArea) {
                cand = n;
                candArea = uarea;
            }
        }
        if (rescan) continue;
        if (pBoxFree) {
            Insert(list, left, top, right, bottom);
            return;
        }
        if (cand) {
            // No node left: swallow the nearest box and look again.
            left = imin(left, cand->Left), top = imin(top, cand->Top);
            right = imax(right, cand->Right), bottom = imax(bottom, cand->Bottom);
            area = candArea;
            Unlink(list, cand);
            FreeNode(cand);
            continue;
        }
        // Reached when the pool is empty and this list holds no box, so the other lists have the
        // nodes. Reducing them to one bounding box apiece gives nodes back at the price of copying
        // more pixels.
        Collapse(&pBoxMovingList);
        Collapse(&pBoxStaticList);
        Collapse(&pBoxOptList);
        if (pBoxFree) Insert(list, left, top, right, bottom);
        return;
    }
}

// Clamps inclusive corners to the work screen; false when nothing is left.
static bool ClampToScreen(int& x0, int& y0, int& x1, int& y1) {
    x0 = imax(x0, 0);
    y0 = imax(y0, 0);
    // Inclusive corners become exclusive here: on a 640-wide screen, 0 to 639 turns into 0 to 640.
    x1 = imin(x1 + 1, (int)ModeDesiredX);
    y1 = imin(y1 + 1, (int)ModeDesiredY);
    return x0 < x1 && y0 < y1;
}

void BoxStaticAdd(int x0, int y0, int x1, int y1) {
    if (ClampToScreen(x0, y0, x1, y1)) NewBox(&pBoxStaticList, x0, y0, x1, y1);
}

void BoxMovingAdd(int x0, int y0, int x1, int y1) {
    if (ClampToScreen(x0, y0, x1, y1)) NewBox(&pBoxMovingList, x0, y0, x1, y1);
}

// Uses the same column rounding as NewBox, so the cleared area matches the box that gets copied.
// Rounding can pass the screen edge, so right is cut again: width 100 rounds to 104 and returns to
// 100.
bool BoxClsArea(int x0, int y0, int x1, int y1, int* left, int* top, int* right, int* bottom) {
    if (!ClampToScreen(x0, y0, x1, y1)) return false;
    *left = x0 & BoxMask;
    *right = imin((x1 + BoxAlign) & BoxMask, (int)ModeDesiredX);
    *top = y0;
    *bottom = y1;
    return *left < *right;
}

// Clears the part of the area within rows from up to, but not including, to. The columns don't
// depend on that range, so strips of one area line up.
void BoxClsRows(int x0, int y0, int x1, int y1, int from, int to) {
    int l, t, r, b;
    if (!BoxClsArea(x0, y0, x1, y1, &l, &t, &r, &b)) return;
    for (int y = imax(t, from); y < imin(b, to); y++) memset(Log + TabOffLine[y] + l, (u8)ClearColor, (size_t)(r - l));
}

void BoxCls(int x0, int y0, int x1, int y1) {
    BoxClsRows(x0, y0, x1, y1, 0, (int)ModeDesiredY);
    BoxStaticAdd(x0, y0, x1, y1);
}

void BoxReset() {
    FreeList(&pBoxMovingList);
    FreeList(&pBoxStaticList);
    FreeList(&pBoxOptList);
}

// The lists must be emptied before the free, since their nodes live inside the allocation. A
// repeated call finds empty lists and a null pointer and changes nothing.
void BoxClear() {
    BoxReset();
    free(pBoxMalloc);
    pBoxMalloc = nullptr;
    pBoxFree = nullptr;
}

// ---- copies ------------------------------------------------------------------

void DefaultBoxOneBlit(T_BOX* box) {
    // The clipped edges are written back into the node, so the box itself shrinks.
    box->Left = (s16)imax(box->Left, BoxClipXMin);
    box->Top = (s16)imax(box->Top, BoxClipYMin);
    box->Right = (s16)imin(box->Right, BoxClipXMax);
    box->Bottom = (s16)imin(box->Bottom, BoxClipYMax);
    // Never past either buffer, whatever the box clip says.
    int r = imin(box->Right, (int)imin((int)ModeResX, (int)ModeDesiredX));
    int b = imin(box->Bottom, (int)imin((int)ModeResY, (int)ModeDesiredY));
    if (box->Left >= r || box->Top >= b) return;
    frameDirty = 1;
    NoteChanged(box->Left, box->Top, r, b);
    size_t w = (size_t)(r - box->Left);
    // The two buffers have separate line tables, because their row lengths can differ.
    for (int y = box->Top; y < b; y++) memcpy(Phys + TabOffPhysLine[y] + box->Left, Log + TabOffLine[y] + box->Left, w);
}

// Puts the background from Screen back into Log. Phys keeps showing the old image until the area
// is blitted again.
void DefaultBoxOneClean(T_BOX* box) {
    if (box->Left >= box->Right) return;
    size_t w = (size_t)(box->Right - box->Left);
    for (int y = box->Top; y < box->Bottom; y++)
        memcpy(Log + TabOffLine[y] + box->Left, Screen + TabOffLine[y] + box->Left, w);
}

static void BoxPhysClear() {
    if (!BoxCleanClip) return;
    BoxCleanClip = 0;
    if (!Phys) return;
    // These writes bypass NoteChanged, so the next present has to convert the whole frame.
    s_changedAll = true;
    int W = (int)ModeResX, H = (int)ModeResY;
    u8 c = (u8)ClearColor;
    int top = imin(imax(BoxClipYMin, 0), H), bottom = imin(imax(BoxClipYMax, top), H);
    // The side bands end on the column grid, rounded inward: with a grid of 8, a clip from 13 to
    // 629 keeps columns 16 to 623 and clears the rest of the row.
    int bandL = imin(imax((BoxClipXMin + BoxAlign) & BoxMask, 0), W);
    int bandR = imin(imax(BoxClipXMax & BoxMask, bandL), W);
    for (int y = 0; y < H; y++) {
        u8* row = Phys + TabOffPhysLine[y];
        if (y < top || y >= bottom) {
            memset(row, c, (size_t)W);
        } else {
            memset(row, c, (size_t)bandL);
            memset(row + bandR, c, (size_t)(W - bandR));
        }
    }
}

// ---- present -----------------------------------------------------------------

bool MouseSpriteShouldDraw() {
    if (!FlagMouse || s_showSpriteAfterFirstMotion || !MouseSpriteGraphic || s_pointerIsFinger) return false;
    u32 now = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
    // Unsigned subtraction gives the right elapsed time even when the tick counter has wrapped:
    // from 0xFFFFFFF0 to 0x10 is 32. The pointer disappears once kPointerHideMs have passed.
    return now - s_lastPointerActivityMs <= kPointerHideMs - 1;
}

// Runs the pre-present callback first, so the overlay callback draws on top of it. The size handed
// on is the mode's, not the one received.
void ApplyOverlays(u32* argb, u32 pitch, u32, u32, const u8* palette) {
    if (s_prePresent) s_prePresent(argb, pitch, ModeResX, ModeResY, palette);
    if (s_overlayPrePresent) s_overlayPrePresent(argb, pitch, ModeResX, ModeResY, palette);
}

static void PresentFrame() {
    if (s_presentBegin) s_presentBegin();
    memcpy(framePalette, paletteRgb, sizeof framePalette);
    PresentFrameDesc desc;
    desc.pixels = Phys;
    desc.width = ModeResX;
    desc.height = ModeResY;
    desc.pitch = ModeResX;
    desc.palette = framePalette;
    desc.overlay = (s_prePresent || s_overlayPrePresent) ? ApplyOverlays : nullptr;
    // A null list asks the presenter to convert the whole frame.
    desc.changed = s_changedAll ? nullptr : s_changed;
    desc.changedCount = s_changedAll ? 0 : (u32)s_changedCount;
    if (g_platform.Present) g_platform.Present(&desc);
    // Cleared after Present, because desc points straight at s_changed.
    s_changedCount = 0;
    s_changedAll = false;
    if (s_presentEnd) s_presentEnd();
    frameDirty = 0;
}

// Merges the pending boxes, draws the pointer into Log, copies and presents, then takes the
// pointer out again. Moving boxes stay listed for BoxCleanMoving.
void BoxBlit() {
    Timer_PresentStep();

    // Events are handled before the lists are merged, so boxes queued by that handling go out with
    // this blit.
    ManageEvents();

    for (T_BOX* b = pBoxMovingList; b; b = b->Next) NewBox(&pBoxOptList, b->Left, b->Top, b->Right, b->Bottom);
    while (pBoxStaticList) {
        T_BOX* b = pBoxStaticList;
        pBoxStaticList = b->Next;
        int l = b->Left, t = b->Top, r = b->Right, bt = b->Bottom;
        // The node is released before NewBox runs, so the pool has at least this one to offer. Its
        // edges were copied out first because the node may be reused at once.
        FreeNode(b);
        NewBox(&pBoxOptList, l, t, r, bt);
    }

    // The pointer goes into Log just for this present.
    bool pointer = false;
    int pl = 0, pt = 0, pr = 0, pb = 0;
    int clip[4];
    if (MouseSpriteShouldDraw()) {
        const u8* e = Bank_Entry(MouseSpriteGraphic, MouseSpriteGraphicNum);
        // A pointer whose rectangle could not be saved is not drawn.
        if (e && (e[0] + 1) * (e[1] + 1) <= (int)sizeof BufferSprite) {
            pl = imax(MouseX + (s8)e[2], 0);
            pt = imax(MouseY + (s8)e[3], 0);
            pr = imin(MouseX + (s8)e[2] + e[0] + 1, (int)ModeDesiredX);
            pb = imin(MouseY + (s8)e[3] + e[1] + 1, (int)ModeDesiredY);
            pointer = pl < pr && pt < pb;
        }
        if (pointer) {
            int w = pr - pl;
            // Must come before AffGraph, or the saved pixels would contain the pointer.
            for (int y = pt; y < pb; y++) memcpy(BufferSprite + (y - pt) * w, Log + TabOffLine[y] + pl, (size_t)w);
            clip[0] = ClipXMin, clip[1] = ClipYMin, clip[2] = ClipXMax, clip[3] = ClipYMax;
            // Opens the clip window to the whole work screen, so a window left by other drawing
            // does not cut the pointer.
            ClipXMin = 0, ClipYMin = 0, ClipXMax = (int)ModeDesiredX - 1, ClipYMax = (int)ModeDesiredY - 1;
            AffGraph(MouseSpriteGraphicNum, MouseX, MouseY, MouseSpriteGraphic);
            NewBox(&pBoxOptList, pl, pt, pr, pb);
        }
    }

    screenLockCount++;
    // A replaced blit does not report its rectangles through NoteChanged, so their list can't be
    // relied on.
    if (BoxOneBlit != DefaultBoxOneBlit) s_changedAll = true;
    for (T_BOX* b = pBoxOptList; b; b = b->Next) BoxOneBlit(b);
    FreeList(&pBoxOptList);
    BoxPhysClear();
    if (screenLockCount > 0) screenLockCount--;

    if (screenLockCount == 0 && frameDirty) PresentFrame();

    if (pointer) {
        int w = pr - pl;
        for (int y = pt; y < pb; y++) memcpy(Log + TabOffLine[y] + pl, BufferSprite + (y - pt) * w, (size_t)w);
        ClipXMin = clip[0], ClipYMin = clip[1], ClipXMax = clip[2], ClipYMax = clip[3];
        // Phys still shows the pointer here; queuing its rectangle makes the next blit erase it.
        NewBox(&pBoxStaticList, pl, pt, pr, pb);
    }
}

void BoxCleanMoving() {
    // Boxes still waiting in pBoxOptList have not been blitted; overwriting the list head below
    // would lose them and their nodes.
    if (pBoxOptList) return;
    for (T_BOX* b = pBoxMovingList; b; b = b->Next) BoxOneClean(b);
    // Hands over the whole list without copying nodes. The next blit then covers the old positions
    // as well as the new ones.
    pBoxOptList = pBoxMovingList;
    pBoxMovingList = nullptr;
}

// The blit has to come first: cleaning earlier would remove moving images from Log before they
// were shown.
void BoxUpdate() {
    BoxBlit();
    BoxCleanMoving();
}

void BoxStaticFullflip() {
    // One box over the clip area replaces the pending ones, moving boxes included.
    BoxReset();
    int l = imax(BoxClipXMin, 0), t = imax(BoxClipYMin, 0);
    int r = imin(BoxClipXMax, (int)ModeDesiredX), b = imin(BoxClipYMax, (int)ModeDesiredY);
    if (l < r && t < b) NewBox(&pBoxStaticList, l, t, r, b);
    BoxUpdate();
}

// begin runs before the frame description is built, end after the present; either may be null.
void SetPresentTimingCallbacks(void (*begin)(), void (*end)()) {
    s_presentBegin = begin;
    s_presentEnd = end;
}
void SetPrePresentCallback(PresentOverlayFn fn) { s_prePresent = fn; }
void SetOverlayPrePresentCallback(PresentOverlayFn fn) { s_overlayPrePresent = fn; }

// ---- start-up ----------------------------------------------------------------

void BoxInit() {
    u8 sig1 = (u8)(ProcessorSignature >> 8), sig2 = (u8)(ProcessorSignature >> 16);
    bool wide = (sig1 & 0x40) && (sig1 & 0x0F) > 4 && ((sig2 & 0x0F) == 1 || (ProcessorFeatureFlags[2] & 0x80));
    // Chooses a column grid of 8 or 4. It must be settled before the box clip below, which is
    // rounded with it.
    BoxMask = wide ? -8 : -4;
    BoxAlign = wide ? 7 : 3;

    BoxOneBlit = DefaultBoxOneBlit;
    BoxOneClean = DefaultBoxOneClean;

    if (ModeDesiredX && ModeDesiredY) {
        BoxClipXMin = 0;
        BoxClipYMin = 0;
        // Rounded up, so it can pass the screen: a width of 642 gives 648 on the wide grid and 644
        // on the other. DefaultBoxOneBlit limits the copy to both buffers.
        BoxClipXMax = ((int)ModeDesiredX + BoxAlign) & BoxMask;
        BoxClipYMax = (int)ModeDesiredY;
        BoxCleanClip = 1;
    }

    // Releases the pool of an earlier call, so start-up can be repeated.
    BoxClear();
    s_changedCount = 0;
    s_changedAll = true;
    pBoxMalloc = (T_BOX*)calloc(kBoxPoolSize, sizeof(T_BOX));
    if (pBoxMalloc) {
        // Pushing from the last node down leaves node 0 at the head, so nodes are handed out in
        // array order. If the allocation failed, the free list stays empty and NewBox records
        // nothing.
        for (int i = kBoxPoolSize - 1; i >= 0; i--) FreeNode(&pBoxMalloc[i]);
        static bool s_registered = false;
        // Registers the clean-up once however often start-up runs; a failed registration is tried
        // again next time.
        if (!s_registered) s_registered = atexit(BoxClear) == 0;
    }

    // BoxCls takes inclusive corners, hence the -1. It needs the grid, clip and pool set above,
    // and BoxUpdate then shows the cleared screen.
    if (Log) BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
    BoxUpdate();
    MemoClipWindow();
}
