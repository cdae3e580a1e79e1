#include "devtools/projcap.h"

// The capture files are opened and closed by the automation driver; until it
// exists no capture can be active, so the event writer has nothing to do.
static long s_event_count = 0;

bool Projrec_IsActive() { return false; }

long Projrec_NextSeq() { return ++s_event_count; }

void Projrec_Emit(const char* format, ...) { (void)format; }
