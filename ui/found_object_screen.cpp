// The found-object sequence: over the frozen scene the hero turns to the
// viewer and presents the object while a framed window opens, types the
// object's name, and flies into the top-left corner when a key closes it. The
// game opens it through g_gameScreenHooks; its geometry is the game's
// (game/found_object.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/hqr.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/found_object.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "render/screenshot.h"
#include "ui/ui.h"
#include "world/camera.h"
#include "world/scene_palette.h"
#include "world/texanim.h"
#include "world/world.h"

namespace {

constexpr u32 kSkipAction = 0x400;
constexpr u32 kEscapeKey = 41;

// The hero's generic animation g, looked up in its description; -1 absent.
intptr_t HeroAnim(s32 g) {
    const s32 a = SearchAnim(g);
    return a < 0 ? -1 : a;
}

// The object's body turning in the frame, a full turn every 2048 ms of game time.
void DrawBody(s32 o, const FoundObjFrame& f) {
    const u8* body = HQR_ObjFix ? static_cast<const u8*>(HQR_Get(HQR_ObjFix, o, nullptr)) : nullptr;
    if (!body) return;
    const s32 cl = ClipXMin, ct = ClipYMin, cr = ClipXMax, cb = ClipYMax;
    ClipXMin = std::max(f.x0, cl), ClipYMin = std::max(f.y0, ct);
    ClipXMax = std::min(f.x1, cr), ClipYMax = std::min(f.y1, cb);
    const s32 vx = VueOffsetX, vy = VueOffsetY, vz = VueOffsetZ;
    const s32 ca = AlphaCam, cbeta = BetaCam, cg = GammaCam, dist = VueDistance;
    const int la = AlphaLight, lb = BetaLight;
    SetProjection((f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2, 128, f.scale, f.scale);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(240, 0, 0);
    SetFollowCamera(10000);
    BodyDisplay(0, 0, 0, 0, s32((u32)(TimerRefHR * 40u) / 20) & 4095, 0, body);
    VueOffsetX = vx, VueOffsetY = vy, VueOffsetZ = vz;
    AlphaCam = ca, BetaCam = cbeta, GammaCam = cg, VueDistance = dist;
    AlphaLight = la, BetaLight = lb;
    SetLightVector(la, lb);
    ClipXMin = cl, ClipYMin = ct, ClipXMax = cr, ClipYMax = cb;
}


}  // namespace

void FoundObjectScreen(int item) {
    if (s_verbose)
        fprintf(stderr,
                "[control] modal: DoFoundObj(numvar=%d, DemoSlide=%d) -- found-object cinematic; under DemoSlide it "
                "auto-advances on a timer\n",
                item, DemoSlide);
    const s32 o = FoundObj_ObjectOf(item);
    if (o < 0 || NbObjets <= 0) {
        Log_Info("[life] found object: item %d (or its holding state) outside the inventory", item);
        return;
    }
    T_OBJET& hero = ListObjet[0];
    const u8 savedBulle = Bulle;
    Bulle = 0;
    // A behaviour name or a floating line would stay frozen over the sequence.
    FreeDialogueOverlays();
    for (T_BOX* b = pBoxMovingList; b; b = b->Next) BoxOneClean(b);

    // The sequence cuts the scene above the dialogue window; the caller's clip
    // window comes back when it ends, or everything drawn afterwards stays cut.
    const int window[4] = {ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax};
    const int clip[4] = {ClipXMin, ClipYMin, ClipXMax, ClipYMax};
    const s32 w = (s32)ModeDesiredX, h = (s32)ModeDesiredY;
    VueDistance = 10500;
    StartXCube = hero.Obj.X / 512;
    StartYCube = (hero.Obj.Y + 256) / 256;
    StartZCube = hero.Obj.Z / 512;
    CameraCenter(0);
    AffScene(3);
    FixeCinemaMode(0);
    // The frozen scene is what the closing window flies back over.
    if (ScreenAux && Log) FastCopy(ScreenAux, Log, (u32)(w * h));
    BoxBlit();
    BoxReset();
    HQ_MixSample(6, 4096, 0, 1, 64, 127);

    // The name is typed in the dialogue window and spoken where a voice exists.
    FlagAnimWhoSpeak = 1;
    NormalWinDial();
    NumObjSpeak = 0;
    InitDial(2);
    const bool hasText = GetText(o) != 0;
    if (hasText) GereFlagDial(o);
    int textState = 0;   // 1 typing, 2 a full page waits, 0 all shown
    if (FlagDisplayText && hasText) {
        DialNbLine = 0;
        MinDegrade = 192;
        MaxDegrade = 204;
        InitDialText();
        NewInitDialWindow();
        textState = 1;
    }
    const bool voices = FlagSpeak && FdNar;
    if (voices) Speak(o);

    const s32 b0 = hero.Obj.Beta;
    s32 target, turnAnim;
    FoundObj_TurnTarget(b0, CubeMode != 0, FoundObj_ViewerAngle(hero), &target, &turnAnim);
    ObjectInitAnim(&hero.Obj, HeroAnim(turnAnim));
    intptr_t present = HeroAnim(20);
    if (present == -1) present = HeroAnim(0);
    const u32 savedWork = hero.WorkFlags;
    hero.WorkFlags &= ~WF_VEHICLE;

    int phase = 0;
    u32 phaseStart = TimerRefHR;
    u32 advanceAt = TimerRefHR + 4000;
    bool keyHeld = true;   // a key must be released before a press counts
    bool pressKept = false;   // a press while the name is typed acts when it stops
    auto startClosing = [&] {
        FlagNextVoc = 0;
        if (voices && IsSamplePlaying(kSpeechSample)) StopOneSample(kSpeechSample);
        phaseStart = TimerRefHR;
        ObjectInitAnim(&hero.Obj, HeroAnim(0));
        phase = 1;
    };
    while (phase != 2) {
        ManageTime();
        DoTextureAnimation();
        const s32 t = (s32)(TimerRefHR - phaseStart);
        // The scene ends above the dialogue window; the name is typed inside it.
        SetClipWindow(0, 0, w - 1, (FlagDisplayText ? std::min(Dial_Y0, h) : h) - 1);
        AffScene(2);
        SetClipWindow(0, 0, w - 1, h - 1);
        UnsetClip();
        if (textState == 1) {
            textState = NextDialCar();
            if (textState == 2) advanceAt = (u32)DialNbLine * 1000 + TimerRefHR;
        }

        const FoundObjFrame f = FoundObj_Frame(phase, t, w, h);
        // The frame opens from a point: even that point is drawn and queued.
        if (f.x1 >= f.x0 && f.y1 >= f.y0) {
            BackupAngles(f.x0, f.y0, f.x1, f.y1);
            ShadeBoxBlk(f.x0, f.y0, f.x1, f.y1, 4);
            DrawBody(o, f);
            DrawCadre(f.x0, f.y0, f.x1, f.y1, 0);
            RestoreAngles(f.x0, f.y0, f.x1, f.y1);
            NewBox(&pBoxMovingList, f.x0, f.y0, std::min(f.x1 + 1, w), std::min(f.y1 + 1, h));
        }
        PtrInit3DView();
        CameraCenter(0);
        ObjectSetInterDep(&hero.Obj);

        if (phase == 0) {
            hero.Obj.Beta = (t > 0 && t < 500) ? b0 + (target - b0) * t / 500 : (t >= 500 ? target : b0);
            if (hero.Obj.Beta == target) ObjectInitAnim(&hero.Obj, present);
        } else {
            hero.Obj.Beta = (t > 0 && t < 400) ? target + (b0 - target) * t / 400 : (t >= 400 ? b0 : target);
            if (t >= 400 || hero.Obj.Beta == b0) phase = 2;
        }
        BoxBlit();

        if (s_found_capture_path[0] && --s_found_capture_countdown <= 0) {
            SavePNG(s_found_capture_path, Log, (u32)w, (u32)h, PtrPal);
            s_found_capture_path[0] = 0;
            break;
        }

        MyGetInput();
        const bool skip = MyKey == kEscapeKey || (Input & kSkipAction) || DbgSkipModals ||
                          (Console_SkipModals() && !s_found_capture_path[0]);
        const bool any = MyKey != 0 || Input != 0;
        // A press: the next page, or the end of the showing once the name is all there.
        auto press = [&] {
            if (textState == 2) {
                advanceAt = (u32)DialNbLine * 1000 + TimerRefHR;
                DialNbLine = 0;
                textState = 1;
            } else if (textState == 1) {
                pressKept = true;
            } else if (phase == 0) {
                startClosing();
            }
        };
        if (pressKept && textState != 1) {
            pressKept = false;
            press();
        }
        if (skip) {
            if (phase == 0) startClosing();
            else press();
        } else {
            // The demo lets the voice finish before it turns the page; a key
            // still turns it meanwhile.
            bool due = any && !keyHeld, chunk = false;
            if (DemoSlide && TimerRefHR >= advanceAt) {
                if (!(FlagSpeak && FdNar)) due = true;
                else if (!IsSamplePlaying(kSpeechSample)) {
                    if (FlagNextVoc) PlaySpeakVoc(FdNar), chunk = true;
                    else due = true;
                }
            }
            if (due && !chunk) press();
        }
        keyHeld = any;
    }

    hero.WorkFlags = savedWork;
    // A direction held through the sequence must not leave the hero walking.
    if (RetailFix_On(RETAIL_FIX_FOUND_OBJ_WALK) && hero.GenAnim != 0 && hero.FlagAnim != 4) {
        hero.FlagAnim = 0;
        InitAnim(0, 0, 0);
    }
    // The rest of the name is heard before the scene comes back.
    while (FlagSpeak && FdNar) {
        if (!IsSamplePlaying(kSpeechSample)) {
            if (!FlagNextVoc) break;
            PlaySpeakVoc(FdNar);
        }
        MyGetInput();
        if (MyKey == kEscapeKey || (Input & kSkipAction) || DbgSkipModals || Console_SkipModals()) break;
        ManageTime();
    }
    StopSpeak();
    // The action, search and menu keys that closed the sequence act only once
    // released: the game must not take the same press as a new one.
    GetInput(0x580);
    WaitNoKey = 1;
    MyKey = 0;
    SetClipWindow(window[0], window[1], window[2], window[3]);
    ClipXMin = clip[0], ClipYMin = clip[1], ClipXMax = clip[2], ClipYMax = clip[3];
    RestoreScreen();
    NormalWinDial();
    InitDial(Island + 3);
    FlagAnimWhoSpeak = 0;
    switch (o) {
    case 1: case 11: case 23:
        if (ListVarGame[Weapon] == 0) Weapon = (u8)o;
        break;
    case 2:   // the darts are in hand
        for (int i = 0; i < kNbDarts; i++) {
            T_DART d = GetDart(i);
            d.Flags |= 1;
            PutDart(i, d);
        }
        ListVarGame[2] = 3;
        break;
    case 12: SetMenuComportementCount(); break;
    default: break;
    }
    Bulle = savedBulle;
    BoxReset();
    FirstTime = 1;
}
