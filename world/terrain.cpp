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

void Curtain(s32 a, s32 b) {
    // Only edges whose two ends were projected have screen points.
    if ((SommetAffichable[a] & 0x30) != 0x10 || (SommetAffichable[b] & 0x30) != 0x10) return;
    Struc_Point p[4] = {};
    s16 bottom = s16(ModeDesiredY - 1);
    p[0].X = SommetRot[a].X, p[0].Y = SommetRot[a].Y;
    p[1].X = SommetRot[b].X, p[1].Y = SommetRot[b].Y;
    p[2].X = SommetRot[b].X, p[2].Y = bottom;
    p[3].X = SommetRot[a].X, p[3].Y = bottom;
    Dispatch(FILL_SOLID, 4, p, 0);
}

}  // namespace

void CellPass() {
    // The cells' polygons come from the vertices already projected: nothing
    // between them computes in extended precision, so the rasteriser's
    // rounding is held once for them all.
    RoundTowardZero rounding;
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
                Curtain(v00, v01);
                Curtain(v01, v11);
                Curtain(v11, v10);
                Curtain(v10, v00);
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
