#pragma once
// The game: the live content of the current scene (actors, extras, zones,
// track points, script patches), the game-wide state around it, the world
// hooks that switch between interior and exterior code, and the scene and
// actor loading, with the loop, saves and scripts in headers of their own
// (loop.h, savefile.h, savenames.h, life.h, found_object.h). Main thread only.
//
// Offers the game's state and loop to world/, ui/, devtools/ and app/. May use
// platform/, data/, render/, media/ and world/'s public headers, never ui/,
// devtools/ or app/: what it needs of them (the text banks, the dialogue, the
// screens and menus it opens, the automation and the console's switches, the
// frame trace, the scene's render size) it asks through the hook tables at the
// end of this header, which those folders set: g_gameTextHooks,
// g_gameDialogueHooks, g_gameScreenHooks, g_gameMenuHooks, g_gameRunHooks,
// g_gameSwitchHooks, g_gameFrameTraceHooks and g_sceneRenderSizeHook. Audio
// and video read the game's variables through g_mediaGameHooks, and the input
// poll whether the hero is outside through g_inputLinks, which this folder sets.
//
// Everything here is plain static storage: a scene change overwrites the
// tables in place. Pointers inside the records point into three long-lived
// buffers: the raw scene file PtrScene, the actor descriptions BufferFile3D
// and the resource caches.
#include <array>
#include "platform/types.h"
#include "render/mover.h"   // T_BOUND_ANGLE_MOVE
#include "render/obj3d.h"   // T_OBJ_3D

struct T_SORT;              // a display-list entry of the world's frame
struct T_HQR_HEADER;

// ---- Capacities ---------------------------------------------------------------
constexpr int kMaxObjets = 100;      // ListObjet; slot 0 the hero, 1 the penguin
constexpr int kMaxExtras = 50;       // ListExtra
constexpr int kMaxZones = 255;       // SceneZones
constexpr int kMaxBrickTracks = 255; // SceneTracks
constexpr int kMaxPatches = 500;     // ScenePatches
constexpr int kNbVarGame = 256;
constexpr int kNbVarCube = 80;
constexpr int kNbComportements = 14;
constexpr int kNbInvObjs = 40;
constexpr int kNbArrows = 305;
constexpr u32 kValidePosSize = 50000;

constexpr s16 OBJECT_SPRITE_EXTRA = -32765;   // 0x8003: an extra drawn with a 3D body

// ---- One actor ------------------------------------------------------------------
struct T_OBJET {
    u8 GenBody;            // generic body asked for; 255 = none
    s8 FloorCode;          // code of the brick or ground under the actor
    s16 SpriteFrame;       // sprite animation rate / rail code / hit-sphere half-size
    u16 GenAnim;           // generic animation being played
    s16 NextGenAnim;       // animation to return to after a one-shot one
    s32 OldX, OldY, OldZ;  // position before the current movement step
    s32 Info0, Info1, Info2, Info3;  // parameters of the movement mode
    s32 Anim3DS;           // 3DS sprite animation; or a pending X, Y, Z triple
    s32 Anim3DSFirst;
    s32 Anim3DSLast;
    u8 HitBy;              // actor that last hit this one; 255 none
    u8 HitForce;           // strength of the blows it deals
    s16 Life;
    u16 OptionFlags;       // bonus kinds it gives
    u8* PtrAnimAction;     // action list of the current animation, or null
    s16 Sprite;            // sprite number of a sprite actor
    s16 OffsetLabelTrack;  // track offset of the last label passed
    T_OBJ_3D Obj;          // what is displayed
    u8* PtrFile3D;         // the description in BufferFile3D; a sprite actor: start time of its animation
    s32 File3D;            // index of that description
    s16 NbBonus;
    u8 Armure;             // blows weaker than this do no harm
    u8 DialColor;          // dialogue colours DialColor * 16 .. + 12
    s16 XMin, XMax, YMin, YMax, ZMin, ZMax;  // collision box around Obj's position
    s32 OldBeta;
    T_BOUND_ANGLE_MOVE BoundAngle;
    u8* PtrTrack;          // track program inside PtrScene
    s16 OffsetTrack;       // -1 = no track running
    s16 SRot;              // turning speed
    u8* PtrLife;           // life program inside PtrScene
    s16 OffsetLife;        // -1 = the life has ended
    s16 SpeakGenAnim;
    s16 CarryBy;           // -1 none; an actor; 0x400 + an exterior decor
    u8 Move;               // movement mode 0..13
    s8 ObjCol;             // actor collided with this step; -1 none
    s16 ZoneSce;           // scenario zone the actor is in; -1 none
    s16 LabelTrack;        // last track label passed; -1 none
    s16 MemoLabelTrack;
    s16 OffsetLifeMemo;
    u32 Flags;             // OBJ_* static flags from the scene
    u32 WorkFlags;         // WF_* run-time flags
    s16 DoorWidth;
    u8 FlagAnim;           // animation mode 0..4 of the current animation
    u8 CodeJeu;            // game code of the ground under the actor
    u8 CacheFunc, CacheType;
    s16 CacheValue;
    s64 CarryDist;         // distance to the carrier; a wagon's rail zone
    s32 SampleHandle;      // looping positional sample; 0 none
    u8 SampleVolume;
};

// Static actor flags (Flags).
enum : u32 {
    OBJ_COL_OBJ = 0x1,
    OBJ_COL_BRICK = 0x2,
    OBJ_CHECK_ZONE = 0x4,
    OBJ_SPRITE_CLIP = 0x8,
    OBJ_PUSHABLE = 0x10,
    OBJ_NO_CORNER_HERO = 0x20,
    OBJ_CHECK_CODE_JEU = 0x40,
    OBJ_NO_CORNER = 0x80,
    OBJ_NO_COL = 0x200,
    OBJ_SPRITE = 0x400,
    OBJ_FALLABLE = 0x800,
    OBJ_NO_SHADOW = 0x1000,
    OBJ_BACKGROUND = 0x2000,
    OBJ_CARRIER = 0x4000,
    OBJ_MINI_ZV = 0x8000,
    OBJ_NO_CHECKPOINT = 0x10000,
    OBJ_NO_HIT = 0x20000,
    OBJ_ANIM_3DS = 0x40000,
    OBJ_DRAW_OFFSCREEN = 0x80000,
    OBJ_BELOW_ZERO = 0x100000,
    OBJ_DEEP_WATER = 0x200000,
};
constexpr u32 kHeroFlags = 0x847;

// Run-time actor flags (WorkFlags).
enum : u32 {
    WF_HIT = 0x2,
    WF_ANIM_END = 0x4,
    WF_NEW_FRAME = 0x8,
    WF_WAS_DRAWN = 0x10,
    WF_DEAD = 0x20,
    WF_DOOR_MOVING = 0x40,
    WF_FRAME_TURNS = 0x80,
    WF_FALLING = 0x100,
    WF_HIT_SPHERE = 0x200,
    WF_NOT_HIT = 0x400,
    WF_SHADOW_WITH = 0x800,
    WF_CLIMB = 0x1000,
    WF_SKATING = 0x2000,
    WF_DEFLECT = 0x4000,
    WF_JUMP_A = 0x8000,
    WF_JUMP_B = 0x10000,
    WF_SPHERE_STRUCK = 0x20000,
    WF_NO_TURN_ON_HIT = 0x40000,
    WF_PROTOPACK = 0x80000,
    WF_ESCALATOR = 0x100000,
    WF_VEHICLE = 0x200000,
    WF_HOLDS_EXTRA = 0x400000,
};
constexpr u32 kAnimStartClearMask = 0x3C606;   // cleared by starting an animation

// ---- One extra (projectile, bonus, magic ball, spell effect) ----------------------
struct T_EXTRA {
    s32 X, Y, Z;
    s32 OrgX, OrgY, OrgZ;  // position at launch
    s32 Info;
    u8* PtrBody;           // body of a 3D-body extra; a dust puff's duration
    s16 Sprite;            // -1 = the slot is free
    s16 Vx, Vy, Vz;
    u32 Flags;
    u32 TimerStart;
    s16 BodyNum;
    s16 ExtraAngle;
    s16 TimeOut;
    s16 Quantity;
    u8 Weight;
    u8 HitForce;
    u8 Owner;
    u8 MemoHitForce;
    u32 ImpactKind;
    s32 Rotation;
};

// ---- One zone: the 60-byte record of the scene file, unchanged in memory ----------
struct T_ZONE {
    s32 XMin, YMin, ZMin;
    s32 XMax, YMax, ZMax;
    s32 Info0, Info1, Info2, Info3, Info4, Info5, Info6;
    u32 Flags;             // ZONE_*
    u16 Type;              // ZONE_TYPE_*
    s16 Num;
};
static_assert(sizeof(T_ZONE) == 60);

enum : u32 { ZONE_INIT_ON = 0x1, ZONE_ON = 0x2, ZONE_ACTIVE = 0x4, ZONE_FORCED = 0x8 };
enum : u16 {
    ZONE_TYPE_CUBE = 0,
    ZONE_TYPE_CAMERA = 1,
    ZONE_TYPE_SCENARIC = 2,
    ZONE_TYPE_GRID = 3,
    ZONE_TYPE_GIVER = 4,
    ZONE_TYPE_MESSAGE = 5,
    ZONE_TYPE_LADDER = 6,
    ZONE_TYPE_ESCALATOR = 7,
    ZONE_TYPE_HIT = 8,
    ZONE_TYPE_RAIL = 9,
};
// The zone listing's names of the ten types; null past the last.
const char* ZoneTypeName(u16 type);

// A point of the scene for track scripts and movement modes 9 and 10.
struct T_TRACK_POINT {
    s32 X, Y, Z;
};
static_assert(sizeof(T_TRACK_POINT) == 12);

// Bytes of PtrScene that the scripts rewrite: sizes 1, 2, 4 are numbers,
// any other size a raw range.
struct T_PATCH {
    s16 Size;
    s16 Offset;
};
static_assert(sizeof(T_PATCH) == 4);

// ---- The scene's tables ---------------------------------------------------------
extern T_OBJET ListObjet[kMaxObjets];
extern s32 NbObjets;                  // live slots 0..NbObjets-1, hero included
extern T_EXTRA ListExtra[kMaxExtras];
extern T_ZONE SceneZones[kMaxZones];
extern T_ZONE* ListZone;
extern s32 NbZones;
extern T_TRACK_POINT SceneTracks[kMaxBrickTracks];
extern T_TRACK_POINT* ListBrickTrack;
extern s32 NbBrickTrack;
extern T_PATCH ScenePatches[kMaxPatches];
extern T_PATCH* ListPatches;
extern s32 NbPatches;

// Long-lived buffers made at start-up: the raw scene file (its scripts run in
// place) and the actor descriptions (entry 44 of "ress.hqr").
extern u8* PtrScene;
extern u8* BufferFile3D;
extern u64 PtrSceneMem, BufferFile3DMem;   // their capacities (entry + 512)
extern u32 SizeOfBufferFile3D;             // bytes of the loaded descriptions

// Puts an actor record in its empty state: zero with the empty markers.
void ClearObjet(T_OBJET* obj);
// Frees every extra (Sprite -1, BodyNum -1, Quantity 1).
void ClearExtras();
// World position of actor num; false when there is no such actor.
bool GetObjetPosition(int num, int* x, int* y, int* z);

// ---- Scene identity and settings ---------------------------------------------------
extern s32 NumCube;                   // -1 before the first scene
extern s32 DemoSlide;                 // a demo runs
extern u32 PersoFlashTimer;           // the hero blinks since this time; 0 none
extern s32 NewCube;                   // requested scene; -1 none
extern s32 Island, Planet, CurrentCubeX, CurrentCubeY;
extern s32 ShadowLevel, ModeLabyrinthe;
extern s32 CubeMode;                  // 0 interior, 1 exterior
extern s32 LastCubeMode;
extern int AlphaLight, BetaLight;     // light angles (kept with the 3D maths)
extern s16 SampleAmbiance[4], SampleRepeat[4], SampleRnd[4], SampleFreq[4], SampleVol[4];
extern s32 SecondMin, SecondEcart;
extern s32 CubeJingle;                // 255 = no music
extern s32 CubeStartX, CubeStartY, CubeStartZ;
extern u32 Checksum;
extern s32 PhantomIsland, PhantomX, PhantomY;   // scene 94's island and map position

// ---- Scene change request ---------------------------------------------------------
extern s32 FlagChgCube;               // 0/2 default start, 1 NewPos, 3 keep SceneStart
extern s32 NewPosX, NewPosY, NewPosZ;
extern s32 FlagReajustPosJorvel;
extern s32 FlagLoadGame;
extern s32 FlagReinit;
extern s32 MemoMove;
extern s16 MemoAnim;
extern u8 MemoFlagAnim;
extern s32 MemoFrame;
extern u8 SaveComportement;

// ---- Hero and player state ---------------------------------------------------------
// A behaviour: the hero's description for it and the archive number of its
// generic animation 0.
struct T_COMPORTEMENT {
    u8* PtrFile3D;
    s32 File3D;
    s32 Anim;
    s32 Spare[2];
};
static_assert(sizeof(T_COMPORTEMENT) == 24);

// An inventory item as far as the game reads it.
struct T_INV_OBJ {
    s32 Info0, Info1;
    s32 Value0, Value1;    // kept with the game
    s16 Holding;           // holding state
    s16 Spare0;
    s32 Spare1;
};
static_assert(sizeof(T_INV_OBJ) == 24);

// A holomap location as far as the game reads it.
struct T_ARROW {
    u8 Data[24];
    s32 Text;              // island name's text number
    u8 Spare;
    u8 Status;             // bit 2 of entry n + 50: scene n entered over an edge
    u8 Planet;
    u8 Spare2;
};
static_assert(sizeof(T_ARROW) == 32);

extern T_COMPORTEMENT ListComportement[kNbComportements];
extern u8 Comportement;
extern T_COMPORTEMENT* PtrComportement;
extern u8 SaveComportementHero, SaveBodyHero;
extern u8 Weapon;
extern s32 NbGoldPieces, NbZlitosPieces;
extern u8 MagicLevel, MagicPoint;
// MagicLevel as a row of the five-row magic tables; -1, with a log line, for a
// level the tables lack (a script may set any level).
s32 MagicTableLevel();
extern u8 NbLittleKeys;
extern s16 NbCloverBox;
extern u8 NumObjFollow;
extern s32 SceneStartX, SceneStartY, SceneStartZ;
extern s32 StartXCube, StartYCube, StartZCube;
extern T_INV_OBJ TabInv[kNbInvObjs];
// What a new game's inventory starts from: per item its grid slot (Info0),
// model angle (Info1), gauge (Value0), display flags (Value1: 2 count,
// 4 gauge, 0x10 greyed), variant (Holding) and six picture numbers (bytes 18..23).
extern const std::array<T_INV_OBJ, kNbInvObjs> InitTabInv;
extern T_ARROW TabArrow[kNbArrows];
extern s32 LastMyFire, LastMyJoy, LastInput, LastJoyFlag;
extern u8 Bulle;
extern u8 ActionNormal;
extern s32 InventoryAction, InvSelect;
extern s32 MagicBall;
extern u8 MagicBallType, MagicBallCount;
extern s32 MagicBallFlags;
extern u8 FlagClimbing;
extern s32 StartYFalling;
extern T_ZONE* PtrZoneClimb;
extern u8 CameraZone;
extern s32 ExtraConque;
extern u8 PingouinActif;
extern u8 NumBuggy;
extern u8 ListArdoise[5], CurrentArdoise, NbArdoise;

extern s32 FirstLoop;                 // 1 during the first frame after a scene change

// ---- Actor set-up: bodies, animations and sprites ------------------------------------
// Resource caches and box tables made at start-up.
extern T_HQR_HEADER* HQR_Anims;
extern T_HQR_HEADER* HQR_Bodys;
extern u8 *PtrZvExtra, *PtrZvExtraRaw, *PtrZvAnim3DS;   // 16-byte box records by sprite
extern u32 SizeOfZvExtra, SizeOfZvExtraRaw, SizeOfZvAnim3DS;
extern u8* ListAnim3DS;                                 // 8-byte records
extern u32 SizeOfListAnim3DS;
// Result of the last search: the action list found (or null) and the body
// record's box (M_XMin = -32000: the record had none).
extern u8* SearchPtrAnimAction;
extern s16 M_XMin, M_YMin, M_ZMin, M_XMax, M_YMax, M_ZMax;

// Reads the actor descriptions (entry 44 of "ress.hqr"), binds the behaviours
// to them, installs the object engine's body and animation translators, reads
// the sprite box tables and makes the body and animation caches. A missing
// entry ends the run through TheEndCheckFile.
void LoadActorResources();
// Index of the last entry of an archive from its first offset (offset / 4 - 2);
// false when that is negative, which only damaged data gives.
bool Boot_LastEntryIndex(u32 firstOffset, s32* index);
// A cache over the game-data archive name (at least one entry); fixup may be
// null. An archive that cannot be opened ends the run.
T_HQR_HEADER* MakeCache(const char* name, u32 capacity, u32 maxEntries, void (*fixup)(void* data, u32 size));
// Start-up: actor descriptions, object textures, sprite and model caches, flows, darts, rain.
void Boot_LoadEngineData();
extern T_HQR_HEADER *HQRPtrSpriteRaw, *HQRPtrAnim3DS, *HQR_ObjFix;
extern u8* BufferTexture;          // the object texture page (ress.hqr entry 6)
constexpr u32 kObjectPageBytes = 65536 + 512;   // the page and the room a packed entry expands in
// Reads ress.hqr entry 6 into the engine's own object page and points
// BufferTexture at it; a page that cannot be read ends the run.
void LoadObjectTexturePage(const char* ress);
extern char DefSysText[4][256];    // the behaviour names
// Description `index` of BufferFile3D, or null when it is not there.
u8* File3DEntry(s32 index);
s32 SearchBody(s32 genBody, s32 n);
s32 SearchAnim(s32 genAnim);
// The same in actor n's own description.
s32 SearchAnimObj(s32 genAnim, s32 n);
void InitBody(s32 genBody, s32 n);
// The hero's body and animation set up afresh, then placed at (x, y, z) facing beta.
void RebuildHeroAt(s32 x, s32 y, s32 z, s32 beta);
s32 InitAnim(s32 genAnim, s32 mode, s32 n);   // 1 runs, 0 refused
// A one-shot animation ended: actor n goes back to its NextGenAnim, refused by nothing.
void ResumeNextAnim(s32 n);
void InitSprite(s32 sprite, s32 n);
void StartInitObj(s32 n);
u8* GivePtrBody(int n);
u8* GivePtrAnim(int n);
// Runs the action list of the actor's current animation (n: its slot).
void GereAnimAction(T_OBJET* obj, s32 n);

// ---- Game start, scene change and the game loop -------------------------------------
enum : int { LOOP_TO_MENU = 0, LOOP_GAME_END = 1, LOOP_GAME_OVER = 2 };
extern s32 FlagTheEnd;                // -1; a script sets 0 (back to the menu) or 1 (the end)
// A new game (any mode but -1): fresh state, scene 0 requested. -1 loads
// GamePathname's save. Returns 0 when nothing was started.
int InitGame(int mode);
// Performs the change requested in NewCube; leaves NewCube = -1.
void ChangeCube();
// 1 once after a ChangeCube that loaded a game (FlagLoadGame) whole: the load
// set the clock to the saved game time and left one pause of it open
// (SaveTimer), which whoever asked for the load ends (RestoreTimer) once its
// own screens are done, so that the clock goes on from the saved time.
// 0 after any other scene change (a refused load opens none).
int TakeLoadPause();
// Frees the extras, clears the scene variables and stops the scene's samples.
void ClearScene();
// Revives the hero with one clover.
void UseOneClover();
// Runs frames until a LOOP_* result.
int MainLoop();
// 1 when one of the four codes bound to action (0..35) is held; reaches the
// actions 32..35 that Input has no bit for.
int SpellKeyDown(int action);

// ---- Game and scene variables ---------------------------------------------------------
extern s16 ListVarGame[kNbVarGame];   // saved; 4 body by outfit, 157 no autosave, 251 clovers, 253 chapter
extern u8 ListVarCube[kNbVarCube];    // cleared at every scene change

// ---- Respawn checkpoint ------------------------------------------------------------
extern s32 ValidePos, LastValidePos;
extern T_OBJET ValideHero;
extern s32 ValideCube;
extern u8* BufferValidePos;           // kValidePosSize bytes
extern u32 SizeOfBufferValidePos;
extern s32 ValidePosAbi;

// ---- Candidate position of the animation step -----------------------------------------
// The world collision reads and corrects it.
extern T_OBJET* APtObj;               // the actor being animated
extern s32 AnimNumObj;                // its index
extern s32 Nxw, Nyw, Nzw;             // the candidate position
extern s32 OldX, OldY, OldZ;          // the start of the step
extern s32 Col1;                      // a corner met a solid brick

// ---- World hooks ------------------------------------------------------------------
// Switched by the scene kind: interior targets are the initial values.
extern void (*PtrInit3DView)();
extern void (*PtrInitGrille)(int cube);
extern void (*PtrDoAnim)(u8 actor);
extern u8 (*PtrWorldColBrick)(s32 x, s32 y, s32 z);
extern u8 (*PtrWorldColBrickVisible)(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1);
extern void (*PtrGetShadow)(s32 x, s32 y, s32 z);   // result in ShadowX, ShadowY, ShadowZ
extern s32 (*PtrProjectShadow)(T_SORT* sort, s32 angle);
extern void (*PtrReajustPos)(u8 col);               // moves Nxw, Nyw, Nzw onto the surface
extern void (*PtrReajustPosExtra)(T_EXTRA* extra, u8 col, s16* y);

// The targets: interior (world grid and collision, interior animation step)
// and exterior twins.
void Init3DView();
void Init3DExtView();
void InitGrille(int cube);
void InitGrilleExt(int cube);
void DoAnim(u8 actor);
void DoAnimExt(u8 actor);
u8 WorldColBrick(s32 x, s32 y, s32 z);
u8 WorldColBrickExt(s32 x, s32 y, s32 z);
u8 WorldColBrickVisible(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1);
u8 WorldColBrickVisibleExt(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1);
void GetShadow(s32 x, s32 y, s32 z);
void GetShadowExt(s32 x, s32 y, s32 z);
s32 ProjectShadow(T_SORT* sort, s32 angle);
s32 ProjectShadowExt(T_SORT* sort, s32 angle);
void ReajustPos(u8 col);
void ReajustPosExt(u8 col);
void ReajustPosExtra(T_EXTRA* extra, u8 col, s16* y);
void ReajustPosExtraExt(T_EXTRA* extra, u8 col, s16* y);

// Calls the scene kind's view set-up, then installs its targets
// (PtrInit3DView last). cubeMode 1 is exterior, anything else interior.
void InstallWorldHooks(s32 cubeMode);

// ---- Movement, animation steps, collisions and ground -------------------------------
// Hero control state kept with the game.
extern s32 Jumping;                   // 0, 0x400 running, 1/2/4 a jump in progress
extern s32 Pushing;                   // 0, the actor pushed, 1000 turned away from it
extern u32 TimerProto;                // game time until which the protopack forces "up"
extern s32 DbgHeroActionResets;       // the hero's action animations cut back to standing
extern s32 OnePunch;                  // cheat: a blow of the hero kills
// Abilities of each behaviour (bit 4: "throw" uses the weapon; bit 2: flies).
extern const u32 kComportementAbilities[kNbComportements];

void DoDir(s32 n);                    // what actor n wants to do this step
void ManualRealAngle(T_OBJET* obj);   // turning speed from "left"/"right"
// The bound-angle mover turned toward target at the actor's turning speed, the shorter way.
void Movement_AimAt(T_OBJET* obj, s32 target);
void SetComportement(s32 behaviour);
// The behaviour's weapon and description for a hero whose body and animation
// came from a save: nothing of them is rebuilt.
void KeepComportement(s32 behaviour);

// The animation step's routines besides DoAnim.
void GereObjAnim(s32 n);
s32 CheckCarryBy(s32 n);              // 0: the carrier makes the step no checkpoint
void ReceptionObj();                  // lands APtObj
void SaveValidePos();                 // the respawn checkpoint from ValideHero

// Exterior step state: the hero held at the cube's edge, skating.
extern s32 FlagHeroOutX, FlagHeroOutZ;
extern u32 TimerSkating;
extern u8 GenAnimSkate;
bool IsIceUnder(s32 x, s32 z);        // the ground triangle under (x, z) is ice (steep, forbidden to walk)
s32 GetSkateBeta(s32 x, s32 z);       // heading down the slope under the hero
void InitSkating();                   // the hero starts skating

// Actor collisions and blows.
void CheckObjCol(s32 n);
s32 IsObjCol(s32 n);
void HitObj(s32 hitter, s32 victim, s32 force, s32 angle);
void InitHitExtraPof(s32 x, s32 y, s32 z, s32 strength);
void PosObjetAroundAnother(s32 ref, s32 n);
s32 CheckValidObjPos(s32 n, s32 other);
s32 IntersectZV(s32 x0, s32 y0, s32 z0, s32 sx, s32 sy, s32 sz, s32 bx, s32 by, s32 bz, s32 bsx, s32 bsy,
                s32 bsz, s32 x1, s32 y1, s32 z1);

// Ground codes under the candidate: 1 keeps the step a checkpoint.
extern u8 CodeJeu;
s32 GereCodesJeu(s32 n);

// Vehicles: the wagon on its rails and the buggy.
extern s32 Gear, TimerGear;
u8 GetNumBrickWagon(u8 block);
void DoDirWagon(T_OBJET* obj);
void DoAnimWagon(T_OBJET* obj);
void AdjustEssieuWagonAvant(s32 c);
void AdjustEssieuWagonArriere(s32 c);
void DoDirBuggy(T_OBJET* obj, s32 n);
void DoAnimBuggy(T_OBJET* obj);
void TakeBuggy();
void LeaveBuggy(u8 behaviour);

// Saves the game as "autosave.zrn" (the scene frame calls it on entering a new scene).
void SaveAutosave();

// ---- Track scripts ----------------------------------------------------------------
// One step of actor n's track program (called while its OffsetTrack is not -1).
void DoTrack(s32 n);
// Resets the run-time state kept in the operands of the instruction at the
// actor's OffsetTrack, so a wait or turn left half-way starts afresh.
void CleanTrack(T_OBJET* obj);
// Offset of TM_LABEL `label` in the actor's track program (noted as its last
// label), -1 when the program has none.
s32 SearchOffsetTrack(T_OBJET* obj, u8 label);
// Completes a change of movement mode made by the life script; reads the new
// mode's parameter byte at the life cursor when the mode has one.
void AdjustDirObject(T_OBJET* obj, int oldMove);

// ---- Zones ------------------------------------------------------------------------
// Tests actor n (obj is its record) against every zone of the scene.
void CheckZoneSce(T_OBJET* obj, s32 n);
// The ladder an actor is climbing: the ladder zone holding it, else the
// scene's first ladder zone; null when the scene has none.
T_ZONE* LadderZoneOf(const T_OBJET* obj);
// Gives the view to a camera zone.
void SetZoneCamera(T_ZONE* zone);
// Shows a message zone's text when the actor faces it.
void GereZoneMessage(T_OBJET* obj, T_ZONE* zone);
// The hero driving the buggy meets the givers and messages in front of it.
void CheckBuggyZoneGiver();

// ---- Found-object sequence ----------------------------------------------------------
// The modal sequence of the hero presenting inventory item `item` (0..39),
// run by the screens (g_gameScreenHooks.foundObject).
void DoFoundObj(int item);

// ---- Extras: projectiles, bonuses, the magic ball, spells and effects ---------------
constexpr s16 POF_SPRITE_EXTRA = -32768;      // 0x8000: a dust puff or a line figure
constexpr s16 BRICK_SPRITE_EXTRA = -32764;    // 0x8004: one interior brick
extern s32 DbgHeroThrows;             // extras thrown by the hero
extern s32 InitMagicBall;             // a ball slot was filled in this step
extern s32 NewMagicBallRebond;        // 3 after a bounce, counted down by the trailing sparks
// Launchers: the slot taken, or -1 when all 50 are busy.
s32 ThrowExtra(u8 owner, s32 x, s32 y, s32 z, s16 sprite, s32 alpha, s32 beta, s32 speed, u8 weight, u8 hitForce);
s32 ThrowExtraObj(u8 owner, s32 x, s32 y, s32 z, s16 body, s32 alpha, s32 beta, s32 speed, s16 spinPeriod, u8 weight,
                  u8 hitForce);
void InitFly(T_EXTRA* extra, s32 alpha, s32 beta, s32 speed, u8 weight);
// The actor the extra's box meets (and the blow dealt to it), or 255.
s32 ExtraCheckObjCol(T_EXTRA* extra, u8 owner);
void GereExtras();                    // one step of every extra

// Bonuses.
extern const s32 NecessaryChapterMoney[20];
s32 WhichBonus(u32 optionFlags);      // sprite of the bonus to throw, 255 none
s32 ExtraBonus(s32 x, s32 y, s32 z, s32 alpha, s32 beta, s16 sprite, s16 quantity);
void GiveExtraBonus(T_OBJET* obj);
void ZoneGiveExtraBonus(T_ZONE* zone);
s32& ConchCharge();                   // the conch's charge 0..100 (inventory entry 22)

// The magic ball.
extern const u8 MagicBallHitForce[5];
extern const u8 MagicBallSprite[5];
void ThrowMagicBall(s32 x, s32 y, s32 z, s32 alpha, s32 beta, s32 speed, u8 weight);
void InitBackMagicBall(T_EXTRA* ball, s16 sprite, s32 mode);

// Particle flows and impacts.
struct S_PART_FLOW {
    s32 Start;            // set to 0 at the start; nothing reads it
    s32 Spare[2];
    s32 NbDots;           // 0: free
    s32 OrgX, OrgY, OrgZ;
    s32 XMin, YMin, ZMin, XMax, YMax, ZMax;
    u32 TimerStart;
};
static_assert(sizeof(S_PART_FLOW) == 56);
struct S_FLOW_DOT {
    s32 X, Y, Z, Vx, Vy, Vz, Delay, Weight, Color, State;   // state 2 waits, 1 moves, 0 dead
};
static_assert(sizeof(S_FLOW_DOT) == 40);
constexpr int kMaxPartFlows = 10, kMaxFlowDots = 100;
extern u32 SizeOfTabPartFlow, SizeOfBufferImpact;
void InitPartFlow();
void ClearPartFlows();                // every flow switched off
void CreateParticleFlow(s32 actor, s32 x, s32 y, s32 z, s32 beta, s32 flow);
void AnimAllFlow();             // moves the dots, frees finished flows
// Copies of a live flow and its dots (the save keeps them).
S_PART_FLOW GetPartFlow(int i);
S_FLOW_DOT GetFlowDot(int i, int d);
void DoImpact(s32 impact, s32 x, s32 y, s32 z, s32 actor);

// Spells, the mechanical penguin and the darts.
struct T_DART {
    s32 X, Y, Z, Alpha, Beta, Body, NumCube, Flags;
    s32 XMin, YMin, ZMin, XMax, YMax, ZMax;
};
constexpr int kNbDarts = 3;
T_DART GetDart(int i);
void PutDart(int i, const T_DART& d);
s32& ProtectActif();
void ToggleSortProtection();
void CastSpiralSpell(s32 n);
void ThrowMecaPingouin();
// Frees the overlay the mechanical penguin shows (its Info1) and forgets it.
void FreePenguinOverlay(T_OBJET& penguin);
void ExplodeMecaPingouin(T_OBJET* obj);
void InitDarts();
s32 ThrowDart(T_OBJET* obj, s32 dy, s32 alpha, s32 speed, u8 weight);
void CheckDartCol(const T_OBJET& hero);   // the hero picks up the darts he touches

// Cheat codes.
extern const char* const CheatText[14];
// The codes as the menus watch for them: per kind a length, then that many
// keyboard scancodes.
extern const u8 DefCheatCode[10][11];
void ApplyCheat(s32 kind, s32* message, s32* icon);
int TryExecuteCheatByName(const char* text);
extern int DebugFps, DrawZVObjets, GodMode;   // frame-rate display, volume boxes, hero takes no damage

// ---- What the game asks of the folders above it ---------------------------------------
// The screens, the text banks, the developer tools and the display switch sit
// above the game: it reaches them only through these tables, which ui/,
// devtools/ and app/ fill by static initializers in files that are always
// linked. A null entry does nothing, or gives the answer noted beside it.

// The text banks (ui/textbank.cpp).
struct GameTextHooks {
    void (*loadBank)(int bank);               // resets the dialogue window; reads the bank unless it is the one already loaded
    const u8* (*text)(int num);               // text num of the loaded bank; null when absent
    char* (*multiText)(int num, char* dst);   // text num into dst (256 bytes); null: dst untouched
    int (*bankHeld)();                        // the bank loaded; null: -1, none
};
extern GameTextHooks g_gameTextHooks;
inline void GameText_LoadBank(int bank) {
    if (g_gameTextHooks.loadBank) g_gameTextHooks.loadBank(bank);
}

// Texts over the running scene (ui/dialogue.cpp). The speaker is the actor
// whose voice and colours the window takes.
constexpr int kMaxChoices = 10;               // answers a question offers at most
struct GameDialogueHooks {
    void (*dial)(u8 speaker, int text, int restoreAfter);   // the modal dialogue window
    bool (*offerChoice)(u16 text);            // an answer for the next question; null: false, dropped
    void (*askChoice)(u8 speaker, int question);   // asks, then forgets the answers offered
    int (*choice)();                          // text number of the last answer chosen; null: 0
    void (*pictureMessage)(u8 speaker, u8 picture, u8* backBuffer, u8 effect, int text);
    void (*behaviourName)(u8 behaviour);      // the behaviour's name over the scene for a second
};
extern GameDialogueHooks g_gameDialogueHooks;

// The modal screens the hotkeys and the scripts open over the scene
// (ui/mainmenu.cpp, whose menu runs the game).
struct GameScreenHooks {
    void (*inventory)(unsigned tempo);        // ends the caller's time freeze itself
    void (*behaviourMenu)(int timed);
    void (*holomap)();
    void (*holomapOnGlobe)();                 // the next holomap opens on the globe
    void (*slate)();
    void (*picture)(u8 picture, u8* backBuffer, u8 effect, u8 wait);
    void (*foundObject)(int item);            // the found-object sequence
    void (*gameOver)();
};
extern GameScreenHooks g_gameScreenHooks;

// The menus the running game opens, and what it tells the main menu
// (ui/mainmenu.cpp).
struct GameMenuHooks {
    int (*saveList)(int titleText, int mode);   // as ChoosePlayerName; null: 0, cancelled
    void (*saveConfirmation)(int label);        // label 13 saved, 15 save failed, 39 load failed
    void (*zoomSavedGame)(int x, int y);
    void (*controls)();
    void (*options)();                          // the options, its last row resuming the game
    void (*pendingRevert)();                    // a display switch waiting to be kept or reverted
    void (*gameLost)();                         // the game is gone: resuming reloads "current.zrn"
    void (*cheatMessage)(const char* text, int sprite);   // a cheat's line over the menu for two seconds
    void (*buggyRow)(bool linked);              // the behaviour menu's buggy row reachable or not
};
extern GameMenuHooks g_gameMenuHooks;

// The automation's points in the game loop (devtools/control_state.cpp).
struct GameRunHooks {
    void (*loopEntered)();
    bool (*automated)();                  // an automated run drives the game; null: false
    void (*frameTick)();                  // after a pending scene change: the run's tick and armed capture
    void (*inputRead)();                  // after the pass read its input: the scheduled action bits
    void (*itemPass)();                   // after InventoryAction was reset: an injected object use
    void (*stepsRan)(int steps);          // the simulation steps the pass runs
    bool (*seed)(u32* seed);              // a replay's seed for the scene change; null: false, kept
};
extern GameRunHooks g_gameRunHooks;

// The console's switches and traces (devtools/control_state.cpp).
struct GameSwitchHooks {
    bool (*skipModals)();                 // skipmodals, or an automated run with no scripted key ahead; null: false
    bool (*skipModalsAsked)();            // "skipmodals" set, even with scripted keys ahead; null: false
    bool (*verbose)();                    // "[control]" notices of modal scenes; null: false
    bool (*cubeTrace)();                  // every scene change logged; null: false
    s32 (*tracedActor)();                 // actor whose every step is logged; null: -1
};
extern GameSwitchHooks g_gameSwitchHooks;
// A modal screen ends at once: asked with skipmodals, or its skip path.
inline bool Game_SkipModal() {
    return (g_gameSwitchHooks.skipModalsAsked && g_gameSwitchHooks.skipModalsAsked()) ||
           (g_gameSwitchHooks.skipModals && g_gameSwitchHooks.skipModals());
}
inline bool Game_Verbose() { return g_gameSwitchHooks.verbose && g_gameSwitchHooks.verbose(); }

// The frame timing of the performance trace (devtools/perftrace.cpp).
struct GameFrameTraceHooks {
    void (*frameBegin)();
    void (*sceneBegin)();
    void (*sceneEnd)();
    void (*frameEnd)();
};
extern GameFrameTraceHooks g_gameFrameTraceHooks;

// After a scene is loaded: the render size the scene asks for, the interior
// divisor applied to the player's size (app/engine_init.cpp).
extern void (*g_sceneRenderSizeHook)();
