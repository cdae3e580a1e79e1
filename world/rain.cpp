// Rain: drops placed at random around the camera target, moved on game time,
// drawn against the depth buffer the terrain and the actors left behind.
#include "world/rain.h"
#include "game/game.h"
#include "world/camera.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/poly.h"
#include "render/sprite.h"
#include "world/island.h"
#include "media/media.h"
#include <algorithm>
#include <cstdlib>

// Keeps a fixed pool of drops that alternate between falling and splashing, with State telling how
// A, B and C are to be read. DeltaRain moves the falling ones and stamps RainLastTimer; AffRain
// then draws the pool, and LineRain's depth test decides when a streak has hit something and
// becomes a splash. A splash ages by RainLastTimer too, so it develops only when DeltaRain runs
// between draws. When it ends, PlaceRainDrop puts the drop back in the sky.
T_RAIN TabRain[kMaxRain];
u32 RainLastTimer;
int FlagRain;

namespace {
constexpr int kVarChapter = 253;
constexpr s32 kNoTarget = -10000;
constexpr s32 kNearColour = 58, kFarColour = 51;

bool Falling(const T_RAIN& d) { return d.State == 0; }

s32 DepthOf(s32 d) {
    if (ClipZFar <= 0) return 65535;
    return s32(s64(d) * 65535 / ClipZFar);
}

// Nearer drops are brighter: 58 down to 51 over the fog range.
s32 ColourOf(s32 d) {
    const s32 range = ClipZFar - StartZFog;
    if (d <= 0) return kNearColour;
    // Also catches a range of zero or less, so the division below has a positive divisor. With a
    // range of 7000, d 3500 gives 58 - 3 = 55.
    if (d >= range) return kFarColour;
    return kNearColour - s32(s64(7) * d / range);
}

// World point into camera space and onto the screen; d is its depth.
bool Project(s32 x, s32 y, s32 z, s32* sx, s32* sy, s32* d) {
    LongRotatePointF(&MatriceWorld, x, y, z);
    const s32 cz = Z0;
    if (!LongProjectPoint(X0, Y0, Z0)) return false;
    *sx = Xp, *sy = Yp, *d = CameraZr - cz;
    return true;
}

void QueueRect(s32 l, s32 t, s32 r, s32 b) {
    l = std::max(l, 0), t = std::max(t, 0);
    r = std::min(r, s32(ModeDesiredX) - 1), b = std::min(b, s32(ModeDesiredY) - 1);
    if (l <= r && t <= b) BoxMovingAdd(l, t, r, b);
}

void DrawFalling(T_RAIN& drop) {
    if (drop.B < 1) {
        PlaceRainDrop(&drop);
        return;
    }
    s32 tx, ty, td, hx, hy, hd;
    // The tail lies back along the path: DeltaRain moves a drop in the ratio 5, -10, 5, and -128,
    // 256, -128 is that direction reversed.
    if (!Project(drop.A - 128, drop.B + 256, drop.C - 128, &tx, &ty, &td)) return;
    if (!Project(drop.A, drop.B, drop.C, &hx, &hy, &hd)) return;
    const s32 colour = ColourOf(hd);
    const s32 r = LineRain(tx, ty, DepthOf(td), hx, hy, DepthOf(hd), colour);
    if (r & 1) QueueRect(ScreenXMin, ScreenYMin, ScreenXMax + 1, ScreenYMax + 1);
    if (r == 3) {
        // From here the drop holds screen data. The colour is stored before LineRain's fog
        // remapping, which the splash lines go through themselves.
        drop.A = s32((u32(hx) & 0xFFFF) | (u32(colour) << 16));
        drop.B = hy;
        drop.C = hd;
        // State 0 means falling, so an impact at time 0 is stored as 1.
        drop.State = s32(RainLastTimer ? RainLastTimer : 1);
    } else if (r == 2) {
        PlaceRainDrop(&drop);
    }
}

void DrawSplash(T_RAIN& drop) {
    const s32 x = s16(u32(drop.A) & 0xFFFF), c = s32(u32(drop.A) >> 16), y = drop.B, d = drop.C;
    const s32 t = s32(RainLastTimer - u32(drop.State));
    if (d <= 0) {   // cannot be seen at that depth: back to the sky
        PlaceRainDrop(&drop);
        return;
    }
    // The height is a parabola in t: it peaks at t = 42 and is still 830 at t = 83, but -1680 at t
    // = 84, which ends the splash.
    const s64 h = s64(2500 - s64(30) * t) * t;
    s32 spread, tipY;
    bool over;
    if (h < -255) {
        spread = 65, tipY = y, over = true;
    } else {
        spread = s32(s64(t) * 200 / 256);
        const s32 off = s32(s64(h / 256) * LFactorY / d);
        tipY = y - off;
        over = off == 0;
    }
    const s32 w = s32(s64(spread) * LFactorX / d), z = DepthOf(d);
    const s32 a = LineRain(x, y, z, x - w, tipY, z, c);
    const s32 b = LineRain(x, y, z, x + w, tipY, z, c);
    if ((a | b) & 1) QueueRect(x - w, tipY, x + w + 1, y + 1);
    // At t = 0 the height is 0 as well, so without the first test a splash drawn before time
    // advances would end at once.
    if (t != 0 && over) PlaceRainDrop(&drop);
}

// a + d * num / den without overflow (screen points may be far outside).
s64 Lerp(s64 a, s64 d, s64 num, s64 den) { return a + s64(__int128(d) * num / den); }

// Cohen-Sutherland outcode against the clip rectangle (bounds inclusive).
int Outcode(s64 x, s64 y) {
    return (x < ClipXMin) | (x > ClipXMax) << 1 | (y < ClipYMin) << 2 | (y > ClipYMax) << 3;
}
}  // namespace

// ChoicePalette spells out the same condition to stop the rain sound, so the two must change
// together.
bool ItRains() { return (Island == 0 && ListVarGame[kVarChapter] < 2) || FlagRain; }

void StartRainSample() {
    if (SamplesEnable && CubeMode == 1 && !IsSamplePlaying(kRainSample)) HQ_MixSample(kRainSample, 4096, 300, 0, 64, 70);
}

void PlaceRainDrop(T_RAIN* drop) {
    s32 spread = 15000;
    if (VueOffsetY == kNoTarget) {
        // Being below 1, this height makes DrawFalling place the drop again at each draw until
        // VueOffsetY holds another value.
        drop->B = kNoTarget;
    } else {
        // A target below the sea bottom leaves no room: the drop starts on it.
        const s32 room = VueOffsetY + 10000;
        const s32 r = room > 0 ? Rnd_Next() % room : 0;
        drop->B = VueOffsetY + r;
        // A drop drifts 5 in X and Z for each 10 it falls, so one starting r higher starts r / 2
        // further back. For r 4000 the spread is 17000, and the 2000 drifted on the way down
        // centre the box on the target again.
        spread = (r >> 1) + 15000;
    }
    drop->A = Rnd_Next() % 30000 + VueOffsetX - spread;
    drop->C = Rnd_Next() % 30000 + VueOffsetZ - spread;
    drop->State = 0;
}

void InitRain() {
    for (T_RAIN& d : TabRain) PlaceRainDrop(&d);
    RainLastTimer = 0;
}

void ReplaceImpactRain() {
    for (T_RAIN& d : TabRain)
        if (!Falling(d)) PlaceRainDrop(&d);
}

void DeltaRain() {
    // After InitRain the first step has dt 0, so the drops do not jump by the whole game time so
    // far.
    const s32 dt = RainLastTimer ? s32(TimerRefHR - RainLastTimer) : 0;
    RainLastTimer = TimerRefHR;
    for (T_RAIN& d : TabRain) {
        if (!Falling(d)) continue;
        d.A += 5 * dt;
        d.C += 5 * dt;
        d.B -= 10 * dt;
    }
}

void AffRain() {
    UnsetClip();
    for (T_RAIN& d : TabRain) {
        if (Falling(d)) DrawFalling(d);
        else DrawSplash(d);
    }
    UnsetClip();
}

s32 LineRain(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1, s32 colour) {
    ScreenXMin = ScreenYMin = 32000;
    ScreenXMax = ScreenYMax = -32000;
    if (Fill_Flag_Fog) colour = Fill_Logical_Palette[colour & 255];
    // Clip in 64 bits, the depth following the cut.
    s64 ax = x0, ay = y0, az = z0, bx = x1, by = y1, bz = z1;
    int ca = Outcode(ax, ay), cb = Outcode(bx, by);
    while (ca | cb) {
        if (ca & cb) return 0;
        const int out = ca ? ca : cb;
        s64 x, y, z;
        const s64 dx = bx - ax, dy = by - ay, dz = bz - az;
        if (out & 12) {
            y = (out & 8) ? ClipYMax : ClipYMin;
            x = Lerp(ax, dx, y - ay, dy), z = Lerp(az, dz, y - ay, dy);
        } else {
            x = (out & 2) ? ClipXMax : ClipXMin;
            y = Lerp(ay, dy, x - ax, dx), z = Lerp(az, dz, x - ax, dx);
        }
        // The two codes cannot be equal here, since a shared bit returned above, so the comparison
        // tells which end was cut.
        if (out == ca) ax = x, ay = y, az = z, ca = Outcode(ax, ay);
        else bx = x, by = y, bz = z, cb = Outcode(bx, by);
    }
    ScreenXMin = s32(std::min(ax, bx)), ScreenXMax = s32(std::max(ax, bx));
    ScreenYMin = s32(std::min(ay, by)), ScreenYMax = s32(std::max(ay, by));
    const s32 dx = s32(bx - ax), dy = s32(by - ay);
    const s32 steps = std::max(std::abs(dx), std::abs(dy));
    const s32 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const s64 zStep = steps ? ((bz - az) << 16) / steps : 0;
    s64 z = az << 16;
    s32 x = s32(ax), y = s32(ay), err = 0;
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    s32 r = 0;
    for (s32 i = 0; i <= steps; ++i) {
        const u32 at = TabOffLine[y] + u32(x);
        // With 5000 stored, a line depth of 5080 gives 20: drawn, and a contact. 4800 gives 300:
        // drawn in front, no contact. 5101 gives -1: hidden.
        const s64 e = s64(zbuf[at]) - ((z >> 16) - 100);
        if (e >= 0) {
            Log[at] = u8(colour);
            r |= 1;
            if (e < 200) r |= 2;
        }
        z += zStep;
        // Bresenham along the longer axis.
        if (std::abs(dx) >= std::abs(dy)) {
            x += sx;
            err += std::abs(dy);
            if (2 * err >= std::abs(dx)) y += sy, err -= std::abs(dx);
        } else {
            y += sy;
            err += std::abs(dx);
            if (2 * err >= std::abs(dy)) x += sx, err -= std::abs(dy);
        }
    }
    return r;
}
