#pragma once
// Screenshot writers: an 8-bit buffer read with the work screen's pitch
// (ModeDesiredX) and a 256-colour palette (768 bytes, 8-bit R, G, B).
#include "platform/types.h"

extern char NamePcxSave[256];  // path of the next SavePCX
extern u8 PcxHeader[128];

// 8-bit run-length PCX: header, rows (runs never cross a row), 0x0C, palette.
// Silent when the file cannot be created; a failed write is logged.
void SavePCX(const u8* buffer, u32 width, u32 height, const u8* palette);
// 24-bit PNG, replacing the file whole; logs "Screenshot saved: <path>" and
// returns true only when every write and the replacement succeeded.
bool SavePNG(const char* path, const u8* buffer, u32 width, u32 height, const u8* palette);

// The screenshot keys' "Saving Screen into <NamePcxSave>" line, the same in
// the game and on the holomap: one text row below the top edge, moved left for
// a long path so that it ends inside the screen, ink 15 on black. Drawn into
// the work screen with GraphPrintf (update as there). With NamePcxSave empty
// (the picture was refused) the line is kScreenshotRefusedLine.
void PrintScreenshotMessage(int update);
extern const char* const kScreenshotRefusedLine;

// Appends the run-length code of one row to out; returns the bytes written
// (at most 2 x width).
u32 Pcx_EncodeRow(const u8* row, u32 width, u8* out);
