// State digests. The order of values is part of the recording format: a
// recording made by one build replays in another only while this order holds.
#include "devtools/digest.h"
#include "data/settings_vars.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "platform/input.h"
#include "ui/ui.h"
#include "world/camera.h"
#include "world/frame.h"
#include "platform/random.h"
#include "render/palette.h"

// Boils the running game down to three 64-bit hashes and a list of named values, so that two runs
// can be compared. Digest_Compute starts all of them afresh, then sends value after value through
// fold, which updates the chosen hashes and files the value through tele. s_h takes state and
// camera, s_hw leaves the camera out, and s_hv takes the camera alone. The results stay in these
// globals until the next Digest_Compute; Digest_Probe and Digest_Bindings do not touch them.
u64 s_h, s_hw, s_hv;
u32 s_tele[kTeleMax];
const char* s_teleName[kTeleMax];
u8 s_teleClass[kTeleMax];
s16 s_teleIdx[kTeleMax];
int s_teleN, s_teleDropped;

// Entry i is the label of out[i] in Digest_Probe, so a field must be added, moved or removed in
// both lists at the same place.
const ProbeField s_kfNames[kProbeCount] = {
    {"cube", 1},        {"cubemode", 1},   {"hero.x", 1},      {"hero.y", 1},     {"hero.z", 1},
    {"hero.beta", 1},   {"hero.anim", 1},  {"hero.gen_anim", 1}, {"hero.body", 1}, {"hero.move", 1},
    {"hero.life", 1},   {"hero.zone", 1},  {"comportement", 1}, {"weapon", 1},    {"cam.beta", 1},
    {"cam.alpha", 1},   {"cam.addbeta", 1}, {"cam.dist", 1},   {"cinema", 1},     {"dial.obj", 2},
    {"choice", 2},      {"choices", 2},    {"fade", 2},        {"blackpal", 2},
};

namespace {

enum : int { TO_STATE = 1, TO_WORLD = 2, TO_BOTH = 3 };

// The hashes do not depend on this list, so a full array loses only the named entry: with kTeleMax
// at 1700, value 1701 just raises s_teleDropped. The name is kept as a pointer and has to outlive
// the call, as string literals do.
void tele(u32 v, const char* name, u8 cls, s16 idx) {
    if (s_teleN >= kTeleMax) {
        s_teleDropped++;
        return;
    }
    s_tele[s_teleN] = v;
    s_teleName[s_teleN] = name;
    s_teleClass[s_teleN] = cls;
    s_teleIdx[s_teleN] = idx;
    s_teleN++;
}

void fold(int to, u32 v, const char* name, u8 cls = 1, s16 idx = -1) {
    if (to & TO_STATE) s_h = Fnv64Fold(s_h, v);
    if (to & TO_WORLD) s_hw = Fnv64Fold(s_hw, v);
    tele(v, name, cls, idx);
}

// Widens with the sign: -1 becomes 0xFFFFFFFF, where a detour through u16 would give 0x0000FFFF
// and so another hash.
u32 s16v(s16 v) { return (u32)(s32)v; }

// The static array keeps the values alive after the return, and the next call overwrites it. The
// order has to match kCamNames, which labels the words by index.
const s32* camera_words() {
    static s32 w[10];
    const s32 v[10] = {BetaCam,    AlphaCam,   GammaCam,   AddBetaCam, VueDistance,
                       VueOffsetX, VueOffsetY, VueOffsetZ, FollowCamera, VueCamera};
    for (int i = 0; i < 10; i++) w[i] = v[i];
    return w;
}

}  // namespace

void Digest_Compute(int set) {
    s_h = s_hw = s_hv = kFnvBasis;
    s_teleN = s_teleDropped = 0;
    const T_OBJET& hero = ListObjet[0];
    fold(TO_BOTH, (u32)Island, "Island");
    fold(TO_BOTH, (u32)NumCube, "NumCube");
    fold(TO_BOTH, (u32)CubeMode, "CubeMode");
    fold(TO_BOTH, (u32)NbObjets, "NbObjets");
    fold(TO_BOTH, (u32)NbZones, "NbZones");
    fold(TO_BOTH, (u32)hero.Obj.X, "hero->Obj.X");
    fold(TO_BOTH, (u32)hero.Obj.Y, "hero->Obj.Y");
    fold(TO_BOTH, (u32)hero.Obj.Z, "hero->Obj.Z");
    fold(TO_BOTH, (u32)hero.Obj.Alpha, "hero->Obj.Alpha");
    fold(TO_BOTH, (u32)hero.Obj.Beta, "hero->Obj.Beta");
    fold(TO_BOTH, (u32)hero.Obj.Gamma, "hero->Obj.Gamma");
    fold(TO_BOTH, s16v(hero.Life), "hero->LifePoint");
    fold(TO_BOTH, Comportement, "Comportement");
    fold(TO_BOTH, Weapon, "Weapon");
    fold(TO_BOTH, (u32)hero.Obj.Body, "hero->Obj.Body.Num");
    fold(TO_BOTH, (u32)hero.Obj.Anim, "hero->Obj.Anim.Num");
    fold(TO_BOTH, hero.GenAnim, "hero->GenAnim");
    fold(TO_BOTH, (u32)hero.Obj.Frame, "hero->Obj.LastFrame");
    fold(TO_BOTH, hero.Move, "hero->Move");
    fold(TO_BOTH, s16v(hero.ZoneSce), "hero->ZoneSce");
    fold(TO_BOTH, hero.Flags, "hero->Flags");
    // The two view bits of WorkFlags belong to the camera, not to the world.
    s_h = Fnv64Fold(s_h, hero.WorkFlags);
    // 0xFFFFF7EF clears 0x800 and 0x10, the same two bits that the mask 0x810 below hands to s_hv.
    // As s_h and s_hw get different values here, one fold call cannot serve both, and tele files
    // the unmasked word once.
    s_hw = Fnv64Fold(s_hw, hero.WorkFlags & 0xFFFFF7EFu);
    tele(hero.WorkFlags, "hero->WorkFlags", 1, -1);

    static const char* const kCamNames[10] = {"BetaCam",    "AlphaCam",   "GammaCam",   "AddBetaCam",
                                              "VueDistance", "VueOffsetX", "VueOffsetY", "VueOffsetZ",
                                              "FollowCamera", "VueCamera"};
    const s32* cam = camera_words();
    s_hv = Fnv64Fold(s_hv, hero.WorkFlags & 0x810u);
    for (int i = 0; i < 10; i++) {
        fold(TO_STATE, (u32)cam[i], kCamNames[i], i == 8 ? 2 : 1);
        s_hv = Fnv64Fold(s_hv, (u32)cam[i]);
    }
    fold(TO_STATE, CameraZone, "CameraZone");
    s_hv = Fnv64Fold(s_hv, CameraZone);

    fold(TO_BOTH, CinemaMode, "CinemaMode");
    fold(TO_BOTH, MagicLevel, "MagicLevel");
    fold(TO_BOTH, MagicPoint, "MagicPoint");
    fold(TO_BOTH, (u32)NbGoldPieces, "NbGoldPieces");
    fold(TO_BOTH, NbLittleKeys, "NbLittleKeys");

    // Bounds the walk over ListObjet: a count of -3 gives 0 objects, one above kMaxObjets gives
    // kMaxObjets. The raw count was folded earlier, so an odd one still changes the hashes.
    const int n = NbObjets < 0 ? 0 : (NbObjets > kMaxObjets ? kMaxObjets : NbObjets);
    for (int i = 0; i < n; i++) {
        const T_OBJET& o = ListObjet[i];
        const s16 idx = (s16)i;
        fold(TO_BOTH, (u32)o.Obj.X, "obj.X", 1, idx);
        fold(TO_BOTH, (u32)o.Obj.Y, "obj.Y", 1, idx);
        fold(TO_BOTH, (u32)o.Obj.Z, "obj.Z", 1, idx);
        fold(TO_BOTH, (u32)o.Obj.Beta, "obj.Beta", 1, idx);
        fold(TO_BOTH, s16v(o.Life), "obj.Life", 1, idx);
        fold(TO_BOTH, (u32)o.Obj.Body, "obj.Body", 1, idx);
        fold(TO_BOTH, (u32)o.Obj.Anim, "obj.Anim", 1, idx);
        fold(TO_BOTH, o.Move, "obj.Move", 1, idx);
        fold(TO_BOTH, o.Flags, "obj.Flags", 1, idx);
        // Set 2 puts four more values inside each object's run, 13 instead of 9, so hashes made
        // with different sets cannot be compared.
        if (set >= 2) {
            fold(TO_BOTH, (u32)o.SampleHandle, "obj.Sample", 1, idx);
            fold(TO_BOTH, (u32)o.Obj.Frame, "obj.LastFrame", 1, idx);
            fold(TO_BOTH, o.Obj.LastTime, "obj.LastTimer", 1, idx);
            fold(TO_BOTH, o.Obj.NextTime, "obj.NextTimer", 1, idx);
        }
    }
    fold(TO_BOTH, CinemaMode, "CinemaMode");
    fold(TO_BOTH, NumObjDial, "NumObjDial", 2);
    // The u16 cast drops the upper bits, so -1 enters as 65535; Digest_Probe casts the same way.
    fold(TO_BOTH, (u16)GameChoice, "GameChoice", 2);
    fold(TO_BOTH, (u16)GameNbChoices, "GameNbChoices", 2);
    fold(TO_BOTH, (u32)FlagFade, "FlagFade", 2);
    fold(TO_BOTH, (u32)FlagBlackPal, "FlagBlackPal", 2);
    if (set >= 2) {
        fold(TO_BOTH, LastSimRefHR, "sim.carry", 2);
        // Goes to tele alone, with class 4, so a differing draw count shows in a report without
        // changing a hash.
        tele(Rnd_Draws(), "rng.draws", 4, -1);
    }
    // These lists come last, so they are the first to lose telemetry slots when the array is full.
    for (int i = 0; i < kNbVarGame; i++) fold(TO_BOTH, s16v(ListVarGame[i]), "var.game", 1, (s16)i);
    for (int i = 0; i < kNbVarCube; i++) fold(TO_BOTH, ListVarCube[i], "var.cube", 1, (s16)i);
}

void Digest_Probe(s32 out[kProbeCount]) {
    const T_OBJET& hero = ListObjet[0];
    const s32 v[kProbeCount] = {
        NumCube,        CubeMode,       hero.Obj.X,         hero.Obj.Y,        hero.Obj.Z,       hero.Obj.Beta,
        (s32)hero.Obj.Anim, (s32)hero.GenAnim, (s32)hero.Obj.Body, hero.Move, hero.Life,         hero.ZoneSce,
        Comportement,   Weapon,         BetaCam,            AlphaCam,          AddBetaCam,       VueDistance,
        CinemaMode,     NumObjDial,     (s32)(u16)GameChoice, (s32)(u16)GameNbChoices, FlagFade, FlagBlackPal,
    };
    for (int i = 0; i < kProbeCount; i++) out[i] = v[i];
}

// The order counts: keyboard pair before gamepad pair for each action, so swapping key1 and key2
// changes the result as well.
u64 Digest_Bindings() {
    u64 h = kFnvBasis;
    for (int i = 0; i < kActionCount; i++) {
        h = Fnv64Fold(h, (u32)DefKeys[i].key1);
        h = Fnv64Fold(h, (u32)DefKeys[i].key2);
        h = Fnv64Fold(h, (u32)GamepadKeys[i].key1);
        h = Fnv64Fold(h, (u32)GamepadKeys[i].key2);
    }
    return h;
}
