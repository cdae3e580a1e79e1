// The credits: the makers' names rising over a foggy plain onto which figures
// walk in from the distance, stop at a random spot, play an arrival animation
// and stay there, baked into the background. Everything shown comes from one
// blob, entry 0 of "zarn.hqr", loaded into the spare screen ScreenAux; the
// figures' bodies and animations are used in place, so the blob is checked
// whole before anything reads it. The screen borrows the 3D engine and gives
// it back; the game clock does not advance across it.
#include "ui/ui.h"
#include "devtools/devtools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "game/game.h"
#include "media/media.h"
#include "data/buffers.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/anim.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "render/poly.h"
#include "render/sprite.h"
#include "world/island.h"
#include "world/scene_palette.h"
#include "world/sort.h"
#include "world/world.h"

u8* PalCredits;

namespace {

constexpr u32 kShadeTableBytes = 16 * 16 * 256;   // 16 banks of 16 shade rows
constexpr u32 kTransTableBytes = 256 * 256;
constexpr u32 kSceneHeaderBytes = 36;
constexpr u32 kAnimBufferBytes = 5000;
constexpr s32 kCreditsClipZFar = 14000, kCreditsStartZFog = 5000;
constexpr s32 kCentreX = 24000, kCentreZ = 20320;
constexpr int kMaxWalkers = 4;

enum : s32 { ST_IDLE = 0, ST_SENT = 1, ST_WALKING = 2, ST_ARRIVING = 3, ST_STANDING = 99 };

struct CredObject {
    T_OBJ_3D Obj;
    s32 Speed;      // thousandths of a heading unit per ms: -1100, 0 or +1100
    s32 Carried;    // thousandths of a heading unit not yet applied
    u32 StepTime;   // game time of the last turning step
    s32 Heading, TargetHeading;
    s32 State;
    s32 TargetX, TargetZ;
    s32 BodyOfs, WalkOfs, ArriveOfs;
};

CredObject s_cred_objects[kMaxCreditFigures];

u8* s_blob = nullptr;            // the loaded blob (ScreenAux)
u32 s_blobSize = 0;
int s_nbFigures = 0;
const u8* s_topLine = nullptr;   // the topmost line drawn
u32 s_scrollTime = 0, s_startTime = 0, s_lastFrameTime = 0, s_steppedTime = 0, s_stepRemainder = 0;
int s_walkers = 0, s_nextSlot = 2;
bool s_end = false;

s32 Get32(const u8* p) { return (s32)(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24); }
int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }

// Whether [base + off, base + off + len) lies inside the blob.
bool Inside(s64 base, s64 off, s64 len, u32 size) {
    const s64 at = base + off;
    return at >= 0 && len >= 0 && at + len <= (s64)size;
}

struct CreditLine {
    u8 kind;            // the first kind character
    const char* text;   // the line's text (NUL-terminated inside the blob)
    bool hasTall;       // a character that reaches above the letters
    const u8* next;     // the next line, null when the blob ends first
};

// Reads the line at p: two kind characters, the text, a zero byte, then any
// bytes below 32 up to the next line. False when its zero lies past end.
bool ReadCreditLine(const u8* p, const u8* end, CreditLine* out) {
    if (p >= end) return false;
    const u8* zero;
    if (p[0] == 0) zero = p;
    else if (p + 1 >= end) return false;
    else if (p[1] == 0) zero = p + 1;
    else if (!(zero = (const u8*)memchr(p + 2, 0, (size_t)(end - (p + 2))))) return false;
    out->kind = p[0];
    out->text = (const char*)(zero > p + 1 ? p + 2 : zero);
    out->hasTall = false;
    for (const u8* c = p; c < zero; c++)
        if (*c == '\'' || *c == '$' || *c == '/' || *c == '"') out->hasTall = true;
    const u8* n = zero + 1;
    while (n < end && *n < 32) n++;
    out->next = n < end ? n : nullptr;
    return true;
}

bool BodyFits(const u8* blob, u32 size, s32 off) {
    if (off < 0 || (u32)off >= size || off % 4) return false;
    char why[128];
    const u8* body = blob + off;
    return ObjectBodyCheck(body, size - (u32)off, why, sizeof why) && BodyDrawable(body);
}

bool AnimFits(const u8* blob, u32 size, s32 off) {
    if (off < 0 || (u32)off >= size || off % 4) return false;
    char why[128];
    const u8* anim = blob + off;
    return AnimCheck(anim, size - (u32)off, why, sizeof why) && AnimPlayable(anim);
}

// The filler's fog factors for the current far clip and fog start.
void SetFillerFog() {
    if (ClipZFar == 0) {
        Fill_Z_Fog_Far = 1;
        Fill_ZBuffer_Factor = 0;
        Fill_ScaledFogNear = 0;
        Fill_Fog_Factor = 256;
        return;
    }
    Fill_ZBuffer_Factor = (u32)(0x100000000ull / (u32)ClipZFar);
    Fill_ScaledFogNear = (s32)((u32)(Fill_ZBuffer_Factor * (u32)StartZFog) >> 16);
    Fill_Z_Fog_Far = ClipZFar;
    Fill_Fog_Factor = Fill_ScaledFogNear == 0xFFFF ? 0x1000000 : 0x1000000 / (0xFFFF - Fill_ScaledFogNear);
}

int FogLevel(s32 depth) {
    if (depth <= StartZFog) return 0;
    if (depth >= ClipZFar) return 240;
    return (int)(((s64)(depth - StartZFog) * 15 / (ClipZFar - StartZFog)) * 16);
}

// The rectangle the last display drew, clamped to the screen; false when empty.
bool DrawnRect(int* x0, int* y0, int* x1, int* y1) {
    *x0 = std::max(ScreenXMin, 0);
    *y0 = std::max(ScreenYMin, 0);
    *x1 = std::min(ScreenXMax, W() - 1);
    *y1 = std::min(ScreenYMax, H() - 1);
    return *x0 <= *x1 && *y0 <= *y1;
}

void QueueDrawnMoving() {
    int x0, y0, x1, y1;
    if (DrawnRect(&x0, &y0, &x1, &y1)) BoxMovingAdd(x0, y0, x1, y1);
}

// A figure cleared and dressed: body, walking animation, texture page.
void DressFigure(CredObject* c) {
    memset(&c->Obj, 0, sizeof c->Obj);
    c->Obj.Anim = -1;
    c->Obj.Status = OBJ_STATUS_FORCE;
    c->Obj.Body = c->Obj.NextBody = (intptr_t)(s_blob + c->BodyOfs);
    ObjectInitAnim(&c->Obj, (intptr_t)(s_blob + c->WalkOfs));
    c->Obj.Texture = c->Obj.NextTexture = (intptr_t)BufferTexture;
}

s32 RoundProduct(s32 e, float f) { return (s32)llround((double)e * (double)f); }

// State 1: a walker sets out from the edge of a half-turn arc toward a spot
// that lies farther out the longer the credits have run.
void SendOut(CredObject* c) {
    DressFigure(c);
    const u32 r1 = (u32)Rnd_Next();
    const u32 r2 = (u32)Rnd_Next();
    const s32 a = (s32)(((r1 & 2047) + 2600) & 4095);
    const s32 e = (s32)((TimerRefHR - s_startTime) / 20 + 800 + r2 % 1100);
    const float sa = SinTabU32[a], ca = SinTabU32[a + 1024];
    c->TargetX = kCentreX + RoundProduct(e, sa);
    c->TargetZ = kCentreZ + RoundProduct(e, ca);
    c->Obj.X = kCentreX + RoundProduct(7000, sa);
    c->Obj.Y = 300;
    c->Obj.Z = kCentreZ + RoundProduct(7000, ca);
    c->Obj.Beta = a;
    c->Carried = 500;
    c->StepTime = TimerRefHR;
    c->Heading = c->TargetHeading = 0;
    c->Speed = 0;
    ObjectSetInterDep(&c->Obj);
    c->State = ST_WALKING;
}

// State 2: turn toward the stop the shorter way, at most 1.1 heading units a
// millisecond, and walk on the animation's steps.
void Walk(CredObject* c) {
    const s32 dx = c->TargetX - c->Obj.X, dz = c->TargetZ - c->Obj.Z;
    c->TargetHeading = dx == 0 ? (dz >= 0 ? 0 : 2048) : (GetAngleVector2D(dx, dz) & 4095);
    const s32 d = c->TargetHeading - c->Heading;
    s32 speed = 0;
    if (d != 0) speed = ((d > 0 && d < 2048) || d <= -2048) ? 1100 : -1100;
    c->Carried += (s32)(TimerRefHR - c->StepTime) * c->Speed;
    c->StepTime = TimerRefHR;
    c->Speed = speed;
    if (std::abs(c->Carried) >= 1000) {
        const s32 whole = c->Carried / 1000;
        c->Carried -= whole * 1000;
        // Distance still to turn, in the turning direction, before the step.
        const s32 left = whole > 0 ? ((c->TargetHeading - c->Heading) & 4095) : ((c->Heading - c->TargetHeading) & 4095);
        if (std::abs(whole) >= left) {
            c->Heading = c->TargetHeading;
            c->Speed = 0;
        } else {
            c->Heading = (c->Heading + whole) & 4095;
        }
    }
    c->Obj.Beta = c->Heading;
    if (Distance2D(c->Obj.X, c->Obj.Z, c->TargetX, c->TargetZ) <= 550) {
        c->State = ST_ARRIVING;
        ObjectInitAnim(&c->Obj, (intptr_t)(s_blob + c->ArriveOfs));
    }
    ObjectSetInterDep(&c->Obj);
}

// Projects the figure; false when it is not to be shown. depth gets its depth.
bool Visible(CredObject* c, s32* depth) {
    LongRotatePointF(&MatriceWorld, c->Obj.X, c->Obj.Y, c->Obj.Z);
    if (!LongProjectPoint(X0, Y0, Z0)) return false;
    *depth = CameraZr - Z0;
    return *depth < ClipZFar - 2000;
}

void PrepareDisplay(CredObject* c, s32 depth) {
    if (!(c->Obj.Status & 1) && (c->Obj.Status & 4)) ObjectSetInterFrame(&c->Obj);
    SetCLUT(PalLevel + FogLevel(depth));
}

void Enlist(int slot) {
    s32 depth;
    if (!Visible(&s_cred_objects[slot], &depth) || NbTriObj >= kMaxTri) return;
    T_SORT& t = ListTri[NbTriObj++];
    memset(&t, 0, sizeof t);
    t.Depth = depth;
    t.Num = slot;   // kind 0
    t.ZMax = slot;
}

// A figure that has come to rest is drawn once into Log, the depth buffer and
// Screen, and costs nothing afterwards.
void BakeIn(CredObject* c) {
    s32 depth;
    if (!Visible(c, &depth)) return;
    PrepareDisplay(c, depth);
    MemoClip();
    Switch_FogZBuffer();
    if (ObjectDisplay(&c->Obj)) {
        const int x0 = std::max(ScreenXMin, ClipXMin), y0 = std::max(ScreenYMin, ClipYMin);
        const int x1 = std::min(ScreenXMax, ClipXMax), y1 = std::min(ScreenYMax, ClipYMax);
        if (x0 <= x1 && y0 <= y1) {
            BoxStaticAdd(x0, y0, x1, y1);
            CopyBlock(x0, y0, x1, y1, Log, x0, y0, Screen);
        }
    }
    RestoreClip();
    Switch_FogNZW();
}

void DrawSorted() {
    qsort(ListTri, (size_t)NbTriObj, sizeof(T_SORT), sub_qsort);
    for (int i = 0; i < NbTriObj; i++) {
        const T_SORT& t = ListTri[i];
        if (t.Num & SORT_KIND_MASK) continue;
        CredObject* c = &s_cred_objects[t.ZMax];
        PrepareDisplay(c, t.Depth);
        if (ObjectDisplay(&c->Obj)) QueueDrawnMoving();
    }
}

// Sends the next walker out (slots 2..N-1 in turn) while fewer than four walk.
void SendNextWalker() {
    if (s_walkers >= kMaxWalkers || s_nbFigures <= 2) return;
    s_cred_objects[s_nextSlot].State = ST_SENT;
    s_walkers++;
    if (++s_nextSlot >= s_nbFigures) s_nextSlot = 2;
}

void DrawText() {
    const u32 now = TimerRefHR;
    s32 y = H() - (s32)((now - s_scrollTime) / 20);
    CreditLine line;
    const u8* end = s_blob + s_blobSize;
    if (y < -39 && ReadCreditLine(s_topLine, end, &line) && line.kind != '.' && line.next) {
        y += 40;
        s_topLine = line.next;
        s_scrollTime = now - (u32)(H() - y) * 20;
    }
    const u8* p = s_topLine;
    for (int k = 0; k < H() / 40 + 1 && p; k++, y += 40) {
        if (!ReadCreditLine(p, end, &line)) break;
        if (line.kind == '>') ColMask = 189;
        else if (line.kind == '+' || line.kind == '-') ColMask = 15;
        if (line.text[0]) {
            const int w = SizeFont(line.text);
            const int x = W() / 2 - w / 2;
            Font(x, y, line.text);
            const int x0 = std::max(x, 0), x1 = std::min(x + w + 1, W());
            const int top = line.hasTall ? std::max(y, 0) : std::max(y + 6, 0);
            const int bottom = std::min(y + 36, H());
            if (x0 < x1 && top < bottom) BoxMovingAdd(x0, top, x1 - 1, bottom - 1);
        }
        if (line.kind == '.') {
            s_end = true;
            break;
        }
        p = line.next;
    }
}

// Walker schedule of one frame; under a fixed time step the figure work sees
// game time advance in whole steps while the text keeps the real game time.
void ScheduleWalkers(u32 now) {
    if (FixedTimestep <= 0) {
        SendNextWalker();
        return;
    }
    const u32 step = (u32)FixedTimestep;
    const u32 elapsed = s_stepRemainder + (now - s_lastFrameTime);
    const u32 steps = elapsed / step;
    s_stepRemainder = elapsed % step;
    s_lastFrameTime = now;
    const u32 run = std::min<u32>(steps, 8);
    s_steppedTime += run * step;
    TimerRefHR = s_steppedTime;
    for (u32 i = 0; i < run && s_walkers < kMaxWalkers; i++) SendNextWalker();
}

bool StickOrTrigger(u32 code) { return code >= 1039 && code <= 1048; }

void StandingFigure(int slot, s32 x, s32 y, s32 z, s32 beta, int frame) {
    CredObject* c = &s_cred_objects[slot];
    DressFigure(c);
    c->Obj.X = x, c->Obj.Y = y, c->Obj.Z = z;
    c->Obj.Beta = c->Heading = beta;
    if (frame) ObjectSetFrame(&c->Obj, frame);
    c->State = ST_STANDING;
}

void DrawStanding(int slot) {
    CredObject* c = &s_cred_objects[slot];
    SetCLUT(PalLevel);
    Switch_FogNZW();
    if (ObjectDisplay(&c->Obj)) QueueDrawnMoving();
}

}  // namespace

int sub_qsort(const void* a, const void* b) {
    const s32 da = ((const T_SORT*)a)->Depth, db = ((const T_SORT*)b)->Depth;
    return (db > da) - (db < da);
}

int ParseCreditsBlob(const u8* blob, u32 size, int mode) {
    if (!blob) return kCreditsNoBuffer;
    if (size < 12) return kCreditsTooShort;
    const u32 n = (u32)Get32(blob);
    if (n > (u32)kMaxCreditFigures) return kCreditsTooManyFigures;
    const u32 text = (u32)Get32(blob + 4);
    if ((u64)text != 12 + 420ull * n) return kCreditsBadTextOffset;
    if (text > size) return kCreditsTextPastEnd;

    const s64 s = Get32(blob + 8);
    if (!Inside(s, 0, kSceneHeaderBytes, size)) return kCreditsBadScene;
    const u8* hdr = blob + s;
    if (!Inside(s, Get32(hdr + 4), 768, size) || !Inside(s, Get32(hdr + 12), kShadeTableBytes, size) ||
        !Inside(s, Get32(hdr + 16), kTransTableBytes, size))
        return kCreditsBadScene;

    for (u32 i = 0; i < n; i++) {
        const u8* rec = blob + 12 + 420 * i + 408;
        const s32 body = Get32(rec), walk = Get32(rec + 4), arrive = Get32(rec + 8);
        if (!BodyFits(blob, size, body) || !AnimFits(blob, size, walk) || !AnimFits(blob, size, arrive))
            return kCreditsBadFigure;
        CredObject& c = s_cred_objects[i];
        c.BodyOfs = body, c.WalkOfs = walk, c.ArriveOfs = arrive;
    }

    // Every line up to the closing "." must end inside the blob.
    const u8* p = blob + text;
    CreditLine line;
    for (;;) {
        if (!p || !ReadCreditLine(p, blob + size, &line)) return kCreditsNoEndLine;
        if (line.kind == '.') break;
        p = line.next;
    }
    if (mode == 1 && n < 2) return kCreditsTooFewFigures;
    return 0;
}

void GamePlayCredits(const char* path, int mode) {
    // Loading.
    if (!ScreenAux) {
        fprintf(stderr, "[credits] aborting: ScreenAux is NULL\n");
        return;
    }
    const u32 size = HQF_Init(path, 0);
    // The blob is read into the spare screen: it must fit there with the
    // loader's slack, whatever the render size says.
    const u64 room = std::min<u64>((u64)W() * H() * 2 + 1024, ListMem[1].Size);
    if (size == 0 || (u64)size + 512 > room) {
        HQF_LoadClose(nullptr, 0);
        return;
    }
    if (HQF_LoadClose(ScreenAux, room) != size) return;
    const int rc = ParseCreditsBlob(ScreenAux, size, mode);
    if (rc != 0) {
        fprintf(stderr, "[credits] aborting: ParseCreditsBlob rc=%d\n", rc);
        Log_Warn("[credits] the credits data is damaged (%d); no credits", rc);
        return;
    }
    s_blob = ScreenAux;
    s_blobSize = size;
    s_nbFigures = Get32(s_blob);

    // Scene set-up.
    InitObjects(BufferAnim, kAnimBufferBytes, nullptr, nullptr);
    LastIdxPalette = -1;
    const u8* hdr = s_blob + Get32(s_blob + 8);
    PalCredits = (u8*)hdr + Get32(hdr + 4);
    PtrCLUTGouraud = PtrCLUTFog = (u8*)hdr + Get32(hdr + 12);
    PtrTruePal = nullptr;   // the rows moved: the next SetCLUT selects afresh
    PtrTransPal = (u8*)hdr + Get32(hdr + 16);
    PalLevel = Get32(hdr + 24);
    FogCoul = Get32(hdr + 32);
    if (PtrPal) FadeToBlackAndSamples(PtrPal);
    HQ_StopSample();

    SetProjection((W() - 1) / 2, (H() - 1) / 2, 1000, 600, 600);
    SetPosCamera(23552, 1536, 20480);
    SetAngleCamera(75, 2500, 0);
    SetFollowCamera(5000);
    SetLightVector(600, 1500);
    ClipZFar = kCreditsClipZFar;
    StartZFog = kCreditsStartZFog;
    SetFillerFog();

    BoxReset();
    ClearColor = 0x0101010101010101ull * (u8)FogCoul;
    BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
    FastCopy(Screen, Log, (u32)(W() * H()));
    if (PtrZBuffer) memset(PtrZBuffer, 0xFF, (size_t)std::min<u64>((u64)W() * H() * 2, ListMem[0].Size));

    if (mode == 1) {
        StandingFigure(0, 24248, 331, 20336, 2990, 0);
        StandingFigure(1, 23802, 500, 20320, 1024, 6);
        DrawStanding(1);
        DrawStanding(0);
    }
    BoxUpdate();
    FadeToPal(PalCredits);

    s_scrollTime = s_steppedTime = s_lastFrameTime = s_startTime = TimerRefHR;
    s_topLine = s_blob + Get32(s_blob + 4);
    ManageEvents();
    ManageTime();
    Switch_FogNZW();
    s_walkers = 0;
    s_nextSlot = 2;
    s_stepRemainder = 0;
    s_end = false;

    // Frame loop.
    while (!s_end) {
        ManageEvents();
        ManageTime();
        MyKey = Key;
        GetInput(0);
        UpdateJoystick();
        if (MyKey != 0 || (s_firstPressedThisFrame != 0 && !StickOrTrigger(s_firstPressedThisFrame))) break;
        if (Console_SkipModals()) break;
        if (Sample_Driver_Enabled && NextMusicTimer < TimerRefHR) PlayMusic(2, 0);
        NbTriObj = 0;

        const u32 now = TimerRefHR;
        ScheduleWalkers(now);
        for (int n = 0; n < s_nbFigures; n++) {
            CredObject* c = &s_cred_objects[n];
            if (c->State == ST_SENT) SendOut(c);
            if (c->State == ST_WALKING) {
                Walk(c);
                Enlist(n);
            } else if (c->State == ST_ARRIVING) {
                if (ObjectSetInterDep(&c->Obj) & 2) {
                    s_walkers--;
                    c->State = ST_IDLE;
                    BakeIn(c);
                } else {
                    Enlist(n);
                }
            } else if (c->State == ST_STANDING) {
                ObjectSetInterDep(&c->Obj);
                Enlist(n);
            }
        }
        DrawSorted();
        TimerRefHR = now;
        DrawText();

        ManageEvents();
        ManageTime();
        BoxUpdate();
        CmptFrame++;
    }

    // Ending.
    InitObjects(BufferAnim, kAnimBufferBytes, GivePtrBody, GivePtrAnim);
    ClearColor = 0;
    FlagBlackPal = 0;
    FadeToBlack(PalCredits);
    ChoicePalette();
    SetFillerFog();
    SetCLUT(PalLevel);
    Switch_Normal();
}

void Credits(int mode) {
    SaveTimer();
    WaitNoInput();
    const s32 vx = VueOffsetX, vy = VueOffsetY, vz = VueOffsetZ;
    const s32 alpha = AlphaCam, beta = BetaCam, gamma = GammaCam, dist = VueDistance;
    const int lightA = AlphaLight, lightB = BetaLight;

    StopMusic();
    while (FadeOutSamples(200) > 0) {
        if (FixedDtActive && FixedDtTicking) Timer_FixedDtPump();
        if (g_platform.Delay) g_platform.Delay(1);
    }
    PauseSamples();
    if (!PtrPal) PtrPal = PtrPalNormal;

    // Keep the depth buffer and the blend buffer: the figures use both.
    const size_t zbytes = PtrZBuffer ? (size_t)ListMem[0].Size : 0;
    u8* zcopy = zbytes ? (u8*)malloc(zbytes) : nullptr;
    if (zcopy) memcpy(zcopy, PtrZBuffer, zbytes);
    u8* animCopy = BufferAnim ? (u8*)malloc(kAnimBufferBytes) : nullptr;
    if (animCopy) memcpy(animCopy, BufferAnim, kAnimBufferBytes);
    u8* const blendCursor = PtrLib3DBufferAnim;

    s_slide_show_active = 1;
    for (CredObject& c : s_cred_objects) c = CredObject{};
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "zarn.hqr");
    GamePlayCredits(path, mode);

    // Clean-up.
    s_slide_show_active = 0;
    s_blob = nullptr;
    if (zcopy) {
        memcpy(PtrZBuffer, zcopy, zbytes);
        free(zcopy);
    }
    if (animCopy) {
        memcpy(BufferAnim, animCopy, kAnimBufferBytes);
        free(animCopy);
    }
    PtrLib3DBufferAnim = blendCursor;
    InstallWorldHooks(CubeMode);
    FlagFade = 1;
    FirstTime = 1;
    GameInProgress = 1;
    VueOffsetX = vx, VueOffsetY = vy, VueOffsetZ = vz;
    AlphaCam = alpha, BetaCam = beta, GammaCam = gamma, VueDistance = dist;
    SetLightVector(lightA, lightB);
    if (mode == 0 && LoadMenuPicture(Screen)) {
        memcpy(Log, Screen, (size_t)W() * H());
        BoxStaticFullflip();
    }
    FadeMenu = 1;
    WaitNoInput();
    RestoreTimer();
}
