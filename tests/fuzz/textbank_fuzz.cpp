// Text banks: a bank of "text.hqr" (its order entry and its text entry) that
// the loader accepts is looked up text by text, copied out as the menus copy
// labels, and each text is measured and drawn in the game font.
// Input: a 2-byte length n, n bytes of the order entry, then the text entry.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <algorithm>

#include "data/settings_vars.h"
#include "app/boot.h"
#include "render/font.h"
#include "tools/fixture/hqr_writer.h"
#include "ui/ui.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    fuzz::StartGame();
    const size_t n = std::min<size_t>((size_t)(data[0] | data[1] << 8), size - 2);
    const std::vector<u8> order(data + 2, data + 2 + n), texts(data + 2 + n, data + size);
    std::string err;
    if (!fixture::WriteHqr(fuzz::GameData() + "text.hqr", {{order, 0}, {texts, 1}}, &err)) fuzz::Fail(err.c_str());
    LastFileInit = NumMultiText = FileMultiText = -1;
    BufferMultiText[0] = 0;
    MaxText = 0;
    Language = 0;
    InitDial(0);
    for (u32 i = 0; i < MaxText && i < 512; i++) {
        const int num = BufOrder[2 * i] | BufOrder[2 * i + 1] << 8;
        if (!GetText(num)) fuzz::Fail("a listed text is not found");
        char line[256];
        if (GetMultiText(num, line)) {
            SizeFont(line);
            Font(10, 10, line);
        }
    }
    for (int num : {-1, 0, 65535, 70000}) GetText(num);
    LastFileInit = NumMultiText = FileMultiText = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    // Numbers 5, 7, 5; texts at offsets 8, 12, 16, closing offset 21.
    const FuzzBytes order = {5, 0, 7, 0, 5, 0};
    FuzzBytes seed = {(u8)order.size(), 0};
    seed.insert(seed.end(), order.begin(), order.end());
    const u8 texts[] = {8, 0, 12, 0, 16, 0, 21, 0, 1, 'H', 'i', 0, 2, 'Y', 'o', 0, 3, 'D', 'u', 'p', 0};
    seed.insert(seed.end(), texts, texts + sizeof texts);
    return {seed};
}
