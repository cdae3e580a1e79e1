#include "platform/cpu_tier.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/log.h"

u32 ProcessorSignature = 0x00000400;
u8 ProcessorFeatureFlags[4];

namespace {

CpuTier Detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return CpuTier::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2"))
        return CpuTier::Avx2;
#endif
    return CpuTier::Baseline;
}

// The cap ZARN_CPU asks for (none: the CPU's best). s_badCap keeps an unknown value for the log.
const char* s_badCap = nullptr;

CpuTier FromEnvironment(CpuTier best) {
    const char* cap = std::getenv("ZARN_CPU");
    if (!cap || !*cap) return best;
    for (CpuTier t : {CpuTier::Baseline, CpuTier::Avx2, CpuTier::Avx512})
        if (std::strcmp(cap, CpuTier_Name(t)) == 0) return t < best ? t : best;
    s_badCap = cap;
    return best;
}

CpuTier& Tier() {
    static CpuTier s_tier = FromEnvironment(CpuTier_Supported());
    return s_tier;
}

}  // namespace

CpuTier CpuTier_Supported() {
    static const CpuTier s_best = Detect();
    return s_best;
}

CpuTier CpuTier_Current() { return Tier(); }

CpuTier CpuTier_Set(CpuTier tier) {
    const CpuTier best = CpuTier_Supported();
    Tier() = tier < best ? tier : best;
    return Tier();
}

const char* CpuTier_Name(CpuTier tier) {
    switch (tier) {
    case CpuTier::Avx512: return "avx512";
    case CpuTier::Avx2: return "avx2";
    default: return "baseline";
    }
}

void CpuTier_Log() {
    const CpuTier now = CpuTier_Current();
    if (s_badCap) Log_Warn("CPU        ZARN_CPU=%s unknown (baseline, avx2 or avx512)", s_badCap);
    if (now == CpuTier_Supported()) Log_Info("CPU        %s kernels", CpuTier_Name(now));
    else Log_Info("CPU        %s kernels (capped by ZARN_CPU; the CPU has %s)", CpuTier_Name(now),
                  CpuTier_Name(CpuTier_Supported()));
}
