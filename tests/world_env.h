#pragma once
// A game-data folder holding a background archive, the main buffer carved for
// it (each region a block of its own, so that ASan sees overruns) and a test
// screen of the chosen size: what the interior grid needs to be built.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/memory.h"
#include "tests/draw2d_screen.h"
#include "tests/exit_cleanup.h"
#include "tools/fixture/background.h"
#include "tools/fixture/hqr_writer.h"
#include "world/world.h"

struct WorldEnv {
    std::string dir;
    char savedRes[256];
    TestScreen screen;

    explicit WorldEnv(const std::vector<fixture::HqrEntry>& bkg, u32 w = 640, u32 h = 480) : screen(w, h) {
        char tmpl[] = "/tmp/zarn_world_XXXXXX";
        dir = mkdtemp(tmpl);
        exitcleanup::RemoveAtExit(dir);
        memcpy(savedRes, directoriesResDir, sizeof savedRes);
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir.c_str());
        Write(bkg);
        setenv("ZARN_DBG_ISOLATE", "1", 1);
        SetMainBufferScreenRows(w, h);
        InitMainBuffer();
        unsetenv("ZARN_DBG_ISOLATE");
    }
    ~WorldEnv() {
        Grid_Clear();
        FreeMainBuffer();
        memcpy(directoriesResDir, savedRes, sizeof savedRes);
        std::filesystem::remove_all(dir);
        exitcleanup::Forget(dir);
    }
    // Replaces the archive (the header and scene table stay as read at start-up).
    void Write(const std::vector<fixture::HqrEntry>& bkg) const {
        std::string err;
        if (!fixture::WriteHqr(dir + "/zrn_bkg.hqr", bkg, &err)) abort();
    }
};
