// Display sizes: range, presets, catalogue and display menu entries.
#include "platform/display_sizes.h"

#include <cstdio>

#include "platform/platform.h"

// Builds the lists of frame sizes offered to the player and forwards requests to change size. Both
// builders ask the platform layer for the display's size and fall back to fixed sizes when it is
// unknown. The catalogue filters preset tables and adds the display's own size, while the menu
// scales a few heights to the display's proportions. Switch requests go through two function
// pointers and return false until those are set.
u32 g_baseW, g_baseH;
bool (*g_resSwitch)(u32 width, u32 height);
bool (*g_resSwitchForRun)(u32 width, u32 height);

const ResPreset kRecommended[5] = {
    {640, 480, "classic"},        {768, 480, "recommended"},   {1024, 480, "recommended"},
    {1280, 720, "experimental"},  {1920, 1080, "experimental"},
};

const ResPreset kAdvanced[18] = {
    {320, 200, "advanced"},   {320, 240, "advanced"},   {400, 300, "advanced"},   {512, 384, "advanced"},
    {800, 600, "advanced"},   {856, 480, "advanced"},   {960, 540, "advanced"},   {1024, 600, "advanced"},
    {1024, 768, "advanced"},  {1152, 648, "advanced"},  {1280, 800, "advanced"},  {1280, 960, "advanced"},
    {1280, 1024, "advanced"}, {1360, 768, "advanced"},  {1440, 900, "advanced"},  {1600, 900, "advanced"},
    {1600, 1024, "advanced"}, {1680, 1024, "advanced"},
};

namespace {

constexpr u32 kLadderH[3] = {480, 720, 1080};
[[maybe_unused]] constexpr const char* kLadderTag[3] = {"widescreen", "hd", "fhd"};
// One classic entry plus one for each of the three ladder heights, so the list below cannot
// overflow.
constexpr int kMaxDisplayEntries = 4;

bool AlreadyListed(const ResPreset* rows, int n, u32 w, u32 h) {
    for (int i = 0; i < n; i++)
        if (rows[i].width == w && rows[i].height == h) return true;
    return false;
}

bool Fits(const ResPreset& row, int w, int h) { return row.width <= (u32)w && row.height <= (u32)h; }

}  // namespace

bool Res_IsValidSize(u32 width, u32 height) {
    return width >= kResMinW && width <= kResMaxW && height >= kResMinH && height <= kResMaxH && width % 8 == 0;
}

bool Res_Switch(u32 width, u32 height) { return g_resSwitch ? g_resSwitch(width, height) : false; }

bool Res_SwitchForRun(u32 width, u32 height) {
    return g_resSwitchForRun ? g_resSwitchForRun(width, height) : false;
}

int Res_BuildCatalog(ResPreset* rows, bool withAdvanced) {
    int dw = 0, dh = 0;
    bool known = g_platform.DisplaySize && g_platform.DisplaySize(&dw, &dh) && dw > 0 && dh > 0;
    int n = 0;
    if (!known) {
        for (const ResPreset& r : kRecommended) rows[n++] = r;
    } else {
        // Listed without a fit test, so the catalogue has a row even on a smaller display.
        rows[n++] = kRecommended[0];
        for (int i = 1; i < 5; i++)
            if (Fits(kRecommended[i], dw, dh)) rows[n++] = kRecommended[i];
        // Rounds down to the multiple of 8 that Res_IsValidSize requires: a 1366 wide display
        // gives 1360. The cap of 1920 is itself a multiple of 8.
        u32 nw = (u32)dw & ~7u;
        if (nw > kResMaxW) nw = kResMaxW;
        u32 nh = (u32)dh > kResMaxH ? kResMaxH : (u32)dh;
        if (nw >= kResMinW && nh >= kResMinH && !AlreadyListed(rows, n, nw, nh)) rows[n++] = {nw, nh, "native"};
    }
    if (withAdvanced) {
        for (const ResPreset& r : kAdvanced) {
            if (n >= kResCatalogMax) break;
            if ((!known || Fits(r, dw, dh)) && !AlreadyListed(rows, n, r.width, r.height)) rows[n++] = r;
        }
    }
    return n;
}

int Display_BuildEntries(DisplayEntry* entries) {
    struct Size {
        u32 w, h;
    } list[kMaxDisplayEntries] = {{kResClassicW, kResClassicH}};
    int n = 1;
    int dw = 0, dh = 0;
    if (g_platform.DisplaySize && g_platform.DisplaySize(&dw, &dh) && dw > 0 && dh > 0) {
        for (int i = 0; i < 3; i++) {
            u32 H = kLadderH[i];
            if (H > (u32)dh) continue;
            // Multiplies before dividing, in 64 bits, to keep precision without overflow. On a
            // 1366x768 display, height 480 gives 853, rounded down to 848.
            u32 W = (u32)(((u64)(u32)dw * H / (u64)(u32)dh) & ~(u64)7);
            if (W < kResMinW || W > kResMaxW) continue;
            bool listed = false;
            // A 4:3 display scales height 480 to 640x480, which is already there as the classic
            // entry.
            for (int j = 0; j < n; j++) listed = listed || (list[j].w == W && list[j].h == H);
            if (!listed) list[n++] = {W, H};
        }
    }
    // The classic size is entry 0, the one that gets the suffix. The caller's array needs room for
    // four entries.
    for (int i = 0; i < n; i++) {
        entries[i].width = list[i].w;
        entries[i].height = list[i].h;
        snprintf(entries[i].text, sizeof entries[i].text, i == 0 ? "%ux%u (Classic)" : "%ux%u", list[i].w,
                 list[i].h);
    }
    return n;
}
