// Exact square roots and distances, ground-plane angles and the timed movers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/timer.h"
#include "render/mover.h"

namespace {

TEST(Sqrt, MatchesFloorSqrtlOnARandomSample) {
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 200000; i++) {
        const int bits = 1 + static_cast<int>(rng() % 60);  // below 2^60 sqrtl is exact enough
        const u64 n = rng() >> (64 - bits);
        const u32 want = static_cast<u32>(std::floor(std::sqrt(static_cast<long double>(n))));
        ASSERT_EQ(Sqr64Exact(n), want) << n;
        if (n <= 0xFFFFFFFFu) {
            ASSERT_EQ(sqr32_asm_exact(static_cast<u32>(n)), want) << n;
        }
    }
}

TEST(Sqrt, ExactAtTheBoundaries) {
    // Around every power of two and the largest squares, by integer checks.
    for (u64 k : {1ull, 2ull, 3ull, 46340ull, 46341ull, 65535ull, 65536ull, 1ull << 30, (1ull << 32) - 1}) {
        const u64 sq = k * k;
        EXPECT_EQ(Sqr64Exact(sq), k);
        EXPECT_EQ(Sqr64Exact(sq - 1), k - 1);
        EXPECT_EQ(Sqr64Exact(sq + 2 * k), k);
    }
    EXPECT_EQ(sqr32_asm_exact(0xFFFFFFFFu), 65535u);
    EXPECT_EQ(sqr32_asm_exact(0), 0u);
    EXPECT_EQ(Sqr64Exact(~0ull), 0xFFFFFFFFu);
    for (u32 n = 0; n < 100000; n++) {
        const u32 r = sqr32_asm_exact(n);
        ASSERT_TRUE(u64(r) * r <= n && u64(r + 1) * (r + 1) > n) << n;
    }
}

TEST(Distance, Table) {
    EXPECT_EQ(Distance2D(0, 0, 3, 4), 5);
    EXPECT_EQ(Distance2D(0, 0, 1, 1), 1);
    EXPECT_EQ(Distance2D(7, 7, 7, 7), 0);
    EXPECT_EQ(Distance3D(5, 6, 7, 5, 6, 7), 0);
    EXPECT_EQ(Distance3D(0, 0, 0, 1, 2, 2), 3);
    // Squares above 2^31 and sums above 2^32 are measured exactly.
    EXPECT_EQ(Distance2D(0, 0, 46341, 46341), 65536);  // the sum is above 2^32
    EXPECT_EQ(Distance2D(-100000, 0, 200000, 400000), 500000);
    EXPECT_EQ(Distance3D(0, 0, 0, 1000000, 1000000, 1000000), 1732050);
}

TEST(GetAngleVector2D, Table) {
    struct Case {
        int dx, dz, angle;
    };
    const Case cases[] = {
        {1, 1, 512},    {1, 0, 1024},   {0, -5, 2048},    {-1, 0, 3072},    {-1, 1, 3584},
        {0, 0, 0},      {0, 7, 0},      {1, -1, 1536},    {-1, -1, 2560},   {1000, 1, 1023},
        {1, 1000, 1},   {-1000, 1, 3073}, {5, 1000, 3},   {100, 173, 342},  {-100000, -173205, 2389},
    };
    for (const Case& c : cases) EXPECT_EQ(GetAngleVector2D(c.dx, c.dz), c.angle) << c.dx << "," << c.dz;
    // Every direction of the circle comes back within one unit.
    for (int a = 0; a < 4096; a += 7) {
        const double t = 2 * 3.14159265358979323846 * a / 4096;
        const int dx = static_cast<int>(std::lround(100000 * std::sin(t))),
                  dz = static_cast<int>(std::lround(100000 * std::cos(t)));
        const int got = GetAngleVector2D(dx, dz);
        const int diff = ((got - a) % 4096 + 4096 + 2048) % 4096 - 2048;
        EXPECT_LE(std::abs(diff), 1) << a;
    }
}

struct MoverTest : ::testing::Test {
    u32 saved = TimerRefHR;
    void TearDown() override { TimerRefHR = saved; }
};

TEST_F(MoverTest, DeltaMoveSequences) {
    TimerRefHR = 1000;
    T_BOUND_ANGLE_MOVE m{1, 0, 1000, 0, 0};
    TimerRefHR = 1999;
    EXPECT_EQ(GetDeltaMove(&m), 0);
    EXPECT_EQ(m.Acc, 999);
    TimerRefHR = 2000;
    EXPECT_EQ(GetDeltaMove(&m), 1);
    EXPECT_EQ(m.Acc, 0);
    EXPECT_EQ(m.TimeRef, 2000);

    T_BOUND_ANGLE_MOVE n{-3, 0, 2000, 0, 0};
    TimerRefHR = 2500;
    EXPECT_EQ(GetDeltaMove(&n), -1);
    EXPECT_EQ(n.Acc, -500);

    // Stopped and no time: nothing changes; stopped with time: TimeRef follows.
    T_BOUND_ANGLE_MOVE s{0, 400, 2500, 0, 0};
    EXPECT_EQ(GetDeltaMove(&s), 0);
    TimerRefHR = 2600;
    EXPECT_EQ(GetDeltaMove(&s), 0);
    EXPECT_EQ(s.TimeRef, 2600);
    EXPECT_EQ(s.Acc, 400);

    // Fast movers: several units per call, the clock wrapping through 0.
    TimerRefHR = 0xFFFFFFF0u;
    T_BOUND_ANGLE_MOVE f{2500, 500, static_cast<s32>(0xFFFFFFF0u), 0, 0};
    TimerRefHR = 0x10;
    EXPECT_EQ(GetDeltaMove(&f), 80);  // 32 ms * 2.5 + 0.5
    EXPECT_EQ(f.Acc, 500);
}

TEST_F(MoverTest, BoundedMoverTurnsForwardThroughZeroAndStops) {
    TimerRefHR = 0;
    T_BOUND_ANGLE_MOVE m{1000, 0, 0, 4000, 100};  // one unit per ms
    std::vector<int> seen;
    for (u32 t = 10; t <= 400; t += 10) {
        TimerRefHR = t;
        seen.push_back(GetBoundAngleMove(&m));
    }
    EXPECT_EQ(seen[0], 4010);
    EXPECT_EQ(seen[9], 4);     // 4000 + 100 = 4100 -> 4
    EXPECT_EQ(seen[18], 94);
    EXPECT_EQ(seen[19], 100);  // reached: never past End
    EXPECT_EQ(m.Speed, 0);
    EXPECT_EQ(seen.back(), 100);

    // Negative speed from 100 to 4000 turns down through 0.
    TimerRefHR = 0;
    T_BOUND_ANGLE_MOVE b{-1000, 0, 0, 100, 4000};
    TimerRefHR = 150;
    EXPECT_EQ(GetBoundAngleMove(&b), 4046);
    TimerRefHR = 300;
    EXPECT_EQ(GetBoundAngleMove(&b), 4000);
    EXPECT_EQ(b.Speed, 0);

    // Less than a unit gained: Cur unchanged.
    T_BOUND_ANGLE_MOVE c{1, 0, 300, 7, 9};
    TimerRefHR = 301;
    EXPECT_EQ(GetBoundAngleMove(&c), 7);
    EXPECT_EQ(c.Acc, 1);
}

}  // namespace
