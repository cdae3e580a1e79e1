#pragma once
// The end-of-run handler. Start-up registers TheEndInfo with atexit once the
// engine is initialised; from then on every end reports its reason (End_Num,
// End_Error), may show an error box, and writes the owned configuration back.
// It never ends the run itself: whatever fails inside it is logged and skipped.
#include "platform/types.h"
#include <cstddef>

constexpr int kQuoteCount = 23;
extern const char* const QUOTES[kQuoteCount];

void TheEndInfo();

// The quotation shown at a normal end, for a calendar time in seconds.
const char* TheEndInfo_Quote(u32 seconds);
// The error box text for reasons 0, 1 and 3 (at most 511 characters), empty for
// any other reason.
void TheEndInfo_BoxText(char* out, size_t size, int reason, const char* text, const char* logPath);
