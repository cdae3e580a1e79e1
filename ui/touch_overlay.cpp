// The touch overlay: the fourteen on-screen buttons drawn translucent over the
// finished 32-bit frame. It shows faint before the first touch, bright while a
// finger is down and for 1.5 s after, faint up to 6 s, then hides until the
// next touch. Only integer arithmetic; only the buttons' pixels are touched.
#include "ui/ui.h"

#include <algorithm>

#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/platform.h"
#include "render/font.h"

namespace {

// Weights out of 255: alpha mixes grey into the button, then wash lifts the result towards white;
// label lifts the text's pixels.
struct Look {
    u32 alpha, grey, pressedAlpha, pressedGrey, wash, label;
};
constexpr Look kActive = {100, 80, 180, 200, 60, 220};
constexpr Look kFaint = {29, 80, 53, 200, 17, 65};

const Look* ChooseLook() {
    // Zero stands for no touch so far; a gamepad then keeps the overlay hidden.
    if (s_lastTouchMs == 0) {
        if (s_gamepad || s_virtualPad) return nullptr;
        return &kFaint;
    }
    if (!LastInputWasTouch) return nullptr;
    for (const T_TOUCH_FINGER& f : s_fingers)
        if (f.active) return &kActive;
    const u32 now = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
    // Unsigned subtraction, so the age stays right when the tick count wraps.
    const u32 e = now - s_lastTouchMs;
    if (e <= 1499) return &kActive;
    if (e <= 5999) return &kFaint;
    return nullptr;
}

// Mixes grey g over each channel with weight a, and the result is opaque. With kActive a channel
// of 200 becomes (200 * 155 + 100 * 80) / 255 = 152.
inline u32 Blend(u32 p, u32 a, u32 g) {
    auto ch = [&](u32 c) { return (c * (255 - a) + a * g) / 255; };
    return 0xFF000000u | ch((p >> 16) & 0xFF) << 16 | ch((p >> 8) & 0xFF) << 8 | ch(p & 0xFF);
}

// Raises each channel towards 255 without passing it: 152 with b 60 gives 116 + 60 = 176, and 255
// stays 255.
inline u32 Lift(u32 p, u32 b) {
    auto ch = [&](u32 c) { return c * (255 - b) / 255 + b; };
    return 0xFF000000u | ch((p >> 16) & 0xFF) << 16 | ch((p >> 8) & 0xFF) << 8 | ch(p & 0xFF);
}

// Whether (x, y) of the rectangle lies inside its rounded corners.
bool InShape(int x, int y, int x0, int y0, int x1, int y1, int r) {
    // Only pixels in a corner square are tested against the circle. With r 6 and the corner at 0,
    // the centre is 5: pixel (0, 0) gives 50 and is cut, (1, 1) gives 32 and stays within 36. With
    // r 0 nothing is cut.
    const bool left = x < x0 + r, right = x > x1 - r, top = y < y0 + r, bottom = y > y1 - r;
    if (!(left || right) || !(top || bottom)) return true;
    const int cx = left ? x0 + r - 1 : x1 - r + 1;
    const int cy = top ? y0 + r - 1 : y1 - r + 1;
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

void TouchOverlay_Render(u32* pixels, unsigned pitch, unsigned width, unsigned height) {
    if (!width || !height || !pixels || !s_supported || s_dismissed) return;
    const Look* look = ChooseLook();
    if (!look) return;
    const int w = (int)width, h = (int)height;
    const int stride = (int)(pitch / 4);
    // pitch counts bytes and stride pixels; a row shorter than the width limits drawing, so no
    // pixel spills into the next row.
    const int maxX = std::min(w, stride);
    for (int row = 0; row < kTouchButtonCount; row++) {
        const T_TOUCH_BUTTON& b = kButtons[row];
        // Button centres and half sizes are fractions of the frame, so the buttons scale with it;
        // both ends are inclusive and held inside the frame.
        const int x0 = std::max((int)((b.cx - b.rx) * (float)w), 0);
        const int x1 = std::min((int)((b.cx + b.rx) * (float)w), w - 1);
        const int y0 = std::max((int)((b.cy - b.ry) * (float)h), 0);
        const int y1 = std::min((int)((b.cy + b.ry) * (float)h), h - 1);
        if (x0 > x1 || y0 > y1) continue;
        // At most half of each side, so opposite corners of a small button do not overlap.
        const int r = std::min({6, (x1 - x0) / 2, (y1 - y0) / 2});
        const bool pressed = s_pressed[row] != 0;
        const u32 a = pressed ? look->pressedAlpha : look->alpha;
        const u32 g = pressed ? look->pressedGrey : look->grey;
        for (int y = y0; y <= y1; y++) {
            u32* line = pixels + (size_t)y * (size_t)stride;
            for (int x = x0; x <= x1 && x < maxX; x++)
                if (InShape(x, y, x0, y0, x1, y1, r)) line[x] = Lift(Blend(line[x], a, g), look->wash);
        }
        const char* label = b.label;
        int len = 0;
        while (label && label[len]) len++;
        if (!len) continue;
        // Centres the text at 8 pixels a character. A long label may run past its button; only the
        // frame's edges cut it.
        const int lx = (x0 + x1) / 2 - (8 * len) / 2, ly = (y0 + y1) / 2 - 4;
        for (int i = 0; i < len; i++) {
            const u8* glyph = Font8x8 + 8 * (u8)label[i];
            for (int gy = 0; gy < 8; gy++) {
                const int y = ly + gy;
                if (y < 0 || y >= h) continue;
                for (int gx = 0; gx < 8; gx++) {
                    const int x = lx + 8 * i + gx;
                    // Bit 0x80 is the leftmost pixel of a glyph row.
                    if (!(glyph[gy] & (0x80 >> gx)) || x < 0 || x >= maxX) continue;
                    u32& p = pixels[(size_t)y * (size_t)stride + (size_t)x];
                    p = Lift(p, look->label);
                }
            }
        }
    }
}

void TouchOverlay_Present(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8*) {
    TouchOverlay_Render(argb, pitchBytes, width, height);
}
