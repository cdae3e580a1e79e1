// The compressor: exact streams for hand-computed inputs, its boundaries, and
// round trips through the expander.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "data/hqr.h"
#include "data/lzss.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Noise(size_t n, u32 seed) {
    Bytes b(n);
    for (u8& v : b) v = (u8)((seed = seed * 1103515245u + 12345u) >> 16);
    return b;
}

// Compresses into a buffer of exactly size bytes followed by guard bytes;
// fails the test when anything past dst[size - 1] changes.
u32 CompressGuarded(const Bytes& in, Bytes* stream) {
    const size_t kGuard = 64;
    Bytes dst(in.size() + kGuard, 0xA5);
    u32 n = Compress_LZSS(in.data(), dst.data(), (u32)in.size());
    for (size_t i = in.size(); i < dst.size(); i++) EXPECT_EQ(dst[i], 0xA5) << "written at " << i;
    EXPECT_LE(n, in.size());
    if (stream) stream->assign(dst.begin(), dst.begin() + std::min<size_t>(n, in.size()));
    return n;
}

}  // namespace

TEST(CompressLZSS, ExactStreams) {
    struct Case {
        const char* name;
        Bytes input;
        u32 result;
        Bytes stream;   // the first result bytes of dst
    };
    const Case cases[] = {
        // A literal, then distance-1 tokens of 17, the last one shorter.
        {"run of 40", Bytes(40, 'A'), 8, {0x01, 'A', 0x0F, 0x00, 0x0F, 0x00, 0x03, 0x00}},
        {"run of 18", Bytes(18, 'A'), 4, {0x01, 'A', 0x0F, 0x00}},
        {"run of 3", Bytes(3, 'A'), 3, {}},
        {"run of 4: no byte saved", Bytes(4, 'A'), 4, {}},
        // A stream one byte shorter than its data that ends on a token is kept.
        {"run of 5: one byte saved", Bytes(5, 'A'), 4, {0x01, 'A', 0x02, 0x00}},
        // Eight items: the flag byte opened for a ninth is not counted.
        {"eight items", Bytes(1 + 7 * 17, 'A'), 16,
         {0x01, 'A', 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00}},
        {"nine items", Bytes(1 + 7 * 17 + 2, 'A'), 19,
         {0x01, 'A', 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00}},
        // Distance 3: literals a b c, then one token of length 9 (b0 = 0x27).
        {"period three", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, 6,
         {0x07, 'a', 'b', 'c', 0x27, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        u32 n = CompressGuarded(c.input, &stream);
        EXPECT_EQ(n, c.result);
        if (n < c.input.size()) {
            EXPECT_EQ(Bytes(stream.begin(), stream.begin() + n), Bytes(c.stream.begin(), c.stream.begin() + n));
        }
    }
}

TEST(CompressLZSS, SmallInputsAndDataThatDoesNotShrink) {
    struct Case {
        const char* name;
        Bytes input;
    };
    const Case cases[] = {
        {"empty", {}}, {"one byte", {7}}, {"two equal bytes", {7, 7}}, {"two bytes", {1, 2}},
        {"noise", Noise(1000, 1)}, {"noise of 4100", Noise(4100, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes dst(c.input.size() + 8, 0x5A);
        u32 n = Compress_LZSS(c.input.data(), dst.data(), (u32)c.input.size());
        EXPECT_EQ(n, c.input.size());
        if (c.input.size() < 2) {
            EXPECT_EQ(dst, Bytes(c.input.size() + 8, 0x5A)) << "nothing written";
        }
        for (size_t i = c.input.size(); i < dst.size(); i++) EXPECT_EQ(dst[i], 0x5A);
    }
}

TEST(CompressLZSS, RoundTripsThroughTheExpander) {
    std::vector<Bytes> inputs;
    std::string text;
    for (int i = 0; i < 400; i++) text += "item " + std::to_string(i % 37) + " of the list; ";
    inputs.emplace_back(text.begin(), text.end());
    inputs.push_back(Bytes(70000, 0));
    Bytes ramp;
    for (int i = 0; i < 20000; i++) ramp.push_back((u8)(i / 3));
    inputs.push_back(ramp);
    // Repeats just inside and just outside the window.
    for (size_t gap : {4078u, 4079u, 4080u, 4095u, 4096u, 4097u}) {
        Bytes b = Noise(gap, (u32)gap);
        Bytes head(b.begin(), b.begin() + 40);
        b.insert(b.end(), head.begin(), head.end());
        inputs.push_back(b);
    }
    // Mostly noise with compressible stretches: every stop rule gets its turn.
    for (u32 seed = 1; seed <= 200; seed++) {
        Bytes b = Noise(50 + seed % 97, seed);
        b.insert(b.end(), seed % 23, (u8)seed);
        Bytes more = Noise(seed % 31, seed + 1000);
        b.insert(b.end(), more.begin(), more.end());
        inputs.push_back(b);
    }
    for (const Bytes& in : inputs) {
        SCOPED_TRACE("input of " + std::to_string(in.size()) + " bytes");
        Bytes stream;
        u32 n = CompressGuarded(in, &stream);
        if (n == in.size()) continue;
        Bytes out(in.size());
        ASSERT_TRUE(ExpandLZ(out.data(), stream.data(), (u32)in.size(), n, 2));
        EXPECT_EQ(out, in);
    }
    EXPECT_LT(CompressGuarded(inputs[0], nullptr), inputs[0].size() / 2);
    EXPECT_LT(CompressGuarded(inputs[1], nullptr), 70000u / 7);
}

TEST(CompressLZSS, EqualInputsGiveEqualStreams) {
    Bytes a = Noise(3000, 9);
    a.insert(a.end(), a.begin(), a.begin() + 500);
    Bytes first, second;
    CompressGuarded(a, &first);
    CompressGuarded(Noise(5000, 3), nullptr);   // leaves other bytes in the window
    CompressGuarded(a, &second);
    EXPECT_EQ(first, second);
}
