// The body format, its check when loaded through a cache, and ScaleRotBody3D.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/hqr.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/camera.h"
#include "tests/raster_fixture.h"
#include "tests/test_capture.h"
#include "tools/fixture/bodies.h"
#include "tools/fixture/hqr_writer.h"

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

// Stores the low 16 bits, low byte first, over bytes already there. The offset is not checked, so
// at + 1 must lie inside b.
void Put16(Bytes& b, size_t at, int v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}
// The value comes in as 64 bits so that a size minus a few bytes can be passed directly. Only the
// low 32 bits are kept: -8 is stored as F8 FF FF FF.
void Put32(Bytes& b, size_t at, s64 v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<u8>(static_cast<u64>(v) >> (8 * i));
}
s32 Get32(const Bytes& b, u32 at) { return BodyRead32(b.data(), at); }
s16 Get16(const Bytes& b, size_t at) { return static_cast<s16>(BodyRead16(b.data() + at)); }

// Adds at the end, so the calls must come in the order of the offsets in the header; a negative
// word keeps its low 16 bits.
void Append(Bytes& b, std::initializer_list<int> words16) {
    for (int w : words16) {
        b.push_back(static_cast<u8>(w));
        b.push_back(static_cast<u8>(w >> 8));
    }
}

TEST(BodyFormat, HandWrittenBytesMatchTheBuilder) {
    // One group of three points, one Flat triangle, one line, one sphere and
    // one texture entry, laid out field by field.
    Bytes hand(0x60, 0);
    Put32(hand, 0x00, 0x200);
    Put32(hand, 0x08, -10), Put32(hand, 0x0C, 20);  // x
    Put32(hand, 0x10, 0), Put32(hand, 0x14, 30);    // y
    Put32(hand, 0x18, -5), Put32(hand, 0x1C, 5);    // z
    // From 0x20 on, the header holds pairs of a count and an offset. Each offset is the one before
    // plus that section's size: points at 0x68 + 3 * 8 = 0x80, normals to 0x98, one face normal to
    // 0xA0, and a block of 8 + 12 bytes to 0xB4.
    Put32(hand, 0x20, 1), Put32(hand, 0x24, 0x60);
    Append(hand, {0, 0, 3, 1});                                      // group 0 at 0x60
    Put32(hand, 0x28, 3), Put32(hand, 0x2C, 0x68);
    Append(hand, {-10, 0, -5, 0, 20, 0, 5, 0, 0, 30, 0, 0});         // points at 0x68
    Put32(hand, 0x30, 3), Put32(hand, 0x34, 0x80);
    Append(hand, {0, 0, 16384, 0, 0, 0, 16384, 0, 0, 0, 16384, 0});  // vertex normals at 0x80
    Put32(hand, 0x38, 1), Put32(hand, 0x3C, 0x98);
    Append(hand, {0, 0, 16384, 0});                                  // face normal at 0x98
    Put32(hand, 0x40, 1), Put32(hand, 0x44, 0xA0);
    Append(hand, {1, 1, 0, 0});                                      // block: Flat, 1 record
    Append(hand, {0, 1, 2, 0, 0x1F3, 3});                            // v 0 1 2, colour 0x1F3, normal 3
    Put32(hand, 0x48, 1), Put32(hand, 0x4C, 0xB4);
    Append(hand, {0, 0x2A, 0, 2});                                   // line: kind 0, colour 0x2A, 0 -> 2
    Put32(hand, 0x50, 1), Put32(hand, 0x54, 0xBC);
    Append(hand, {1, 0x55, 1, 40});                                  // sphere: transparent, colour, centre 1, radius 40
    Put32(hand, 0x58, 1), Put32(hand, 0x5C, 0xC4);
    Append(hand, {0x0100, 0x3F3F});                                  // texture: offset 256, mask 0x3F3F

    fixture::BodyDesc d;
    d.flags = 0x200;
    fixture::BodyGroup g;
    g.points = {{-10, 0, -5}, {20, 0, 5}, {0, 30, 0}};
    g.normals = {{0, 0, 16384, 0}, {0, 0, 16384, 0}, {0, 0, 16384, 0}};
    g.faces = {{0, 0, 16384, 0}};
    d.groups = {g};
    fixture::BodyPoly p;
    p.material = 1;
    p.v[0] = 0, p.v[1] = 1, p.v[2] = 2;
    p.colour = 0x1F3;
    // Face normals are numbered after the vertex normals. The three points have normals 0 to 2, so
    // 3 is the first face normal.
    p.normal = 3;
    d.polys = {p};
    d.lines = {{0, 0x2A, 0, 2}};
    d.spheres = {{1, 0x55, 1, 40}};
    // The low half is the offset and the high half the mask. Stored low byte first, this gives the
    // two words appended above.
    d.textures = {0x3F3F0100u};
    EXPECT_EQ(fixture::BuildBody(d), hand);
    char why[160];
    EXPECT_TRUE(ObjectBodyCheck(hand.data(), static_cast<u32>(hand.size()), why, sizeof why)) << why;
}

TEST(BodyFormat, RecordSizesOfEveryKind) {
    // Plain 12, environment mapped 16, textured triangle 24, textured quad 32:
    // the builder's blocks follow them and the check walks them to the lines.
    fixture::BodyDesc d = fixture::CubeBody(0, 100, 1);
    // Four corners lengthen only the textured record, from 24 to 32 bytes; plain and environment
    // mapped ones keep their size. The env flag on material 1 adds nothing, while on 8 and 17 the
    // record takes 16.
    const struct {
        int material;
        bool quad, env;
        u32 size;
    } kinds[] = {{0, false, false, 12}, {7, true, false, 12}, {1, true, true, 12}, {8, false, true, 16},
                 {17, true, true, 16},  {10, false, false, 24}, {22, true, false, 32}};
    for (const auto& k : kinds) {
        fixture::BodyDesc one = d;
        one.polys.resize(1);
        one.polys[0].material = k.material;
        one.polys[0].quad = k.quad;
        one.polys[0].env = k.env;
        one.polys[0].normal = 0;
        const Bytes b = fixture::BuildBody(one);
        // With one polygon left the stream is a single block, so the distance to the lines is its
        // 8 byte header plus one record.
        EXPECT_EQ(static_cast<u32>(Get32(b, BODY_OFF_LINES) - Get32(b, BODY_OFF_POLYS)), 8 + k.size) << k.material;
        // The block's first word alone must be enough for BodyPolySize to tell the record's size,
        // since the check steps through the stream with it.
        const u16 type = BodyRead16(b.data() + Get32(b, BODY_OFF_POLYS));
        EXPECT_EQ(BodyPolySize(type), k.size);
        EXPECT_TRUE(ObjectBodyCheck(b.data(), static_cast<u32>(b.size()), nullptr, 0)) << k.material;
    }
}

// Two groups: group 0 holds points 0..3 and one face normal, group 1 (parent
// 0, origin point 1) points 4..6. A Flat triangle, a textured triangle, a
// line and a sphere.
Bytes GoodBody() {
    // Many indices sit at the edge of their range, so that adding one makes them bad. There are 7
    // points, so vertex 6 is the last valid one, and normal 7 is the only face normal, after
    // vertex normals 0 to 6.
    fixture::BodyDesc d;
    fixture::BodyGroup g0, g1;
    g0.points = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    g0.faces = {{0, 0, 16384, 0}};
    g1.parent = 0;
    // The origin is a point of the parent's group, 0 to 3. Point 4 would belong to group 1 itself,
    // which one of the spoils tries.
    g1.origin = 1;
    g1.points = {{0, 50, 0}, {50, 0, 0}, {0, 0, 50}};
    d.groups = {g0, g1};
    fixture::BodyPoly flat;
    flat.material = 1;
    flat.v[0] = 0, flat.v[1] = 1, flat.v[2] = 2;
    flat.normal = 7;
    fixture::BodyPoly tex;
    tex.material = 8;
    tex.v[0] = 4, tex.v[1] = 5, tex.v[2] = 6;
    d.polys = {flat, tex};
    d.lines = {{0, 5, 0, 4}};
    d.spheres = {{0, 9, 6, 20}};
    d.textures = {0x3F3F0000u};
    return fixture::BuildBody(d);
}

// One way to break the body from GoodBody. The name goes into the failure message, and apply
// changes the bytes in place.
struct Spoil {
    const char* name;
    std::function<void(Bytes&)> apply;
};

std::vector<Spoil> Spoils() {
    // These read an offset from the body when a spoil is applied, not when the list is built. The
    // spoils capture them by value because the locals are gone once the list is returned.
    auto groups = [](const Bytes& b) { return static_cast<size_t>(Get32(b, BODY_OFF_GROUPS)); };
    auto polys = [](const Bytes& b) { return static_cast<size_t>(Get32(b, BODY_OFF_POLYS)); };
    auto lines = [](const Bytes& b) { return static_cast<size_t>(Get32(b, BODY_OFF_LINES)); };
    auto spheres = [](const Bytes& b) { return static_cast<size_t>(Get32(b, BODY_OFF_SPHERES)); };
    // The fixed numbers step through GoodBody's layout. A group record is 8 bytes, so + 8 is group
    // 1, with its parent, origin and point count in the first three words. In the polygon stream +
    // 8 skips the block header; the flat record's normal is at + 10. The second block starts at 8
    // + 12 = 20, and its record holds three vertices and then the texture number at + 6.
    return {
        {"no groups", [](Bytes& b) { Put32(b, BODY_NB_GROUPS, 0); }},
        {"31 groups", [](Bytes& b) { Put32(b, BODY_NB_GROUPS, 31); }},
        {"group table outside", [](Bytes& b) { Put32(b, BODY_OFF_GROUPS, s64(b.size()) - 4); }},
        {"551 points", [](Bytes& b) { Put32(b, BODY_NB_POINTS, 551); }},
        {"points outside", [](Bytes& b) { Put32(b, BODY_OFF_POINTS, s64(b.size()) - 8); }},
        {"vertex normals short", [](Bytes& b) { Put32(b, BODY_NB_NORMALS, 6); }},
        {"face normals outside", [](Bytes& b) { Put32(b, BODY_OFF_FACES, -8); }},
        {"face normals not in groups", [](Bytes& b) { Put32(b, BODY_NB_FACES, 2); }},
        {"parent not earlier", [=](Bytes& b) { Put16(b, groups(b) + 8, 1); }},
        {"origin in its own group", [=](Bytes& b) { Put16(b, groups(b) + 8 + 2, 4); }},
        {"group points past the total", [=](Bytes& b) { Put16(b, groups(b) + 8 + 4, 4); }},
        {"normal names group 2", [](Bytes& b) { Put16(b, Get32(b, BODY_OFF_NORMALS) + 8 * 5 + 6, 2); }},
        {"polygon vertex 7", [=](Bytes& b) { Put16(b, polys(b) + 8 + 2, 7); }},
        {"material 24", [=](Bytes& b) { Put16(b, polys(b), 24); }},
        {"block runs past the lines", [=](Bytes& b) { Put16(b, polys(b) + 2, 3); }},
        {"Flat normal 8", [=](Bytes& b) { Put16(b, polys(b) + 8 + 10, 8); }},
        {"texture 1", [=](Bytes& b) { Put16(b, polys(b) + 20 + 8 + 6, 1); }},
        {"textured vertex 7", [=](Bytes& b) { Put16(b, polys(b) + 20 + 8 + 4, 7); }},
        {"polygon stream past the lines", [](Bytes& b) { Put32(b, BODY_OFF_POLYS, Get32(b, BODY_OFF_LINES) + 8); }},
        {"line vertex 7", [=](Bytes& b) { Put16(b, lines(b) + 6, 7); }},
        {"line kind 1", [=](Bytes& b) { b[lines(b)] = 1; }},
        {"lines outside", [](Bytes& b) { Put32(b, BODY_NB_LINES, 1000); }},
        {"sphere centre 7", [=](Bytes& b) { Put16(b, spheres(b) + 4, 7); }},
        {"sphere kind 2", [=](Bytes& b) { b[spheres(b)] = 2; }},
        {"spheres not after the lines", [](Bytes& b) { Put32(b, BODY_OFF_SPHERES, Get32(b, BODY_OFF_LINES)); }},
        {"header cut short", [](Bytes& b) { b.resize(0x40); }},
        {"shorter than the group count", [](Bytes& b) { b.resize(0x20); }},
        {"points at an odd offset", [](Bytes& b) { Put32(b, BODY_OFF_POINTS, Get32(b, BODY_OFF_POINTS) + 1); }},
        {"face normals at an odd offset", [](Bytes& b) { Put32(b, BODY_OFF_FACES, Get32(b, BODY_OFF_FACES) - 1); }},
        {"points over the polygons", [=](Bytes& b) { Put32(b, BODY_OFF_POINTS, s64(polys(b)) - 8); }},
        {"normals over the polygons", [=](Bytes& b) { Put32(b, BODY_OFF_NORMALS, s64(polys(b)) + 8); }},
        {"face normals over the polygons", [=](Bytes& b) { Put32(b, BODY_OFF_FACES, s64(polys(b))); }},
        {"face normals over the group table", [=](Bytes& b) { Put32(b, BODY_OFF_FACES, s64(groups(b))); }},
        {"points over the vertex normals", [](Bytes& b) { Put32(b, BODY_OFF_POINTS, Get32(b, BODY_OFF_NORMALS) - 8); }},
        {"texture past its page", [](Bytes& b) { Put32(b, Get32(b, BODY_OFF_TEXTURES), 0x0100FF01); }},
    };
}

TEST(BodyCheck, EveryKindOfBadIndexIsRefused) {
    const Bytes good = GoodBody();
    char why[160];
    ASSERT_TRUE(ObjectBodyCheck(good.data(), static_cast<u32>(good.size()), why, sizeof why)) << why;
    for (const Spoil& s : Spoils()) {
        // Each spoil gets a fresh copy, so a refusal can come only from that one change.
        Bytes b = good;
        s.apply(b);
        EXPECT_FALSE(ObjectBodyCheck(b.data(), static_cast<u32>(b.size()), why, sizeof why)) << s.name;
        // A refusal must also give a reason, which the cache test below expects in the log.
        EXPECT_NE(why[0], 0) << s.name;
    }
    // More than 550 primitives in all.
    fixture::BodyDesc d = fixture::MeshBody(548, 0, 100);
    d.lines = {{0, 1, 0, 1}, {0, 1, 1, 2}};
    d.spheres = {{0, 1, 3, 5}};
    const Bytes many = fixture::BuildBody(d);
    EXPECT_FALSE(ObjectBodyCheck(many.data(), static_cast<u32>(many.size()), why, sizeof why));
    d.spheres.clear();
    const Bytes enough = fixture::BuildBody(d);
    EXPECT_TRUE(ObjectBodyCheck(enough.data(), static_cast<u32>(enough.size()), why, sizeof why)) << why;
}

TEST(BodyCheck, CacheFixupRefusesAndTheDisplayDrawsNothing) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zarn_body_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::vector<Spoil> spoils = Spoils();
    std::vector<fixture::HqrEntry> entries;
    // The good body is entry 0, so spoil i is entry i + 1 in the file, in the cache and in the log
    // lines.
    entries.push_back({GoodBody(), 0, false});
    for (const Spoil& s : spoils) {
        Bytes b = GoodBody();
        s.apply(b);
        entries.push_back({b, 1, false});
    }
    const std::string path = dir + "/body.hqr";
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(path, entries, &err)) << err;
    T_HQR_HEADER* cache = HQR_Init_Ressource(path.c_str(), 64 * 1024, 64);
    ASSERT_NE(cache, nullptr);
    // The fixup runs when an entry is loaded, so it has to be set before the first HQR_Get.
    HQR_Set_Fixup(cache, ObjectBodyFromLE);

    RasterScreen screen(64, 48);
    SetProjection(32, 24, 50, 100, 100);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(0, 0, 0);
    SetFollowCamera(1000);
    SetLightVector(0, 0);

    // Capturing starts before the first load, because each refusal is logged only then.
    StderrCapture capture;
    const u8* good = static_cast<const u8*>(HQR_Get(cache, 0));
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(BodyDrawable(good));
    // Shows that the projection and camera set above do let a body be displayed. The zeros
    // expected below then come from the refusals and not from the setup.
    EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, good), 1);
    // Wipes what the good body drew, so that Drawn at the end counts only pixels from the refused
    // ones.
    screen.Clear(0);
    for (int pass = 0; pass < 2; pass++) {
        // Refused once when loaded, then answered from the cache without a reload.
        for (size_t i = 0; i < spoils.size(); i++) {
            const u8* body = static_cast<const u8*>(HQR_Get(cache, static_cast<s32>(i + 1)));
            EXPECT_EQ(body, nullptr) << spoils[i].name;
            EXPECT_EQ(BodyDisplay(0, 0, 0, 0, 0, 0, body), 0) << spoils[i].name;
            // An object whose body was refused must be just as harmless as the direct call:
            // nothing drawn and 0 returned.
            T_OBJ_3D obj{};
            obj.Body = reinterpret_cast<intptr_t>(body);
            EXPECT_EQ(ObjectDisplay(&obj), 0) << spoils[i].name;
        }
    }
    // Refused entries keep a place in the cache. That is how the second pass gets its null answer
    // without loading and logging again.
    EXPECT_EQ(cache->NbBlocs, spoils.size() + 1);
    EXPECT_EQ(HQR_Get(cache, 0), good) << "the good body is still held";
    const std::string log = capture.Finish();
    EXPECT_EQ(screen.Drawn().size(), 0u);
    for (size_t i = 0; i < spoils.size(); i++) {
        const std::string line = "[body] " + path + " entry " + std::to_string(i + 1) + " refused: ";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << spoils[i].name << "\n" << log;
        // Searching on from at + 1 finds a second copy of the line. If the line is missing
        // altogether, at + 1 wraps to 0 and the search finds nothing again.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << spoils[i].name << " logged twice";
    }
    EXPECT_EQ(log.find("entry 0 refused"), std::string::npos);
    HQR_Free_Ressource(cache);
    fs::remove_all(dir);
    SetProjection(160, 100, 1, 300, 300);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(0, 0, 0);
}

TEST(BodyCheck, RefusedOutsideACacheIsMarkedWhenLongEnough) {
    StderrCapture capture;
    // Both lengths fall short of the 0x60 byte header. 0x24 is the smallest that still holds the
    // group count at 0x20.
    for (size_t size : {size_t(0x24), size_t(0x40)}) {
        Bytes b = GoodBody();
        b.resize(size);
        ObjectBodyFromLE(b.data(), static_cast<u32>(b.size()));
        // BodyDrawable sees no size, so the refusal must be readable from the bytes that are left.
        EXPECT_FALSE(BodyDrawable(b.data())) << size;
    }
    Bytes good = GoodBody();
    ObjectBodyFromLE(good.data(), static_cast<u32>(good.size()));
    EXPECT_TRUE(BodyDrawable(good.data()));
    // Takes the refusals logged above out of the test's output.
    capture.Finish();
}

TEST(ScaleRotBody3D, LargeScalesDoNotOverflow) {
    // Box and points times the scale need more than 32 bits on the way.
    fixture::BodyDesc d;
    fixture::BodyGroup g;
    g.points = {{30000, -30000, 0}};
    d.groups = {g};
    Bytes b = fixture::BuildBody(d);
    ScaleRotBody3D(b.data(), 0x100000, 0);  // x 4096: the box's 30000 becomes 122880000
    // A scale of 256 is 1, so 0x100000 is 4096. 30000 * 0x100000 is about 3.1e10, past 32 bits,
    // but the result after dividing by 256 fits. Only the box is checked, as the points are 16 bit
    // and cannot hold such values.
    EXPECT_EQ(Get32(b, BODY_BOX), 30000 * 4096);
    EXPECT_EQ(Get32(b, BODY_BOX + 8), -30000 * 4096);
}

TEST(ScaleRotBody3D, QuarterTurnAndScale) {
    fixture::BodyDesc d;
    fixture::BodyGroup g;
    g.points = {{100, 200, -300}, {-7, 5, 3}};
    g.normals = {{0, 16384, 0, 0}, {0, 0, -16384, 0}};
    g.faces = {{16384, 0, 0, 0}};
    d.groups = {g};
    d.spheres = {{0, 1, 0, 100}};
    Bytes b = fixture::BuildBody(d);
    // 512 / 256 doubles, and 1024 of 4096 is a quarter turn. Point (100, 200, -300) becomes (200,
    // 400, -600) and then (200, 600, 400).
    ScaleRotBody3D(b.data(), 512, 1024);  // double, then y' = -z, z' = y
    const size_t pts = Get32(b, BODY_OFF_POINTS), nrm = Get32(b, BODY_OFF_NORMALS);
    EXPECT_EQ(Get16(b, pts), 200);
    EXPECT_EQ(Get16(b, pts + 2), 600);
    EXPECT_EQ(Get16(b, pts + 4), 400);
    EXPECT_EQ(Get16(b, pts + 8), -14);
    EXPECT_EQ(Get16(b, pts + 10), -6);
    EXPECT_EQ(Get16(b, pts + 12), 10);
    EXPECT_EQ(Get16(b, nrm + 2), 0);  // normals turn but keep their length
    // The first normal pointed along y and now points along z; the second, along -z, now points
    // along y. The face normal lies on the x axis, about which the body turns, so it stays.
    EXPECT_EQ(Get16(b, nrm + 4), 16384);
    EXPECT_EQ(Get16(b, nrm + 8 + 2), 16384);
    EXPECT_EQ(Get16(b, Get32(b, BODY_OFF_FACES)), 16384);
    // The radius follows the scale only: 100 becomes 200.
    EXPECT_EQ(BodyRead16(b.data() + Get32(b, BODY_OFF_SPHERES) + 6), 200);
    // Box: x -14..200; y from -z: -600..(-6)... the rectangle around the turned corners.
    EXPECT_EQ(Get32(b, BODY_BOX), -14);
    EXPECT_EQ(Get32(b, BODY_BOX + 4), 200);
    // Negating z swaps its limits. z ran from -300 to 3, so doubled and negated it runs from -6 to
    // 600.
    EXPECT_EQ(Get32(b, BODY_BOX + 8), -6);
    EXPECT_EQ(Get32(b, BODY_BOX + 12), 600);
    EXPECT_EQ(Get32(b, BODY_BOX + 16), 10);
    EXPECT_EQ(Get32(b, BODY_BOX + 20), 400);

    // Scale rounds toward zero; angle 0 leaves the axes alone.
    Bytes c = fixture::BuildBody(d);
    // 4096 is a full turn, so it counts as angle 0 and only the scale, 100 / 256, is applied.
    ScaleRotBody3D(c.data(), 100, 4096);
    const size_t p2 = Get32(c, BODY_OFF_POINTS);
    EXPECT_EQ(Get16(c, p2), 39);      // 100 * 100 / 256 = 39.06
    EXPECT_EQ(Get16(c, p2 + 4), -117);  // -300 * 100 / 256 = -117.2
    // -7 * 100 / 256 is -2.73, where rounding down would give -3; the -117 above would likewise be
    // -118.
    EXPECT_EQ(Get16(c, p2 + 8), -2);
}

}  // namespace
