// The settings engine: reading, writing, console changes, replay borrows and
// default moves over any table of rows.
#include "data/settings.h"
#include "data/config.h"
#include "platform/log.h"
#include <cstdio>
#include <cstring>

namespace {
// One saved row, whether lent or held. A row has at most one entry, and userValue stays what it
// was when the entry was made, so it is what Settings_WriteRows writes and what the give-back
// restores.
struct BorrowedSetting {
    const T_SETTING* row;
    int userValue;  // the live value before the replay took it
    int absent;     // lent at beforeValue because the recording lacks the key
    int userSource; // the row's origin before the replay
    int held;       // not lent, only kept: whatever changes it until the give-back is undone
};
BorrowedSetting s_borrowed[kSettingsMaxBorrowed];
int s_borrowedCount;
int s_borrowing;

BorrowedSetting* FindBorrowed(const T_SETTING* row) {
    for (int i = 0; i < s_borrowedCount; i++)
        if (s_borrowed[i].row == row) return &s_borrowed[i];
    return nullptr;
}

// The flag is up just while the hook runs, so a hook that asks Settings_Borrowing() can tell a
// replay's change from a user's. RetailFix_FixChanged depends on this.
void CallApply(const T_SETTING* row, int v) {
    if (!row->apply) return;
    s_borrowing = 1;
    row->apply(v);
    s_borrowing = 0;
}

bool Lend(const T_SETTING* row, int v, int absent) {
    if (!row || !row->value) return false;
    BorrowedSetting* e = FindBorrowed(row);
    if (e) {
        // A second loan of the same row keeps the saved value and origin: the live value may be a
        // lent one by now, and saving it would lose the user's.
        e->absent = absent;
    } else {
        // The check comes before the live value changes, so a refused row keeps running at the
        // user's value.
        if (s_borrowedCount >= kSettingsMaxBorrowed) return false;
        s_borrowed[s_borrowedCount++] = {row, *row->value, absent, row->source ? *row->source : 0, 0};
    }
    *row->value = Settings_Normalize(row, v);
    CallApply(row, *row->value);
    return true;
}

int RowValueByKey(const T_SETTING* table, int n, const char* key) {
    for (int i = 0; i < n; i++)
        if (table[i].key && table[i].value && !strcmp(table[i].key, key)) return *table[i].value;
    return 0;
}
}  // namespace

SettingsRegisterConsoleVarFn Settings_RegisterConsoleVar = nullptr;

// With a range of 0 to 2 and a default of 0, an input of 5 gives 2 under SETTING_CLAMP but 0 under
// SETTING_DEFAULT_IF_OUT.
int Settings_Normalize(const T_SETTING* row, int v) {
    switch (row->kind) {
    case SETTING_CLAMP:
        return v < row->minValue ? row->minValue : v > row->maxValue ? row->maxValue : v;
    case SETTING_DEFAULT_IF_OUT:
        if (v >= row->minValue && v <= row->maxValue) return v;
        v = row->defaultValue;
        return v < row->minValue ? row->minValue : v > row->maxValue ? row->maxValue : v;
    case SETTING_BOOL:
        return v != 0 ? 1 : 0;
    default:
        return v;
    }
}

// The default is overlaid by the legacy key and then by the current key, so the current key wins
// when a file has both. No apply hook runs here; the caller has to make the values take effect.
void Settings_ReadConfig(const T_SETTING* table, int n) {
    for (int i = 0; i < n; i++) {
        const T_SETTING* row = &table[i];
        if (!row->key || !row->value) continue;
        s32 v = row->defaultValue;
        if (row->legacyKey) DefFileBufferReadValue2(row->legacyKey, &v);
        DefFileBufferReadValue2(row->key, &v);
        *row->value = Settings_Normalize(row, v);
        if (row->source) {
            int origin = DefFileBufferKeyOrigin(row->key);
            if (!origin && row->legacyKey) origin = DefFileBufferKeyOrigin(row->legacyKey);
            *row->source = origin == 1 ? SETTING_SRC_USER : origin == 2 ? SETTING_SRC_GAMEDATA : SETTING_SRC_DEFAULT;
        }
        if (row->stored) *row->stored = *row->value;
    }
}

namespace {
bool PutIntoBuffer(void*, const char* key, const char* value, bool) {
    return DefFileBufferWriteString(key, value);
}
}  // namespace

bool Settings_WriteConfig(const T_SETTING* table, int n) {
    return Settings_WriteRows(table, n, PutIntoBuffer, nullptr);
}

// A lent or held row is written with its saved user value, not the live one. A failed put clears
// the result but the remaining rows are still handed over.
bool Settings_WriteRows(const T_SETTING* table, int n, SettingsPutFn put, void* user) {
    bool ok = true;
    for (int i = 0; i < n; i++) {
        const T_SETTING* row = &table[i];
        if (!row->key || !row->value) continue;
        const BorrowedSetting* lent = FindBorrowed(row);
        int v = lent ? lent->userValue : *row->value;
        const bool fromConsole = row->source && *row->source == SETTING_SRC_CONSOLE;
        if (row->stored && row->forced) {
            int forced = row->forced();
            // While the live value still equals the override, the file's own value goes back. With
            // VSync 1 in the file and 0 forced, 1 is written; a console change is written as it
            // stands.
            if (forced >= 0 && forced == v && !fromConsole) v = *row->stored;
        }
        char text[16];
        snprintf(text, sizeof text, "%d", v);
        ok = put(user, row->key, text, fromConsole) && ok;
    }
    return ok;
}

void Settings_ConsoleChanged(void* user, int v) {
    Settings_ApplyFromConsole((const T_SETTING*)user, v);
}

void Settings_RegisterCvars(const T_SETTING* table, int n) {
    if (!Settings_RegisterConsoleVar) return;
    for (int i = 0; i < n; i++) {
        const T_SETTING* row = &table[i];
        if (!row->cvarName || !row->value) continue;
        // A 0 to 1 range counts as a flag whatever the kind, so DitherShading, a
        // SETTING_DEFAULT_IF_OUT row, registers as one.
        bool flag = row->kind == SETTING_BOOL || (row->minValue == 0 && row->maxValue == 1);
        // The row's address travels as the user pointer and comes back in Settings_ConsoleChanged,
        // so a registered table must stay in place.
        Settings_RegisterConsoleVar(row->cvarName, row->value, flag ? 1 : 0, Settings_ConsoleChanged, (void*)row,
                                    row->help);
    }
}

void Settings_ApplyFromConsole(const T_SETTING* row, int v) {
    if (!row || !row->value) return;
    *row->value = Settings_Normalize(row, v);
    if (row->source) *row->source = SETTING_SRC_CONSOLE;
    // The hook is called directly, not through CallApply, so Settings_Borrowing() is false and the
    // hook sees a user's change.
    if (row->apply) row->apply(*row->value);
}

// Run this after Settings_ReadConfig on the same table, because it compares the live values that
// the read left there.
int Settings_MoveDefaults(const T_SETTING* table, int n, const char* versionKey, int version,
                          const T_SETTING_DEFAULT_MOVE* moves, int m) {
    s32 fileVersion = 0;
    // A version that is absent from the user's file, empty or negative counts as 0, so moves from
    // version 1 up to the given version apply.
    if (DefFileBufferKeyOrigin(versionKey) == 1) {
        fileVersion = DefFileBufferParseNumber(DefString);
        if (LenDefString == 0 || fileVersion < 0) fileVersion = 0;
    }
    int moved = 0;
    for (int k = 0; k < m; k++) {
        const T_SETTING_DEFAULT_MOVE* mv = &moves[k];
        if (mv->version <= fileVersion || mv->version > version) continue;
        for (int i = 0; i < n; i++) {
            const T_SETTING* row = &table[i];
            if (!row->key || !row->value || strcmp(row->key, mv->key)) continue;
            // A value from the game data's layer, or one that differs from the old default, stays
            // as it is.
            if (DefFileBufferKeyOrigin(row->key) == 1 && *row->value == mv->oldDefault) {
                *row->value = row->defaultValue;
                if (row->stored) *row->stored = row->defaultValue;
                moved++;
            }
            break;
        }
    }
    if (moved)
        Log_Info("[cam] zarn.cfg held %d Auto camera setting(s) at an older default: moved to the current one "
                 "(world anchor %d, hold angle %d, shot blend %d ms)",
                 moved, RowValueByKey(table, n, "FollowCamWorldAnchor"), RowValueByKey(table, n, "FollowCamHoldAngle"),
                 RowValueByKey(table, n, "FollowCamShotBlendMs"));
    return moved;
}

bool Settings_Borrow(const T_SETTING* row, int v) {
    return Lend(row, v, 0);
}

bool Settings_BorrowAbsent(const T_SETTING* row) {
    if (!row || !row->borrowWhenAbsent || !row->hasBefore) return false;
    return Lend(row, row->beforeValue, 1);
}

bool Settings_BorrowedAbsent(const T_SETTING* row) {
    const BorrowedSetting* e = FindBorrowed(row);
    return e && e->absent;
}

bool Settings_Borrowing() {
    return s_borrowing != 0;
}

// Rows already in the table are skipped, since their user value is saved. A full table does not
// stop the loop, and a null table returns true.
bool Settings_HoldUserValues(const T_SETTING* table, int n) {
    bool all = true;
    for (int i = 0; table && i < n; i++) {
        const T_SETTING* row = &table[i];
        if (!row->key || !row->value || FindBorrowed(row)) continue;
        if (s_borrowedCount >= kSettingsMaxBorrowed) {
            all = false;
            continue;
        }
        s_borrowed[s_borrowedCount++] = {row, *row->value, 0, row->source ? *row->source : 0, 1};
    }
    return all;
}

void Settings_ReturnBorrowed() {
    while (s_borrowedCount > 0) {
        // The entry is copied and removed before its hook runs, so a lookup made from the hook no
        // longer finds this row as lent.
        BorrowedSetting e = s_borrowed[--s_borrowedCount];
        const bool changed = *e.row->value != e.userValue;
        *e.row->value = e.userValue;
        if (e.row->source) *e.row->source = e.userSource;
        // A held row whose value did not change needs no hook call. A lent row gets one even when
        // the values match.
        if (!e.held || changed) CallApply(e.row, e.userValue);
    }
}

int Settings_BorrowedCount() {
    return s_borrowedCount;
}
