#pragma once
// Projection capture: the projection routines report each projection as one
// text line so that two runs can be compared projection by projection.
// The capture files and the running digest are kept by the automation; until a
// capture is open nothing is recorded and every call here is cheap.

// True while a capture file or a capture hash is open.
bool Projrec_IsActive();

// Advances the capture's event counter and returns the new value (the "seq"
// field of the next event line; the first event of a capture is 1).
long Projrec_NextSeq();

// Formats one event line (at most 255 bytes are kept) and hands it to the open
// capture file and digest. Does nothing while no capture is active.
void Projrec_Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
