/*
 * Turns the command line into either an early exit or a started run. The version, help and strict
 * checks run in that order and share one convention: -1 means carry on, while zero or more is the
 * exit status and ends the run there. Only a list that passes all three reaches the steps that
 * store settings and shorten argv, and what is left goes to Startup_Run. The flag table drives
 * both the help text and the checks, so a row's valueCount decides how far each scan steps.
 */
#include "app/zarnmain.h"
#include "platform/flags.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include <cstring>

int SaveLoadTestMode;
char SaveLoadTestPath[256];

// Cuts src to size - 1 characters and always terminates it; a null src gives an empty string.
static void copy_text(char* dst, size_t size, const char* src) {
    snprintf(dst, size, "%s", src ? src : "");
}

// Compares every position, flag values included, because it does not step by the flag table.
int ZarnMain_Version(int argc, char** argv, FILE* out) {
    for (int i = 1; i < argc; i++) {
        if (argv[i] && !strcmp(argv[i], "--version")) {
            fprintf(out, "%s\n", ZarnVersionText);
            return 0;
        }
    }
    return -1;
}

static void print_usage(FILE* out, const char* argv0) {
    fputs("Zarnholt\n\n", out);
    fprintf(out, "Usage: %s [options]\n\n", argv0 && *argv0 ? argv0 : "zarnix");
}

void ZarnMain_PrintShortHelp(FILE* out, const char* argv0) {
    print_usage(out, argv0);
    fputs("Run zarnix with no options to play. Common options:\n\n", out);
    for (const T_CLI_FLAG& row : CliFlags)
        if (row.inShortHelp) PrintFlagLine(out, &row);
}

void ZarnMain_PrintFullHelp(FILE* out, const char* argv0) {
    print_usage(out, argv0);
    bool firstGroup = true;
    for (const T_CLI_FLAG& row : CliFlags) {
        // This skip comes before the group test, so a heading carried by the "-h" row would not be
        // printed.
        if (!strcmp(row.name, "-h")) continue;
        // A row without a group falls under the last heading printed.
        if (row.group) {
            fprintf(out, "%s%s:\n", firstGroup ? "" : "\n", row.group);
            firstGroup = false;
        }
        PrintFlagLine(out, &row);
    }
    fputs("\n"
          "Driving the engine from the console:\n"
          "  --exec and --exec-at feed the same console you open in-game. The console owns\n"
          "  the runtime verbs; ask it what it has, and it answers on stdout:\n"
          "  zarnix --headless --exec \"cmdlist\"   --tick 2 --exit   list the console commands\n"
          "  zarnix --headless --exec \"help cube\" --tick 2 --exit   help for one of them\n"
          "  zarnix --headless --exec \"listsaves\" --tick 2 --exit   the names --load takes\n",
          out);
}

// Walks flag positions: a known flag steps over itself and its values, so a
// value is never taken for a flag; anything else steps over itself.
static int next_position(char** argv, int i) {
    const char* a = argv[i];
    if (a && a[0] == '-') {
        const T_CLI_FLAG* row = FindFlag(a);
        // With valueCount 1, a flag at position 1 leads to position 3.
        if (row) return i + 1 + row->valueCount;
    }
    return i + 1;
}

int ZarnMain_HelpScan(int argc, char** argv, FILE* out) {
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    for (int i = 1; i < argc; i = next_position(argv, i)) {
        const char* a = argv[i];
        if (!a || a[0] != '-') continue;
        if (!strcmp(a, "--help-all")) {
            ZarnMain_PrintFullHelp(out, argv0);
            return 0;
        }
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            ZarnMain_PrintShortHelp(out, argv0);
            return 0;
        }
    }
    return -1;
}

// Returns 2 at the first unknown flag or missing value. Words without a leading dash that belong
// to no flag are passed over.
int ZarnMain_StrictCheck(int argc, char** argv, FILE* err) {
    int i = 1;
    while (i < argc) {
        const char* a = argv[i];
        if (!a || a[0] != '-') { i++; continue; }
        const T_CLI_FLAG* row = FindFlag(a);
        if (!row) {
            fprintf(err, "error: unknown option '%s'\n\n", a);
            fputs("Flags are never ignored: a typo would leave the run on a default\n"
                  "and hand back a confident, wrong answer. Run with --help.\n",
                  err);
            return 2;
        }
        for (int v = 1; v <= row->valueCount; v++) {
            if (i + v >= argc || !argv[i + v]) {
                fprintf(err, "error: option '%s' needs %s\n", row->name, row->placeholder);
                return 2;
            }
            const char* value = argv[i + v];
            // A single dash may start a real value: "-5" passes unless the table has a flag of
            // that name, while anything starting with "--" is refused, known or not.
            if (value[0] == '-' && (value[1] == '-' || FindFlag(value))) {
                fprintf(err, "error: option '%s' needs %s, but got the flag '%s'\n", row->name,
                        row->placeholder, value);
                return 2;
            }
        }
        i += 1 + row->valueCount;
    }
    return -1;
}

// Compacts argv in place: {"z", "--save-load-test", "a", "-x"} becomes {"z", "-x"} with a count of
// 2. When the option is repeated, the last path stays.
void ZarnMain_TakeSelfTest(int* argc, char** argv) {
    int kept = 0;
    for (int i = 0; i < *argc; i++) {
        if (i > 0 && !strcmp(argv[i], "--save-load-test") && i + 1 < *argc) {
            copy_text(SaveLoadTestPath, sizeof SaveLoadTestPath, argv[i + 1]);
            SaveLoadTestMode = 1;
            i++;
            continue;
        }
        argv[kept++] = argv[i];
    }
    // kept can equal the old count, so argv needs a slot past its last argument, as main's has.
    argv[kept] = nullptr;
    *argc = kept;
}

// Recording wins when both paths are set; the replay path is then ignored.
void ZarnMain_ArmRecording() {
    if (s_record_path[0]) Record_ArmRecord(s_record_path);
    else if (s_replay_path[0]) Record_ArmReplay(s_replay_path);
}

int ZarnMain(int argc, char** argv) {
    int status = ZarnMain_Version(argc, argv, stdout);
    if (status < 0) status = ZarnMain_HelpScan(argc, argv, stdout);
    if (status < 0) status = ZarnMain_StrictCheck(argc, argv, stderr);
    if (status >= 0) {
        fflush(stdout);
        return status;
    }
    ZarnMain_TakeSelfTest(&argc, argv);
    Control_ParseArgs(&argc, argv);
    ZarnMain_ArmRecording();
    return Startup_Run(argc, argv);
}
