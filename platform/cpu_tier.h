#pragma once
// Which instruction-set tier the wide kernels may use. The tier in force is
// the best the CPU has, capped by ZARN_CPU=baseline|avx2|avx512 (read once,
// at the first use). Each wide path asks CpuTier_Current() when it chooses
// its kernels, so tests and benchmarks can cap it at run time too.
#include "platform/types.h"

enum class CpuTier : u8 { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The best tier this CPU runs: AVX-512 needs F, BW and VL (VBMI only picks
// forms within it, cpu_tier_detail.h); AVX2 needs AVX2, FMA and BMI2.
CpuTier CpuTier_Supported();
// The tier the kernels use now.
CpuTier CpuTier_Current();
// Caps the tier at `tier` (never above what the CPU has); returns the tier now in force.
CpuTier CpuTier_Set(CpuTier tier);
// "baseline", "avx2" or "avx512".
const char* CpuTier_Name(CpuTier tier);
// Logs the tier in force and how it was chosen (start-up).
void CpuTier_Log();

// The processor description the engine's argument list prepares: read by the
// box set-up and the life scripts.
extern u32 ProcessorSignature;
extern u8 ProcessorFeatureFlags[4];
