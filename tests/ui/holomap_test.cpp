// The holomap: where a place's arrow lands on the globe worked out from its
// angles, the globe turned by the direction keys, the plan's first selection
// and its moves from place to place, and both screens run at the smallest and
// the largest render size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/life.h"
#include "game/savefile.h"
#include "tests/game_fixture.h"
#include "app/boot.h"
#include "devtools/devtools.h"
#include "render/box.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "platform/keyboard_keys.h"
#include "platform/timer.h"
#include "render/camera.h"
#include "render/math3d.h"
#include "render/poly.h"
#include "tools/fixture/holomap.h"
#include "ui/holomap_internal.h"
#include "ui/ui.h"

namespace {

// ---- The globe's geometry ---------------------------------------------------------

TEST(HolomapGlobe, APlaceProjectsWhereItsAnglesPutIt) {
    // Globe view of a 640x480 screen: centre (320, 220), factors 1024, camera
    // 8000 from the centre. A place at radius 1000 turned by beta b lies at
    // (1000 sin b, 0, 1000 cos b); by alpha a at (0, -1000 sin a, 1000 cos a).
    const int savedW = (int)ModeDesiredX, savedH = (int)ModeDesiredY;
    ModeDesiredX = 640, ModeDesiredY = 480;
    ZoomPlanet = 8000;
    SetProjection(HoloCentreX(), HoloCentreY(), 128, 1024, 1024);
    const struct {
        int viewAlpha, viewBeta, alpha, beta;
        int xp, yp;      // expected projection (when in front)
        bool behind;
    } cases[] = {
        {0, 0, 0, 0, 320, 220, false},          // straight at the camera: the centre
        {0, 0, 0, 1024, 448, 220, true},        // on the rim, 1000 * 1024 / 8000 = 128 right; the rim counts behind
        {0, 0, 0, 2048, 0, 0, true},            // the far side
        {0, 0, 512, 0, 320, 319, false},        // 45 degrees up the globe: 707 * 1024 / 7293 = 99 lower on screen
        {0, 3072, 0, 1024, 320, 220, false},    // the view turned back by the place's beta
        {0, 0, 0, 256, 375, 220, false},        // sin 22.5 = 0.3827, cos 0.9239: 383 * 1024 / 7076 = 55.4
    };
    for (const auto& c : cases) {
        HoloAlpha = c.viewAlpha, HoloBeta = c.viewBeta, HoloGamma = 0;
        HoloSetGlobeView();
        int wx, wy, wz;
        HoloPlacePoint(c.alpha, c.beta, 1000, &wx, &wy, &wz);
        EXPECT_EQ(CameraZr - Z0 >= ZoomPlanet, c.behind) << c.alpha << " " << c.beta;
        if (c.behind) continue;
        ASSERT_TRUE(LongProjectPoint3D(X0, Y0, Z0));
        EXPECT_NEAR(Xp, c.xp, 1) << c.alpha << " " << c.beta;
        EXPECT_NEAR(Yp, c.yp, 1) << c.alpha << " " << c.beta;
    }
    ModeDesiredX = (u32)savedW, ModeDesiredY = (u32)savedH;
}

// The mesh: 17 rows from latitude -1024 to 1024 in steps of 128, 33 columns
// of longitude 0, 128, ... 4096, the last one the first again. A point lies
// 1000 + 2 x its altitude byte from the centre, 1500 for the byte 0xFF; it is
// (d, 0, 0) turned by the latitude towards +y, then by the longitude from +x
// towards +z: (d cos lat cos lon, d sin lat, d cos lat sin lon).
TEST(HolomapGlobe, TheMeshIsTheRotationOfEachPointsDistance) {
    ASSERT_EQ(kHoloGlobeRows, 17);
    ASSERT_EQ(kHoloGlobeCols, 33);
    std::vector<u8> alt(17 * 32);
    for (int r = 0; r < 17; r++)
        for (int c = 0; c < 32; c++) alt[r * 32 + c] = (u8)((r * 7 + c * 13) % 200);
    alt[8 * 32 + 0] = 10;     // equator, longitude 0 (and 4096)
    alt[8 * 32 + 31] = 0xFF;  // the column before the seam: not the seam's
    alt[8 * 32 + 8] = 50;
    alt[8 * 32 + 16] = 0xFF;
    alt[8 * 32 + 24] = 0;
    alt[0 * 32 + 5] = 100;
    alt[16 * 32 + 5] = 0xFF;
    alt[4 * 32 + 4] = 0;
    HoloBuildGlobeMesh(alt.data());
    struct Known {
        int row, col;
        s32 x, y, z;
    } known[] = {
        {8, 0, 1020, 0, 0},    {8, 32, 1020, 0, 0},    {8, 8, 0, 0, 1100},   {8, 16, -1500, 0, 0},
        {8, 24, 0, 0, -1000},  {8, 31, 1471, 0, -293}, {0, 5, 0, -1200, 0},  {16, 5, 0, 1500, 0},
        {4, 4, 500, -707, 500},
    };
    for (const Known& k : known) {
        s32 x, y, z;
        HoloGlobePoint(k.row, k.col, &x, &y, &z);
        EXPECT_NEAR(x, k.x, 1) << k.row << " " << k.col;
        EXPECT_NEAR(y, k.y, 1) << k.row << " " << k.col;
        EXPECT_NEAR(z, k.z, 1) << k.row << " " << k.col;
    }
    const double kTurn = 2 * 3.14159265358979323846 / 4096;
    for (int r = 0; r < 17; r++)
        for (int c = 0; c < 33; c++) {
            const u8 a = alt[r * 32 + c % 32];
            const double d = a == 0xFF ? 1500 : 1000 + 2 * a;
            const double lat = (-1024 + 128 * r) * kTurn, lon = 128 * c * kTurn;
            s32 x, y, z;
            HoloGlobePoint(r, c, &x, &y, &z);
            // Two truncated products: within 2 units of the exact point.
            EXPECT_NEAR(x, d * cos(lat) * cos(lon), 2) << r << " " << c;
            EXPECT_NEAR(y, d * sin(lat), 2) << r << " " << c;
            EXPECT_NEAR(z, d * cos(lat) * sin(lon), 2) << r << " " << c;
        }
}

TEST(HolomapGlobe, DirectionsTurnTheGlobeByTwiceTheElapsedTime) {
    const struct {
        u32 input;
        int dt, alpha, beta;   // after starting from alpha 100, beta 4000
    } cases[] = {
        {kHoloLeft, 40, 100, (4000 + 80) & 4095},
        {kHoloRight, 40, 100, 3920},
        {kHoloUp, 40, 20, 4000},
        {kHoloUp, 60, (100 - 120) & 4095, 4000},
        {kHoloDown, 16, 132, 4000},
        {kHoloUp | kHoloLeft, 10, 80, 4020},
        {kHoloLeft, 250, 100, (4000 + 200) & 4095},   // a long frame counts as 100 ms
        {kHoloLeft, -5, 100, 4000},
        {0x80, 50, 100, 4000},                          // the action key does not turn it
    };
    for (const auto& c : cases) {
        HoloAlpha = 100, HoloBeta = 4000;
        HoloTurnGlobe(c.input, c.dt);
        EXPECT_EQ(HoloAlpha, c.alpha) << c.input << " " << c.dt;
        EXPECT_EQ(HoloBeta, c.beta) << c.input << " " << c.dt;
    }
}

// ---- With the generated game --------------------------------------------------------

template <u32 W, u32 H>
struct HoloGame : GeneratedGame {
    std::vector<u8> text = std::vector<u8>(40512), order = std::vector<u8>(1536);
    u8 *savedText = BufText, *savedOrder = BufOrder;
    std::string png;
    HoloGame() : GeneratedGame(W, H) {}
    void SetUp() override {
        BufText = text.data(), BufOrder = order.data();
        LastFileInit = NumMultiText = FileMultiText = -1;
        GeneratedGame::SetUp();
        PlatformFake_State().tickStep = 5;
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        ASSERT_EQ(Island, 0);
        PlatformFake_State().keyboard[K_LEFT] = 0;
        Input_Reset();
        InitInput();
        png = Scratch() + "/capture.png";
    }
    void TearDown() override {
        PlatformFake_State().keyboard[K_LEFT] = 0;
        Input_Reset();
        HoloMode = 0;
        s_holo_capture_path[0] = s_holoplan_capture_path[0] = 0;
        NbObjets = 0;
        NewCube = -1;
        GeneratedGame::TearDown();
        BufText = savedText, BufOrder = savedOrder;
        LastFileInit = NumMultiText = FileMultiText = -1;
        MaxText = 0;
    }
    void Visit(int scene) { SetArrowStatus(kHoloSceneRecord0 + scene, ArrowStatus(kHoloSceneRecord0 + scene) | 1); }
    // The PNG's size from its header, 0 x 0 when it is not a PNG.
    std::pair<u32, u32> PngSize() const {
        std::ifstream f(png, std::ios::binary);
        u8 h[24] = {};
        f.read(reinterpret_cast<char*>(h), sizeof h);
        if (!f || memcmp(h + 1, "PNG", 3) != 0) return {0, 0};
        auto be = [&](int at) { return (u32)h[at] << 24 | (u32)h[at + 1] << 16 | (u32)h[at + 2] << 8 | h[at + 3]; };
        return {be(16), be(20)};
    }
    // Whether some presented frame had pixel (x, y) in [lo, hi].
    bool PresentedAt(int x, int y, int lo, int hi) const {
        for (const PlatformFakePresent& p : PlatformFake_State().presents) {
            if (p.width != W || p.height != H || p.pixels.size() < (size_t)W * H) continue;
            if (x < 0 || y < 0 || x >= (int)W || y >= (int)H) return false;
            const u8 c = p.pixels[(size_t)y * W + x];
            if (c >= lo && c <= hi) return true;
        }
        return false;
    }

    void RunGlobe() {
        Visit(0);
        Visit(2);
        snprintf(s_holo_capture_path, sizeof s_holo_capture_path, "%s", png.c_str());
        s_holo_capture_countdown = 12;
        HoloMode = 0;
        // Left held the whole time: the globe turns toward larger beta.
        PlatformFake_State().keyboard[K_LEFT] = 1;
        PlatformFake_State().presents.clear();
        SaveTimer();
        HoloMap();
        RestoreTimer();
        PlatformFake_State().keyboard[K_LEFT] = 0;

        EXPECT_EQ(s_holo_capture_path[0], 0);
        EXPECT_EQ(PngSize(), std::make_pair(W, H));
        const int turned = (HoloBeta - DestBeta) & 4095;
        EXPECT_GT(turned, 0);
        EXPECT_LT(turned, 2048);
        EXPECT_EQ(HoloAlpha, DestAlpha);
        // The globe's texture (sea 32..47, land 96..111) covered its centre;
        // below 480 lines the centre stays at y 220, under a 200-line screen.
        EXPECT_TRUE(PresentedAt(HoloCentreX(), std::min(HoloCentreY(), (int)H - 1), 32, 111));
        for (int rec = 0; rec < kHoloArrows; rec++) EXPECT_EQ(ArrowStatus(rec) & 1, 0) << rec;
        EXPECT_EQ(ZoomPlanetDest, 8000);
    }

    void RunPlan() {
        Visit(0);
        Visit(1);
        snprintf(s_holoplan_capture_path, sizeof s_holoplan_capture_path, "%s", png.c_str());
        s_holoplan_capture_countdown = 6;
        HoloMode = 1;
        PlatformFake_State().presents.clear();
        SaveTimer();
        HoloMap();
        RestoreTimer();
        EXPECT_EQ(s_holoplan_capture_path[0], 0);
        EXPECT_EQ(PngSize(), std::make_pair(W, H));
        EXPECT_EQ(HoloMode, 1) << "left on the plan: the next opening starts there";
        // The middle of the island picture (100..107) lies at the screen's centre.
        EXPECT_TRUE(PresentedAt((int)W / 2, (int)H / 2, 100, 107));
        EXPECT_EQ(NumObjectif, kHoloSceneRecord0 + 0) << "the current scene, which carries the hero";
        EXPECT_EQ(JorvelLinkArrow, kHoloSceneRecord0 + 0);
    }
};

// What a frame leaves behind. Each frame draws the globe, the arrows, the
// hero and the reticule afresh over the background: once presented they go
// back to it, so that nothing drawn in one frame stays for the next. Run with
// a direction held (the globe turns, the plan's selection moves), the
// holomap is left with its own key (H) after `polls` keyboard polls; the frame before
// was cleaned, so the work screen above the message window is the background
// again. A capture far away ends the run should Escape never come.
struct HoloLeft {
    std::vector<u8> log, screen;        // rows above the message window at the end
    bool escaped = false;
};
template <u32 W, u32 H>
HoloLeft RunUntilEscape(int holoMode, u32 heldKey, u32 polls, char* capturePath, int* countdown,
                        const std::string& png) {
    HoloLeft out;
    std::filesystem::remove(png);
    snprintf(capturePath, 256, "%s", png.c_str());
    *countdown = 2000;
    HoloMode = holoMode;
    PlatformFake_State().keyboard[heldKey] = 1;
    PlatformFake_State().presents.clear();
    constexpr u32 kHolomapKey = 11;   // H
    EXPECT_TRUE(Control_ArmKeyHold(kHolomapKey, polls, 3));
    SaveTimer();
    HoloMap();
    RestoreTimer();
    PlatformFake_State().keyboard[heldKey] = 0;
    Control_ReleaseKeyHolds();
    out.escaped = !std::filesystem::exists(png);
    capturePath[0] = 0;
    // The holomap's message window begins 55 rows above the foot of a
    // screen of 480 rows or more.
    const size_t above = (size_t)W * (size_t)(std::max(H, 480u) - 55);
    out.log.assign(Log, Log + above);
    out.screen.assign(Screen, Screen + above);
    return out;
}

using HoloGameSmall = HoloGame<320, 200>;
using HoloGameLarge = HoloGame<1920, 1080>;
using HoloGame640 = HoloGame<640, 480>;

TEST_F(HoloGameSmall, GlobeTurnsAndIsCapturedAt320x200) { RunGlobe(); }
TEST_F(HoloGameLarge, GlobeTurnsAndIsCapturedAt1920x1080) { RunGlobe(); }
TEST_F(HoloGameSmall, PlanIsCapturedAt320x200) { RunPlan(); }
TEST_F(HoloGameLarge, PlanIsCapturedAt1920x1080) { RunPlan(); }

// The globe shows the side that faces the viewer: around the screen's centre
// the depth it leaves in the depth buffer is nearer than the globe's centre,
// never the far side seen from within.
TEST_F(HoloGame640, TheGlobeShowsTheSideFacingTheViewer) {
    Visit(0);
    snprintf(s_holo_capture_path, sizeof s_holo_capture_path, "%s", png.c_str());
    s_holo_capture_countdown = 12;
    HoloMode = 0;
    SaveTimer();
    HoloMap();   // the capture leaves right after the globe is drawn
    RestoreTimer();
    ASSERT_EQ(s_holo_capture_path[0], 0);
    ASSERT_NE(PtrZBuffer, nullptr);
    const u16* z = reinterpret_cast<const u16*>(PtrZBuffer);
    const s64 centre = ((s64)ZoomPlanet * Fill_ZBuffer_Factor) >> 16;
    const int cx = HoloCentreX(), cy = HoloCentreY();
    for (auto [dx, dy] : {std::pair{0, 60}, {-60, 0}, {60, 0}, {0, -60}, {40, 40}}) {
        const u16 depth = z[(size_t)(cy + dy) * 640 + (size_t)(cx + dx)];
        EXPECT_LT(depth, centre) << dx << " " << dy;
    }
}

// The screen fades in over the globe: once the scene has gone black, the
// first frame shown with colours again already holds the globe (sea 32..47,
// land 96..111), which at the opening zoom fills most of the screen. The
// message window is set up before that frame and leaves the fade to it, and
// the fade shows the frame before the moving parts are cleaned away.
TEST_F(HoloGame640, TheGlobeFadesInOverTheGlobeItself) {
    Visit(0);
    snprintf(s_holo_capture_path, sizeof s_holo_capture_path, "%s", png.c_str());
    s_holo_capture_countdown = 6;
    HoloMode = 0;
    PlatformFake_State().presents.clear();
    SaveTimer();
    HoloMap();
    RestoreTimer();
    ASSERT_EQ(s_holo_capture_path[0], 0);
    bool seenBlack = false, fadedIn = false;
    for (const PlatformFakePresent& p : PlatformFake_State().presents) {
        if (p.width != 640 || p.height != 480 || p.palette.size() != 768) continue;
        const bool black = std::all_of(p.palette.begin(), p.palette.end(), [](u8 v) { return v == 0; });
        if (black) {
            seenBlack = true;
            continue;
        }
        if (!seenBlack) continue;
        fadedIn = true;
        const size_t above = (size_t)640 * 400;   // over the message window
        const size_t globe = (size_t)std::count_if(p.pixels.begin(), p.pixels.begin() + (long)above,
                                                   [](u8 c) { return (c >= 32 && c <= 47) || (c >= 96 && c <= 111); });
        EXPECT_GT(globe, above / 2) << "the first coloured frame shows the globe on " << globe << " pixels";
        break;
    }
    EXPECT_TRUE(seenBlack) << "the scene went black";
    EXPECT_TRUE(fadedIn) << "the holomap faded in";
}

// Turning the globe for a second and more, well past its opening zoom, then
// leaving with H: nothing of the zoom, the arrows, the hero or the reticule stays
// drawn in the work screen.
TEST_F(HoloGame640, TurningTheGlobeLeavesNoCopies) {
    Visit(0);
    Visit(2);
    const HoloLeft left = RunUntilEscape<640, 480>(0, K_LEFT, 400, s_holo_capture_path, &s_holo_capture_countdown, png);
    ASSERT_TRUE(left.escaped) << "left by its key, not by the capture";
    EXPECT_EQ(ZoomPlanet, ZoomPlanetDest) << "the opening zoom had ended";
    size_t drawn = 0;
    for (size_t i = 0; i < left.log.size(); i++) drawn += left.log[i] != left.screen[i];
    EXPECT_EQ(drawn, 0u) << "pixels drawn in a frame stayed in the work screen";
}

// On the plan the arrows bob and the selection moves with the direction
// keys: leaving, the work screen above the message window is the plan's
// picture again.
TEST_F(HoloGame640, ThePlanLeavesNoCopiesOfItsArrows) {
    Visit(0);
    Visit(1);
    Visit(3);
    const HoloLeft left =
        RunUntilEscape<640, 480>(1, K_RIGHT, 400, s_holoplan_capture_path, &s_holoplan_capture_countdown, png);
    ASSERT_TRUE(left.escaped) << "left by its key, not by the capture";
    EXPECT_NE(NumObjectif, kHoloSceneRecord0 + 0) << "the selection moved right";
    size_t drawn = 0;
    for (size_t i = 0; i < left.log.size(); i++) drawn += left.log[i] != left.screen[i];
    EXPECT_EQ(drawn, 0u) << "pixels drawn in a frame stayed in the work screen";
    // The plan's picture is the background: its island (100..107) in the middle.
    const u8 middle = left.screen[(size_t)240 * 640 + 320];
    EXPECT_TRUE(middle >= 100 && middle <= 107) << (int)middle;
}

// The plan reached by the zoom from the globe (the action key on the hero's
// island): the picture the zoom puts back holds that frame's arrows, hero and
// reticule, and the whole area above the message window goes back to the plan
// once that frame is shown. Moving the selection and leaving with H, nothing
// of the first frame stays in the work screen.
TEST_F(HoloGame640, ThePlanAfterTheZoomLeavesNoCopiesOfItsFirstFrame) {
    Visit(0);
    Visit(1);
    Visit(3);
    constexpr u32 kActionKey = 44, kRightKey = 79, kUnboundKey = 104;   // Space, Right, F13
    PlatformFake_State().dropPresents = true;   // the zoom presents a frame a step
    ASSERT_TRUE(Control_ArmKeyHold(kActionKey, 8, 3));
    ASSERT_TRUE(Control_ArmKeyHold(kRightKey, 150, 3));
    const HoloLeft left =
        RunUntilEscape<640, 480>(0, kUnboundKey, 300, s_holoplan_capture_path, &s_holoplan_capture_countdown, png);
    ASSERT_TRUE(left.escaped) << "left by its key, not by the capture";
    ASSERT_EQ(HoloMode, 1) << "the action key zoomed into the plan";
    EXPECT_NE(NumObjectif, kHoloSceneRecord0 + 0) << "the selection moved right";
    size_t drawn = 0;
    for (size_t i = 0; i < left.log.size(); i++) drawn += left.log[i] != left.screen[i];
    EXPECT_EQ(drawn, 0u) << "pixels drawn in the plan's first frame stayed in the work screen";
    const u8 middle = left.screen[(size_t)240 * 640 + 320];
    EXPECT_TRUE(middle >= 100 && middle <= 107) << (int)middle;
}

TEST_F(HoloGame640, PlanFirstSelection) {
    // Scenes 0, 1, 3 and 4 lie on island 0, scene 2 on island 2; scene n's
    // place is the middle of square (7 + n % 5, 7) of its island.
    struct Case {
        const char* name;
        std::vector<int> visited;
        bool realPos;
        int heroSquareX, heroDx;   // hero's square and his x inside it (z: middle of square 7)
        int island;
        int selected, linked;
    };
    const int P = kHoloSceneRecord0;
    const Case cases[] = {
        {"5000 from a place: it carries him", {0, 1}, true, 8, 16384 - 5000, 0, P + 1, P + 1},
        {"6000 from every place: the hero", {0, 1}, true, 8, 16384 - 6000, 0, kHoloSelfSelected, -1},
        {"exactly 5120 away still carries him", {0, 1}, true, 8, 16384 - 5120, 0, P + 1, P + 1},
        {"the current scene's place", {0, 1}, false, 0, 0, 0, P + 0, P + 0},
        {"current scene not visited: the hero", {1}, false, 0, 0, 0, kHoloSelfSelected, -1},
        {"another island: its first place", {0, 1, 2}, false, 0, 0, 2, P + 2, -1},
        {"an island with no place: nothing", {0, 1}, false, 0, 0, 5, -1, -1},
    };
    for (const Case& c : cases) {
        for (int rec = 0; rec < kHoloRecords; rec++) TabArrow[rec].Status = 0;
        for (int s : c.visited) Visit(s);
        if (c.realPos) TabArrow[P + NumCube].Status |= kArrowRealPos;
        CurrentCubeX = c.heroSquareX, CurrentCubeY = fixture::kHoloPlanSquare0;
        ListObjet[0].Obj.X = c.heroDx, ListObjet[0].Obj.Y = 0, ListObjet[0].Obj.Z = 16384;
        ZoomedIsland = c.island;
        FlagMap = 1;   // no message window
        InitHoloPlan();
        HoloPlanFirstSelection();
        EXPECT_EQ(NumObjectif, c.selected) << c.name;
        EXPECT_EQ(JorvelLinkArrow, c.linked) << c.name;
    }
    FlagMap = 0;
}

TEST_F(HoloGame640, PlanSelectionMovesToTheNearestPlaceOnThePressedSide) {
    // The plan's camera does not turn (beta 0): a larger world x is further
    // right on screen. Places: scenes 1, 3 and 4 at squares 8, 10 and 11.
    const int P = kHoloSceneRecord0;
    for (int rec = 0; rec < kHoloRecords; rec++) TabArrow[rec].Status = 0;
    Visit(1), Visit(3), Visit(4);
    ZoomedIsland = 0;
    FlagMap = 1;
    InitHoloPlan();
    HoloPlanFirstSelection();
    // Scene 0 (the hero's) is not visited: the hero is selected, at its point (square 7).
    ASSERT_EQ(NumObjectif, kHoloSelfSelected);
    ASSERT_EQ(JorvelLinkArrow, -1);
    const struct {
        u32 input;
        bool moves;
        int selected;
    } steps[] = {
        {kHoloLeft, false, kHoloSelfSelected},   // nothing further left
        {kHoloRight, true, P + 1},
        {kHoloRight, true, P + 3},
        {kHoloRight, true, P + 4},
        {kHoloRight, false, P + 4},              // no place to the right: kept
        {kHoloLeft, true, P + 3},
        {kHoloLeft, true, P + 1},
        {kHoloLeft, true, kHoloSelfSelected},    // the hero's own point is a candidate
        {kHoloRight | kHoloDown, true, P + 1},   // same row: y equal counts on both sides
    };
    for (const auto& s : steps) {
        const int x = XpObjectif;
        EXPECT_EQ(HoloPlanMove(s.input), s.moves) << s.input << " from " << NumObjectif;
        EXPECT_EQ(NumObjectif, s.selected);
        if (s.moves && (s.input & kHoloRight)) {
            EXPECT_GT(XpObjectif, x);
        }
        if (s.moves && (s.input & kHoloLeft)) {
            EXPECT_LT(XpObjectif, x);
        }
    }
    FlagMap = 0;
}

}  // namespace

namespace {

// The life script's holomap instructions on hand-made byte code.
// Leaving the holomap in the middle of a protopack flight starts the flight
// animation again and forces the lift for half a second, as the inventory does.
TEST_F(HoloGame640, LeavingResumesAProtopackFlight) {
    const u8 behaviour = Comportement;
    Comportement = 4;
    ListObjet[0].GenAnim = 1;
    TimerProto = 0;
    snprintf(s_holo_capture_path, sizeof s_holo_capture_path, "%s", png.c_str());
    s_holo_capture_countdown = 2;
    HoloMode = 0;
    SaveTimer();
    HoloMap();
    RestoreTimer();
    ManageTime();
    EXPECT_EQ(ListObjet[0].GenAnim, 1);
    EXPECT_GT((s32)(TimerProto - TimerRefHR), 0);
    EXPECT_LE((s32)(TimerProto - TimerRefHR), 500);
    Comportement = behaviour;
}

// The buggy shows on island 2's plan while owned, not ridden and parked in
// one of the island's scenes, placed by its scene's square.
TEST(HolomapPlan, TheBuggyStandsWhereItWasLeft) {
    auto put = [](int at, s32 v) { memcpy(g_saveKept.ListBuggy + at, &v, 4); };
    const u8 savedNum = NumBuggy;
    const u32 savedFlags = ListObjet[0].WorkFlags;
    u8 savedBuggy[sizeof g_saveKept.ListBuggy];
    memcpy(savedBuggy, g_saveKept.ListBuggy, sizeof savedBuggy);
    struct Case {
        const char* name;
        int island;
        u8 num;
        bool riding;
        s32 scene;
        bool shown;
        s32 x, z;
    } cases[] = {
        {"parked in scene 55", 2, 3, false, 55, true, 100 + 7 * 32768, 300 + 8 * 32768},
        {"parked in scene 73", 2, 3, false, 73, true, 100 + 10 * 32768, 300 + 11 * 32768},
        {"parked in scene 61", 2, 3, false, 61, true, 100 + 8 * 32768, 300 + 9 * 32768},
        {"another island", 0, 3, false, 55, false, 0, 0},
        {"not owned", 2, 0, false, 55, false, 0, 0},
        {"ridden", 2, 3, true, 55, false, 0, 0},
        {"scene 54", 2, 3, false, 54, false, 0, 0},
        {"scene 74", 2, 3, false, 74, false, 0, 0},
    };
    for (const Case& c : cases) {
        put(0, 100), put(4, 200), put(8, 300), put(12, c.scene), put(16, 1024);
        NumBuggy = c.num;
        ListObjet[0].WorkFlags = c.riding ? (u32)WF_VEHICLE : 0u;
        s32 x = 0, y = 0, z = 0, beta = 0;
        ASSERT_EQ(HoloPlanBuggy(c.island, &x, &y, &z, &beta), c.shown) << c.name;
        if (!c.shown) continue;
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, 200) << c.name;
        EXPECT_EQ(z, c.z) << c.name;
        EXPECT_EQ(beta, 1024) << c.name;
    }
    NumBuggy = savedNum;
    ListObjet[0].WorkFlags = savedFlags;
    memcpy(g_saveKept.ListBuggy, savedBuggy, sizeof savedBuggy);
}

// Which picture the plan of an island shows: the first island's changes once
// the chapter is past 1 and it no longer rains, the sixth's once game
// variable 79 is set; every other island keeps its own.
TEST(HolomapPlan, ThePictureFollowsTheChapterTheRainAndTheCelebration) {
    const s16 chapter = ListVarGame[253], celebration = ListVarGame[79];
    const int rain = FlagRain;
    const struct {
        const char* name;
        int island;
        s16 chapter, celebration;
        int rain, entry;
    } cases[] = {
        {"island 0, chapter 1", 0, 1, 0, 0, 18},
        {"island 0, chapter 2", 0, 2, 0, 0, 42},
        {"island 0, chapter 2 in the rain", 0, 2, 0, 1, 18},
        {"island 0, chapter 0", 0, 0, 1, 0, 18},
        {"island 1, chapter 2", 1, 2, 0, 0, 20},
        {"island 5 before the celebration", 5, 2, 0, 0, 28},
        {"island 5 after the celebration", 5, 2, 1, 0, 44},
        {"island 5, any non-zero value", 5, 0, -3, 1, 44},
        {"island 3 after the celebration", 3, 2, 1, 0, 24},
        {"island 11", 11, 2, 1, 0, 40},
    };
    for (const auto& c : cases) {
        ListVarGame[253] = c.chapter, ListVarGame[79] = c.celebration;
        FlagRain = c.rain;
        EXPECT_EQ(HoloPlanPictureEntry(c.island), c.entry) << c.name;
    }
    ListVarGame[253] = chapter, ListVarGame[79] = celebration;
    FlagRain = rain;
}

// The second vehicle waits at the place game variable 94 names, and only on
// that place's island.
TEST(HolomapPlan, TheSecondVehicleWaitsWhereItsVariableSays) {
    const s16 saved = ListVarGame[94];
    const struct {
        s16 var94;
        int island;
        bool shown;
        s32 x, y, z;
    } cases[] = {
        {0, 0, false, 0, 0, 0},
        {1, 0, true, 272928, 2000, 342320},
        {2, 0, true, 212722, 7250, 288617},
        {3, 2, true, 238610, 850, 269379},
        {4, 2, true, 349883, 4791, 374039},
        {1, 2, false, 0, 0, 0},
        {3, 0, false, 0, 0, 0},
        {4, 0, false, 0, 0, 0},
        {5, 2, false, 0, 0, 0},
        {-1, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ListVarGame[94] = c.var94;
        s32 x = -1, y = -1, z = -1;
        ASSERT_EQ(HoloPlanDyno(c.island, &x, &y, &z), c.shown) << c.var94 << " on island " << c.island;
        if (!c.shown) continue;
        EXPECT_EQ(x, c.x) << c.var94;
        EXPECT_EQ(y, c.y) << c.var94;
        EXPECT_EQ(z, c.z) << c.var94;
    }
    ListVarGame[94] = saved;
}

// The zoom from the globe grows the plan's picture from a 17 x 17 square in
// its middle to the whole picture over one second of game time, each side at
// its own steady pace.
TEST(HolomapPlan, TheZoomGrowsFromTheMiddleToTheWholePictureInOneSecond) {
    const struct {
        s32 ms;
        int x0, y0;
        int l, t, r, b;
    } cases[] = {
        {0, 0, 0, 312, 212, 328, 228},
        {-40, 0, 0, 312, 212, 328, 228},
        {250, 0, 0, 234, 159, 405, 290},
        {500, 0, 0, 156, 106, 483, 353},
        {999, 0, 0, 1, 1, 638, 478},
        {1000, 0, 0, 0, 0, 639, 479},
        {1700, 0, 0, 0, 0, 639, 479},
        {0, 640, 300, 952, 512, 968, 528},       // 1920 x 1080: the picture in the middle
        {1000, 640, 300, 640, 300, 1279, 779},
        {1000, -160, -140, -160, -140, 479, 339},   // 320 x 200: larger than the screen
    };
    for (const auto& c : cases) {
        int l = -1, t = -1, r = -1, b = -1;
        HoloPlanZoomRect(c.ms, c.x0, c.y0, &l, &t, &r, &b);
        EXPECT_EQ(l, c.l) << c.ms << " ms at " << c.x0 << "," << c.y0;
        EXPECT_EQ(t, c.t) << c.ms << " ms at " << c.x0 << "," << c.y0;
        EXPECT_EQ(r, c.r) << c.ms << " ms at " << c.x0 << "," << c.y0;
        EXPECT_EQ(b, c.b) << c.ms << " ms at " << c.x0 << "," << c.y0;
    }
}

// A corner mark of the plan's frame and of the reticule: two lines of 7
// pixels along the edges that meet at the corner and two of 6 pixels one
// pixel inside them, all in colour 143, and nothing else.
TEST_F(HoloGame640, TheCornerMarksAreTwoLinesOfSevenAndTwoOfSixInside) {
    const struct {
        const char* name;
        void (*mark)(int, int);
        int dx, dy;   // toward the inside of the frame
    } marks[] = {
        {"upper left", AffUpperLeft, 1, 1},
        {"upper right", AffUpperRight, -1, 1},
        {"lower left", AffLowerLeft, 1, -1},
        {"lower right", AffLowerRight, -1, -1},
    };
    SetClip(0, 0, 639, 479);
    const int x = 300, y = 200;
    for (const auto& m : marks) {
        memset(Log, 0, (size_t)640 * 480);
        m.mark(x, y);
        std::vector<u8> want((size_t)640 * 480, 0);
        auto lit = [&](int px, int py) { want[(size_t)py * 640 + px] = 143; };
        for (int i = 0; i < 7; i++) lit(x + m.dx * i, y), lit(x, y + m.dy * i);
        for (int i = 0; i < 6; i++) lit(x + m.dx * (i + 1), y + m.dy), lit(x + m.dx, y + m.dy * (i + 1));
        size_t wrong = 0;
        for (size_t i = 0; i < want.size(); i++) wrong += Log[i] != want[i];
        EXPECT_EQ(wrong, 0u) << m.name;
        EXPECT_EQ(std::count(want.begin(), want.end(), 143), 24) << m.name;
    }
}

TEST(HolomapLife, SetAndClearAScenesPlace) {
    std::vector<u8> scene(64, 0);
    u8* savedScene = PtrScene;
    const u64 savedMem = PtrSceneMem;
    PtrSceneMem = scene.size();
    const s32 savedNb = NbObjets, savedIsland = Island;
    T_ARROW saved[kNbArrows];
    memcpy(saved, TabArrow, sizeof saved);
    ClearObjet(&ListObjet[0]);
    NbObjets = 1;
    PtrScene = scene.data();
    Island = 0;
    auto run = [&](std::vector<u8> code) {
        code.push_back(0x0B);   // stop
        memcpy(scene.data(), code.data(), code.size());
        ListObjet[0].PtrLife = scene.data();
        ListObjet[0].OffsetLife = 0;
        DoLife(0);
    };
    for (T_ARROW& a : TabArrow) a.Status = 0;
    TabArrow[57].Spare2 = 0, TabArrow[58].Spare2 = 3;
    HoloMode = 1;
    run({72, 7});                       // scene 7 on the hero's island
    EXPECT_EQ(TabArrow[57].Status, 1);
    EXPECT_EQ(HoloMode, 1);
    run({72, 8});                       // scene 8 on island 3: the next opening starts on the globe
    EXPECT_EQ(TabArrow[58].Status, 1);
    EXPECT_EQ(HoloMode, 0);
    run({73, 7});                       // cleared for good: a later set does nothing
    EXPECT_EQ(TabArrow[57].Status, 2);
    run({72, 7});
    EXPECT_EQ(TabArrow[57].Status, 2);
    run({72, 255, 73, 255});            // record 305 does not exist: nothing, and the script goes on
    run({72, 9});
    EXPECT_EQ(TabArrow[59].Status, 1);

    memcpy(TabArrow, saved, sizeof saved);
    ClearObjet(&ListObjet[0]);
    NbObjets = savedNb, Island = savedIsland, PtrScene = savedScene, PtrSceneMem = savedMem;
    HoloMode = 0;
}

}  // namespace
