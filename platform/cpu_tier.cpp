/*
 * Finds the widest instruction-set tier the CPU can run, caps it by ZARN_CPU and keeps the tier in
 * force in one function-local static. The probe result is cached on its own, and it bounds both
 * the environment cap and later calls to CpuTier_Set. Readers go through Tier(), so the first
 * query settles the environment cap and a later set replaces it. The processor's name is built
 * separately from cpuid, once, for the log.
 */
#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/log.h"

u32 ProcessorSignature = 0x00000400;
u8 ProcessorFeatureFlags[4];

namespace {

CpuTier Detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // The AVX-512 tier runs AVX2 kernels too (the conversion and landscape
    // texels without byte permutes): it needs all that the AVX2 tier needs.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
    // One missing feature drops the whole tier: a CPU with F and BW but no VL gets Avx2.
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return CpuTier::Avx512;
    if (avx2) return CpuTier::Avx2;
#endif
    return CpuTier::Baseline;
}

// The cap ZARN_CPU asks for (none: the CPU's best). s_badCap keeps an unknown value for the log.
const char* s_badCap = nullptr;

// Names must match exactly, case included. A cap can only lower the tier: avx512 on an AVX2
// machine gives Avx2.
CpuTier FromEnvironment(CpuTier best) {
    const char* cap = std::getenv("ZARN_CPU");
    if (!cap || !*cap) return best;
    for (CpuTier t : {CpuTier::Baseline, CpuTier::Avx2, CpuTier::Avx512})
        if (std::strcmp(cap, CpuTier_Name(t)) == 0) return t < best ? t : best;
    s_badCap = cap;
    return best;
}

// Returns a reference so that CpuTier_Set can overwrite the value. Even when that is the first
// call, the environment is read before the overwrite.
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

bool CpuTier_BytePermutes() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool s_vbmi = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi"));
    // Only the CPU feature is cached; the tier is compared on each call, so CpuTier_Set takes
    // effect here too.
    return s_vbmi && Tier() >= CpuTier::Avx512;
#else
    return false;
#endif
}

namespace {

std::string DescribeProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return "unknown x86 processor";
    char vendor[13] = {};
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX; the 13th byte stays zero as terminator.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    unsigned family = 0, model = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // Signature 0x00A00F11 has base family 15 and extended family 10, so family 25; base model
        // 1 and extended model 0 give model 1.
        family = (a >> 8) & 0xF;
        model = (a >> 4) & 0xF;
        // The extended fields count only from family 15 (and model also for 6).
        if (family == 15) family += (a >> 20) & 0xFF;
        if (family == 6 || family >= 15) model |= ((a >> 16) & 0xF) << 4;
    }
    std::string brand;
    unsigned top = 0;
    __get_cpuid(0x80000000, &top, &b, &c, &d);
    if (top >= 0x80000004) {
        char text[49] = {};
        for (unsigned leaf = 0; leaf < 3; leaf++) {
            unsigned r[4] = {};
            __get_cpuid(0x80000002 + leaf, &r[0], &r[1], &r[2], &r[3]);
            std::memcpy(text + 16 * leaf, r, 16);
        }
        brand = text;
        // The string comes padded with spaces on some models.
        brand.erase(0, brand.find_first_not_of(' '));
        // For an all-blank name the first erase empties the string and npos + 1 wraps to 0, so
        // this one does nothing.
        brand.erase(brand.find_last_not_of(' ') + 1);
    }
    if (brand.empty()) brand = "unnamed processor";
    char family_text[64];
    std::snprintf(family_text, sizeof family_text, " (%s family %u model %u)", vendor, family, model);
    return brand + family_text;
#else
    return "non-x86 processor";
#endif
}

}  // namespace

const char* CpuTier_Processor() {
    static const std::string s_text = DescribeProcessor();
    return s_text.c_str();
}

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
    // Must come before the s_badCap test: the first query is what reads ZARN_CPU and sets it.
    const CpuTier now = CpuTier_Current();
    if (s_badCap) Log_Warn("CPU        ZARN_CPU=%s unknown (baseline, avx2 or avx512)", s_badCap);
    if (now == CpuTier_Supported()) Log_Info("CPU        %s kernels on %s", CpuTier_Name(now), CpuTier_Processor());
    else Log_Info("CPU        %s kernels on %s (capped by ZARN_CPU; the CPU has %s)", CpuTier_Name(now),
                  CpuTier_Processor(), CpuTier_Name(CpuTier_Supported()));
}
