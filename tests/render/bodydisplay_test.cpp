// Body display: group matrices, visibility, the display list and its order,
// body flags, and golden images of generated bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/camera.h"
#include "render/obj3d.h"
#include "tests/raster_fixture.h"
#include "tools/fixture/bodies.h"
#include "tools/fixture/game_scenes.h"

namespace {

using Bytes = std::vector<u8>;
using fixture::BodyDesc;
using fixture::BodyPoly;

// A 96x72 work screen and a perspective view looking at the origin from
// 2000 units along +z, light from the viewer.
struct View {
    RasterScreen screen{96, 72};
    View() {
        SetProjection(48, 36, 50, 120, 120);
        SetPosCamera(0, 0, 0);
        SetAngleCamera(0, 0, 0);
        SetFollowCamera(2000);
        SetLightVector(0, 0);
        Fill_ZBuffer_Factor = 89478;
    }
    ~View() {
        SetProjection(160, 100, 1, 300, 300);
        SetPosCamera(0, 0, 0);
        SetAngleCamera(0, 0, 0);
        NearClip = 1;
        ObjPtrMap = nullptr;
    }
};

intptr_t Ref(const Bytes& b) { return reinterpret_cast<intptr_t>(b.data()); }

u32 Fnv1a(const std::vector<u8>& px) {
    u32 h = 2166136261u;
    for (u8 c : px) h = (h ^ c) * 16777619u;
    return h;
}

std::string Ascii(RasterScreen& s) {
    std::string out;
    for (int y = 0; y < s.H(); y++) {
        for (int x = 0; x < s.W(); x++) {
            static const char hex[] = "0123456789abcdef";
            const u8 c = s.At(x, y);
            out += c ? hex[c & 15] : '.';
        }
        out += '\n';
    }
    return out;
}

// One group, triangles of material 0 over the same three points per entry of
// colours; wound to face the viewer unless `away`.
BodyDesc Triangles(std::vector<u16> colours, bool away = false, s16 z = 0) {
    BodyDesc d;
    fixture::BodyGroup g;
    g.points = {{-300, -300, z}, {300, -300, z}, {0, 300, z}};
    d.groups = {g};
    for (u16 c : colours) {
        BodyPoly p;
        p.material = 0;
        p.v[0] = 0;
        p.v[1] = away ? 2 : 1;
        p.v[2] = away ? 1 : 2;
        p.colour = c;
        d.polys.push_back(p);
    }
    return d;
}

std::vector<u32> Order() {
    std::vector<u32> out;
    for (u32 i = 0; i < Nb_Sort; i++) out.push_back(static_cast<u32>(ListSort[i]) & 0xFFFF);
    return out;
}

TEST(BodyDisplay, FacingTheViewerDrawsAndBackFacingDoesNot) {
    View v;
    const Bytes front = fixture::BuildBody(Triangles({7}));
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, front.data()), 1);
    EXPECT_GT(v.screen.Count(7), 50);
    // The box of the projected points.
    EXPECT_EQ(ScreenXMin, 48 - 18);
    EXPECT_EQ(ScreenXMax, 48 + 18);

    v.screen.Clear(0);
    const Bytes back = fixture::BuildBody(Triangles({7}, true));
    T_OBJ_3D obj{};
    obj.Body = Ref(back);
    EXPECT_EQ(ObjectDisplay(&obj), 0);  // on screen, but nothing visible
    EXPECT_LE(ScreenXMin, ScreenXMax);
    EXPECT_EQ(v.screen.Drawn().size(), 0u);
    // Turned half a turn, the same body faces the viewer.
    obj.Beta = 2048;
    EXPECT_EQ(ObjectDisplay(&obj), 1);
    EXPECT_GT(v.screen.Count(7), 50);
}

TEST(BodyDisplay, OffScreenReturns0AndLeavesTheBox) {
    View v;
    const Bytes body = fixture::BuildBody(Triangles({7}));
    T_OBJ_3D obj{};
    obj.Body = Ref(body);
    obj.X = -20000;
    EXPECT_EQ(ObjectDisplay(&obj), 0);
    EXPECT_LT(ScreenXMax, ClipXMin);
    EXPECT_NE(ScreenXMin, INT_MAX);
    EXPECT_EQ(v.screen.Drawn().size(), 0u);
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body.data()), 1);
    // A clip rectangle beside the object rejects it too.
    v.screen.Clear(0);
    RasterScreen::SetClipRect(0, 0, 10, 10);
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body.data()), 0);
    EXPECT_EQ(v.screen.Drawn().size(), 0u);
}

TEST(BodyDisplay, EqualDepthsKeepTheirOrderAndReverseUnderQuickSortInv) {
    View v;
    const Bytes body = fixture::BuildBody(Triangles({0x11, 0x22, 0x33}));
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body.data()), 1);
    EXPECT_EQ(Order(), (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(v.screen.At(48, 36), 0x33);  // drawn last

    Switch_ZBuffer();
    v.screen.ClearDepth(0xFFFF);
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body.data()), 1);
    EXPECT_EQ(Order(), (std::vector<u32>{2, 1, 0}));
    EXPECT_EQ(v.screen.At(48, 36), 0x11);  // equal depths pass: the last drawn wins

    Switch_NZW();  // depth-tested without writes: far to near again
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body.data()), 1);
    EXPECT_EQ(Order(), (std::vector<u32>{0, 1, 2}));
    Switch_Normal();
}

TEST(BodyDisplay, FlagsChooseTheOrder) {
    // Two triangles: the near one stored first.
    BodyDesc d;
    fixture::BodyGroup g;
    g.points = {{-300, -300, 200}, {300, -300, 200}, {0, 300, 200}, {-300, -300, -200}, {300, -300, -200},
                {0, 300, -200}};
    d.groups = {g};
    BodyPoly nearP, farP;
    nearP.v[0] = 0, nearP.v[1] = 1, nearP.v[2] = 2, nearP.colour = 0x44;
    farP.v[0] = 3, farP.v[1] = 4, farP.v[2] = 5, farP.colour = 0x55;
    d.polys = {nearP, farP};
    d.lines = {{0, 0x66, 0, 3}};
    d.spheres = {{0, 0x77, 1, 30}};
    struct Case {
        u32 flags;
        void (*mode)();
        std::vector<u32> order;
    };
    const Case cases[] = {
        // Depths (rotated z, larger is nearer): near 200, far -200, line -200
        // (its far end), sphere 200 (its centre); equal keys keep list order.
        {0, Switch_Normal, {1, 2, 0, 3}},
        {0, Switch_ZBuffer, {3, 0, 2, 1}},
        {BODY_FLAG_NO_SORT, Switch_Normal, {0, 1, 2, 3}},
        {BODY_FLAG_NO_SORT, Switch_ZBuffer, {0, 1, 2, 3}},
        {BODY_FLAG_FAR_TO_NEAR, Switch_ZBuffer, {1, 2, 0, 3}},
        {BODY_FLAG_FAR_TO_NEAR, Switch_FogZBuffer, {1, 2, 0, 3}},
    };
    View v;
    for (const Case& c : cases) {
        d.flags = c.flags;
        const Bytes body = fixture::BuildBody(d);
        c.mode();
        v.screen.ClearDepth(0xFFFF);
        EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body.data()), 1);
        EXPECT_EQ(Nb_Sort, 4u);
        EXPECT_EQ(Order(), c.order) << std::hex << c.flags;
        // Descriptors: Poly_Jump index and the record's offset in the body.
        const u32 polys = static_cast<u32>(BodyRead32(body.data(), BODY_OFF_POLYS));
        EXPECT_EQ(static_cast<u32>(ListSort[kSortMax + 0]), polys + 8);
        EXPECT_EQ(static_cast<u32>(ListSort[kSortMax + 1]), polys + 20);
        EXPECT_EQ(static_cast<u32>(ListSort[kSortMax + 2]),
                  (96u << 24) | static_cast<u32>(BodyRead32(body.data(), BODY_OFF_LINES)));
        EXPECT_EQ(static_cast<u32>(ListSort[kSortMax + 3]),
                  (97u << 24) | static_cast<u32>(BodyRead32(body.data(), BODY_OFF_SPHERES)));
        // Keys: the depth (rotated z relative to the object) in the high half.
        for (u32 i = 0; i < Nb_Sort; i++) {
            const s32 depth = ListSort[i] >> 16;
            const u32 entry = static_cast<u32>(ListSort[i]) & 0xFFFF;
            EXPECT_EQ(depth, entry == 0 || entry == 3 ? 200 : -200) << entry;
        }
    }
    Switch_Normal();
}

// Group 0: points 0..2 at the origin's left; group 1 (origin point 1): one
// point at (100, 0, 0) from its origin.
Bytes TwoGroups() {
    BodyDesc d;
    fixture::BodyGroup g0, g1;
    g0.points = {{0, 0, 0}, {200, 0, 0}, {0, 200, 0}};
    g1.parent = 0;
    g1.origin = 1;
    g1.points = {{100, 0, 0}};
    d.groups = {g0, g1};
    BodyPoly p;
    p.v[0] = 0, p.v[1] = 1, p.v[2] = 2;
    d.polys = {p};
    return fixture::BuildBody(d);
}

TEST(BodyDisplay, TranslationGroupKeepsItsParentsOrientation) {
    View v;
    const Bytes body = TwoGroups();
    struct Case {
        int beta;
        T_GROUP_POSE pose;
        int x, y, z;  // group 1's point relative to the object, in camera axes
    };
    const Case cases[] = {
        {0, {1, 0, 0, 0}, 300, 0, 0},         // translation by nothing: origin + point
        {0, {1, 0, 50, 0}, 300, 50, 0},       // moved up, not turned
        {1024, {1, 0, 50, 0}, 0, 50, -300},   // parent turned a quarter: the offset turns with it
        {1024, {1, 30, 0, 0}, 0, 0, -330},
        {0, {0, 0, 1024, 0}, 200, 0, -100},   // rotation group turns about its origin point
        {0, {0, 0, 0, 1024}, 200, 100, 0},
    };
    for (const Case& c : cases) {
        T_OBJ_3D obj{};
        obj.Body = Ref(body);
        obj.Beta = c.beta;
        obj.Groups[0] = c.pose;
        ObjectDisplay(&obj);
        EXPECT_EQ(Obj_ListRotatedPoints[3].X, c.x) << c.beta << " " << c.pose.Type << " " << c.pose.A;
        EXPECT_EQ(Obj_ListRotatedPoints[3].Y, c.y) << c.beta << " " << c.pose.Type << " " << c.pose.B;
        EXPECT_EQ(Obj_ListRotatedPoints[3].Z, c.z) << c.beta << " " << c.pose.Type << " " << c.pose.A;
        if (c.pose.Type & 1) {
            for (int i = 0; i < 9; i++) EXPECT_EQ(TabMat[1].F[i], TabMat[0].F[i]);
        }
    }
}

TEST(BodyDisplay, AlphaBetaTurnsBetaThenAlphaInTheBodysAxes) {
    View v;
    const Bytes body = TwoGroups();
    EXPECT_EQ(BodyDisplay_AlphaBeta(0, 0, 0, 1024, 1024, body.data()), 1);
    // (200, 0, 0): R(alpha) leaves x alone, R(beta) a quarter turn sends +x to -z.
    EXPECT_EQ(Obj_ListRotatedPoints[1].X, 0);
    EXPECT_EQ(Obj_ListRotatedPoints[1].Z, -200);
    // (0, 200, 0): R(alpha) a quarter turn about x, then R(beta).
    TYPE_MAT m;
    RotateMatrixU(&m, &MatriceWorld, 0, 1024, 0);
    RotateMatrixU(&m, &m, 1024, 0, 0);
    LongRotatePointF(&m, 0, 200, 0);
    EXPECT_EQ(Obj_ListRotatedPoints[2].X, X0);
    EXPECT_EQ(Obj_ListRotatedPoints[2].Y, Y0);
    EXPECT_EQ(Obj_ListRotatedPoints[2].Z, Z0);
}

// The generated actors show which way they face: seen from the viewer, the
// red nose points at him when they face him, to the side they are turned to,
// and hides behind the body when they face away. A body turned the wrong way
// (or mirrored) puts the nose on the wrong side.
TEST(BodyDisplay, GeneratedActorsShowWhichWayTheyFace) {
    const std::vector<fixture::HqrEntry> bodies = fixture::ActorBodies();
    ASSERT_EQ(bodies.size(), 5u);
    struct Case {
        s32 beta;
        int side;   // 0 the nose in the middle, 1 right, -1 left, 2 not seen
    };
    const Case cases[] = {{0, 0}, {1024, 1}, {2048, 2}, {3072, -1}};
    for (size_t b = 0; b < bodies.size(); b++)
        for (const Case& c : cases) {
            View v;
            // Close enough for the nose to cover a few pixels side-on, looking
            // at the height of the body's front (a figure's head).
            const u8* const data = bodies[b].data.data();
            const s32 top = s32(data[0x14] | data[0x15] << 8 | data[0x16] << 16 | u32(data[0x17]) << 24);
            SetPosCamera(0, top - 100, 0);
            SetFollowCamera(600);
            T_OBJ_3D obj{};
            obj.Body = Ref(bodies[b].data);
            obj.Beta = c.beta;
            ASSERT_EQ(ObjectDisplay(&obj), 1) << b << " " << c.beta;
            long sumX = 0, n = 0, bodyX = 0, bodyN = 0;
            for (int y = 0; y < v.screen.H(); y++)
                for (int x = 0; x < v.screen.W(); x++) {
                    const u8 px = v.screen.At(x, y);
                    if (!px) continue;
                    bodyX += x, bodyN++;
                    if ((px >> 4) == (fixture::kActorNoseColour >> 4)) sumX += x, n++;
                }
            ASSERT_GT(bodyN, 50) << b << " " << c.beta;
            if (c.side == 2) {
                EXPECT_EQ(n, 0) << "body " << b << " turned away still shows its nose";
                continue;
            }
            ASSERT_GT(n, 4) << "body " << b << " at " << c.beta << " shows no nose";
            const double off = double(sumX) / n - double(bodyX) / bodyN;
            if (c.side == 0) EXPECT_LT(std::abs(off), 2.0) << b << " " << c.beta;
            else EXPECT_GT(off * c.side, 2.0) << "body " << b << " at " << c.beta << ": nose " << off;
        }
}

// The generated people (the hero's body and the guard's) are figures a player
// recognises: taller than wide, with a head, a torso,
// two arms and two legs in groups of their own that the animations move: the
// walk swings the legs while the head stays, a blow throws an arm forward, a
// kick a leg. Their animations have as many groups as the bodies.
TEST(BodyDisplay, GeneratedFiguresMoveTheirLimbs) {
    const std::vector<fixture::HqrEntry> bodies = fixture::ActorBodies();
    const std::vector<fixture::HqrEntry> anims = fixture::ActorAnimations();
    u8 blend[5000] = {};
    u8 *keepStart = Lib3DBufferAnim, *keepCursor = PtrLib3DBufferAnim, *keepEnd = EndLib3DBufferAnim;
    const ObjDataHookFn keepBody = TransFctBody, keepAnim = TransFctAnim;
    InitObjects(blend, sizeof blend, nullptr, nullptr);
    auto s32At = [](const Bytes& d, size_t at) { return s32(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | u32(d[at + 3]) << 24); };
    auto groupsOf = [](const Bytes& anim) { return int(anim[2] | anim[3] << 8); };
    // The figure seen from its right side (beta 1024 turns +Z to the viewer's
    // right), or from the front: the columns and rows its pixels cover.
    struct Shape {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        std::vector<u8> px;
    };
    auto draw = [&](const Bytes& body, const Bytes& anim, int frame, s32 beta) {
        View v;
        SetPosCamera(0, 275, 0);
        SetFollowCamera(2000);
        T_OBJ_3D obj{};
        obj.Body = obj.NextBody = Ref(body);
        obj.Beta = beta;
        ObjectInitAnim(&obj, Ref(anim));
        ObjectSetFrame(&obj, frame);
        EXPECT_EQ(ObjectDisplay(&obj), 1);
        Shape s;
        for (int y = 0; y < v.screen.H(); y++)
            for (int x = 0; x < v.screen.W(); x++) {
                const u8 c = v.screen.At(x, y);
                s.px.push_back(c);
                if (!c) continue;
                s.left = std::min(s.left, x), s.right = std::max(s.right, x);
                s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
            }
        return s;
    };
    auto differing = [](const Shape& a, const Shape& b, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < 96; x++) n += a.px[size_t(y) * 96 + x] != b.px[size_t(y) * 96 + x];
        return n;
    };
    for (size_t b : {size_t(0), size_t(2)}) {
        SCOPED_TRACE("body " + std::to_string(b));
        const Bytes& body = bodies[b].data;
        EXPECT_GE(s32At(body, 0x20), 6) << "a head, a torso, two arms and two legs";
        for (int a : {fixture::kAnimFigureIdle, fixture::kAnimFigureWalk, fixture::kAnimFigureBlowR,
                      fixture::kAnimFigureBlowL, fixture::kAnimFigureKick, fixture::kAnimFigureThrow})
            EXPECT_EQ(groupsOf(anims[size_t(a)].data), s32At(body, 0x20)) << "animation " << a;
        const Shape front = draw(body, anims[fixture::kAnimFigureIdle].data, 0, 0);
        ASSERT_GE(front.right, 0);
        EXPECT_GE(front.bottom - front.top + 1, 2 * (front.right - front.left + 1)) << "taller than wide";
        // The walk's two strides: the legs (the lower half) move, the head
        // (the top rows) stays.
        const Shape stride0 = draw(body, anims[fixture::kAnimFigureWalk].data, 0, 1024);
        const Shape stride1 = draw(body, anims[fixture::kAnimFigureWalk].data, 1, 1024);
        const int mid = (stride0.top + stride0.bottom) / 2, head = stride0.top + 4;
        EXPECT_GT(differing(stride0, stride1, mid, 72), 8) << "the legs stay still";
        EXPECT_EQ(differing(stride0, stride1, 0, head), 0) << "the head moves with the legs";
        // A blow and a kick reach forward (to the right, seen from the side),
        // beyond where the figure stands.
        const Shape stand = draw(body, anims[fixture::kAnimFigureIdle].data, 0, 1024);
        for (int a : {fixture::kAnimFigureBlowR, fixture::kAnimFigureBlowL, fixture::kAnimFigureKick}) {
            const Shape hit = draw(body, anims[size_t(a)].data, 1, 1024);
            EXPECT_GE(hit.right, stand.right + 3) << "animation " << a << " reaches no further forward";
        }
    }
    Lib3DBufferAnim = keepStart, PtrLib3DBufferAnim = keepCursor, EndLib3DBufferAnim = keepEnd;
    TransFctBody = keepBody, TransFctAnim = keepAnim;
}

TEST(BodyDisplay, TexturePageComesFromTheObjectOrStays) {
    View v;
    const Bytes body = fixture::BuildBody(Triangles({1}));
    u8 pageA[4], pageB[4];
    ObjPtrMap = pageA;
    T_OBJ_3D obj{};
    obj.Body = Ref(body);
    obj.Texture = -1;
    ObjectDisplay(&obj);
    EXPECT_EQ(ObjPtrMap, pageA);
    obj.Texture = 0;
    ObjectDisplay(&obj);
    EXPECT_EQ(ObjPtrMap, pageA);
    obj.Texture = reinterpret_cast<intptr_t>(pageB);
    ObjectDisplay(&obj);
    EXPECT_EQ(ObjPtrMap, pageB);
    BodyDisplay(0, 0, 0, 0, 0, 0, body.data());
    EXPECT_EQ(ObjPtrMap, pageB);
}

TEST(SetCLUT, SelectsARowOnce) {
    std::vector<u8> fog(32 * 256);
    for (size_t i = 0; i < fog.size(); i++) fog[i] = static_cast<u8>(i / 256 + i % 7);
    u8* savedFog = PtrCLUTFog;
    u8* savedGouraud = PtrCLUTGouraud;
    PtrCLUTFog = fog.data();
    PtrTruePal = nullptr;
    SetCLUT(19);
    EXPECT_EQ(PtrTruePal, fog.data() + 19 * 256);
    EXPECT_EQ(PtrCLUTGouraud, fog.data() + 16 * 256);  // rows 16..31 share block 16
    EXPECT_EQ(0, std::memcmp(Fill_Logical_Palette, fog.data() + 19 * 256, 256));
    Fill_Logical_Palette[0] = 0xEE;
    PtrCLUTGouraud = nullptr;
    SetCLUT(19);  // already selected: nothing copied, nothing set
    EXPECT_EQ(Fill_Logical_Palette[0], 0xEE);
    EXPECT_EQ(PtrCLUTGouraud, nullptr);
    SetCLUT(5);
    EXPECT_EQ(PtrCLUTGouraud, fog.data());
    EXPECT_EQ(Fill_Logical_Palette[0], fog[5 * 256]);
    PtrCLUTFog = savedFog;
    PtrCLUTGouraud = savedGouraud;
    PtrTruePal = nullptr;
}

// Golden images: a generated cube of each material family at fixed angles.
// A change to the rasteriser that changes these pixels must update the
// checksums on purpose.
TEST(BodyDisplayGolden, FlatGouraudTextured) {
    std::vector<u8> page(256 * 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) page[y * 256 + x] = static_cast<u8>(0x20 + (((x >> 3) ^ (y >> 3)) & 1) * 0x40 + (x & 7));
    struct Case {
        const char* name;
        int material;
        void (*mode)();
        u32 golden;
    };
    const Case cases[] = {
        {"flat", 1, Switch_Normal, 0xba71d1b3u},
        {"gouraud", 4, Switch_Normal, 0xc2a3455bu},
        {"textured", 8, Switch_Normal, 0x7c45a1ddu},
        {"perspective textured, depth-buffered", 16, Switch_ZBuffer, 0x66a5c963u},
    };
    for (const Case& c : cases) {
        View v;
        SetLightVector(300, 400);
        const Bytes body = fixture::BuildBody(fixture::CubeBody(c.material, 250, 0x30));
        T_OBJ_3D obj{};
        obj.Body = Ref(body);
        obj.Texture = reinterpret_cast<intptr_t>(page.data());
        obj.Alpha = 300;
        obj.Beta = 500;
        obj.Gamma = 100;
        c.mode();
        EXPECT_EQ(ObjectDisplay(&obj), 1);
        Switch_Normal();
        const u32 sum = Fnv1a(v.screen.Pixels());
        EXPECT_EQ(sum, c.golden) << c.name << " 0x" << std::hex << sum << "\n" << Ascii(v.screen);
    }
}

}  // namespace
