// mkgamedata OUTDIR: writes a synthetic game-data folder.
#include <cstdio>
#include <string>
#include "tools/fixture/fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) { fprintf(stderr, "usage: mkgamedata OUTDIR\n"); return 2; }
    std::string err;
    if (!fixture::WriteGameData(argv[1], &err)) { fprintf(stderr, "mkgamedata: %s\n", err.c_str()); return 1; }
    return 0;
}
