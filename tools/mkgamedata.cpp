// mkgamedata OUTDIR: writes a synthetic game-data folder.
#include <cstdio>
#include <cstring>
#include <string>
#include "tools/fixture/fixture.h"

static const char kUsage[] =
    "usage: mkgamedata OUTDIR\n"
    "Writes a small synthetic game-data folder into OUTDIR (created when missing).\n";

int main(int argc, char** argv) {
    // An option is never taken for a folder name.
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-' || !argv[1][0]) {
        fputs(kUsage, stderr);
        return 2;
    }
    std::string err;
    if (!fixture::WriteGameData(argv[1], &err)) { fprintf(stderr, "mkgamedata: %s\n", err.c_str()); return 1; }
    return 0;
}
