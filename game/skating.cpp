// Skating: the hero slides down a steep ground triangle of an island. The
// heading down the slope comes from the corner heights of the cell; the
// exterior animation step keeps the slide going and ends it.
#include <cstdlib>

#include "game/game.h"
#include "platform/timer.h"
#include "render/mover.h"
#include "world/collision_ext.h"
#include "world/island.h"

namespace {

// Angle of (dx, dz), with a level edge giving straight down or up the other axis.
s32 SlopeAngle(s32 dx, s32 dz, bool level) {
    if (level) return dz < 0 ? 2048 : 0;
    return GetAngleVector2D(dx, dz);
}

}  // namespace

bool IsIceUnder(s32 x, s32 z) {
    const s32 tri = GroundTriangleIndex(x, z);
    return tri >= 0 && MapPolyGround && (GroundTriBits(tri) & kTriSteep);
}

s32 GetSkateBeta(s32 x, s32 z) {
    const s32 cx = x >> 9, cz = z >> 9;
    // Off the cube there is no slope to follow: keep the hero's heading.
    if (!MapSommetY || !MapPolyGround || cx < 0 || cx >= kCubeCells || cz < 0 || cz >= kCubeCells)
        return ListObjet[0].Obj.Beta & 0xFFF;
    auto h = [&](s32 vx, s32 vz) { return s32(MapSommetY[vz * kCubeVerts + vx]); };
    const s32 h00 = h(cx, cz), h10 = h(cx + 1, cz), h01 = h(cx, cz + 1), h11 = h(cx + 1, cz + 1);
    const s32 tri = GroundTriangleIndex(Nxw, Nzw);
    const bool first = tri < 0 || !(tri & 1);
    const bool s = IndexMapPolyTested >= 0 && IndexMapPolyTested < 2 * kCubeCells * kCubeCells &&
                   (GroundTriBits(IndexMapPolyTested) & kTriSplit);
    const bool edge0 = first ? s : !s;   // the h00 - h10 edge, else the h01 - h11 edge
    const s32 o = first ? h00 - h01 : h10 - h11;
    return edge0 ? SlopeAngle(h00 - h10, o, h00 == h10) : SlopeAngle(h01 - h11, o, h01 == h11);
}

void InitSkating() {
    T_OBJET* hero = &ListObjet[0];
    s32 b = GetSkateBeta(OldX, OldZ);
    const s32 h = hero->Obj.Beta & 0xFFF;
    s32 diff = (b - h) & 0xFFF;
    if (diff > 2048) diff = 4096 - diff;
    const s32 anim = diff > 1024 ? 34 : 33;
    if (anim == 34) b += 2048;
    b &= 0xFFF;
    GenAnimSkate = u8(anim);
    InitAnim(anim, 2, 0);
    StartYFalling = 0;
    hero->WorkFlags |= WF_SKATING;
    TimerSkating = TimerRefHR + 500;
    s32 speed = 0;
    if (b != h) {
        speed = b < h ? -hero->SRot : hero->SRot;
        if (std::abs(b - h) > 2047) speed = -speed;
    }
    hero->BoundAngle = {speed, 500, (s32)TimerRefHR, h, b};
}
