/*
 * Finds the height a shadow falls on and draws an actor's shadow there as a rounded patch.
 * GetShadow and ProjectShadow work on the interior brick grid, GetShadowExt and ProjectShadowExt
 * on terrain and decors, and both pairs let objects raise the ground further. A projection writes
 * four screen corners to XS0..YS3, which AfficheShadow turns into a smooth outline and darkens row
 * by row, so it has to follow a projection that returned 1. ShadowTestObject reflects only the
 * latest search, and the projections overwrite it.
 */
#include "world/shadow.h"
#include "game/game.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "world/collision.h"
#include "world/grid.h"
#include "world/bricks.h"
#include "render/frame.h"
#include "world/sort.h"
#include "world/island.h"
#include "world/terrain.h"
#include <algorithm>
#include <climits>
#include <cmath>

extern u8* BufCube;

s32 ShadowX, ShadowY, ShadowZ;
s32 ShadowTestObject = -1;
s32 ShadowYHero;
s32 XS0, YS0, XS1, YS1, XS2, YS2, XS3, YS3;

s32 AdjustShadowObjects(s32 x, s32 z, s32 ground, s32 y, bool all) {
    ShadowTestObject = -1;
    s32 last = -1;
    s32 n = std::clamp<s32>(NbObjets, 0, kMaxObjets);
    for (s32 i = 0; i < n; ++i) {
        const T_OBJET& o = ListObjet[i];
        if (!all && !(o.WorkFlags & WF_WAS_DRAWN) && !FirstLoop) continue;
        if (o.Obj.Body == -1 || (o.Flags & OBJ_NO_COL)) continue;
        s32 b = o.Obj.Y + o.YMin, t = o.Obj.Y + o.YMax;
        // Only a box wholly between ground and y counts, and each one found raises ground for the
        // rest. From ground 0 with y 1000, a box 0..300 followed by one 300..500 on top of it
        // gives 500.
        if (b < ground || b > y || t < ground || t > y) continue;
        if (x < o.Obj.X + o.XMin || x > o.Obj.X + o.XMax) continue;
        if (z < o.Obj.Z + o.ZMin || z > o.Obj.Z + o.ZMax) continue;
        ground = t;
        last = i;
    }
    ShadowTestObject = last;
    return ground;
}

void GetShadow(s32 x, s32 y, s32 z) {
    Nxw = x, Nzw = z;
    XMap = u32(std::clamp<s32>(x / 512, 0, kGridX - 1));
    ZMap = u32(std::clamp<s32>(z / 512, 0, kGridZ - 1));
    YMap = y >= 6400 ? 24u : u32(std::max<s32>(y / 256, 0));
    s32 ground = 256;
    const u8* cell = nullptr;
    if (BufCube) {
        // Walks down to the first filled cell and takes its top: y 1000 starts in layer 3, and a
        // brick in layer 2 gives 768. Layer 0 is not searched, as ground already holds its top,
        // 256.
        for (u32 ym = YMap; ym >= 1; --ym) {
            const u8* c = GridCell(XMap, ym, ZMap);
            if (c[0]) {
                YMap = ym;
                cell = c;
                ground = s32(ym + 1) * 256;
                break;
            }
        }
        if (!cell) {
            YMap = 0;
            cell = GridCell(XMap, 0, ZMap);
        }
    }
    Nyw = ground;
    ShadowX = Nxw, ShadowZ = Nzw;
    if (cell && cell[0]) {
        if (const u8* rec = Grid_Record(cell[0], cell[1])) ReajustPos(rec[0]);
    }
    ShadowY = AdjustShadowObjects(x, z, Nyw, y);
}

void ShadowCorners(const T_SORT* e, s32 angle, s32 out[4][2]) {
    s32 cx = ((e->XMin - e->X) + (e->XMax - e->X)) / 2;
    s32 cz = ((e->ZMin - e->Z) + (e->ZMax - e->Z)) / 2;
    // Midpoints of the four box sides, in order around the box; AfficheShadow joins neighbours, so
    // the order matters.
    const s32 off[4][2] = {{cx, e->ZMin - e->Z}, {e->XMin - e->X, cz}, {cx, e->ZMax - e->Z}, {e->XMax - e->X, cz}};
    angle &= 4095;
    float s = SinTabU32[angle], c = SinTabU32[angle + 1024];
    for (int k = 0; k < 4; ++k) {
        s32 u = off[k][0], v = off[k][1];
        if (angle) {
            s32 nu = s32(std::lround(c * float(u) + s * float(v)));
            s32 nv = s32(std::lround(c * float(v) - s * float(u)));
            u = nu, v = nv;
        }
        out[k][0] = e->X + u;
        out[k][1] = e->Z + v;
    }
}

s32 ProjectShadow(T_SORT* e, s32 angle) {
    s32 xmin = 32000, ymin = 32000, xmax = -32000, ymax = -32000;
    s32 base = AdjustShadowObjects(e->X, e->Z, e->Y, e->Y);
    s32 corners[4][2];
    ShadowCorners(e, angle, corners);
    s32* xs[4] = {&XS0, &XS1, &XS2, &XS3};
    s32* ys[4] = {&YS0, &YS1, &YS2, &YS3};
    for (int k = 0; k < 4; ++k) {
        s32 cx = corners[k][0], cz = corners[k][1];
        GetShadow(cx, base + 256, cz);
        // Keeps a corner that hangs over an edge from stretching the shadow: with base 1024 and a
        // floor at 256 the corner is put at 824.
        s32 h = std::clamp(AdjustShadowObjects(cx, cz, ShadowY, e->Y), base - 200, base + 200);
        if (!LongProjectPoint(cx, h, cz)) return 0;
        *xs[k] = Xp, *ys[k] = Yp;
        xmin = std::min(xmin, Xp), xmax = std::max(xmax, Xp);
        ymin = std::min(ymin, Yp), ymax = std::max(ymax, Yp);
    }
    // Clips to the shadow's own box within the window. For a shadow wholly above or below the
    // window, ClipYMin exceeds ClipYMax and ScanEdge records no row.
    ClipXMin = std::max(xmin, ClipWindowXMin);
    ClipYMin = std::max(ymin, ClipWindowYMin);
    ClipXMax = std::min(xmax, ClipWindowXMax);
    ClipYMax = std::min(ymax, ClipWindowYMax);
    return 1;
}

s32 AdjustShadowDecors(s32 x, s32 z, s32 ground, s32 y) {
    if (!ListDecors) return ground;
    for (s32 k = 0; k < NbObjScreen && k < kMaxTriExt; k++) {
        const T_DECORS* d = ListTriExt[k].Ptr;
        if (!d || (!(d->Flags & DECOR_ON_SCREEN) && !FirstLoop) || (d->Flags & DECOR_HIDDEN)) continue;
        if (x < d->XMin || x > d->XMax || z < d->ZMin || z > d->ZMax) continue;
        // Unlike in the object search, a top above y is accepted, and the highest top wins
        // whatever the list order.
        if (d->YMin <= y && d->YMax > ground) ground = d->YMax;
    }
    return ground;
}

void GetShadowExt(s32 x, s32 y, s32 z) {
    ShadowX = x, ShadowZ = z;
    s32 alt = CalculAltitudeObjet(x, z, y < 0 ? -1 : 0);
    ShadowY = alt;
    // Standing right on the terrain skips both searches, so ShadowTestObject has to be cleared
    // here.
    if (y == alt) {
        ShadowTestObject = -1;
        return;
    }
    ShadowY = AdjustShadowObjects(x, z, AdjustShadowDecors(x, z, alt, y), y);
}

s32 ProjectShadowExt(T_SORT* e, s32 angle) {
    s32 base = AdjustShadowObjects(e->X, e->Z, AdjustShadowDecors(e->X, e->Z, e->Y, e->YMax), e->YMax);
    // Moves the caller's entry onto the surface with its height kept: Y 1000, YMax 1600 and base
    // 1200 become 1200 and 1800. YMax goes first, as it needs the old Y.
    e->YMax = e->YMax - e->Y + base;
    e->Y = base;
    s32 corners[4][2];
    ShadowCorners(e, angle, corners);
    s32* xs[4] = {&XS0, &XS1, &XS2, &XS3};
    s32* ys[4] = {&YS0, &YS1, &YS2, &YS3};
    for (int k = 0; k < 4; ++k) {
        s32 cx = corners[k][0], cz = corners[k][1];
        s32 g = CalculAltitudeObjet(cx, cz, -1);
        s32 h = std::clamp(AdjustShadowObjects(cx, cz, AdjustShadowDecors(cx, cz, g, base), base), base - 200,
                           base + 200);
        LongRotatePointF(&MatriceWorld, cx, h, cz);
        if (!LongProjectPoint(X0, Y0, Z0)) return 0;
        *xs[k] = Xp, *ys[k] = Yp;
    }
    UnsetClip();
    return 1;
}

namespace {
constexpr int kShadowRows = 1080;
// Crossings found per row; AfficheShadow sets them back to 0 after drawing, and ScanEdge counts on
// that.
u32 s_tabNbPoint[kShadowRows];
s32 s_tabCoorPoint[kShadowRows][4];
s32 s_minRow, s_maxRow;

inline s32 Half(s32 a, s32 b) { return s32((s64(a) + s64(b)) >> 1); }
inline s32 Pix(s32 v) { return s32((s64(v) + 0x7FFF) >> 16); }

void ScanEdge(s32 x0, s32 y0, s32 x1, s32 y1) {
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    // Covers rows y0 + 1 to y1, so a row where one edge hands over to the next is counted once,
    // and a level edge adds nothing. From (10, 5) to (40, 7) the step is 10, giving x 20 on row 6
    // and 30 on row 7.
    s64 step = (s64(x1 - x0) * 65536) / (s64(y1) - y0 + 1);
    s64 x = s64(x0) * 65536;
    s32 first = std::max(y0 + 1, ClipYMin), last = std::min(y1, ClipYMax);
    if (y0 + 1 < ClipYMin) x += step * (s64(ClipYMin) - y0 - 1);
    for (s32 y = first; y <= last; ++y) {
        x += step;
        if (y < 0 || y >= kShadowRows) continue;
        if (s_tabNbPoint[y] >= 4) continue;
        s_tabCoorPoint[y][s_tabNbPoint[y]++] = s32((x + 0x7FFF) >> 16);
        s_minRow = std::min(s_minRow, y), s_maxRow = std::max(s_maxRow, y);
    }
}
}  // namespace

void AfficheShadow(const T_SORT* e) {
    const s32 px[4] = {XS0 << 16, XS1 << 16, XS2 << 16, XS3 << 16};
    const s32 py[4] = {YS0 << 16, YS1 << 16, YS2 << 16, YS3 << 16};
    s_minRow = INT_MAX, s_maxRow = INT_MIN;
    for (int k = 0; k < 4; ++k) {
        int c = (k + 1) & 3, n = (k + 2) & 3;
        // Corner c is rounded by a quadratic curve between the midpoints a and b of its two sides,
        // found by repeated halving. For a (0, 0), c (0, 16) and b (16, 16), m is (4, 12) and q1
        // is (1, 7). Neighbouring curves share a midpoint, which closes the outline.
        s32 ax = Half(px[k], px[c]), ay = Half(py[k], py[c]);
        s32 bx = Half(px[c], px[n]), by = Half(py[c], py[n]);
        s32 acx = Half(ax, px[c]), acy = Half(ay, py[c]);
        s32 cbx = Half(px[c], bx), cby = Half(py[c], by);
        s32 mx = Half(acx, cbx), my = Half(acy, cby);
        s32 q1x = Half(Half(ax, acx), Half(acx, mx)), q1y = Half(Half(ay, acy), Half(acy, my));
        s32 q3x = Half(Half(mx, cbx), Half(cbx, bx)), q3y = Half(Half(my, cby), Half(cby, by));
        const s32 ptx[5] = {ax, q1x, mx, q3x, bx}, pty[5] = {ay, q1y, my, q3y, by};
        for (int i = 0; i < 4; ++i) ScanEdge(Pix(ptx[i]), Pix(pty[i]), Pix(ptx[i + 1]), Pix(pty[i + 1]));
    }
    if (s_minRow <= s_maxRow) {
        for (s32 y = std::max(s_minRow, 0); y <= std::min(s_maxRow, kShadowRows - 1); ++y) {
            s32* c = s_tabCoorPoint[y];
            if (s_tabNbPoint[y] == 2) {
                ShadeBoxBlk(std::min(c[0], c[1]), y, std::max(c[0], c[1]), y, ShadowLevel);
            } else if (s_tabNbPoint[y] == 4) {
                // Four crossings are two separate spans; sorting pairs them left to right.
                std::sort(c, c + 4);
                ShadeBoxBlk(c[0], y, c[1], y, ShadowLevel);
                ShadeBoxBlk(c[2], y, c[3], y, ShadowLevel);
            }
            s_tabNbPoint[y] = 0;
        }
    }
    DrawRecover(e->X, e->Y, e->Z, e->YMax - e->Y, std::max((e->XMax - e->XMin) / 2, (e->ZMax - e->ZMin) / 2));
}
