#include "render/body.h"

#include <cstdarg>
#include <cstdio>

#include "data/hqr.h"
#include "platform/log.h"
#include "render/math3d.h"

// The display turns points and normals through TYPE_VT16 pointers into the
// body, so their tables must sit on that type's alignment (the body itself
// starts on a 4-byte boundary in every buffer the engine loads it into).
constexpr u32 kVectorAlign = alignof(TYPE_VT16);

namespace {

struct Checker {
    const u8* body;
    u64 size;
    char* why;
    u32 whySize;

    bool Fail(const char* fmt, ...) ZARN_PRINTF(2, 3) {
        if (why && whySize) {
            va_list ap;
            va_start(ap, fmt);
            vsnprintf(why, whySize, fmt, ap);
            va_end(ap);
        }
        return false;
    }
    // The 32-bit header field and the 16-bit word at a byte offset.
    s32 Field32(u32 off) const { return BodyRead32(body, off); }
    u16 Word16(u64 off) const { return BodyRead16(body + off); }
    // A table of count records of recSize bytes at the offset in the header,
    // aligned to align bytes when the display reads it in place with its type.
    bool Table(const char* what, s32 count, u32 offField, u32 recSize, s32 limit, u32 align = 1) {
        if (count < 0 || count > limit) return Fail("%s count %d outside 0..%d", what, count, limit);
        const s32 off = Field32(offField);
        if (count == 0) return true;
        if (off < s32(kBodyHeaderSize) || u64(off) + u64(count) * recSize > size)
            return Fail("%s table at %d (%d records) outside the body", what, off, count);
        if (u32(off) % align != 0) return Fail("%s table at %d is not %u-byte aligned", what, off, align);
        return true;
    }
    // The bytes [lo, hi) of the table of count 8-byte records at the offset
    // in offField (empty when count is 0).
    void Span(s32 count, u32 offField, u64& lo, u64& hi) const {
        lo = count > 0 ? u64(Field32(offField)) : 0;
        hi = count > 0 ? lo + u64(count) * 8 : 0;
    }
};

// Materials whose entry points read the record's normal index (the Flat
// families): the colour comes from the light of that normal.
bool ReadsNormal(int material) {
    return material == 1 || material == 9 || material == 13 || material == 17 || material == 21;
}

}  // namespace

bool ObjectBodyCheck(const u8* body, u32 size, char* why, u32 whySize) {
    Checker c{body, size, why, whySize};
    if (why && whySize) why[0] = 0;
    if (!body || size < kBodyHeaderSize) return c.Fail("body of %u bytes has no complete header", size);

    const s32 nbGroups = c.Field32(BODY_NB_GROUPS), nbPoints = c.Field32(BODY_NB_POINTS);
    const s32 nbNormals = c.Field32(BODY_NB_NORMALS), nbFaces = c.Field32(BODY_NB_FACES);
    if (nbGroups < 1 || nbGroups > kBodyMaxGroups)
        return c.Fail("group count %d outside 1..%d", nbGroups, kBodyMaxGroups);
    if (!c.Table("group", nbGroups, BODY_OFF_GROUPS, 8, kBodyMaxGroups)) return false;
    if (!c.Table("point", nbPoints, BODY_OFF_POINTS, 8, kBodyMaxPoints, kVectorAlign)) return false;
    if (nbNormals != nbPoints) return c.Fail("%d vertex normals for %d points", nbNormals, nbPoints);
    if (!c.Table("vertex normal", nbNormals, BODY_OFF_NORMALS, 8, kBodyMaxPoints, kVectorAlign)) return false;
    if (!c.Table("face normal", nbFaces, BODY_OFF_FACES, 8, kBodyMaxFaceNormals, kVectorAlign)) return false;

    // Groups: counts add up, parents and origins come before the group.
    const u32 groups = u32(c.Field32(BODY_OFF_GROUPS));
    s32 pointSum = 0, faceSum = 0;
    for (s32 g = 0; g < nbGroups; g++) {
        const u64 rec = groups + u64(g) * 8;
        const u16 parent = c.Word16(rec), origin = c.Word16(rec + 2), pts = c.Word16(rec + 4),
                  faces = c.Word16(rec + 6);
        if (g > 0 && parent >= g) return c.Fail("group %d has parent %u, not an earlier group", g, parent);
        if (g > 0 && origin >= pointSum)
            return c.Fail("group %d has origin point %u, not a point of an earlier group", g, origin);
        pointSum += pts;
        faceSum += faces;
        if (pointSum > nbPoints) return c.Fail("group %d runs past the %d points", g, nbPoints);
        if (faceSum > nbFaces) return c.Fail("group %d runs past the %d face normals", g, nbFaces);
    }
    if (pointSum != nbPoints) return c.Fail("groups hold %d of the %d points", pointSum, nbPoints);
    if (faceSum != nbFaces) return c.Fail("groups hold %d of the %d face normals", faceSum, nbFaces);

    // Vertex normals name the group whose matrix turns them.
    const u32 normals = u32(c.Field32(BODY_OFF_NORMALS));
    for (s32 i = 0; i < nbNormals; i++) {
        const s16 grp = static_cast<s16>(c.Word16(normals + u64(i) * 8 + 6));
        if (grp < 0 || grp >= nbGroups) return c.Fail("vertex normal %d names group %d", i, grp);
    }

    // Polygon stream, up to the lines.
    const s32 polyOff = c.Field32(BODY_OFF_POLYS), lineOff = c.Field32(BODY_OFF_LINES);
    if (polyOff < s32(kBodyHeaderSize) || lineOff < polyOff || u64(lineOff) > size)
        return c.Fail("polygon stream %d..%d outside the body", polyOff, lineOff);
    const s32 texOff = c.Field32(BODY_OFF_TEXTURES);
    const s64 nbTextures = (texOff >= s32(kBodyHeaderSize) && u64(texOff) <= size) ? (s64(size) - texOff) / 4 : 0;
    s32 primitives = 0;
    bool textured = false;
    u64 p = u64(polyOff);
    while (p < u64(lineOff)) {
        if (p + 8 > u64(lineOff)) return c.Fail("polygon block header at %llu cut short", (unsigned long long)p);
        const u16 type = c.Word16(p), count = c.Word16(p + 2);
        const int material = type & 0x3F;
        if (material > 23) return c.Fail("polygon block at %llu has material %d", (unsigned long long)p, material);
        const u32 rec = BodyPolySize(type);
        p += 8;
        if (p + u64(count) * rec > u64(lineOff))
            return c.Fail("polygon block of %u records runs past the polygon stream", count);
        const bool quad = type & 0x8000, env = type & 0x4000;
        if (material >= 8 && count > 0) textured = true;
        for (u32 i = 0; i < count; i++, p += rec) {
            for (int v = 0; v < (quad ? 4 : 3); v++)
                if (c.Word16(p + 2 * v) >= nbPoints)
                    return c.Fail("polygon at %llu uses vertex %u of %d", (unsigned long long)p, c.Word16(p + 2 * v),
                                  nbPoints);
            if (ReadsNormal(material) && c.Word16(p + 10) >= nbPoints + nbFaces)
                return c.Fail("polygon at %llu uses normal %u of %d", (unsigned long long)p, c.Word16(p + 10),
                              nbPoints + nbFaces);
            if (material >= 8) {
                const u32 texField = !quad ? 6 : env ? 14 : 28;
                const u16 tex = c.Word16(p + texField);
                if (tex >= nbTextures)
                    return c.Fail("polygon at %llu uses texture %u of %lld", (unsigned long long)p, tex,
                                  (long long)nbTextures);
                // A texture is drawn from its offset in the 64 KiB page with its
                // index mask: one that would reach past the page is refused here,
                // once, rather than dropped polygon by polygon at draw time.
                const u32 entry = u32(c.Field32(u32(texOff) + 4u * tex));
                if ((entry & 0xFFFF) + (entry >> 16) > 0xFFFF)
                    return c.Fail("texture %u (offset 0x%04X, mask 0x%04X) reaches past the texture page", tex,
                                  entry & 0xFFFF, entry >> 16);
            }
        }
        primitives += count;
        if (primitives > kBodyMaxPrimitives) return c.Fail("more than %d primitives", kBodyMaxPrimitives);
    }

    // Lines, then spheres, back to back after the polygons.
    const s32 nbLines = c.Field32(BODY_NB_LINES), nbSpheres = c.Field32(BODY_NB_SPHERES);
    if (!c.Table("line", nbLines, BODY_OFF_LINES, 8, kBodyMaxPrimitives)) return false;
    for (s32 i = 0; i < nbLines; i++) {
        const u64 r = u64(lineOff) + u64(i) * 8;
        if (c.body[r] != 0) return c.Fail("line %d has kind %u", i, c.body[r]);
        if (c.Word16(r + 4) >= nbPoints || c.Word16(r + 6) >= nbPoints)
            return c.Fail("line %d joins vertices %u and %u of %d", i, c.Word16(r + 4), c.Word16(r + 6), nbPoints);
    }
    if (!c.Table("sphere", nbSpheres, BODY_OFF_SPHERES, 8, kBodyMaxPrimitives)) return false;
    if (nbSpheres > 0) {
        const s32 sphOff = c.Field32(BODY_OFF_SPHERES);
        if (s64(sphOff) != s64(lineOff) + s64(nbLines) * 8)
            return c.Fail("spheres at %d do not follow the lines", sphOff);
        for (s32 i = 0; i < nbSpheres; i++) {
            const u64 r = u64(sphOff) + u64(i) * 8;
            if (c.body[r] > 1) return c.Fail("sphere %d has kind %u", i, c.body[r]);
            if (c.Word16(r + 4) >= nbPoints)
                return c.Fail("sphere %d centred on vertex %u of %d", i, c.Word16(r + 4), nbPoints);
        }
    }
    if (s64(primitives) + nbLines + nbSpheres > kBodyMaxPrimitives)
        return c.Fail("more than %d primitives", kBodyMaxPrimitives);

    // Turning a body (ScaleRotBody3D) rewrites its points, normals and sphere
    // radii in place: a table that shared bytes with another part would
    // rewrite that part too (its polygons, or the group counts the display
    // walks by), so every rewritten table must stand apart from the rest.
    struct Part {
        const char* what;
        u64 lo, hi;
        bool rewritten;
    } parts[] = {
        {"group", 0, 0, false},
        {"point", 0, 0, true},
        {"vertex normal", 0, 0, true},
        {"face normal", 0, 0, true},
        {"polygon", u64(polyOff), u64(lineOff), false},
        {"line", 0, 0, false},
        {"sphere", 0, 0, true},
        {"texture", textured ? u64(texOff) : 0, textured ? u64(size) : 0, false},
    };
    c.Span(nbGroups, BODY_OFF_GROUPS, parts[0].lo, parts[0].hi);
    c.Span(nbPoints, BODY_OFF_POINTS, parts[1].lo, parts[1].hi);
    c.Span(nbNormals, BODY_OFF_NORMALS, parts[2].lo, parts[2].hi);
    c.Span(nbFaces, BODY_OFF_FACES, parts[3].lo, parts[3].hi);
    c.Span(nbLines, BODY_OFF_LINES, parts[5].lo, parts[5].hi);
    c.Span(nbSpheres, BODY_OFF_SPHERES, parts[6].lo, parts[6].hi);
    for (const Part& a : parts)
        for (const Part& b : parts)
            if (&a < &b && (a.rewritten || b.rewritten) && a.lo < a.hi && b.lo < b.hi && a.lo < b.hi && b.lo < a.hi)
                return c.Fail("%s table overlaps the %s table", a.what, b.what);
    return true;
}

void ObjectBodyFromLE(void* data, u32 size) {
    // Integers are stored least significant byte first, as this machine keeps
    // them: only the check remains.
    char why[160];
    auto* body = static_cast<u8*>(data);
    if (ObjectBodyCheck(body, size, why, sizeof why)) return;
    Log_Error("[body] %s entry %d refused: %s", HQR_FixupName && *HQR_FixupName ? HQR_FixupName : "(no archive)",
              HQR_FixupIndex, why);
    // Inside a cache the entry is refused outright (HQR_Get answers null). An
    // entry long enough to hold the group count is also marked in place, for
    // callers that keep the data themselves.
    HQR_RefuseEntry();
    if (body && size >= BODY_NB_GROUPS + 4) {
        for (int i = 0; i < 4; i++) body[BODY_NB_GROUPS + i] = 0;
    }
}

namespace {

inline void Put16(u8* p, int v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void Put32(u8* p, s32 v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<u8>(static_cast<u32>(v) >> (8 * i));
}

// v x scale / 256 toward zero, in 64 bits so that no scale overflows; the
// result is kept to the field's width by the caller.
inline int Scaled(s64 v, int scale) { return static_cast<int>(static_cast<s32>(v * scale / 256)); }

struct Turn {
    float c, s;
    int y, z;
    void Apply(int y0, int z0) {
        y = RoundEvenToS32(static_cast<long double>(c) * y0 - static_cast<long double>(s) * z0);
        z = RoundEvenToS32(static_cast<long double>(c) * z0 + static_cast<long double>(s) * y0);
    }
};

void TurnVectors(u8* body, u32 countField, u32 offField, Turn& t, int scale, bool scaled) {
    const s32 n = BodyRead32(body, countField);
    u8* p = body + BodyRead32(body, offField);
    for (s32 i = 0; i < n; i++, p += 8) {
        int x = static_cast<s16>(BodyRead16(p)), y = static_cast<s16>(BodyRead16(p + 2)),
            z = static_cast<s16>(BodyRead16(p + 4));
        if (scaled) {
            x = Scaled(x, scale);
            y = Scaled(y, scale);
            z = Scaled(z, scale);
        }
        t.Apply(y, z);
        Put16(p, x);
        Put16(p + 2, t.y);
        Put16(p + 4, t.z);
    }
}

}  // namespace

void ScaleRotBody3D(u8* body, int scale, int angle) {
    if (!BodyDrawable(body)) return;
    Turn t{SinTabU32[(angle & 4095) + 1024], SinTabU32[angle & 4095], 0, 0};
    TurnVectors(body, BODY_NB_POINTS, BODY_OFF_POINTS, t, scale, true);
    TurnVectors(body, BODY_NB_NORMALS, BODY_OFF_NORMALS, t, scale, false);
    TurnVectors(body, BODY_NB_FACES, BODY_OFF_FACES, t, scale, false);

    const s32 nbSpheres = BodyRead32(body, BODY_NB_SPHERES);
    u8* sph = body + BodyRead32(body, BODY_OFF_SPHERES);
    for (s32 i = 0; i < nbSpheres; i++, sph += 8) Put16(sph + 6, Scaled(BodyRead16(sph + 6), scale));

    // The box: x scales; the y/z rectangle is scaled, its corners turned, and
    // the new box is the rectangle around them.
    s32 box[6];
    for (int i = 0; i < 6; i++) box[i] = Scaled(BodyRead32(body, BODY_BOX + 4 * i), scale);
    int ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    for (int k = 0; k < 4; k++) {
        t.Apply(box[2 + (k & 1)], box[4 + (k >> 1)]);
        if (k == 0 || t.y < ymin) ymin = t.y;
        if (k == 0 || t.y > ymax) ymax = t.y;
        if (k == 0 || t.z < zmin) zmin = t.z;
        if (k == 0 || t.z > zmax) zmax = t.z;
    }
    box[2] = ymin, box[3] = ymax, box[4] = zmin, box[5] = zmax;
    for (int i = 0; i < 6; i++) Put32(body + BODY_BOX + 4 * i, box[i]);
}
