#pragma once
// State and steps of the holomap globe and plan, shared by their two files
// and reached by the tests. Main thread only.
#include "platform/types.h"
#include "render/obj3d.h"

// ---- Location records (TabArrow, 32 bytes each) ---------------------------------
constexpr int kHoloArrows = 50;          // map arrows 0..49, islands 0..11
constexpr int kHoloSceneRecord0 = 50;    // record of scene n: 50 + n
constexpr int kHoloRecords = 305;
constexpr int kHoloSelfSelected = 1000;  // the selection is the hero himself
constexpr u8 kArrowShown = 0x01;         // shown / visited
constexpr u8 kArrowRealPos = 0x04;       // the hero's marker uses his real position

s32 ArrowX(int rec);
s32 ArrowY(int rec);
s32 ArrowZ(int rec);
s32 ArrowAlpha(int rec);
s32 ArrowBeta(int rec);
s32 ArrowRadius(int rec);
s32 ArrowText(int rec);
u8 ArrowStatus(int rec);
void SetArrowStatus(int rec, u8 status);
u8 ArrowPlanet(int rec);
u8 ArrowLink(int rec);

// Action bits read by the holomap.
constexpr u32 kHoloUp = 0x1, kHoloDown = 0x2, kHoloLeft = 0x4, kHoloRight = 0x8, kHoloDirections = 0xF;

// One entry of the holomap's own sort list.
struct T_HOLO_SORT {
    s32 Depth;               // first: z_sort32 compares it
    s32 X, Y, Z;
    s32 Alpha, Beta;
    s32 Kind;                // 0 hero, 1 arrow, 2 low arrow (carries the hero), 3 buggy, 4 second vehicle
    s32 Num;                 // record
};
constexpr int kHoloSortMax = 306;
int z_sort32(const void* a, const void* b);

// ---- State --------------------------------------------------------------------
extern int JorvelLinkArrow;
extern int NumObjectif, OldObjectif, NextObjectif;
extern int XpObjectif, YpObjectif, XpNextObjectif, YpNextObjectif, DistObjectif;
extern int HoloAlpha, HoloBeta, HoloGamma, DestAlpha, DestBeta;
extern int ZoomPlanet, ZoomPlanetDest;
extern int DecalTimerRef[kHoloRecords];
extern int SizeRet;
extern u32 MemoTimerRet;
extern int NumOldMess, DialStatHolo;
extern int FlagHoloEnd, FlagMap, ZoomedIsland;
extern T_OBJ_3D ObjJorvel;
extern const int ArrowFactorScale[12];
extern const int BodyFactorScale[12];

// The holomap's data, taken from the spare screen.
extern u8* BufBodyTempo;
extern u8* BufAnimTempo;
extern u8* PtHoloMalloc;
extern u8* PtrArrowBody;     // entry 10
extern u8* PtrLowArrowBody;  // entry 11
extern u8* PtrBuggyBody;     // entry 13 (plan)
extern u8* PtrDynoBody;      // entry 14 (plan)

// ---- Globe ----------------------------------------------------------------------
void InitHoloGlobe(int planet);
void FindAngleIsland(int record);
void ComputeObjectifPlanet(int record);
int RecupCoorJorvel(int* x, int* y, int* z);
void DrawJorvelGlobe(T_HOLO_SORT* entry);
void DrawArrowGlobe(T_HOLO_SORT* entry);
void AffReticule();
void AffHoloMess();
void HoloInitDialWindow();
void AffUpperLeft(int x, int y);
void AffLowerLeft(int x, int y);
void AffUpperRight(int x, int y);
void AffLowerRight(int x, int y);

// The globe's mesh: 17 rows of 33 points (world units around the globe's
// centre), built from an altitude map of 17 rows of 32 bytes.
constexpr int kHoloGlobeRows = 17, kHoloGlobeCols = 33;
void HoloBuildGlobeMesh(const u8* altitudes);
void HoloGlobePoint(int row, int col, s32* x, s32* y, s32* z);

// Globe centre on the screen (x, y).
int HoloCentreX();
int HoloCentreY();
// Sets the globe's view: camera at the centre looking from ZoomPlanet away
// along the view angles, light along the view.
void HoloSetGlobeView();
// A place on the globe: (0, 0, r) turned by alpha and beta gives its world
// point (returned), then the view turns it into camera axes (X0, Y0, Z0).
void HoloPlacePoint(int alpha, int beta, int r, int* wx, int* wy, int* wz);
// Turns the globe by the held directions of input over dt ms (0..100).
void HoloTurnGlobe(u32 input, int dt);
// Bobbing angle of a record's arrow at time now (phase rules of the globe).
int HoloBobAngle(int rec, u32 now, bool selected);

// ---- Plan -------------------------------------------------------------------------
void InitHoloPlan();
// The first selection of the plan of ZoomedIsland (NumObjectif, JorvelLinkArrow).
void HoloPlanFirstSelection();
// Moves the selection by the held directions of input; true when it moved.
bool HoloPlanMove(u32 input);
// Projects a point of the plan; false when it cannot be projected.
bool HoloPlanProject(int x, int y, int z, int* xp, int* yp);
void DrawJorvelPlan(T_HOLO_SORT* entry);
// Resources of the plan chosen for an island (picture entry; view = + 1).
int HoloPlanPictureEntry(int island);
// Where the buggy stands on the island's plan and its heading; false when the
// plan does not show it (other island, not owned, ridden, or left outside
// the island's scenes).
bool HoloPlanBuggy(int island, s32* x, s32* y, s32* z, s32* beta);
// Where the second vehicle waits on the island's plan (game variable 94 picks
// the place); false when it waits on another island or nowhere.
bool HoloPlanDyno(int island, s32* x, s32* y, s32* z);
// The rectangle the plan's picture fills ms milliseconds into the zoom from
// the globe: a 17 x 17 square in its middle at 0, the whole picture (at
// x0, y0) from 1000 on.
void HoloPlanZoomRect(s32 ms, int x0, int y0, int* l, int* t, int* r, int* b);

// The scratch memory: reset, then one archive entry after the other; null
// when the entry is missing or does not fit (the caller ends the run).
void HoloScratchReset();
u8* HoloLoadEntry(int entry, u32* size);
// Copies the hero's current body and animation into the scratch copies,
// scaled by scale / 256 and turned by angle (about the x axis, as bodies turn).
// Notes the hero's current body and animation in the caches (their sizes
// size the scratch copies).
void HoloNoteHero();
void HoloCopyHero(int scale, int angle);
// Hooks of the object engine while the holomap runs.
u8* HoloGivePtrBody(int n);
u8* HoloGivePtrAnim(int n);
const char* HoloArchivePath();
// The screenshot key: the work screen saved as the next "ZRN%05d.PCX", with game time frozen.
void HoloScreenshot();
// A capture asked by the console: after countdown passes the work screen is
// written to path and the screen ends; true when the pass must end.
bool HoloCaptureStep(char* path, int* countdown);
