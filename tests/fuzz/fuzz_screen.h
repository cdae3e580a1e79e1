#pragma once
// A work screen of exactly w x h bytes (no slack, so that AddressSanitizer
// sees every byte written past it), with the background buffer, installed in
// the screen globals, clip window and clip set to the whole screen.
#include <vector>

#include "platform/screen.h"
#include "render/clip.h"

struct FuzzScreen {
    int w, h;
    std::vector<u8> log, back;
    FuzzScreen(int width, int height) : w(width), h(height), log(size_t(width) * height), back(size_t(width) * height) {
        for (size_t i = 0; i < back.size(); i++) back[i] = u8(i * 7 + 1);
        Log = log.data();
        Screen = back.data();
        for (int y = 0; y < 1080; y++) TabOffLine[y] = u32(y < h ? y * w : 0);
        ScreenPitch = u32(w);
        PTR_TabOffLine = TabOffLine;
        ModeDesiredX = ModeResX = u32(w);
        ModeDesiredY = ModeResY = u32(h);
        UnsetClipWindow();
    }
};
