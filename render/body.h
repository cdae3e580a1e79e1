#pragma once
// Bodies: the 3D models of the body and fixed-object archives.
//
// Layout (little-endian, offsets from the start of the body):
//   0x00 u32 flags (BODY_FLAG_*)      0x04 u32 (unused here)
//   0x08 6 x s32 bounding box: xmin, xmax, ymin, ymax, zmin, zmax
//   0x20 s32 groups (1..30)           0x24 s32 offset of the group table
//   0x28 s32 points (<= 550)          0x2C s32 offset of the points
//   0x30 s32 vertex normals (= points) 0x34 s32 offset
//   0x38 s32 face normals             0x3C s32 offset
//   0x40 s32 (unused here)            0x44 s32 offset of the polygon stream
//   0x48 s32 lines                    0x4C s32 offset of the lines (end of the polygons)
//   0x50 s32 spheres                  0x54 s32 offset of the spheres
//   0x58 s32 (unused here)            0x5C s32 offset of the texture table
// Group record (8 bytes): u16 parent, u16 origin point, u16 points, u16 face
// normals; points and normals are stored group after group. Point: TYPE_VT16.
// Normal: s16 x, y, z (length 16384) and s16 the group whose matrix turns it.
// Polygon stream: blocks of {u16 type (bit 15 quad, bit 14 environment
// mapped, low 6 bits material 0..23), u16 count, u32 unused} followed by count
// records of 12 bytes (materials 0..7), 16 (environment mapped), or 24 / 32
// (textured triangle / quad). Line and sphere records are 8 bytes.
// Texture table: one u32 per texture (low half the offset in the texture
// page, high half the texel index mask), running to the end of the body.
#include "platform/types.h"

constexpr u32 BODY_FLAG_NO_SORT = 0x200;      // draw primitives in stored order
constexpr u32 BODY_FLAG_FAR_TO_NEAR = 0x400;  // sort far to near in depth-buffered modes

constexpr int kBodyMaxGroups = 30;
constexpr int kBodyMaxPoints = 550;
constexpr int kBodyMaxFaceNormals = 550;
constexpr int kBodyMaxPrimitives = 550;
constexpr u32 kBodyHeaderSize = 0x60;

// Header fields.
enum : u32 {
    BODY_FLAGS = 0x00,
    BODY_BOX = 0x08,
    BODY_NB_GROUPS = 0x20,
    BODY_OFF_GROUPS = 0x24,
    BODY_NB_POINTS = 0x28,
    BODY_OFF_POINTS = 0x2C,
    BODY_NB_NORMALS = 0x30,
    BODY_OFF_NORMALS = 0x34,
    BODY_NB_FACES = 0x38,
    BODY_OFF_FACES = 0x3C,
    BODY_OFF_POLYS = 0x44,
    BODY_NB_LINES = 0x48,
    BODY_OFF_LINES = 0x4C,
    BODY_NB_SPHERES = 0x50,
    BODY_OFF_SPHERES = 0x54,
    BODY_OFF_TEXTURES = 0x5C,
};

static inline s32 BodyRead32(const u8* body, u32 off) {
    return static_cast<s32>(u32(body[off]) | u32(body[off + 1]) << 8 | u32(body[off + 2]) << 16 |
                            u32(body[off + 3]) << 24);
}
inline u16 BodyRead16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// Record size of a polygon block from its type word.
inline u32 BodyPolySize(u16 type) {
    if ((type & 0x3F) < 8) return 12;
    if (type & 0x4000) return 16;
    return (type & 0x8000) ? 32 : 24;
}

// Checks every count, offset and index of a body of size bytes against the
// format and the display's fixed arrays. False with the reason in why.
bool ObjectBodyCheck(const u8* body, u32 size, char* why, u32 whySize);

// Fix-up of the body caches, run on every freshly loaded entry: the data is
// little-endian already; a body that fails ObjectBodyCheck is refused (a log
// line names the archive and entry): the cache answers null for it, and when
// it is long enough its group count is also set to 0, which the display
// engine never draws.
//
// The check also refuses what would make the display unsafe beyond plain
// bounds: point and normal tables off their type's alignment or overlapping
// the polygon stream (turning the body would rewrite its polygons), and
// textures whose page offset plus index mask pass the 64 KiB page.
void ObjectBodyFromLE(void* data, u32 size);

// Whether the display engine may draw this body (a checked, unrefused body).
inline bool BodyDrawable(const u8* body) {
    if (!body) return false;
    const s32 n = BodyRead32(body, BODY_NB_GROUPS);
    return n >= 1 && n <= kBodyMaxGroups;
}

// Scales every point and sphere radius by scale / 256 (toward zero), then
// turns points and normals by angle about the X axis (y' = cos y - sin z,
// z' = cos z + sin y, rounded to nearest). The bounding box follows.
void ScaleRotBody3D(u8* body, int scale, int angle);
