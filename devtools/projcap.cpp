// Projection capture files and their FNV-1a 64 digest.
#include "devtools/projcap.h"
#include "devtools/control_run.h"
#include "platform/newfile.h"
#include "render/projcapture.h"
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

// Writes projection event lines to a capture file, folds them into a digest for a hash file, or
// does both from the same formatted text. A static initializer puts the active test, the counter
// and the line writer into the 3D code's hook table, which is how events get here. Both outputs
// share one count and one digest, and Projrec_EndCapture writes the hash file before it resets
// them.
FILE* s_fp_full;
FILE* s_fp_hash;
long s_event_count;
u64 s_hash = kFnv64Offset;

FILE* open_for(const char* path, const char* failFmt, const char* notArmed) {
    if (!path || !*path) {
        fputs(notArmed, stderr);
        return nullptr;
    }
    // A pipe at the path is opened without waiting for its reader: with none
    // the run goes on without the capture, and an automated run fails.
    FILE* f = NewFile_OpenAsNamed(path, true);
    // errno is read straight after the failed open, before another call can change it.
    if (!f && errno == ENXIO) {
        static char why[320];
        fprintf(stderr, "[projrec] no reader at the pipe %s\n", path);
        fputs(notArmed, stderr);
        if (!why[0]) snprintf(why, sizeof why, "control: no reader at the pipe %s; no projection capture", path);
        Control_NoteFailure(why);
    } else if (!f) {
        fprintf(stderr, failFmt, path);
        fputs(notArmed, stderr);
    }
    return f;
}

}  // namespace

bool Projrec_IsActive() { return s_fp_full || s_fp_hash; }

// The cast gives the same number whether long has 32 or 64 bits.
long Projrec_NextSeq() { return (long)(s32)++s_event_count; }

u64 Projrec_Hash() { return s_hash; }

void Projrec_Emit(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Projrec_EmitV(format, ap);
    va_end(ap);
}

void Projrec_EmitV(const char* format, va_list args) {
    if (!Projrec_IsActive()) return;
    char line[256];
    int n = vsnprintf(line, sizeof line, format, args);
    if (n < 0) return;
    // vsnprintf returns the uncut length: a line of 300 characters counts as its first 255, for
    // the file and the digest alike.
    size_t len = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
    if (s_fp_full) fwrite(line, 1, len, s_fp_full);
    // Each byte is XORed in before the multiplication. It must be unsigned, or a negative char
    // would flip the upper bits of the digest too.
    if (s_fp_hash)
        for (size_t i = 0; i < len; i++) s_hash = (s_hash ^ (u8)line[i]) * kFnv64Prime;
}

void Projrec_BeginCapture(const char* path) {
    if (s_fp_full) fclose(s_fp_full);
    s_fp_full = open_for(path, "[projrec] failed to open %s for writing\n",
                         "[control] --capture-projection: capture not armed\n");
    if (!s_fp_full) return;
    // With a hash capture already open, a reset would lose the events its digest has taken in.
    if (!s_fp_hash) s_event_count = 0, s_hash = kFnv64Offset;
    // The header goes straight to the file and stays out of the digest.
    fputs("# projrec v1\n", s_fp_full);
}

void Projrec_BeginHashCapture(const char* path) {
    if (s_fp_hash) fclose(s_fp_hash);
    s_fp_hash = open_for(path, "[projrec] failed to open %s for hash writing\n",
                         "[control] --projection-hash: hash capture not armed\n");
    if (s_fp_hash && !s_fp_full) s_event_count = 0, s_hash = kFnv64Offset;
}

void Projrec_EndCapture() {
    if (s_fp_hash) {
        fprintf(s_fp_hash, "# projrec-hash v1\nSCENE events=%ld fnv1a=%016llx\n", (long)(s32)s_event_count,
                (unsigned long long)s_hash);
        // fclose flushes what is still buffered, so a full disk may show only here.
        if (fclose(s_fp_hash) != 0) fputs("[projrec] writing the hash file failed\n", stderr);
        s_fp_hash = nullptr;
    }
    if (s_fp_full) {
        if (fclose(s_fp_full) != 0) fputs("[projrec] writing the capture file failed\n", stderr);
        s_fp_full = nullptr;
    }
    if (s_event_count > 0)
        fprintf(stderr, "[projrec] captured %ld events (fnv1a=%016llx)\n", (long)(s32)s_event_count,
                (unsigned long long)s_hash);
    s_event_count = 0;
    s_hash = kFnv64Offset;
}

// The 3D code reports its projections through its capture seam.
namespace {
const bool s_projHooked = (g_projCaptureHooks = {Projrec_IsActive, Projrec_NextSeq, Projrec_EmitV}, true);
}  // namespace
