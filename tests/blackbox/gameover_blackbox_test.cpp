// Game over with a sound that cannot be read: the sequence goes on without
// it, as every other sample that cannot be read is only logged, instead of
// ending the run as damaged game data.
#include <cstdint>
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

uint32_t U32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)(uint8_t)b[at + i] << (8 * i);
    return v;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (char)(uint8_t)(v >> (8 * i));
}

// Makes the archive's entry `index` unreadable in place: its header claims a
// packed stream far longer than the entry unpacks to (size, packed size and
// method are the header's three fields).
void DamageEntry(const std::string& path, int index) {
    std::string b = Slurp(path);
    ASSERT_GE(b.size(), (size_t)(4 * index + 4));
    const uint32_t offset = U32At(b, 4 * (size_t)index);
    ASSERT_GT(offset, 0u) << "entry " << index << " is in the archive";
    ASSERT_LE((size_t)offset + 10, b.size());
    PutU32(b, offset + 4, 0x7FFFFFF0u);
    b[offset + 8] = 1, b[offset + 9] = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
}

}  // namespace

// The hero on the island's pool with no clover left drowns: game over. With
// entry 15 of "samples.hqr" (the game-over sound) damaged the run goes on to
// its end with status 0, the sequence done, where it used to end at the
// game-over screen with "entry 15 cannot be read" and status 1. The run has
// a window (the dummy video driver's) and so a sound device: a headless run
// has no sound, and fetches no sample at all.
TEST(GameOverBlackBox, ASoundThatCannotBeReadLeavesTheGameOverSilent) {
    Sandbox box;
    box.MakeGameData("game");
    ASSERT_NO_FATAL_FAILURE(DamageEntry(box.Path("game/samples.hqr"), 15));
    const Result r = box.Wait(box.Start({"--game-dir", box.Path("game"), "--fixed-dt", "16", "--exec",
                                         "cube 2", "--exec-at", "40", "vargame 251 0; teleport 12800 512 10752 0",
                                         "--tick", "2000", "--exit"}),
                              240000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("cannot be read\n"), std::string::npos) << r.err;
    const std::string log = box.Log();
    EXPECT_NE(log.find("game over: sample 15 cannot be read; no sound"), std::string::npos) << log;
    EXPECT_NE(log.find("Audio      44100 Hz stereo"), std::string::npos) << "the run has sound\n" << log;
    EXPECT_NE(log.find("OK."), std::string::npos) << log;
}
