#pragma once
// Exterior islands: the ".ile" terrain archive and the ".obl" decor bodies of
// the island of the current scene, the caches that hold them, the data of the
// current cube and the terrain height under a point.
//
// An island is a 16 x 16 map of cubes; a cube is 32768 x 32768 world units,
// 64 x 64 ground cells of 512 units, each cell two triangles over a 65 x 65
// grid of vertex heights. Every count, size and index of an island is checked
// when the island is first loaded, so that the drawing and collision code may
// trust the cube data it reads. Main thread only.
#include "platform/types.h"
#include "render/math3d.h"

struct T_HQR_HEADER;

// An island decor, 48 bytes as stored.
struct T_DECORS {
    u16 Body;       // body number in the ".obl" archive
    u16 Flags;      // DECOR_* run-time bits
    s32 X, Y, Z;
    u8 CodeJeu;     // ground code given to an actor standing on it
    u8 Unused[3];
    u16 Beta;       // heading
    s16 VarCond;    // 0 none; v > 0 hidden while game variable v != 0; v < 0 hidden while -v == 0
    s32 XMin, YMin, ZMin, XMax, YMax, ZMax;   // collision box, world units
};
static_assert(sizeof(T_DECORS) == 48);

enum : u16 { DECOR_HIDDEN = 0x1, DECOR_ON_SCREEN = 0x2 };

// Ground triangle record: byte 0 modes and colour ramp, byte 1 ground code,
// bytes 2..3 split / steep / texture definition.
constexpr u16 kTriSplit = 0x1;
constexpr u16 kTriSteep = 0x2;
constexpr int kCubeCells = 64, kCubeVerts = 65;
constexpr u32 kHeightsBytes = kCubeVerts * kCubeVerts * 2;    // 8450
constexpr u32 kIntensityBytes = kCubeVerts * kCubeVerts;      // 4225
constexpr u32 kGroundBytes = kCubeCells * kCubeCells * 2 * 4; // 32768
constexpr u32 kCubeInfoBytes = 40;
constexpr u32 kTexDefBytes = 12;
constexpr u32 kIsleTextureBytes = 65536;

// Caches (capacities IsleObjMem .. MapIntensityMem from data/memory.h).
extern T_HQR_HEADER *HQR_Isle_Obj, *HQR_CubeInfos, *HQR_ListDecors, *HQR_MapPGround, *HQR_ListTexDef,
    *HQR_MapSommetY, *HQR_MapIntensity;

// The current cube (valid until the next LoadCube).
extern T_DECORS* ListDecors;
extern u8* MapPolyGround;
extern u16* ListTexDef;
extern s16* MapSommetY;
extern u8* MapIntensity;
extern s32 NbObjDecors;
extern u16 CubeBitField;           // sea blocks: bit row * 4 + column
extern s32 Sky_Y;
extern s32 StartZFog, ClipZFar, Fill_Z_Fog_Far;
extern s32 OffsetAniPoly1, OffsetAniPoly2, OffsetAniPoly3, OffsetAniPoly4;

// The island.
// Start-up allocates these (platform/boot.h): IsleMapIndex (cube (x, z) at
// z * 16 + x, low 7 bits the cube number), GroundTexture (256 x 256 texels),
// ObjTexture (the decor texture page), SkySeaTexture (sea in columns 0..127,
// sky in 128..255).
extern u8 *IsleMapIndex, *GroundTexture, *ObjTexture, *SkySeaTexture;
extern char IslandName[256];
extern s32 LoadedIsland;           // island whose files are attached, -1 none
extern const CameraPath* TerrPath; // the camera path terrain is drawn with

// Start-up of the exterior engine: the caches and the fog constants. Runs
// once; InitGrilleExt runs it when start-up did not.
void Init3DExt();
// Frees what Init3DExt made.
void Exterior_FreeCaches();
// Loads the island of the scene and its current cube. A missing or damaged
// island ends the run, as a damaged interior grid does.
void InitGrilleExt(int cube);
// 1 when a cube was loaded from the island map at (x, z), 0 for open sea.
s32 LoadCube(s32 x, s32 z);
// The flat, all-sea cube without island (scene 94, a horizon without land).
void SetEmptyCube();
// Clears the run-time bits of every decor and hides those whose condition says so.
void FixeObjetsDecorsInvisibles();
// Whether decor d's game-variable condition hides it now.
bool DecorHidden(const T_DECORS& d);
// Terrain height under (x, z) for a ground kind (0..15, -1: the triangle's
// own), -1 outside the cube.
s32 CalculAltitudeObjet(s32 x, s32 z, s32 kind);
// Index (2 * (cz * 64 + cx) + 0/1) of the ground triangle under (x, z) of
// the cube; -1 outside.
s32 GroundTriangleIndex(s32 x, s32 z);
inline u16 GroundTriBits(s32 tri) { return u16(MapPolyGround[4 * tri + 2] | MapPolyGround[4 * tri + 3] << 8); }
// Checks the island archive at path (entry counts, sizes, texture indices,
// decor bodies against objCount ".obl" entries); false with a log line
// naming the fault.
bool Island_Check(const char* path, u32 objCount);
// The base name of island 1 (lower case) into out: the island file (.ile) of
// the game data, in its folder or inside the mounted image, that belongs to no
// known island. Ends the run with the file-not-found reason when there is none.
const char* IslandFileOfItsOwn(char* out, size_t size);
