// Runs of the built program that hand state from one run to the next or
// check one capture against another: a save written by one process and loaded
// by the next, and the projection hash against the capture it summarises.
#include "tests/blackbox.h"
#include <cinttypes>
#include <cstdio>
#include "data/hqr.h"
#include "data/memory.h"
#include "tools/fixture/hqr_writer.h"

using namespace blackbox;

namespace {

std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// One member line of the dump ("  \"hero\": {...}"), or empty.
std::string Member(const std::string& dump, const std::string& name) {
    const std::string key = "  \"" + name + "\": ";
    size_t at = dump.find(key);
    if (at == std::string::npos) return "";
    return dump.substr(at, dump.find('\n', at) - at);
}

// Another version of a scene of the generated game: the same scene with
// another checksum, which no save made before matches.
void RestampScene(const std::string& archive, s32 scene, u32 from, u32 to) {
    std::vector<fixture::HqrEntry> entries;
    int stamped = 0;
    for (s32 i = 0;; i++) {
        u8* p = static_cast<u8*>(LoadMalloc_HQR(archive.c_str(), i));
        if (!p && i > scene + 1) break;
        fixture::HqrEntry e;
        if (p) e.data.assign(p, p + LoadMallocFileSize);
        e.absent = p == nullptr;
        NormFree(p);
        for (size_t k = 0; i == scene + 1 && k + 4 <= e.data.size(); k++) {
            u32 v = 0;
            memcpy(&v, e.data.data() + k, 4);
            if (v != from) continue;
            memcpy(e.data.data() + k, &to, 4);
            stamped++;
        }
        entries.push_back(e);
    }
    ASSERT_EQ(stamped, 1);
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(archive, entries, &err)) << err;
}

// A first run that enters scene 1 and, at tick 40, writes the bug save name
// and, when dumped, its state to "saved.json" beside it.
void SaveABugInScene1(Sandbox& box, const std::string& name, bool dumped) {
    std::vector<std::string> args = {"--tick", "40", "--exec-at", "5", "cube 1", "--exec-at", "40", "savebug " + name};
    if (dumped) args.insert(args.end(), {"--exec-at", "40", "dumpstate saved.json"});
    args.push_back("--exit");
    Result w = box.Run(Args(box, args));
    ASSERT_EQ(w.status, 0) << w.err;
    ASSERT_TRUE(fs::exists(box.Path("user/save/bugs/" + name + ".zrn"))) << w.out;
}

}  // namespace

TEST(SaveBlackBox, ASaveWrittenByOneRunIsLoadedByTheNext) {
    Sandbox box;
    box.MakeGameData("game");
    ASSERT_NO_FATAL_FAILURE(SaveABugInScene1(box, "trip", true));

    ASSERT_NE(Member(Slurp(box.Path("saved.json")), "scene").find("\"cube\": 1,"), std::string::npos);
    // The second process starts a new game (in scene 0), then loads the save; the state
    // after the load is the state the first process saved.
    Result r = box.Run(Args(box, {"--tick", "3", "--exec-at", "1", "loadbug trip",
                                  "--exec-at", "2", "dumpstate loaded.json", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
    const std::string saved = Slurp(box.Path("saved.json")), loaded = Slurp(box.Path("loaded.json"));
    ASSERT_FALSE(loaded.empty()) << r.out << r.err;
    for (const char* member : {"scene", "inventory", "vars", "vars_cube"})
        EXPECT_EQ(Member(loaded, member), Member(saved, member)) << member;
    // Actors with sprites and bodies come back in their places.
    EXPECT_EQ(Count(loaded, "\"index\": "), Count(saved, "\"index\": "));
}

// A save loaded from the console is loaded once: what the player does after it
// (a game variable set) survives the next scene change, which is an ordinary one.
TEST(SaveBlackBox, AConsoleLoadIsNotLoadedAgainAtTheNextSceneChange) {
    Sandbox box;
    box.MakeGameData("game");
    ASSERT_NO_FATAL_FAILURE(SaveABugInScene1(box, "trip", false));
    fs::copy_file(box.Path("user/save/bugs/trip.zrn"), box.Path("user/save/mine.zrn"));
    for (const char* load : {"loadbug trip", "load mine"}) {
        SCOPED_TRACE(load);
        fs::remove(box.Path("user/brellin.log"));
        Result r = box.Run(Args(box, {"--exec", "cubetrace 1", "--tick", "40", "--exec-at", "3", load,
                                      "--exec-at", "15", "vargame 100 7", "--exec-at", "25", "cube 3",
                                      "--exec-at", "40", "vargame 100", "--exit"}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string log = box.Log();
        EXPECT_NE(log.find("[cube] island 0: 0 -> 1 (load)"), std::string::npos) << log;
        EXPECT_NE(log.find("[cube] island 0: 1 -> 3\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("-> 3 (load)"), std::string::npos) << log;
        // The last line is the one read after the change.
        const size_t last = r.out.rfind("vargame[100] = ");
        ASSERT_NE(last, std::string::npos) << r.out;
        EXPECT_NE(last, r.out.find("vargame[100] = ")) << r.out;
        EXPECT_EQ(r.out.substr(last, 17), "vargame[100] = 7\n") << r.out;
    }
}

// A save of a scene that changed since (its checksum differs) brings the game
// but not the scene. Loaded from the console while the hero drives the buggy
// on the island, it puts him on his feet in that scene: he does not drive on
// without a buggy.
TEST(SaveBlackBox, ALoadWhileDrivingWalksInASceneThatChanged) {
    Sandbox box;
    box.MakeGameData("game");
    ASSERT_NO_FATAL_FAILURE(SaveABugInScene1(box, "hall", true));
    const std::string saved = Member(Slurp(box.Path("saved.json")), "hero");
    ASSERT_NE(saved.find("\"move\": 1,"), std::string::npos) << saved;
    RestampScene(box.Path("game/scene.hqr"), 1, 0x5C0E0001, 0x5C0E0101);

    // North from the island's landing to the buggy, and into it.
    Result r = box.Run(Args(box, {"--no-pace", "--exec", "cubetrace 1; cube 2", "--exec-at", "20",
                                  "input fseq 0:up:800/900:action:5", "--exec-at", "1000", "dumpstate driving.json",
                                  "--exec-at", "1001", "loadbug hall", "--tick", "1020", "--dump-state", "end.json",
                                  "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = box.Log();
    ASSERT_NE(log.find("takes the buggy's wheel"), std::string::npos) << log;
    const std::string driving = Member(Slurp(box.Path("driving.json")), "hero");
    ASSERT_NE(driving.find("\"move\": 13,"), std::string::npos) << driving;
    EXPECT_NE(log.find(": 2 -> 1 (load)"), std::string::npos) << log;
    const std::string end = Slurp(box.Path("end.json"));
    EXPECT_NE(Member(end, "scene").find("\"cube\": 1,"), std::string::npos) << Member(end, "scene");
    const std::string hero = Member(end, "hero");
    EXPECT_NE(hero.find("\"move\": 1,"), std::string::npos) << hero;
    EXPECT_EQ((std::stoul(hero.substr(hero.find("\"work_flags\": ") + 15)) >> 21) & 1, 0u) << hero;
}

TEST(ProjectionBlackBox, HashFileIsTheDigestOfTheCaptureFile) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run(Args(box, {"--tick", "30", "--capture-projection", "cap.txt", "--projection-hash", "hash.txt",
                                  "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string capture = Slurp(box.Path("cap.txt")), hash = Slurp(box.Path("hash.txt"));
    const std::string header = "# projrec v1\n";
    ASSERT_EQ(capture.compare(0, header.size(), header), 0) << capture.substr(0, 80);
    // FNV-1a 64 over every byte after the header, line feeds included.
    uint64_t h = 0xcbf29ce484222325ull;
    long events = 0;
    for (size_t i = header.size(); i < capture.size(); i++) {
        h = (h ^ (uint8_t)capture[i]) * 0x100000001b3ull;
        if (capture[i] == '\n') events++;
    }
    ASSERT_GT(events, 0);
    char want[128];
    snprintf(want, sizeof want, "# projrec-hash v1\nSCENE events=%ld fnv1a=%016" PRIx64 "\n", events, h);
    EXPECT_EQ(hash, want);
}
