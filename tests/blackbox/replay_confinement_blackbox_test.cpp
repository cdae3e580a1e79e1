// What a replayed recording may change outside the game: nothing it sets is
// kept in the player's configuration, and what its commands write lands in the
// recordings folder, whatever path the command names or however its words are
// separated.
#include "tests/blackbox.h"

#include <cstdint>
#include <map>

using namespace blackbox;

namespace {

std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The numbers the configuration file holds for these keys.
std::map<std::string, std::string> Values(const std::string& cfg, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> out;
    std::istringstream in(cfg);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const std::string& k : keys)
            if (line.rfind(k + ":", 0) == 0) out[k] = line.substr(k.size() + 1);
    }
    return out;
}

// Offset of the stream's first record: after the header's empty line and the start chunk.
size_t StreamStart(const std::string& f) {
    size_t at = f.find("\n\n");
    if (at == std::string::npos) return std::string::npos;
    at += 2;
    if (at < f.size() && f[at] == 'p') {
        const unsigned char* p = (const unsigned char*)f.data() + at + 1;
        const uint32_t size = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
        at += 13 + size;
    }
    return at;
}

// Command records, as a recording stores them, placed before the first poll.
std::string WithCommands(const std::string& rec, const std::vector<std::string>& commands) {
    std::string records;
    for (const std::string& c : commands) {
        records += '@';
        records.append(4, '\0');   // tick 0
        records += (char)(c.size() & 0xFF);
        records += (char)(c.size() >> 8);
        records += c;
    }
    std::string out = rec;
    out.insert(StreamStart(rec), records);
    return out;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace

// Settings changed by replayed commands are given back when the replay ends:
// the configuration written at exit holds the player's values.
TEST(ReplayConfinementBlackBox, ReplayedSettingsAreNotSaved) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5",
                                           "vsync off; fixedtimestep 5; cam_follow 1; distrib 3", "--tick", "40",
                                           "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> keys = {"VSync", "FixedTimestep", "FollowCamera", "Version"};
    const std::string cfgPath = box.Path("user/zarn.cfg");
    std::map<std::string, std::string> recorded = Values(Slurp(cfgPath), keys);
    EXPECT_EQ(recorded["VSync"], " 0");   // the recording run keeps what it set
    EXPECT_EQ(recorded["Version"], " 3");
    // The player's own configuration, then the replay.
    fs::remove(cfgPath);
    const Result plain = box.Run(Args(box, {"--fixed-dt", "16", "--tick", "1", "--exit"}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::map<std::string, std::string> mine = Values(Slurp(cfgPath), keys);
    ASSERT_EQ(mine.count("VSync"), 1u);
    const Result replayed = box.Run(Args(box, {"--fixed-dt", "16", "--replay", rec}));
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.err.find("consistency failure"), std::string::npos) << replayed.err;
    EXPECT_EQ(Values(Slurp(cfgPath), keys), mine);
}

// Replayed commands write only into the recordings folder: absolute paths,
// bare names and default paths alike, and a control byte before the verb
// changes nothing. A capture that ran when recorded runs again, its picture in
// the recordings folder, and the replay still matches.
TEST(ReplayConfinementBlackBox, ReplayedOutputStaysInTheRecordingsFolder) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("outside"));
    const std::string rec = box.Path("run.rec");
    const std::string shot = box.Path("outside/inv.png");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5",
                                           "ui inventory " + shot, "--tick", "40", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(fs::exists(shot));
    fs::remove(shot);

    const std::string crafted = box.Path("crafted.rec");
    Write(crafted, WithCommands(Slurp(rec), {"\x01" "dumpstate " + box.Path("outside/abs.json"), "dumpstate bare.json",
                                             "perftrace log " + box.Path("outside/log.txt"),
                                             "\x1f" "perftrace dump ../../outside/up.txt"}));
    for (const std::string& path : {rec, crafted}) {
        SCOPED_TRACE(path);
        const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--replay", path}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("consistency failure"), std::string::npos) << r.err;
    }
    EXPECT_EQ(box.Contents("outside"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(box.Path("bare.json")));
    for (const char* name : {"inv.png", "abs.json", "bare.json", "log.txt", "up.txt"})
        EXPECT_TRUE(fs::exists(box.Path(std::string("user/recordings/") + name))) << name;
}

// A replay writes none of the player's files: a replayed screenshot and state
// dump without a path land in the recordings folder, a replayed bug save in
// the replay's own save folder, which goes with it, and the configuration,
// after a replayed resolution switch too, is left byte for byte as it was.
TEST(ReplayConfinementBlackBox, AReplayLeavesThePlayersSavesCapturesAndConfigurationAlone) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5",
                                           "savebug mine; dumpstate; screenshot", "--exec-at", "40",
                                           "resolution 800x600", "--tick", "60", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    // What the recorded session wrote, each where a player's run puts it.
    ASSERT_TRUE(fs::exists(box.Path("user/save/bugs/mine.zrn")));
    ASSERT_EQ(box.Contents("user/save/shoot").size(), 2u);
    fs::remove(box.Path("user/save/bugs/mine.zrn"));
    fs::remove_all(box.Path("user/save/shoot"));
    // The player's own configuration, as a plain run leaves it.
    const std::string cfgPath = box.Path("user/zarn.cfg");
    fs::remove(cfgPath);
    ASSERT_EQ(box.Run(Args(box, {"--fixed-dt", "16", "--tick", "1", "--exit"})).status, 0);
    const std::string mine = Slurp(cfgPath);
    ASSERT_FALSE(mine.empty());

    const Result replayed = box.Run(Args(box, {"--fixed-dt", "16", "--replay", rec}));
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(replayed.err.find("first hash mismatch -1,"), std::string::npos) << replayed.err;
    EXPECT_FALSE(fs::exists(box.Path("user/save/bugs/mine.zrn")));
    EXPECT_EQ(box.Contents("user/save/shoot"), std::vector<std::string>{});
    EXPECT_EQ(Slurp(cfgPath), mine);
    int states = 0, shots = 0;
    for (const std::string& name : box.Contents("user/recordings")) {
        EXPECT_EQ(name.find("replay-saves-"), std::string::npos) << name;
        EXPECT_EQ(name.find("mine.zrn"), std::string::npos) << name;
        states += name.rfind("state_", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".json";
        shots += name.rfind("shot_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png";
    }
    EXPECT_EQ(states, 1) << replayed.err;
    EXPECT_EQ(shots, 1) << replayed.err;
}

// A bug save replayed inside a game the player runs leaves the player's name
// (the configuration's "LastSave") as it was. The session was recorded from
// the console inside a game, as the replay runs, so that it matches: a
// mismatch would be the run's status.
TEST(ReplayConfinementBlackBox, AReplayedBugSaveGivesThePlayersNameBack) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("bug.rec");
    ASSERT_EQ(box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "2", "rec start " + rec, "--exec-at", "8",
                                 "savebug mine", "--exec-at", "35", "rec stop", "--tick", "40", "--exit"}))
                  .status,
              0);
    fs::remove(box.Path("user/zarn.cfg"));   // the recorded session's bug save named its player
    const Result plain = box.Run(Args(box, {"--fixed-dt", "16", "--tick", "1", "--exit"}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::map<std::string, std::string> before = Values(Slurp(box.Path("user/zarn.cfg")), {"LastSave"});
    ASSERT_NE(before.at("LastSave"), " mine");
    const std::vector<std::string> saves = box.Contents("user/save");
    const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "2", "rec play " + rec, "--tick", "80",
                                        "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[rec] replay ended at poll "), std::string::npos) << r.err;
    EXPECT_EQ(box.Contents("user/save"), saves) << "the bug save went into the replay's own save folder";
    for (const std::string& name : box.Contents("user/recordings"))
        EXPECT_EQ(name.find("replay-saves-"), std::string::npos) << name;
    EXPECT_EQ(Values(Slurp(box.Path("user/zarn.cfg")), {"LastSave"}), before);
}

// A command stored at the recording's limit of 95 characters is whole; only a
// longer stored length says the command lost its end.
TEST(ReplayConfinementBlackBox, ACommandOfTheLimitsLengthIsWhole) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    ASSERT_EQ(box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--tick", "20", "--exit"})).status, 0);
    const std::string name = "dumpstate " + std::string(80, 'n') + ".json";
    ASSERT_EQ(name.size(), 95u);
    const std::string whole = box.Path("whole.rec");
    Write(whole, WithCommands(Slurp(rec), {name}));
    const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--replay", whole}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("cut to"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(box.Path("user/recordings/" + std::string(80, 'n') + ".json"))) << r.err;

    const std::string longer = box.Path("longer.rec");
    Write(longer, WithCommands(Slurp(rec), {name + "x"}));
    const Result cut = box.Run(Args(box, {"--fixed-dt", "16", "--replay", longer}));
    EXPECT_NE(cut.err.find("was cut to 95 characters when recorded"), std::string::npos) << cut.err;
}

// A recording of a session the player drove (not an automated run), in which
// the player took a screenshot with the key and opened the in-game menu: its
// replay goes into the menu as the session did, with the rest of the
// recording read, and writes no file of the player's on the way (the picture
// goes into the recordings folder, the current game's save is not written).
TEST(ReplayConfinementBlackBox, ARecordedScreenshotKeyAndMenuWriteNoneOfThePlayersFiles) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("menu.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5", "key 66 2",
                                           "--exec-at", "60", "key esc 2", "--tick", "300", "--exit"}));
    ASSERT_EQ(box.Contents("user/save/shoot"), std::vector<std::string>{"ZRN00000.PCX"}) << made.err;
    fs::remove_all(box.Path("user/save/shoot"));
    fs::create_directories(box.Path("user/save/shoot"));
    fs::remove(box.Path("user/save/current.zrn"));
    // The same session as the player's own in a window: only the header's word differs.
    std::string file = Slurp(rec);
    const size_t at = file.find("\nmode.headless=1\n");
    ASSERT_NE(at, std::string::npos);
    file[at + strlen("\nmode.headless=")] = '0';
    const std::string played = box.Path("played.rec");
    Write(played, file);

    const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--replay", played}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is unread"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("first hash mismatch -1,"), std::string::npos) << r.err;
    EXPECT_EQ(box.Contents("user/save/shoot"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(box.Path("user/save/current.zrn")));
    EXPECT_TRUE(fs::exists(box.Path("user/recordings/ZRN00000.PCX"))) << r.err;
}
