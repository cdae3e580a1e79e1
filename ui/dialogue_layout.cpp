// The dialogue window's geometry and its letter engine: the clock that lets
// one letter appear every 20 ms of game time, word wrap with justification,
// pages, and the redraw of the newest letters fading down the speaker's ramp.
#include "ui/ui.h"

#include <algorithm>
#include <cstring>

#include "game/game.h"
#include "platform/log.h"
#include "media/media.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "world/incrust.h"

int Dial_X0 = 16, Dial_Y0 = 334, Dial_X1 = 623, Dial_Y1 = 463;
int MaxLineDial = 3;
int DialMaxSize = 591;
int Dial_Letterbox = 0;
int Dial_ForceFlag = 0;
int FlagMessageShade = 1;
int FlagSpeedMessage = 0;
u8 NumObjDial;
int MinDegrade, MaxDegrade = 12;
int FlagGui;

const u8* PtDial;
char BufLine[1024];
const char* PtLine = BufLine;
int SizeLine, NbSpace, SizeSpace = 7, NbBigSpace;
int NbLineDial, DialNbLine, X_Dial, Y_Dial;
int FlagEndPage, FlagEndDial, FlagRunningDial;
T_STACKCAR StackCar[kMaxStackCar];
int NbCar;

namespace {

constexpr int kSpaceWidth = 7;      // a gap before justification
constexpr int kLineStep = 38;       // pixels between text lines
constexpr int kLetterMs = 20;       // one letter per 20 ms of game time
constexpr int kFadingLetters = 13;  // letters redrawn while they fade
constexpr int kWordMax = 255;       // bytes of one word

char s_word[kWordMax + 1];
int s_lenWord;                      // bytes of the text the word took
int s_sizeWord;                     // its width in pixels
int s_flagNewPage = 1, s_flagFirstLine;
u32 s_saveTimer;

// Width of one glyph of the current font, 0 for a byte without one.
int GlyphWidth(u8 c) {
    const u8* g = PtrFont ? Bank_Entry(PtrFont, c) : nullptr;
    return g ? g[0] : 0;
}

int WordWidth(const char* w, int len) {
    int size = 0;
    for (int i = 0; i < len; i++) size += GlyphWidth((u8)w[i]) + InterLeave;
    return size;
}

bool Breakable(u8 c) { return c == ' ' || c < 2; }

// Reads the word at PtDial into s_word. A quotation mark followed by a space
// sticks to the next word, and a space followed by closing punctuation (or,
// inside a quotation, by the closing mark) sticks to the previous one: the
// space becomes '*', which is measured but never drawn.
void ReadWord() {
    const u8* p = PtDial;
    int n = 0;
    if (p[0] == '"' && p[1] == ' ') {
        s_word[n++] = '"';
        s_word[n++] = '*';
        p += 2;
        FlagGui = 1;
    }
    for (;;) {
        while (n < kWordMax && !Breakable(*p)) s_word[n++] = (char)*p++;
        if (n + 2 > kWordMax || *p != ' ') break;
        u8 next = p[1];
        bool closing = next && strchr("!?);:", next);
        if (!closing && !(FlagGui && next == '"')) break;
        if (next == '"') FlagGui = 0;
        s_word[n++] = '*';
        s_word[n++] = (char)next;
        p += 2;
    }
    s_word[n] = 0;
    s_lenWord = n;   // the word's bytes and the text's bytes match one for one
    s_sizeWord = WordWidth(s_word, n);
}

// Bytes of the word that fit an empty line, at least one.
int FittingPrefix() {
    int size = SizeSpace, k = 0;
    while (k < s_lenWord) {
        size += GlyphWidth((u8)s_word[k]) + InterLeave;
        if (size > DialMaxSize) break;
        k++;
    }
    return std::max(k, 1);
}

void AppendToLine(const char* w, int len, int width) {
    size_t used = strlen(BufLine);
    memcpy(BufLine + used, w, (size_t)len);
    BufLine[used + (size_t)len] = ' ';
    BufLine[used + (size_t)len + 1] = 0;
    NbSpace++;
    SizeLine += SizeSpace + width;
}

void DropOneGap() {
    if (NbSpace > 0) NbSpace--;
}

void Justify() {
    DropOneGap();
    if (*PtDial && NbSpace > 0) {
        SizeSpace = kSpaceWidth + (DialMaxSize - SizeLine) / NbSpace;
        NbBigSpace = (DialMaxSize - SizeLine) % NbSpace;
    }
}

// Lays out the next line of the text into BufLine.
void LayoutLine() {
    SizeLine = 0;
    NbSpace = 0;
    NbBigSpace = 0;
    BufLine[0] = 0;
    SizeSpace = kSpaceWidth;
    if (FlagDial & 0x20) DialMaxSize = Dial_X1 - Dial_X0 - 8 - (NbLineDial < 3 ? 148 : 8);

    for (;;) {
        while (*PtDial == ' ') PtDial++;
        if (*PtDial == 0) {
            DropOneGap();
            break;
        }
        int gui = FlagGui;
        ReadWord();
        if (SizeLine + SizeSpace + s_sizeWord > DialMaxSize && (SizeLine > 0 || s_lenWord > 0)) {
            FlagGui = gui;   // the word is read again on the next line
            if (SizeLine == 0 && s_lenWord > 0) {
                // Wider than the window on its own: cut it across lines.
                int k = FittingPrefix();
                AppendToLine(s_word, k, WordWidth(s_word, k));
                PtDial += k;
            }
            Justify();
            break;
        }
        if (*PtDial == 1) {
            PtDial++;
            DropOneGap();
            break;
        }
        if (*PtDial == '@') {
            PtDial++;
            if (BufLine[0] == 0) {
                strcpy(BufLine, " ");
                SizeLine = kSpaceWidth;
            }
            if (*PtDial == 'P') {
                PtDial++;
                NbLineDial = MaxLineDial;
            }
            DropOneGap();
            break;
        }
        AppendToLine(s_word, s_lenWord, s_sizeWord);
        PtDial += s_lenWord;
        if (*PtDial == 0) break;
        // The separator: a space. A word cut at its length limit, or ended by
        // a paragraph mark, has none; the mark stays to end the line.
        if (*PtDial == ' ') PtDial++;
        if (strlen(BufLine) + kWordMax + 2 >= sizeof BufLine) {
            Justify();
            break;
        }
    }
    PtLine = BufLine;
    DialNbLine++;
}

// 14 invisible letters: a pause of 280 ms.
void PauseLine() {
    memset(BufLine, ' ', 14);
    BufLine[14] = 0;
    SizeLine = 16;
    PtLine = BufLine;
    NbLineDial = 0;
}

void PenAtPageStart() {
    X_Dial = Dial_X0 + 8;
    Y_Dial = Dial_Y0 + 8;
}

// Places the byte at PtLine; false when the stack of fading letters is full.
bool PlaceLetter() {
    if (NbCar > kMaxStackCar - 1) return false;
    u8 c = (u8)*PtLine;
    StackCar[NbCar++] = {X_Dial, Y_Dial, c};
    if (c == ' ') {
        X_Dial += SizeSpace;
        if (NbBigSpace > 0) {
            X_Dial++;
            NbBigSpace--;
        }
    } else {
        X_Dial += GlyphWidth(c) + 2;
    }
    PtLine++;
    return true;
}

void RedrawLetters() {
    int c = MinDegrade;
    for (int i = NbCar - 1; i >= 0; i--) {
        const T_STACKCAR& s = StackCar[i];
        if (s.car != ' ' && s.car != '*' && PtrFont) {
            ColMask = 0;
            AffMask(s.car, s.x + 2, s.y + 4, PtrFont);
            ColMask = (u8)c;
            AffMask(s.car, s.x, s.y, PtrFont);
            int x0 = std::max(s.x, Dial_X0 + 1), y0 = std::max(s.y, Dial_Y0 + 1);
            int x1 = std::min(s.x + 33, Dial_X1), y1 = std::min(s.y + 39, Dial_Y1);
            x0 = std::max(x0, 0), y0 = std::max(y0, 0);
            x1 = std::min(x1, (int)ModeDesiredX - 1), y1 = std::min(y1, (int)ModeDesiredY - 1);
            if (x0 <= x1 && y0 <= y1) BoxStaticAdd(x0, y0, x1, y1);
        }
        if (c < MaxDegrade) c++;
    }
    if (NbCar > kFadingLetters) {
        memmove(StackCar, StackCar + NbCar - kFadingLetters, sizeof(T_STACKCAR) * kFadingLetters);
        NbCar = kFadingLetters;
    }
}

struct Inset {
    int x, y;
};
Inset LetterboxInset() {
    int X = (int)ModeDesiredX, Y = (int)ModeDesiredY;
    return {Dial_Letterbox && X > 640 ? X / 2 - 320 : 0, Dial_Letterbox && Y > 480 ? Y / 2 - 240 : 0};
}

}  // namespace

void NormalWinDial() {
    Inset in = LetterboxInset();
    Dial_X0 = in.x + 8;
    Dial_X1 = (int)ModeDesiredX - 9 - in.x;
    Dial_Y0 = ClipWindowYMax - in.y - 137;
    Dial_Y1 = ClipWindowYMax - in.y - 8;
    MaxLineDial = 3;
    DialMaxSize = Dial_X1 - Dial_X0 - 16;
}

void BigWinDial() {
    Inset in = LetterboxInset();
    Dial_X0 = in.x + 8;
    Dial_X1 = (int)ModeDesiredX - 9 - in.x;
    Dial_Y0 = ClipWindowYMin + in.y + 8;
    Dial_Y1 = ClipWindowYMax - in.y - 8;
    MaxLineDial = std::max((Dial_Y1 - Dial_Y0) / 42, 1);
    DialMaxSize = Dial_X1 - Dial_X0 - 16;
}

namespace {
void FixedWinDial() {
    int X = (int)ModeDesiredX, Y = (int)ModeDesiredY;
    Dial_X0 = X <= 640 ? 16 : X / 2 - 304;
    Dial_X1 = X <= 640 ? 623 : X / 2 + 303;
    Dial_Y1 = Y <= 480 ? 413 : Y / 2 + 173;
    Dial_Y0 = Dial_Y1 - 308;
    MaxLineDial = 7;
    DialMaxSize = 591;
    FlagMessageShade = 0;
}
}  // namespace

int GereFlagDial(int text) {
    if (Dial_ForceFlag) FlagDial = Dial_ForceFlag;
    const int flags = FlagDial;
    FlagMessageShade = 1;
    if (flags & 0x01) NormalWinDial();
    if (flags & 0x02) BigWinDial();
    if (flags & 0x40) FixedWinDial();
    if (flags & 0x04) {
        BigWinDial();
        FlagMessageShade = 0;
    }
    if (!(flags & 0x08)) return 0;
    // A floating text: no window, the text floats beside the speaker for two
    // seconds. It goes into the label cache too, where the overlay finds it
    // even after the bank has changed.
    const int colour = NumObjDial < kMaxObjets ? ListObjet[NumObjDial].DialColor : 0;
    InitIncrustDisp(INCRUST_TEXT, (s16)text, 0, 0, (s16)(colour * 256 + NumObjDial), 1, 2);
    int n = std::min(SizeText - 1, 255);
    if (n < 0) n = 0;
    memcpy(BufferMultiText, PtText, (size_t)n);
    BufferMultiText[n] = 0;
    NumMultiText = text;
    FileMultiText = LastFileInit;
    if (FlagSpeak && FdNar) Speak(text);
    return 1;
}

void InitDialText() {
    s_flagNewPage = 1;
    PenAtPageStart();
    NbLineDial = 0;
    PtDial = PtText;
    s_word[0] = 0;
    BufLine[0] = 0;
    PtLine = BufLine;
    SizeLine = NbSpace = NbBigSpace = 0;
    SizeSpace = kSpaceWidth;
    NbCar = 0;
    FlagEndDial = FlagEndPage = 0;
    FlagRunningDial = 1;
    FlagGui = 0;
    PtrFont = ZrnFont;
    InterLeave = 2;
    InterSpace = 7;
}

int NextDialCar() {
    if (s_flagNewPage) {
        s_flagNewPage = 0;
        s_flagFirstLine = 1;
        s_saveTimer = TimerRefHR;
    }
    int result = 1;
    int n = 0;
    if (!FlagSpeedMessage) {
        s32 elapsed = (s32)(TimerRefHR - s_saveTimer);
        if (elapsed >= 0) {
            n = elapsed / kLetterMs + 1;
            s_saveTimer += (u32)(kLetterMs * n);
        }
    } else {
        n = 50001;
        s_saveTimer += 1000020;
    }
    for (int i = 0; i < n; i++) {
        if (*PtLine) {
            if (!PlaceLetter()) break;
            continue;
        }
        if (FlagEndDial) {
            FlagRunningDial = 0;
            s_flagNewPage = 1;
            result = 0;
            break;
        }
        if (!PtDial || *PtDial == 0) {
            PauseLine();
            FlagEndDial = 1;
            break;
        }
        if (FlagEndPage == 2) {
            FlagEndPage = 0;
            CopyBlock(Dial_X0, Dial_Y0, Dial_X1, Dial_Y1, Screen, Dial_X0, Dial_Y0, Log);
            BoxStaticAdd(std::max(Dial_X0, 0), std::max(Dial_Y0, 0), std::min(Dial_X1, (int)ModeDesiredX - 1),
                         std::min(Dial_Y1, (int)ModeDesiredY - 1));
            s_flagNewPage = 1;
            NbCar = 0;
            PenAtPageStart();
            return 1;
        }
        if (FlagEndPage == 1) {
            FlagEndPage = 2;
            DrawAngles(Dial_X0, Dial_Y0, Dial_X1, Dial_Y1, CADRE_SPRITE_BOTTOMRIGHT);
            s_flagNewPage = 1;
            result = 2;
            break;
        }
        if (s_flagFirstLine) {
            s_flagFirstLine = 0;
        } else {
            X_Dial = Dial_X0 + 8;
            Y_Dial += kLineStep;
            if (++NbLineDial >= MaxLineDial) {
                FlagEndPage = 1;
                PauseLine();
                break;
            }
        }
        // A line laid out is placed from its first byte in the same step;
        // an empty one places nothing and still takes the step.
        LayoutLine();
        if (*PtLine && !PlaceLetter()) break;
    }
    RedrawLetters();
    return result;
}
