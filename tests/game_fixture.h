#pragma once
// A test with the generated game loaded (see game_world.h) and a test screen.
#include <gtest/gtest.h>
#include "draw2d_screen.h"
#include "game_world.h"

struct GeneratedGame : testing::Test, GameWorld {
    TestScreen screen;

    explicit GeneratedGame(u32 w = 640, u32 h = 480) : screen(w, h) {}

    void SetUp() override {
        std::string err;
        ASSERT_TRUE(Start(screen.w, screen.h, &err)) << err;
    }
    void TearDown() override { Stop(); }
};
