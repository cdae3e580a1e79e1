// The behaviour menu: over the frozen scene, one line of boxes shows the hero
// as it looks in each behaviour of that line, the chosen one turning, its name
// below and a panel of life, magic, money, keys and clovers. Lines are linked
// up and down; some open only once a game variable is set.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "render/bodydisplay.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "ui/screen_kit.h"
#include "ui/ui.h"
#include "devtools/devtools.h"
#include "world/scene_palette.h"
#include "world/world.h"

// Runs the choice of behaviour as a loop of its own, with the game's timer, camera and Island set
// aside and put back at the end. MenuComportement sets the line links and builds the models, then
// writes Comportement as soon as the selection moves, and the boxes find out from that global
// which of them is chosen. BuildModels and SetDeb must have run before drawing, since the boxes
// read InvObjJorvel and DebComportement. Drawing goes to Log, BoxStaticAdd notes the changed areas
// and BoxBlit presents them. SetComportement applies the last choice to the game after the loop.
T_MENU_COMP ListMenuComp[kMenuCompLines] = {
    {-1, 3, 1, 4, {0, 1, 2, 3}},  {12, 0, 3, 1, {4, 8, 0, 0}},  {-1, -1, -1, 1, {5, 0, 0, 0}},
    {22, 1, 0, 1, {6, 0, 0, 0}},  {-1, -1, -1, 2, {7, 9, 0, 0}}, {-1, -1, -1, 2, {10, 11, 0, 0}},
    {-1, 3, 0, 1, {12, 0, 0, 0}}, {-1, -1, -1, 1, {13, 0, 0, 0}},
};
// The current line in ListMenuComp, the chosen box within that line, and the distance from the
// menu's left edge to the first box. SetDeb must follow a change of line, because the distance
// depends on the number of boxes.
int ComportementMenu, IndexComportement, DebComportement;
// One model per behaviour, rebuilt by BuildModels each time the menu opens. A Body of -1 means
// there is nothing to draw.
T_OBJ_3D InvObjJorvel[kNbComportements];
T_BOUND_ANGLE_MOVE RealRot;

namespace {

constexpr u32 kActionMenu = 0x20;
// Contains kActionMenu (0x20), so a held menu key counts as a close action; MenuComportement
// therefore tests this mask only once its hold phase is over.
constexpr u32 kCloseActions = 0x620;   // behaviour menu, use, menus
constexpr u32 kKeyEscape = 41;
constexpr u32 kHoldMs = 39;
constexpr u32 kTimedMs = 2000;

int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }
int MenuX0() { return (W() - 450) / 2; }
// Screens of 480 lines or fewer all use 240 as the middle; taller ones use half their height.
int Yc() { return H() <= 480 ? 240 : H() / 2; }
int BoxX(int i) { return MenuX0() + DebComportement + 110 * i; }

const T_MENU_COMP& Line() { return ListMenuComp[std::clamp(ComportementMenu, 0, kMenuCompLines - 1)]; }
int LineCount() { return std::clamp(Line().Count, 1, 4); }

int LineOf(int behaviour) {
    for (int l = 0; l < kMenuCompLines; l++)
        for (int i = 0; i < std::clamp(ListMenuComp[l].Count, 1, 4); i++)
            if (ListMenuComp[l].Comp[i] == behaviour) return l;
    return 0;
}

// Centres the boxes in the 450-pixel menu: each is 100 wide with a gap of 10. Four boxes take 430,
// so the first starts at 225 - 215 = 10; a single box starts at 225 - 50 = 175.
void SetDeb() { DebComportement = 225 - (110 * LineCount() - 10) / 2; }

// The line reached by following the links up (dir < 0) or down, skipping
// lines still locked; the current line when none is open that way.
int NextLine(int dir) {
    int l = ComportementMenu;
    for (int guard = 0; guard < kMenuCompLines; guard++) {
        const int n = dir < 0 ? ListMenuComp[l].Up : ListMenuComp[l].Down;
        if (n < 0 || n >= kMenuCompLines || n == ComportementMenu) return ComportementMenu;
        const int var = ListMenuComp[n].Var;
        if (var == -1 || (var >= 0 && var < kNbVarGame && ListVarGame[var] != 0)) return n;
        l = n;
    }
    return ComportementMenu;
}

// Starts the turn again from the present time; done on opening and when the choice moves to
// another box, so the newly chosen model doesn't take over the old turn.
void ResetRealRot() { RealRot = {-1024, 500, (s32)TimerRefHR, 0, 0}; }

// An angle of -1 turns the model on from where it stands; other values set its direction, kept
// within 0 to 4095. Every box sets its own projection, centred at xi + 49, yc - 71, the middle of
// the clip rectangle that keeps the model inside.
void DrawModel(int behaviour, int xi, int angle) {
    if (behaviour < 0 || behaviour >= kNbComportements) return;
    const int yc = Yc();
    T_OBJ_3D* o = &InvObjJorvel[behaviour];
    if (o->Body == -1) return;
    MemoClip();
    SetClip(xi, yc - 130, xi + 98, yc - 12);
    SetIsoProjection(xi + 49, yc - 71);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(0, 0, 0);
    SetLightVector(AlphaLight, BetaLight);
    if (angle == -1) o->Beta = (o->Beta + GetDeltaMove(&RealRot)) & 4095;
    else o->Beta = angle & 4095;
    const int status = ObjectSetInterDep(o);
    if (status == OBJ_STATUS_INTERPOLATING) ObjectSetInterFrame(o);
    // The standing animation must not walk the model out of its box.
    o->X = 0, o->Y = -600, o->Z = 0;
    ObjectDisplay(o);
    RestoreClip();
}

void DrawName(int behaviour) {
    const int x0 = MenuX0(), yc = Yc();
    const int nx0 = x0 + 10, ny0 = yc - 1, nx1 = x0 + 440, ny1 = yc + 39;
    BackupAngles(nx0, ny0, nx1, ny1);
    DrawCadreBox(nx0, ny0, nx1, ny1, 0);
    DrawCadre(nx0, ny0, nx1, ny1, CADRE_PIXEL_CORNERS);
    RestoreAngles(nx0, ny0, nx1, ny1);
    int arrows = 0;
    // An arrow appears only where NextLine really leads to another line, so locked lines are not
    // hinted at.
    if (NextLine(-1) != ComportementMenu) arrows |= CADRE_SPRITE_TOPLEFT;
    if (NextLine(1) != ComportementMenu) arrows |= CADRE_SPRITE_BOTTOMRIGHT;
    if (arrows) DrawAngles(nx0, ny0, nx1, ny1, arrows);
    char name[256];
    if (GetMultiText(80 + behaviour, name)) {
        MemoClip();
        SetClip(nx0 + 1, ny0 + 1, nx1 - 1, ny1 - 1);
        ColMask = 15;
        Font(x0 + (450 - SizeFont(name)) / 2, yc, name);
        RestoreClip();
    }
    BoxStaticAdd(nx0, ny0, nx1, ny1);
}

void DrawBox(int box, int behaviour, int angle) {
    const int xi = BoxX(box), yc = Yc();
    // The highlight follows Comportement and not the box number. A caller that moves the choice
    // must change Comportement before it redraws the old box, or that box stays lit.
    const bool selected = behaviour == Comportement;
    const int x0 = xi - 1, y0 = yc - 131, x1 = xi + 99, y1 = yc - 11;
    BackupAngles(x0, y0, x1, y1);
    DrawCadreBox(x0, y0, x1, y1, selected ? 166 : 0);
    DrawCadre(x0, y0, x1, y1, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, y0, x1, y1);
    DrawModel(behaviour, xi, angle);
    BoxStaticAdd(x0, y0, x1, y1);
    if (selected) DrawName(behaviour);
}

// Draws the filled part up to fillTo and the rest in colour 0, then the frame. Clamping lets
// callers pass values beyond the bar; at either end only one of the two parts is drawn, and
// otherwise the empty part starts one pixel further so the fill keeps its last column.
void Bar(int x0, int y0, int x1, int y1, int fillTo, int colour) {
    fillTo = std::clamp(fillTo, x0, x1);
    if (fillTo > x0) Box(x0, y0, fillTo, y1, colour);
    if (fillTo < x1) Box(fillTo + (fillTo > x0 ? 1 : 0), y0, x1, y1, 0);
    DrawCadre(x0, y0, x1, y1, 0);
}

void DrawStatus() {
    const int x0 = MenuX0(), yc = Yc();
    const T_OBJET& hero = ListObjet[0];
    BackupAngles(x0, yc + 60, x0 + 450, yc + 140);
    Box(x0, yc + 60, x0 + 450, yc + 140, 0);
    DrawCadre(x0, yc + 60, x0 + 450, yc + 140, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, yc + 60, x0 + 450, yc + 140);

    DrawRawSpriteEntry(4, x0 + 9, yc + 73);
    const int life = std::clamp<int>(hero.Life, 0, 255);
    // A life of 255 fills all 300 pixels; 128 gives 128 * 300 / 255 = 150.
    Bar(x0 + 25, yc + 70, x0 + 325, yc + 85, x0 + 25 + life * 300 / 255, 74);
    DrawRawSpriteEntry(5, x0 + 9, yc + 96);
    if (MagicLevel > 0)
        Bar(x0 + 25, yc + 95, x0 + 25 + MagicLevel * 75, yc + 110, x0 + 25 + MagicPoint * 300 / 80, 200);

    char text[32];
    ColMask = 155;
    DrawRawSpriteEntry(Planet >= 2 ? 19 : 18, x0 + 340, yc + 75);
    snprintf(text, sizeof text, "%d", (int)(Planet >= 2 ? NbZlitosPieces : NbGoldPieces));
    Font(x0 + 370, yc + 65, text);
    DrawRawSpriteEntry(6, x0 + 340, yc + 115);
    snprintf(text, sizeof text, "%d", (int)NbLittleKeys);
    ColMask = 155;
    Font(x0 + 370, yc + 100, text);
    const int held = ListVarGame[251];
    // One sprite per clover box, ten at most; the first ones, as many as variable 251 holds, are
    // drawn full with sprite 1.
    for (int k = 0; k < std::min<int>(NbCloverBox, 10); k++)
        DrawRawSpriteEntry(k < held ? 1 : 0, x0 + 25 + 30 * k, yc + 118);
    BoxStaticAdd(x0, yc + 60, x0 + 450, yc + 140);
}

// Builds the hero as it looks in every behaviour: that behaviour's body for
// the hero's outfit and its standing animation.
void BuildModels() {
    T_OBJET& hero = ListObjet[0];
    u8* const saved = hero.PtrFile3D;
    for (int b = 0; b < kNbComportements; b++) {
        T_OBJ_3D* o = &InvObjJorvel[b];
        memset(o, 0, sizeof *o);
        // The memset leaves 0, which is a usable body number, so the fields that mean "none" are
        // set to -1 by hand.
        o->Body = o->NextBody = o->Anim = -1;
        o->Texture = o->NextTexture = -1;
        // The search goes through the hero's own file pointer, which is lent to each behaviour in
        // turn and put back before anything else can use it. An outfit without a body here falls
        // back to body 0; if that is missing too, TheEnd is called.
        hero.PtrFile3D = ListComportement[b].PtrFile3D;
        s32 body = SearchBody(hero.GenBody, 0);
        if (body == -1) body = SearchBody(0, 0);
        hero.PtrFile3D = saved;
        if (body == -1) TheEnd(3, "0");
        o->Body = o->NextBody = body;
        o->Y = -600;
        ObjectInitAnim(o, ListComportement[b].Anim);
    }
}

void Poll(bool timed) {
    ManageTime();
    if (!timed) MyGetInput();
}

// Waits for the directions to be let go, the chosen model turning meanwhile.
void WaitDirectionsReleased() {
    // The low four bits are the directions: 1 and 2 change the line, 4 and 8 the box. Waiting for
    // all of them to clear makes one press move the choice one step.
    while (s_held & 15) {
        Poll(false);
        DrawComportement(IndexComportement, Comportement, -1);
    }
}

}  // namespace

void DrawComportement(int box, int behaviour, int angle) {
    DrawBox(box, behaviour, angle);
    BoxBlit();
}

// Draws both panels whole. With an angle of -1 the chosen model turns and the others stand as the
// hero stands in the scene; any other angle is used for all of them.
void DrawMenuComportement(int angle) {
    const int x0 = MenuX0(), yc = Yc();
    SetIsoProjection(W() / 2 - 9, H() / 2);
    BackupAngles(x0, yc - 140, x0 + 450, yc + 50);
    ShadeBoxBlk(x0, yc - 140, x0 + 450, yc + 50, 8);
    DrawCadre(x0, yc - 140, x0 + 450, yc + 50, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, yc - 140, x0 + 450, yc + 50);
    const T_MENU_COMP& line = Line();
    const int count = LineCount();
    // Clamped first in case Comportement is not on this line; when it is, the loop below sets the
    // index to its box.
    IndexComportement = std::clamp(IndexComportement, 0, count - 1);
    for (int i = 0; i < count; i++) {
        if (line.Comp[i] == Comportement) IndexComportement = i;
    }
    for (int i = 0; i < count; i++) {
        const bool sel = i == IndexComportement;
        DrawBox(i, line.Comp[i], sel ? angle : (angle == -1 ? ListObjet[0].Obj.Beta : angle));
    }
    DrawStatus();
    BoxStaticAdd(x0, yc + 60, x0 + 450, yc + 140);
    BoxStaticAdd(x0, yc - 140, x0 + 450, yc + 50);
    BoxBlit();
}

void IncrustComportement(u8 behaviour) {
    // Only one behaviour name is shown at a time.
    for (T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Type == INCRUST_SYSTEXT) d.Num = -1;
    InitIncrustDisp(INCRUST_SYSTEXT, behaviour, 10, ClipWindowYMax - 40, 15, 0, 1);
}

void LinkBuggyRow(bool linked) {
    ListMenuComp[0].Up = linked ? 6 : 3;
    ListMenuComp[3].Down = linked ? 6 : 0;
}

void SetMenuComportementCount() { ListMenuComp[LineOf(4)].Count = TabInv[12].Holding == 1 ? 2 : 1; }

// A non-zero timed shows the menu for about two seconds without taking directions; otherwise the
// player moves the choice until the menu closes.
void MenuComportement(int timed) {
    SaveTimer();
    UnsetClip();
    const ScreenCamera camera = ScreenCamera_Save();
    SetVideoPalette(PtrPal);
    T_OBJET& hero = ListObjet[0];

    LinkBuggyRow(hero.Move == 12 || hero.Move == 13);
    SetMenuComportementCount();
    const u8 start = Comportement;
    ComportementMenu = LineOf(Comportement);
    SetDeb();

    bool restartProto = false;
    if (Comportement == 4 || Comportement == 8) {
        StopOneSample(5);
        hero.SampleHandle = 0;
        // Remembers that animation 1 was running, so that it can be started again below if the
        // behaviour stays the same.
        restartProto = hero.GenAnim == 1;
    }
    BuildModels();

    ResetRealRot();
    BackupScreen();
    const s32 savedIsland = Island;
    Island = 255;
    NormalWinDial();
    if (LastFileInit != 0) InitDial(0);

    DrawMenuComportement(hero.Obj.Beta);
    ManageTime();
    const u32 startTime = TimerRefHR;
    if (!timed) WaitDirectionsReleased();

    bool holdPhase = !timed;
    for (;;) {
        Poll(timed != 0);
        if (Console_SkipModals()) break;
        if (timed) {
            if (TimerRefHR - startTime > kTimedMs) break;
            if ((Input & kCloseActions) || MyKey == kKeyEscape) break;
        } else if (holdPhase) {
            // Releasing the menu key after more than 39 ms closes the menu, so holding it,
            // choosing and letting go is one gesture. Released at 30 ms it counts as a tap: the
            // menu stays open until a close action or Escape.
            if (!(Input & kActionMenu)) {
                if (TimerRefHR - startTime > kHoldMs) break;
                holdPhase = false;
            }
        } else if ((Input & kCloseActions) || MyKey == kKeyEscape) {
            break;
        }

        if (!timed) {
            const u32 dirs = s_held & 15;
            if (dirs & 3) {
                const int line = NextLine((dirs & 1) ? -1 : 1);
                if (line != ComportementMenu) {
                    ComportementMenu = line;
                    SetDeb();
                    // Keeps the column where the new line is long enough: from box 3 to a line of
                    // one box, the index becomes 0. Comportement must be set before the redraw,
                    // which looks it up in the line.
                    IndexComportement = std::min(IndexComportement, LineCount() - 1);
                    Comportement = (u8)Line().Comp[IndexComportement];
                    const int x0 = MenuX0(), yc = Yc();
                    // Brings the unshaded scene back under the upper panel; without it each change
                    // of line would shade the already shaded picture again.
                    CopyBlock(x0, yc - 140, x0 + 450, yc + 50, Screen, x0, yc - 140, Log);
                    DrawMenuComportement(-1);
                    WaitDirectionsReleased();
                }
            } else if ((dirs & 12) == 4 || (dirs & 12) == 8) {
                const int count = LineCount(), old = IndexComportement;
                // Wraps at both ends: with four boxes, right from 3 gives 0 and left from 0 gives
                // 3. On a line of one box the index stays as it is and nothing is redrawn.
                IndexComportement = (dirs & 8) ? (old + 1) % count : (old + count - 1) % count;
                if (IndexComportement != old) {
                    Comportement = (u8)Line().Comp[IndexComportement];
                    // Comportement already names the new box, so the old one is drawn without
                    // highlight and name, facing as the hero does.
                    DrawComportement(old, Line().Comp[old], hero.Obj.Beta);
                    ResetRealRot();
                    WaitDirectionsReleased();
                }
            }
        }
        DrawComportement(IndexComportement, Comportement, -1);
    }

    GetInput(kCloseActions);
    WaitNoKey = 1;
    MyKey = 0;
    if (s_held & 15) WaitNoInput();
    const u8 chosen = Comportement;
    // Leaving behaviour 12 goes through LeaveBuggy before SetComportement applies the new one.
    if (start == 12 && chosen != 12) {
        hero.Move = 1;
        LeaveBuggy(chosen);
    }
    SetComportement(chosen);
    // Island must be back before InitDial, whose number is worked out from it: island 2 needs file
    // 5.
    Island = savedIsland;
    NormalWinDial();
    if (LastFileInit != Island + 3) InitDial(Island + 3);
    PtrInit3DView();
    ScreenCamera_Restore(camera);
    if (CubeMode == 0) CameraCenter(0);
    RestoreScreen();
    RestoreTimer();
    if (chosen != start) {
        InitAnim(0, 0, 0);
    } else if (restartProto) {
        // Set to a value other than 1 before animation 1 is asked for again.
        hero.GenAnim = 255;
        InitAnim(1, 0, 0);
        ObjectSetFrame(&hero.Obj, 5);
        TimerProto = TimerRefHR + 500;
    }
}
