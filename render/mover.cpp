#include "render/mover.h"

#include "platform/timer.h"
#include "render/math3d.h"

u32 Sqr64Exact(u64 n) {
    // Restoring square root: res holds the root found so far, shifted so that
    // each step decides one more bit; no intermediate value exceeds n.
    u64 rem = n, res = 0, bit = u64(1) << 62;
    while (bit > rem) bit >>= 2;
    while (bit != 0) {
        if (rem >= res + bit) {
            rem -= res + bit;
            res = (res >> 1) + bit;
        } else {
            res >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<u32>(res);
}

u32 sqr32_asm_exact(u32 n) { return Sqr64Exact(n); }

namespace {

inline s64 Diff(int a, int b) {
    // 32-bit difference, wrapping like the machine's subtraction.
    return static_cast<s32>(static_cast<u32>(b) - static_cast<u32>(a));
}

inline int RootOf(u64 sum) {
    if (sum == 0) return 0;
    if (sum < 4) return 1;
    if (sum <= 0xFFFFFFFFu) return static_cast<int>(sqr32_asm_exact(static_cast<u32>(sum)));
    return static_cast<int>(Sqr64Exact(sum));
}

inline u64 Sq(s64 d) { return static_cast<u64>(d * d); }

}  // namespace

int Distance2D(int x0, int z0, int x1, int z1) { return RootOf(Sq(Diff(x0, x1)) + Sq(Diff(z0, z1))); }

int Distance3D(int x0, int y0, int z0, int x1, int y1, int z1) {
    return RootOf(Sq(Diff(x0, x1)) + Sq(Diff(y0, y1)) + Sq(Diff(z0, z1)));
}

int GetAngleVector2D(int dx, int dz) {
    if (dx == 0) return dz < 0 ? 2048 : 0;
    if (dz == 0) return dx > 0 ? 1024 : 3072;

    const u64 ax = static_cast<u64>(dx < 0 ? -static_cast<s64>(dx) : dx);
    const u64 az = static_cast<u64>(dz < 0 ? -static_cast<s64>(dz) : dz);
    const bool xLarger = ax > az;
    const u64 s = xLarger ? az : ax, l = xLarger ? ax : az;
    const u64 r = ((s << 30) + l / 2) / l;  // tangent in 2.30, at most 2^30

    // First entry >= r, then the nearer of it and its predecessor.
    int lo = 0, hi = 512;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (TanTab[mid] < r) lo = mid + 1;
        else hi = mid;
    }
    int a = lo;
    if (a > 0 && r - TanTab[a - 1] <= TanTab[a] - r) a--;

    if (xLarger) a = 1024 - a;
    if (dz < 0) a = 2048 - a;
    if (dx < 0) a = (4096 - a) & 0xFFF;
    return a;
}

namespace {

// Steps 1 to 3 shared by both movers: false when the mover stands still.
bool Accumulate(T_BOUND_ANGLE_MOVE* m) {
    const u32 now = TimerRefHR;
    const u32 dt = now - static_cast<u32>(m->TimeRef);
    if (m->Speed == 0 && dt == 0) return false;
    m->Acc = static_cast<s32>(static_cast<u32>(m->Acc) + static_cast<u32>(m->Speed) * dt);
    m->TimeRef = static_cast<s32>(now);
    return true;
}

// Whole units in Acc, leaving the remainder (same sign); 0 inside +-999.
int TakeUnits(T_BOUND_ANGLE_MOVE* m) {
    if (m->Acc >= -999 && m->Acc <= 999) return 0;
    const int q = m->Acc / 1000;
    m->Acc %= 1000;
    return q;
}

}  // namespace

int GetDeltaMove(T_BOUND_ANGLE_MOVE* m) {
    if (!Accumulate(m)) return 0;
    return TakeUnits(m);
}

int GetBoundAngleMove(T_BOUND_ANGLE_MOVE* m) {
    if (!Accumulate(m)) return m->Cur;
    const int q = TakeUnits(m);
    if (q == 0) return m->Cur;

    int e = m->End;
    const int n = m->Cur + q;
    if (m->Speed > 0) {
        if (m->Cur > m->End) e = m->End + 4096;
        if (n < e) {
            m->Cur = n & 0xFFF;
        } else {
            m->Speed = 0;
            m->Cur = e & 0xFFF;
        }
    } else {
        if (m->Cur < m->End) e = m->End - 4096;
        if (n > e) {
            m->Cur = n & 0xFFF;
        } else {
            m->Speed = 0;
            m->Cur = e & 0xFFF;
        }
    }
    return m->Cur;
}
