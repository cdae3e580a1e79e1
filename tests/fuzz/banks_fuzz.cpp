// Sprite, raw-sprite and mask banks and the game font: a bank that its check
// accepts is drawn whole, clipped on every side and off the screen.
// Input: byte 0 selects the kind (0 sprites, 1 raw sprites, 2 masks, 3 font),
// the rest is the bank.
#include "tests/fuzz/fuzz.h"

#include "data/hqr.h"
#include "data/memory.h"
#include "render/font.h"
#include "render/sprite.h"
#include "tests/fuzz/fuzz_screen.h"
#include "tools/fixture/images.h"

namespace {

// Corner positions for the 40 by 24 screen set up below: some straddle an edge, while -40 and 1000
// start well outside it.
const int kPlaces[][2] = {{-2, 0}, {0, 0}, {10, 7}, {-40, -40}, {30, 20}, {-3, 22}, {38, -1}, {1000, 5}};

// Draws at each place twice, first with the clip unset and then inside a small window, and leaves
// the clip unset for whatever draws next. The callback is a plain function pointer, so the lambdas
// passed in cannot capture and get the bank as an argument.
void Clips(void (*draw)(const u8*, int, int), const u8* bank) {
    for (const auto& at : kPlaces) {
        UnsetClip();
        draw(bank, at[0], at[1]);
        SetClip(5, 4, 20, 14);
        draw(bank, at[0], at[1]);
    }
    UnsetClip();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The mask folds every byte value onto the four kinds, so 7 selects the font like 3 does.
    const int kind = data[0] & 3;
    const FuzzBytes bank(data + 1, data + size);  // exact size: reads past it are caught
    const u8* b = bank.data();
    const u32 n = u32(bank.size());
    FuzzScreen screen(40, 24);
    switch (kind) {
    case 0:
        if (!Sprite_BankValid(b, n)) return 0;
        Clips([](const u8* k, int x, int y) {
            // The entry numbers are fixed, whatever the bank holds: the sprite seed is built from
            // two images, so 2 and 3 lie past them.
            for (int e = 0; e < 4; e++) AffGraph(e, x, y, k);
        }, b);
        break;
    case 1:
        if (!Raw_BankValid(b, n)) return 0;
        Clips([](const u8* k, int x, int y) {
            for (int s : {0x10000, 0x8000, 0x20000, 0x1234, 0x7FFFFFFF}) ScaleSprite(x, y, s, 0x10000, k);
        }, b);
        break;
    case 2:
        if (!Mask_BankValid(b, n)) return 0;
        Clips([](const u8* k, int x, int y) {
            for (int e = 0; e < 4; e++) {
                AffMask(e, x, y, k);
                CopyMask(e, x, y, k, Screen);
            }
        }, b);
        break;
    case 3: {
        if (!Mask_BankValid(b, n)) return 0;
        // PtrFont is global and the bank dies with this call, so the old pointer must be put back
        // before returning.
        const u8* saved = PtrFont;
        PtrFont = b;
        char text[256];
        // Holds each byte value from 1 to 255 once; 0 is left for the terminator.
        for (int i = 0; i < 255; i++) text[i] = char(i + 1);
        text[255] = 0;
        SizeFont(text);
        // The bank argument goes unused because Font takes its glyphs from PtrFont.
        Clips([](const u8*, int x, int y) { Font(x, y, "Az 09?"); }, b);
        Font(-500, 3, text);
        PtrFont = saved;
        break;
    }
    }
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    using namespace fixture;
    auto with = [](u8 kind, const Bytes& bank) {
        FuzzBytes s = {kind};
        s.insert(s.end(), bank.begin(), bank.end());
        return s;
    };
    SpriteImage sprite;
    sprite.w = 6, sprite.h = 3, sprite.dx = -1, sprite.dy = 2;
    for (int i = 0; i < 18; i++) sprite.pixels.push_back(i % 5 == 0 ? -1 : i % 3 == 0 ? 0 : 9);
    SpriteImage wide = sprite;
    // Wider than the 40-pixel screen, so one row can overrun it.
    wide.w = 70, wide.h = 1, wide.pixels.assign(70, 4);
    MaskImage mask;
    mask.w = 5, mask.h = 3, mask.dx = 1, mask.dy = 0;
    for (int i = 0; i < 15; i++) mask.cells.push_back(i % 3 != 1);
    std::vector<FuzzBytes> seeds = {
        with(0, SpriteBank({sprite, wide})),
        with(1, RawSpriteBank({sprite})),
        with(2, MaskBank({mask, SolidGlyph(3, 2)})),
        with(3, FontBank({{'A', SolidGlyph(6, 8)}, {'z', mask}})),
    };
    // The generator's game font (entry 1 of the start-up archive).
    const std::string ress = fuzz::GameData() + "ress.hqr";
    // If the load fails, this seed is left out.
    if (u8* font = static_cast<u8*>(LoadMalloc_HQR(ress.c_str(), 1))) {
        seeds.push_back(with(3, Bytes(font, font + LoadMallocFileSize)));
        NormFree(font);
    }
    return seeds;
}
