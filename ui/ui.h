#pragma once
// Menus, screens, text and dialogue: what the other subsystems use of them.
//
// Offers the menus, the in-game screens, the keep-or-revert dialog of a size
// change, the text banks and the dialogue to devtools/ and app/, and to game/
// through the hook tables of game/game.h (g_gameTextHooks,
// g_gameDialogueHooks, g_gameScreenHooks, g_gameMenuHooks). May use
// platform/, data/, render/, media/, world/, game/ and its peer devtools/;
// never app/: the display menu and the dialog ask for a size through
// Res_Switch (platform/display_sizes.h), whose rebuild app/ sets. The lower
// folders reach it only through hooks it sets at start-up: the scene's
// dialogue displays (g_incrustTextHooks) and speech's texts and speaker
// (g_mediaGameHooks).
#include <cstddef>
#include "game/game.h"   // kMaxChoices, and the hook tables this folder sets
#include "platform/types.h"
#include "world/frame.h"

// ---- Text banks of "text.hqr" ----------------------------------------------
// Six languages of fifteen banks: bank 0 the menus and system texts, 2 the game
// texts, Island + 3 the current island's dialogues. One bank is loaded at a time.
constexpr int kTextBankCount = 15;
constexpr u32 kTextOrderBytes = 1024;    // order table: at most 512 text numbers
constexpr u32 kTextBytes = 40000;        // texts entry

extern u16 MaxText;              // texts of the loaded bank, 0 when it could not be loaded
extern int LastFileInit;         // bank held, -1 none
extern char FileText[256];       // path of "text.hqr" used by the last load
extern const u8* PtText;         // last GetText: first character (after the flag byte)
extern int SizeText;             // last GetText: bytes up to and including the NUL
extern int FlagDial;             // last GetText: the text's flag byte
// One-entry cache of GetMultiText, keyed by text number and bank. Whoever
// changes Language empties it (BufferMultiText "", both keys -1).
extern int NumMultiText, FileMultiText;
extern char BufferMultiText[256];
extern char PleaseWait[256];     // text 49 of bank 0, read at start-up
extern char NewGameTxt[256];     // text 71 of bank 0, read at start-up

// Resets the dialogue window, then loads the bank when it is not the one held.
void InitDial(int bank);
// 1 with PtText, SizeText and FlagDial set when the loaded bank holds num; else 0.
int GetText(int num);
// Copies text num (cut to 255 characters) into dst (256 bytes) and returns dst;
// null with dst empty when the text is absent.
char* GetMultiText(int num, char* dst);
// The language's name in UTF-8; "English" outside 0..5.
const char* GetLanguageName(int index);
// Start-up: bank 0 and the two labels the menus need first.
void Boot_LoadTexts();

// ---- Code page 850 -----------------------------------------------------------
// The byte of a code point of 128 or more: code page 850 where it holds the
// character, typographic quotes and dashes and the ellipsis folded to ASCII,
// '?' for anything else.
u8 UnicodeToCp850(u32 codePoint);
// UTF-8 into code page 850, at most size - 1 bytes and a NUL. Bytes that do not
// form a 2- or 3-byte sequence (4-byte sequences included) are copied as they are.
void CopyUtf8ToCp850(char* dst, const char* src, size_t size);
// printf into a heap buffer of size bytes, then CopyUtf8ToCp850 into dst.
void FormatUtf8ToCp850(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Equal ignoring ASCII case, where a run of non-ASCII bytes in one matches any
// run of non-ASCII bytes in the other ("Français" in UTF-8 and in code page 850).
bool EqualsIgnoringCaseAndEncoding(const char* a, const char* b);

// ---- Main menu --------------------------------------------------------------
// The game's entry after start-up. direct: the automation entry, which runs
// the game loop at once with the game the driver prepared and returns when the
// loop returns. Otherwise load asks for the save in GamePathname.
void MainGameMenu(int load, int direct);

// ---- Menu engine ----------------------------------------------------------------
// A menu table is an array of u16: {selected row, row count, centre y in the
// 480-line space (0 = top), 0, then per row {type, text id}}. Row types: 0, 1
// and any unknown type a button; 2..6 the volume sliders (effects, voices,
// music, CD music, master); 7 the detail level; 8 the text language; 9 the
// voice language. Ids 2100..2122 are the engine's own rows, 2200.. the
// resolution menu's entries, anything else a text of the loaded bank.
constexpr int kMenuCancel = 1000;       // DoGameMenu: cancelled
constexpr int kMenuAgain = 9999;        // DoGameMenu: the idle demo ran, call again
constexpr int kMenuBackText = 26;       // the back row of every sub-menu
constexpr int kLocalizedLabelCount = 40;
constexpr int kLabelSaveFailed = 15;    // "Save failed"
constexpr int kLabelLoadFailed = 39;    // "Load failed"
constexpr int kMenuShadeLevel = 8;     // how dark the game shows behind a menu

struct MenuLocalizedLabel {
    int id;
    const char* text[6];   // English, French, German, Spanish, Italian, Portuguese (UTF-8)
};
extern const MenuLocalizedLabel LocalizedMenuLabels[kLocalizedLabelCount];
extern const char* const kControlLanguageFull[6];

extern int s_menuMarkRow;               // row drawn marked, -1 none
extern int s_menuMouseRefCount;         // open screens that use the menu mouse
extern int s_pressRow;                  // row under the pointer when the button went down
extern u32 s_prevClick;
extern bool s_prevAppActive;
extern int FadeMenu;                    // the next full redraw fades the palette in
extern int FlagShadeMenu;               // the background is the darkened game
extern u32 TimerSample;                 // game time of the last slider preview
extern int SampleMenu, VoiceMenu, PanMenu;
extern const char* MenuIncrustText;
extern u32 MenuIncrustTimer;
extern int MenuIncrustSprite;
extern u8 BufferCheatCode[10];          // scancodes of the last letters typed in a menu, newest last
extern int NbKeyInBuffer;               // how many of them are filled (0..10)
extern int NameFieldEditing, CursorActif, CursorX, CursorY;
extern char s_menu_capture_path[256];   // menu PNG capture, empty = none
extern int s_menu_capture_countdown;
extern int s_menu_capture_matches_presented;

// The localized label row id (0..39) in the column of Language (French above 5),
// converted to code page 850 into dst (size bytes); "" for an unknown id.
void GetMenuLabel(int id, char* dst, size_t size);

int DoGameMenu(u16* menu);
void DrawGameMenu(u16* menu, int mode);
void DrawOneChoice(int x, int y, int type, int textId, int flags);
void DrawOneString(int x, int y, char* text, int flags);
void DrawFireBar(int x0, int y0, int x1, int y1, int kind);
int GameMenuHitTestRow(u16* menu, int x, int y);
// Centre y of row 0 of a table with n rows and centre c, on the current screen.
int MenuRowY0(int n, int c);
void MenuMouseRelease();
void MenuMouseTake();                   // counterpart, at each screen's entry
int MenuKey_NumpadToNav(int scancode);
void MenuInput_Suppress();
// The menu background from Screen, which always holds the game or the menu
// picture undarkened: copied into Log, darkened once over a game, queued whole.
void Menu_BackgroundFromScreen();
void Menu_ResetMarquee();              // the highlighted row's text scrolls from its start again
// The text of a row (code page 850, 256 bytes).
void MenuRowText(int textId, char* dst);
// The menu picture (entry 4 of "screen.hqr") scaled to the screen into dst;
// false when it cannot be read (dst unchanged).
bool LoadMenuPicture(u8* dst);

// ---- Options, resolution, controls ------------------------------------------------
extern u16 GameMainMenu[4 + 2 * 6];
extern u16 GameOptionMenu[], VolumeMenuNoVoice[], VolumeMenuVoice[], LanguageMenu[], AdvancedOptionMenu[],
    CameraMenu[], ControllerMenu[], DisplayMenu[], SavedConfirmMenu[], GameChoiceMenu[];
extern u16* VolumeMenu;
void OptionsMenu(int fromMenu);
void CycleTextLanguage(int step);
void ReloadTextLanguage(int bank);   // text bank reloaded in Language, after it changed
void CycleVoiceLanguage(int dir);   // the spoken language, one step either way
int RenderRowValue(int rowId);

struct DisplayEntry;
extern int s_resMenuCount;
extern u16 ResolutionMenu[];
const DisplayEntry* ResMenu_Entry(int index);   // null outside 0..s_resMenuCount-1
void BuildResolutionMenu();
void ApplyResolutionChoice(u32 width, u32 height);
void ResolutionMenuRun();

constexpr int kConfigRows = 39;         // 36 actions, restore defaults, undo, done
extern char KeyStrings[36][2][50];
extern int SelectConfig, SelectKey;
extern char s_config_capture_path[256];
extern int s_config_capture_countdown;
void GetKeyText(char* buf, unsigned code);
void InitKeyStrings();
void InitGamepadKeyStrings();
void MenuConfig();
void MenuGamepadConfig();
void Config_LoadMenuBackground();
void Config_GamepadOpen();

// ---- Keep-or-revert dialog ----------------------------------------------------
void Res_BeginRevertCountdown(unsigned prevW, unsigned prevH);
bool Res_HasPendingRevert();
void Res_CancelPendingRevert();
void Res_RunRevertDialogIfPending();
// One centred line of the dialog: UTF-8 text in the current font, white over a
// black shadow 4 pixels right and below, top at y - 18.
void RevertDialog_DrawCenteredText(int x, int y, const char* text);
// The dialog's text conversion: UTF-8 into the font's code page, at most 127
// characters; returns the length written (out holds at least 128 bytes).
int RevertDialog_ToCodePage(const char* utf8, char* out);

// ---- Main menu ------------------------------------------------------------------
enum : int { MENU_STATE_IN_GAME = 0, MENU_STATE_FRONT_END = 1, MENU_STATE_FRONT_END_ESC = 2 };
extern int GameInProgress;
extern int FlagPlayVmf;          // the intro video of a new game plays
void BuildGameMainMenu(int state);
void Menu_MainCapture(const char* path);

// ---- Dialogue ------------------------------------------------------------------
// Dial shows one text of the loaded bank in a window, letter by letter, page by
// page, with the speaker's voice and talking animation. It is modal: game time
// is frozen while it runs and keys held at its end are ignored until released.
extern int Dial_X0, Dial_Y0, Dial_X1, Dial_Y1;   // window, corners inclusive
extern int MaxLineDial;          // text lines per page
extern int DialMaxSize;          // width of a text line in pixels
extern int Dial_Letterbox;       // lay windows out in the centred 640x480 area
extern int Dial_ForceFlag;       // non-zero: used instead of every text's flag byte
extern int FlagMessageShade;     // the window is shaded and framed
extern int FlagSpeedMessage;     // a page is written at once
extern u8 NumObjDial;            // actor that speaks the text
extern int MinDegrade, MaxDegrade;   // the speaker's colour ramp
extern int FlagGui;              // the layout is inside a quotation
// Layout state of the text being shown.
extern const u8* PtDial;         // next unread byte of the text
extern char BufLine[1024];       // words of the current line, each followed by a space
extern const char* PtLine;       // next byte of BufLine to place
extern int SizeLine, NbSpace, SizeSpace, NbBigSpace;
extern int NbLineDial, DialNbLine, X_Dial, Y_Dial;
extern int FlagEndPage, FlagEndDial, FlagRunningDial;
struct T_STACKCAR {
    int x, y;
    u8 car;
};
constexpr int kMaxStackCar = 100;
extern T_STACKCAR StackCar[kMaxStackCar];
extern int NbCar;
// FlagAnimWhoSpeak, the speaker plays its talking animation: world/frame.h.

void NormalWinDial();
void BigWinDial();
// Applies the flag byte of the text just found; 1 when it was a floating text.
int GereFlagDial(int text);
// Draws the empty window and keeps it as the page background in Screen.
void NewInitDialWindow();
// Starts the letter display of the text GetText found (PtText).
void InitDialText();
// Advances the letters by the game time elapsed: 0 the text is finished,
// 1 letters are still coming, 2 a page is full and waits for a key.
int NextDialCar();
void InitWhoSpeak(int obj);
void EndWhoSpeak();              // the speaker back where and how it was
void SpeakAnimation();           // one pass of a dialogue's modal loop
void DrawBulle(int obj);
void TestAndDrawRadio();
void Dial(int text, int restoreAfter);
// Frees the overlays that a conversation or a question covers: behaviour
// names, then floating texts.
void FreeDialogueOverlays();

// ---- Question and picture screens -------------------------------------------------
extern u16 GameListChoice[kMaxChoices];   // text numbers of the answers offered
extern u16 GameNbChoices;
extern u16 GameChoice;                    // text number of the last answer chosen
// Asks text question; the answers come from GameListChoice, the answer goes to GameChoice.
void GameAskChoice(int question);
// Scripted answers: a key held a few polls into the answer list (pick) and one
// after the answer was chosen (press), 0 = none; the polls the spoken answer took.
extern u32 s_askchoice_pick_key, s_askchoice_press_key, s_askchoice_line_polls;
// Picture n of "screen.hqr" (its palette the next entry), effect 0 fade, 1 unroll;
// with wait, waits for a key and returns to the scene.
void EffectPcx(u8 picture, u8* backBuffer, u8 effect, u8 wait);
// A picture with a dialogue text over it, then the scene again.
void EffectPcxMess(u8 picture, u8* backBuffer, u8 effect, int text);

// ---- Found-object sequence -------------------------------------------------------
// The hero presents inventory item `item` while its name is typed in a framed
// window over the frozen scene; the game's DoFoundObj runs it.
void FoundObjectScreen(int item);

// ---- Holomap -------------------------------------------------------------------
// The globe of the current planet and the plans of its islands. HoloMode stays
// 1 after a plan was left with Escape: the next opening starts on the plan of
// the hero's island. Game time is frozen by the caller.
extern int HoloMode;             // 0 globe, 1 plan
extern char s_holo_capture_path[256];       // console capture of the globe, empty = none
extern int s_holo_capture_countdown;
extern char s_holoplan_capture_path[256];   // console capture of a plan
extern int s_holoplan_capture_countdown;
void HoloMap();
// Runs the plan of island (0..11); returns to the globe, or with FlagHoloEnd set.
void HoloPlan(int island);

// ---- Touch overlay ---------------------------------------------------------------
// Draws the on-screen buttons over the converted 0xAARRGGBB frame when the
// platform has a touch screen and the overlay is showing.
void TouchOverlay_Render(u32* pixels, unsigned pitch, unsigned width, unsigned height);
// The overlay as the present's hook.
void TouchOverlay_Present(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette768);

// ---- Save list, thumbnails and confirmation ------------------------------------------
// The load (mode 0) or save (mode 1) screen with title text titleText. 0
// cancelled or nothing to load; 1 PlayerName/GamePathname name the chosen save;
// 2 (save) PlayerName is the name to save under and GamePathname the file.
int ChoosePlayerName(int titleText, int mode);
void DrawCadreNewGame();
// A 160x120 save thumbnail at (x, y) in its frame, into Log; queued, not presented.
void DrawScreenSaveNoFlip(const u8* pixels, int x, int y);
// Grows Screen out of the thumbnail rectangle at (x, y) to the full screen over 600 ms.
void ZoomSavedGame(int x, int y);
// Label 13 ("Game saved"), 15 ("Save failed") or 39 ("Load failed") over the
// darkened screen, at most a second. A failure shows its reason (g_saveWhy)
// under the label and stays until a key pressed after it appeared, or four
// seconds.
void ShowSaveConfirmation(int label);
// qsort order of the save list: names compared ignoring case.
int my_sort_function(const void* a, const void* b);

// ---- Dialogue and picture captures requested by the console ("ui") -----------------
// The dialogue writes the work screen as a PNG after that many of its passes
// (earlier when its text ends or a page fills) and ends; the picture message
// and the slide show's captions go through it too. With s_capture_black_bg the
// screens that support it draw on black instead of the scene.
extern char s_dial_capture_path[256];    // empty = none
extern int s_dial_capture_countdown;
extern int s_capture_black_bg;


// ---- Credits ----------------------------------------------------------------------
// The makers' names rising over a plain that figures walk onto, from entry 0
// of "zarn.hqr". Mode 1 (end of the game) starts with two standing figures;
// mode 0 (after the attract demo) puts the menu picture back at the end. Game
// time does not advance across it; the scene's 3D view is rebuilt afterwards.
constexpr int kMaxCreditFigures = 64;
enum : int {
    kCreditsNoBuffer = -1,        // no spare screen
    kCreditsTooShort = -2,        // fewer than 12 bytes
    kCreditsTooManyFigures = -3,  // more than 64 figure records
    kCreditsBadTextOffset = -4,   // text offset is not 12 + 420 x figures
    kCreditsTextPastEnd = -5,     // text offset beyond the blob
    kCreditsBadScene = -6,        // scene header, palette, shade or translucency table outside the blob
    kCreditsBadFigure = -7,       // a figure's body or animation outside the blob, misaligned or malformed
    kCreditsNoEndLine = -8,       // the closing "." line does not end inside the blob
    kCreditsTooFewFigures = -9,   // mode 1 with fewer than two figures
};
extern u8* PalCredits;            // the blob's palette while the credits run
void Credits(int mode);
void GamePlayCredits(const char* path, int mode);
// Checks a credits blob of size bytes and takes each figure's offsets; 0 when good.
int ParseCreditsBlob(const u8* blob, u32 size, int mode);
int sub_qsort(const void* a, const void* b);   // depth entries, largest depth first

// ---- Slide show and logos -----------------------------------------------------------
extern int s_slideshow_capture_active;   // the first caption is captured, then the show ends
// Captioned pictures of "scrshot.hqr"; 1 when the credits may follow (the end,
// the D key, or no show), 0 after Escape, the menus action or a capture.
int SlideShow();
void BrellinLogo();                      // the maker's logo and its jingle; ends the run without it
void ShowLogo(int entry, int seconds);   // picture entry of "screen.hqr" for seconds
void DistribLogo();                      // the edition's splash when the configuration asks
// Start-up: the splash picture faded in on the game palette while the music
// table and CD volume are set, then faded out; only the music part when automated.
void Boot_ShowSplash(int automated);
void Boot_ShowLogos(int automated);      // start-up: logos, or one cleared screen when automated

// ---- Behaviour menu --------------------------------------------------------------
// One line of the menu: the game variable that opens it (-1 always open), the
// lines above and below (-1 none), its boxes and their behaviours. The menu
// rewrites the vehicle links and the count of behaviour 4's line on opening.
struct T_MENU_COMP {
    int Var, Up, Down, Count;
    int Comp[4];
};
constexpr int kMenuCompLines = 8;
extern T_MENU_COMP ListMenuComp[kMenuCompLines];
extern int ComportementMenu, IndexComportement, DebComportement;
// timed 0: the player's menu; otherwise it shows itself for 2 s without input.
void MenuComportement(int timed);
// Behaviour 4's line offers the second model once the object that brings it is held.
void SetMenuComportementCount();
// Lines 0 and 3 lead to the buggy's line (6) or skip it.
void LinkBuggyRow(bool linked);
// angle -1 turns the chosen model; any other angle is every model's.
void DrawMenuComportement(int angle);
void DrawComportement(int box, int behaviour, int angle);
// The behaviour's name shown over the scene for a second, replacing any other.
void IncrustComportement(u8 behaviour);

// ---- Inventory -----------------------------------------------------------------------
constexpr int kInvSlots = 35;            // 7 columns of 5; slot n in column n / 5, row n % 5
extern u8 TabIndir[kInvSlots];           // slot -> item, 255 empty
extern int InvCoul;                      // fill of the selected slot: 166, 72 once an item is used
extern int FlagZoomed;                   // 0 grid .. 7, the selected item's zoom and describe states
struct T_MEMO_TIMER_ZOOM {
    s32 Start;                           // game time the current animation started
    s32 LFactor;
};
extern T_MEMO_TIMER_ZOOM MemoTimerZoom;
extern int MemoLFactor;
extern int XObj0, YObj0, XObj1, YObj1, OldX0, OldY0, OldX1, OldY1, S_X0, S_Y0, S_X1, S_Y1;
extern u32 TimerRot;
// A PNG of the screen after that many passes (the console's "ui inventory").
extern char s_inv_capture_path[256];
extern int s_inv_capture_countdown;
// tempo 0: until the player leaves; else it closes after tempo ms. The item
// used, if any, is left in InventoryAction. The caller froze game time once
// and saved the scene (BackupScreen); the screen ends that freeze.
void MenuInventory(unsigned tempo);
// The derived item states refreshed and TabIndir rebuilt from the game variables.
void InitTabIndir();
void DrawOneInventory(int slot);
void RestoreInventoryScreen();
void AffObjName(int slot);               // -1 clears the name

// ---- Game over -------------------------------------------------------------------------
// The game-over sequence over the scene kept in ScreenAux; returns with the
// screen black, PtrPal = PtrPalNormal and FadeMenu set.
void GameOver();

// ---- Slate -----------------------------------------------------------------------------
// Runs the slate until the player leaves; ends faded to black with FlagFade set.
void GereArdoise();
// Shows page CurrentArdoise with the turning animation; back 1 turns backward.
void ChangeArdoise(int back);
void DrawArdoiseArrows();
