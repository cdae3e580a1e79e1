#pragma once
// Services of other modules that the 2D library calls: the game clock and its
// virtual step, the event pump and the pointer state it keeps, archive loading,
// the sprite cache, the spare screens, the one-colour line drawer and the
// processor description read by the box set-up. Their owners define them;
// render/pending_links.cpp holds weak stand-ins so the library links alone.
#include "platform/types.h"

// Game clock and the automation's virtual clock.
extern u32 TimerRefHR;
extern u32 TimerSystemHR;
extern int FixedDtActive, FixedDtTicking, FixedDtSkipPresent, FixedDtOverlayPresent;
extern u32 FixedDtNow, FixedDt;
void ManageTime();
void SaveTimer();
void RestoreTimer();
void FixedDtStep();
void Timer_FixedDtPump();

// Event pump and the pointer state it keeps.
void ManageEvents();
extern int MouseX, MouseY;
extern u8 s_pointerIsFinger;
extern u32 s_lastPointerActivityMs;

// Archives: the two-step loader and the sprite cache.
struct T_HQR_HEADER;
extern T_HQR_HEADER* HQRPtrSprite;
extern s32 HQF_File;   // archive left open by HQF_Init, 0 when none
u32 HQF_Init(const char* path, int index);
u32 HQF_LoadClose(void* dst);
void* HQR_Get(T_HQR_HEADER* cache, int index, u32* size);

// Regions of the main buffer.
extern u8* ScreenAux;
extern u8* ImageStaging;

// One-colour line on Log, clipped.
void Line_Entry(int x0, int y0, int x1, int y1, int colour);

// Processor description recorded at engine initialisation.
extern u32 ProcessorSignature;
extern u8 ProcessorFeatureFlags[4];
