// JSON state dump: the fixed layout, string escaping that always yields valid
// JSON, the file writer and the free capture names under shoot/.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "data/directories.h"
#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "devtools/statedump.h"
#include "tests/iso_helpers.h"
#include "tests/test_capture.h"

namespace {

// A path that can't be opened gives an empty string rather than an error, so a comparison with the
// expected text fails instead of the helper.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The console's scrollback holding exactly the given lines while it lives.
class Scrollback {
public:
    // Only the count is reset. The lines go in from wherever the head stands and wrap at
    // kConsoleLines, so the ring's wrap is respected whatever ran before. The count isn't capped
    // here, so pass no more than kConsoleLines lines.
    explicit Scrollback(const std::vector<std::string>& lines) : head_(s_scrollback_head), count_(s_scrollback_count) {
        s_scrollback_count = 0;
        for (const std::string& l : lines) {
            // A slot holds 256 bytes with the terminator, so a longer line is cut at 255. Going
            // through "%s" keeps percent signs in a line from being read as a format.
            snprintf(s_scrollback[s_scrollback_head], 256, "%s", l.c_str());
            s_scrollback_head = (s_scrollback_head + 1) % kConsoleLines;
            s_scrollback_count++;
        }
    }
    // Puts back the two positions but not the text of the slots written over. Two of these must
    // not overlap unless the inner one ends first.
    ~Scrollback() { s_scrollback_head = head_, s_scrollback_count = count_; }

private:
    int head_, count_;
};

// The path sits between single quotes in a shell command, so it must hold none itself. Reading as
// UTF-8 makes a malformed byte sequence fail as well as bad JSON. A machine without python3 also
// gives false.
bool PythonParses(const std::string& path) {
    std::string cmd = "python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8\"))' '" + path + "'";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(StateDump, LayoutOfAnEmptyAndAFilledState) {
    // Zeroed as a whole, because the expected text below relies on every field not set here
    // showing as 0.
    StateDumpGame g{};
    g.tick = -1;   // never shown below 0
    // Above 2147483647, so a signed format would show it as -294967296.
    g.timerRefHR = 4000000000u;
    g.wallMs = 1500;
    g.clockSrcMs = 1516;
    g.fps = 60;
    // Ten different values, so two counters swapped in the output can't go unnoticed: slot 3 holds
    // 4 and must appear as "polls".
    for (int i = 0; i < 10; i++) g.inputFlow[i] = (u32)i + 1;
    g.island = 2, g.cube = 17, g.cubeMode = 1, g.renderW = 640, g.renderH = 480;
    // The first and last slots pin both ends of the key order: hero[0] is "x" and hero[15] is
    // "zone_sce". The flags have only the top bit set and must print unsigned, as 2147483648.
    g.hero[0] = -5, g.hero[15] = 9, g.heroFlags = 0x80000000u;
    g.camera[14] = 1;
    g.inventory[2] = 250;
    {
        // Scoped so that the real scrollback positions are back before the second, filled one is
        // made further down.
        Scrollback sb({});
        // Compared as one text, so key order, spacing and line breaks are all part of the layout.
        // A new or moved key has to be changed here too. Empty lists stay on one line.
        EXPECT_EQ(StateDump_Format(g),
                  "{\n"
                  "  \"schema\": 1,\n"
                  "  \"tick\": 0,\n"
                  "  \"timer_ref_hr\": 4000000000,\n"
                  "  \"wall_ms\": 1500,\n"
                  "  \"clock_src_ms\": 1516,\n"
                  "  \"fps\": 60,\n"
                  "  \"throws\": 0,\n"
                  "  \"action_resets\": 0,\n"
                  "  \"input_flow\": { \"key_down_events\": 1, \"key_up_events\": 2, \"polled_rises\": 3, \"polls\": 4, "
                  "\"tabkey_rises\": 5, \"input_rises\": 6, \"input_rises_masked\": 7, \"frames_with_edge\": 8, "
                  "\"frames_with_edge_skipped\": 9, \"action_edges_skipped\": 10 },\n"
                  "  \"scene\": { \"island\": 2, \"cube\": 17, \"cube_mode\": \"exterior\", \"num_objects\": 0, "
                  "\"num_zones\": 0, \"num_tracks\": 0, \"num_patches\": 0, \"render_w\": 640, \"render_h\": 480 },\n"
                  "  \"hero\": { \"x\": -5, \"y\": 0, \"z\": 0, \"alpha\": 0, \"beta\": 0, \"gamma\": 0, \"life\": 0, "
                  "\"behaviour\": 0, \"weapon\": 0, \"body\": 0, \"anim\": 0, \"gen_anim\": 0, \"last_frame\": 0, "
                  "\"nb_frames\": 0, \"move\": 0, \"zone_sce\": 9, \"flags\": 2147483648, \"work_flags\": 0 },\n"
                  "  \"camera\": { \"beta\": 0, \"alpha\": 0, \"gamma\": 0, \"add_beta\": 0, \"distance\": 0, "
                  "\"offset_x\": 0, \"offset_y\": 0, \"offset_z\": 0, \"follow\": 0, \"hold_angle\": 0, "
                  "\"base_dist\": 0, \"view\": 0, \"zone\": 0, \"forced\": 0, \"cine\": 1 },\n"
                  "  \"inventory\": { \"magic_level\": 0, \"magic_point\": 0, \"gold\": 250, \"zlitos\": 0, "
                  "\"keys\": 0, \"clover_boxes\": 0 },\n"
                  "  \"actors\": [],\n"
                  "  \"vars\": { \"count\": 256, \"nonzero\": { } },\n"
                  "  \"vars_cube\": { \"count\": 80, \"nonzero\": { } },\n"
                  "  \"log\": []\n"
                  "}\n");
    }

    g.actors.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9u, 10, 11});
    // An all-zero actor still gets its own entry, unlike a zero variable, which is left out of
    // "nonzero".
    g.actors.push_back({});
    // The first and last indices show that the scan covers both ends. "count" stays 256 however
    // many entries are listed.
    g.varGame[0] = -1, g.varGame[255] = 32767;
    // Slot 79 is the last of the 80, and 200 would come out as -56 if the value were taken as a
    // signed byte.
    g.varCube[79] = 200;
    std::vector<std::string> lines;
    for (int i = 0; i < 20; i++) lines.push_back("line " + std::to_string(i));
    Scrollback sb(lines);
    std::string text = StateDump_Format(g);
    const char* tail =
        "  \"actors\": [\n"
        "    { \"index\": 0, \"x\": 1, \"y\": 2, \"z\": 3, \"beta\": 4, \"life\": 5, \"body\": 6, \"anim\": 7, "
        "\"move\": 8, \"flags\": 9, \"armure\": 10, \"nb_bonus\": 11 },\n"
        "    { \"index\": 1, \"x\": 0, \"y\": 0, \"z\": 0, \"beta\": 0, \"life\": 0, \"body\": 0, \"anim\": 0, "
        "\"move\": 0, \"flags\": 0, \"armure\": 0, \"nb_bonus\": 0 }\n"
        "  ],\n"
        "  \"vars\": { \"count\": 256, \"nonzero\": { \"0\": -1, \"255\": 32767 } },\n"
        "  \"vars_cube\": { \"count\": 80, \"nonzero\": { \"79\": 200 } },\n"
        "  \"log\": [\n"
        "    \"line 4\",\n";
    // The check must stop the test here, since substr throws when given npos as its start.
    size_t at = text.find("  \"actors\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, strlen(tail)), tail);
    const std::string end = ",\n    \"line 19\"\n  ]\n}\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << "the newest 16 lines, oldest first";
}

TEST(StateDump, StringsAreAlwaysValidJson) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the second case the literal is split after \x01 because a hex escape takes in every hex
    // digit that follows and would swallow the d.
    const Case cases[] = {
        {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
        {"a\tb\nc\x01" "d\x1f", "\"a\\tb\\nc\\u0001d\\u001f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\""},   // valid UTF-8 as is
        {"caf\xe9!", "\"caf\\u00e9!\""},                                // a lone code-page byte
        {"\xc0\x80", "\"\\u00c0\\u0080\""},                             // overlong
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},                  // surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},       // above U+10FFFF
        {"\xe2\x82", "\"\\u00e2\\u0082\""},                             // cut short at the end
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        std::string out;
        StateDump_AppendString(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }

    // A whole dump with such lines in the log parses as JSON.
    isotest::TempDir dir;
    std::string path = dir / "state.json";
    // These lines go through the log rather than straight to the escaper: a lone high byte,
    // control characters, quotes with a backslash, and two bytes that never occur in UTF-8.
    Scrollback sb({"caf\xe9 \x01\x7f", "quote \" back \\", "\xff\xfe"});
    ASSERT_EQ(control_dump_state(path.c_str()), 1);
    EXPECT_TRUE(PythonParses(path));
}

TEST(StateDump, WriterAndConsoleVerbs) {
    isotest::TempDir dir;
    std::vector<std::string> printed;
    // The sink is a lambda without captures, so it reaches the local vector through this static
    // pointer. The sink has to be removed before that vector goes away.
    static std::vector<std::string>* out;
    out = &printed;
    Console_EnsureRegistered();
    Console_SetLineSinkForTests([](const char* l) { out->push_back(l); });

    std::string path = dir / "d.json";
    Console_Execute(("dumpstate " + path).c_str());
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "dumpstate: wrote " + path);
    // Those 17 characters are the opening brace with its line break and the whole schema line.
    EXPECT_EQ(ReadFile(path).substr(0, 17), "{\n  \"schema\": 1,\n");

    // Capturing starts before the command, as a failure is told twice: the writer's reason on
    // stderr and the verb's own line in the console.
    StderrCapture err;
    Console_Execute("dumpstate /nonexistent-dir/d.json");
    EXPECT_EQ(err.Finish(), "[control] dump-state: cannot open /nonexistent-dir/d.json\n");
    EXPECT_EQ(printed.back(), "dumpstate: failed to write /nonexistent-dir/d.json");

    // Names under shoot/ in a user folder of our own: the folder is made on
    // first use, and names in one second get suffixes none, 1, 2.
    std::filesystem::create_directories(dir / "save");
    // The folder is written first and Directories_Forget called after it. The same order is kept
    // when the override is emptied at the end.
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", dir.path().c_str());
    Directories_Forget();
    std::vector<std::string> names;
    time_t start;
    for (int attempt = 0; attempt < 3; attempt++) {   // the three must fall in one second
        // A failed attempt's files would take the names of the next one's second.
        std::filesystem::remove_all(dir / "save/shoot");
        names.clear();
        T_CAPTURE_SEQ seq{};
        // Taken before the first name and compared again after the last. If both readings agree,
        // all three names were made in that second; if not, the round is repeated.
        start = time(nullptr);
        for (int i = 0; i < 3; i++) {
            char p[256];
            ASSERT_EQ(unique_shoot_path("shot", "png", &seq, p), 1);
            names.push_back(p);
            // Each name is taken up on disk before the next one is asked for.
            std::ofstream(p) << "x";
        }
        if (time(nullptr) == start) break;
    }
    std::string stem = dir / ("save/shoot/shot_" + std::to_string((u32)start));
    // With a start of 1700000000 the names end in shot_1700000000.png, shot_1700000000_1.png and
    // shot_1700000000_2.png.
    EXPECT_EQ(names, (std::vector<std::string>{stem + ".png", stem + "_1.png", stem + "_2.png"}));

    printed.clear();
    Console_Execute("screenshot");
    ASSERT_EQ(printed.size(), 1u);
    // rfind with position 0 is a starts-with test. The second in the name isn't known in advance,
    // so only the part before it is compared.
    EXPECT_EQ(printed[0].rfind("Screenshot (no console): " + dir.path() + "save/shoot/shot_", 0), 0u) << printed[0];
    EXPECT_EQ(printed[0].substr(printed[0].size() - 4), ".png");
    EXPECT_EQ(s_screenshot_png, 1);
    EXPECT_EQ("Screenshot (no console): " + std::string(s_screenshot_path), printed[0]);
    // The command leaves its path and the PNG flag in these globals, so they are cleared to keep
    // the request from outliving the test.
    s_screenshot_path[0] = 0, s_screenshot_png = 0;

    Console_Execute("dumpstate");
    EXPECT_EQ(printed.back().rfind("dumpstate: wrote " + dir.path() + "save/shoot/state_", 0), 0u) << printed.back();
    // The first 17 characters are "dumpstate: wrote ", and what remains is the path.
    EXPECT_TRUE(PythonParses(printed.back().substr(17)));

    Console_SetLineSinkForTests(nullptr);
    directoriesUserDir[0] = 0;
    Directories_Forget();
}

// Whatever stands at a capture's name takes it, as it does a numbered
// screenshot's: a link leading nowhere or to a file, a folder, a pipe, a file.
// The name handed out is the next one, and what stood is left as it was.
TEST(StateDump, WhateverStandsAtACaptureNameTakesIt) {
    isotest::TempDir dir;
    std::filesystem::create_directories(dir / "save/shoot");
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", dir.path().c_str());
    Directories_Forget();
    // Nothing is ever created at gone, while kept gets known content, so a write through either
    // kind of link would show.
    const std::string gone = dir / "gone", kept = dir / "kept";
    { std::ofstream(kept) << "kept"; }
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        // A std::function because the two link cases capture gone and kept, which a plain function
        // pointer couldn't carry.
        std::function<void(const std::string& at)> plant;
        fs::file_type stays;
    } things[] = {
        {"a link leading nowhere", [&](const std::string& at) { fs::create_symlink(gone, at); },
         fs::file_type::symlink},
        {"a link to a file", [&](const std::string& at) { fs::create_symlink(kept, at); }, fs::file_type::symlink},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }, fs::file_type::directory},
        {"a pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a file", [](const std::string& at) { std::ofstream(at) << "x"; }, fs::file_type::regular},
    };
    for (const auto& t : things) {
        for (const char* ext : {"png", "json"}) {
            SCOPED_TRACE(std::string(t.what) + " at a ." + ext);
            const char* prefix = !strcmp(ext, "png") ? "shot" : "state";
            std::string got, stem;
            for (int attempt = 0; attempt < 3; attempt++) {   // the plant and the name in one second
                // Removing the tree deletes the links themselves and not their targets, so kept
                // survives every round.
                fs::remove_all(dir / "save/shoot");
                fs::create_directories(dir / "save/shoot");
                const time_t start = time(nullptr);
                stem = dir / ("save/shoot/" + std::string(prefix) + "_" + std::to_string((u32)start));
                // The plant stands at the unsuffixed name for the second just read, which is the
                // name the call below would otherwise give out.
                t.plant(stem + "." + ext);
                T_CAPTURE_SEQ seq{};
                char p[256];
                ASSERT_EQ(unique_shoot_path(prefix, ext, &seq, p), 1);
                got = p;
                if (time(nullptr) == start) break;
            }
            EXPECT_EQ(got, stem + "_1." + ext);
            // symlink_status looks at the link itself. A status that follows links would report a
            // regular file for the link to kept and nothing found for the one to gone.
            EXPECT_EQ(fs::symlink_status(stem + "." + ext).type(), t.stays);
        }
    }

    // The console's commands name their files the same way: the links planted
    // at the names of this second and the next stay links, and what they lead
    // to stays as it was.
    std::vector<std::string> printed;
    static std::vector<std::string>* out;
    out = &printed;
    Console_EnsureRegistered();
    Console_SetLineSinkForTests([](const char* l) { out->push_back(l); });
    const struct {
        const char* command;
        const char* prefix;
        const char* ext;
        const char* says;   // the console's line before the path
    } commands[] = {
        {"screenshot", "shot", "png", "Screenshot (no console): "},
        {"dumpstate", "state", "json", "dumpstate: wrote "},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        fs::remove_all(dir / "save/shoot");
        fs::create_directories(dir / "save/shoot");
        std::vector<std::string> links;
        const u32 now = (u32)time(nullptr);
        // The command reads the clock itself, so names are blocked for three seconds from now on,
        // ten for each: no suffix, then _1 to _9. That makes 30 links, the even ones leading
        // nowhere and the odd ones to kept. A free name in such a second is the one ending in _10.
        for (u32 second = now; second < now + 3; second++)
            for (int n = 0; n < 10; n++) {
                std::string name = std::string(c.prefix) + "_" + std::to_string(second);
                if (n) name += "_" + std::to_string(n);
                links.push_back(dir / ("save/shoot/" + name + "." + c.ext));
                fs::create_symlink(n % 2 ? kept : gone, links.back());
            }
        printed.clear();
        Console_Execute(c.command);
        ASSERT_EQ(printed.size(), 1u);
        ASSERT_EQ(printed[0].rfind(c.says, 0), 0u) << printed[0];
        const std::string path = printed[0].substr(strlen(c.says));
        EXPECT_TRUE(std::find(links.begin(), links.end(), path) == links.end()) << path << " was a link";
        for (const std::string& l : links) EXPECT_TRUE(fs::is_symlink(l)) << l;
        // Opening a dangling link for writing would create its target, so gone appearing would
        // mean the command wrote through a link.
        EXPECT_FALSE(fs::exists(gone));
        EXPECT_EQ(ReadFile(kept), "kept");
        s_screenshot_path[0] = 0, s_screenshot_png = 0;
    }
    // Removed while printed still exists, since the sink would otherwise keep a pointer to a dead
    // vector.
    Console_SetLineSinkForTests(nullptr);
    directoriesUserDir[0] = 0;
    Directories_Forget();
}
