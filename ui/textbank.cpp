// Text banks of "text.hqr": one bank of the current language is held at a time,
// an order table of text numbers beside the texts entry it indexes.
#include "ui/ui.h"
#include "game/game.h"
#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "data/buffers.h"
#include "platform/log.h"
#include <cstring>

u16 MaxText;
int LastFileInit = -1;
char FileText[256];
const u8* PtText;
int SizeText;
int FlagDial;
int NumMultiText = -1, FileMultiText = -1;
char BufferMultiText[256];
char PleaseWait[256];
char NewGameTxt[256];

namespace {

u16 GetU16(const u8* p) { return (u16)(p[0] | p[1] << 8); }

// Reads one entry of at most limit bytes into dst (which holds limit + the
// unpacker's margin); 0 when absent, unreadable or too large.
u32 LoadEntry(int index, u8* dst, u32 limit, const char* what) {
    u32 size = HQF_Init(FileText, index);
    if (size == 0) return 0;
    if (size > limit) {
        Close(HQF_File);
        HQF_File = 0;
        Log_Warn("Text       %s entry %d of %s is %u bytes, more than %u: bank left empty", what, index, FileText,
                 size, limit);
        return 0;
    }
    return HQF_LoadClose(dst, (u64)limit + kHqrSlack);
}

// Every text must lie after the offset table, inside the entry, in order, and
// hold at least its flag byte and end in its NUL, so that a lookup never leaves
// it and the readers that scan a text for its end stop inside it.
bool OffsetsValid(u32 count, u32 textBytes) {
    u32 tableEnd = 2 * (count + 1);
    if (tableEnd > textBytes) return false;
    u32 prev = GetU16(BufText);
    if (prev < tableEnd) return false;
    for (u32 i = 1; i <= count; i++) {
        u32 next = GetU16(BufText + 2 * i);
        if (next < prev + 2 || next > textBytes) return false;
        if (BufText[next - 1] != 0) return false;
        prev = next;
    }
    return true;
}

void LoadBank(int bank) {
    LastFileInit = bank;   // a failed load is not retried until the bank changes
    MaxText = 0;
    DiscoverEndingAndAppend(FileText, directoriesResDir, "text.hqr");
    if (!BufOrder || !BufText || bank < 0 || bank >= kTextBankCount) return;

    int first = Language * 30 + 2 * bank;
    u32 orderBytes = LoadEntry(first, BufOrder, kTextOrderBytes, "order table");
    u32 textBytes = orderBytes ? LoadEntry(first + 1, BufText, kTextBytes, "texts") : 0;
    u32 count = orderBytes / 2;
    if (!count || !textBytes)
        Log_Warn("Text       bank %d of %s cannot be read: bank left empty", bank, FileText);
    else {
        if (OffsetsValid(count, textBytes))
            MaxText = (u16)count;
        else
            Log_Warn("Text       bank %d of %s has offsets outside its texts or an unterminated text: bank left empty", bank, FileText);
    }
    if (FlagSpeak) InitSpeak(bank);
}

// The game's names, save places and system texts come from the banks.
const u8* TextOf(int num) { return GetText(num) ? PtText : nullptr; }
int BankHeld() { return LastFileInit; }
const bool s_gameTextHooked = (g_gameTextHooks = {InitDial, TextOf, GetMultiText, BankHeld}, true);

}  // namespace

void InitDial(int bank) {
    NormalWinDial();
    if (bank != LastFileInit) LoadBank(bank);
}

int GetText(int num) {
    if (MaxText == 0 || num < 0 || num > 0xFFFF) return 0;
    for (u32 i = 0; i < MaxText; i++) {
        if (GetU16(BufOrder + 2 * i) != (u16)num) continue;
        u32 o0 = GetU16(BufText + 2 * i);
        u32 o1 = GetU16(BufText + 2 * i + 2);
        FlagDial = BufText[o0];
        PtText = BufText + o0 + 1;
        SizeText = (int)(o1 - o0 - 1);
        return 1;
    }
    return 0;
}

char* GetMultiText(int num, char* dst) {
    if (num == NumMultiText && FileMultiText == LastFileInit) {
        memcpy(dst, BufferMultiText, sizeof BufferMultiText);
        return dst;
    }
    if (!GetText(num)) {
        dst[0] = 0;
        return nullptr;
    }
    int n = SizeText - 1 < 255 ? SizeText - 1 : 255;
    memcpy(dst, PtText, (size_t)n);
    dst[n] = 0;
    memcpy(BufferMultiText, dst, (size_t)n + 1);
    NumMultiText = num;
    FileMultiText = LastFileInit;
    return dst;
}

const char* GetLanguageName(int index) { return (index >= 0 && index <= 5) ? TabLanguage[index] : TabLanguage[0]; }

void Boot_LoadTexts() {
    InitDial(0);
    GetMultiText(49, PleaseWait);
    GetMultiText(71, NewGameTxt);
}
