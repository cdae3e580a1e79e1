// The sounds of the generated interiors as the program plays them: a run with
// a window on SDL's dummy video driver and its "disk" audio driver (a headless
// run has no sound at all), the mixer's trace switched on from the first
// frame. The house plays for 7 s, then the console moves the hero into the
// hall for 7 s more; the log tells which sounds the mixer started in each.
#include "tests/blackbox.h"
#include "tools/fixture/sounds.h"

using namespace blackbox;

namespace {

// The mixer's start lines for one sample, with what followed "user=0x%04X".
std::vector<std::string> Starts(const std::string& log, int sample) {
    char user[32];
    snprintf(user, sizeof user, " for user=0x%04X ", sample);
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(user);
        if (line.find("[SFX] ALLOC voice ") != std::string::npos && at != std::string::npos)
            out.push_back(line.substr(at + strlen(user)));
    }
    return out;
}

}  // namespace

TEST(InteriorSoundBlackBox, EachInteriorStartsItsLoopOnceAndItsRandomSoundsNowAndThen) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string raw = box.Path("out.raw");
    Result r = box.Run({"--game-dir", box.Path("game"), "--fixed-dt", "20", "--tick", "700", "--exec",
                        "audio global log 1; cubetrace 1", "--exec-at", "350", "cube 1", "--exit"},
                       {"SDL_AUDIO_DRIVER=disk", "SDL_AUDIO_DISK_OUTPUT_FILE=" + raw});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = box.Log();
    ASSERT_NE(log.find("Audio      44100 Hz stereo"), std::string::npos) << log;
    const size_t change = log.find("[cube] island 0: 0 -> 1");
    ASSERT_NE(change, std::string::npos) << log;
    const std::string house = log.substr(0, change), hall = log.substr(change);

    // With the built-in configuration's wave volume of 127 the mixer gets the
    // slot's own volume; the endless loops play centred.
    struct Case {
        const char* scene;
        const std::string* part;
        int sample;
        size_t minStarts, maxStarts;
        std::vector<std::string> starts;   // what each start line may read (prefix)
    };
    const Case cases[] = {
        {"house", &house, fixture::kSampleHouseHearth, 1, 1, {"repeat=0 vol=50 pan=64 "}},
        {"house", &house, fixture::kSampleHouseCreak, 1, 4, {"repeat=1 vol=100 "}},
        {"house", &house, fixture::kSampleHallWind, 0, 0, {}},
        {"house", &house, fixture::kSampleHallDrip, 0, 0, {}},
        {"hall", &hall, fixture::kSampleHallWind, 1, 1, {"repeat=0 vol=60 pan=64 "}},
        {"hall", &hall, fixture::kSampleHallDrip, 2, 8, {"repeat=1 vol=110 ", "repeat=1 vol=80 "}},
        {"hall", &hall, fixture::kSampleHouseHearth, 0, 0, {}},
        {"hall", &hall, fixture::kSampleHouseCreak, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> starts = Starts(*c.part, c.sample);
        EXPECT_GE(starts.size(), c.minStarts) << c.scene << " sample " << c.sample;
        EXPECT_LE(starts.size(), c.maxStarts) << c.scene << " sample " << c.sample;
        for (const std::string& s : starts) {
            bool known = false;
            for (const std::string& want : c.starts) known = known || s.rfind(want, 0) == 0;
            EXPECT_TRUE(known) << c.scene << " sample " << c.sample << ": " << s;
        }
    }
    // Leaving the house stops its loop (the slot's sample number, not a handle).
    char stop[64];
    snprintf(stop, sizeof stop, "[SFX] StopOneSample handle=0x%08X\n", fixture::kSampleHouseHearth);
    EXPECT_NE(hall.find(stop), std::string::npos);

    // And the device heard them: the mixed stream is not silence.
    const std::string out = Slurp(raw);
    ASSERT_GT(out.size(), 44100u) << "less than a quarter second written";
    size_t loud = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) loud += std::abs((s16)((u8)out[i] | (u8)out[i + 1] << 8)) > 500;
    EXPECT_GT(loud, out.size() / 20);
}

// The island's sounds come from the generated samples too: the hero walks
// north from the landing to the buggy, takes its wheel (its engine starts,
// an endless loop) and gets out; then he is put down in the pool, where the
// clover brings him back. No sound the game asks for is missing ("Can't play
// sample" would say so, and over and over for a loop the refresh starts
// again).
TEST(InteriorSoundBlackBox, TheBuggysEnginePlaysFromTheGeneratedSamples) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string raw = box.Path("out.raw");
    Result r = box.Run({"--game-dir", box.Path("game"), "--fixed-dt", "20", "--no-pace", "--exec",
                        "audio global log 1; cube 2", "--exec-at", "20",
                        "input fseq 0:up:800/900:action:5/1000:0:1/1100:action:5", "--exec-at", "1250",
                        "teleport 12800 512 10752 0", "--tick", "1700", "--exit"},
                       {"SDL_AUDIO_DRIVER=disk", "SDL_AUDIO_DISK_OUTPUT_FILE=" + raw});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = box.Log();
    ASSERT_NE(log.find("Audio      44100 Hz stereo"), std::string::npos) << log;
    const size_t out = log.find("leaves the buggy");
    ASSERT_NE(log.find("takes the buggy's wheel"), std::string::npos) << log;
    ASSERT_NE(out, std::string::npos) << log;
    EXPECT_NE(log.find("clover: back in scene 2"), std::string::npos) << log;
    // The engine starts as he takes the wheel, looping, and stops as he leaves.
    const std::vector<std::string> engine = Starts(log.substr(0, out), fixture::kSampleBuggyEngine);
    ASSERT_EQ(engine.size(), 1u) << log.substr(0, out);
    EXPECT_EQ(engine.front().rfind("repeat=0 ", 0), 0u) << engine.front();
    char stop[64];
    snprintf(stop, sizeof stop, "[SFX] StopOneSample handle=0x%08X\n", fixture::kSampleBuggyEngine);
    EXPECT_NE(log.find(stop), std::string::npos);
    EXPECT_EQ(log.find("Can't play sample"), std::string::npos) << log;
}
