#pragma once
// The projection capture's seam: the 3D code reports each projection as one
// text line while a capture runs, so that two runs can be compared projection
// by projection. The developer tools connect it at start-up; while a hook is
// null nothing is reported.
#include <cstdarg>
#include "platform/types.h"

struct ProjCaptureHooks {
    bool (*isActive)();                              // a capture file or digest is open
    long (*nextSeq)();                               // the "seq" field of the next event line
    void (*emit)(const char* format, va_list args);  // one event line
};
extern ProjCaptureHooks g_projCaptureHooks;

bool ProjCapture_Active();
long ProjCapture_NextSeq();
// Hands one event line over to the capture.
void ProjCapture_Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
