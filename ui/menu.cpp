// The menu engine: one modal loop over a menu table, drawing the rows as framed
// bars centred on the screen, moving the highlight with keys, gamepad, mouse
// and wheel, stepping sliders and language rows in place with a sound
// preview, and returning the chosen row's text id.
#include <cstdio>
#include <cstring>
#include "ui/ui.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "world/world.h"
#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/display_sizes.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/palette.h"
#include "render/math3d.h"
#include "render/screenshot.h"
#include "render/services.h"
#include "render/sprite.h"

// Runs a menu from a flat u16 table: word 0 is the selected row, word 1 the row count, word 2 the
// vertical anchor, and from word 4 on there is a type and text id pair per row. DoGameMenu turns
// input into a new selection or a changed setting, then hands over to FullRedraw or to a lighter
// DrawGameMenu pass. Rows are painted into Log over a background taken from Screen, so Screen must
// hold the backdrop before rows are drawn. Slider previews start from the drawing code, not from
// the input code. Marquee, repeat and preview timers are file-wide state, so one menu at a time
// owns them.
int s_menuMarkRow = -1;
int s_menuMouseRefCount;
// Row on which the mouse button went down, -1 for none. It outlives a single pass because a choice
// needs the press and the release on the same row.
int s_pressRow = -1;
// Click as the previous pass saw it; presses and releases are found as changes against it.
u32 s_prevClick;
bool s_prevAppActive = true;
int FadeMenu;
int FlagShadeMenu;
// Start time of the last preview, shared by the effect, voice and music rows. Zero lets the next
// preview start without waiting, once the clock itself has passed the row's delay.
u32 TimerSample;
int SampleMenu, VoiceMenu, PanMenu;
// Non-null while a cheat message is showing; DrawCheatMessage sets it back to null when the time
// is up.
const char* MenuIncrustText;
u32 MenuIncrustTimer;
int MenuIncrustSprite = -1;
// The last ten letter keys, newest at the end. NbKeyInBuffer tells how many slots at the end are
// filled.
u8 BufferCheatCode[10];
int NbKeyInBuffer;
int NameFieldEditing, CursorActif, CursorX, CursorY;
// An empty path means no capture is pending. A path set here also keeps the menu open when
// Console_SkipModals would otherwise close it, until the picture is taken.
char s_menu_capture_path[256];
int s_menu_capture_countdown;
int s_menu_capture_matches_presented;

namespace {

constexpr u32 kKeyReturn = 40, kKeyEscape = 41, kKeyPadEnter = 88;
// A row covers 25 pixels on either side of its centre, 51 in all, so a step of 56 leaves a gap of
// 5 pixels between rows.
constexpr int kHalfWidth = 275, kHalfHeight = 25, kRowStep = 56;
constexpr int kRowShadeLevel = 11;
constexpr int kPreviewDrawTries = 64;   // a preview sample is looked for this many times at most

// Movement in thousandths of a pixel: acc gathers elapsed milliseconds times speed, and whole
// pixels are taken out of it. A speed of 48 is therefore 48 pixels per second.
struct Mover {
    int speed;
    int acc;
    u32 last;
};
Mover s_moveChoice;
// The way is -1 while the text moves left and 1 while it moves right; the delta is the text's
// offset from the left edge of its box.
int s_wayChoice = -1, s_deltaChoice;
int s_lastSfxPreviewVolume, s_lastVoicePreviewVolume;
// Earliest time of the next step, shared by held keys and the wheel so that together they cannot
// exceed one rate.
u32 s_repeatTime;

// The fire-bar texture: an 8 x 8 grid of control values spread to 128 x 128.

int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }

void ResetMarquee() {
    // Starting acc at 500 puts the first pixel half a pixel's time away: 11 ms add 528, which
    // makes 1028 and so one step.
    s_moveChoice = {48, 500, TimerRefHR};
    s_wayChoice = -1;
    s_deltaChoice = 0;
}

// The selected row's variable of a slider or the detail level, null for others.
int* SliderValue(int type) {
    // The cases are the row types stored in the menu table. Callers that dereference the result
    // must check the type first, as other types give null.
    switch (type) {
    case 2: return &SampleVolume;
    case 3: return &VoiceVolume;
    case 4: return &JingleVolume;
    case 5: return &CDVolume;
    case 6: return &MasterVolume;
    case 7: return &DetailLevel;
    default: return nullptr;
    }
}

// One step of a volume slider; the value stays within 0..127.
void StepSlider(int type, int dir) {
    // Not checked for null, so type must be 2 to 6 here. Type 7 would pass but has its own range
    // of 0 to 3.
    int* v = SliderValue(type);
    int nv = *v + dir;
    // A step that would leave the range is dropped rather than clamped; with steps of one, both
    // ends can still be reached.
    if (nv < 0 || nv > 127) return;
    *v = nv;
    switch (type) {
    // Both volumes run to 127, so the product is brought back to that scale: master 100 and jingle
    // 64 give 6400 / 127 = 50.
    case 4: ChangeVolumeStream(MasterVolume * JingleVolume / 127); break;
    case 5:
        ChangeVolumeCD(MasterVolume * CDVolume / 127);
        ChangeVolumeStream(CDVolume * MasterVolume / 127);
        break;
    case 6:
        // The master volume scales the other outputs, so they are all set again here, although
        // their own sliders have not moved.
        SetMasterVolumeSample(MasterVolume);
        ChangeVolumeStream(JingleVolume * MasterVolume / 127);
        ChangeVolumeCD(CDVolume * MasterVolume / 127);
        break;
    // Types 2 and 3 only store the new value; Preview notices the change at the next draw and
    // passes it to the playing sample.
    default: break;
    }
}

// A key that acted once: hidden until released.
void ConsumeDirection(u32 actionBit) {
    // Used for settings with few values, where a held key would race through them. Clearing MyKey
    // and suppressing the directions also keeps the rest of this pass from acting on the same
    // press.
    GetInput(actionBit);
    MyKey = 0;
    MenuInput_Suppress();
    WaitNoKey = 1;
}

bool SampleEntryExists(int index) {
    return HQR_Samples && HQR_Samples->Name[0] && HQR_HasEntry(HQR_Samples->Name, index);
}

// Called on every draw of the highlighted volume row, so the time checks are what keep it from
// starting a sound on each pass. The master row shares the effect preview.
void Preview(int type) {
    if (!SamplesEnable) return;
    u32 now = TimerRefHR;
    if (type == 2 || type == 6) {
        // While the last sample is recent or still playing no new one starts, but a moved slider
        // is heard at once through the volume change. The unsigned subtraction stays right when
        // the clock wraps.
        if (now - TimerSample <= 700 || IsSamplePlaying((u32)SampleMenu)) {
            if (SampleVolume != s_lastSfxPreviewVolume) {
                ChangeVolumePanSample((u32)SampleMenu, SampleVolume * ParmSampleVolume / 127, PanMenu);
                // The parameter volume is set back to 127 after use, so later changes pass
                // SampleVolume through unscaled: 90 * 127 / 127 = 90.
                ParmSampleVolume = 127, ParmSampleDecalage = 0, ParmSampleFrequence = 0;
                s_lastSfxPreviewVolume = SampleVolume;
            }
            return;
        }
        // Set before the search, so that a search without a result also waits out the 700 ms
        // instead of running again on the next pass.
        TimerSample = now;
        // Bounded: an archive without any of entries 0..27 gives no preview.
        int tries = 0;
        do SampleMenu = Rnd_Next() % 28;
        while (!SampleEntryExists(SampleMenu) && ++tries < kPreviewDrawTries);
        // A hit on the last draw leaves tries at 63, because the count goes up only after a miss.
        // Reaching 64 therefore means that every draw missed.
        if (tries >= kPreviewDrawTries) return;
        // Remainders of 0 to 87 plus 20 give a pan of 20 to 107, which keeps the sound away from
        // both extremes.
        PanMenu = Rnd_Next() % 88 + 20;
        HQ_MixSample(SampleMenu, 4096, 600, 1, PanMenu, 127);
    } else if (type == 3) {
        // Same scheme as for the effects with a longer pause: the voice starts again only after
        // more than 5000 ms and once it has ended.
        if (now - TimerSample <= 5000 || IsSamplePlaying((u32)VoiceMenu)) {
            if (VoiceVolume != s_lastVoicePreviewVolume) {
                ChangeVolumePanSample((u32)VoiceMenu, VoiceVolume, PanMenu);
                s_lastVoicePreviewVolume = VoiceVolume;
            }
            return;
        }
        TimerSample = now;
        // The sample follows the chosen voice language: LanguageCD 2 gives entry 112.
        VoiceMenu = 110 + LanguageCD;
        PanMenu = Rnd_Next() % 88 + 20;
        u32 size = 0;
        void* data = HQR_Samples ? HQR_Get(HQR_Samples, VoiceMenu, &size) : nullptr;
        if (Sample_Driver_Enabled && data && size)
            PlaySample(data, (s32)size, (u32)VoiceMenu, 4096, 1, VoiceVolume, PanMenu);
        else if (sfxLogEnabled)
            Log_Info("[SFX] PlaySample REJECTED user=0x%04X (enabled=%d buf=%p size=%d)", VoiceMenu,
                     Sample_Driver_Enabled, data, (int)size);
    } else if (type == 4) {
        // The stamp keeps the music from being requested on every draw; a further request needs
        // more than 1000 ms to pass with the row still highlighted.
        if (now - TimerSample > 1000) {
            TimerSample = now;
            NextMusic = -1;
            PlayMusic(21, 1);
        }
    } else if (type == 5) {
        if (now - TimerSample > 1000) {
            TimerSample = now;
            StopMusic();
            PlayMusic(6, 1);
        }
    }
}

// Moves a text wider than its box back and forth. The caller passes only widths above 550, so the
// left limit stays below the right one.
void StepMarquee(int width) {
    u32 now = TimerRefHR;
    s_moveChoice.acc += (int)(now - s_moveChoice.last) * s_moveChoice.speed;
    s_moveChoice.last = now;
    int step = 0;
    if (s_moveChoice.acc < -999 || s_moveChoice.acc > 999) {
        // Only whole pixels are taken out and the remainder is kept, so short frames lose no
        // movement. With acc at 500, 20 ms add 960: 1460 gives one pixel and leaves 460.
        step = s_moveChoice.acc / 1000;
        s_moveChoice.acc -= step * 1000;
    }
    s_deltaChoice += s_wayChoice == -1 ? -step : step;
    // The limits leave 8 pixels of margin at either end. A width of 700 lets the offset run from 8
    // down to -158, where the text ends at -158 + 700 = 542 in a box of 550. Reaching a limit
    // turns the movement round.
    if (s_deltaChoice < 542 - width) s_deltaChoice = 542 - width, s_wayChoice = 1;
    if (s_deltaChoice > 8) s_deltaChoice = 8, s_wayChoice = -1;
}

// Text drawn inside the row box, centred, or from the left (scrolling when
// highlighted) when wider than the box.
void DrawRowText(int x, int y, const char* text, bool highlighted) {
    int x0 = x - kHalfWidth, y0 = y - kHalfHeight, x1 = x + kHalfWidth, y1 = y + kHalfHeight;
    MemoClip();
    // The clip stays one pixel inside the left and right edges, so that long text does not paint
    // over the sides of the frame.
    SetClip(x0 + 1, y0, x1 - 1, y1);
    ColMask = 15;
    int width = SizeFont(text);
    if (width <= 550) {
        Font(x - width / 2, y - 18, text);
    } else if (highlighted) {
        StepMarquee(width);
        Font(x - kHalfWidth + s_deltaChoice, y - 18, text);
    } else {
        // An offset of 267 left of the centre is the box edge plus the same 8-pixel margin the
        // marquee uses.
        Font(x - 267, y - 18, text);
    }
    RestoreClip();
}

void QueueRowBox(int x, int y) {
    int x0 = x - kHalfWidth, y0 = y - kHalfHeight, x1 = x + kHalfWidth + 1, y1 = y + kHalfHeight + 1;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > W()) x1 = W();
    if (y1 > H()) y1 = H();
    if (x0 < x1 && y0 < y1) BoxStaticAdd(x0, y0, x1 - 1, y1 - 1);
}

void ShadedBackground(int x0, int y0, int x1, int y1) {
    // The pixels are fetched from Screen before each shading. Shading what Log already held would
    // darken the row further on every redraw.
    CopyBlock(x0, y0, x1, y1, Screen, x0, y0, Log);
    ShadeBoxBlk(x0, y0, x1, y1, kRowShadeLevel);
}

// The thumbnail of the resume save above the main menu's rows.
void DrawThumbnailOfCurrentGame() {
    // Loading the picture goes through the globals of the current game, so name, path and version
    // are copied here and put back afterwards. Without that, showing the main menu could change
    // which save the game thinks it is using.
    char name[sizeof PlayerName], path[sizeof GamePathname];
    memcpy(name, PlayerName, sizeof name);
    memcpy(path, GamePathname, sizeof path);
    const u8 version = NumVersion;
    GetSavePath(GamePathname, "current.zrn");
    if (const u8* t = LoadGameScreen()) DrawScreenSaveNoFlip(t, W() / 2 - 80, H() > 480 ? H() / 2 - 230 : 10);
    memcpy(PlayerName, name, sizeof name);
    memcpy(GamePathname, path, sizeof path);
    NumVersion = version;
    NewCube = -1;
}

// Full redraw: rows drawn, then a wait until every key is released so that
// one press moves one row.
void FullRedraw(u16* menu, int sel) {
    ResetMarquee();
    // Lets the newly selected row start its preview without waiting for the delay left by the
    // previous row.
    TimerSample = 0;
    // Must come before the draw, since DrawGameMenu reads the selection from the table and not
    // from an argument.
    menu[0] = (u16)sel;
    if (menu == GameMainMenu) DrawThumbnailOfCurrentGame();
    DrawGameMenu(menu, 0);
    // The fade waits until the rows are drawn, so the whole menu appears together, and the flag is
    // cleared so that it happens once per request.
    if (FadeMenu) {
        if (PtrPalNormal) FadeToPal(PtrPalNormal);
        FadeMenu = 0;
    }
    // Drawing goes on during the wait, so the highlighted bar stays animated and previews still
    // run. Volume steps do not ask for a full redraw, which is why a held left or right key can
    // repeat on a slider.
    do {
        DrawGameMenu(menu, 1);
        MyGetInput();
    } while (s_held || Input || MyKey);
}

// The cheat message in the top left corner: it blinks for its two seconds,
// then the corner gets its background back.
void DrawCheatMessage() {
    constexpr int kX1 = 150, kY1 = 19;
    // Takes the same steps as Menu_BackgroundFromScreen for this one corner, including the
    // optional shading, so the restored patch matches its surroundings.
    auto restoreCorner = [] {
        CopyBlock(0, 0, kX1, kY1, Screen, 0, 0, Log);
        if (FlagShadeMenu) ShadeBoxBlk(0, 0, kX1, kY1, kMenuShadeLevel);
        BoxStaticAdd(0, 0, kX1, kY1);
    };
    const u32 now = TimerRefHR;
    // The signed difference keeps the comparison right when the millisecond clock wraps.
    if ((s32)(now - MenuIncrustTimer) > 0) {
        restoreCorner();
        MenuIncrustText = nullptr;
        MenuIncrustSprite = -1;
        return;
    }
    // The low byte of the clock makes a cycle of 256 ms: the message is hidden for values 0 to 84
    // and drawn for 85 to 255.
    if ((now & 0xFF) <= 84) {
        restoreCorner();
        return;
    }
    int textX = 5;
    const int n = MenuIncrustSprite;
    if (n != -1) {
        // The sprite number also picks the source: numbers below 100 use the raw cache and its
        // table, the others the ordinary pair. Cache, table and table size must come from the same
        // side.
        const bool raw = n < 100;
        T_HQR_HEADER* cache = raw ? HQRPtrSpriteRaw : HQRPtrSprite;
        const u8* table = raw ? PtrZvExtraRaw : PtrZvExtra;
        const u32 tableSize = raw ? SizeOfZvExtraRaw : SizeOfZvExtra;
        const u8* bank = cache ? (const u8*)HQR_Get(cache, n, nullptr) : nullptr;
        // Entries are 16 bytes long and the whole entry must lie in the table: sprite 5 needs at
        // least 96 bytes. The 64-bit product cannot overflow.
        if (bank && table && n >= 0 && (u64)(n + 1) * 16 <= tableSize) {
            const u8* r = table + 16 * n;
            // The offsets are signed 16-bit values, low byte first: bytes F6 FF read as -10, and
            // adding 10 puts the sprite at 0.
            const int x = (s16)(r[0] | r[1] << 8) + 10, y = (s16)(r[2] | r[3] << 8) + 10;
            // The extents start inside out. If the sprite draws nothing they stay that way, and
            // the test below then queues no box and leaves the text at its default place.
            ScreenXMin = ScreenYMin = 32000;
            ScreenXMax = ScreenYMax = -32000;
            if (raw) ScaleSprite(x, y, 0x10000, 0x10000, bank);
            else AffGraph(0, x, y, bank);
            if (ScreenXMin <= ScreenXMax && ScreenYMin <= ScreenYMax) {
                int x0 = ScreenXMin < 0 ? 0 : ScreenXMin, y0 = ScreenYMin < 0 ? 0 : ScreenYMin;
                int x1 = ScreenXMax >= W() ? W() - 1 : ScreenXMax, y1 = ScreenYMax >= H() ? H() - 1 : ScreenYMax;
                if (x0 <= x1 && y0 <= y1) BoxStaticAdd(x0, y0, x1, y1);
                // The text follows 5 pixels after the sprite's real right edge, whatever its
                // width.
                textX = ScreenXMax + 5;
            }
        } else {
            Log_Debug("Menu       cheat sprite %d is missing", n);
        }
    }
    // Ink and paper are shared with other text drawing, so they are put back after the message.
    const u8 ink = TextInk, paper = TextPaper;
    TextInk = 15, TextPaper = 255;
    GraphPrintf(0, (u32)textX, 0, "%s", MenuIncrustText);
    TextInk = ink, TextPaper = paper;
}

// The letters typed in a menu, watched for the cheat codes. A key counts once
// per press; keys that are not letters neither enter nor clear the buffer.
void FeedCheatCodes() {
    // Runs until GetAscii has nothing more to give, so several letters typed within one pass are
    // all counted.
    for (;;) {
        const u32 c = GetAscii();
        if (c == 0) return;
        // Case is folded only for the letter test: 'a' is 97 and becomes 65.
        const u32 upper = c >= 'a' && c <= 'z' ? c - 32 : c;
        if (upper < 'A' || upper > 'Z') continue;
        memmove(BufferCheatCode, BufferCheatCode + 1, sizeof BufferCheatCode - 1);
        // The buffer keeps Key and not the folded letter, so the entries of DefCheatCode must hold
        // the same kind of value.
        BufferCheatCode[sizeof BufferCheatCode - 1] = (u8)Key;
        if (NbKeyInBuffer < 10) NbKeyInBuffer++;
        MyKey = 0;
        WaitNoKey = 1;
        for (int code = 0; code < 10; code++) {
            // The first byte of an entry is its length and the code follows. Lengths that cannot
            // fit the ten-slot buffer are skipped before they reach memcmp.
            const int len = DefCheatCode[code][0];
            if (len < 1 || len > 10) continue;
            bool found = false;
            // The search begins at the oldest filled slot, so empty slots never take part. With 4
            // letters typed and a code of 3, positions 6 and 7 are tried.
            for (int at = 10 - NbKeyInBuffer; at + len <= 10 && !found; at++)
                found = memcmp(BufferCheatCode + at, DefCheatCode[code] + 1, (size_t)len) == 0;
            if (!found) continue;
            // Emptying the buffer keeps the same letters from setting off the code again with the
            // next key.
            memset(BufferCheatCode, 0, sizeof BufferCheatCode);
            NbKeyInBuffer = 0;
            s32 message, sprite;
            ApplyCheat(code, &message, &sprite);
            if (message != -1) {
                // The clock is brought up to date first, so the two seconds run from after the
                // cheat was applied.
                ManageTime();
                MenuIncrustTimer = TimerRefHR + 2000;
                MenuIncrustSprite = sprite;
                MenuIncrustText = CheatText[message];
            }
            HQ_MixSample(6, 4096, 0, 1, 64, 127);
            MyKey = 0;
            // Leaves only the search through the codes; the outer loop goes on with any letters
            // still waiting.
            break;
        }
    }
}

// The attract demo of the main menu; always answers 9999.
int RunIdleDemo() {
    constexpr int kDemoScene = 193;
    char scenes[256];
    DiscoverEndingAndAppend(scenes, directoriesResDir, "scene.hqr");
    // Data without the demo's scene would end the run when it loads: no demo then.
    const bool haveScene = HQR_HasEntry(scenes, kDemoScene + 1);
    if (!haveScene) Log_Info("Menu       no demo scene in the game data");
    // The menu loop returns straight after this function, so its own start time, taken before this
    // reset, is not compared with the new clock.
    TimerRefHR = 0;
    DemoSlide = haveScene;
    if (haveScene && InitGame(1)) {
        NewCube = kDemoScene;
        FlagFade = 1;
        int r = MainLoop();
        // The slide show follows only a nonzero result of the main loop, and the credits only a
        // nonzero result of the slide show.
        if (r != 0 && SlideShow() != 0) Credits(0);
    }
    // From here on the menu's surroundings are set up again, whether or not the demo ran: clip
    // window, picture, box list and palette.
    UnsetClipWindow();
    SetClip(0, 0, (int)ModeResX - 1, (int)ModeResY - 1);
    LoadMenuPicture(Log);
    // Screen needs the picture as well as Log, because the rows fetch their background from it.
    memcpy(Screen, Log, (size_t)W() * H());
    BoxReset();
    PtrPal = PtrPalNormal;
    if (!FlagBlackPal) FadeToBlack(PtrPalNormal);
    // The screen is black at this point; the flag makes the next FullRedraw fade the finished menu
    // in.
    FadeMenu = 1;
    return kMenuAgain;
}

}  // namespace

void CycleVoiceLanguage(int dir) {
    // There are three voice languages, 0 to 2, and the steps wrap: back from 0 gives 2, forward
    // from 2 gives 0. A value above 2 is brought into range, to 2 going back and to 1 going
    // forward.
    if (dir < 0) LanguageCD = LanguageCD > 2 ? 2 : (LanguageCD == 0 ? 2 : LanguageCD - 1);
    else LanguageCD = LanguageCD > 2 ? 1 : (LanguageCD + 1) % 3;
    FlagSpeak = SamplesEnable;
    Config_KeepUnrecognisedLanguage(1, nullptr, 0);   // the player's pick replaces the file's unrecognised text
}

// ---- localized labels ------------------------------------------------------------

const char* const kControlLanguageFull[6] = {"English", "Français", "Deutsch", "Español", "Italiano", "Portugues"};

// Looked up by position, so each id must equal its index and the rows must stay in order. The
// columns follow Language 0 to 5. The text is UTF-8 and is converted when fetched, and
// translations of one label must keep the same format codes, as they are filled with the same
// arguments.
const MenuLocalizedLabel LocalizedMenuLabels[kLocalizedLabelCount] = {
    {0, {"Choose language", "Choisir la langue", "Sprache wählen", "Elegir idioma", "Scegli la lingua", "Escolher idioma"}},
    {1, {"Advanced options", "Options avancées", "Erweiterte Optionen", "Opciones avanzadas", "Opzioni avanzate", "Opções avançadas"}},
    {2, {"Texts: %s", "Textes : %s", "Texte: %s", "Textos: %s", "Testi: %s", "Texto: %s"}},
    {3, {"Voices: %s", "Voix : %s", "Stimmen: %s", "Voces: %s", "Voci: %s", "Voz: %s"}},
    {4, {"Windowed", "Fenêtré", "Fenster", "Ventana", "Finestra", "Janela"}},
    {5, {"Fullscreen", "Plein écran", "Vollbild", "Pantalla completa", "Schermo intero", "Ecrã inteiro"}},
    {6, {"Camera", "Caméra", "Kamera", "Cámara", "Telecamera", "Câmara"}},
    {7, {"Outdoors: Auto", "Extérieur : Auto", "Außen: Auto", "Exteriores: Auto", "Esterni: Auto", "Exterior: Auto"}},
    {8, {"Outdoors: Classic", "Extérieur : Classique", "Außen: Klassisch", "Exteriores: Clásica", "Esterni: Classica", "Exterior: Clássica"}},
    {9, {"Indoors: Follow", "Intérieur : Suivre", "Innen: Folgen", "Interiores: Seguir", "Interni: Segui", "Interior: Seguir"}},
    {10, {"Indoors: Classic", "Intérieur : Classique", "Innen: Klassisch", "Interiores: Clásica", "Interni: Classica", "Interior: Clássica"}},
    {11, {"Controls", "Commandes", "Steuerung", "Controles", "Comandi", "Controlos"}},
    {12, {"Configure gamepad", "Configurer la manette", "Gamepad einrichten", "Configurar mando", "Configura gamepad", "Configurar comando"}},
    {13, {"Game saved", "Partie sauvegardée", "Spiel gespeichert", "Partida guardada", "Partita salvata", "Jogo guardado"}},
    {14, {"Bug saved", "Bug sauvegardé", "Fehler gespeichert", "Error guardado", "Bug salvato", "Erro guardado"}},
    {15, {"Save failed", "Échec de la sauvegarde", "Speichern fehlgeschlagen", "Error al guardar", "Salvataggio non riuscito", "Falha ao guardar"}},
    {16, {"Resolution changed", "Résolution modifiée", "Auflösung geändert", "Resolución cambiada", "Risoluzione cambiata", "Resolução alterada"}},
    {17, {"Now running at %ux%u.", "Affichage en %ux%u.", "Läuft jetzt mit %ux%u.", "Funcionando a %ux%u.", "In esecuzione a %ux%u.", "Em execução a %ux%u."}},
    {18, {"Keep this resolution?", "Garder cette résolution ?", "Diese Auflösung behalten?", "¿Mantener esta resolución?", "Mantenere questa risoluzione?", "Manter esta resolução?"}},
    {19, {"Keep", "Garder", "Behalten", "Mantener", "Mantieni", "Manter"}},
    {20, {"Revert (%d)", "Annuler (%d)", "Zurück (%d)", "Revertir (%d)", "Annulla (%d)", "Reverter (%d)"}},
    {21, {"Display", "Affichage", "Anzeige", "Pantalla", "Schermo", "Ecrã"}},
    {22, {"Resolution: %s", "Résolution : %s", "Auflösung: %s", "Resolución: %s", "Risoluzione: %s", "Resolução: %s"}},
    {23, {"Vsync ON", "Vsync ACTIVÉE", "Vsync AN", "Vsync SÍ", "Vsync ON", "Vsync LIGADO"}},
    {24, {"Vsync OFF", "Vsync DÉSACTIVÉE", "Vsync AUS", "Vsync NO", "Vsync OFF", "Vsync DESLIGADO"}},
    {25, {"Movies at original size", "Vidéos en taille d'origine", "Filme in Originalgröße", "Vídeos a tamaño original", "Filmati a dimensione originale", "Vídeos no tamanho original"}},
    {26, {"Movies fit to screen", "Vidéos en plein écran", "Filme bildschirmfüllend", "Vídeos a pantalla completa", "Filmati adattati allo schermo", "Vídeos ajustados ao ecrã"}},
    {27, {"<%s> Exit   <%s> Select   <%s> Clear", "<%s> Quitter   <%s> Touche   <%s> Effacer", "<%s> Ende   <%s> Taste   <%s> Leeren", "<%s> Salir   <%s> Tecla   <%s> Borrar", "<%s> Esci   <%s> Tasto   <%s> Cancella", "<%s> Sair   <%s> Tecla   <%s> Apagar"}},
    {28, {"Fix retail bugs: Yes", "Corriger les bugs : Oui", "Fehler beheben: Ja", "Corregir errores: Sí", "Correggi bug: Sì", "Corrigir erros: Sim"}},
    {29, {"Fix retail bugs: No", "Corriger les bugs : Non", "Fehler beheben: Nein", "Corregir errores: No", "Correggi bug: No", "Corrigir erros: Não"}},
    {30, {"Fix retail bugs: Custom", "Corriger les bugs : Perso", "Fehler beheben: Eigene", "Corregir errores: Personal", "Correggi bug: Personale", "Corrigir erros: Personal"}},
    {31, {"Texture filter: Off", "Filtre de texture : Non", "Texturfilter: Aus", "Filtro de textura: No", "Filtro texture: No", "Filtro de textura: Não"}},
    {32, {"Texture filter: Horizontal", "Filtre de texture : Horizontal", "Texturfilter: Horizontal", "Filtro de textura: Horizontal", "Filtro texture: Orizzontale", "Filtro de textura: Horizontal"}},
    {33, {"Texture filter: Bilinear", "Filtre de texture : Bilinéaire", "Texturfilter: Bilinear", "Filtro de textura: Bilineal", "Filtro texture: Bilineare", "Filtro de textura: Bilinear"}},
    {34, {"Dithered shading: Off", "Ombrage tramé : Non", "Gerasterte Schattierung: Aus", "Sombreado tramado: No", "Ombreggiatura retinata: No", "Sombreado pontilhado: Não"}},
    {35, {"Dithered shading: On", "Ombrage tramé : Oui", "Gerasterte Schattierung: An", "Sombreado tramado: Sí", "Ombreggiatura retinata: Sì", "Sombreado pontilhado: Sim"}},
    {36, {"Scaling: Nearest", "Mise à l'échelle : Plus proche", "Skalierung: Nächster", "Escalado: Más cercano", "Scala: Più vicino", "Escala: Mais próximo"}},
    {37, {"Scaling: Linear", "Mise à l'échelle : Linéaire", "Skalierung: Linear", "Escalado: Lineal", "Scala: Lineare", "Escala: Linear"}},
    {38, {"Scaling: Pixel art", "Mise à l'échelle : Pixel art", "Skalierung: Pixel-Art", "Escalado: Pixel art", "Scala: Pixel art", "Escala: Pixel art"}},
    {39, {"Load failed", "Échec du chargement", "Laden fehlgeschlagen", "Error al cargar", "Caricamento non riuscito", "Falha ao carregar"}},
};

static const char* LabelUtf8(int id) {
    // An unknown id gives an empty label. A Language outside 0 to 5 uses column 1, whereas
    // LanguageFullName falls back to entry 0.
    if (id < 0 || id >= kLocalizedLabelCount) return "";
    int column = (Language >= 0 && Language <= 5) ? Language : 1;
    return LocalizedMenuLabels[id].text[column];
}

void GetMenuLabel(int id, char* dst, size_t size) { CopyUtf8ToCp850(dst, LabelUtf8(id), size); }

static const char* LanguageFullName(int index) {
    return (index >= 0 && index <= 5) ? kControlLanguageFull[index] : kControlLanguageFull[0];
}

// ---- row texts ---------------------------------------------------------------------

static void CurrentResolutionText(char* out, size_t size) {
    // The base size wins where it is set; a zero falls back to the desired mode, separately for
    // width and height.
    u32 w = g_baseW ? g_baseW : ModeDesiredX, h = g_baseH ? g_baseH : ModeDesiredY;
    DisplayEntry entries[8];
    int n = Display_BuildEntries(entries);
    for (int i = 0; i < n; i++)
        if (entries[i].width == w && entries[i].height == h) {
            snprintf(out, size, "%s", entries[i].text);
            return;
        }
    // A size that is not in the display list is written as plain numbers, for example 800x600.
    snprintf(out, size, "%ux%u", w, h);
}

// dst must hold 256 bytes, the size passed to the label functions. Ids 2100 to 2122 are built from
// the current settings, ids from 2200 name display entries, and the rest are looked up in the
// game's own texts.
void MenuRowText(int id, char* dst) {
    dst[0] = 0;
    char tmp[64];
    auto game = [&](int n) { GetMultiText(n, dst); };
    auto label = [&](int n) { GetMenuLabel(n, dst, 256); };
    switch (id) {
    case 2100: game(11); return;
    case 2101: label(0); return;
    case 2102: label(1); return;
    case 2103: FormatUtf8ToCp850(dst, 256, LabelUtf8(2), LanguageFullName(Language)); return;
    case 2104: FormatUtf8ToCp850(dst, 256, LabelUtf8(3), LanguageFullName(LanguageCD)); return;
    // The test yields 0 or 1 and so picks one of two neighbouring texts: 12 when ReverseStereo is
    // zero, otherwise 13.
    case 2105: game(12 + (ReverseStereo != 0)); return;
    case 2106: game(46 + (AllCameras != 0)); return;
    case 2107: label(VideoFullScreen ? 26 : 25); return;
    case 2108: label(DisplayFullScreen ? 5 : 4); return;
    case 2109: game(16 + (FlagDisplayText != 0)); return;
    case 2110: game(23); return;
    case 2111: label(FollowCamera ? 7 : 8); return;
    case 2112: label(11); return;
    case 2113: label(12); return;
    case 2114: label(21); return;
    case 2115:
        CurrentResolutionText(tmp, sizeof tmp);
        FormatUtf8ToCp850(dst, 256, LabelUtf8(22), tmp);
        return;
    case 2116: label(DisplayVSync ? 23 : 24); return;
    case 2117: label(RetailFixes == 0 ? 29 : RetailFixes == 2 ? 30 : 28); return;
    // 0 reads as No and 2 as Custom; every other value reads as Yes.
    case 2118: label(6); return;
    case 2119: label(FollowCamInterior ? 9 : 10); return;
    case 2120: {
        int v = RenderRowValue(2120);
        label(v == 2 ? 33 : v == 1 ? 32 : 31);
        return;
    }
    case 2121: label(RenderRowValue(2121) == 0 ? 34 : 35); return;
    case 2122: {
        int v = RenderRowValue(2122);
        label(v == 2 ? 38 : v == 1 ? 37 : 36);
        return;
    }
    default: break;
    }
    // The range follows the current count: with 5 entries, 2200 to 2204 belong to it and 2205 goes
    // to the game texts. An entry that comes back null leaves the row empty.
    if (id >= 2200 && id < 2200 + s_resMenuCount) {
        if (const DisplayEntry* e = ResMenu_Entry(id - 2200)) CopyUtf8ToCp850(dst, e->text, 256);
        return;
    }
    game(id);
}

// ---- drawing -------------------------------------------------------------------------

void DrawFireBar(int x0, int y0, int x1, int y1, int kind) {
    T_PLASMA* plasma = TexAnim_MenuPlasma();
    if (!plasma) return;
    // Kind picks the block of palette colours: 1 starts at 0x40, 3 at 0x80 and the others at 0xC0.
    // The loop below fills eleven colours downwards, for kind 1 from 0x4A to 0x40.
    const u8 base = kind == 1 ? 0x40 : kind == 3 ? 0x80 : 0xC0;
    for (int i = 0; i < 11; i++) plasma->colours[i] = (u8)(base + 10 - i);
    Do_Plasma(plasma);
    DoTextureAnimation();
    // The bar is the texture stretched over the rectangle: u 0..0x7FF4, v 0..0x3FFA
    // in 8.8, the texel index masked with 0x3F3F as the textured filler does.
    const u32 repMask = 0x3F3F;
    // Only the loop limits are clipped. The texture position still counts from x0 and y0, so a
    // partly hidden bar is cut off and not squeezed.
    int cx0 = x0 > ClipXMin ? x0 : ClipXMin, cx1 = x1 < ClipXMax ? x1 : ClipXMax;
    int cy0 = y0 > ClipYMin ? y0 : ClipYMin, cy1 = y1 < ClipYMax ? y1 : ClipYMax;
    // At least 1, so that a bar of no width or height does not divide by zero.
    int dx = x1 - x0 > 0 ? x1 - x0 : 1, dy = y1 - y0 > 0 ? y1 - y0 : 1;
    for (int y = cy0; y <= cy1; y++) {
        u32 v = (u32)((y - y0) * 0x3FFA / dy) >> 8;
        u8* row = Log + TabOffLine[y];
        for (int x = cx0; x <= cx1; x++) {
            // For a bar 550 wide, offset 275 gives 16378 >> 8 = 63 and offset 550 gives 127. The
            // mask keeps six bits, so the pattern appears twice across the bar and once down it.
            u32 u = (u32)((x - x0) * 0x7FF4 / dx) >> 8;
            row[x] = plasma->output[((v << 8) | u) & repMask];
        }
    }
}

// Bit 0 of flags means selected and bit 1 marked, so 0 is a plain row and 3 is both. A highlighted
// bar is placed from the screen's centre and not from x, so x must be W() / 2 for bar and frame to
// meet.
void DrawOneChoice(int x, int y, int type, int textId, int flags) {
    int x0 = x - kHalfWidth, y0 = y - kHalfHeight, x1 = x + kHalfWidth, y1 = y + kHalfHeight;
    BackupAngles(x0, y0, x1, y1);
    if (flags & 1) {
        if (type >= 2 && type <= 7) {
            // Turns the value into pixels of the 550-wide row: volume 64 gives 277, detail level 2
            // gives 366. The box then covers the bar from there to the right edge, so the fire
            // shows the value.
            int level = type == 7 ? DetailLevel * 550 / 3 : *SliderValue(type) * 550 / 127;
            DrawFireBar(W() / 2 - kHalfWidth, y0, W() / 2 + kHalfWidth, y1, 1);
            Box(x0 + level, y0, x1, y1, 166);
            // Sound starts from here because the selected row is drawn on every pass of the loop,
            // which lets Preview watch both the slider and its own timers.
            if (type != 7) Preview(type);
        } else {
            DrawFireBar(W() / 2 - kHalfWidth, y0, W() / 2 + kHalfWidth, y1, 0);
        }
    } else if (flags == 0) {
        ShadedBackground(x0, y0, x1, y1);
    } else {
        DrawFireBar(W() / 2 - kHalfWidth, y0, W() / 2 + kHalfWidth, y1, 3);
    }
    DrawCadre(x0, y0, x1, y1, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, y0, x1, y1);
    ColMask = 15;
    char text[256];
    MenuRowText(textId, text);
    // Marked rows count as highlighted too, so they also scroll when too wide, sharing the single
    // marquee state with the selected row.
    DrawRowText(x, y, text, flags != 0);
    QueueRowBox(x, y);
}

void DrawOneString(int x, int y, char* text, int flags) {
    int x0 = x - kHalfWidth, y0 = y - kHalfHeight, x1 = x + kHalfWidth, y1 = y + kHalfHeight;
    // Only the low four bits choose the look: 0 is a shaded row, 1 the fire bar, and other values
    // a flat box.
    int f = flags & 15;
    BackupAngles(x0, y0, x1, y1);
    if (f == 0) ShadedBackground(x0, y0, x1, y1);
    else if (f == 1) DrawFireBar(W() / 2 - kHalfWidth, y0, W() / 2 + kHalfWidth, y1, 2);
    else Box(x0, y0, x1, y1, 91);
    DrawCadre(x0, y0, x1, y1, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, y0, x1, y1);
    ColMask = 15;
    // The name being edited: too wide for the row, it ends where the cursor
    // stands at the row's right end instead of running under it.
    const u8* cursor = HQRPtrSprite ? (const u8*)HQR_Get(HQRPtrSprite, 9, nullptr) : nullptr;
    const u8* cursorEntry = cursor ? Bank_Entry(cursor, 0) : nullptr;
    // The first byte of the cursor's entry serves as its width; without the sprite it counts as 0.
    const int cw = cursorEntry ? cursorEntry[0] : 0;
    const int tw = text && text[0] ? SizeFont(text) : 0;
    // Centred text reaches tw / 2 right of the centre. With a text of 530 and a cursor of 8 that
    // is 265 + 8 = 273, above 271, so the text moves left to start at x - 267 and the cursor
    // stands at x + 263. A text of 520 stays centred.
    const bool rightAligned = f == 1 && NameFieldEditing && tw && tw / 2 + cw > 271;
    if (tw && !rightAligned) DrawRowText(x, y, text, f == 1);
    if (rightAligned || (CursorActif && cursor)) {
        MemoClip();
        SetClip(x0 + 1, y0, x1 - 1, y1);
        if (rightAligned) Font(x + 271 - cw - tw, y - 18, text);
        if (CursorActif && cursor) AffGraph(0, rightAligned ? x + 271 - cw : CursorX + 4, CursorY, cursor);
        RestoreClip();
    }
    QueueRowBox(x, y);
}

// Gives the centre line of the first row. With an anchor of 240, five rows and 480 lines it is 240
// - 140 + 3 = 103; at 600 lines the anchor moves down by 60 and the result is 163. Anchor 0 means
// a fixed start that does not depend on the row count.
int MenuRowY0(int n, int c) {
    if (c != 0) {
        int cc = H() > 480 ? c + H() / 2 - 240 : c;
        return cc - 28 * n + 3;
    }
    return H() > 480 ? H() / 2 - 205 : 35;
}

void DrawGameMenu(u16* menu, int mode) {
    int sel = menu[0], n = menu[1];
    int y0 = MenuRowY0(n, menu[2]);
    for (int i = 0; i < n; i++) {
        bool selected = i == sel, marked = i == s_menuMarkRow;
        int flags = selected ? (marked ? 3 : 1) : (marked ? 2 : 0);
        // Mode 1 repaints only the rows that animate. A row that has just lost the highlight is
        // not among them, so a changed selection needs a mode 0 draw.
        if (mode == 1 && !selected && !marked) continue;
        DrawOneChoice(W() / 2, y0 + kRowStep * i, menu[4 + 2 * i], menu[5 + 2 * i], flags);
    }
    // Called once after all rows have queued their boxes, so the screen changes in one go.
    BoxUpdate();
}

int GameMenuHitTestRow(u16* menu, int x, int y) {
    int n = menu[1];
    if (n <= 0 || x < W() / 2 - kHalfWidth || x > W() / 2 + kHalfWidth) return -1;
    int top0 = MenuRowY0(n, menu[2]) - kHalfHeight;
    for (int i = 0; i < n; i++) {
        int top = top0 + kRowStep * i;
        if (top <= y && y <= top + 50) return i;
    }
    return -1;
}

void MenuMouseTake() {
    if (!FlagMenuMouse) return;
    // Calls may nest, and each needs its own MenuMouseRelease. Only the first one hides the
    // pointer until it moves.
    if (++s_menuMouseRefCount == 1) {
        s_showSpriteAfterFirstMotion = 1;
        FlagMouse = 0;
    }
}

void MenuMouseRelease() {
    if (!FlagMenuMouse) return;
    if (s_menuMouseRefCount > 0) s_menuMouseRefCount--;
    // An inner release ends here; only the last user gives the pointer back and resets its state.
    if (s_menuMouseRefCount != 0) return;
    MouseBoxX0 = 0, MouseBoxY0 = 0, MouseBoxX1 = W() - 1, MouseBoxY1 = H() - 1;
    if (MouseX < MouseBoxX0) MouseX = MouseBoxX0;
    if (MouseX > MouseBoxX1) MouseX = MouseBoxX1;
    if (MouseY < MouseBoxY0) MouseY = MouseBoxY0;
    if (MouseY > MouseBoxY1) MouseY = MouseBoxY1;
    // A press row left over from this menu could let a release in the next one choose a row that
    // was never pressed there.
    s_pressRow = -1;
    s_prevClick = 0;
    FlagMouse = 0;
    s_showSpriteAfterFirstMotion = 0;
    MouseSpriteGraphic = BinGphMouse;
    MouseSpriteGraphicNum = 0;
}

void Menu_ResetMarquee() { ResetMarquee(); }

void Menu_BackgroundFromScreen() {
    // Only Log gets shaded and Screen stays as it was, which the rows and the cheat message rely
    // on when they fetch their background.
    memcpy(Log, Screen, (size_t)W() * H());
    if (FlagShadeMenu) ShadeBoxBlk(0, 0, W() - 1, H() - 1, kMenuShadeLevel);
    BoxStaticAdd(0, 0, W() - 1, H() - 1);
}

// Maps keypad codes to the navigation keys, for instance keypad Enter 88 to Return 40. Codes
// without a case, 93 among them, come back unchanged.
int MenuKey_NumpadToNav(int sc) {
    switch (sc) {
    case 88: return 40;
    case 89: return 77;
    case 90: return 81;
    case 91: return 78;
    case 92: return 80;
    case 94: return 79;
    case 95: return 74;
    case 96: return 82;
    case 97: return 75;
    case 98: return 73;
    case 99:
    case 220: return 76;
    default: return sc;
    }
}

void MenuInput_Suppress() {
    // The low four bits are up, down, left and right. Clearing s_input as well makes the change
    // count for the current pass.
    s_suppressed |= 15;
    s_input &= ~15u;
}

// On failure dst is left untouched, because the picture is first read whole into the staging
// buffer and scaled only after that succeeds.
bool LoadMenuPicture(u8* dst) {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr");
    u32 size = HQF_Init(path, 4);
    if (!size) return false;
    // The entry must hold a full 640 x 480 picture and leave 512 spare bytes in the buffer. The
    // file is already open at this point, so the refusal has to close it.
    if (!ImageStaging || size < 640u * 480u || (u64)size + 512 > kImageStagingSize) {
        HQF_LoadClose(nullptr, 0);
        return false;
    }
    if (!HQF_LoadClose(ImageStaging, kImageStagingSize)) return false;
    int w = W(), h = H();
    for (int y = 0; y < h; y++) {
        u8* row = dst + TabOffLine[y];
        const u8* src = ImageStaging + (size_t)(480 * y / h) * 640;
        for (int x = 0; x < w; x++) row[x] = src[640 * x / w];
    }
    return true;
}

// ---- the loop ------------------------------------------------------------------------

int DoGameMenu(u16* menu) {
    // A menu over the game with no one to answer it backs out; the main menu
    // is where an automated run that leaves the game stops.
    if (menu != GameMainMenu && Console_SkipModals() && !s_menu_capture_path[0]) return kMenuCancel;
    ManageTime();
    const u32 start = TimerRefHR;
    // Whatever key opened the menu may still be down; these four lines keep it from also moving
    // the highlight or choosing a row here.
    MyKey = 0;
    WaitNoKey = 1;
    GetInput(0x7FF);
    MenuInput_Suppress();
    ResetMarquee();
    MenuIncrustText = nullptr;
    MenuIncrustSprite = -1;
    s_repeatTime = TimerRefHR + 5;
    bool redraw = true;
    // Whoever drives a real window waits for this line before typing into
    // the main menu: it comes once the menu's first picture is on screen.
    bool announce = menu == GameMainMenu;
    // The table remembers its row between calls. A stored row beyond the count, such as 6 in a
    // menu of 4, starts again at 0.
    int sel = menu[0] < menu[1] ? menu[0] : 0;
    if (menu[1] == 0) sel = 0;
    // Only a pointer moved while this menu shows picks a row. A motion from
    // before it (the window opening or growing under a resting pointer, a
    // camera turned by the mouse) would light the row under a pointer the
    // player never moved there, and a recording, which keeps the pointer's
    // motion but not where it rests, could not give that row back.
    s_mouseMotionFlag = 0;

    for (;;) {
        ManageTime();
        MyGetInput();
        // A replay that answered this menu can end while it shows: with no
        // one left to answer, a menu over the game backs out, and under
        // automation the main menu too (unless a player at the window answers
        // it), so that the run ends as it was asked.
        if (Console_SkipModals() && !s_menu_capture_path[0] && (menu != GameMainMenu || Control_IsActive()))
            return kMenuCancel;
        // Read again on each pass, so a table whose row count changes while it shows is followed.
        const int n = menu[1];
        const u32 now = TimerRefHR;

        // Mouse: hover, press, drag back, release on the pressed row.
        if (FlagMenuMouse && s_menuMouseRefCount > 0) {
            bool wasDown;
            bool focusLost = s_prevAppActive && !AppActive;
            if (focusLost) {
                s_pressRow = -1;
                wasDown = false;
            } else {
                wasDown = s_prevClick & 1;
            }
            s_prevAppActive = AppActive;
            bool motion = s_mouseMotionFlag;
            s_mouseMotionFlag = 0;
            // Must come after wasDown has been read, otherwise no press or release would ever be
            // seen.
            s_prevClick = (u32)Click;
            bool down = Click & 1;
            // A pass that sees the focus go takes neither a press nor a release:
            // the press before it is forgotten, and the button held across it
            // chooses nothing when it comes up.
            bool press = down && !wasDown && !focusLost, release = !down && wasDown && !focusLost;
            int row = GameMenuHitTestRow(menu, MouseX, MouseY);
            if (press) {
                if (row >= 0) {
                    s_pressRow = row;
                    if (row != sel) sel = row, redraw = true;
                } else if (s_pressRow >= 0 && s_pressRow != sel) {
                    sel = s_pressRow, redraw = true;
                }
            } else if (down) {
                // While the button is held the highlight stays with the pressed row, even as the
                // pointer passes over others.
                if (s_pressRow >= 0 && s_pressRow != sel) sel = s_pressRow, redraw = true;
            } else if (s_pressRow < 0) {
                // Hovering needs real motion. Without that test a resting pointer would pull the
                // highlight back after every key press.
                if (row != -1 && row != sel && motion) sel = row, redraw = true;
            }
            if (release && s_pressRow >= 0) {
                int pressed = s_pressRow;
                s_pressRow = -1;
                // Letting go on another row or in a gap chooses nothing, which gives the player a
                // way to back out of a press.
                if (row == pressed && pressed < n) {
                    menu[0] = (u16)pressed;
                    // Waiting for the release here keeps the same click from reaching whatever the
                    // caller opens next.
                    WaitNoInput();
                    return menu[5 + 2 * pressed];
                }
            }
        }

        // The idle demo of the main menu.
        if (menu == GameMainMenu &&
            (now - start > 60000 || (Input_CodeDown(7) && (Input_CodeDown(225) || Input_CodeDown(229))))) {
            // Stored so that the menu can come back on the same row after the demo.
            menu[0] = (u16)sel;
            return RunIdleDemo();
        }

        if (n > 0) {
            // Up and down: one row per press, wrapping.
            bool up = s_input & 1, dn = s_input & 2;
            if (up != dn) {
                // Wraps at both ends: in a menu of 4, down from row 3 gives 0 and up from row 0
                // gives 3. Both directions together only cause a redraw.
                sel = dn ? (sel + 1 >= n ? 0 : sel + 1) : (sel - 1 < 0 ? n - 1 : sel - 1);
                redraw = true;
            } else if (up && dn) {
                redraw = true;
            }

            // Left and right on the selected row.
            const int type = menu[4 + 2 * sel];
            bool left = s_input & 4, right = s_input & 8;
            if (left || right) {
                int dir = right ? 1 : -1;
                if (left && right) dir = 0;
                if (type >= 2 && type <= 6) {
                    // Held keys repeat at most once every 5 ms, so a sweep from 0 to 127 takes at
                    // least 630 ms. No redraw is requested, since the selected row is drawn on
                    // every pass.
                    if (dir && (s32)(now - s_repeatTime) >= 0) {
                        StepSlider(type, dir);
                        s_repeatTime = now + 5;
                    }
                } else if (type == 7 && dir) {
                    if (dir < 0 && DetailLevel > 0) DetailLevel--;
                    if (dir > 0 && DetailLevel < 3) DetailLevel++;
                    ConsumeDirection(dir < 0 ? 4 : 8);
                } else if ((type == 8 || type == 9) && dir) {
                    if (type == 8) CycleTextLanguage(dir);
                    else CycleVoiceLanguage(dir);
                    ConsumeDirection(dir < 0 ? 4 : 8);
                    // Changing a language can alter the text of other rows, so drawing the
                    // selected row alone is not enough.
                    redraw = true;
                }
            }

            // Wheel: steps the selected slider or cycler, never moves the selection.
            if (FlagMenuMouse && s_menuMouseRefCount > 0 && MouseWheelYAccum != 0) {
                int dir = MouseWheelYAccum > 0 ? 1 : -1;
                // Cleared even when the repeat delay then refuses the step, so fast turning does
                // not pile up and several notches in one pass count as one.
                MouseWheelYAccum = 0;
                if ((s32)(now - s_repeatTime) >= 0) {
                    s_repeatTime = now + 5;
                    if (type >= 2 && type <= 6) {
                        StepSlider(type, dir);
                    } else if (type == 7) {
                        if (dir < 0 && DetailLevel > 0) DetailLevel--;
                        if (dir > 0 && DetailLevel < 3) DetailLevel++;
                        GetInput(dir < 0 ? 4 : 8), MyKey = 0, WaitNoKey = 1;
                    } else if (type == 8 || type == 9) {
                        if (type == 8) CycleTextLanguage(dir);
                        else CycleVoiceLanguage(dir);
                        GetInput(dir < 0 ? 4 : 8), MyKey = 0, WaitNoKey = 1;
                        redraw = true;
                    }
                }
            }
        }

        if (redraw) {
            FullRedraw(menu, sel);
            redraw = false;
        } else {
            // The light draw also reads the selection from the table, so it is stored first here
            // as well.
            menu[0] = (u16)sel;
            DrawGameMenu(menu, 1);
        }
        if (announce) {
            Log_Info("[menu] main menu shown");
            announce = false;
        }

        // Drawn after the rows; the boxes it queues go out with the BoxUpdate of the next pass.
        if (MenuIncrustText) DrawCheatMessage();

        // An empty menu cannot be confirmed, as there would be no row whose text id could be
        // returned.
        if (n > 0 && ((Input & 0x280) || MyKey == kKeyReturn || MyKey == kKeyPadEnter)) {
            WaitNoInput();
            menu[0] = (u16)sel;
            return menu[5 + 2 * sel];
        }
        if (MyKey == kKeyEscape || (Input & 0x400)) return kMenuCancel;
        // The countdown runs only while a path is set: a count of 3 lets two passes draw and
        // captures on the third.
        if (s_menu_capture_path[0] && --s_menu_capture_countdown <= 0) {
            FlagMouse = 0;
            s_showSpriteAfterFirstMotion = 0;
            // Sends the queued boxes out first, so that Phys holds the latest picture when it is
            // compared and saved.
            BoxUpdate();
            // The sizes and the pointer are tested before memcmp, so buffers of different
            // dimensions are reported as not matching and are not read.
            s_menu_capture_matches_presented =
                ModeResX == ModeDesiredX && ModeResY == ModeDesiredY && Phys &&
                memcmp(Phys, Log, (size_t)ModeResX * ModeResY) == 0;
            if (Phys) SavePNG(s_menu_capture_path, Phys, ModeResX, ModeResY, PtrPal ? PtrPal : paletteRgb);
            // Cleared after the save, which still needs the path. From then on no capture is
            // pending and menus answer Console_SkipModals as usual.
            s_menu_capture_path[0] = 0;
            return kMenuCancel;
        }
        // Comes last, so a key that confirmed or closed the menu has already returned and does not
        // enter the cheat buffer.
        if (!DemoSlide && MyKey) FeedCheatCodes();
    }
}
