#pragma once
// Dirty rectangles of the work screen and the per-frame present.
// Drawing goes into Log; callers queue what they changed as boxes (right and
// bottom exclusive); BoxBlit merges them, copies them into Phys, draws the
// pointer and hands Phys with a copy of the palette to the platform's Present.
// Nodes come from one block of kBoxPoolSize made by BoxInit.
#include "platform/platform.h"
#include "platform/types.h"

struct T_BOX {
    s16 Left, Top, Right, Bottom;  // Right and Bottom exclusive
    T_BOX* Next;
};

constexpr int kBoxPoolSize = 363;

extern T_BOX* pBoxStaticList;  // to present once
extern T_BOX* pBoxMovingList;  // moving things: presented, then cleaned back from Screen
extern T_BOX* pBoxOptList;     // merged list of the present; then last frame's moving boxes
extern T_BOX* pBoxFree;
extern T_BOX* pBoxMalloc;  // the node block

extern int BoxMask, BoxAlign;                                   // -8, 7 or -4, 3
extern int BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax;  // max exclusive
extern int BoxCleanClip;                                        // next BoxBlit clears Phys outside the box clip
extern u64 ClearColor;                                          // the clear index in every byte
extern void (*BoxOneBlit)(T_BOX* box);
extern void (*BoxOneClean)(T_BOX* box);
extern u8 frameDirty;
extern int screenLockCount;
extern u8 framePalette[768];

// Pointer.
extern u8 FlagMouse;
extern u8 s_showSpriteAfterFirstMotion;
extern const u8* MouseSpriteGraphic;
extern int MouseSpriteGraphicNum;
extern u8 BufferSprite[2304];
extern const u8 BinGphMouse[];
constexpr u32 kBinGphMouseSize = 126;
constexpr u32 kPointerHideMs = 3000;

void BoxInit();
void NewBox(T_BOX** list, int left, int top, int right, int bottom);
void BoxStaticAdd(int x0, int y0, int x1, int y1);  // corners inclusive
void BoxMovingAdd(int x0, int y0, int x1, int y1);
void BoxCls(int x0, int y0, int x1, int y1);
// The rows from..to-1 of what BoxCls clears, without adding the box.
void BoxClsRows(int x0, int y0, int x1, int y1, int from, int to);
// The area BoxCls(x0, y0, x1, y1) clears: columns [left, right) and rows
// [top, bottom) of the screen. False when it clears nothing.
bool BoxClsArea(int x0, int y0, int x1, int y1, int* left, int* top, int* right, int* bottom);
void BoxBlit();
void BoxUpdate();
// The second half of BoxUpdate: unless a hook queued on the optimised list,
// the moving boxes are restored from Screen and kept to be presented once more.
void BoxCleanMoving();
void BoxStaticFullflip();
void BoxReset();
void BoxClear();
void DefaultBoxOneBlit(T_BOX* box);
void DefaultBoxOneClean(T_BOX* box);
bool MouseSpriteShouldDraw();
void ApplyOverlays(u32* argb, u32 pitch, u32 width, u32 height, const u8* palette);
void SetPresentTimingCallbacks(void (*begin)(), void (*end)());
void SetPrePresentCallback(PresentOverlayFn fn);
void SetOverlayPrePresentCallback(PresentOverlayFn fn);
