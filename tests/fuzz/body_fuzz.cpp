// Bodies: a body that the load check accepts is displayed in every render
// mode, with and without a texture page, under both projections, as an
// animated object, and again after ScaleRotBody3D.
// Input: the body's bytes.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/camera.h"
#include "tests/raster_fixture.h"
#include "tools/fixture/bodies.h"

namespace {

void (*const kModes[])() = {Switch_Normal, Switch_Fog, Switch_ZBuffer, Switch_FogZBuffer, Switch_NZW, Switch_FogNZW};

void DisplayEverywhere(const u8* body, u8* page) {
    for (auto mode : kModes) {
        mode();
        for (u8* map : {static_cast<u8*>(nullptr), page}) {
            ObjPtrMap = map;
            BodyDisplay(0, 0, 0, 0, 0, 0, body);
            BodyDisplay(30, -20, 40, 300, 1200, 3000, body);
            BodyDisplay_AlphaBeta(0, 0, 0, 700, 2048, body);
            T_OBJ_3D obj{};
            obj.Body = obj.NextBody = reinterpret_cast<intptr_t>(body);
            obj.Beta = 512;
            for (int g = 0; g < 30; g++) obj.Groups[g] = {u16(g & 1), s16(g * 100), s16(-g * 37), s16(g * 311)};
            ObjectDisplay(&obj);
        }
    }
    Switch_Normal();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // Bodies live on 4-byte boundaries in every buffer the engine loads them into.
    std::vector<u32> words((size + 3) / 4);
    u8* body = reinterpret_cast<u8*>(words.data());
    if (size) memcpy(body, data, size);
    if (!ObjectBodyCheck(body, u32(size), nullptr, 0)) return 0;

    RasterScreen screen(64, 48);
    std::vector<u8> page(65536);
    for (size_t i = 0; i < page.size(); i++) page[i] = u8(i ^ (i >> 8));
    SetPosCamera(0, 0, 0);
    SetAngleCamera(0, 0, 0);
    SetFollowCamera(1000);
    SetLightVector(300, 900);
    SetProjection(32, 24, 50, 100, 100);
    DisplayEverywhere(body, page.data());
    SetIsoProjection(32, 24);
    DisplayEverywhere(body, page.data());
    SetProjection(32, 24, 50, 100, 100);
    for (int scale : {256, 77, 0x7FFFFFFF}) {
        std::vector<u32> copy = words;
        ScaleRotBody3D(reinterpret_cast<u8*>(copy.data()), scale, 1024);
        DisplayEverywhere(reinterpret_cast<u8*>(copy.data()), page.data());
    }
    ObjPtrMap = nullptr;
    SetProjection(160, 100, 1, 300, 300);
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (int material = 0; material < 24; material++) {
        fixture::BodyDesc cube = fixture::CubeBody(material, 120, u16(16 * (material % 16) + 3));
        seeds.push_back(fixture::BuildBody(cube));
        if (material >= 8) {
            for (fixture::BodyPoly& p : cube.polys) p.env = true, p.envScale = 0x2030;
            seeds.push_back(fixture::BuildBody(cube));
        }
    }
    // Two groups with a line and spheres on top of the polygons.
    fixture::BodyDesc mesh = fixture::MeshBody(40, 18, 150);
    fixture::BodyGroup arm;
    arm.parent = 0;
    arm.origin = 1;
    arm.points = {{0, 80, 0}, {40, 0, 0}, {0, 0, 60}};
    mesh.groups.push_back(arm);
    const u16 first = u16(mesh.groups[0].points.size());
    mesh.lines = {{0, 7, first, u16(first + 1)}};
    mesh.spheres = {{0, 12, first, 30}, {1, 40, u16(first + 2), 15}};
    seeds.push_back(fixture::BuildBody(mesh));
    return seeds;
}
