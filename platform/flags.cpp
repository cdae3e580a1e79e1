/*
 * Keeps the table of command-line flags and two helpers that work on its rows. A typed word goes
 * through FindFlag, which hands back a pointer to the matching row or null, and PrintFlagLine lays
 * one row out as aligned help text. The rows are constant and neither helper keeps state between
 * calls, so they can be called in any order, and a returned row stays valid for the whole run.
 */
#include "platform/flags.h"
#include <cstring>
#include <strings.h>

// Shorthands for the marker columns of a row.
#define SHORT 1
// The shorthands all expand to 1, so the compiler cannot notice one written in the wrong column.
// ANYCASE belongs third, SHORT fourth and KEEPS fifth.
#define KEEPS 1
#define ANYCASE 1

// Row order is the help order, and a group heading sits on the first row of its group with null on
// the rest, so a new flag goes inside its group. The row count must match kCliFlagCount: too many
// rows do not compile, while too few leave rows with a null name, which the strcmp in FindFlag
// would then read.
const T_CLI_FLAG CliFlags[kCliFlagCount] = {
    // name, values, any case, short help, keeps setting, group, placeholder, help
    {"--help", 0, 0, 0, 0, "Playing", "", "print this help and exit"},
    {"-h", 0, 0, 0, 0, nullptr, "", "same as --help"},
    {"--resolution", 1, 0, SHORT, 0, nullptr, "<WxH>",
     "render resolution, e.g. 1280x720. If the picture\never comes up wrong, 640x480 always works"},
    {"--language", 1, 0, SHORT, 0, nullptr, "<name>", "language for this run (English, Francais, ...)"},
    {"--no-audio", 0, 0, SHORT, 0, nullptr, "", "start with sound and music off"},
    {"--game-dir", 1, ANYCASE, SHORT, 0, nullptr, "<dir>",
     "folder holding the game data, the one with the\nHQR files in it (often Common/)"},
    {"--data-dir", 1, ANYCASE, 0, 0, nullptr, "<dir>", "same as --game-dir"},
    {"--user-dir", 1, 0, SHORT, 0, nullptr, "<dir>",
     "folder for this run's saves, settings and log,\ncreated if missing. ZARN_USER_DIR does the same.\n"
     "Use it to keep two installs apart, or to run\nagainst a fresh folder"},
    {"--profile", 1, 0, SHORT, KEEPS, nullptr, "<name>",
     "keep this run's saves and settings under a name of\ntheir own, so several installs don't share them.\n"
     "ZARN_PROFILE does the same. No name means the\nusual folder"},
    {"--disc", 1, ANYCASE, 0, 0, nullptr, "<file>",
     "mount this disc image instead of picking one\nfrom the game folder. Takes an image or a cue\n"
     "(the cue names its image). Use it when a folder\nholds more than one, or the image lives\nelsewhere"},
    {"--pick-game-dir", 0, ANYCASE, 0, KEEPS, nullptr, "",
     "choose the game-data folder, ignoring any\nremembered one"},
    {"--bind-game-dir", 0, ANYCASE, 0, KEEPS, nullptr, "",
     "point this profile at the folder named on this\ncommand line, replacing the one it remembers"},
    {"--version", 0, 0, SHORT, 0, nullptr, "", "print the engine version and exit"},
    {"--help-all", 0, 0, SHORT, 0, nullptr, "", "list every option, including automation and\nengine self-tests"},
    {"--headless", 0, 0, 0, 0, "Automation", "",
     "no window, no audio device. Use this to drive the\ngame from a script: a visible window pauses the\n"
     "game whenever it loses focus, which makes a run\nunreproducible. Implies --no-audio."},
    {"--no-autosave", 0, 0, 0, 0, nullptr, "",
     "don't write autosaves. Without this, walking the\nhero into a new scene rewrites your autosave.\n"
     "Saving from the menu still works."},
    {"--load", 1, 0, 0, KEEPS, nullptr, "<slot>", "restore a save before the run starts"},
    {"--exec", 1, 0, 0, KEEPS, nullptr, "<cmds>", "run ';'-separated console commands on the first tick"},
    {"--exec-at", 2, 0, 0, KEEPS, nullptr, "<tick> <cmds>",
     "run console commands at tick <tick>; repeatable.\nUse this when a command depends on a scene change\n"
     "having settled, which --exec cannot wait for."},
    {"--listen", 1, 0, 0, KEEPS, nullptr, "<port>",
     "accept console commands on 127.0.0.1:<port> while\nthe run proceeds, for probing a live engine rather\n"
     "than scripting the run in advance. Debug builds only"},
    {"--tick", 1, 0, 0, 0, nullptr, "<n>", "advance n simulation ticks"},
    {"--exit", 0, 0, 0, 0, nullptr, "", "quit once the tick budget is spent"},
    {"--fixed-dt", 1, 0, 0, 0, nullptr, "<ms>",
     "advance the clock by a constant <ms> per tick, so a\nrun reproduces exactly (needs --headless)"},
    {"--fixed-timestep", 1, 0, 0, 0, nullptr, "<ms>", "set the sim throttle for this run only (0 = off)"},
    {"--vsync", 1, 0, 0, 0, nullptr, "<on|off>",
     "set the vsync setting for this run only, so a\ncapture reads it instead of the local one"},
    {"--screenshot", 1, 0, 0, 0, nullptr, "<path>", "write a PNG of the rendered frame"},
    {"--dump-state", 1, 0, 0, 0, nullptr, "<path>", "write the engine state as JSON"},
    {"--demo", 0, 0, 0, 0, nullptr, "", "attract/demo mode (only does anything on a demo scene)"},
    {"--log-level", 1, 0, 0, 0, nullptr, "<level>", "debug | info | warn | error (default info)"},
    {"--verbose", 0, 0, 0, 0, nullptr, "", "log scene and hero state as the run proceeds"},
    {"--record", 1, 0, 0, 0, nullptr, "<name>",
     "record the session from the first tick, menus and\nloading included; a bare name lands in the\n"
     "recordings folder (the `rec` console verb\nstarts mid-session)"},
    {"--record-telemetry", 0, 0, 0, 0, nullptr, "",
     "store every value the state digest mixes, every\ntick, so a divergence names the field and not\n"
     "only the tick; about 2 KB a tick"},
    {"--replay", 1, 0, 0, 0, nullptr, "<name>", "replay a recording and report where it stops matching"},
    {"--replay-own-settings", 0, 0, 0, 0, nullptr, "",
     "replay on this run's settings instead of borrowing\nthe recording's; differences are only reported"},
    {"--ignore-focus", 0, 0, 0, 0, nullptr, "",
     "keep the clock running when the window loses focus\n(--listen implies this)"},
    {"--no-pace", 0, 0, 0, 0, nullptr, "",
     "never hold the clock to real time, even while\nrecording: for scripted runs, which then finish\n"
     "sooner; what is recorded is the same"},
    {"--polyrec", 1, 0, 0, 0, "Engine self-tests", "<path>",
     "record polygon draw calls (ENABLE_POLY_RECORDING builds)"},
    {"--capture-projection", 1, 0, 0, 0, nullptr, "<path>", "capture projection records"},
    {"--projection-hash", 1, 0, 0, 0, nullptr, "<path>", "write the projection hash"},
    {"--res-switch-test", 1, 0, 0, 0, nullptr, "<spec>", "runtime resolution-switch self-test"},
    {"--save-load-test", 1, 0, 0, 0, nullptr, "<path>", "save/load round-trip self-test"},
};

// Two passes make an exact spelling win over a looser match, wherever the rows stand. "--GAME-DIR"
// fails the first pass and is found in the second, because its row is marked ANYCASE; "--HELP"
// fails both and gives null.
const T_CLI_FLAG* FindFlag(const char* text) {
    if (!text) return nullptr;
    for (const T_CLI_FLAG& row : CliFlags)
        if (!strcmp(row.name, text)) return &row;
    for (const T_CLI_FLAG& row : CliFlags)
        if (row.ignoreCase && !strcasecmp(row.name, text)) return &row;
    return nullptr;
}

// Help text starts after this many characters on every line.
static const int kHelpColumn = 29;

static void indent(FILE* out) { fprintf(out, "%*s", kHelpColumn, ""); }

// The left column is two spaces, the flag with its placeholder, and padding of 27 - len. For
// "--tick <n>" len is 10, so 2 + 10 + 17 reaches column 29, the same as kHelpColumn. Change 26, 27
// and kHelpColumn together.
void PrintFlagLine(FILE* out, const T_CLI_FLAG* row) {
    char left[64];
    // A flag and placeholder longer than 63 characters together would be cut here, and len is
    // measured after the cut.
    snprintf(left, sizeof left, "%s %s", row->name, row->placeholder);
    int len = (int)strlen(left);
    fprintf(out, "  %s", left);
    // At 26 one space still separates flag and help. "--capture-projection <path>" is 27 long and
    // would touch its help, so the help moves to a line of its own.
    if (len > 26) {
        fputc('\n', out);
        indent(out);
    } else {
        fprintf(out, "%*s", 27 - len, "");
    }
    for (const char* p = row->help; *p; p++) {
        fputc(*p, out);
        // Each line break inside the help text is followed by the indent, so table text carries no
        // leading spaces of its own.
        if (*p == '\n') indent(out);
    }
    fputc('\n', out);
    if (row->keepsSetting) {
        indent(out);
        fputs("[keeps this in your settings]\n", out);
    }
}
