#pragma once
// The configuration buffer: one text of "key: value" lines held in a caller's
// buffer, optionally followed by read-only layers (the game data's copy under the
// user's file), with lookups and per-key rewrites of the loaded file.
//
// Syntax as read: any byte below 32 ends a line. A key line is optional spaces,
// the key, optional spaces, ':' or '=', then the value up to the line end or the
// first ';' (trailing blanks removed, at most 255 bytes). Keys match whole and
// ignoring ASCII case; the first occurrence in the buffer wins, so the user's
// file shadows every layer. Numbers are the value's first word: hexadecimal when
// it ends in 'H' or 'h', else decimal with atoi rules.
//
// Writes rewrite the loaded file (never a layer) with CR LF line ends, through an
// atomic replacement, or inside a batch through "<file>.saving", which replaces
// the file once at the end. Every write is checked; a failed write keeps the old
// file. A value holding a line-ending byte (any byte below 32) is refused.
// Main thread only; one current buffer for the whole program.
#include "platform/types.h"

extern char* OrgPtrDef;        // start of the current buffer; null when none
extern char* EndPtrDef;        // end of the text; followed by 0, ' ', 0
extern s32 BufferSize;         // capacity of the caller's buffer
extern char FileName[256];     // the loaded file, where writes go
extern bool LayersAttached;    // a read-only layer is appended: writes refused
extern char* LayerStart;       // start of the first layer; null when none
extern char DefString[256];    // value text of the last lookup
extern s32 LenDefString;
extern char* PtrEndIdent;      // just after the separator of the last key found
extern bool BatchActive, BatchDirty;
extern char BatchFinalPath[256];

// Loads path into buffer (capacity bytes). A missing or empty file gives an empty
// text and true. False, with no buffer current, for a null buffer or a file of
// capacity - 3 bytes or more.
bool DefFileBufferInit(const char* path, void* buffer, s32 capacity);
// The same for a buffer that only reads: a file too large for it is not
// refused but read up to its last line end that fits (*cut set, one warning),
// so the keys that fit are found and the rest are not.
bool DefFileBufferInitHead(const char* path, void* buffer, s32 capacity, bool* cut);
// Makes size bytes of text the configuration of path, as if read from it (a
// run that must not write the file before it exists); false when they do not fit.
bool DefFileBufferInitText(const char* path, const void* text, u32 size, void* buffer, s32 capacity);
// Appends a read-only layer; false when it cannot be added (buffer unchanged).
bool DefFileBufferAppendFile(const char* path);

bool ReadBufferString(const char* key);                  // value in DefString
bool DefFileBufferReadValue2(const char* key, s32* out); // false: missing or empty
int DefFileBufferKeyOrigin(const char* key);             // 0 missing, 1 file, 2 layer
bool DefFileBufferReadString(const char* key, char* out);            // out: 256 bytes
void DefFileBufferReadStringDefault(const char* key, char* out, const char* def);
s32 DefFileBufferReadValue(const char* key);                         // 0 when missing
s32 DefFileBufferReadValueDefault(const char* key, s32 def);         // def when missing or empty

// The number a value text stands for (first word; trailing H = hexadecimal).
s32 DefFileBufferParseNumber(const char* text);

// Sets key to value in the loaded file and reloads the buffer from it.
bool DefFileBufferWriteString(const char* key, const char* value);
void DefFileBufferBeginBatch();
// Replaces the file once with everything written since the begin; false when the
// replacement failed (the old file then stays whole).
bool DefFileBufferEndBatch();

struct DefFileBufferState {
    char* orgPtrDef;
    char* endPtrDef;
    s32 bufferSize;
    char fileName[256];
    bool layersAttached;
    char* layerStart;
};
void DefFileBufferSaveState(DefFileBufferState* out);
void DefFileBufferRestoreState(const DefFileBufferState* in);
