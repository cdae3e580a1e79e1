#pragma once
// A test with the generated game loaded (see game_world.h) and a test screen.
#include <gtest/gtest.h>
#include "draw2d_screen.h"
#include "game_world.h"
#include "data/hqr.h"
#include "game/game.h"
#include "game/loop.h"
#include "platform/input.h"
#include "app/boot.h"
#include "platform/timer.h"

struct GeneratedGame : testing::Test, GameWorld {
    TestScreen screen;

    explicit GeneratedGame(u32 w = 640, u32 h = 480) : screen(w, h) {}

    void SetUp() override {
        std::string err;
        ASSERT_TRUE(Start(screen.w, screen.h, &err)) << err;
    }
    void TearDown() override { Stop(); }
};

// A new game entered straight into scene `cube`, as the scene change leaves
// it, with no change pending, no checkpoint asked for and no key held.
inline void EnterNewGameAt(s32 cube) {
    ASSERT_EQ(InitGame(1), 1);
    NewCube = cube;
    FlagChgCube = 0;
    ChangeCube();
    ASSERT_EQ(NumCube, cube);
    NewCube = -1;
    FlagChgCube = 0;
    FirstLoop = 0;
    FirstSave = 0;
    Input = 0;
    LastInput = LastMyJoy = LastMyFire = LastJoyFlag = 0;
    Jumping = Pushing = 0;
    ResetStepMovers();
}

// The generated flow descriptions ("ress.hqr" 45) and impact scripts (47) in
// buffers of the test's own, which tests without the boot's buffers need for
// extras and flows; Restore gives the engine its pointers back.
struct EffectTables {
    std::vector<u8> flows = std::vector<u8>(4096), impacts = std::vector<u8>(4096);
    u8 *savedFlows = TabPartFlow, *savedImpacts = BufferImpact;
    u32 savedFlowSize = SizeOfTabPartFlow, savedImpactSize = SizeOfBufferImpact;

    void Load(const std::string& dir) {
        const std::string ress = dir + "/ress.hqr";
        SizeOfTabPartFlow = Load_HQR(ress.c_str(), flows.data(), flows.size(), 45);
        SizeOfBufferImpact = Load_HQR(ress.c_str(), impacts.data(), impacts.size(), 47);
        TabPartFlow = flows.data(), BufferImpact = impacts.data();
    }
    void Restore() {
        TabPartFlow = savedFlows, BufferImpact = savedImpacts;
        SizeOfTabPartFlow = savedFlowSize, SizeOfBufferImpact = savedImpactSize;
    }
    // n steps of 20 ms of the extras and the flows.
    static void Steps(int n) {
        for (int k = 0; k < n; k++) {
            TimerRefHR += 20;
            GereExtras();
            AnimAllFlow();
        }
    }
};
