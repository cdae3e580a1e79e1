// Scripted runs of the built program on generated game data: scheduled
// commands, the end-of-run captures, and the exit statuses that tell whether
// the script ran as asked.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

// Runs a shell command in the sandbox; its exit status and standard output.
std::pair<int, std::string> Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, out};
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int ws = pclose(p);
    return {WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, out};
}

// The dump without the members and log lines that follow the wall clock.
std::string WithoutWallClock(const std::string& dump) {
    std::istringstream in(dump);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"wall_ms\"") == std::string::npos && line.find("\"clock_src_ms\"") == std::string::npos &&
            line.find("\"fps\"") == std::string::npos && line.find("Ready in ") == std::string::npos)
            kept += line + "\n";
    return kept;
}

std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

}  // namespace

TEST(ControlBlackBox, ExitStatusTellsWhetherTheScriptRan) {
    Sandbox box;
    box.MakeGameData("game");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> errLines;
    } cases[] = {
        {{"--tick", "0", "--exit"}, 0, {}},
        {{"--exit"}, 0, {}},
        {{"--tick", "3", "--exec-at", "3", "perftrace status", "--exit"}, 0, {}},
        {{"--tick", "2", "--exec-at", "3", "perftrace status", "--exit"},
         1,
         {"[control] --exec-at 3 never ran: the run ended at tick 2. Raise --tick, or schedule it earlier."}},
        {{"--tick", "10", "--exec-at", "999", "perftrace status", "--exit"},
         1,
         {"[control] --exec-at 999 never ran: the run ended at tick 10. Raise --tick, or schedule it earlier."}},
        {{"--load", "nosuchsave", "--tick", "1", "--exit"},
         1,
         {"[control] load: save not found: nosuchsave",
          "[control] load: a name resolves in the save directory; pass a path,",
          "[control]       or list the names with --exec \"listsaves\"."}},
    };
    for (const Case& c : cases) {
        Result r = box.Run(Args(box, c.args));
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        for (const std::string& line : c.errLines) EXPECT_TRUE(HasLine(r.err, line)) << what << "\n" << r.err;
    }
}

TEST(ControlBlackBox, ScheduledCommandsRunInOrderAndAreEchoed) {
    Sandbox box;
    box.MakeGameData("game");
    // Blank and empty pieces run nothing; blanks and tabs around a piece go.
    Result r = box.Run(Args(box, {"--tick", "4", "--exec", " perftrace start ;  ;\tperftrace status\t",
                                  "--exec-at", "2", "dumpstate at2.json", "--exec-at", "0", "perftrace stop", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> echoed = LinesAfter(r.out, "[control] ");
    ASSERT_GE(echoed.size(), 4u) << r.out;
    EXPECT_EQ(echoed.front(), "perftrace: capture started.") << r.out;
    EXPECT_EQ(Count(r.out, "[control] perftrace: capture started."), 1u) << r.out;
    // The tick-0 entry runs after --exec, before the tick-2 entry.
    size_t stop = r.out.find("[control] perftrace: capture stopped.");
    size_t wrote = r.out.find("[control] dumpstate: wrote at2.json");
    ASSERT_NE(stop, std::string::npos) << r.out;
    ASSERT_NE(wrote, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("[control] perftrace: active="), stop) << r.out;
    EXPECT_LT(stop, wrote);
    EXPECT_NE(Slurp(box.Path("at2.json")).find("  \"tick\": 2,\n"), std::string::npos);
}

TEST(ControlBlackBox, EndOfRunCapturesAreValidAndRepeatable) {
    // Each run starts from the same fresh user folder, as identical runs must.
    Sandbox boxes[2];
    std::string dumps[2], hashes[2];
    for (int run = 0; run < 2; run++) {
        Sandbox& box = boxes[run];
        box.MakeGameData("game");
        std::string n = std::to_string(run);
        Result r = box.Run(Args(box, {"--fixed-dt", "20", "--tick", "120", "--exec", "perftrace start", "--exec-at",
                                      "60", "dumpstate mid.json", "--dump-state", "out" + n + ".json",
                                      "--screenshot", "out" + n + ".png", "--projection-hash", "hash" + n + ".txt",
                                      "--exit"}));
        ASSERT_EQ(r.status, 0) << r.err;
        dumps[run] = Slurp(box.Path("out" + n + ".json"));
        hashes[run] = Slurp(box.Path("hash" + n + ".txt"));
        ASSERT_FALSE(dumps[run].empty());
        EXPECT_NE(dumps[run].find("  \"tick\": 120,\n"), std::string::npos) << dumps[run];
        EXPECT_NE(Slurp(box.Path("mid.json")).find("  \"tick\": 60,\n"), std::string::npos);
    }
    EXPECT_EQ(WithoutWallClock(dumps[0]), WithoutWallClock(dumps[1]));
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_FALSE(hashes[0].empty());

    // An independent reader takes the document, and the picture has the
    // render size the document names.
    Sandbox& box = boxes[0];
    auto [jsonStatus, size] = Shell("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                    "print(\"%dx%d\" % (d[\"scene\"][\"render_w\"], d[\"scene\"][\"render_h\"]), "
                                    "d[\"schema\"], d[\"scene\"][\"cube\"], len(d[\"actors\"]) == d[\"scene\"][\"num_objects\"])' " +
                                    box.Path("out0.json"));
    ASSERT_EQ(jsonStatus, 0) << dumps[0];
    std::string wh = size.substr(0, size.find(' '));
    EXPECT_EQ(size, wh + " 1 0 True\n");
    auto [pngStatus, pngSize] = Shell("identify -format '%wx%h' " + box.Path("out0.png") + " 2>&1");
    EXPECT_EQ(pngStatus, 0) << pngSize;
    EXPECT_EQ(pngSize, wh);
}

namespace {

// The hero trace of a "--verbose" run: a line on the first tick, whenever the
// scene, the hero's behaviour, animation or movement mode changes, and every
// 250 ticks, in its plain form and nothing else: a walk that changes only his
// place adds no line.
TEST(ControlBlackBox, TheVerboseHeroTraceHasALineOnEachChangeAndEvery250Ticks) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run({"--headless", "--game-dir", box.Path("game"), "--fixed-dt", "20", "--no-pace", "--verbose",
                              "--exec-at", "100", "input fseq 0:up:40", "--tick", "510", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct Line {
        long t;
        int cube, beh, anim, move, x, z;
    };
    std::vector<Line> lines;
    std::istringstream in(r.err);
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("[control] t=", 0) != 0) continue;
        Line l{};
        ASSERT_EQ(sscanf(text.c_str(), "[control] t=%ld cube=%d beh=%d anim=%d move=%d hero=(%d,%d)", &l.t, &l.cube,
                         &l.beh, &l.anim, &l.move, &l.x, &l.z),
                  7)
            << text;
        char plain[160];
        snprintf(plain, sizeof plain, "[control] t=%-4ld cube=%-3d beh=%d anim=%d move=%d hero=(%d,%d)", l.t, l.cube,
                 l.beh, l.anim, l.move, l.x, l.z);
        EXPECT_EQ(text, plain) << "the line holds these fields and no more";
        lines.push_back(l);
    }
    ASSERT_GE(lines.size(), 4u) << r.err;
    EXPECT_EQ(lines[0].t, 0) << "the first tick";
    // Ticks 250 and 500 each have a line; any other line follows a change.
    for (long every : {250L, 500L})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.t == every; })) << every;
    for (size_t i = 1; i < lines.size(); i++) {
        const Line &a = lines[i - 1], &b = lines[i];
        EXPECT_LT(a.t, b.t);
        const bool changed = a.cube != b.cube || a.beh != b.beh || a.anim != b.anim || a.move != b.move;
        EXPECT_TRUE(changed || b.t % 250 == 0) << "a line at tick " << b.t << " with nothing changed";
    }
    // The walk moved him, with lines only where his animation changed.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.z != lines[0].z; })) << r.err;
}

}  // namespace
