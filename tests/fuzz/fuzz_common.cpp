// Shared by every fuzz target, in the libFuzzer build and in the replay build.
#include "tests/fuzz/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/theend.h"
#include "platform/timer.h"
#include "tools/fixture/fixture.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {
std::string s_scratch;
void RemoveScratch() {
    std::error_code ec;
    if (!s_scratch.empty()) fs::remove_all(s_scratch, ec);
}
}  // namespace

const std::string& ScratchDir() {
    if (s_scratch.empty()) {
        // /dev/shm keeps the per-input files off the disk when it exists.
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base) + "/zarn-fuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) Fail("cannot make a scratch folder");
        s_scratch = buf.data();
        atexit(RemoveScratch);
    }
    return s_scratch;
}

std::string WriteScratch(const std::string& name, const u8* data, size_t size) {
    std::string path = ScratchDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write a scratch file");
    if (size && fwrite(data, 1, size, f) != size) Fail("cannot write a scratch file");
    fclose(f);
    return path;
}

const std::string& GameData() {
    static std::string dir;
    if (dir.empty()) {
        dir = ScratchDir() + "/game";
        // A folder the generator wrote before, copied: targets change files
        // in theirs, and generating takes minutes in an instrumented build.
        // ZARN_FUZZ_GAME_DATA names one (scripts/fuzz); else the build's own.
        std::string from;
        if (const char* env = getenv("ZARN_FUZZ_GAME_DATA"); env && *env) from = env;
#ifdef ZARN_GAMEDATA
        if (from.empty() && fs::is_regular_file(ZARN_GAMEDATA "/ZARN.HQR")) from = ZARN_GAMEDATA;
#endif
        std::string err;
        if (!from.empty()) {
            std::error_code ec;
            fs::copy(from, dir, fs::copy_options::recursive, ec);
            if (ec) Fail(("cannot copy the game data: " + ec.message()).c_str());
        } else if (!fixture::WriteGameData(dir, &err)) {
            Fail(("cannot write game data: " + err).c_str());
        }
        if (!dir.empty() && dir.back() != '/') dir += '/';
    }
    return dir;
}

FuzzBytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return FuzzBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {
void (*&StartHook())() {
    static void (*hook)() = nullptr;
    return hook;
}
}  // namespace

void SetStartHook(void (*start)()) { StartHook() = start; }

namespace {
void (*s_endedHook)() = nullptr;
size_t s_orderlyEnds = 0;

// An orderly end of the engine, thrown where the process would have ended.
struct OrderlyEnd {
    int status;
};
void LeaveByException(int status) { throw OrderlyEnd{status}; }
}  // namespace

void SetEndedHook(void (*ended)()) { s_endedHook = ended; }
void StopInput() { throw OrderlyEnd{-1}; }
size_t OrderlyEnds() { return s_orderlyEnds; }

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_endHooks.leaving = fuzz::LeaveByException;
    try {
        return FuzzOneInput(data, size);
    } catch (const fuzz::OrderlyEnd& end) {
        // The game ended here for this input (its data says so), or the target
        // stopped watching it: the next input starts from a clock that runs
        // and from no end recorded.
        if (end.status >= 0) {
            fuzz::s_orderlyEnds++;
            fprintf(stderr, "[fuzz] the input ended the game (reason %d: %s)\n", End_Num, End_Error ? End_Error : "");
        }
        End_Num = -1;
        End_Error = nullptr;
        CmptMemoTimerRef = 0;
        while (TimerLock > 0) UnlockTimer();
        if (fuzz::s_endedHook) fuzz::s_endedHook();
        return 0;
    }
}

namespace fuzz {

void Fail(const char* what) {
    fprintf(stderr, "fuzz property failed: %s\n", what);
    abort();
}

}  // namespace fuzz

// ZARN_FUZZ_WRITE_SEEDS=DIR writes the target's seeds into DIR and ends the
// run: scripts/fuzz seeds each corpus that way before fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("ZARN_FUZZ_WRITE_SEEDS");
    if (!dir || !*dir) {
        if (fuzz::StartHook()) fuzz::StartHook()();
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::vector<FuzzBytes> seeds = FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); i++) {
        char name[32];
        snprintf(name, sizeof name, "/seed-%03zu", i);
        std::ofstream out(std::string(dir) + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
    fprintf(stderr, "%zu seeds written to %s\n", seeds.size(), dir);
    exit(0);
}
