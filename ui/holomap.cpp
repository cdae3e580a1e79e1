// The holomap globe: the planet as a textured globe turned by the direction
// keys, arrows floating over the discovered places, the hero's figure where he
// is, a reticule on the place nearest the centre of the view and a one-line
// message naming it. The action key on the hero's island zooms into its plan.
#include "ui/holomap_internal.h"
#include "ui/ui.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/directories.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "devtools/projcap.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "platform/input.h"
#include "data/settings_vars.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/math3d.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "render/poly.h"
#include "render/screenshot.h"
#include "world/world.h"

namespace {

constexpr int kRows = kHoloGlobeRows, kCols = kHoloGlobeCols;   // mesh points
constexpr int kPlanetRadius = 1000;
constexpr u32 kEscapeKey = 41;
constexpr int kScreenshotKey = 66;

struct MeshPoint {
    s16 x, y, z;
};
MeshPoint PtrCoorGlobe[kRows * kCols];
TYPE_PT PtrGlobe[kRows * kCols];
s32 s_depth[kRows * kCols];
u16 s_uv[kRows * kCols][2];
u8* s_texturePage;
int s_zRowMin = INT_MAX, s_zRowMax = INT_MIN;   // z-buffer rows drawn last frame

T_HOLO_SORT s_sort[kHoloSortMax];
int s_nbSort;

int ScreenW() { return (int)ModeDesiredX; }
int ScreenH() { return (int)ModeDesiredY; }

void WidenZRows(int y0, int y1) {
    s_zRowMin = std::min(s_zRowMin, std::max(y0, 0));
    s_zRowMax = std::max(s_zRowMax, std::min(y1, ScreenH() - 1));
}

void ClearZRows() {
    if (PtrZBuffer && s_zRowMin <= s_zRowMax) {
        u16* z = reinterpret_cast<u16*>(PtrZBuffer);
        std::fill(z + (size_t)s_zRowMin * ScreenW(), z + (size_t)(s_zRowMax + 1) * ScreenW(), (u16)0xFFFF);
    }
    s_zRowMin = INT_MAX, s_zRowMax = INT_MIN;
}

void ClearWholeZBuffer() {
    s_zRowMin = 0, s_zRowMax = ScreenH() - 1;
    ClearZRows();
}

// Queues the box ScreenXMin..ScreenYMax (after a drawing) as moving.
bool QueueDrawnBox() {
    if (ScreenXMin > ScreenXMax || ScreenYMin > ScreenYMax) return false;
    const int x0 = std::max(ScreenXMin, ClipXMin), y0 = std::max(ScreenYMin, ClipYMin);
    const int x1 = std::min(ScreenXMax, ClipXMax), y1 = std::min(ScreenYMax, ClipYMax);
    if (x0 > x1 || y0 > y1) return false;
    BoxMovingAdd(x0, y0, x1, y1);
    WidenZRows(y0, y1);
    return true;
}

void ResetScreenBox() {
    ScreenXMin = ScreenYMin = INT_MAX;
    ScreenXMax = ScreenYMax = INT_MIN;
}

// Clip for the 3D drawings: the clip window above the message window.
void ClipAboveMessage() { SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, Dial_Y0 - 1); }

void ClearAndPresent() {
    memset(Log, 0, (size_t)TabOffLine[ScreenH() - 1] + (size_t)ScreenW());
    BoxStaticFullflip();
}

}  // namespace

void HoloBuildGlobeMesh(const u8* altitudes) {
    for (int r = 0; r < kRows; r++) {
        const int lat = -1024 + 128 * r;
        for (int c = 0; c < kCols; c++) {
            const int lon = 128 * c;
            const u8 a = altitudes[r * 32 + (c % 32)];
            const s32 d = a == 0xFF ? 1500 : kPlanetRadius + 2 * a;
            // (d, 0, 0) turned up by the latitude, then round by the longitude,
            // which takes +x towards +z: in that sense the two triangles drawn
            // for each cell face the viewer on the globe's near side.
            const s32 h = (s32)(((s64)d * SinTab[(lat & 4095) + 1024]) >> 14);
            const s32 y = (s32)(((s64)d * SinTab[lat & 4095]) >> 14);
            MeshPoint& p = PtrCoorGlobe[r * kCols + c];
            p.x = (s16)(((s64)h * SinTab[(lon & 4095) + 1024]) >> 14);
            p.y = (s16)y;
            p.z = (s16)(((s64)h * SinTab[lon & 4095]) >> 14);
        }
    }
}

void HoloGlobePoint(int row, int col, s32* x, s32* y, s32* z) {
    const MeshPoint& p = PtrCoorGlobe[row * kCols + col];
    *x = p.x, *y = p.y, *z = p.z;
}

namespace {

[[noreturn]] void HoloFail() { TheEndCheckFile(HoloArchivePath()); }
// An entry read whole and too short for what it holds.
[[noreturn]] void HoloDamaged() {
    HQR_NoteDamaged(HoloArchivePath());
    HoloFail();
}

// Sorts and draws the collected entries.
void DrawSortList() {
    qsort(s_sort, (size_t)s_nbSort, sizeof(T_HOLO_SORT), z_sort32);
    for (int i = 0; i < s_nbSort; i++) {
        if (s_sort[i].Kind == 0) DrawJorvelGlobe(&s_sort[i]);
        else DrawArrowGlobe(&s_sort[i]);
    }
    s_nbSort = 0;
}

// Collects the places of the current side of the globe: behind (front false)
// or in front, the front ones also offered as the next selection.
void CollectPlaces(bool front, u32 now) {
    s_nbSort = 0;
    for (int rec = 0; rec < kHoloArrows; rec++) {
        if (!(ArrowStatus(rec) & kArrowShown) || ArrowPlanet(rec) != Planet) continue;
        const int bob = (SinTab[HoloBobAngle(rec, now, rec == NumObjectif)] >> 8);
        int wx, wy, wz;
        HoloPlacePoint(ArrowAlpha(rec), ArrowBeta(rec), ArrowRadius(rec) + bob + 64, &wx, &wy, &wz);
        const bool behind = CameraZr - Z0 >= ZoomPlanet;
        if (behind == front) continue;
        if (front) ComputeObjectifPlanet(rec);
        if (s_nbSort >= kHoloSortMax) break;
        s_sort[s_nbSort++] = {Z0 - CameraZr, wx, wy, wz, ArrowAlpha(rec), ArrowBeta(rec),
                              rec == JorvelLinkArrow ? 2 : 1, rec};
    }
    if (JorvelLinkArrow == -1 && Island >= 0 && Island < 12) {
        int wx, wy, wz;
        HoloPlacePoint(ArrowAlpha(Island), ArrowBeta(Island), ArrowRadius(Island), &wx, &wy, &wz);
        const bool behind = CameraZr - Z0 >= ZoomPlanet;
        if (behind != front && s_nbSort < kHoloSortMax) {
            // The hero's own place: the selection is then the hero.
            if (front && LongProjectPoint3D(X0, Y0, Z0)) {
                const int d = Distance2D(Xp, Yp, HoloCentreX(), HoloCentreY());
                if (d < DistObjectif) {
                    NextObjectif = kHoloSelfSelected;
                    XpNextObjectif = Xp, YpNextObjectif = Yp;
                    DistObjectif = d;
                }
            }
            s_sort[s_nbSort++] = {Z0 - CameraZr, wx, wy, wz, ArrowAlpha(Island), ArrowBeta(Island), 0, Island};
        }
    }
}

// The globe's triangles, textured and depth-buffered, facing ones only.
void DrawGlobe() {
    ResetScreenBox();
    for (int i = 0; i < kRows * kCols; i++) {
        WorldRotateFloat(PtrCoorGlobe[i].x, PtrCoorGlobe[i].y, PtrCoorGlobe[i].z);
        s_depth[i] = CameraZr - Z0;
        if (LongProjectPoint3D(X0, Y0, Z0)) {
            PtrGlobe[i].X = (s16)std::clamp(Xp, -32000, 32000);
            PtrGlobe[i].Y = (s16)std::clamp(Yp, -32000, 32000);
            ScreenXMin = std::min(ScreenXMin, (int)PtrGlobe[i].X);
            ScreenXMax = std::max(ScreenXMax, (int)PtrGlobe[i].X);
            ScreenYMin = std::min(ScreenYMin, (int)PtrGlobe[i].Y);
            ScreenYMax = std::max(ScreenYMax, (int)PtrGlobe[i].Y);
        } else {
            PtrGlobe[i].X = PtrGlobe[i].Y = kUnprojectable;
        }
    }
    if (!s_texturePage) return;
    ScreenPitch = TabOffLine[1];
    PTR_TabOffLine = TabOffLine;
    Fill_Type = FILL_TEXTURE;
    PtrMap = s_texturePage;
    RepMask = 0xFFFF;
    auto tri = [](int a, int b, int c, s32 depth) {
        const int idx[3] = {a, b, c};
        Struc_Point pts[3];
        for (int k = 0; k < 3; k++) {
            if (PtrGlobe[idx[k]].X == kUnprojectable) return;
            pts[k] = {};
            pts[k].X = PtrGlobe[idx[k]].X;
            pts[k].Y = PtrGlobe[idx[k]].Y;
            pts[k].MapU = s_uv[idx[k]][0];
            pts[k].MapV = s_uv[idx[k]][1];
            pts[k].ZBuf = (u16)std::clamp<s64>(((s64)std::max(depth, 0) * Fill_ZBuffer_Factor) >> 16, 0, 0xFFFE);
            pts[k].W = 1;
        }
        const s64 area = (s64)(pts[1].X - pts[0].X) * (pts[2].Y - pts[0].Y) -
                         (s64)(pts[2].X - pts[0].X) * (pts[1].Y - pts[0].Y);
        if (area > 0) return;
        Fill_Saut_Normal[FILL_TEXTURE](3, pts, 0);
    };
    for (int r = 0; r < kRows - 1; r++)
        for (int c = 0; c < kCols - 1; c++) {
            const int i = r * kCols + c;
            const s32 depth = s_depth[i];
            tri(i, i + kCols, i + 1, depth);
            tri(i + kCols, i + kCols + 1, i + 1, depth);
        }
    QueueDrawnBox();
}

}  // namespace

bool HoloCaptureStep(char* path, int* countdown) {
    if (!path[0] || --*countdown > 0) return false;
    SavePNG(path, Log, ModeDesiredX, ModeDesiredY, PtrPal);
    path[0] = 0;
    memset(Log, 0, (size_t)TabOffLine[ScreenH() - 1] + (size_t)ScreenW());
    FlagHoloEnd = 1;
    return true;
}

int HoloCentreX() { return ScreenW() / 2; }
int HoloCentreY() { return ScreenH() <= 480 ? 220 : ScreenH() / 2 - 20; }

void HoloSetGlobeView() {
    SetPosCamera(0, 0, 0);
    SetAngleCamera(HoloAlpha, HoloBeta, HoloGamma);
    SetFollowCamera(ZoomPlanet);
    SetLightVector(HoloAlpha, HoloBeta);
}

void HoloPlacePoint(int alpha, int beta, int r, int* wx, int* wy, int* wz) {
    TYPE_MAT m;
    InitMatrixStdF(&m, alpha, beta, 0);
    LongRotatePointF(&m, 0, 0, r);
    *wx = X0, *wy = Y0, *wz = Z0;
    WorldRotateFloat(*wx, *wy, *wz);
}

void HoloTurnGlobe(u32 input, int dt) {
    dt = std::clamp(dt, 0, 100);
    if (input & kHoloLeft) HoloBeta += 2 * dt;
    if (input & kHoloRight) HoloBeta -= 2 * dt;
    if (input & kHoloUp) HoloAlpha -= 2 * dt;
    if (input & kHoloDown) HoloAlpha += 2 * dt;
    HoloAlpha &= 4095;
    HoloBeta &= 4095;
}

int HoloBobAngle(int rec, u32 now, bool selected) {
    if (rec < 0 || rec >= kHoloRecords) return 0xC00;
    const int angle = (int)((u32)DecalTimerRef[rec] + 2 * now) & 4095;
    if (selected) return angle;
    if (DecalTimerRef[rec] == 0xC00) return 0xC00;
    if (angle >= 0xBC1 && angle <= 0xC3F) {
        DecalTimerRef[rec] = 0xC00;
        return 0xC00;
    }
    return angle;
}

int RecupCoorJorvel(int* x, int* y, int* z) {
    const int e = NumCube + kHoloSceneRecord0;
    const bool real = e >= kHoloSceneRecord0 && e < kHoloRecords && (ArrowStatus(e) & kArrowRealPos);
    if (JorvelLinkArrow != -1) {
        *x = ArrowX(JorvelLinkArrow), *y = ArrowY(JorvelLinkArrow), *z = ArrowZ(JorvelLinkArrow);
    } else if (real && NbObjets > 0) {
        const T_OBJET& hero = ListObjet[0];
        *x = CurrentCubeX * 32768 + hero.Obj.X;
        *y = hero.Obj.Y;
        *z = CurrentCubeY * 32768 + hero.Obj.Z;
    } else {
        *x = ArrowX(e), *y = ArrowY(e), *z = ArrowZ(e);
    }
    return real ? 1 : 0;
}

void FindAngleIsland(int record) {
    int best = 32000;
    const int a0 = HoloAlpha, b0 = HoloBeta, g0 = HoloGamma;
    for (int alpha = 0; alpha < 4096; alpha += 64)
        for (int beta = 0; beta < 4096; beta += 64) {
            HoloAlpha = alpha, HoloBeta = beta, HoloGamma = 0;
            SetPosCamera(0, 0, 0);
            SetAngleCamera(alpha, beta, 0);
            SetFollowCamera(ZoomPlanet);
            int wx, wy, wz;
            HoloPlacePoint(ArrowAlpha(record), ArrowBeta(record), ArrowRadius(record), &wx, &wy, &wz);
            if (CameraZr - Z0 >= ZoomPlanet) continue;
            if (!LongProjectPoint3D(X0, Y0, Z0)) continue;
            const int d = Distance2D(Xp, Yp, HoloCentreX(), HoloCentreY());
            if (d < best) best = d, DestAlpha = alpha, DestBeta = beta;
        }
    HoloAlpha = a0, HoloBeta = b0, HoloGamma = g0;
    HoloSetGlobeView();
}

void ComputeObjectifPlanet(int record) {
    // The last HoloPlacePoint left the place in camera axes.
    if (!LongProjectPoint3D(X0, Y0, Z0)) return;
    const int d = Distance2D(Xp, Yp, HoloCentreX(), HoloCentreY());
    if (d < DistObjectif) {
        NextObjectif = record;
        XpNextObjectif = Xp, YpNextObjectif = Yp;
        DistObjectif = d;
    }
}

void DrawJorvelGlobe(T_HOLO_SORT* e) {
    ObjJorvel.X = e->X, ObjJorvel.Y = e->Y, ObjJorvel.Z = e->Z;
    ObjJorvel.Alpha = e->Alpha, ObjJorvel.Beta = e->Beta, ObjJorvel.Gamma = 0;
    ClipAboveMessage();
    if (ObjectDisplay(&ObjJorvel)) QueueDrawnBox();
}

void DrawArrowGlobe(T_HOLO_SORT* e) {
    const u8* body = e->Kind == 2 ? PtrLowArrowBody : PtrArrowBody;
    ClipAboveMessage();
    if (BodyDrawable(body) && BodyDisplay(e->X, e->Y, e->Z, e->Alpha, e->Beta, 0, body)) QueueDrawnBox();
    if (e->Kind == 2 && BodyDrawable(body)) {
        TYPE_MAT m;
        InitMatrixStdF(&m, e->Alpha, e->Beta, 0);
        LongRotatePointF(&m, 0, 0, BodyRead32(body, BODY_BOX + 20) + 10);
        T_HOLO_SORT hero = *e;
        hero.X += X0, hero.Y += Y0, hero.Z += Z0;
        DrawJorvelGlobe(&hero);
    }
}

void AffReticule() {
    const bool changed = NumObjectif != OldObjectif;
    if (changed) {
        MemoTimerRet = TimerRefHR;
        if (NumObjectif == -1) {
            SizeRet = 128;
            return;
        }
    } else {
        if (NumObjectif == -1) return;
        if (SizeRet <= 16 && !FlagMap && (TimerRefHR & 0xFF) < 100) return;
    }
    if (!(SizeRet <= 16 && !changed)) {
        const s32 t = (s32)(TimerRefHR - MemoTimerRet);
        SizeRet = t >= 400 ? 16 : 80 - 64 * std::max(t, 0) / 400;
    }
    const int x = XpObjectif, y = YpObjectif, s = SizeRet;
    MemoClip();
    SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
    AffUpperLeft(x - s, y - s);
    AffUpperRight(x + s, y - s);
    AffLowerLeft(x - s, y + s);
    AffLowerRight(x + s, y + s);
    RestoreClip();
}

void HoloInitDialWindow() {
    NormalWinDial();
    Dial_Y1 = std::max(ScreenH(), 480) - 3;
    Dial_Y0 = Dial_Y1 - 52;
    MaxLineDial = 1;
    DialMaxSize = Dial_X1 - Dial_X0 - 16;
    const int shade = FlagMessageShade;
    FlagMessageShade = 1;
    // A pending fade-in is the first frame's, once the globe or the plan is
    // drawn: the empty window must not fade in over a black screen.
    const s32 fade = FlagFade;
    FlagFade = 0;
    MemoClip();
    SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
    NewInitDialWindow();
    RestoreClip();
    FlagFade = fade;
    FlagMessageShade = shade;
}

void AffHoloMess() {
    if (NumObjectif != OldObjectif) {
        const int rec = (NumObjectif == -1 || NumObjectif == kHoloSelfSelected) ? Island : NumObjectif;
        const int mess = ArrowText(rec);
        if (mess != NumOldMess || DialStatHolo == -1) {
            NumOldMess = mess;
            if (!GetText(mess)) {
                DialStatHolo = 0;
                return;
            }
            InitDialText();
            // Back to the empty window, then the text centred on the screen.
            const int y0 = std::max(Dial_Y0, 0), y1 = std::min(Dial_Y1, ScreenH() - 1);
            if (y0 <= y1) {
                CopyBlock(Dial_X0, y0, Dial_X1, y1, Screen, Dial_X0, y0, Log);
                BoxStaticAdd(std::max(Dial_X0, 0), y0, std::min(Dial_X1, ScreenW() - 1), y1);
            }
            X_Dial = ScreenW() / 2 - SizeFont(reinterpret_cast<const char*>(PtText)) / 2;
            DialStatHolo = 1;
            return;
        }
    }
    if (DialStatHolo == 1) {
        DialStatHolo = NextDialCar();
        if (DialStatHolo != 1) DialStatHolo = 0;
    }
}

void InitHoloGlobe(int planet) {
    Planet = planet;
    Switch_ZBuffer();
    HoloScratchReset();
    u32 size = 0;
    PtrArrowBody = HoloLoadEntry(10, &size);
    if (!PtrArrowBody) HoloFail();
    ObjectBodyFromLE(PtrArrowBody, size);
    PtrLowArrowBody = HoloLoadEntry(11, &size);
    if (!PtrLowArrowBody) HoloFail();
    ObjectBodyFromLE(PtrLowArrowBody, size);
    if (BodyDrawable(PtrArrowBody)) ScaleRotBody3D(PtrArrowBody, 8, 1024);
    if (BodyDrawable(PtrLowArrowBody)) ScaleRotBody3D(PtrLowArrowBody, 8, 1024);
    HoloCopyHero(64, 1024);

    ObjJorvel = {};
    ObjJorvel.Body = ObjJorvel.NextBody = ObjJorvel.Anim = -1;
    ObjJorvel.Texture = ObjJorvel.NextTexture = -1;
    ObjJorvel.Status = OBJ_STATUS_FORCE;
    ObjectInitAnim(&ObjJorvel, 0);

    const u8* uv = HoloLoadEntry(0, &size);
    if (uv && size < (u32)(kRows * kCols * 4)) HoloDamaged();
    if (!uv) HoloFail();
    for (int i = 0; i < kRows * kCols; i++) {
        s_uv[i][0] = (u16)(uv[4 * i] | uv[4 * i + 1] << 8);
        s_uv[i][1] = (u16)(uv[4 * i + 2] | uv[4 * i + 3] << 8);
    }
    const u8* alt = HoloLoadEntry(1 + 2 * planet, &size);
    if (alt && size < 17u * 32u) HoloDamaged();
    if (!alt) HoloFail();
    HoloBuildGlobeMesh(alt);
    s_texturePage = HoloLoadEntry(2 + 2 * planet, &size);
    if (!s_texturePage) HoloFail();
    if (size < 65536) s_texturePage = nullptr;   // the filler reads a whole page

    SetProjection(HoloCentreX(), HoloCentreY(), 128, 1024, 1024);
    HoloSetGlobeView();

    NumObjectif = -1;
    OldObjectif = -2;
    for (int rec = kHoloSceneRecord0; rec < kHoloRecords; rec++)
        if (ArrowStatus(rec) & kArrowShown) {
            const int link = ArrowLink(rec);
            if (link < kHoloArrows) SetArrowStatus(link, ArrowStatus(link) | kArrowShown);
        }
    ZoomPlanet = 3000;
    NumOldMess = -1;
    JorvelLinkArrow = (Island >= 0 && Island < 12 && (ArrowStatus(Island) & kArrowShown)) ? Island : -1;
    ZoomPlanetDest = planet == 3 ? 12000 : 8000;

    ClearWholeZBuffer();
    ClearAndPresent();
    CopyBlock(0, 0, ScreenW() - 1, ScreenH() - 1, Log, 0, 0, Screen);
    HoloInitDialWindow();
}

namespace {

void ClearArrowBits() {
    for (int rec = 0; rec < kHoloArrows; rec++) SetArrowStatus(rec, ArrowStatus(rec) & ~kArrowShown);
}

// One pass of the globe, until the holomap ends or a plan was left for the globe.
void GlobePass() {
    InitHoloGlobe(Planet);
    for (int& d : DecalTimerRef) d = 0xC00;
    HoloMode = 0;
    HoloGamma = 0;
    FindAngleIsland(Island);
    HoloAlpha = DestAlpha, HoloBeta = DestBeta;
    u32 passStart = TimerRefHR, last = TimerRefHR, zoomStart = 0;
    int zoomAlpha = 0, zoomBeta = 0;
    u32 heldMask = 0x2F0;   // the keys that opened the holomap, until released
    while (!FlagHoloEnd) {
        ManageTime();
        MyGetInput();
        ClearZRows();
        if (MyKey == kEscapeKey || (Input & 0xC00)) {
            FlagHoloEnd = 1;
            break;
        }
        // Once a script's keys are spent nobody turns the globe any more: it
        // closes as the other screens do, unless its picture is still to come.
        if (Console_SkipModals() && !s_holo_capture_path[0]) {
            FlagHoloEnd = 1;
            break;
        }
        const int dt = (int)std::clamp<s64>((s64)TimerRefHR - (s64)last, 0, 100);
        last = TimerRefHR;
        if (heldMask && !(Input & heldMask)) heldMask = 0;
        if (!heldMask && !FlagMap) {
            HoloTurnGlobe(Input, dt);
            if (Input == 0x80 || Input == 0x200) {
                if (NumObjectif == kHoloSelfSelected || NumObjectif == -1 || NumObjectif == Island) {
                    ZoomedIsland = Island;
                    FlagMap = 1;
                    FindAngleIsland(Island);
                    zoomStart = TimerRefHR;
                    zoomAlpha = HoloAlpha, zoomBeta = HoloBeta;
                } else if (!IsSamplePlaying(11)) {
                    HQ_MixSample(11, 4096, 0, 1, 64, 127);
                }
            }
        }
        ObjectSetInterDep(&ObjJorvel);

        if (FlagMap) {
            const s32 t = (s32)(TimerRefHR - zoomStart);
            // The short way round to the destination angles.
            auto toward = [&](int from, int to) {
                int d = ((to - from) & 4095);
                if (d > 2048) d -= 4096;
                return t >= 500 ? to : (from + d * std::max(t, 0) / 500) & 4095;
            };
            HoloAlpha = toward(zoomAlpha, DestAlpha);
            HoloBeta = toward(zoomBeta, DestBeta);
            if (t >= 500) {
                ClearArrowBits();
                Switch_Normal();
                HoloPlan(ZoomedIsland);
                if (FlagHoloEnd) return;
                HoloMode = 0;
                InitHoloGlobe(Planet);
                FlagMap = 0;
                heldMask = 0x2F0 | kHoloDirections;
                // The rebuilt globe starts close again: it zooms out anew
                // rather than showing one close frame and jumping to its
                // distance.
                passStart = last = TimerRefHR;
                continue;
            }
        }

        HoloSetGlobeView();
        const u32 now = TimerRefHR;

        CollectPlaces(false, now);
        DrawSortList();
        ClipAboveMessage();
        DrawGlobe();

        if (HoloCaptureStep(s_holo_capture_path, &s_holo_capture_countdown)) break;

        NumObjectif = NextObjectif;
        XpObjectif = XpNextObjectif, YpObjectif = YpNextObjectif;
        NextObjectif = -1;
        DistObjectif = 100;
        // A newly selected arrow starts bobbing from its rest phase.
        if (NumObjectif != OldObjectif && NumObjectif >= 0 && NumObjectif < kHoloRecords &&
            DecalTimerRef[NumObjectif] == 0xC00)
            DecalTimerRef[NumObjectif] = (int)(0xC00 - 2 * now);
        if (ZoomPlanet == ZoomPlanetDest) AffReticule();

        CollectPlaces(true, now);
        DrawSortList();

        SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
        AffHoloMess();
        if (Input_CodeDown(kScreenshotKey)) HoloScreenshot();

        // Present, then put the background back under everything that moves
        // (the zooming globe, the arrows, the hero, the reticule), so that the
        // next frame draws them afresh and leaves no copy behind. A pending
        // fade-in runs in between: each of its steps presents the work
        // screen again, which must still hold this frame's globe.
        BoxBlit();
        if (FlagFade) {
            SaveTimer();
            FadeToPal(PtrPal);
            RestoreTimer();
            FlagFade = 0;
        }
        BoxCleanMoving();
        OldObjectif = NumObjectif;
        if (ZoomPlanet < ZoomPlanetDest) {
            const s32 t = (s32)(TimerRefHR - passStart);
            ZoomPlanet = t <= 0 ? 3000 : t >= 500 ? ZoomPlanetDest : 3000 + (ZoomPlanetDest - 3000) * t / 500;
        }
    }
    ClearArrowBits();
    Switch_Normal();
}

}  // namespace

void HoloMap() {
    if (s_verbose) fprintf(stderr, "[control] modal: HoloMap -- holomap globe\n");
    if (s_holo_capture_path[0] || s_holoplan_capture_path[0]) {
        StopSpeak();
        GetInput(0xF80);
        MyKey = 0;
        WaitNoKey = 1;
        // Opened before any scene frame was drawn: the bodies' textures are
        // the scene's object page, as a frame would have left them.
        if (BufferTexture) ObjPtrMap = PtrMap = BufferTexture;
    }
    const bool heroProto = NbObjets > 0 && (Comportement == 4 || Comportement == 8) && ListObjet[0].GenAnim == 1;
    const int window[4] = {ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax};
    const int clip[4] = {ClipXMin, ClipYMin, ClipXMax, ClipYMax};
    SetClipWindow(0, 0, ScreenW() - 1, ScreenH() - 1);
    const s32 vue[7] = {VueOffsetX, VueOffsetY, VueOffsetZ, AlphaCam, BetaCam, GammaCam, VueDistance};
    const int light[2] = {AlphaLight, BetaLight};

    MinDegrade = 0xC0;
    MaxDegrade = 0xCC;
    NormalWinDial();
    InitDial(2);

    HoloNoteHero();
    const ObjDataHookFn bodyHook = TransFctBody, animHook = TransFctAnim;
    TransFctBody = HoloGivePtrBody;
    TransFctAnim = HoloGivePtrAnim;
    FlagHoloEnd = FlagMap = 0;
    // With no one to look at it the map closes at once; an armed capture still gets its picture.
    if (Console_SkipModals() && !s_holo_capture_path[0] && !s_holoplan_capture_path[0]) FlagHoloEnd = 1;
    FadeToBlackAndSamples(PtrPal);
    HQ_StopSample();
    RestartRainSample = 1;
    FlagFade = 1;
    BoxReset();
    SizeRet = 128;
    MemoTimerRet = TimerRefHR;

    if (HoloMode == 1) HoloPlan(Island);
    if (s_holoplan_capture_path[0]) {
        // The plan ended without its picture (an island with no plan): the
        // request goes, and with no one to look at the globe it closes too.
        s_holoplan_capture_path[0] = 0;
        if (Console_SkipModals() && !s_holo_capture_path[0]) FlagHoloEnd = 1;
    }
    while (!FlagHoloEnd) GlobePass();

    NormalWinDial();
    InitDial(Island + 3);
    TransFctBody = bodyHook;
    TransFctAnim = animHook;
    FadeToBlack(PtrPal);
    FlagFade = 1;
    VueOffsetX = vue[0], VueOffsetY = vue[1], VueOffsetZ = vue[2];
    AlphaCam = vue[3], BetaCam = vue[4], GammaCam = vue[5], VueDistance = vue[6];
    AlphaLight = light[0], BetaLight = light[1];
    if (PtrInit3DView) PtrInit3DView();
    if (CubeMode == 0) {
        CameraCenter(0);
        if (NumCube >= 0 && PtrInitGrille) PtrInitGrille(NumCube);
    }
    FirstTime = 1;
    SetClipWindow(window[0], window[1], window[2], window[3]);
    SetClip(clip[0], clip[1], clip[2], clip[3]);
    GetInput(0xC00);
    WaitNoKey = 1;
    MyKey = 0;
    if (heroProto) {
        // The proto-pack's flight resumes where it was cut: the animation is
        // started afresh (it is already the current one) and the lift is
        // forced for half a second of game time from now.
        ListObjet[0].GenAnim = 255;
        InitAnim(1, 0, 0);
        ObjectSetFrame(&ListObjet[0].Obj, 5);
        RestoreTimer();
        TimerProto = TimerRefHR + 500;
        SaveTimer();
    }
}
