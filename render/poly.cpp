// Rasteriser front: render modes and their dispatch tables, the body entry
// points, the visibility test and the sorts of the display list.
#include "render/poly.h"
#include "render/bytes.h"

#include <cstring>
#include <initializer_list>

#include "render/line.h"
#include "render/poly_fill.h"
#include "render/sphere.h"

// Takes a polygon from its material number, or from a body record, to a configured clip-and-draw
// call. A body record enters through Poly_Jump, which leads to BodyPolygon; that fills the shared
// s_points array, sets the texture and screen-row globals, and calls the current mode's table by
// material. The dispatcher found there stores the filler, clip mask and colour in globals, then
// runs Fill_PolyClip. Since all of this travels in globals, the mode must be chosen before a
// polygon is submitted, and polygons go through one at a time. The visibility test and the two key
// sorts stand apart from that path.
const PolyDispatchFn* Fill_Saut_Normal = Fill_N_Table_Jumps;
// These flags describe the table in Fill_Saut_Normal and change together with it in SetMode.
// BodyPolygon reads Fill_Flag_ZBuffer to decide whether vertices need a depth value, so a flag
// changed alone would disagree with the fillers in use.
u8 Fill_Flag_ZBuffer = 0, Fill_Flag_NZW = 0, Fill_Flag_Fog = 0;

int Fill_Type = 0;
u8 Fill_ClipFlag = 0x01;
// Pointer-sized because some materials store an address inside PtrCLUTGouraud here, while others
// store a plain or shifted colour.
uintptr_t Fill_Color = 0;
s32 Fill_Trame_Parity = 0;
// The dispatcher of material 25 sets this to 1 before it clips and draws, so a result must be read
// before the next probe polygon is dispatched.
s32 IsPolygonHidden = 0;
s32 PolyReachedClip = 0;
u8* PtrMap = nullptr;
u32 RepMask = 0xFFFF;
u8 Fill_Logical_Palette[256];

// ---------------------------------------------------------------------------
// Dispatchers: choose the filler, the clip mask and the colour form, then clip
// and draw. c is the polygon's 8-bit colour.

namespace {

// Looks at the low byte only: 7 stays 7, while 0x20 becomes 15.
inline u32 ShadeRow(u16 c) { return (c & 0xFF) > 15 ? 15u : (c & 0xFFu); }

#define COL_NONE
// Multiplying by 0x101 copies the colour into both bytes of a 16-bit pair: 0x3C becomes 0x3C3C.
#define COL_SOLID Fill_Color = uintptr_t(c & 0xFF) * 0x101
// The remap comes before the doubling, so both bytes hold the fogged colour.
#define COL_SOLID_FOG Fill_Color = uintptr_t(Fill_Logical_Palette[c & 0xFF]) * 0x101
// Keeps the upper four bits, which select a group of 16 colours: 0x5A becomes 0x50.
#define COL_TRANSP Fill_Color = uintptr_t(c & 0xF0)
// The comma makes one expression of two assignments, so it fits the single colour argument of JMP.
// The parity restarts at 0 for each dispatched polygon.
#define COL_TRAME Fill_Color = uintptr_t(c & 0xFF), Fill_Trame_Parity = 0
#define COL_TRAME_FOG Fill_Color = uintptr_t(Fill_Logical_Palette[c & 0xFF]), Fill_Trame_Parity = 0
// Places the colour in bits 16 to 23, above a 16-bit fraction: 0x40 becomes 0x400000.
#define COL_GOURAUD Fill_Color = uintptr_t(c & 0xFF) << 16
// Here the colour is a column, not a row: 0x20 gives the address of byte 32 in the first shade
// row.
#define COL_TABLE Fill_Color = reinterpret_cast<uintptr_t>(PtrCLUTGouraud + (c & 0xFF))
// Flat-lit textures: the shade step picks one of the 16 shade rows (a larger
// step, from an out-of-range light, takes the last row instead of reading past
// the table).
#define COL_ROW_OFFSET Fill_Color = uintptr_t(ShadeRow(c)) << 8
// Same row choice as COL_ROW_OFFSET but as a full address: step 3 gives PtrCLUTGouraud + 768,
// where the other form gives just 768. Each filler expects one of the two forms, so they can't be
// swapped.
#define COL_ROW_ADDR Fill_Color = reinterpret_cast<uintptr_t>(PtrCLUTGouraud + ShadeRow(c) * 256)
#define COL_FLAG IsPolygonHidden = 1

// The colour macros refer to the parameter by its name c, so it can't be renamed here alone. Every
// assignment must precede Fill_PolyClip, which draws with this state before it returns.
#define JMP(name, filler, mask, colour)                \
    void name(int count, Struc_Point* points, u16 c) { \
        (void)c;                                       \
        Fill_Filler = filler;                          \
        Fill_ClipFlag = (mask);                        \
        colour;                                        \
        Fill_PolyClip(count, points);                  \
    }

// One set of dispatchers per depth form: S is the filler suffix, M the depth
// bit of the clip mask, ROW the colour form of the flat-lit affine textures.
#define JMP_SET(S, M, ROW)                                                                       \
    JMP(Jmp_Solid##S, Filler_Flat##S, 0x01 | M, COL_SOLID)                                       \
    JMP(Jmp_SolidFog##S, Filler_Flat##S, 0x01 | M, COL_SOLID_FOG)                                \
    JMP(Jmp_Transparent##S, Filler_Transparent##S, 0x01 | M, COL_TRANSP)                         \
    JMP(Jmp_Trame##S, Filler_Trame##S, 0x01 | M, COL_TRAME)                                      \
    JMP(Jmp_TrameFog##S, Filler_Trame##S, 0x01 | M, COL_TRAME_FOG)                               \
    JMP(Jmp_Gouraud##S, Filler_Gouraud##S, 0x03 | M, COL_GOURAUD)                                \
    JMP(Jmp_GouraudFog##S, Filler_GouraudFog##S, 0x03 | M, COL_GOURAUD)                          \
    JMP(Jmp_Dither##S, Filler_Dither##S, 0x03 | M, COL_GOURAUD)                                  \
    JMP(Jmp_DitherFog##S, Filler_DitherFog##S, 0x03 | M, COL_GOURAUD)                            \
    JMP(Jmp_GouraudTable##S, Filler_GouraudTable##S, 0x03 | M, COL_TABLE)                        \
    JMP(Jmp_DitherTable##S, Filler_DitherTable##S, 0x03 | M, COL_TABLE)                          \
    JMP(Jmp_Texture##S, Filler_Texture##S, 0x05 | M, COL_NONE)                                   \
    JMP(Jmp_TextureFog##S, Filler_TextureFog##S, 0x05 | M, COL_NONE)                             \
    JMP(Jmp_TextureFlat##S, Filler_TextureFlat##S, 0x05 | M, ROW)                                \
    JMP(Jmp_GouraudTexture##S, Filler_TextureGouraud##S, 0x07 | M, COL_NONE)                     \
    JMP(Jmp_TextureChromaKey##S, Filler_TextureChromaKey##S, 0x05 | M, COL_NONE)                 \
    JMP(Jmp_TextureChromaKeyFog##S, Filler_TextureChromaKeyFog##S, 0x05 | M, COL_NONE)           \
    JMP(Jmp_TextureFlatChromaKey##S, Filler_TextureFlatChromaKey##S, 0x05 | M, ROW)              \
    JMP(Jmp_GouraudTextureChromaKey##S, Filler_TextureGouraudChromaKey##S, 0x07 | M, COL_NONE)   \
    JMP(Jmp_TextureZ##S, Filler_TextureZ##S, 0x09 | M, COL_NONE)                                 \
    JMP(Jmp_TextureZFog##S, Filler_TextureZFog##S, 0x09 | M, COL_NONE)                           \
    JMP(Jmp_TextureZFlat##S, Filler_TextureZFlat##S, 0x09 | M, COL_ROW_ADDR)                     \
    JMP(Jmp_TextureZGouraud##S, Filler_TextureZGouraud##S, 0x0B | M, COL_NONE)                   \
    JMP(Jmp_TextureZChromaKey##S, Filler_TextureZChromaKey##S, 0x09 | M, COL_NONE)               \
    JMP(Jmp_TextureZChromaKeyFog##S, Filler_TextureZChromaKeyFog##S, 0x09 | M, COL_NONE)         \
    JMP(Jmp_TextureZFlatChromaKey##S, Filler_TextureZFlatChromaKey##S, 0x09 | M, COL_ROW_ADDR)   \
    JMP(Jmp_TextureZGouraudChromaKey##S, Filler_TextureZGouraudChromaKey##S, 0x0B | M, COL_NONE) \
    JMP(Jmp_TextureZFogSmooth##S, Filler_TextureZFogSmooth##S, 0x19, COL_NONE)

// An empty suffix names the fillers without a depth test and adds no depth bit: the affine texture
// mask is 0x05 here and 0x15 in the next two sets. Jmp_TextureZFogSmooth ignores M and carries the
// depth bit in all three sets. Plain flat-lit affine textures take a row offset, those of the
// other sets a row address.
JMP_SET(, 0x00, COL_ROW_OFFSET)
JMP_SET(ZBuf, 0x10, COL_ROW_ADDR)
JMP_SET(NZW, 0x10, COL_ROW_ADDR)
JMP(Jmp_DitherTexture, Filler_TextureDither, 0x07, COL_NONE)
JMP(Jmp_DitherTextureChromaKey, Filler_TextureDitherChromaKey, 0x07, COL_NONE)
JMP(Jmp_FlagZBuffer, Filler_FlagZBuffer, 0x11, COL_FLAG)

void Jmp_Unused(int, Struc_Point*, u16) {}

#undef JMP_SET
#undef JMP

}  // namespace

// Tables, one per render mode, indexed by Fill_Type. In the fog modes the
// materials without a fog form use the dispatcher of the plain mode.
#define MODE_TABLE(S, FOG_SOLID, FOG_TRAME, FOG_G, FOG_D, FOG_T, FOG_TCK, FOG_TZ, FOG_TZCK, DITHER_TEX, DITHER_TEX_CK) \
    {                                                                                                                  \
        FOG_SOLID, FOG_SOLID, Jmp_Transparent##S, FOG_TRAME, FOG_G, FOG_D, Jmp_GouraudTable##S, Jmp_DitherTable##S,    \
            FOG_T, Jmp_TextureFlat##S, Jmp_GouraudTexture##S, DITHER_TEX, FOG_TCK, Jmp_TextureFlatChromaKey##S,        \
            Jmp_GouraudTextureChromaKey##S, DITHER_TEX_CK, FOG_TZ, Jmp_TextureZFlat##S, Jmp_TextureZGouraud##S,        \
            Jmp_TextureZGouraud##S, FOG_TZCK, Jmp_TextureZFlatChromaKey##S, Jmp_TextureZGouraudChromaKey##S,           \
            Jmp_TextureZGouraudChromaKey##S, Jmp_TextureZFogSmooth##S, Jmp_FlagZBuffer, Jmp_Unused, Jmp_Unused         \
    }

// The order inside MODE_TABLE must match the FILL_ constants, as the material is the index. Some
// slots share a dispatcher: 0 with 1, 18 with 19, and 22 with 23.
const PolyDispatchFn Fill_N_Table_Jumps[FILL_TYPE_COUNT] =
    MODE_TABLE(, Jmp_Solid, Jmp_Trame, Jmp_Gouraud, Jmp_Dither, Jmp_Texture, Jmp_TextureChromaKey, Jmp_TextureZ,
               Jmp_TextureZChromaKey, Jmp_DitherTexture, Jmp_DitherTextureChromaKey);
// Differs from the plain table in slots 0, 1, 3, 4, 5, 8, 12, 16 and 20.
const PolyDispatchFn Fill_Fog_Table_Jumps[FILL_TYPE_COUNT] =
    MODE_TABLE(, Jmp_SolidFog, Jmp_TrameFog, Jmp_GouraudFog, Jmp_DitherFog, Jmp_TextureFog, Jmp_TextureChromaKeyFog,
               Jmp_TextureZFog, Jmp_TextureZChromaKeyFog, Jmp_DitherTexture, Jmp_DitherTextureChromaKey);
// No dithered texture dispatcher exists for the depth sets, so slots 11 and 15 take the Gouraud
// texture ones, with and without colour key.
const PolyDispatchFn Fill_ZBuf_Table_Jumps[FILL_TYPE_COUNT] = MODE_TABLE(
    ZBuf, Jmp_SolidZBuf, Jmp_TrameZBuf, Jmp_GouraudZBuf, Jmp_DitherZBuf, Jmp_TextureZBuf, Jmp_TextureChromaKeyZBuf,
    Jmp_TextureZZBuf, Jmp_TextureZChromaKeyZBuf, Jmp_GouraudTextureZBuf, Jmp_GouraudTextureChromaKeyZBuf);
const PolyDispatchFn Fill_FogZBuf_Table_Jumps[FILL_TYPE_COUNT] =
    MODE_TABLE(ZBuf, Jmp_SolidFogZBuf, Jmp_TrameFogZBuf, Jmp_GouraudFogZBuf, Jmp_DitherFogZBuf, Jmp_TextureFogZBuf,
               Jmp_TextureChromaKeyFogZBuf, Jmp_TextureZFogZBuf, Jmp_TextureZChromaKeyFogZBuf, Jmp_GouraudTextureZBuf,
               Jmp_GouraudTextureChromaKeyZBuf);
// Uses the same clip masks as the ZBuf table; the two differ in the fillers chosen.
const PolyDispatchFn Fill_NZW_Table_Jumps[FILL_TYPE_COUNT] =
    MODE_TABLE(NZW, Jmp_SolidNZW, Jmp_TrameNZW, Jmp_GouraudNZW, Jmp_DitherNZW, Jmp_TextureNZW, Jmp_TextureChromaKeyNZW,
               Jmp_TextureZNZW, Jmp_TextureZChromaKeyNZW, Jmp_GouraudTextureNZW, Jmp_GouraudTextureChromaKeyNZW);
const PolyDispatchFn Fill_FogNZW_Table_Jumps[FILL_TYPE_COUNT] =
    MODE_TABLE(NZW, Jmp_SolidFogNZW, Jmp_TrameFogNZW, Jmp_GouraudFogNZW, Jmp_DitherFogNZW, Jmp_TextureFogNZW,
               Jmp_TextureChromaKeyFogNZW, Jmp_TextureZFogNZW, Jmp_TextureZChromaKeyFogNZW, Jmp_GouraudTextureNZW,
               Jmp_GouraudTextureChromaKeyNZW);

#undef MODE_TABLE

namespace {
// Writes the table and its three flags as one step, so they can't drift apart. The mode holds for
// every later polygon until the next switch.
void SetMode(const PolyDispatchFn* table, u8 zbuf, u8 nzw, u8 fog) {
    Fill_Saut_Normal = table;
    Fill_Flag_ZBuffer = zbuf;
    Fill_Flag_NZW = nzw;
    Fill_Flag_Fog = fog;
}
}  // namespace

void Switch_Normal() { SetMode(Fill_N_Table_Jumps, 0, 0, 0); }
void Switch_Fog() { SetMode(Fill_Fog_Table_Jumps, 0, 0, 1); }
void Switch_ZBuffer() { SetMode(Fill_ZBuf_Table_Jumps, 1, 0, 0); }
void Switch_FogZBuffer() { SetMode(Fill_FogZBuf_Table_Jumps, 1, 0, 1); }
// The depth flag is set as well, because these fillers also need the vertex depth that BodyPolygon
// computes only under that flag.
void Switch_NZW() { SetMode(Fill_NZW_Table_Jumps, 1, 1, 0); }
void Switch_FogNZW() { SetMode(Fill_FogNZW_Table_Jumps, 1, 1, 1); }

// ---------------------------------------------------------------------------
// Body entry points

namespace {

// Equals the length of the rotated and projected point arrays. It also keeps per-vertex reads of
// ListLights in range, since that array is longer.
constexpr int kMaxBodyPoints = 550;
// Equals the length of ListLights, and bounds the normal index of face-lit polygons.
constexpr int kMaxLights = 1100;

// Reused for every polygon: fields a polygon does not set keep the previous
// polygon's values.
Struc_Point s_points[4];

// Reading through bytes lets a field sit at any address, so records need no alignment.
inline u16 Rd16(const u8* p, int off) { return ReadLE16(p + off); }

inline s32 Rd32(const u8* p, u32 off) { return static_cast<s32>(ReadLE32(p + off)); }

// The order matters: the tests below compare positions, so a new textured family must come after
// TextureSolid and an environment-mapped one at the end.
enum class Family {
    Solid,
    Flat,
    Gouraud,
    TextureSolid,
    TextureFlat,
    TextureGouraud,
    TextureZSolid,
    TextureZFlat,
    TextureZGouraud,
    EnvSolid,
    EnvFlat,
    EnvGouraud
};

// Includes the environment-mapped families, which use a texture page too; code that reads stored
// coordinates must exclude them with IsEnv.
constexpr bool IsTextured(Family f) { return f >= Family::TextureSolid; }
constexpr bool IsEnv(Family f) { return f >= Family::EnvSolid; }
constexpr bool IsTextureZ(Family f) { return f >= Family::TextureZSolid && f <= Family::TextureZGouraud; }
constexpr bool IsLit(Family f) {
    return f == Family::Gouraud || f == Family::TextureGouraud || f == Family::TextureZGouraud ||
           f == Family::EnvGouraud;
}
// Leaves out Flat, which adds the light to a base colour instead of passing the light alone as the
// colour.
constexpr bool IsFaceShaded(Family f) {
    return f == Family::TextureFlat || f == Family::TextureZFlat || f == Family::EnvFlat;
}

// Camera-space depth of a body vertex (negative in front of the camera).
inline s64 VertexDepth(u16 v) { return s64(Obj_ListRotatedPoints[v].Z) + PosZWr; }

// Environment mapping: texture coordinates from the rotated vertex normals.
bool SetEnvMappedUvs(const u16* v, int count, u16 scale) {
    if (lBody == nullptr) return false;
    // The 32-bit word at 0x34 is an offset from the start of the body. Each normal takes 8 bytes:
    // three signed 16-bit components, then the index of the matrix that rotates it.
    const u8* normals = lBody + Rd32(lBody, 0x34);
    for (int i = 0; i < count; i++) {
        const u8* nrm = normals + 8 * v[i];
        const s16 nx = static_cast<s16>(Rd16(nrm, 0)), ny = static_cast<s16>(Rd16(nrm, 2)),
                  nz = static_cast<s16>(Rd16(nrm, 4));
        const u16 group = Rd16(nrm, 6);
        // TabMat has 30 entries. On failure some points may already have new coordinates, but the
        // caller drops the polygon.
        if (group >= 30) return false;
        LongRotatePointF(&TabMat[group], nx, ny, nz);
        // The result of the rotation is read from X0 and Y0. Adding 0x4000 moves a component from
        // -0x4000..0x3FFF to 0..0x7FFF. With X0 = 0 and a low scale byte of 0x10, U is 0x4000 * 16
        // >> 4 = 0x4000, texture column 64.
        const u32 u = ((u32(X0) + 0x4000u) & 0xFFFFu) * (scale & 0xFFu) >> 4;
        // V uses the high byte of the same scale word, so the two axes can be stretched
        // separately.
        const u32 vv = ((u32(Y0) + 0x4000u) & 0xFFFFu) * (scale >> 8) >> 4;
        const u32 word = u | ((vv & 0xFFFFu) << 16);
        s_points[i].MapU = static_cast<u16>(word & 0xFFFF);
        s_points[i].MapV = static_cast<u16>(word >> 16);
    }
    return true;
}

// Draws one triangle or quad record, or nothing if a check fails. The family and shape are
// template arguments, so the record layout is settled at compile time; kind still arrives at run
// time because several materials share a family. In every layout the vertex indices start at byte
// 0, the colour is at 8 and the normal index at 10.
template <Family F, bool Quad>
void BodyPolygon(unsigned kind, const void* record) {
    const u8* r = static_cast<const u8*>(record);
    constexpr int count = Quad ? 4 : 3;
    u16 v[4];
    for (int i = 0; i < count; i++) {
        v[i] = Rd16(r, 2 * i);
        // Must come before the loop below, which uses these indices on several arrays without
        // further checks.
        if (v[i] >= kMaxBodyPoints) return;  // not a vertex of any body
    }
    for (int i = 0; i < count; i++) {
        Struc_Point& p = s_points[i];
        if (Fill_Flag_ZBuffer && TypeProj == 0) {
            // Depth is negative in front of the camera, so it is negated first. A depth of -1000
            // with a factor of 0x8000 gives 1000 * 32768 >> 16 = 500.
            const u32 d = static_cast<u32>(-VertexDepth(v[i]));
            p.ZBuf = static_cast<u16>((d * Fill_ZBuffer_Factor) >> 16);
        }
        p.X = Obj_ListProjectedPoints[v[i]].X;
        p.Y = Obj_ListProjectedPoints[v[i]].Y;
        // Smooth shading takes one light per vertex; the face-lit families look up one light by
        // normal index further down.
        if constexpr (IsLit(F)) p.Light = ListLights[v[i]];
        if constexpr (IsTextured(F) && !IsEnv(F)) {
            // Coordinate pairs start at byte 12, 4 bytes per vertex: vertex 2 has U at 20 and V at
            // 22.
            p.MapU = Rd16(r, 12 + 4 * i);
            p.MapV = Rd16(r, 14 + 4 * i);
        }
        // The perspective fillers of materials 16 to 23 read W. The
        // environment-mapped forms of those materials compute it the same way
        // as the TextureZ entry points, so that no W of an earlier polygon
        // leaks in and the picture does not depend on the drawing order.
        const bool needsW = IsTextureZ(F) || (IsEnv(F) && (kind >> 2) >= 16);
        if (needsW) {
            // Zero only for a vertex on the camera plane, which the isometric
            // projection can produce: such a polygon is not drawn.
            const s64 depth = VertexDepth(v[i]);
            if (depth == 0) return;
            // The 64-bit division keeps the sign of the depth, and the result fits 32 bits because
            // no divisor is smaller than 1 in size. A depth of -1024 gives -1048576.
            p.W = static_cast<s32>((s64(1) << 30) / depth);
        }
    }
    if constexpr (IsTextured(F)) {
        // The texture index follows what the layout needs. A triangle keeps it at 6, the unused
        // fourth vertex slot; a mapped quad at 28, after four coordinate pairs; an
        // environment-mapped quad at 14, after its scale word.
        const int texOff = (Quad && !IsEnv(F)) ? 28 : (Quad ? 14 : 6);
        // No texture page yet (an object whose texture is still unset): the
        // polygon is skipped rather than drawn from a null page.
        if (ObjPtrMap == nullptr) return;
        // Read bytewise: the table's place in the body carries no alignment.
        const u32 entry =
            PtrTextures ? static_cast<u32>(Rd32(reinterpret_cast<const u8*>(PtrTextures), 4 * Rd16(r, texOff))) : 0;
        // A texture lies inside the body's 256 x 256 page: its offset plus its
        // index mask stays below 64 KiB. Anything else would read past the page.
        if ((entry & 0xFFFF) + (entry >> 16) > 0xFFFF) return;
        // The low half of the entry is the texture's offset in the page, the high half its index
        // mask. 0x3F3F4000 means offset 0x4000 and mask 0x3F3F, a 64 x 64 texture; their sum
        // 0x7F3F passes the test above. Without a texture table the entry is 0, and every index
        // reads the page's first byte.
        PtrMap = ObjPtrMap + (entry & 0xFFFF);
        RepMask = entry >> 16;
    }
    if constexpr (IsEnv(F)) {
        // Environment-mapped records hold the scale word at 12, where others hold their first U.
        // This fills only MapU and MapV; position, light, depth and W come from the loop above.
        if (!SetEnvMappedUvs(v, count, Rd16(r, 12))) return;
    }
    // Stays 0 for textured families that aren't face-lit; their dispatchers ignore the colour.
    u16 colour = 0;
    const u16 normal = Rd16(r, 10);
    if constexpr (F == Family::Solid || F == Family::Gouraud || F == Family::EnvSolid) {
        colour = r[8];
    } else if constexpr (F == Family::Flat) {
        // The normal index is checked only in the families that use it, since in others its value
        // has no effect.
        if (normal >= kMaxLights) return;
        // The whole part of the 8.8 light moves the base colour along the palette: base 0x40 with
        // light 0x0730 gives 0x47. The sum wraps at 8 bits.
        colour = static_cast<u16>((Rd16(r, 8) + (ListLights[normal] >> 8)) & 0xFF);
    } else if constexpr (IsFaceShaded(F)) {
        if (normal >= kMaxLights) return;
        // Only the shade step is passed; the dispatcher limits it to the 16 rows.
        colour = static_cast<u16>(ListLights[normal] >> 8);
    }
    // The second entry of the row offset table is the distance between two rows.
    ScreenPitch = TabOffLine[1];
    PTR_TabOffLine = TabOffLine;
    Fill_Type = static_cast<int>(kind >> 2);
    // Guards the table index below. The shift of an unsigned kind can't give a negative number, so
    // the upper bound is enough.
    if (Fill_Type >= FILL_TYPE_COUNT) return;
    Fill_Saut_Normal[Fill_Type](count, s_points, colour);
}

}  // namespace

// These wrappers give each family and shape a plain function address for Poly_Jump. They pass the
// kind on unchanged, because BodyPolygon derives the material from it: Solid, for instance, serves
// materials 0, 2 and 3.
void Triangle_Solid(unsigned k, const void* r) { BodyPolygon<Family::Solid, false>(k, r); }
void Quad_Solid(unsigned k, const void* r) { BodyPolygon<Family::Solid, true>(k, r); }
void Triangle_Flat(unsigned k, const void* r) { BodyPolygon<Family::Flat, false>(k, r); }
void Quad_Flat(unsigned k, const void* r) { BodyPolygon<Family::Flat, true>(k, r); }
void Triangle_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::Gouraud, false>(k, r); }
void Quad_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::Gouraud, true>(k, r); }
void Triangle_Texture_Solid(unsigned k, const void* r) { BodyPolygon<Family::TextureSolid, false>(k, r); }
void Quad_Texture_Solid(unsigned k, const void* r) { BodyPolygon<Family::TextureSolid, true>(k, r); }
void Triangle_Texture_Flat(unsigned k, const void* r) { BodyPolygon<Family::TextureFlat, false>(k, r); }
void Quad_Texture_Flat(unsigned k, const void* r) { BodyPolygon<Family::TextureFlat, true>(k, r); }
void Triangle_Texture_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::TextureGouraud, false>(k, r); }
void Quad_Texture_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::TextureGouraud, true>(k, r); }
void Triangle_TextureZ_Solid(unsigned k, const void* r) { BodyPolygon<Family::TextureZSolid, false>(k, r); }
void Quad_TextureZ_Solid(unsigned k, const void* r) { BodyPolygon<Family::TextureZSolid, true>(k, r); }
void Triangle_TextureZ_Flat(unsigned k, const void* r) { BodyPolygon<Family::TextureZFlat, false>(k, r); }
void Quad_TextureZ_Flat(unsigned k, const void* r) { BodyPolygon<Family::TextureZFlat, true>(k, r); }
void Triangle_TextureZ_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::TextureZGouraud, false>(k, r); }
void Quad_TextureZ_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::TextureZGouraud, true>(k, r); }
void Triangle_EnvTexture_Solid(unsigned k, const void* r) { BodyPolygon<Family::EnvSolid, false>(k, r); }
void Quad_EnvTexture_Solid(unsigned k, const void* r) { BodyPolygon<Family::EnvSolid, true>(k, r); }
void Triangle_EnvTexture_Flat(unsigned k, const void* r) { BodyPolygon<Family::EnvFlat, false>(k, r); }
void Quad_EnvTexture_Flat(unsigned k, const void* r) { BodyPolygon<Family::EnvFlat, true>(k, r); }
void Triangle_EnvTexture_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::EnvGouraud, false>(k, r); }
void Quad_EnvTexture_Gouraud(unsigned k, const void* r) { BodyPolygon<Family::EnvGouraud, true>(k, r); }

// One row covers the low two bits of a kind: triangle, quad, then the same pair with environment
// mapping.
#define ROW4(a, b, c, d) a, b, c, d
// Without a texture the environment bit has no effect, so both pairs are the same.
#define SOLID_ROW ROW4(Triangle_Solid, Quad_Solid, Triangle_Solid, Quad_Solid)
#define FLAT_ROW ROW4(Triangle_Flat, Quad_Flat, Triangle_Flat, Quad_Flat)
#define GOURAUD_ROW ROW4(Triangle_Gouraud, Quad_Gouraud, Triangle_Gouraud, Quad_Gouraud)
#define TEX_ROW ROW4(Triangle_Texture_Solid, Quad_Texture_Solid, Triangle_EnvTexture_Solid, Quad_EnvTexture_Solid)
#define TEXFLAT_ROW ROW4(Triangle_Texture_Flat, Quad_Texture_Flat, Triangle_EnvTexture_Flat, Quad_EnvTexture_Flat)
#define TEXG_ROW \
    ROW4(Triangle_Texture_Gouraud, Quad_Texture_Gouraud, Triangle_EnvTexture_Gouraud, Quad_EnvTexture_Gouraud)
// The environment-mapped half is shared with TEX_ROW, which is why BodyPolygon must look at the
// kind, not just the family, to know that W is needed.
#define TEXZ_ROW ROW4(Triangle_TextureZ_Solid, Quad_TextureZ_Solid, Triangle_EnvTexture_Solid, Quad_EnvTexture_Solid)
#define TEXZFLAT_ROW ROW4(Triangle_TextureZ_Flat, Quad_TextureZ_Flat, Triangle_EnvTexture_Flat, Quad_EnvTexture_Flat)
#define TEXZG_ROW \
    ROW4(Triangle_TextureZ_Gouraud, Quad_TextureZ_Gouraud, Triangle_EnvTexture_Gouraud, Quad_EnvTexture_Gouraud)

// Kind 35 is material 8, environment-mapped, quad (8 * 4 + 2 + 1), and lands on
// Quad_EnvTexture_Solid. The last three entries are single primitives, not rows of four.
const PolyEntryFn Poly_Jump[99] = {
    SOLID_ROW,   FLAT_ROW,     SOLID_ROW,     SOLID_ROW,    // 0..3
    GOURAUD_ROW, GOURAUD_ROW,  GOURAUD_ROW,   GOURAUD_ROW,  // 4..7
    TEX_ROW,     TEXFLAT_ROW,  TEXG_ROW,      TEXG_ROW,     // 8..11
    TEX_ROW,     TEXFLAT_ROW,  TEXG_ROW,      TEXG_ROW,     // 12..15
    TEXZ_ROW,    TEXZFLAT_ROW, TEXZG_ROW,     TEXZG_ROW,    // 16..19
    TEXZ_ROW,    TEXZFLAT_ROW, TEXZG_ROW,     TEXZG_ROW,    // 20..23
    Line,        Sphere,       Sphere_Transp,
};

// ---------------------------------------------------------------------------

bool TestVisible(u16 v0, u16 v1, u16 v2) {
    // An index outside the point arrays counts as not visible.
    if (v0 >= kMaxBodyPoints || v1 >= kMaxBodyPoints || v2 >= kMaxBodyPoints) return false;
    const TYPE_PT& a = Obj_ListProjectedPoints[v0];
    const TYPE_PT& b = Obj_ListProjectedPoints[v1];
    const TYPE_PT& c = Obj_ListProjectedPoints[v2];
    // A point is rejected only when both coordinates hold the marker, since one alone may be a
    // real position.
    for (const TYPE_PT* p : {&a, &b, &c})
        if (p->X == kUnprojectable && p->Y == kUnprojectable) return false;
    // The products are those of 32-bit arithmetic, wrap included.
    const s32 lhs = static_cast<s32>(s64(b.X - a.X) * s64(a.Y - c.Y));
    const s32 rhs = static_cast<s32>(s64(b.Y - a.Y) * s64(a.X - c.X));
    // Compares the two halves of a cross product, so the order of the vertices decides. (0,0),
    // (0,10), (10,0) gives 0 >= -100 and is visible; swapping the last two gives -100 >= 0 and is
    // not. A triangle of zero area counts as visible.
    return lhs >= rhs;
}

// Sorts in place with the first key as pivot. An empty or one-key range returns at once. Equal
// keys are kept but may change order.
void QuickSort(s32* first, s32* last) {
    while (first < last) {
        const s32 pivot = *first;
        s32* m = first;
        // Throughout the pass m points at the pivot, keys before m are not above it, and keys
        // between m and q are. Moving a key left takes three writes: 5, 8, 3 becomes 3, 5, 8.
        for (s32* q = first + 1; q <= last; ++q) {
            if (pivot >= *q) {
                *m = *q;
                ++m;
                *q = *m;
                *m = pivot;
            }
        }
        // The test also avoids forming a pointer before first when nothing moved left.
        if (m > first) QuickSort(first, m - 1);
        // The right part is handled by the loop instead of a second call, so keys already in
        // strictly ascending order cause no recursion.
        first = m + 1;
    }
}

// The same partition with the comparison turned round, so larger and equal keys move left: 2, 7, 2
// becomes 7, 2, 2. A change to one sort's stepping belongs in the other too.
void QuickSortInv(s32* first, s32* last) {
    while (first < last) {
        const s32 pivot = *first;
        s32* m = first;
        for (s32* q = first + 1; q <= last; ++q) {
            if (*q >= pivot) {
                *m = *q;
                ++m;
                *q = *m;
                *m = pivot;
            }
        }
        if (m > first) QuickSortInv(first, m - 1);
        first = m + 1;
    }
}
