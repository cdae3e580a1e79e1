// Recordings made on the wall clock, without "--fixed-dt", headless and in a
// real window, replayed by nothing more than "--replay": every tick matches.
// Each case runs three times, so that a pass that depends on timing shows.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

struct Verdict {
    long ticks = -1, mismatch = -2, drift = -1;
};

// The numbers of the replay's closing line; -1/-2 when it is missing.
Verdict ReplayVerdict(const std::string& err) {
    Verdict v;
    for (const std::string& line : LinesAfter(err, "[rec] replay ended at poll "))
        sscanf(line.c_str(), "%*ld: %ld ticks checked, first hash mismatch %ld, clock drift max %ld ms", &v.ticks,
               &v.mismatch, &v.drift);
    return v;
}

// Records 150 ticks (walking up from tick 5 on when scripted, else idle) and
// replays the file with "--replay" alone; env chooses the window.
void RecordAndReplay(Sandbox& box, const std::string& name, bool scripted, bool headless,
                     const std::vector<std::string>& env) {
    const std::string rec = box.Path(name);
    std::vector<std::string> record = {"--game-dir", box.Path("game"), "--record", rec};
    if (headless) record.push_back("--headless");
    if (scripted) record.insert(record.end(), {"--exec-at", "5", "input up 140"});
    record.insert(record.end(), {"--tick", "150", "--exit"});
    const Result made = box.Run(record, env);
    ASSERT_EQ(made.status, 0) << name << "\n" << made.err;
    ASSERT_NE(made.err.find("[rec] recording to " + rec), std::string::npos) << made.err;

    std::vector<std::string> replay = {"--game-dir", box.Path("game"), "--replay", rec};
    if (headless) replay.push_back("--headless");
    const Result played = box.Run(replay, env);
    const Verdict v = ReplayVerdict(played.err);
    EXPECT_EQ(played.status, 0) << name << "\n" << played.err;
    EXPECT_EQ(v.mismatch, -1) << name << "\n" << played.err;
    EXPECT_EQ(v.drift, 0) << name << "\n" << played.err;
    EXPECT_GE(v.ticks, 150) << name << "\n" << played.err;
    EXPECT_EQ(played.err.find("differs"), std::string::npos) << name << "\n" << played.err;
}

}  // namespace

TEST(ReplayWallClock, HeadlessRecordingsWithAndWithoutInputReplayExactly) {
    Sandbox box;
    box.MakeGameData("game");
    for (int round = 0; round < 3; round++) {
        RecordAndReplay(box, "walk" + std::to_string(round) + ".rec", true, true, {});
        RecordAndReplay(box, "idle" + std::to_string(round) + ".rec", false, true, {});
    }
    // The scripted walk reached the recording and its replay: the hero moved.
    const Result walked = box.Run({"--game-dir", box.Path("game"), "--headless", "--replay", box.Path("walk0.rec"),
                                   "--dump-state", box.Path("walk.json")});
    const Result idle = box.Run({"--game-dir", box.Path("game"), "--headless", "--replay", box.Path("idle0.rec"),
                                 "--dump-state", box.Path("idle.json")});
    ASSERT_EQ(walked.status, 0) << walked.err;
    ASSERT_EQ(idle.status, 0) << idle.err;
    EXPECT_NE(Slurp(box.Path("walk.json")).find("\"hero\""), std::string::npos);
    auto heroZ = [](const std::string& json) {
        const size_t at = json.find("\"z\":", json.find("\"hero\""));
        return at == std::string::npos ? -999999L : strtol(json.c_str() + at + 4, nullptr, 10);
    };
    EXPECT_NE(heroZ(Slurp(box.Path("walk.json"))), heroZ(Slurp(box.Path("idle.json"))));
}

// The same in a real window. Runs only inside its own ctest entry, under Xvfb.
TEST(ReplayWallClockX11, WindowedRecordingsReplayExactly) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + display};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    Sandbox box;
    box.MakeGameData("game");
    for (int round = 0; round < 3; round++) {
        RecordAndReplay(box, "walk" + std::to_string(round) + ".rec", true, false, env);
        RecordAndReplay(box, "idle" + std::to_string(round) + ".rec", false, false, env);
    }
}
