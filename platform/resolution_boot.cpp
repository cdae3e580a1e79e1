// The smallest boot-size rule that lets the engine start: the size asked for on
// the command line (already validated by the flag parser), else the classic
// 640 x 480. The configured size and the display-derived size come with the
// display-size module, which replaces this file.
#include "platform/resolution_boot.h"
#include "devtools/control.h"

const char* g_bootDimSource = "default";

void Res_LoadBootDimensions(u32* width, u32* height) {
    if (s_have_resolution) {
        *width = (u32)s_res_x;
        *height = (u32)s_res_y;
        g_bootDimSource = "CLI";
        return;
    }
    *width = 640;
    *height = 480;
    g_bootDimSource = "default";
}

bool Res_LoadBootFullscreen() {
    return true;
}
