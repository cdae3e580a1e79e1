// Cheat codes: secret words typed in the menus or the console that give the
// hero life, magic, money, clovers or penguins, or switch a debugging mode.
#include "game/game.h"
#include "media/media.h"
#include "platform/timer.h"
#include <cctype>
#include <cstring>

int DebugFps, DrawZVObjets, GodMode;

const char* const CheatText[14] = {
    "Life Found",   "Magic Found",       "Found Everything !", "Kashes Found", "Zlitos Found",
    "Frame Rate On", "Frame Rate Off",   "Clover Found",       "CloverBox Found", "MecaPingouin Found",
    "God Mode On",  "God Mode Off",      "Kirbazu Power On",   "Kirbazu Power Off",
};

namespace {

// The codes in kind order. Kinds 1 and 4 are recognised by their first five
// letters alone, so a longer word that starts with one of them counts too.
struct Code {
    const char* word;
    bool prefix;
};
const Code kCodes[10] = {
    {"vraq", false}, {"ozmir", true},  {"tosk", false}, {"wemb", false},     {"frazt", true},
    {"klevno", false}, {"qiv", false}, {"malvorte", false}, {"zuf", false}, {"kirbazu", false},
};

u8 MagicMax() { return (u8)(MagicLevel * 20); }

}  // namespace

// The same codes as keyboard scancodes (a is 4, z is 29), kind by kind.
const u8 DefCheatCode[10][11] = {
    {4, 25, 21, 4, 20},  // vraq
    {5, 18, 29, 16, 12, 21},  // ozmir
    {4, 23, 18, 22, 14},  // tosk
    {4, 26, 8, 16, 5},  // wemb
    {5, 9, 21, 4, 29, 23},  // frazt
    {6, 14, 15, 8, 25, 17, 18},  // klevno
    {3, 20, 12, 25},  // qiv
    {8, 16, 4, 15, 25, 18, 21, 23, 8},  // malvorte
    {3, 29, 24, 9},  // zuf
    {7, 14, 12, 21, 5, 4, 29, 24},  // kirbazu
};

void ApplyCheat(s32 kind, s32* message, s32* icon) {
    *message = -1;
    *icon = -1;
    T_OBJET& hero = ListObjet[0];
    switch (kind) {
    case 1:
        MagicPoint = MagicMax();
        *message = 1, *icon = 5;
        break;
    case 2:
        if (hero.Life > 0) hero.Life = 255;
        if (ListVarGame[22] != 0) ConchCharge() = 100;
        ListVarGame[251] = NbCloverBox;
        MagicPoint = MagicMax();
        *message = 2;
        break;
    case 3: {
        const bool zlitos = Planet >= 2;
        s32& purse = zlitos ? NbZlitosPieces : NbGoldPieces;
        if (purse > 998) break;
        purse = purse + 50 > 999 ? 999 : purse + 50;
        *message = zlitos ? 4 : 3, *icon = zlitos ? 19 : 18;
        break;
    }
    case 4:
        DebugFps = !DebugFps;
        *message = DebugFps ? 5 : 6;
        break;
    case 5:
        ListVarGame[251] = NbCloverBox;
        *message = 7, *icon = 7;
        break;
    case 6:
        if (NbCloverBox > 9) break;
        NbCloverBox++;
        ListVarGame[251] = NbCloverBox;
        *message = 8, *icon = 1;
        break;
    case 7:
        if (ListVarGame[14] > 9) break;
        ListVarGame[14] += 5;
        *message = 9;
        break;
    case 8:
        GodMode = !GodMode;
        *message = GodMode ? 10 : 11;
        break;
    case 9:
        OnePunch = !OnePunch;
        *message = OnePunch ? 12 : 13;
        break;
    default:
        if (hero.Life <= 0) break;
        hero.Life = 255;
        *message = 0, *icon = 4;
        break;
    }
}

int TryExecuteCheatByName(const char* text) {
    if (!text || !*text) return 0;
    char word[32];
    size_t n = 0;
    for (; text[n] && n < sizeof word - 1; n++) word[n] = (char)tolower((unsigned char)text[n]);
    word[n] = 0;
    s32 kind = -1;
    for (s32 k = 0; k < 10 && kind < 0; k++) {
        const Code& c = kCodes[k];
        if (c.prefix ? strncmp(word, c.word, 5) == 0 : strcmp(word, c.word) == 0) kind = k;
    }
    if (kind < 0) return 0;
    s32 message, icon;
    ApplyCheat(kind, &message, &icon);
    if (message != -1) {
        ManageTime();
        if (g_gameMenuHooks.cheatMessage) g_gameMenuHooks.cheatMessage(CheatText[message], icon);
    }
    HQ_MixSample(6, 4096, 0, 1, 64, 127);
    return 1;
}
