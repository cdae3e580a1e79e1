// Exterior background: sky, sea, the terrain of the current cube and of the
// cubes on the horizon, and the decors, drawn into Log against the 16-bit
// depth buffer, then kept in Screen.
#include "world/terrain.h"
#include "data/hqr.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "platform/events.h"
#include "platform/log.h"
#include "world/camera.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/fill_depth.h"
#include "render/frame.h"
#include "render/poly.h"
#include "render/sprite.h"
#include "world/island.h"
#include "world/scene_palette.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

T_DECOR_SORT ListTriExt[kMaxTriExt];
s32 NbObjScreen;
T_SOMMET_ROT SommetRot[kCubeVerts * kCubeVerts];
u8 SommetAffichable[kCubeVerts * kCubeVerts];
s32 NbAniPoly, RefreshAniPoly, NbToRefresh;
T_ANI_POLY* PtrAniPoly;
u32 TimerAniPoly;
s32 CntAniPoly8, CntAniPoly6;

namespace {

bool s_listFullLogged;
// Neighbour cubes in drawing order, by camera heading.
const s8 kTerrSO[9][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
const s8 kTerrNO[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
const s8 kTerrNE[9][2] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {0, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};
const s8 kTerrSE[9][2] = {{1, 1}, {0, 1}, {-1, 1}, {1, 0}, {0, 0}, {-1, 0}, {1, -1}, {0, -1}, {-1, -1}};
const s32 kOffPosCamera[3] = {-32768, 0, 32768};

void Pump() {
    ManageEvents();
    ManageTime();
}

bool SeamsFix() { return RetailFix_On(RETAIL_FIX_TERRAIN_SEAMS); }

// TerrPath follows the seams setting at each pass.
void UseSeamsPath() { TerrPath = SeamsFix() ? &CameraPathInteger : &CameraPathFloat; }

T_ANI_POLY* SeaList() { return static_cast<T_ANI_POLY*>(PtrPolySea); }

void Dispatch(int type, int count, Struc_Point* pts, u16 colour) {
    ScreenPitch = TabOffLine[1];
    PTR_TabOffLine = TabOffLine;
    Fill_Type = type;
    Fill_Saut_Normal[type](count, pts, colour);
}

void SetFogRow(s32 depth) { SetCLUT(FogLevel(depth) + PalLevel); }

void ClipToWindow() { UnsetClip(); }

// Rotates a world point with the terrain's path into the quad space of
// Draw_Poly: (x, y) relative to the camera, z the depth.
STRUC_CLIPVERTEX QuadVertex(s32 x, s32 y, s32 z, u16 u, u16 v) {
    TerrPath->Rotate(x, y, z);
    STRUC_CLIPVERTEX c{};
    c.x = X0 - *TerrPath->Xr;
    c.y = Y0 - *TerrPath->Yr;
    c.z = *TerrPath->Zr - Z0;
    c.uv = u32(u) | u32(v) << 16;
    return c;
}

// Keeps the part of the polygon on the kept side of plane z = limit.
int ClipPlane(const STRUC_CLIPVERTEX* in, int n, STRUC_CLIPVERTEX* out, s32 limit, bool keepAbove) {
    int m = 0;
    auto inside = [&](const STRUC_CLIPVERTEX& p) { return keepAbove ? p.z >= limit : p.z <= limit; };
    for (int i = 0; i < n; i++) {
        const STRUC_CLIPVERTEX& a = in[i];
        const STRUC_CLIPVERTEX& b = in[(i + 1) % n];
        if (inside(a)) out[m++] = a;
        if (inside(a) != inside(b) && m < 8) Clipping_ZFPU(&a, &b, &out[m++], limit);
        if (m >= 8) break;
    }
    return m;
}

}  // namespace

namespace {

// How much nearer than a polygon's nearest point on a row the depth buffer
// must be there for the polygon to count as hidden: far more than the
// fillers' rounding of their per-pixel depths, which follow the true depth.
constexpr s32 kHiddenMargin = 256;

// The outline of a projected polygon at each row it crosses: leftmost and
// rightmost x, and its largest W (1 / depth, so its nearest point).
struct RowOutline {
    s32 left, right;
    double w;
};
std::vector<RowOutline> s_outline;

// Whether a polygon about to be drawn against the depth buffer is wholly
// hidden by what the buffer holds, so that drawing it would change nothing:
// on every row it can touch (one row and two pixels around its outline, so
// that no rasterisation rule reaches past), every cell is nearer by the margin
// than the polygon's nearest point on those rows. W is affine on the screen
// along an edge, which gives that point. Polygons reaching near the far plane
// are never skipped: depths there may wrap in the fillers' 16-bit cells.
bool HiddenBehindBuffer(const Struc_Point* p, int n) {
    if (!PtrZBuffer || !Fill_Flag_ZBuffer || Fill_Flag_NZW) return false;
    // A banded frame has not drawn its depth cells yet; the sea is then drawn
    // and its rows fail the depth test, which leaves the same pixels.
    if (g_polyBanding) return false;
    s32 top = INT32_MAX, bottom = INT32_MIN, zmax = 0;
    for (int i = 0; i < n; i++) {
        if (p[i].W <= 0) return false;
        top = std::min<s32>(top, p[i].Y), bottom = std::max<s32>(bottom, p[i].Y);
        zmax = std::max<s32>(zmax, p[i].ZBuf);
    }
    if (zmax > 0xFFFF - 2 * kHiddenMargin) return false;
    const s32 y0 = std::max({top - 1, ClipYMin, 0}), y1 = std::min({bottom + 1, ClipYMax, s32(ModeDesiredY) - 1});
    const s32 x0 = std::max(ClipXMin, 0), x1 = std::min(ClipXMax, s32(ModeDesiredX) - 1);
    if (y0 > y1 || x0 > x1) return false;
    // Outline rows y0 - 1 .. y1 + 1, those of the polygon.
    const s32 first = std::max(top, y0 - 1), last = std::min(bottom, y1 + 1);
    s_outline.assign(size_t(last - first + 1), RowOutline{INT32_MAX, INT32_MIN, 0.0});
    auto note = [&](s32 y, double x, double w) {
        RowOutline& o = s_outline[size_t(y - first)];
        o.left = std::min(o.left, s32(std::floor(x)));
        o.right = std::max(o.right, s32(std::ceil(x)));
        o.w = std::max(o.w, w);
    };
    for (int i = 0; i < n; i++) {
        const Struc_Point& a = p[i];
        const Struc_Point& b = p[(i + 1) % n];
        if (a.Y >= first && a.Y <= last) note(a.Y, a.X, a.W);
        if (a.Y == b.Y) continue;
        const Struc_Point& u = a.Y < b.Y ? a : b;
        const Struc_Point& v = a.Y < b.Y ? b : a;
        const double dy = double(v.Y) - u.Y;
        for (s32 y = std::max<s32>(u.Y, first); y <= std::min<s32>(v.Y, last); y++) {
            const double t = (y - u.Y) / dy;
            note(y, u.X + (double(v.X) - u.X) * t, u.W + (double(v.W) - u.W) * t);
        }
    }
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    for (s32 y = y0; y <= y1; y++) {
        s32 l = INT32_MAX, r = INT32_MIN;
        double w = 0;
        for (s32 k = std::max(y - 1, first); k <= std::min(y + 1, last); k++) {
            const RowOutline& o = s_outline[size_t(k - first)];
            l = std::min(l, o.left), r = std::max(r, o.right), w = std::max(w, o.w);
        }
        if (l > r) continue;   // the polygon does not come near this row
        l = std::max(l - 2, x0), r = std::min(r + 2, x1);
        if (l > r) continue;
        const double nearest = double(u64(Fill_ZBuffer_Factor)) * (2147483648.0 / w) / 65536.0;
        const s32 limit = s32(nearest) - kHiddenMargin;
        if (limit <= 0) return false;
        if (fill::Depth().reaches(zbuf + TabOffLine[y] + l, u32(r - l + 1), u16(std::min(limit, 0xFFFF)))) return false;
    }
    return true;
}

void DrawDecors() {
    ObjPtrMap = ObjTexture;
    NbObjScreen = 0;
    for (s32 i = 0; i < NbObjDecors && ListDecors; i++) {
        T_DECORS& d = ListDecors[i];
        d.Flags &= u16(~(DECOR_HIDDEN | DECOR_ON_SCREEN));
        if (DecorHidden(d)) {
            d.Flags |= DECOR_HIDDEN;
            continue;
        }
        bool near = true;
        for (s32 c = 0; c < 4 && near; c++) {
            LongRotatePointF(&MatriceWorld, c & 2 ? d.XMax : d.XMin, d.YMin, c & 1 ? d.ZMax : d.ZMin);
            near = CameraZr - Z0 <= ClipZFar;
        }
        if (!near) continue;
        LongRotatePointF(&MatriceWorld, d.X, d.Y, d.Z);
        s32 depth = CameraZr - Z0;
        if (!LongProjectPoint(X0, Y0, Z0)) continue;
        if (NbObjScreen >= kMaxTriExt) {
            if (!s_listFullLogged) {
                s_listFullLogged = true;
                Log_Warn("[island] more than %d decors in view; the others are not drawn", kMaxTriExt);
            }
            continue;
        }
        ListTriExt[NbObjScreen++] = T_DECOR_SORT{depth, 0, &d, i, 0};
    }
    if (!NbObjScreen) return;
    RetailQsort(ListTriExt, NbObjScreen);
    for (s32 k = 0; k < NbObjScreen; k++) {
        T_DECORS& d = *ListTriExt[k].Ptr;
        ClipToWindow();
        SetFogRow(ListTriExt[k].Depth);
        const u8* body = static_cast<const u8*>(HQR_Get(HQR_Isle_Obj, d.Body));
        if (!body) continue;
        ScreenXMin = ScreenYMin = INT32_MAX;
        ScreenXMax = ScreenYMax = INT32_MIN;
        if (BodyDisplay(d.X, d.Y, d.Z, 0, d.Beta, 0, body) &&
            std::max(ScreenXMin, ClipWindowXMin) <= std::min(ScreenXMax, ClipWindowXMax) &&
            std::max(ScreenYMin, ClipWindowYMin) <= std::min(ScreenYMax, ClipWindowYMax))
            d.Flags |= DECOR_ON_SCREEN;
    }
    ClipToWindow();
}

void RecordSea(const Struc_Point* p, int type, u16 value) {
    if (!MaxPolySea || !SeaList() || NbAniPoly >= MaxPolySea - 1) return;
    s16 l = std::min({p[0].X, p[1].X, p[2].X}), r = std::max({p[0].X, p[1].X, p[2].X});
    s16 t = std::min({p[0].Y, p[1].Y, p[2].Y}), b = std::max({p[0].Y, p[1].Y, p[2].Y});
    if (b - t <= 2 || r - l <= 5) return;
    T_ANI_POLY& a = SeaList()[NbAniPoly++];
    std::memcpy(a.Points, p, sizeof a.Points);
    a.Type = u8(type);
    a.Value = u8(value);
    a.FogRow = u16(PtrTruePal && PtrCLUTFog ? (PtrTruePal - PtrCLUTFog) / 256 : PalLevel);
    a.Left = l, a.Top = t, a.Right = r, a.Bottom = b;
    PtrAniPoly = SeaList() + NbAniPoly;
}

void DrawCell(s32 x, s32 z) {
    const s32 v00 = z * kCubeVerts + x, v10 = v00 + 1, v01 = v00 + kCubeVerts, v11 = v01 + 1;
    const u8* g = MapPolyGround + 8 * (z * 64 + x);
    if (!(g[0] & 0xF0) && !(g[4] & 0xF0)) return;
    SetFogRow(SommetRot[v00].Depth);
    auto point = [&](s32 v) {
        Struc_Point p{};
        p.X = SommetRot[v].X, p.Y = SommetRot[v].Y;
        s32 n = MapIntensity[v] & 15;
        p.Light = u16(std::max(0, 256 * n - 255));
        p.ZBuf = u16((u32(SommetRot[v].Depth) * u64(Fill_ZBuffer_Factor)) >> 16);
        return p;
    };
    const bool split = g[2] & kTriSplit;
    const s32 tris[2][3] = {{split ? v10 : v00, split ? v00 : v01, split ? v01 : v11},
                            {split ? v01 : v11, split ? v11 : v10, split ? v10 : v00}};
    for (int t = 0; t < 2; t++) {
        const u8* r = g + 4 * t;
        int m = r[0] >> 6, tm = (r[0] >> 4) & 3;
        if (!m && !tm) continue;
        Struc_Point p[3] = {point(tris[t][0]), point(tris[t][1]), point(tris[t][2])};
        if ((p[2].X - p[0].X) * (p[1].Y - p[0].Y) - (p[1].X - p[0].X) * (p[2].Y - p[0].Y) < 0) continue;
        u16 value = u16((r[0] & 15) * 16 + 11);
        if (m == 1) value = u16(value + ((u32(p[0].Light) + p[1].Light + p[2].Light) * 0x5555u >> 24));
        if (m) {
            static const int kColourType[4] = {0, FILL_SOLID, FILL_GOURAUD_TABLE, FILL_DITHER_TABLE};
            Struc_Point q[3] = {p[0], p[1], p[2]};
            Dispatch(kColourType[m], 3, q, value);
        }
        if (tm) {
            u32 def = u32(r[2] | r[3] << 8) >> 3;
            const u16* uv = ListTexDef + 6 * def;
            u16 tv = tm == 2 ? u16((u32(p[0].Light) + p[1].Light + p[2].Light) * 0x5555u >> 24) : value;
            int type = (m ? FILL_TEXTURE_CK : FILL_TEXTURE) + tm - 1;
            // The texture coordinates go into the copy drawn (and into the
            // points kept for the sea after it): copying points whose fields
            // were just stored one by one would wait for those stores.
            auto mapped = [uv](Struc_Point* pts) {
                for (int i = 0; i < 3; i++) pts[i].MapU = uv[2 * i], pts[i].MapV = uv[2 * i + 1];
            };
            Struc_Point q[3] = {p[0], p[1], p[2]};
            mapped(q);
            Dispatch(type, 3, q, tv);
            // Only water that reached the screen is animated.
            s32 kind = r[1] >> 4;
            if (kind >= 12 && PolyReachedClip) {
                mapped(p);
                RecordSea(p, type, tv);
            }
        }
    }
}

// A cell that the near plane cuts: each triangle that reaches past the plane
// is clipped there, as the sea's quads are, and drawn with its layers; the
// ground nearer than the plane is cut away, and what lies under the cut on the
// screen is the ground's inside, so a curtain in the triangle's own layers
// hangs from the cut down to the bottom row with depth 0, which nothing behind
// the ground draws over.
struct CutTriangle {
    const u8* record;   // its ground record
    u32 lightSum;       // of its three vertices
    int n;              // points of the part past the near plane; 0 draws nothing
    bool facing;        // that part faces the camera and is drawn
    Struc_Point p[4];
    int cut[2];         // the two points on the plane, or -1
};

// The part of a triangle (camera space) on the far side of plane z = limit,
// marking the points the plane made.
int ClipAtNearPlane(const STRUC_CLIPVERTEX* in, STRUC_CLIPVERTEX* out, bool* made, s32 limit) {
    int m = 0;
    for (int i = 0; i < 3; i++) {
        const STRUC_CLIPVERTEX& a = in[i];
        const STRUC_CLIPVERTEX& b = in[(i + 1) % 3];
        const bool ain = a.z >= limit, bin = b.z >= limit;
        if (ain) made[m] = false, out[m++] = a;
        if (ain != bin) {
            Clipping_ZFPU(&a, &b, &out[m], limit);
            made[m++] = true;
        }
    }
    return m;
}

// Twice the signed area of a screen polygon: the cells' triangles are drawn
// when it is not positive.
s64 Area2(const Struc_Point* p, int n) {
    s64 a = 0;
    for (int i = 0; i < n; i++) {
        const Struc_Point& u = p[i];
        const Struc_Point& v = p[(i + 1) % n];
        a += s64(u.X) * v.Y - s64(v.X) * u.Y;
    }
    return a;
}

// Rotates, clips and projects the two triangles of cell (x, z). Extended
// precision: not under the rasteriser's rounding. Returns V00's depth.
s32 CutCell(s32 x, s32 z, CutTriangle* tris) {
    const s32 v00 = z * kCubeVerts + x, v10 = v00 + 1, v01 = v00 + kCubeVerts, v11 = v01 + 1;
    const u8* g = MapPolyGround + 8 * (z * 64 + x);
    STRUC_CLIPVERTEX cam[4];
    const s32 verts[4] = {v00, v10, v01, v11};
    for (int k = 0; k < 4; k++) {
        const s32 v = verts[k];
        cam[k] = QuadVertex(512 * (v % kCubeVerts), MapSommetY[v], 512 * (v / kCubeVerts), 0, 0);
        cam[k].light = u16(std::max(0, 256 * (MapIntensity[v] & 15) - 255));
    }
    const bool split = g[2] & kTriSplit;
    // Indices into cam (V00, V10, V01, V11) in each triangle's drawing order.
    const int order[2][3] = {{split ? 1 : 0, split ? 0 : 2, split ? 2 : 3}, {split ? 2 : 3, split ? 3 : 1, split ? 1 : 0}};
    for (int t = 0; t < 2; t++) {
        CutTriangle& c = tris[t];
        c.record = g + 4 * t;
        c.n = 0;
        c.facing = false;
        c.cut[0] = c.cut[1] = -1;
        if (!(c.record[0] & 0xF0)) continue;
        STRUC_CLIPVERTEX in[3], out[4];
        bool made[4];
        const u16* uv = ListTexDef + 6 * (u32(c.record[2] | c.record[3] << 8) >> 3);
        const bool textured = (c.record[0] >> 4) & 3;
        c.lightSum = 0;
        for (int i = 0; i < 3; i++) {
            in[i] = cam[order[t][i]];
            if (textured) in[i].uv = u32(uv[2 * i]) | u32(uv[2 * i + 1]) << 16;
            c.lightSum += in[i].light;
        }
        const int m = ClipAtNearPlane(in, out, made, NearClip + 1);
        if (m < 3) continue;
        // A part reaching the far plane is left out, as whole cells with a
        // vertex there are: its depth would wrap in the 16-bit cells.
        if (std::any_of(out, out + m, [](const STRUC_CLIPVERTEX& v) { return v.z >= ClipZFar; })) continue;
        int cuts = 0;
        for (int i = 0; i < m; i++) {
            const STRUC_CLIPVERTEX& v = out[i];
            // The capture lists the ground's vertices, not the points its
            // cuts make: views the near plane cuts list what they did.
            if (!TerrPath->ProjectUnrecorded(v.x + *TerrPath->Xr, v.y + *TerrPath->Yr, *TerrPath->Zr - v.z) ||
                !Fits16(Xp) || !Fits16(Yp))
                break;
            Struc_Point& p = c.p[i];
            p = Struc_Point{};
            p.X = s16(Xp), p.Y = s16(Yp);
            p.MapU = u16(v.uv), p.MapV = u16(v.uv >> 16);
            p.Light = v.light;
            p.ZBuf = u16((u32(v.z) * u64(Fill_ZBuffer_Factor)) >> 16);
            p.W = s32((s64(1) << 31) / v.z);
            if (made[i] && cuts < 2) c.cut[cuts++] = i;
            if (i == m - 1) c.n = m;
        }
        // A part turned away from the camera is culled, as whole cells are;
        // its cut still bounds the ground's inside.
        c.facing = c.n && Area2(c.p, c.n) <= 0;
    }
    return cam[0].z;
}

// A ground triangle's colour-layer value: its ramp's colour, lit by the
// average light of its vertices in colour mode 1.
u16 ColourValue(const u8* r, u32 lightSum) {
    const u16 value = u16((r[0] & 15) * 16 + 11);
    return r[0] >> 6 == 1 ? u16(value + (lightSum * 0x5555u >> 24)) : value;
}
// Its texture layer's fill type and value.
int TextureFill(const u8* r) { return ((r[0] >> 6) ? FILL_TEXTURE_CK : FILL_TEXTURE) + ((r[0] >> 4) & 3) - 1; }
u16 TextureValue(const u8* r, u32 lightSum) {
    return ((r[0] >> 4) & 3) == 2 ? u16(lightSum * 0x5555u >> 24) : ColourValue(r, lightSum);
}

// The layers of a ground triangle over n points (the part of it the near
// plane leaves, or its curtain); whether the texture layer reached the clip.
bool DrawLayers(const u8* r, u32 lightSum, int n, const Struc_Point* pts) {
    static const int kColourType[4] = {0, FILL_SOLID, FILL_GOURAUD_TABLE, FILL_DITHER_TABLE};
    Struc_Point q[4];
    if (r[0] >> 6) {
        std::copy(pts, pts + n, q);
        Dispatch(kColourType[r[0] >> 6], n, q, ColourValue(r, lightSum));
    }
    if (!((r[0] >> 4) & 3)) return false;
    std::copy(pts, pts + n, q);
    Dispatch(TextureFill(r), n, q, TextureValue(r, lightSum));
    return PolyReachedClip != 0;
}

// The point of segment a-b on screen row y (between theirs), its texture
// coordinates and light in proportion (in integers: the rasteriser's rounding
// is in force).
Struc_Point OnRow(const Struc_Point& a, const Struc_Point& b, s16 y) {
    const s64 num = y - a.Y, den = b.Y - a.Y;
    auto at = [num, den](s32 u, s32 v) { return s32(u + (s64(v) - u) * num / den); };
    Struc_Point p = a;
    p.X = s16(at(a.X, b.X)), p.Y = y;
    p.MapU = u16(at(a.MapU, b.MapU)), p.MapV = u16(at(a.MapV, b.MapV)), p.Light = u16(at(a.Light, b.Light));
    return p;
}

void DrawCutCell(s32 depth00, const CutTriangle* tris) {
    SetFogRow(depth00);
    for (int t = 0; t < 2; t++) {
        const CutTriangle& c = tris[t];
        if (!c.n) continue;
        if (c.facing && DrawLayers(c.record, c.lightSum, c.n, c.p) && c.record[1] >> 4 >= 12)
            // Water is animated by triangles: the part left goes as a fan.
            for (int i = 1; i + 1 < c.n; i++) {
                const Struc_Point fan[3] = {c.p[0], c.p[i], c.p[i + 1]};
                RecordSea(fan, TextureFill(c.record), TextureValue(c.record, c.lightSum));
            }
        if (c.cut[1] < 0) continue;
        // The curtain under the cut: the cut, ending where it leaves the
        // screen through the bottom row, and the same columns on that row, in
        // the order the rasteriser draws.
        const s16 bottom = s16(ModeDesiredY - 1);
        Struc_Point cut[2] = {c.p[c.cut[0]], c.p[c.cut[1]]};
        if (cut[0].Y >= bottom && cut[1].Y >= bottom) continue;
        for (int i = 0; i < 2; i++)
            if (cut[i].Y > bottom) cut[i] = OnRow(cut[1 - i], cut[i], bottom);
        Struc_Point curtain[4] = {cut[0], cut[1]};
        int n = 2;
        for (int i = 1; i >= 0; i--)
            if (cut[i].Y < bottom) curtain[n] = cut[i], curtain[n++].Y = bottom;
        for (int i = 0; i < n; i++) curtain[i].ZBuf = 0;
        if (Area2(curtain, n) > 0) std::reverse(curtain, curtain + n);
        DrawLayers(c.record, c.lightSum, n, curtain);
    }
}

}  // namespace

void CellPass() {
    // The cells' polygons come from the vertices already projected: nothing
    // between them computes in extended precision, so the rasteriser's
    // rounding is held once for them all, and let go only while a cell the
    // near plane cuts is projected.
    std::optional<RoundTowardZero> rounding;
    rounding.emplace();
    PtrMap = GroundTexture;
    RepMask = 0xFFFF;
    for (s32 z = 0; z < kCubeCells; z++)
        for (s32 x = 0; x < kCubeCells; x++) {
            const s32 v00 = z * kCubeVerts + x, v10 = v00 + 1, v01 = v00 + kCubeVerts, v11 = v01 + 1;
            u8 f = SommetAffichable[v00] & SommetAffichable[v10] & SommetAffichable[v01] & SommetAffichable[v11];
            if (f == 0x10) {
                PtrMap = GroundTexture;
                RepMask = 0xFFFF;
                DrawCell(x, z);
            } else if (f == 0 && ((SommetAffichable[v00] | SommetAffichable[v10] | SommetAffichable[v01] |
                                   SommetAffichable[v11]) & 0x20)) {
                CutTriangle tris[2];
                rounding.reset();
                const s32 depth00 = CutCell(x, z, tris);
                rounding.emplace();
                PtrMap = GroundTexture;
                RepMask = 0xFFFF;
                DrawCutCell(depth00, tris);
            }
        }
}

namespace {

void SwapEntries(T_DECOR_SORT* a, T_DECOR_SORT* b) { std::swap(*a, *b); }

// key(a) "before" key(b): a is deeper (larger depth first).
s32 Key(const T_DECOR_SORT* e) { return e->Depth; }

T_DECOR_SORT* Med3(T_DECOR_SORT* p, T_DECOR_SORT* q, T_DECOR_SORT* r) {
    if (Key(q) > Key(p)) {
        if (Key(r) <= Key(p)) return p;
        if (Key(r) <= Key(q)) return r;
        return q;
    }
    if (Key(r) >= Key(p)) return p;
    if (Key(r) > Key(q)) return r;
    return q;
}

}  // namespace

s32 FogLevel(s32 depth) {
    if (depth <= StartZFog) return 0;
    if (depth >= ClipZFar) return 240;
    return ((depth - StartZFog) * 15 / (ClipZFar - StartZFog)) * 16;
}

void RetailQsort(T_DECOR_SORT* e, s32 n) {
    while (n >= 2) {
        if (n <= 15) {
            for (s32 i = 3; i < n; i += 3)
                for (s32 j = i; j >= 3 && Key(&e[j]) > Key(&e[j - 3]); j -= 3) SwapEntries(&e[j], &e[j - 3]);
            for (s32 i = 1; i < n; i++)
                for (s32 j = i; j >= 1 && Key(&e[j]) > Key(&e[j - 1]); j--) SwapEntries(&e[j], &e[j - 1]);
            return;
        }
        s32 m = n / 2;
        T_DECOR_SORT* pivot = &e[m];
        if (n > 42) {
            s32 d = n / 8;
            pivot = Med3(Med3(&e[0], &e[d], &e[2 * d]), Med3(&e[m - d], &e[m], &e[m + d]),
                         Med3(&e[n - 1 - 2 * d], &e[n - 1 - d], &e[n - 1]));
        } else if (n >= 30) {
            pivot = Med3(&e[0], &e[m], &e[n - 1]);
        }
        SwapEntries(&e[0], pivot);
        const s32 pk = Key(&e[0]);
        s32 pa = 0, pb = 0, pc = n - 1, pd = n - 1;
        for (;;) {
            while (pb <= pc && Key(&e[pb]) >= pk) {
                if (Key(&e[pb]) == pk) SwapEntries(&e[pa++], &e[pb]);
                pb++;
            }
            while (pb <= pc && Key(&e[pc]) <= pk) {
                if (Key(&e[pc]) == pk) SwapEntries(&e[pc], &e[pd--]);
                pc--;
            }
            if (pb > pc) break;
            SwapEntries(&e[pb++], &e[pc--]);
        }
        s32 r = std::min(pa, pb - pa);
        for (s32 i = 0; i < r; i++) SwapEntries(&e[i], &e[pb - r + i]);
        r = std::min(pd - pc, n - 1 - pd);
        for (s32 i = 0; i < r; i++) SwapEntries(&e[pb + i], &e[n - r + i]);
        s32 left = pb - pa, right = pd - pc;
        if (left > 1) RetailQsort(e, left);
        e += n - right;
        n = right;
    }
}

void Init3DExtView() {
    s32 clip = ModeDesiredY <= 480 ? 3000 : s32(1440000 / ModeDesiredY);
    SetProjection(s32(ModeDesiredX / 2), s32(ModeDesiredY / 2), clip, 600, 600);
    s32 alpha = AlphaCam, beta = BetaCam, gamma = GammaCam, distance = VueDistance;
    if (FollowCamera && CubeMode == 1 && !CinemaMode && FollowCamShownLive && FollowCamShownCube == NumCube) {
        // The follow camera's last shown view, blend included.
        const T_FOLLOW_CAM_VIEW& v = FollowCamShown;
        SetPosCamera(v.OffsetX, v.OffsetY, v.OffsetZ);
        SetCameraIOnly(v.OffsetX, v.OffsetY, v.OffsetZ);
        alpha = v.Alpha, beta = v.Beta, gamma = v.Gamma, distance = v.Distance;
    } else {
        if (FollowCamera && CubeMode == 1 && !CinemaMode && FollowCamObstruct && !CameraZone)
            alpha += FollowCamObstructExtra;
        // The view stands at the look-at point and steps back along its axis.
        SetPosCamera(VueOffsetX, VueOffsetY, VueOffsetZ);
        SetCameraIOnly(VueOffsetX, VueOffsetY, VueOffsetZ);
    }
    SetAngleCamera(alpha, beta, gamma);
    if (TypeProj == 0) SetFollowCamera(distance);
    SetLightVector(AlphaLight, BetaLight);
}


s32 g_skipHiddenSea = 1;
s32 g_bandedBackground = 1;
u32 g_hiddenSeaSkipped;

namespace {

void DrawQuad(const STRUC_CLIPVERTEX* quad, bool mayBeHidden) {
    STRUC_CLIPVERTEX a[8], b[8];
    int n = ClipPlane(quad, 4, a, NearClip + 1, true);
    if (n < 3) return;
    n = ClipPlane(a, n, b, Fill_Z_Fog_Far, false);
    if (n < 3) return;
    Struc_Point p[8];
    for (int i = 0; i < n; i++) {
        const STRUC_CLIPVERTEX& v = b[i];
        if (v.z <= 0) return;
        if (!TerrPath->Project(v.x + *TerrPath->Xr, v.y + *TerrPath->Yr, *TerrPath->Zr - v.z)) return;
        if (!Fits16(Xp) || !Fits16(Yp)) return;
        p[i].X = s16(Xp), p[i].Y = s16(Yp);
        p[i].MapU = u16(v.uv), p[i].MapV = u16(v.uv >> 16);
        p[i].Light = v.light;
        p[i].ZBuf = u16((u64(Fill_ZBuffer_Factor) * u32(v.z)) >> 16);
        p[i].W = s32((s64(1) << 31) / v.z);
    }
    if (mayBeHidden && g_skipHiddenSea && HiddenBehindBuffer(p, n)) {
        g_hiddenSeaSkipped++;
        return;
    }
    Dispatch(FILL_TEXTUREZ_FOG_SMOOTH, n, p, 0);
}

}  // namespace

void Draw_Poly(const STRUC_CLIPVERTEX* quad) { DrawQuad(quad, false); }

void DrawOneSea() {
    UseSeamsPath();
    PtrMap = SkySeaTexture;
    RepMask = 0x7F7F;
    PtrCLUTGouraud = PtrCLUTFog;
    SetCLUT(PalLevel);
    for (s32 r = 0; r < 4; r++)
        for (s32 c = 0; c < 4; c++) {
            if (!(CubeBitField >> (r * 4 + c) & 1)) continue;
            s32 x = 8192 * c, z = 8192 * r;
            STRUC_CLIPVERTEX q[4] = {QuadVertex(x, -50, z, 0, 0), QuadVertex(x, -50, z + 8192, 0, 32767),
                                     QuadVertex(x + 8192, -50, z + 8192, 32767, 32767),
                                     QuadVertex(x + 8192, -50, z, 32767, 0)};
            // Much of the sea lies under the land already drawn.
            DrawQuad(q, true);
        }
}

void AffichageTerrainZBuf() {
    if (!MapSommetY || !MapPolyGround || !MapIntensity) return;
    DrawDecors();
    UseSeamsPath();
    VertexPass();
    CellPass();
    DrawOneSea();
    NewBox(&pBoxStaticList, 0, 0, s32(ModeDesiredX), s32(ModeDesiredY));
}

void Terrain_NewScene() { s_listFullLogged = false; }

namespace {

// Rows y0..y1-1 of the background: the window's box to the fog colour, the
// depth cells to the farthest value.
void ClearBand(s32 y0, s32 y1) {
    const u64 savedClear = ClearColor;
    ClearColor = 0x0101010101010101ull * u8(FogCoul);
    BoxClsRows(BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax, y0, y1);
    ClearColor = savedClear;
    const size_t w = ModeDesiredX;
    if (PtrZBuffer) std::fill_n(reinterpret_cast<u16*>(PtrZBuffer) + size_t(y0) * w, size_t(y1 - y0) * w, u16(0xFFFF));
}

// Rows y0..y1-1 of the drawn background into the background screen.
void CopyBand(s32 y0, s32 y1) {
    const size_t w = ModeDesiredX;
    std::memcpy(Screen + size_t(y0) * w, Log + size_t(y0) * w, size_t(y1 - y0) * w);
}

}  // namespace

void AffGrilleExt() {
    FollowCamSetView();
    SetLightVector(AlphaLight, BetaLight);
    Switch_FogZBuffer();
    NbAniPoly = RefreshAniPoly = NbToRefresh = 0;
    PtrAniPoly = SeaList();
    // The whole background is drawn in bands of rows: each band is cleared,
    // drawn and copied to the background screen while it is in the cache.
    BoxStaticAdd(BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax);
    if (g_bandedBackground) PolyBand_Begin(ClearBand, CopyBand);
    else ClearBand(0, s32(ModeDesiredY));
    ClipToWindow();
    Pump();

    if (FlagDrawHorizon) {
        const s8(*order)[2] = BetaCam & 2048 ? (BetaCam & 1024 ? kTerrSE : kTerrNE)
                                             : (BetaCam & 1024 ? kTerrNO : kTerrSO);
        const s32 cx = CameraX, cy = CameraY, cz = CameraZ, ix = CameraXI, iy = CameraYI, iz = CameraZI;
        bool any = false;
        for (int k = 0; k < 9; k++) {
            s32 dx = order[k][0], dz = order[k][1];
            s32 mx = CurrentCubeX + dx, mz = CurrentCubeY + dz;
            if ((!dx && !dz) || mx < 0 || mx > 15 || mz < 0 || mz > 15) continue;
            s32 x = cx - kOffPosCamera[dx + 1], z = cz - kOffPosCamera[dz + 1];
            if (SeamsFix()) {
                SetPosCamera(x, cy, z);
                SetCameraIOnly(ix - kOffPosCamera[dx + 1], iy, iz - kOffPosCamera[dz + 1]);
            } else {
                SetPosCamera(x + dx, cy, z + dz);
            }
            if (LoadCube(mx, mz)) {
                any = true;
                AffichageTerrainZBuf();
            } else {
                DrawOneSea();
            }
            SetPosCamera(cx, cy, cz);
            SetCameraIOnly(ix, iy, iz);
        }
        if (any && !LoadCube(CurrentCubeX, CurrentCubeY)) {
            SetEmptyCube();
            DrawOneSea();
        }
    }
    Pump();
    AffichageTerrainZBuf();
    Pump();

    // Sky.
    UseSeamsPath();
    PtrMap = SkySeaTexture + 128;
    RepMask = 0x7F7F;
    PtrCLUTGouraud = PtrCLUTFog;
    for (s32 z = -32768; z <= 57344; z += 8192)
        for (s32 x = -32768; x <= 57344; x += 8192) {
            STRUC_CLIPVERTEX q[4] = {QuadVertex(x, Sky_Y, z, 0, 0), QuadVertex(x + 8192, Sky_Y, z, 0, 32767),
                                     QuadVertex(x + 8192, Sky_Y, z + 8192, 32767, 32767),
                                     QuadVertex(x, Sky_Y, z + 8192, 32767, 0)};
            Draw_Poly(q);
        }
    Pump();
    if (g_polyBanding) PolyBand_End();
    else CopyBand(0, s32(ModeDesiredY));

    // Water triangles hidden behind the scenery are not animated.
    if (NbAniPoly && MaxPolySea && SeaList()) {
        T_ANI_POLY* list = SeaList();
        for (s32 i = 0; i < NbAniPoly;) {
            Struc_Point q[3];
            std::memcpy(q, list[i].Points, sizeof q);
            Dispatch(FILL_FLAG_ZBUFFER, 3, q, 0);
            if (IsPolygonHidden) list[i] = list[--NbAniPoly];
            else i++;
        }
        PtrAniPoly = list + NbAniPoly;
    }
    Switch_Normal();
}

void CalculeScaleFactorSprite(s32 x, s32 y, s32 z, s32 h) {
    if (CubeMode == 0 && h == -1) {
        ScaleFactorSprite = 0x10000;
        return;
    }
    LongRotatePointF(&MatriceWorld, x, y, z);
    s32 rx = X0, ry = Y0, rz = Z0;
    if (!LongProjectPoint(rx, ry + 1000, rz)) return;
    s32 y1 = Yp;
    if (!LongProjectPoint(rx, ry, rz)) return;
    ScaleFactorSprite = s32((s64(Yp - y1) << 16) / (h > 0 ? h : 70));
}

void AnimateSea(u32 now) {
    if (!NbAniPoly || !MaxPolySea || TimerAniPoly >= now) return;
    TimerAniPoly = now + 250;
    CntAniPoly8 = (CntAniPoly8 + 1) & 7;
    CntAniPoly6 = (CntAniPoly6 + 1) % 6;
    if (!GroundTexture || !SkySeaTexture) return;
    const s32 offsets[4] = {OffsetAniPoly1, OffsetAniPoly2, OffsetAniPoly3, OffsetAniPoly4};
    const u32 sources[4] = {0x8000u + 32u * u32(CntAniPoly8), 0xA000u + 32u * u32(CntAniPoly8),
                            0xC040u + 32u * u32(CntAniPoly6), 0xE040u + 32u * u32(CntAniPoly6)};
    constexpr u32 kBlockSpan = 31 * 256 + 32;   // 32 rows of 32 texels, rows 256 apart
    for (int r = 0; r < 4; r++) {
        if (offsets[r] == -1) continue;
        const u32 to = u32(offsets[r]);
        if (to > kIsleTextureBytes - kBlockSpan) {
            Log_Warn("[isle] animated water region %d at %u lies outside the ground texture: not animated", r + 1, to);
            continue;
        }
        for (u32 row = 0; row < 32; row++)
            std::memcpy(GroundTexture + to + row * 256, SkySeaTexture + sources[r] + row * 256, 32);
    }
    RefreshAniPoly = NbAniPoly;
    NbToRefresh = NbAniPoly / 4;
}

void RefreshSea() {
    if (!NbAniPoly || !MaxPolySea || !RefreshAniPoly || !SeaList()) return;
    PtrMap = GroundTexture;
    RepMask = 0xFFFF;
    Switch_FogNZW();
    if (NbToRefresh > RefreshAniPoly) NbToRefresh = RefreshAniPoly;
    const T_ANI_POLY* list = SeaList();
    for (s32 k = 0; k < NbToRefresh; k++, RefreshAniPoly--) {
        const s32 i = RefreshAniPoly - 1;
        if (i < 0 || i >= NbAniPoly) continue;
        const T_ANI_POLY& a = list[i];
        const s32 l = std::max<s32>(a.Left, ClipWindowXMin), t = std::max<s32>(a.Top, ClipWindowYMin);
        const s32 r = std::min<s32>(a.Right, ClipWindowXMax), b = std::min<s32>(a.Bottom, ClipWindowYMax);
        if (l > r || t > b) continue;
        SetClip(l, t, r, b);
        SetCLUT(a.FogRow);
        Struc_Point p[3];
        std::memcpy(p, a.Points, sizeof p);
        Fill_Poly(a.Type, a.Value, p);
        BoxStaticAdd(l, t, r, b);
    }
    if (RefreshAniPoly < 0) RefreshAniPoly = 0;
    // The new water becomes background.
    for (const T_BOX* box = pBoxStaticList; box; box = box->Next) {
        if (box->Left >= box->Right) continue;
        const size_t w = size_t(box->Right - box->Left);
        for (s32 y = box->Top; y < box->Bottom; y++)
            std::memcpy(Screen + TabOffLine[y] + box->Left, Log + TabOffLine[y] + box->Left, w);
    }
    Switch_Normal();
    SetCLUT(PalLevel);
    UnsetClip();
}
