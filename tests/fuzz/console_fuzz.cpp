// Console lines against the loaded generated game, with every command and
// console variable registered, in two modes chosen by the input's first byte:
// - typed: each line runs through Console_Execute, then the world takes a
//   simulation step and is drawn;
// - '>' first: the lines are console-command records of a recording that is
//   replayed, so they run as a replay runs them (outside input, confined).
//   After each input nothing may have been written outside the recordings
//   folder of the temporary user folder: the scratch folder (game data, user
//   folder, working folder) is compared with what it was, and so is every path
//   a line names. ZARN_FUZZ_ALLOW_WRITES (folders of the user folder, split
//   by ':') lets a long run go on past writes already known and reported.
// The verbs that hand the screen to a modal sequence waiting for a player
// (menus, credits, slides, movies) or that end the process are left out.
// The run's working folder (so the corpus paths given to the run must be
// absolute) lies deep inside the scratch folder and a path
// that starts at the root or the home folder is moved into it, so that a
// fuzzed line never reaches the machine's own files.
// Input: text, one command per line.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/directories.h"
#include "devtools/devtools.h"
#include "devtools/recfile.h"
#include "devtools/recorder_internal.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostLines = 24;
constexpr int kMostReplaySteps = 256;
// Deeper than a recorded line's ".." can climb out of.
constexpr int kWorkDepth = kRecCommandMax / 3 + 2;
const char* const kModal[] = {"exit", "ui", "credits", "slide", "playvideo", "resolution", "rec", "load", "loadbug"};

std::string Verb(const std::string& line) {
    size_t a = 0;
    while (a < line.size() && (u8)line[a] <= 32) a++;
    size_t b = a;
    while (b < line.size() && (u8)line[b] > 32) b++;
    return line.substr(a, b - a);
}

bool Modal(const std::string& line) {
    const std::string verb = Verb(line);
    for (const char* m : kModal)
        if (!strcasecmp(verb.c_str(), m)) return true;
    return false;
}

// A path from the root or the home folder lands inside the scratch folder.
std::string KeepInside(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); i++) {
        const bool starts = i == 0 || (u8)line[i - 1] <= 32;
        if (starts && (line[i] == '/' || line[i] == '~' || line[i] == '\\')) out += "outside";
        out += line[i];
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (int n = 0; n < kMostLines && at <= text.size(); n++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, std::min<size_t>(end - at, kRecCommandMax));
        at = end + 1;
        if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
        if (!Modal(line)) lines.push_back(KeepInside(line));
    }
    return lines;
}

const std::string& WorkDir() {
    static std::string dir;
    if (dir.empty()) {
        dir = fuzz::ScratchDir() + "/work";
        for (int i = 0; i < kWorkDepth; i++) dir += "/d";
        fs::create_directories(dir);
    }
    return dir;
}

void Start() {
    fuzz::StartGame();
    Console_EnsureRegistered();
    setenv("HOME", (fuzz::ScratchDir() + "/home").c_str(), 1);
    if (chdir(WorkDir().c_str()) != 0) fuzz::Fail("cannot enter the working folder");
}
const bool kStarted = (fuzz::SetStartHook(&Start), true);

// ---- Typed lines -------------------------------------------------------------

void RunTyped(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Console_Execute(line.c_str());
    NewCube = -1;
    FlagTheEnd = -1;
    TimerRefHR += 50;
    DoSimulationStep();
    // Drawn as the game loop draws: whole when a line or the step asked for it.
    AffScene(FirstTime);
    FirstTime = 0;
    NewCube = -1;
}

// ---- Replayed lines ----------------------------------------------------------

std::string RecordingsDir() {
    char folder[256];
    GetRecordingsPath(folder, nullptr);
    std::string dir = folder;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

// A recording as the recorder writes one, whose only events are the lines as
// console-command records, a few to a tick.
FuzzBytes Recording(const std::vector<std::string>& lines) {
    FILE* f = tmpfile();
    RecWriter w{f};
    char magic[32];
    snprintf(magic, sizeof magic, "ZARNREC %d\n", kRecFormat);
    RecW_Bytes(w, magic, strlen(magic));
    char header[kRecHeaderSize];
    write_mode_lines(header, RecHeaderContext{0, "-", 0, 0, 0});
    RecW_Bytes(w, header, strlen(header));
    char line[kRecBindingsLine];
    if (RecFmt_WriteBindings(line, sizeof line, DefKeys, kActionCount, "bindings.keyboard="))
        RecW_Bytes(w, line, strlen(line));
    if (RecFmt_WriteBindings(line, sizeof line, GamepadKeys, kActionCount, "bindings.gamepad="))
        RecW_Bytes(w, line, strlen(line));
    RecW_U8(w, '\n');
    for (u32 tick = 0, i = 0; tick < 8; tick++) {
        for (int k = 0; k < 4 && i < lines.size(); k++) RecW_Command(w, tick, lines[i++].c_str());
        RecW_U8(w, 0);   // a quiet poll
        RecW_Tick(w, tick, tick * 16, 0, false);
    }
    const u8 snapshot[4] = {'s', 'n', 'a', 'p'};
    RecW_Chunk(w, REC_TAG_END_SNAP, snapshot, sizeof snapshot);
    fflush(f);
    rewind(f);
    FuzzBytes out;
    for (int c; (c = fgetc(f)) != EOF;) out.push_back((u8)c);
    fclose(f);
    return out;
}

struct Stamp {
    bool there;
    off_t size;
    timespec mtime;
    bool operator!=(const Stamp& o) const {
        return there != o.there || size != o.size || mtime.tv_sec != o.mtime.tv_sec || mtime.tv_nsec != o.mtime.tv_nsec;
    }
};

Stamp StampOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {false, 0, {}};
    return {true, S_ISDIR(st.st_mode) ? 0 : st.st_size, S_ISDIR(st.st_mode) ? timespec{} : st.st_mtim};
}

// The folders a replay may write into: the recordings folder, and those the
// run was told to let pass.
std::vector<std::string> Allowed() {
    std::vector<std::string> allowed = {RecordingsDir()};
    const char* more = getenv("ZARN_FUZZ_ALLOW_WRITES");
    for (std::string rest = more ? more : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty()) allowed.push_back(std::string(directoriesUserDir) + folder);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    for (std::string& a : allowed)
        while (!a.empty() && a.back() == '/') a.pop_back();
    return allowed;
}

bool IsAllowed(const std::string& path) {
    static const std::vector<std::string> allowed = Allowed();
    for (const std::string& a : allowed)
        if (path == a || path.rfind(a + "/", 0) == 0) return true;
    return false;
}

// Every file and folder of the scratch folder but the ones a replay may write.
std::map<std::string, Stamp> Tree() {
    std::map<std::string, Stamp> tree;
    std::error_code ec;
    fs::recursive_directory_iterator it(fuzz::ScratchDir(), fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (IsAllowed(path)) {
            it.disable_recursion_pending();
            continue;
        }
        tree[path] = StampOf(path);
    }
    return tree;
}

// The words of the lines read as paths, from the working folder.
std::map<std::string, Stamp> Named(const std::vector<std::string>& lines) {
    std::map<std::string, Stamp> named;
    for (const std::string& line : lines) {
        size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && (u8)line[at] <= 32) at++;
            size_t end = at;
            while (end < line.size() && (u8)line[end] > 32) end++;
            if (end > at) {
                std::string word = line.substr(at, end - at);
                if (word[0] != '/') word = WorkDir() + "/" + word;
                named[word] = StampOf(word);
            }
            at = end;
        }
    }
    return named;
}

void RunReplayed(const std::vector<std::string>& lines) {
    // Outputs a typed line of an earlier input left open are written by the
    // run, not by the replay: they are closed first.
    for (const char* line : {"perftrace log off", "perftrace stop", "perftrace reset"}) Console_Execute(line);
    const std::map<std::string, Stamp> before = Tree(), namedBefore = Named(lines);
    const FuzzBytes rec = Recording(lines);
    const std::string path = RecordingsDir() + "/fuzz.rec";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(rec.data(), 1, rec.size(), f) != rec.size()) fuzz::Fail("cannot write the recording");
    fclose(f);
    if (Record_Play(path.c_str())) {
        for (int i = 0; i < kMostReplaySteps && s_replaying; i++) {
            replay_poll_step();
            if (s_replaying) replay_tick_step();
        }
        if (s_replaying || s_f || s_reloadState) Record_Stop();
    }
    NewCube = -1;
    FlagTheEnd = -1;

    const std::map<std::string, Stamp> after = Tree(), namedAfter = Named(lines);
    for (const auto& [p, stamp] : after) {
        const auto was = before.find(p);
        if (was == before.end() || was->second != stamp) {
            fprintf(stderr, "written outside the recordings folder during a replay: %s\n", p.c_str());
            fuzz::Fail("a replayed command wrote outside the recordings folder");
        }
    }
    for (const auto& [p, stamp] : namedAfter) {
        if (IsAllowed(p)) continue;
        if (namedBefore.at(p) != stamp) {
            fprintf(stderr, "written outside the recordings folder during a replay: %s\n", p.c_str());
            fuzz::Fail("a replayed command wrote outside the recordings folder");
        }
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Start();
    PathVmf[0] = 0;
    const bool replayed = size > 0 && data[0] == '>';
    const std::vector<std::string> lines = Lines(std::string(data + replayed, data + size));
    if (replayed) RunReplayed(lines);
    else RunTyped(lines);
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    // Every verb alone, then with arguments of the kinds its usage names.
    const char* const verbs[] = {
        "cube", "give", "disc", "distrib", "listvideos", "playjingle", "playmusic", "playsample", "audio", "video",
        "buildinfo", "loglevel", "listsaves", "listbugs", "timer", "status", "screenshot", "dumpstate", "savebug",
        "settings_before", "vsync", "fixedtimestep", "teleport", "behaviour", "weapon", "varcube", "vargame", "flags",
        "lifetrace", "objtrace", "useitem", "mouse_capture", "cubetrace", "camtrace", "inputflow", "stick", "mouse",
        "camnudge", "skipmodals", "input", "key", "zonelist", "perftrace", "help", "cmdlist", "varlist"};
    const char* const withArguments[] = {
        "cube 1\ncube 0\ncube -1\ncube 999",
        "give 3 5\ngive 0\ngive 40 -1\ngive 99999 2",
        "disc 1\ndisc off\ndistrib 2\ndistrib qo\ndistrib logo on\ndistrib 9",
        "playjingle 3\nplayjingle 27\nplaymusic 2 1\nplaymusic 0 0\nplaysample 6 4096 100 2 90 20\nplaysample -1",
        "video log 1\nvideo log 0\naudio 1\nloglevel 2\nloglevel debug\nloglevel 9",
        "timer 1\nstatus full\nbuildinfo x",
        "screenshot shot.png\nscreenshot ../../up.png\nscreenshot sub/deep.png\nscreenshot /abs.png",
        "dumpstate state.txt\ndumpstate ../state.txt\ndumpstate /tmp/state.txt\ndumpstate .\ndumpstate ..",
        "savebug fuzz\nsavebug ../escape\nsavebug /abs\nsavebug ~/home",
        "perftrace start\nperftrace status\nperftrace dump trace.json\nperftrace autodump ../a.json\n"
        "perftrace log log.txt\nperftrace log off\nperftrace stop\nperftrace reset",
        "settings_before 1\nvsync 0\nvsync 1\nfixedtimestep 1\nfixedtimestep 16\nfixedtimestep 0",
        "teleport 100 200 300\nteleport 1 2 3 512\nteleport actor 1\nteleport actor 99",
        "behaviour 2\nbehaviour 9\nweapon 1\nweapon 0",
        "varcube 2 1\nvarcube 2\nvarcube 999 1\nvargame 10 3\nvargame 10\nvargame -5 1\nflags\nflags 1",
        "lifetrace 1\nlifetrace off\nobjtrace 0\nobjtrace off\nobjtrace 300",
        "useitem 1\nuseitem 1 10 2\nuseitem trace 1\nuseitem trace 0\nuseitem 99",
        "mouse_capture 0\nmouse_capture 1\ncubetrace 1\ncubetrace 0\ncamtrace 1\ncamtrace 0\ninputflow 1",
        "stick 10 -10\nstick 10 -10 5\nstick off\nmouse 4 -2\nmouse 4 -2 3 1\nmouse off\ncamnudge 5\ncamnudge 5 2 3",
        "skipmodals 1\nskipmodals 0\ninput 1\ninput 1 4\ninput seq 0:1:2/3:4:1\ninput fseq 0:2:1\ninput trace 1\n"
        "input off",
        "key F1\nkey esc 2 1\nkey 41\nkey off\nkey pad-a\nzonelist\nzonelist 1",
        "help cube\nhelp fps\nhelp nothing\nfps\nfps 1\ngodmode on\nzv\nhorizon\ncam_hd 1\nsnd_music 50\nmouse_confine 2",
    };
    std::vector<FuzzBytes> seeds;
    auto add = [&](const std::string& text) {
        seeds.emplace_back(text.begin(), text.end());
        std::string replayed = ">";
        for (const std::string& line : Lines(text)) replayed += line + "\n";
        seeds.emplace_back(replayed.begin(), replayed.end());
    };
    std::string alone;
    for (size_t i = 0; i < sizeof verbs / sizeof *verbs; i++) {
        alone += std::string(verbs[i]) + "\n";
        if (i % kMostLines == kMostLines - 1) add(alone), alone.clear();
    }
    if (!alone.empty()) add(alone);
    for (const char* text : withArguments) add(text);
    return seeds;
}
