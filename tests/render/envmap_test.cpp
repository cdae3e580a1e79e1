// The environment-mapped body polygons: texture coordinates taken from each
// vertex's normal turned by its group's matrix, and the texture page of the
// polygon from the record's texture index, which triangles and quads keep at
// different places. What the entry points hand to the current mode's
// dispatcher is caught there, before any pixel is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/math3d.h"
#include "render/poly.h"

namespace {

struct Caught {
    int calls = 0;
    int count = 0;
    Struc_Point points[4] = {};
    u16 colour = 0;
    u8* map = nullptr;
    u32 mask = 0;
    int type = -1;
};
Caught s_caught;

void Catch(int count, Struc_Point* points, u16 colour) {
    s_caught.calls++;
    s_caught.count = count;
    for (int i = 0; i < count && i < 4; i++) s_caught.points[i] = points[i];
    s_caught.colour = colour;
    s_caught.map = PtrMap;
    s_caught.mask = RepMask;
    s_caught.type = Fill_Type;
}

// The body's display state, set for the test and given back afterwards.
struct EnvBody {
    static constexpr int kNormals = 0x40;   // where the vertex normals start in the body
    std::vector<u8> body = std::vector<u8>(kNormals + 8 * 8, 0);
    std::vector<u8> page = std::vector<u8>(65536, 0);
    u32 textures[8] = {};
    PolyDispatchFn table[FILL_TYPE_COUNT];

    u8* keptBody = lBody;
    TYPE_MAT keptMat[2] = {TabMat[0], TabMat[1]};
    TYPE_PT keptPts[4];
    TYPE_VT16 keptRot[4];
    u16 keptLights[4];
    s32 keptPos = PosZWr;
    u8* keptMap = ObjPtrMap;
    u32* keptTextures = PtrTextures;
    const PolyDispatchFn* keptTable = Fill_Saut_Normal;
    u8 keptZBuffer = Fill_Flag_ZBuffer;

    EnvBody() {
        for (int i = 0; i < 4; i++) {
            keptPts[i] = Obj_ListProjectedPoints[i], keptRot[i] = Obj_ListRotatedPoints[i];
            keptLights[i] = ListLights[i];
            Obj_ListProjectedPoints[i] = {s16(10 + 20 * i), s16(30 - 5 * i)};
            Obj_ListRotatedPoints[i] = {0, 0, -500, 0};
            ListLights[i] = u16(0x0300 + i);
        }
        const u32 at = kNormals;
        std::memcpy(body.data() + 0x34, &at, 4);
        // Group 0 turns nothing; group 1 a quarter turn: X0 = y, Y0 = -x.
        TabMat[0] = TYPE_MAT{};
        TabMat[0].F[0] = TabMat[0].F[4] = TabMat[0].F[8] = 1.0f;
        TabMat[1] = TYPE_MAT{};
        TabMat[1].F[1] = 1.0f, TabMat[1].F[3] = -1.0f, TabMat[1].F[8] = 1.0f;
        lBody = body.data();
        PosZWr = 0;
        // Each texture its own place and mask in the page.
        for (u32 i = 0; i < 8; i++) textures[i] = (0x0F0Fu + 0x1010u * i) << 16 | (0x0400u * i);
        PtrTextures = textures;
        ObjPtrMap = page.data();
        for (auto& f : table) f = Catch;
        Fill_Saut_Normal = table;
        Fill_Flag_ZBuffer = 0;
    }
    ~EnvBody() {
        lBody = keptBody;
        TabMat[0] = keptMat[0], TabMat[1] = keptMat[1];
        for (int i = 0; i < 4; i++) {
            Obj_ListProjectedPoints[i] = keptPts[i], Obj_ListRotatedPoints[i] = keptRot[i];
            ListLights[i] = keptLights[i];
        }
        PosZWr = keptPos;
        ObjPtrMap = keptMap;
        PtrTextures = keptTextures;
        Fill_Saut_Normal = keptTable;
        Fill_Flag_ZBuffer = keptZBuffer;
    }
    void Normal(int v, s16 x, s16 y, s16 z, u16 group) {
        u8* n = body.data() + kNormals + 8 * v;
        const s16 w[4] = {x, y, z, s16(group)};
        std::memcpy(n, w, 8);
    }
};

struct Nrm {
    s16 x, y, z;
    u16 group;
};
struct Uv {
    u16 u, v;
};

// U = ((X0 + 0x4000) mod 65536) * (scale & 0xFF) >> 4, V the same with Y0 and
// the scale's high byte; written as one word U | (V & 0xFFFF) << 16, so that
// a U past 0xFFFF runs into MapV.
TEST(EnvMappedBody, TextureCoordinatesComeFromTheTurnedNormals) {
    EnvBody b;
    const struct {
        const char* what;
        bool quad;
        u16 scale;
        Nrm n[4];
        Uv want[4];
    } cases[] = {
        {"triangle, scale 16 and 16",
         false,
         0x1010,
         {{0, 0, 16384, 0}, {16384, -16384, 0, 0}, {4096, 8192, 0, 1}},
         {{0x4000, 0x4000}, {0x8000, 0x0000}, {0x6000, 0x3000}}},
        {"quad, U scale 48 running into V",
         true,
         0x0130,
         {{16000, 0, 0, 0}, {-20000, 0, 0, 0}, {-16384, 8192, 0, 0}, {0, -16384, 0, 1}},
         {{0x7B80, 0x0401}, {0xD5A0, 0x0402}, {0x0000, 0x0600}, {0x0000, 0x0400}}},
        {"triangle, V scale 255 cut to 16 bits",
         false,
         0xFF01,
         {{0, 16384, 0, 0}, {16384, 16384, 0, 0}, {-16384, -16384, 0, 0}},
         {{0x0400, 0xF800}, {0x0800, 0xF800}, {0x0000, 0x0000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int count = c.quad ? 4 : 3;
        for (int i = 0; i < count; i++) b.Normal(i, c.n[i].x, c.n[i].y, c.n[i].z, c.n[i].group);
        // Vertices 0..count-1, the scale at 12; texture index 1 where either
        // kind of record keeps it.
        u8 rec[32] = {0, 0, 1, 0, 2, 0, u8(c.quad ? 3 : 1), 0, 0x5A, 0, 0, 0, u8(c.scale), u8(c.scale >> 8), 1, 0};
        for (const unsigned material : {8u, 10u, 18u}) {
            SCOPED_TRACE(testing::Message() << "material " << material);
            s_caught = {};
            const unsigned kind = material * 4 + 2 + (c.quad ? 1 : 0);
            Poly_Jump[kind](kind, rec);
            ASSERT_EQ(s_caught.calls, 1);
            EXPECT_EQ(s_caught.count, count);
            EXPECT_EQ(s_caught.type, int(material));
            for (int i = 0; i < count; i++) {
                EXPECT_EQ(s_caught.points[i].MapU, c.want[i].u) << "vertex " << i;
                EXPECT_EQ(s_caught.points[i].MapV, c.want[i].v) << "vertex " << i;
                EXPECT_EQ(s_caught.points[i].X, 10 + 20 * i) << "vertex " << i;
            }
        }
    }
}

// The texture index: at byte 6 of a triangle's record, at byte 14 of a
// quad's (whose byte 6 is its fourth vertex); its entry gives the page offset
// (low half) and the repeat mask (high half).
TEST(EnvMappedBody, TheTextureIndexOfTrianglesAndQuads) {
    EnvBody b;
    for (int i = 0; i < 4; i++) b.Normal(i, 0, 0, 16384, 0);
    const struct {
        const char* what;
        bool quad;
        u8 at6, at14, at28;   // what the record holds at bytes 6, 14 and 28
        int texture;          // the texture the polygon is drawn with
    } cases[] = {
        {"triangle", false, 2, 5, 6, 2},
        {"triangle, another", false, 7, 1, 4, 7},
        {"quad", true, 3, 5, 6, 5},
        {"quad, another", true, 3, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u8 rec[32] = {0, 0, 1, 0, 2, 0, c.at6, 0, 0x5A, 0, 0, 0, 0x10, 0x10, c.at14, 0};
        rec[28] = c.at28;
        for (const unsigned material : {8u, 9u, 10u, 12u, 16u, 17u, 18u}) {
            SCOPED_TRACE(testing::Message() << "material " << material);
            s_caught = {};
            const unsigned kind = material * 4 + 2 + (c.quad ? 1 : 0);
            Poly_Jump[kind](kind, rec);
            ASSERT_EQ(s_caught.calls, 1);
            EXPECT_EQ(s_caught.map, b.page.data() + (b.textures[c.texture] & 0xFFFF));
            EXPECT_EQ(s_caught.mask, b.textures[c.texture] >> 16);
        }
    }
}

}  // namespace
