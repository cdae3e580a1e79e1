// Dial: one text of the loaded bank shown as a dialogue over the frozen scene,
// with the speaker's voice, its talking animation and the speech bubble.
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/math3d.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "render/screenshot.h"
#include "render/services.h"
#include "render/sprite.h"
#include "world/frame.h"
#include "world/incrust.h"
#include "world/world.h"

// The scene's dialogue displays draw through the bubble and the text bank.
namespace {
// The assignment sits in a comma expression ending in true, so it runs when this file's statics
// are initialised; the bool exists only to carry it. The other two hook tables below are filled
// the same way.
const bool s_incrustHooked = (g_incrustTextHooks = {DrawBulle, GetMultiText}, true);
// Speech finds its line among the bank's texts and places the voice on the speaker.
int TextCount() { return MaxText; }
int DialogueFlags() { return FlagDial; }
int DialogueSpeaker() { return NumObjDial; }
const bool s_mediaHooked = (g_mediaGameHooks.textCount = TextCount, g_mediaGameHooks.dialogueFlags = DialogueFlags,
                            g_mediaGameHooks.dialogueSpeaker = DialogueSpeaker, true);
// The scripts, zones and hotkeys speak, ask and show pictures through these.
void SayText(u8 speaker, int text, int restoreAfter) {
    NumObjDial = speaker;
    Dial(text, restoreAfter);
}
bool OfferChoice(u16 text) {
    // A full list refuses the text and stays as it was; the caller learns it from the false.
    if (GameNbChoices >= kMaxChoices) return false;
    GameListChoice[GameNbChoices++] = text;
    return true;
}
void AskChoice(u8 speaker, int question) {
    NumObjDial = speaker;
    GameAskChoice(question);
    // The offers are used up with their question, so the next OfferChoice starts from an empty
    // list.
    GameNbChoices = 0;
}
int ChoiceMade() { return GameChoice; }
void PictureMessage(u8 speaker, u8 picture, u8* backBuffer, u8 effect, int text) {
    NumObjDial = speaker;
    EffectPcxMess(picture, backBuffer, effect, text);
}
const bool s_gameDialogueHooked = (g_gameDialogueHooks = {SayText, OfferChoice, AskChoice, ChoiceMade, PictureMessage,
                                                          IncrustComportement},
                                   true);

constexpr u32 kKeyEscape = 41;
constexpr u32 kActionMenus = 0x400;     // action bit 10
constexpr u32 kLatchedActions = 0x7F0;  // action bits 4 to 10

// Points into ListObjet and stays set after EndWhoSpeak. Whether the speaker is being animated is
// told by FlagAnimWhoSpeak, not by this pointer.
T_OBJET* s_whoSpeak;
s32 s_xSpeak, s_ySpeak, s_zSpeak;
s32 s_alphaSpeak, s_betaSpeak, s_gammaSpeak;
intptr_t s_orgAnimSpeak;
// The bubble is sprite 170 or 171, swapped by flipping the low bit. Starting at 171 gives the
// first speaker 170, and -1 matches no actor because DrawBulle turns negative numbers away.
int s_spriteBulle = 171, s_lastBulle = -1;

bool VoiceOn() { return FlagSpeak && FdNar; }
bool VoicePlaying() { return IsSamplePlaying(kSpeechSample) != 0; }

// Starts the next announced chunk of the voice when the last one ended.
void NextVoiceChunk() {
    if (VoiceOn() && FlagNextVoc && !VoicePlaying()) PlaySpeakVoc(FdNar);
}
// Also true in the gap between two chunks, when nothing plays but another is announced, so a
// dialogue does not end in the middle of its voice.
bool VoiceLeft() { return VoiceOn() && (VoicePlaying() || FlagNextVoc); }

// Asked for, or no one to press a key, unless a capture waits for its picture.
bool SkipModal() { return DbgSkipModals || (Console_SkipModals() && !s_dial_capture_path[0]); }
bool SkipKey() { return MyKey == kKeyEscape || (Input & kActionMenus) || SkipModal(); }
bool AnyInput() { return MyKey || Input; }

// The clip of before the dialogue, kept inside the clip window.
void RestoreClipInsideWindow() {
    RestoreClip();
    ClipXMin = std::max(ClipXMin, ClipWindowXMin), ClipYMin = std::max(ClipYMin, ClipWindowYMin);
    ClipXMax = std::min(ClipXMax, ClipWindowXMax), ClipYMax = std::min(ClipYMax, ClipWindowYMax);
}

void StopVoice() {
    // Cleared before the sample is stopped, otherwise NextVoiceChunk would find the voice silent
    // and start the following chunk.
    FlagNextVoc = 0;
    if (VoicePlaying()) StopOneSample(kSpeechSample);
}

// One pass of a wait: the talking animation, the present and a poll, with the
// voice's next chunk and a step of the clock.
void WaitPass() {
    ManageTime();
    NextVoiceChunk();
    SpeakAnimation();
}

// Waits until nothing is held, then for a key or an action; under the demo
// slide show also ends after DialNbLine seconds of game time. True when the
// key was the skip key.
bool WaitPage() {
    // At least one pass runs before the test, so it sees freshly polled input. A key still held
    // from the page before cannot dismiss this one.
    do WaitPass();
    while ((AnyInput() || Key) && !SkipModal());
    // Counted from the release of the keys: 3 lines give 3000 units of TimerRefHR.
    const u32 end = TimerRefHR + (u32)DialNbLine * 1000;
    for (;;) {
        if (SkipModal()) return true;
        if (AnyInput()) return SkipKey();
        // The signed difference stays right when the 32-bit clock wraps: with end at 0x10 and the
        // clock at 0xFFFFFFF0 it is -32, still waiting.
        if (DemoSlide && (s32)(TimerRefHR - end) >= 0) return false;
        WaitPass();
    }
}

int ClampX(int x) { return std::clamp(x, 0, (int)ModeDesiredX - 1); }
int ClampY(int y) { return std::clamp(y, 0, (int)ModeDesiredY - 1); }

// Leaves the screen position in Xp and Yp. With CubeMode set, the point is first rotated into X0,
// Y0, Z0; otherwise the world coordinates are projected directly.
void ProjectWorld(int x, int y, int z) {
    if (CubeMode != 0) {
        WorldRotateInteger(x, y, z);
        LongProjectPoint(X0, Y0, Z0);
    } else {
        LongProjectPoint(x, y, z);
    }
}

const u8* SpriteBank(int num) {
    return HQRPtrSprite ? (const u8*)HQR_Get(HQRPtrSprite, num, nullptr) : nullptr;
}

void EndBox(bool moving) {
    // ScreenXMin to ScreenYMax hold the extent of the last drawing, so this must follow its
    // AffGraph at once. A sprite wholly outside the clip adds no box.
    int x0 = std::max(ScreenXMin, ClipXMin), y0 = std::max(ScreenYMin, ClipYMin);
    int x1 = std::min(ScreenXMax, ClipXMax), y1 = std::min(ScreenYMax, ClipYMax);
    if (x0 > x1 || y0 > y1) return;
    if (moving) BoxMovingAdd(x0, y0, x1, y1);
    else BoxStaticAdd(x0, y0, x1, y1);
}

// Talking animation of an actor's description: the entry numbered genAnim, or else 0.
// The overlays that would sit over a conversation or a question: behaviour
// names (kind 6), then floating texts (kind 4).
void FreeIncrustOfKind(u8 kind) {
    for (T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Type == kind) d.Num = -1;
}

bool StartSpeakAnim(T_OBJET* o) {
    s32 anim = SearchAnimObj(o->SpeakGenAnim, (s32)(o - ListObjet));
    u8* actions = SearchPtrAnimAction;
    if (anim == -1) {
        anim = SearchAnimObj(0, (s32)(o - ListObjet));
        // Read again after the fallback search, so that the actions belong to the animation
        // finally chosen.
        actions = SearchPtrAnimAction;
    }
    o->PtrAnimAction = actions;
    ObjectInitAnim(&o->Obj, anim);
    return anim != -1;
}

}  // namespace

void FreeDialogueOverlays() {
    FreeIncrustOfKind(INCRUST_SYSTEXT);
    FreeIncrustOfKind(INCRUST_TEXT);
}

// Decides whether the speaker is animated during the dialogue. The flag is cleared first, so each
// early return leaves SpeakAnimation and EndWhoSpeak with no speaker to touch. Dial_Y0 must
// already be set, since the visibility test compares against it.
void InitWhoSpeak(int obj) {
    FlagAnimWhoSpeak = 0;
    s_whoSpeak = nullptr;
    if (obj < 0 || obj >= NbObjets || obj >= kMaxObjets) return;
    T_OBJET* o = &ListObjet[obj];
    s_whoSpeak = o;
    if (o->Flags & OBJ_SPRITE) return;
    ProjectWorld(o->Obj.X, o->Obj.Y, o->Obj.Z);
    s_xSpeak = o->Obj.X, s_ySpeak = o->Obj.Y, s_zSpeak = o->Obj.Z;
    // With text shown, a speaker whose projected point is level with the window's top or lower
    // counts as covered: with Dial_Y0 at 300, Yp 320 is hidden and Yp 250 is animated. Flag bits
    // 0x40 and 0x80 hide the speaker wherever it stands.
    const bool hidden = (FlagDial & 0x40) || (FlagDial & 0x80) ||
                        (FlagDisplayText && (Yp >= Dial_Y0 || (FlagDial & 0x06)));
    if (hidden) {
        // The frozen scene with its window becomes the background.
        CopyBlock(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, Log, 0, 0, Screen);
        BoxReset();
        return;
    }
    FlagAnimWhoSpeak = 1;
    // Taken before StartSpeakAnim replaces the animation; EndWhoSpeak puts these back.
    s_alphaSpeak = o->Obj.Alpha, s_betaSpeak = o->Obj.Beta, s_gammaSpeak = o->Obj.Gamma;
    s_orgAnimSpeak = o->Obj.Anim;
    StartSpeakAnim(o);
}

void EndWhoSpeak() {
    // The flag is cleared at the end, so a second call, or one after a hidden speaker, changes
    // nothing.
    if (!FlagAnimWhoSpeak || !s_whoSpeak) return;
    T_OBJET* o = s_whoSpeak;
    o->Obj.X = s_xSpeak, o->Obj.Y = s_ySpeak, o->Obj.Z = s_zSpeak;
    o->Obj.Alpha = s_alphaSpeak, o->Obj.Beta = s_betaSpeak, o->Obj.Gamma = s_gammaSpeak;
    ObjectInitAnim(&o->Obj, s_orgAnimSpeak);
    FlagAnimWhoSpeak = 0;
}

void SpeakAnimation() {
    if (FlagZoomed) DrawOneInventory(InvSelect);   // a described object keeps turning
    if (FlagAnimWhoSpeak && s_whoSpeak) {
        MemoClipWindow();
        // The scene is redrawn only down to the row above the text window, so it cannot wipe the
        // letters: Dial_Y0 at 300 makes 299 the last row.
        SetClipWindow(ClipWindowXMin, ClipWindowYMin, (int)ModeResX - 1, std::min(Dial_Y0, (int)ModeResY) - 1);
        // A capture on black keeps the scene out of its picture.
        if (!(s_dial_capture_path[0] && s_capture_black_bg)) AffScene(2);
        if (Bulle) DrawBulle(NumObjDial);
        RestoreClipWindow();
        UnsetClip();
        // With text off the radio lies over the scene just redrawn, so it has to be drawn again on
        // each pass.
        if (!FlagDisplayText && (FlagDial & 0x20)) TestAndDrawRadio();
        ObjectSetInterDep(&s_whoSpeak->Obj);
        // The talking animation may carry steps of its own; putting the position back keeps the
        // speaker on the spot.
        s_whoSpeak->Obj.X = s_xSpeak, s_whoSpeak->Obj.Y = s_ySpeak, s_whoSpeak->Obj.Z = s_zSpeak;
    }
    // Done with or without an animated speaker, because the waiting loops rely on this call for
    // both the picture and the keys.
    BoxUpdate();
    MyGetInput();
}

void DrawBulle(int obj) {
    if (obj < 0 || obj >= NbObjets || obj >= kMaxObjets) return;
    const T_OBJET* o = &ListObjet[obj];
    ProjectWorld(o->Obj.X, o->Obj.Y + o->YMax, o->Obj.Z);
    // The bubble changes sides when another actor speaks and keeps its side while the same one
    // goes on.
    if (obj != s_lastBulle) {
        s_spriteBulle ^= 1;
        s_lastBulle = obj;
    }
    const u8* bank = SpriteBank(s_spriteBulle);
    // The lowest 32-bit value in Xp is no usable position, and subtracting 55 from it would
    // overflow.
    if (!bank || Xp == (int)0x80000000) return;
    AffGraph(0, s_spriteBulle == 170 ? Xp + 10 : Xp - 55, Yp - 20, bank);
    EndBox(!FlagDisplayText);
    UnsetClip();
}

void TestAndDrawRadio() {
    const int num = (NumObjDial < kMaxObjets && ListObjet[NumObjDial].DialColor == 4) ? 15 : 14;
    const u8* bank = SpriteBank(num);
    if (!bank) return;
    int dx = 0, dy = 0;
    // Each sprite has 16 bytes here, beginning with two signed little-endian 16-bit offsets.
    // Sprite 14 starts at byte 224 and needs a table of at least 240 bytes; with a shorter table
    // the offsets stay 0.
    if (PtrZvExtra && (u32)(num + 1) * 16 <= SizeOfZvExtra) {
        dx = (s16)(PtrZvExtra[16 * num] | PtrZvExtra[16 * num + 1] << 8);
        dy = (s16)(PtrZvExtra[16 * num + 2] | PtrZvExtra[16 * num + 3] << 8);
    }
    const bool hidden = !FlagDisplayText;
    // Anchored to the top right corner of the text window, or of the screen area when no text is
    // shown.
    int x = hidden ? (int)ModeDesiredX - 1 : Dial_X1, y = hidden ? ClipWindowYMin : Dial_Y0;
    AffGraph(0, x + dx, y + dy, bank);
    // A moving box only under the conditions in which SpeakAnimation redraws the radio on every
    // pass; otherwise it is drawn once and counts as static.
    EndBox(hidden && FlagAnimWhoSpeak);
}

void NewInitDialWindow() {
    if (FlagMessageShade) {
        // The corner pixels must be saved before the shading and the frame go over them, so that
        // RestoreAngles can put the scene back there.
        BackupAngles(Dial_X0, Dial_Y0, Dial_X1, Dial_Y1);
        ShadeBoxBlk(Dial_X0 + 1, Dial_Y0 + 1, Dial_X1 - 1, Dial_Y1 - 1, 7);
    }
    if (Bulle) DrawBulle(NumObjDial);
    if (FlagDial & 0x20) TestAndDrawRadio();
    if (FlagMessageShade) {
        DrawCadre(Dial_X0, Dial_Y0, Dial_X1, Dial_Y1, CADRE_PIXEL_CORNERS);
        RestoreAngles(Dial_X0, Dial_Y0, Dial_X1, Dial_Y1);
    }
    const int top = std::max(Dial_Y0, ClipYMin);
    // Copies everything from the window's top down into Screen, making the window part of the
    // background.
    if (top <= ClipYMax) CopyBlock(ClipXMin, top, ClipXMax, ClipYMax, Log, ClipXMin, top, Screen);
    const int x0 = ClampX(Dial_X0), y0 = ClampY(Dial_Y0), x1 = ClampX(Dial_X1), y1 = ClampY(Dial_Y1);
    if (x0 <= x1 && y0 <= y1) BoxStaticAdd(x0, y0, x1, y1);
    // A fade still owed by an earlier black screen happens with the window already drawn, and only
    // once.
    if (FlagFade) {
        FadeToPalAndSamples(PtrPal);
        FlagFade = 0;
    }
    NbCar = 0;
}

// An empty path means no capture. While one is set, Console_SkipModals does not cut the dialogue
// short; Dial empties it once the picture is written.
char s_dial_capture_path[256];
// Passes left before the picture is taken: 3 writes it on the third pass, or sooner if the text
// ends or fills a page.
int s_dial_capture_countdown;
int s_capture_black_bg;

// The caller sets NumObjDial first, as SayText does. From SaveTimer on, every path must reach the
// RestoreTimer at the end, and MemoClip is paired with RestoreClipInsideWindow in both branches.
void Dial(int text, int restoreAfter) {
    if (s_verbose)
        fprintf(stderr,
                "[control] modal: Dial(text=%d, DemoSlide=%d) -- dialogue; under DemoSlide auto-advances when "
                "TimerRefHR>=endtimer\n",
                text, (int)DemoSlide);
    const bool capture = s_dial_capture_path[0] != 0;
    if (capture) {
        NumObjDial = 0;
        if (PtrPal) SetVideoPalette(PtrPal);
    }
    FreeDialogueOverlays();
    FlagGui = 0;
    NormalWinDial();
    FlagMessageShade = 1;
    if (!GetText(text)) {
        // A capture of a missing text writes nothing, and no later dialogue
        // writes its picture in its place.
        s_dial_capture_path[0] = 0;
        s_dial_capture_countdown = 0;
        return;
    }
    // Like the return above, this comes before SaveTimer and MemoClip, so there is nothing to
    // undo.
    if (GereFlagDial(text)) return;

    if (capture && s_capture_black_bg) {
        const size_t bytes = (size_t)ModeDesiredX * ModeDesiredY;
        memset(Log, 0, bytes);
        memset(Screen, 0, bytes);
    } else if (FirstTime == 1) {
        AffScene(1);
    } else if (!(FlagDial & 0xC6)) {
        // 0xC6 joins bits 0x80, 0x40 and 0x06, the flags InitWhoSpeak also tests. With one of them
        // set, the picture already on screen stays behind the text.
        AffScene(2);
        BoxBlit();
    }

    DialNbLine = 0;
    SaveTimer();
    const u8 color = NumObjDial < kMaxObjets ? ListObjet[NumObjDial].DialColor : 0;
    // Each dialogue colour is a row of 16 palette entries, and the text uses a range inside it:
    // colour 4 gives 64 to 76.
    MinDegrade = color * 16;
    MaxDegrade = MinDegrade + 12;
    MemoClip();
    SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
    // Keeps the picture from before the window was drawn, for restoreAfter to put back.
    if (ScreenAux) CopyBlock(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, Screen, 0, 0, ScreenAux);

    bool skipped = false;
    // False also when Speak finds nothing to play for this text; the window then opens even with
    // text display off, so the line is not lost.
    const bool voice = VoiceOn() && Speak(text);
    if (voice && !FlagDisplayText) {
        // The voice alone: no window, no waiting.
        Dial_Y0 = Dial_Y1 = 480;
        InitWhoSpeak(NumObjDial);
        while (VoiceOn()) {
            if (!VoicePlaying()) {
                // Silence ends the dialogue only when no further chunk is announced.
                if (!FlagNextVoc) break;
                PlaySpeakVoc(FdNar);
            }
            ManageTime();
            SpeakAnimation();
            if (SkipKey()) break;
        }
        StopSpeak();
        EndWhoSpeak();
        RestoreClipInsideWindow();
    } else {
        InitWhoSpeak(NumObjDial);
        InitDialText();
        NewInitDialWindow();
        for (;;) {
            ManageTime();
            // 1 means letters are still coming and 0 that the text has ended, which is also
            // assumed once FlagRunningDial is down. Other results stand for a full page, which
            // waits for a key below.
            int r = FlagRunningDial ? NextDialCar() : 0;
            NextVoiceChunk();
            SpeakAnimation();
            if (s_dial_capture_path[0]) {
                if (--s_dial_capture_countdown <= 0 || r == 0 || r == 2) {
                    SavePNG(s_dial_capture_path, Log, ModeDesiredX, ModeDesiredY, PtrPal ? PtrPal : PalettePcx);
                    s_dial_capture_path[0] = 0;
                    // Counts as skipped so that the end of the dialogue does not wait for a key.
                    skipped = true;
                    break;
                }
                if (DbgSkipModals || SkipKey()) {
                    skipped = true;
                    break;
                }
                continue;
            }
            if (SkipModal()) {
                skipped = true;
                break;
            }
            if (r == 1) {
                if (SkipKey()) {
                    skipped = true;
                    break;
                }
            } else if (r == 0) {
                if (SkipKey()) {
                    skipped = true;
                    break;
                }
                // The text is complete but the voice may lag behind: the loop goes on animating
                // the speaker until the last chunk is over.
                if (!VoiceLeft()) break;
            } else {
                if (WaitPage()) {
                    skipped = true;
                    break;
                }
                // The demo's reading time is worked out from this count, so each page starts again
                // from zero.
                DialNbLine = 0;
            }
        }
        if (skipped) {
            StopVoice();
            FlagRunningDial = 0;
        } else {
            ManageTime();
            // The last page has its wait here, outside the loop; how it was dismissed no longer
            // matters.
            WaitPage();
        }
        RestoreClipInsideWindow();
        EndWhoSpeak();
        if (restoreAfter) {
            if (ScreenAux) {
                // Both buffers get the old picture, so the window is gone from the background as
                // well as from the working image.
                CopyBlock(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, ScreenAux, 0, 0, Screen);
                CopyBlock(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, ScreenAux, 0, 0, Log);
            }
            BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
            // Goes back to the time saved when the dialogue opened, so the scene is redrawn for
            // that moment, then saves it again to match the RestoreTimer at the end.
            RestoreTimer();
            SaveTimer();
            AffScene(2);
            FixeCinemaMode(0);
            BoxBlit();
        }
    }
    // The key that closed the dialogue is dropped, so the game does not act on it next.
    MyKey = 0;
    WaitNoKey = 1;
    GetInput(kLatchedActions);
    RestoreTimer();
}
