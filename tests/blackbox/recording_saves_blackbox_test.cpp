// Recordings through the save folder, and recordings as a reader of their
// format finds them. A session that opens the save or load list or loads a
// save goes on recording; its recording notes each save it read with a
// digest of its bytes where it read it, and the replay, which plays in a
// save folder of its own that starts as the session's did and writes none of
// the player's saves, names a save that changed or went since, with the
// tick, before the first mismatch it causes. A reader written from the
// format alone reads every recording this program writes: the header holds
// the format's lines in their order and nothing else, and every sync marker
// counts a multiple of 64 polls.
#include <algorithm>
#include <csignal>
#include "platform/types.h"
#include "tests/blackbox.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

namespace {

// The mode lines' keys, in the format's order.
const char* const kModeKeys[] = {"engine",
                                 "mode.headless",
                                 "mode.audio",
                                 "mode.fixed_dt",
                                 "mode.step_armed_tick",
                                 "mode.verbose",
                                 "build.flags",
                                 "build.platform",
                                 "numeric.rng",
                                 "numeric.digest",
                                 "numeric.long_double_bits",
                                 "mode.resolution",
                                 "mode.language",
                                 "input.keyboard",
                                 "input.menu_suppressed",
                                 "bindings.context",
                                 "setup.snapshot",
                                 "setup.reloaded",
                                 "setup.reload_clock",
                                 "clock.timer_ref_hr",
                                 "clock.sim_carry",
                                 "clock.rng_seed",
                                 "data.master",
                                 "bindings.digest",
                                 "mode.fixed_timestep",
                                 "mode.vsync",
                                 "setup.island",
                                 "setup.cube",
                                 "setup.demoslide",
                                 "data.distrib"};
const char* const kStateKeys[] = {"state.dial_obj", "state.choice", "state.choices", "state.fade", "state.blackpal"};

// Reads the file as the format lays it out; the first thing it refuses, or
// an empty text when it reads the whole file.
std::string ReadAsTheFormatSays(const std::string& f) {
    size_t at = 0;
    auto line = [&](std::string* out) {
        const size_t nl = f.find('\n', at);
        if (nl == std::string::npos) return false;
        *out = f.substr(at, nl - at);
        at = nl + 1;
        return true;
    };
    auto key = [](const std::string& l) { return l.substr(0, l.find('=')); };
    std::string l;
    if (!line(&l) || l != "ZARNREC 17") return "magic line: " + l;
    for (const char* k : kModeKeys)
        if (!line(&l) || key(l) != k || l.find('=') == std::string::npos)
            return std::string("expected ") + k + ", found " + l;
    if (!line(&l) || l.rfind("settings.AllCameras=", 0) != 0) return "expected settings.AllCameras, found " + l;
    while (line(&l) && l.rfind("settings.", 0) == 0) {}
    for (const char* k : kStateKeys) {
        if (key(l) != k) return std::string("expected ") + k + ", found " + l;
        if (!line(&l)) return "cut after the state lines";
    }
    if (l.rfind("bindings.keyboard=", 0) != 0) return "expected bindings.keyboard, found " + l;
    if (!line(&l) || l.rfind("bindings.gamepad=", 0) != 0) return "expected bindings.gamepad, found " + l;
    if (!line(&l) || !l.empty()) return "expected the empty line, found " + l;
    // The stream: whole records up to the end snapshot or the end of the file.
    if (at != StreamStart(f)) return "the start snapshot";
    u32 polls = 0, ticks = 0;
    size_t end = at;
    for (const Record& r : Records(f)) {
        if (r.at != end) return "a gap before byte " + std::to_string(r.at);
        end = r.at + r.size;
        if (end > f.size()) return "a record past the end";
        if (r.tag < 0x20) polls++;
        if (r.tag == 0x80 || r.tag == 0xC0) ticks++;
        if (r.tag == 0x60) {
            if (f.substr(r.at + 1, 4) != "CNYS") return "a sync marker without its magic";
            const u32 markerPolls = U32At(f, r.at + 5), markerTicks = U32At(f, r.at + 9);
            if (markerPolls % 64 != 0) return "a sync marker at poll " + std::to_string(markerPolls);
            if (markerPolls != polls || markerTicks != ticks)
                return "a sync marker counting " + std::to_string(markerPolls) + " polls and " +
                       std::to_string(markerTicks) + " ticks after " + std::to_string(polls) + " and " +
                       std::to_string(ticks);
        }
    }
    if (end == f.size()) return "";
    if (f[end] != 'q') return "a byte no record opens at " + std::to_string(end);
    const u32 size = U32At(f, end + 1);
    if (end + 13 + size != f.size() || U32At(f, end + 5 + size) != size || f.substr(f.size() - 4) != "PANS")
        return "the end snapshot";
    return "";
}

// The savedigest lines of a recording, in stream order.
std::vector<std::string> SaveLines(const std::string& f) {
    std::vector<std::string> out;
    for (const Record& r : Records(f))
        if (r.tag == '@' && f.substr(r.at + 7, 11) == "savedigest ") out.push_back(f.substr(r.at + 7, r.size - 7));
    return out;
}

}  // namespace

// The save list (F2), the load list (F3) and the console's load of a save or
// a bug save: the recording goes on through each to the end of the run,
// noting the save folder where the list read it and the save where it was
// loaded, and replays exactly to its end; the replay writes none of the
// player's saves.
TEST(RecordingSavesBlackBox, ARecordingGoesOnThroughTheSaveAndLoadListsAndLoads) {
    Sandbox box;
    box.MakeGameData("game");
    const Result saved = box.Run(Args(box, {"--exec", "savebug trip", "--tick", "3", "--exit"}));
    ASSERT_EQ(saved.status, 0) << saved.err;
    fs::copy_file(box.Path("user/save/bugs/trip.zrn"), box.Path("user/save/mine.zrn"));
    const std::string mine = Slurp(box.Path("user/save/mine.zrn"));
    const struct {
        const char* what;
        const char* key;    // F2 saves, F3 loads; or the console's load
        const char* noted;  // a save line the recording holds, beside the folder's
    } cases[] = {
        {"save key", "key 59 2", " mine.zrn"},
        {"load key", "key 60 2", " mine.zrn"},
        {"console load", "load mine", " mine.zrn"},
        {"console loadbug", "loadbug trip", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rec = box.Path(std::string(c.what) + ".rec");
        const Result made = RecordRun(box, rec,
                                      {"--exec-at", "5", "input up 40", "--exec-at", "50", c.key, "--exec-at", "70",
                                       "input up 20", "--tick", "150"});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err.find("reads the save folder"), std::string::npos) << made.err;
        const std::string file = Slurp(rec);
        EXPECT_NE(TickRecordAt(file, 140), std::string::npos) << "the recording went on to the end of the run";
        const std::vector<std::string> lines = SaveLines(file);
        ASSERT_GE(lines.size(), c.noted ? 2u : 1u) << "the folder at the start, and where it was read again";
        EXPECT_EQ(lines[0].substr(27, 3), " * ") << lines[0];  // the folder as the session found it
        if (c.noted) {
            const bool noted = std::any_of(lines.begin() + 1, lines.end(), [&](const std::string& l) {
                return l.size() > 28 && l.substr(27) == c.noted;
            });
            EXPECT_TRUE(noted) << c.noted;
        }
        EXPECT_EQ(ReadAsTheFormatSays(file), "");

        const Result played = box.Run(Args(box, {"--replay", rec}));
        EXPECT_EQ(played.status, 0) << played.err;
        const auto [checked, mismatch] = Ended(played.err);
        EXPECT_GE(checked, 141) << played.err;
        EXPECT_EQ(mismatch, -1) << played.err;
        EXPECT_EQ(played.err.find("[rec] at tick"), std::string::npos) << played.err;
        EXPECT_EQ(Slurp(box.Path("user/save/mine.zrn")), mine) << "the replay wrote no save";
    }
}

// A save the session loaded that has changed since, or gone: the replay says
// which save, at the tick the session read it, before the first tick that
// mismatches through it; the folder's own line says the folder differs.
TEST(RecordingSavesBlackBox, AReplayNamesASaveThatChangedOrWentBeforeItsFirstMismatch) {
    Sandbox box;
    box.MakeGameData("game");
    const Result saved = box.Run(Args(box, {"--exec", "savebug trip", "--tick", "3", "--exit"}));
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Result other = box.Run(
        Args(box, {"--exec-at", "40", "savebug later", "--exec-at", "2", "input up 30", "--tick", "42", "--exit"}));
    ASSERT_EQ(other.status, 0) << other.err;
    fs::copy_file(box.Path("user/save/bugs/trip.zrn"), box.Path("user/save/mine.zrn"));
    const std::string mine = Slurp(box.Path("user/save/mine.zrn"));
    const std::string later = Slurp(box.Path("user/save/bugs/later.zrn"));
    ASSERT_NE(mine, later);
    const std::string rec = box.Path("load.rec");
    const Result made =
        RecordRun(box, rec, {"--exec-at", "20", "load mine", "--exec-at", "30", "input up 40", "--tick", "120"});
    ASSERT_EQ(made.status, 0) << made.err;

    const struct {
        const char* what;
        const std::string* bytes;  // mine.zrn for the replay; null when gone
        const char* says;
    } cases[] = {
        {"changed", &later, "the session read the save mine.zrn, and this run's differs from it"},
        {"gone", nullptr, "the session read the save mine.zrn, which this run's save folder lacks"},
        {"as it was", &mine, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(box.Path("user/save/mine.zrn"));
        if (c.bytes) Write(box.Path("user/save/mine.zrn"), *c.bytes);
        const Result r = box.Run(Args(box, {"--replay", rec}));
        if (!c.says) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err.find("[rec] at tick"), std::string::npos) << r.err;
            EXPECT_EQ(Ended(r.err).second, -1) << r.err;
            continue;
        }
        const std::vector<std::string> said = LinesAfter(r.err, "[rec] at tick ");
        long tick = -1;
        const auto named = std::find_if(said.begin(), said.end(),
                                        [&](const std::string& l) { return l.find(c.says) != std::string::npos; });
        ASSERT_NE(named, said.end()) << r.err;
        ASSERT_EQ(sscanf(named->c_str(), "%ld ", &tick), 1);
        EXPECT_GE(tick, 18);
        EXPECT_LE(tick, 21);
        // The folder differs too, from its first reading on.
        EXPECT_NE(r.err.find("the session's save folder held "), std::string::npos) << r.err;
        const size_t mismatch = r.err.find("[rec] consistency failure at tick ");
        ASSERT_NE(mismatch, std::string::npos) << "the load changed the game\n" << r.err;
        EXPECT_LT(r.err.find(c.says), mismatch) << r.err;
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(fs::exists(box.Path("user/save/mine.zrn")), c.bytes != nullptr) << "the replay wrote no save";
    }
}

// A first launch (no save, nothing to resume) recorded through the front end
// by "--record": the header holds only the format's lines and the replay
// opens as the session did. With a game to resume put in the save folder
// since (as the session's own menu puts one there), the replay still opens
// as the session did, in a save folder of its own that starts empty as the
// session's did: it is exact, and leaves the player's save as it was. A
// replay's folder that a run which is gone left behind is removed; another
// run's, still running, is not.
TEST(RecordingSavesBlackBox, AFrontEndReplayPlaysInASaveFolderThatStartsAsTheSessions) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("front.rec");
    const pid_t pid = box.Start(Args(box, {"--record", rec}));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.WaitForErr(pid, "[cube] scene 0, the hero at"));
    kill(pid, SIGTERM);
    const Result made = box.Wait(pid);
    EXPECT_EQ(made.signal, 0) << made.err;
    const std::string file = Slurp(rec);
    EXPECT_EQ(ReadAsTheFormatSays(file), "");
    const std::vector<std::string> lines = SaveLines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "savedigest cbf29ce484222325 * 0") << "an empty folder";

    const Result same = box.Run(Args(box, {"--replay", rec}));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err.find("[rec] at tick"), std::string::npos) << same.err;
    EXPECT_EQ(Ended(same.err).second, -1) << same.err;
    EXPECT_GT(Ended(same.err).first, 0) << same.err;

    fs::create_directories(box.Path("user/save"));
    Write(box.Path("user/save/current.zrn"), "not a real save");
    // What replays of other runs left: one of a run that is gone (no process
    // has a number this high), one of this test's own process, which runs.
    const std::string gone = box.Path("user/recordings/replay-saves-2147483646-AbCdEf");
    const std::string live = box.Path("user/recordings/replay-saves-" + std::to_string(getpid()) + "-AbCdEf");
    fs::create_directories(gone + "/bugs");
    fs::create_directories(live);
    Write(gone + "/current.zrn", "left behind");
    const Result played = box.Run(Args(box, {"--replay", rec}));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err.find("[rec] at tick"), std::string::npos) << played.err;
    EXPECT_EQ(Ended(played.err).second, -1) << played.err;
    EXPECT_GT(Ended(played.err).first, 0) << played.err;
    EXPECT_EQ(Slurp(box.Path("user/save/current.zrn")), "not a real save");
    EXPECT_FALSE(fs::exists(gone)) << "the folder of a run that is gone was removed";
    EXPECT_TRUE(fs::exists(live)) << "a running replay's folder stays";
    fs::remove_all(live);
    EXPECT_EQ(box.Contents("user/recordings"), std::vector<std::string>{}) << "the replay's own folder went with it";
}

// Each replay says what differs in the save folder, also the second one a
// run starts: what the first said is not taken as said for the next.
TEST(RecordingSavesBlackBox, EachReplayInARunSaysWhereTheSaveFolderDiffers) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/recordings"));
    fs::create_directories(box.Path("user/save"));
    Write(box.Path("user/save/before.zrn"), "a save the session began with");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "3", "rec start run.rec", "--exec-at", "10",
                                           "input up 20", "--exec-at", "40", "rec stop", "--tick", "45", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_FALSE(SaveLines(Slurp(box.Path("user/recordings/run.rec"))).empty());
    // A save the session began with, gone since.
    fs::remove(box.Path("user/save/before.zrn"));
    const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "3", "rec play run.rec", "--exec-at", "120",
                                        "rec play run.rec", "--tick", "240", "--exit"}));
    EXPECT_EQ(Count(r.err, "[rec] replay ended at poll "), 2u) << r.err;
    const std::vector<std::string> said = LinesAfter(r.err, "[rec] at tick ");
    const long folder = std::count_if(said.begin(), said.end(), [](const std::string& l) {
        return l.find(" the session's save folder held ") != std::string::npos;
    });
    EXPECT_EQ(folder, 2) << r.err;
}

// What a session writes into its save folder, it reads back: a bug save made
// and loaded in one session (the hero walked on between). Its replay writes
// the bug save into its own folder and loads it from there: exact where only
// the recording is, and in the session's own folder, whose files it leaves
// as they were.
TEST(RecordingSavesBlackBox, AReplayReadsBackWhatItsSessionWroteWhereverItRuns) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("mark.rec");
    const Result made = RecordRun(box, rec,
                                  {"--exec-at", "5", "input up 30", "--exec-at", "40", "savebug mark", "--exec-at", "45",
                                   "input up 30", "--exec-at", "90", "loadbug mark", "--tick", "140"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_NE(made.out.find("Loading bug save: mark"), std::string::npos) << made.out;
    auto files = [](const Sandbox& b) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& rel : b.Contents("user/save"))
            if (fs::is_regular_file(b.Path("user/save/" + rel))) out.emplace_back(rel, Slurp(b.Path("user/save/" + rel)));
        return out;
    };

    Sandbox alone;
    alone.MakeGameData("game");
    fs::copy_file(rec, alone.Path("mark.rec"));
    for (Sandbox* where : {&alone, &box}) {
        SCOPED_TRACE(where == &alone ? "only the recording" : "the session's own folder");
        const auto before = files(*where);
        const Result r = where->Run(Args(*where, {"--replay", where->Path("mark.rec")}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Ended(r.err).second, -1) << r.err;
        EXPECT_GE(Ended(r.err).first, 131) << r.err;
        EXPECT_EQ(r.err.find("[rec] at tick"), std::string::npos) << r.err;
        EXPECT_EQ(files(*where), before) << "the player's save folder is as it was";
        for (const std::string& rel : where->Contents("user/recordings"))
            EXPECT_EQ(rel.find("replay-saves-"), std::string::npos) << rel;
    }
}
