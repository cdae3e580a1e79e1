#pragma once
// Projection capture: the projection routines report each projection as one
// text line so that two runs can be compared projection by projection. The
// lines go to a capture file, or are folded into a 64-bit FNV-1a digest that a
// hash file receives when the capture ends, or both. Until a capture is open
// nothing is recorded and every call here is cheap.
#include <cstdarg>
#include "platform/types.h"

constexpr u64 kFnv64Offset = 0xcbf29ce484222325ull;
constexpr u64 kFnv64Prime = 0x100000001b3ull;

// True while a capture file or a capture hash is open.
bool Projrec_IsActive();

// Advances the capture's event counter and returns the new value (the "seq"
// field of the next event line; the first event of a capture is 1).
long Projrec_NextSeq();

// Formats one event line (at most 255 bytes are kept) and hands it to the open
// capture file and digest. Does nothing while no capture is active.
void Projrec_Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Projrec_EmitV(const char* format, va_list args);

// Open the capture file ("# projrec v1" header, then one line per event) and
// the hash file (written when the capture ends). Whichever opens first starts
// the count and the digest afresh. A path that is empty or cannot be created
// leaves that half of the capture off, with a message on standard error.
void Projrec_BeginCapture(const char* path);
void Projrec_BeginHashCapture(const char* path);
// Writes the hash file's two lines, closes both files and reports the number
// of events on standard error when there were any.
void Projrec_EndCapture();

// The digest of the events so far (the offset basis while idle).
u64 Projrec_Hash();
