// The actor, extra, zone, track-point and patch tables of the current scene.
#include "game/game.h"
#include "platform/timer.h"
#include <cstring>

// Keeps the scene in fixed-size arrays. Actors, zones, track points and patches each have a count
// beside their table, while extras have none and are marked free in the entry itself. ClearObjet
// and ClearExtras reset entries, mostly with -1 for "none", since 0 can be a real index such as
// actor 0.
T_OBJET ListObjet[kMaxObjets];
s32 NbObjets;
T_EXTRA ListExtra[kMaxExtras];
T_ZONE SceneZones[kMaxZones];
T_ZONE* ListZone = SceneZones;
s32 NbZones;
T_TRACK_POINT SceneTracks[kMaxBrickTracks];
T_TRACK_POINT* ListBrickTrack = SceneTracks;
s32 NbBrickTrack;
T_PATCH ScenePatches[kMaxPatches];
T_PATCH* ListPatches = ScenePatches;
s32 NbPatches;

namespace {
const char* const kZoneTypeNames[10] = {"cube",   "camera",  "scenaric", "grid",      "giver",
                                        "message", "ladder", "escalator", "hit", "rail"};

// Every extra starts free, so that the first scene's launchers find room.
struct ExtrasInit {
    // Static storage starts as zeros, which differs from the -1 that ClearExtras writes.
    ExtrasInit() { ClearExtras(); }
} s_extrasInit;
}  // namespace

bool GetObjetPosition(int num, int* x, int* y, int* z) {
    // Checks the table size as well as the count; on false the outputs stay unwritten.
    if (num < 0 || num >= NbObjets || num >= kMaxObjets) return false;
    const T_OBJET& o = ListObjet[num];
    *x = o.Obj.X, *y = o.Obj.Y, *z = o.Obj.Z;
    return true;
}

// Type 9 gives "rail"; 10 and above give null, so callers must test the result.
const char* ZoneTypeName(u16 type) { return type < 10 ? kZoneTypeNames[type] : nullptr; }

void ClearObjet(T_OBJET* obj) {
    // Must come first: it would wipe the non-zero defaults set below.
    memset(obj, 0, sizeof *obj);
    obj->ObjCol = -1;
    obj->HitBy = 255;
    obj->CarryBy = -1;
    obj->ZoneSce = -1;
    obj->OffsetTrack = -1;
    obj->Obj.Body = -1;
    obj->Obj.NextBody = -1;
    obj->Obj.Anim = -1;
    // -1 keeps the texture page in use.
    obj->Obj.Texture = -1;
    obj->Obj.NextTexture = -1;
    obj->BoundAngle.Speed = 0;
    obj->BoundAngle.Acc = 500;
    obj->BoundAngle.TimeRef = (s32)TimerRefHR;
    obj->SpeakGenAnim = 28;
    obj->SampleHandle = 0;
}

void ClearExtras() {
    // Resets three fields only; the others keep their old values.
    for (T_EXTRA& e : ListExtra) {
        e.Sprite = -1;
        e.BodyNum = -1;
        e.Quantity = 1;
    }
}
