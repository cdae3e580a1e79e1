// Damaged or hostile game data: every input here once read or wrote outside
// its buffer, or drew differently depending on what was drawn before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/hqr.h"
#include "data/memory.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "tests/blackbox.h"
#include "tests/draw2d_screen.h"
#include "tests/raster_fixture.h"
#include "tests/test_capture.h"
#include "tools/fixture/bodies.h"
#include "tools/fixture/hqr_writer.h"

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

// Hand-made banks, one 4 x 1 entry at dx = dy = 0.
// Sprite: one run, fill 4 pixels of colour 7 (code 0x83).
const Bytes kFillSprite = {4, 0, 0, 0, 4, 1, 0, 0, 1, 0x83, 7};
// Mask: counts skip 0, fill 4.
const Bytes kFillMask = {4, 0, 0, 0, 4, 1, 0, 0, 2, 0, 4};

TEST(DamagedData, TwoDimensionalDrawingLeftOfTheScreenOnRowZero) {
    // Drawn at x = -2 on the first row: the row offset is 0, so an offset
    // formed before the clip would wrap to about 4 GiB past the screen.
    struct Case {
        const char* name;
        void (*draw)(int x, int y);
        u8 colour;
    };
    const Case cases[] = {
        {"AffGraph", [](int x, int y) { AffGraph(0, x, y, kFillSprite.data()); }, 7},
        {"AffMask", [](int x, int y) { AffMask(0, x, y, kFillMask.data()); }, 5},
        {"CopyMask", [](int x, int y) { CopyMask(0, x, y, kFillMask.data(), Screen); }, 9},
    };
    for (const Case& c : cases) {
        for (int y : {0, 3}) {
            TestScreen s(16, 4, false);
            std::fill(s.screen.begin(), s.screen.end(), 9);
            ColMask = 5;
            c.draw(-2, y);
            for (int row = 0; row < 4; row++)
                for (int x = 0; x < 16; x++)
                    EXPECT_EQ(s.L(x, row), row == y && x < 2 ? c.colour : 0) << c.name << " " << x << "," << row;
        }
    }
}

TEST(DamagedData, BankCachesRefuseDamagedBanks) {
    // 64 entries claimed in 12 bytes; an entry offset past the end; a glyph
    // whose rows run past the bank; a raw sprite larger than its bytes.
    const Bytes claims64 = {0, 1, 0, 0, 4, 1, 0, 0, 2, 0, 4, 0};
    const Bytes offsetPast = {8, 0, 0, 0, 12, 0, 0, 0, 4, 1, 0, 0, 2, 0, 4};
    const Bytes rowsPast = {4, 0, 0, 0, 4, 2, 0, 0, 2, 0, 4, 2};
    const Bytes rawPast = {4, 0, 0, 0, 4, 4, 0, 0, 1, 2, 3};
    const Bytes raw = {4, 0, 0, 0, 2, 1, 0, 0, 1, 2};
    struct Case {
        const char* name;
        HQR_FixupFn fixup;
        Bytes bank;
        bool accepted;
    };
    const Case cases[] = {
        {"sprite", Sprite_BankFixup, kFillSprite, true},   {"mask", Mask_BankFixup, kFillMask, true},
        {"raw", Raw_BankFixup, raw, true},                  {"mask claims 64", Mask_BankFixup, claims64, false},
        {"sprite claims 64", Sprite_BankFixup, claims64, false}, {"mask offset past", Mask_BankFixup, offsetPast, false},
        {"mask rows past", Mask_BankFixup, rowsPast, false}, {"raw pixels past", Raw_BankFixup, rawPast, false},
        {"sprite rows past", Sprite_BankFixup, Bytes(kFillSprite.begin(), kFillSprite.end() - 1), false},
    };
    char tmpl[] = "/tmp/zarn_banks_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (const Case& c : cases) {
        const std::string path = dir + "/bank.hqr";
        std::string err;
        ASSERT_TRUE(fixture::WriteHqr(path, {{c.bank, 0}}, &err)) << err;
        T_HQR_HEADER* cache = HQR_Init_Ressource(path.c_str(), 4096, 4);
        ASSERT_NE(cache, nullptr);
        HQR_Set_Fixup(cache, c.fixup);
        StderrCapture capture;
        for (int pass = 0; pass < 2; pass++)
            EXPECT_EQ(HQR_Get(cache, 0) != nullptr, c.accepted) << c.name << " pass " << pass;
        const std::string log = capture.Finish();
        EXPECT_EQ(blackbox::Count(log, "[sprite] " + path + " entry 0 refused"), c.accepted ? 0u : 1u)
            << c.name << "\n" << log;
        HQR_Free_Ressource(cache);
    }
    fs::remove_all(dir);
}

// A textured cube straight in front of the camera on a 64 x 48 screen.
struct CubeView {
    RasterScreen screen{64, 48};
    CubeView() {
        SetProjection(32, 24, 50, 100, 100);
        SetPosCamera(0, 0, 0);
        SetAngleCamera(0, 0, 0);
        SetFollowCamera(1000);
        SetLightVector(0, 0);
    }
    ~CubeView() {
        ObjPtrMap = nullptr;
        SetProjection(160, 100, 1, 300, 300);
    }
};

TEST(DamagedData, TexturedPolygonsWithoutATexturePageAreSkipped) {
    CubeView view;
    std::vector<u8> page(65536, 77);
    for (int material : {8, 10, 16, 18}) {
        const Bytes cube = fixture::BuildBody(fixture::CubeBody(material, 100, 3));
        for (u8* map : {static_cast<u8*>(nullptr), page.data()}) {
            view.screen.Clear(0);
            ObjPtrMap = map;
            BodyDisplay(0, 0, 0, 300, 300, 0, cube.data());
            EXPECT_EQ(view.screen.Drawn().empty(), map == nullptr) << material;
        }
    }
}

TEST(DamagedData, EnvironmentMappedPerspectiveDoesNotDependOnTheLastPolygon) {
    // Materials 16 to 23 in their environment-mapped form: the picture must be
    // the same whatever perspective polygon was drawn just before.
    CubeView view;
    std::vector<u8> page(65536);
    for (size_t i = 0; i < page.size(); i++) page[i] = u8(1 + (i * 7 + (i >> 8) * 13) % 250);
    ObjPtrMap = page.data();
    fixture::BodyDesc env = fixture::CubeBody(16, 100, 3);
    for (fixture::BodyPoly& p : env.polys) p.env = true, p.envScale = 0x1010;
    const Bytes envCube = fixture::BuildBody(env);
    const Bytes plain = fixture::BuildBody(fixture::CubeBody(16, 20, 3));
    std::vector<std::vector<u8>> pictures;
    for (int before : {0, 1, 2}) {
        view.screen.Clear(0);
        if (before) BodyDisplay(0, 0, before == 1 ? -700 : 600, 100, 200, 0, plain.data());
        view.screen.Clear(0);
        BodyDisplay(0, 0, 0, 300, 300, 0, envCube.data());
        pictures.push_back(view.screen.Pixels());
    }
    EXPECT_FALSE(view.screen.Drawn().empty());
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0], pictures[2]);
}

TEST(DamagedData, IndicesFromDataOutsideTheirTables) {
    RasterScreen screen(32, 16);
    StderrCapture capture;
    // Fill_Poly's material picks a dispatcher of the current table.
    Struc_Point pts[4] = {};
    pts[1].X = 20, pts[2].X = 5, pts[2].Y = 10;
    for (int type : {-1, int(FILL_TYPE_COUNT), 1000}) Fill_Poly(type, 5, pts);
    EXPECT_TRUE(screen.Drawn().empty());
    // SetCLUT's row picks one of 256 rows of the fog table.
    SetCLUT(3);
    const u8* selected = PtrTruePal;
    for (int row : {-1, 256, 0x7FFFFFFF}) {
        SetCLUT(row);
        EXPECT_EQ(PtrTruePal, selected) << row;
    }
    // The plasma's shift sizes every loop and the step itself.
    std::vector<u16> grid(16, 0x1234);
    std::vector<u8> colours(256, 1), out(256 * 256, 0xEE);
    for (u8 shift : {9, 33, 255}) {
        T_PLASMA p{grid.data(), colours.data(), out.data(), shift, 2};
        Do_Plasma(&p);
    }
    EXPECT_EQ(out, std::vector<u8>(256 * 256, 0xEE));
    const std::string log = capture.Finish();
    EXPECT_EQ(blackbox::Count(log, "Fill_Poly: material"), 3u) << log;
    EXPECT_EQ(blackbox::Count(log, "SetCLUT: row"), 3u) << log;
    EXPECT_EQ(blackbox::Count(log, "[plasma] shift"), 1u) << log;  // once per run
    PtrTruePal = nullptr;
}

// The start-up archive of the generated game again, each entry as change
// gives it (a null result leaves the entry as it was).
template <class Change>
void RewriteStartUpArchive(const std::string& ress, Change change) {
    std::vector<fixture::HqrEntry> entries;
    for (s32 i = 0; i < 49; i++) {
        u8* p = static_cast<u8*>(LoadMalloc_HQR(ress.c_str(), i));
        fixture::HqrEntry e;
        if (p) e.data.assign(p, p + LoadMallocFileSize);
        e.absent = p == nullptr;
        NormFree(p);
        change(i, e);
        entries.push_back(e);
    }
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(ress, entries, &err)) << err;
}

TEST(DamagedData, DamagedGameFontEndsStartUp) {
    const std::vector<std::pair<const char*, Bytes>> fonts = {
        {"64 glyphs claimed in 12 bytes", {0, 1, 0, 0, 4, 1, 0, 0, 2, 0, 4, 0}},
        {"glyph offset past the end", {8, 0, 0, 0, 200, 0, 0, 0, 4, 1, 0, 0, 2, 0, 4}},
    };
    for (const auto& [name, font] : fonts) {
        blackbox::Sandbox box;
        box.MakeGameData("game");
        // The start-up archive again, its entry 1 replaced.
        RewriteStartUpArchive(box.Path("game/ress.hqr"), [&](s32 i, fixture::HqrEntry& e) {
            if (i == 1) e = {font, 0, false};
        });
        blackbox::Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        EXPECT_NE(r.status, 0) << name;
        EXPECT_TRUE(blackbox::HasLine(r.err, "[ERROR] damaged required asset: RESS.HQR (entry 1, the game font)"))
            << name << "\n" << r.err;
    }
}

// The object textures, the particle figures and the impact scripts of the
// start-up archive are required: missing, or larger than their buffer, they
// end the run, naming the archive, and the game reaches no scene. Missing,
// the archive is damaged; too large for its buffer, there was no room.
TEST(DamagedData, MissingRequiredEntryOfTheStartUpArchiveEndsStartUp) {
    struct Case {
        const char* what;
        s32 entry;
        bool oversized;   // there, but larger than the buffer it is read into
        const char* reason;
    } cases[] = {
        {"object textures missing", 6, false, "Damaged game data: "},
        {"object textures too large", 6, true, "Not Enough Memory: "},
        {"particle figures missing", 46, false, "Damaged game data: "},
        {"impact scripts missing", 47, false, "Damaged game data: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blackbox::Sandbox box;
        box.MakeGameData("game");
        const std::string ress = box.Path("game/ress.hqr");
        RewriteStartUpArchive(ress, [&](s32 i, fixture::HqrEntry& e) {
            if (i != c.entry) return;
            if (c.oversized) e = {Bytes(70000, 7), 0, false};
            else e = {{}, 0, true};
        });
        const blackbox::Result r =
            box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "5", "--exit"});
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string log = box.Log();
        EXPECT_NE(log.find("*** ERROR-> " + std::string(c.reason) + ress + (c.oversized ? " (SEE README.TXT)" : "\n")),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("[cube] scene "), std::string::npos) << log;
    }
}

}  // namespace
