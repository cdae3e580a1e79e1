#pragma once
// A work screen, background and presented frame owned by a test, put into the
// screen globals for its lifetime (the previous values come back afterwards),
// with the fake platform installed and the box pool made.
#include <vector>
#include <cstring>
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/platform_fake.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/services.h"

struct TestScreen {
    u32 w, h;
    std::vector<u8> log, screen, phys, aux;
    u32 savedDX, savedDY, savedRX, savedRY, savedPitch;
    u8 *savedLog, *savedScreen, *savedPhys, *savedAux;
    u32 savedTab[1080], savedPhysTab[1080];
    u8 savedPal[768];

    TestScreen(u32 width, u32 height, bool initBoxes = true) : w(width), h(height) {
        savedDX = ModeDesiredX, savedDY = ModeDesiredY, savedRX = ModeResX, savedRY = ModeResY;
        savedPitch = ScreenPitch;
        savedLog = Log, savedScreen = Screen, savedPhys = Phys, savedAux = ScreenAux;
        memcpy(savedTab, TabOffLine, sizeof savedTab);
        memcpy(savedPhysTab, TabOffPhysLine, sizeof savedPhysTab);
        memcpy(savedPal, paletteRgb, sizeof savedPal);
        log.assign(w * h + 512, 0);
        screen.assign(w * h + 512, 0);
        phys.assign(w * h, 0);
        aux.assign(w * h + 512 < 307712 ? 307712 : w * h + 512, 0);
        Log = log.data(), Screen = screen.data(), Phys = phys.data(), ScreenAux = aux.data();
        ModeDesiredX = ModeResX = w;
        ModeDesiredY = ModeResY = h;
        for (u32 i = 0; i < 1080; i++) TabOffLine[i] = TabOffPhysLine[i] = i * w;
        ScreenPitch = w;
        UnsetClipWindow();
        PlatformFake_Install();
        FlagMouse = 0;
        s_showSpriteAfterFirstMotion = 0;
        s_pointerIsFinger = 0;
        MouseSpriteGraphic = BinGphMouse;
        MouseSpriteGraphicNum = 0;
        ClearColor = 0;
        FixedDtActive = FixedDtTicking = FixedDtSkipPresent = FixedDtOverlayPresent = 0;
        s_frameClockValid = 0;
        // The wall clock is now the fresh fake's, which starts at 0: anchor
        // game time to it, or the first sample would move the clock by the
        // difference from wherever the last test's clock stood.
        LastTime = TimerSystemHR = LastEvaluate = 0;
        if (initBoxes) {
            BoxInit();
            PlatformFake_State().presents.clear();
        }
    }
    ~TestScreen() {
        BoxClear();
        SetPresentTimingCallbacks(nullptr, nullptr);
        SetPrePresentCallback(nullptr);
        SetOverlayPrePresentCallback(nullptr);
        PlatformFake_Restore();
        ModeDesiredX = savedDX, ModeDesiredY = savedDY, ModeResX = savedRX, ModeResY = savedRY;
        ScreenPitch = savedPitch;
        Log = savedLog, Screen = savedScreen, Phys = savedPhys, ScreenAux = savedAux;
        memcpy(TabOffLine, savedTab, sizeof savedTab);
        memcpy(TabOffPhysLine, savedPhysTab, sizeof savedPhysTab);
        memcpy(paletteRgb, savedPal, sizeof savedPal);
    }
    u8& L(int x, int y) { return log[(size_t)y * w + x]; }
    u8& P(int x, int y) { return phys[(size_t)y * w + x]; }
    void FillLog(u8 c) { memset(log.data(), c, (size_t)w * h); }
};

struct Rect {
    int l, t, r, b;
    bool operator==(const Rect&) const = default;
};

inline std::vector<Rect> ListOf(const T_BOX* n) {
    std::vector<Rect> v;
    for (; n; n = n->Next) v.push_back({n->Left, n->Top, n->Right, n->Bottom});
    return v;
}

inline int CountFree() {
    int n = 0;
    for (T_BOX* b = pBoxFree; b; b = b->Next) n++;
    return n;
}
