/*
 * Passes projection reports to the hooks in g_projCaptureHooks; a null hook means inactive,
 * sequence number 0 or a line silently dropped.
 */
#include "render/projcapture.h"

ProjCaptureHooks g_projCaptureHooks;

bool ProjCapture_Active() { return g_projCaptureHooks.isActive && g_projCaptureHooks.isActive(); }

long ProjCapture_NextSeq() { return g_projCaptureHooks.nextSeq ? g_projCaptureHooks.nextSeq() : 0; }

void ProjCapture_Emit(const char* format, ...) {
    if (!g_projCaptureHooks.emit) return;
    va_list ap;
    va_start(ap, format);
    g_projCaptureHooks.emit(format, ap);
    va_end(ap);
}
