// Aligned blocks, cache capacities and the main buffer's regions, over
// synthetic game-data folders.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "tools/fixture/hqr_writer.h"

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

// Packs each value as four bytes, lowest first, whatever the host's byte order: 5000 is 0x1388 and
// becomes 88 13 00 00.
Bytes U32s(std::initializer_list<u32> values) {
    Bytes out;
    for (u32 v : values)
        for (int i = 0; i < 4; i++) out.push_back((u8)(v >> (8 * i)));
    return out;
}
Bytes Filled(size_t n, u8 v) { return Bytes(n, v); }

// A temporary game-data folder, made the engine's game-data directory.
struct GameDir {
    std::string path;
    // The constructor and destructor both copy sizeof saved bytes, so directoriesResDir has to be
    // at least 256 bytes long; shrinking it means changing this array too.
    char saved[256];
    GameDir() {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/zarn_mem_XXXXXX";
        path = mkdtemp(tmpl);
        memcpy(saved, directoriesResDir, sizeof saved);
        // The engine's copy gets a trailing slash while path has none, which is why Hqr adds its
        // own slash before the name.
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", path.c_str());
    }
    ~GameDir() {
        // The old directory goes back before the folder is deleted, so the engine's path does not
        // name a folder that is gone.
        memcpy(directoriesResDir, saved, sizeof saved);
        fs::remove_all(path);
    }
    void Hqr(const char* name, const std::vector<fixture::HqrEntry>& entries) const {
        std::string err;
        EXPECT_TRUE(fixture::WriteHqr(path + "/" + name, entries, &err)) << err;
    }
};

int s_fakeRam;
// g_platform.RAM is a plain function pointer and cannot carry state, so the faked size travels
// through s_fakeRam.
int FakeRam() { return s_fakeRam; }

struct RamScope {
    // The member initialiser runs before the constructor body, so the real function is saved
    // before FakeRam takes its place.
    int (*saved)() = g_platform.RAM;
    explicit RamScope(int mib) {
        s_fakeRam = mib;
        g_platform.RAM = FakeRam;
    }
    ~RamScope() { g_platform.RAM = saved; }
};

// Sets or clears ZARN_DBG_ISOLATE for a scope and restores it afterwards.
struct IsolateScope {
    // Tells an unset variable from one set to an empty text; value alone could not, and the
    // destructor has to restore either state exactly.
    bool had;
    std::string value;
    explicit IsolateScope(bool on) {
        const char* v = getenv("ZARN_DBG_ISOLATE");
        had = v != nullptr;
        if (v) value = v;
        if (on)
            setenv("ZARN_DBG_ISOLATE", "1", 1);
        else
            unsetenv("ZARN_DBG_ISOLATE");
    }
    ~IsolateScope() {
        if (had)
            setenv("ZARN_DBG_ISOLATE", value.c_str(), 1);
        else
            unsetenv("ZARN_DBG_ISOLATE");
    }
};

}  // namespace

TEST(NormMalloc, BlocksAreAlignedAndRememberTheirStart) {
    // The sizes sit on both sides of the 32-byte alignment step, with zero as the smallest
    // request; even that one must return a usable pointer.
    for (u64 size : {0ull, 1ull, 15ull, 31ull, 32ull, 33ull, 4096ull, 1ull << 20}) {
        SCOPED_TRACE(size);
        u8* p = static_cast<u8*>(NormMalloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 32, 0u);
        // The byte in front of the block must hold 1 to 32. That is the range of distances to the
        // next 32-byte boundary when at least one byte is kept free: a start that is already
        // aligned moves by the full 32.
        EXPECT_GE(p[-1], 1);
        EXPECT_LE(p[-1], 32);
        memset(p, 0x77, size);   // the whole block is usable
        NormFree(p);
    }
    NormFree(nullptr);
    // Adding 32 to the largest u64 wraps to 31, so an unchecked sum would ask for a tiny block and
    // succeed. The request has to fail instead.
    EXPECT_EQ(NormMalloc(~0ull), nullptr) << "no wrap-around of size + 32";
}

TEST(AdjustHQRMem, FloorsCeilingsAndGameDataMinima) {
    struct Case {
        const char* name;
        int ramMiB;
        bool minimaFile;
        u32 m0, m1, m2;
        // Sprite ObjFix Anim3DS Anim Body Sample IsleObj CubeInfos ListDecors MapPGround ListTexDef MapSommetY MapIntensity
        u32 expect[13];
    };
    // The three minima m0, m1 and m2 raise ListDecors, IsleObj and ListTexDef in that order. With
    // 1 MiB these come to 13107, 98304 and 23589 by themselves; minima of 50000, 200000 and 100000
    // replace all three, and the other capacities stay as they were.
    const Case cases[] = {
        {"0 MiB: floors and the game data's minima", 0, true, 20000, 30000, 40000,
         {30000, 50000, 100000, 40000, 110000, 150000, 30000, 100, 20000, 32768, 40000, 8450, 8450}},
        {"1 MiB without game data", 1, false, 0, 0, 0,
         {32768, 50000, 100000, 65536, 110000, 150000, 98304, 1000, 13107, 52428, 23589, 26214, 13107}},
        {"1 MiB with larger minima", 1, true, 50000, 200000, 100000,
         {32768, 50000, 100000, 65536, 110000, 150000, 200000, 1000, 50000, 52428, 100000, 26214, 13107}},
        {"8192 MiB counts as 1 GiB: every ceiling", 8192, true, 20000, 30000, 40000,
         {200000, 300000, 300000, 400000, 300000, 600000, 16000000, 1000, 200000, 500000, 200000, 300000, 200000}},
        {"a negative report counts as more than 1 GiB", -1, false, 0, 0, 0,
         {200000, 300000, 300000, 400000, 300000, 600000, 16000000, 1000, 200000, 500000, 200000, 300000, 200000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir dir;
        // The minima are read from entry 2, so two filler entries stand before it. Without the
        // archive the capacities must come from the memory size alone.
        if (c.minimaFile) dir.Hqr("ress.hqr", {{Filled(4, 0), 0}, {Filled(4, 0), 0}, {U32s({c.m0, c.m1, c.m2}), 0}});
        RamScope ram(c.ramMiB);
        testing::internal::CaptureStdout();   // "Error loading file" without game data
        AdjustHQRMem();
        testing::internal::GetCapturedStdout();
        // The order must match the names listed above expect, since the loop compares by index and
        // a failure reports nothing but that index.
        const u32 got[13] = {SpriteMem,    ObjFixMem,     Anim3DSMem,    AnimMem,      BodyMem,
                             SampleMem,    IsleObjMem,    CubeInfosMem,  ListDecorsMem, MapPGroundMem,
                             ListTexDefMem, MapSommetYMem, MapIntensityMem};
        for (int i = 0; i < 13; i++) EXPECT_EQ(got[i], c.expect[i]) << "capacity " << i;
        EXPECT_EQ(HQF_File, 0);
    }
}

namespace {

// A background archive: grids 1..2, libraries 3..4, bricks 5..6, the
// per-scene table in entry 7 (first brick 5 + 2 bricks).
void WriteBackground(const GameDir& dir) {
    // Six little-endian 16-bit words, 1 3 3 5 2 0, followed by four 32-bit sizes. The sizes
    // therefore start at byte 12 and 7777 at byte 24, which the main buffer test reads back.
    Bytes header = {1, 0, 3, 0, 3, 0, 5, 0, 2, 0, 0, 0};
    Bytes sizes = U32s({100, 5000, 600000, 7777});
    header.insert(header.end(), sizes.begin(), sizes.end());
    Bytes table(512);
    // The cast keeps the low eight bits: entry 511 is 1533, stored as 253.
    for (int i = 0; i < 512; i++) table[i] = (u8)(i * 3);
    dir.Hqr("zrn_bkg.hqr", {{header, 0},
                            {Filled(3000, 1), 1},   // largest grid, packed
                            {Filled(1500, 2), 2},
                            {Filled(1000, 3), 0},
                            {Filled(2000, 4), 0},   // largest library, below the header's 5000
                            {Filled(50, 5), 0},
                            {Filled(50, 6), 0},
                            {table, 1}});
}

void WriteSceneAndResources(const GameDir& dir) {
    dir.Hqr("scene.hqr", {{U32s({123456}), 0}});
    // Starts with 48 blank entries so that the four real ones can sit at indices 44 to 47; their
    // sizes are 100, 200, 300 and 400 bytes.
    std::vector<fixture::HqrEntry> ress(48, fixture::HqrEntry{{}, 0, true});
    for (int i = 0; i < 4; i++) ress[44 + i] = {Filled(100 * (i + 1), (u8)i), 1};
    dir.Hqr("ress.hqr", ress);
}

}  // namespace

class MainBufferTest : public testing::TestWithParam<bool> {};

TEST_P(MainBufferTest, RegionsFromScreenSizeAndGameData) {
    const bool isolated = GetParam();
    struct Case {
        const char* name;
        u32 width, height;
        bool gameData;
        u64 rows[kMemRegions];
        u64 sceneMem, file3DMem, partFlowMem, pofMem, impactMem;
    };
    // Many sizes are data plus 512, some rounded up to 16. The largest grid gives 3000 + 512 =
    // 3512, so 3520; the header's library size gives 5000 + 512, so 5520; 7777 alone gives 7792.
    // The first row is 204800 + 600000 + 512 = 805312 until two screens of 1920 x 1080, 4147200
    // bytes, exceed it. The resource sizes 100 to 400 become 612 to 912.
    const Case cases[] = {
        {"640 x 480 with game data", 640, 480, true,
         {805312, 307712, 307712, 307712, 7792, 3520, 5520, 40000, 132400, 100000, 307712}, 123968, 612, 712, 812,
         912},
        {"1920 x 1080: the screen outgrows the brick set", 1920, 1080, true,
         {4147200, 2074112, 2074112, 2074112, 7792, 3520, 5520, 40000, 132400, 100000, 307712}, 123968, 612, 712, 812,
         912},
        {"320 x 200 without game data: floors", 320, 200, false,
         {205312, 307712, 64512, 193808, 0, 512, 512, 40000, 132400, 100000, 307712}, 512, 512, 512, 512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir dir;
        if (c.gameData) {
            WriteBackground(dir);
            WriteSceneAndResources(dir);
        }
        // The variable and the screen size must both be set before InitMainBuffer, which lays out
        // the regions from them.
        IsolateScope isolate(isolated);
        SetMainBufferScreenRows(c.width, c.height);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        InitMainBuffer();
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[dbg] regions isolated for ASan\n") != std::string::npos, isolated) << err;

        u64 total = 0;
        for (int i = 0; i < kMemRegions; i++) {
            SCOPED_TRACE("region " + std::to_string(i));
            EXPECT_EQ(ListMem[i].Size, c.rows[i]);
            u8* region = *ListMem[i].Ptr;
            ASSERT_NE(region, nullptr);
            if (isolated) {
                EXPECT_EQ((uintptr_t)region % 32, 0u);
            } else {
                // total still holds the sum of the earlier rows here, because this row's size is
                // added at the end of the loop body.
                EXPECT_EQ(region, MainBuffer + total) << "regions follow each other in row order";
                EXPECT_EQ((region - MainBuffer) % 16, 0);
            }
            memset(region, i, ListMem[i].Size);   // AddressSanitizer checks each region's extent
            total += ListMem[i].Size;
        }
        EXPECT_EQ(SizeOfMemAllocated, total);
        EXPECT_EQ(MainBuffer, PtrZBuffer);
        EXPECT_EQ(BufCube, PtrZBuffer);
        // The cube part takes the first 204800 bytes of row 0, so the smallest layout, 205312,
        // leaves 512 bytes for bricks.
        EXPECT_EQ(BufferBrick, PtrZBuffer + 204800);
        EXPECT_EQ(Screen, *ListMem[3].Ptr);
        EXPECT_EQ(PtrSceneMem, c.sceneMem);
        EXPECT_EQ(BufferFile3DMem, c.file3DMem);
        EXPECT_EQ(TabPartFlowMem, c.partFlowMem);
        EXPECT_EQ(BufferPofMem, c.pofMem);
        EXPECT_EQ(BufferImpactMem, c.impactMem);
        if (c.gameData) {
            // These reads come after every region was overwritten by the loop, so the header and
            // the cube table must have storage of their own.
            EXPECT_EQ(BkgHeader[6], 5);
            EXPECT_EQ(BkgHeader[24], 7777 & 0xFF);
            EXPECT_EQ(TabAllCube[1], 3);
            EXPECT_EQ(TabAllCube[511], (u8)(511 * 3));
        }
        EXPECT_EQ(HQF_File, 0);

        // Freeing must also clear each pointer reached through ListMem, the aliases and the total,
        // since the next case builds a new layout on the same globals.
        FreeMainBuffer();
        EXPECT_EQ(MainBuffer, nullptr);
        EXPECT_EQ(SizeOfMemAllocated, 0u);
        EXPECT_EQ(BufCube, nullptr);
        EXPECT_EQ(BufferBrick, nullptr);
        for (const T_MEM_REGION& r : ListMem) EXPECT_EQ(*r.Ptr, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MainBufferTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Isolated" : "OneBlock"; });

TEST(MaxResSize, LargestEntryOfARange) {
    GameDir dir;
    dir.Hqr("r.hqr", {{Filled(10, 0), 0}, {Filled(700, 1), 1}, {{}, 0, true}, {Filled(300, 3), 0}, {Filled(900, 4), 0}});
    std::string path = dir.path + "/r.hqr";
    struct Case {
        s32 first, end;
        u32 expect;
    };
    // The end index is exclusive and may pass the last entry: 1..4 sees 700, blank and 300, while
    // 4..100 stops after entry 4. A range of blanks, an empty range and one past the end all give
    // 0. The packed entry counts with its unpacked 700 bytes.
    const Case cases[] = {{0, 5, 900}, {1, 4, 700}, {2, 4, 300}, {2, 3, 0}, {3, 3, 0}, {4, 100, 900}, {5, 9, 0}};
    for (const Case& c : cases) EXPECT_EQ(MaxResSize(path.c_str(), c.first, c.end), c.expect) << c.first << ".." << c.end;
    EXPECT_EQ(MaxResSize((dir.path + "/none.hqr").c_str(), 0, 5), 0u);
}
