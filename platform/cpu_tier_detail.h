#pragma once
// What the CPU tier switch knows besides the tier: the optional features
// that choose among kernel forms within a tier, and the processor's name.
#include "platform/cpu_tier.h"

// Whether the AVX-512 byte permutes (VBMI) run at the tier in force: the
// kernels that look bytes up in registers use them, and an AVX-512 CPU
// without them takes those kernels' AVX2 forms.
bool CpuTier_BytePermutes();
// The processor, for logs and benchmark figures: its model string and
// family, e.g. "AMD EPYC 7B13 (AuthenticAMD family 25 model 1)".
const char* CpuTier_Processor();
