// The smallest boot-size rule that lets the engine start: the size asked for on
// the command line (already validated by the flag parser), else a valid size
// from the user's configuration file, else the classic 640 x 480. The
// display-derived size comes with the display-size module, which replaces
// this file.
#include "platform/resolution_boot.h"
#include "data/config.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "platform/log.h"
#include <vector>

const char* g_bootDimSource = "default";

namespace {

constexpr s32 kPrivateCapacity = 64 * 1024;
constexpr int kMinW = 320, kMinH = 200, kMaxW = 1920, kMaxH = 1080, kDefW = 640, kDefH = 480;

// Reads keys from the user's file in a buffer of its own, leaving the
// reader's current buffer as it was. False when there is no file to read.
template <typename Fn>
bool with_user_file(Fn fn) {
    if (!PathConfigFile[0] || !ExistsFileOrDir(PathConfigFile)) return false;
    std::vector<char> buffer(kPrivateCapacity);
    DefFileBufferState saved;
    DefFileBufferSaveState(&saved);
    bool loaded = DefFileBufferInit(PathConfigFile, buffer.data(), kPrivateCapacity);
    if (loaded) fn();
    DefFileBufferRestoreState(&saved);
    return loaded;
}

}  // namespace

void Res_LoadBootDimensions(u32* width, u32* height) {
    if (s_have_resolution) {
        *width = (u32)s_res_x;
        *height = (u32)s_res_y;
        g_bootDimSource = "CLI";
        return;
    }
    bool fromCfg = false;
    with_user_file([&] {
        long x = DefFileBufferReadValue("ResolutionX");
        long y = DefFileBufferReadValue("ResolutionY");
        if (!x && !y) return;
        if (x >= kMinW && x <= kMaxW && y >= kMinH && y <= kMaxH && x % 8 == 0) {
            *width = (u32)x;
            *height = (u32)y;
            fromCfg = true;
            return;
        }
        LogPrintf("Res_LoadBootDimensions: ignoring invalid cfg ResolutionX=%ld ResolutionY=%ld (need W%%8==0, range "
                  "%dx%d - %dx%d); falling back to %dx%d.\n",
                  x, y, kMinW, kMinH, kMaxW, kMaxH, kDefW, kDefH);
    });
    if (fromCfg) {
        g_bootDimSource = "cfg";
        return;
    }
    *width = kDefW;
    *height = kDefH;
    g_bootDimSource = "default";
}

bool Res_LoadBootFullscreen() {
    bool fullscreen = true;
    with_user_file([&] { fullscreen = DefFileBufferReadValueDefault("DisplayFullScreen", 1) == 1; });
    return fullscreen;
}
