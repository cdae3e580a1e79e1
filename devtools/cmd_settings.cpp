// Console verbs about the program rather than the game: build, log level,
// resolution, settings reset, vsync and the fixed time step.
#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "data/config_io.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "ui/ui.h"
#include "platform/platform.h"
#include "platform/display_sizes.h"
#include "platform/screen.h"
#include "platform/version.h"
#include <cstring>
#include <string>
#include <numeric>
#include <strings.h>

namespace {

// The limits for a typed size and for "native". Widths must also be a multiple of 8; entries
// picked by number from the catalog are not checked against these.
constexpr u32 kMinW = 320, kMinH = 200, kMaxW = 1920, kMaxH = 1080;

void ListCatalog(bool advanced) {
    ResPreset rows[64];
    // "resolution <n>" looks its number up in the basic catalog, so the numbers printed for the
    // advanced one are not meant for it. That is why the usage line follows the basic list alone.
    const int n = Res_BuildCatalog(rows, advanced);
    Console_Print("Current: %ux%u", ModeDesiredX, ModeDesiredY);
    Console_Print(advanced ? "Available (advanced):" : "Available:");
    for (int i = 0; i < n; i++) {
        // The shared divisor reduces the size to its ratio: 1920x1080 has 120 and prints 16:9. A
        // row of 0x0 would give 0, so 1 takes its place to keep the division valid.
        u32 g = std::gcd(rows[i].width, rows[i].height);
        if (!g) g = 1;
        const bool current = rows[i].width == ModeDesiredX && rows[i].height == ModeDesiredY;
        Console_Print("  %2d: %4ux%-4u  (%2u:%-2u, %-12s)%s", i + 1, rows[i].width, rows[i].height, rows[i].width / g,
                      rows[i].height / g, rows[i].label ? rows[i].label : "", current ? "  <- current" : "");
    }
    if (!advanced) Console_Print("Usage: resolution <n> | resolution WxH | resolution native | resolution --all");
}

void res_do_switch(u32 width, u32 height) {
    if (FlagPlayVmf) {
        Console_Print("%s", "Not now: a cinematic is playing - wait for it to finish.");
        return;
    }
    if (!PtrScene || NumCube < 0) {
        Console_Print("%s", "Not now: no scene loaded yet.");
        return;
    }
    // Both halves hang on g_baseW, so width and height come from the same source and never mix a
    // base size with a render size. They are read before the switch, which can change them.
    const u32 prevW = g_baseW ? g_baseW : ModeDesiredX, prevH = g_baseW ? g_baseH : ModeDesiredY;
    // This run only: the configuration keeps the size the game starts at.
    if (!Res_SwitchForRun(width, height)) {
        Console_Print("resolution: switch to %ux%u failed (see log).", width, height);
        return;
    }
    // Only a real change starts the countdown back to the previous size; choosing the present size
    // again leaves the console open.
    if (width != prevW || height != prevH) {
        Res_BeginRevertCountdown(prevW, prevH);
        if (Console_IsOpen()) Console_Close();
    }
    Console_Print("Resolution: %ux%u", width, height);
    if (width < 640 || height < 480)
        Console_Print("  note: below %ux%u the UI is clipped; world render is unaffected.", 640u, 480u);
}

// "WxH" with "x", or "X" when there is no "x"; both parts whole decimals.
bool ParseSize(const char* text, u32* w, u32* h) {
    const char* sep = strchr(text, 'x');
    if (!sep) sep = strchr(text, 'X');
    // Turns away "x480" and "640x", where one side is empty. A second separator, as in
    // "640x480x2", fails in the decimal check on the right part.
    if (!sep || sep == text || !sep[1]) return false;
    const std::string left(text, (size_t)(sep - text));
    s32 lw = 0, lh = 0;
    if (!Console_WholeDecimal(left.c_str(), &lw) || !Console_WholeDecimal(sep + 1, &lh)) return false;
    // 640x480 passes, while 642x480 fails because 642 leaves 2 over 8. The outputs are written
    // after all checks, so a caller's values stay as they were on failure.
    if (lw < (s32)kMinW || lw > (s32)kMaxW || lw % 8 || lh < (s32)kMinH || lh > (s32)kMaxH) return false;
    *w = (u32)lw, *h = (u32)lh;
    return true;
}

void PrintFixedTimestep() {
    // The rate is a whole-number division: 16 ms prints about 62 fps. Zero and below take the OFF
    // branch, which also keeps them out of the divisor.
    if (FixedTimestep <= 0) Console_Print("FixedTimestep: OFF (per-frame simulation)");
    else Console_Print("FixedTimestep: ON (%d ms, sim <= ~%d fps)", FixedTimestep, 1000 / FixedTimestep);
}

}  // namespace

void cmd_buildinfo(int, const char**) {
    Console_Print("\nZarnholt %s (%s / %s)\n\n", ZarnVersionText, ZarnBuildDateText, ZarnBuildTimeText);
    Console_Print("Build %s %s (%s)", ZarnBuildDateText, ZarnBuildTimeText, ZarnBuildOptionsText);
}

void cmd_loglevel(int argc, const char** argv) {
    static const char* const kNames[] = {"debug", "info", "warn", "error"};
    if (argc >= 2) {
        int level = -1;
        // The index in kNames is cast straight to LogSeverity, so the order of the names has to
        // follow that type. The match is case-sensitive.
        for (int i = 0; i < 4; i++)
            if (strcmp(argv[1], kNames[i]) == 0) level = i;
        if (level < 0) {
            Console_Print("Unknown level '%s'. Use: debug | info | warn | error", argv[1]);
            return;
        }
        Log_SetLevel((LogSeverity)level);
    }
    // The level is read back from the logger, so the line shows what is in force, with or without
    // an argument.
    const int now = Log_GetLevel();
    Console_Print("log level: %s", now == 0 ? "debug" : now == 2 ? "warn" : now == 3 ? "error" : "info");
}

void cmd_resolution(int argc, const char** argv) {
    if (argc < 2) {
        ListCatalog(false);
        return;
    }
    const char* arg = argv[1];
    if (strcmp(arg, "--all") == 0) {
        ListCatalog(true);
        return;
    }
    if (strcmp(arg, "native") == 0) {
        int dw = 0, dh = 0;
        // The platform may not offer this call, so the pointer is tested before it is used.
        if (!g_platform.DisplaySize || !g_platform.DisplaySize(&dw, &dh) || dw <= 0 || dh <= 0) {
            Console_Print("resolution native: display dimensions unavailable.");
            return;
        }
        // The width is capped or rounded down to a multiple of 8: 1366 becomes 1360. Each side is
        // capped on its own, so 3440x1440 ends as 1920x1080 and the display's ratio is not kept.
        u32 w = (u32)dw > kMaxW ? kMaxW : (u32)dw & ~7u;
        u32 h = (u32)dh > kMaxH ? kMaxH : (u32)dh;
        if (w < kMinW || h < kMinH) {
            Console_Print("resolution native: %ux%u out of supported range (%dx%d - %dx%d).", (u32)dw, (u32)dh, kMinW,
                          kMinH, kMaxW, kMaxH);
            return;
        }
        res_do_switch(w, h);
        return;
    }
    s32 n = 0;
    // A plain number is a place in the list, counted from 1; "1280x720" is not a whole decimal and
    // goes on to ParseSize.
    if (Console_WholeDecimal(arg, &n)) {
        ResPreset rows[64];
        const int count = Res_BuildCatalog(rows, false);
        if (n < 1 || n > count) {
            Console_Print("resolution: index %d out of range (1..%d). Run 'resolution' to list.", n, count);
            return;
        }
        res_do_switch(rows[n - 1].width, rows[n - 1].height);
        return;
    }
    u32 w = 0, h = 0;
    if (!ParseSize(arg, &w, &h)) {
        Console_Print("resolution: bad target '%s' (need WxH; W%%8==0; range %dx%d - %dx%d).", arg, kMinW, kMinH, kMaxW,
                      kMaxH);
        return;
    }
    res_do_switch(w, h);
}

void cmd_settings_before(int argc, const char** argv) {
    // No argument leaves an empty prefix, which matches every name, so all settings with an
    // earlier value are put back.
    const char* prefix = argc >= 2 ? argv[1] : "";
    const size_t len = strlen(prefix);
    int count = 0;
    const T_SETTING* tables[6];
    // Starting from zero, a table whose function leaves its count alone is simply passed over.
    int sizes[6] = {};
    tables[0] = ConfigFile_SettingTable(CONFIGFILE_TABLE_BOOT, &sizes[0]);
    tables[1] = ConfigFile_SettingTable(CONFIGFILE_TABLE_MOUSE, &sizes[1]);
    tables[2] = ConfigFile_SettingTable(CONFIGFILE_TABLE_GAMEPAD, &sizes[2]);
    tables[3] = FollowCam_Settings(&sizes[3]);
    tables[4] = Audio_Settings(&sizes[4]);
    tables[5] = RetailFix_Settings(&sizes[5]);
    for (int t = 0; t < 6; t++)
        for (int i = 0; tables[t] && i < sizes[t]; i++) {
            const T_SETTING* row = &tables[t][i];
            if (!row->cvarName || !row->value || !row->hasBefore || strncmp(row->cvarName, prefix, len) != 0) continue;
            // The change goes through the settings code and not straight into the variable; the
            // next line then reads the variable, so it prints the value that took hold.
            Settings_ApplyFromConsole(row, row->beforeValue);
            Console_Print("%s = %d", row->cvarName, *row->value);
            count++;
        }
    if (!count) Console_Print("settings_before: no setting named '%s*' has a value from before it", prefix);
}

void cmd_vsync(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Vsync: %s", DisplayVSync ? "ON" : "OFF");
        Console_Print("Usage: vsync <on|off|toggle>");
        return;
    }
    int v;
    if (!strcasecmp(argv[1], "on") || !strcmp(argv[1], "1")) v = 1;
    else if (!strcasecmp(argv[1], "off") || !strcmp(argv[1], "0")) v = 0;
    else if (!strcasecmp(argv[1], "toggle")) v = !DisplayVSync;
    else {
        Console_Print("vsync: bad arg '%s' (use on|off|toggle).", argv[1]);
        return;
    }
    // The value and its source are set together, then the platform is told if it has the call. The
    // write comes last: if it fails, the change still holds for this run.
    DisplayVSync = v;
    SourceVSync = SETTING_SRC_CONSOLE;
    if (g_platform.SetVSync) g_platform.SetVSync(v != 0);
    Console_Print("Vsync: %s", v ? "ON" : "OFF");
    if (!WriteConfigValue("VSync", v)) Console_Print("(this run only: could not write cfg)");
}

void cmd_fixedtimestep(int argc, const char** argv) {
    if (argc < 2) {
        PrintFixedTimestep();
        Console_Print("Usage: fixedtimestep <on|off|toggle|%d..%d>", 0, 100);
        return;
    }
    s32 v = 0;
    // "1" is not a synonym for "on" here as it is for vsync: it asks for a 1 ms step. Toggling
    // does not remember the old step, so 33 goes to 0 and then to 16.
    if (!strcasecmp(argv[1], "on")) v = 16;
    else if (!strcasecmp(argv[1], "off")) v = 0;
    else if (!strcasecmp(argv[1], "toggle")) v = FixedTimestep <= 0 ? 16 : 0;
    else if (!Console_WholeDecimal(argv[1], &v) || v < 0 || v > 100) {
        Console_Print("fixedtimestep: bad arg '%s' (use on|off|toggle|%d..%d).", argv[1], 0, 100);
        return;
    }
    // Reached with a value of 0 to 100 from any branch; a bad argument has returned by now and
    // left the running step unchanged.
    FixedTimestep = (int)v;
    SourceFixedTimestep = SETTING_SRC_CONSOLE;
    if (!WriteConfigValue("FixedTimestep", (int)v)) Console_Print("(this run only: could not write cfg)");
    PrintFixedTimestep();
}
