// The engine's model archives (animations, bodies, sprite animations, fixed
// objects) when they are there but cut short: the run ends naming the archive
// as damaged game data, as a damaged scene or island does, not as a lack of
// memory; a missing archive stays a missing file.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include "data/hqr.h"
#include "data/memory.h"
#include "game/game.h"
#include "platform/theend.h"
#include "tests/draw2d_screen.h"
#include "tests/game_world.h"

namespace {

namespace fs = std::filesystem;

void PrintReason() { fprintf(stderr, "reason=%d text=%s\n", End_Num, End_Error ? End_Error : "(null)"); }

struct EngineArchivesDeathTest : testing::Test {
    TestScreen screen{640, 480};
    GameWorld world;
    void SetUp() override {
        std::string err;
        world.ownCopy = true;   // the archives are cut short in place
        ASSERT_TRUE(world.Start(screen.w, screen.h, &err)) << err;
    }
    void TearDown() override { world.Stop(); }
    // Keeps the archive's offset table and the first bytes of its first entry.
    void CutShort(const std::string& name) {
        const std::string path = world.dir + "/" + name;
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        u8 head[4] = {};
        ASSERT_EQ(fread(head, 1, 4, f), 4u);
        fclose(f);
        const u32 table = head[0] | head[1] << 8 | head[2] << 16 | (u32)head[3] << 24;
        ASSERT_LT(table + 16, fs::file_size(path)) << path;
        fs::resize_file(path, table + 16);
    }
};

TEST_F(EngineArchivesDeathTest, CutShortArchivesEndAsDamagedData) {
    struct Case {
        const char* name;
        std::function<void()> damage, load;
        const char* expected;
    };
    auto cut = [this](const char* name) { return [this, name] { CutShort(name); }; };
    auto remove = [this](const char* name) { return [this, name] { fs::remove(world.dir + "/" + name); }; };
    const Case cases[] = {
        {"anim.hqr cut short", cut("anim.hqr"), [] { GivePtrAnim(0); }, "reason=6 text=.*/anim.hqr\n"},
        {"body.hqr cut short", cut("body.hqr"), [] { GivePtrBody(0); }, "reason=6 text=.*/body.hqr\n"},
        {"objfix.hqr cut short", cut("objfix.hqr"),
         [] {
             if (HQR_ObjFix) HQR_Free_Ressource(HQR_ObjFix);
             HQR_ObjFix = MakeCache("objfix.hqr", ObjFixMem, ObjFixMem / 1000, nullptr);
             InitDarts();
         },
         "reason=6 text=.*/objfix.hqr\n"},
        {"anim3ds.hqr cut short", cut("anim3ds.hqr"), [] { LoadActorResources(); }, "reason=6 text=.*/anim3ds.hqr\n"},
        {"anim3ds.hqr without a table", [this] { fs::resize_file(world.dir + "/anim3ds.hqr", 2); },
         [] { LoadActorResources(); }, "reason=6 text=.*/anim3ds.hqr\n"},
        {"body.hqr missing after start", remove("body.hqr"), [] { GivePtrBody(0); }, "reason=0 text=.*/body.hqr\n"},
        {"anim3ds.hqr missing", remove("anim3ds.hqr"), [] { LoadActorResources(); },
         "reason=0 text=.*/anim3ds.hqr\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT({
            atexit(PrintReason);
            HQRGetErrorFunc = ErrorHQRGet;
            c.damage();
            c.load();
            fprintf(stderr, "no end\n");
            exit(3);
        }, testing::ExitedWithCode(1), c.expected);
    }
}

}  // namespace
