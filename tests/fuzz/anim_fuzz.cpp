// Animations: an animation that the load check accepts is played on an
// object through time steps forwards and backwards, key-frame jumps and blends
// to and from an animation with another group count.
// Input: the animation's bytes.
#include "tests/fuzz/fuzz.h"

#include "platform/timer.h"
#include "render/anim.h"
#include "render/obj3d.h"
#include "tools/fixture/bodies.h"

namespace {

u8 s_blend[5000];

fixture::AnimDesc Walk(u16 groups, int frames) {
    fixture::AnimDesc d;
    d.groups = groups;
    d.loopFrame = u16(frames > 1 ? 1 : 0);
    for (int k = 0; k < frames; k++) {
        fixture::AnimFrame f;
        f.time = u16(50 + 70 * k);
        f.stepX = s16(10 * k), f.stepZ = s16(-300 + k);
        f.masterFlags = u16(k & 1);
        f.turnBeta = s16(2047 - 900 * k);
        for (int g = 1; g < groups; g++)
            f.groups.push_back({u16((g + k) & 1), s16(g * 400 - k * 1000), s16(-g * 90), s16(k * 2047)});
        d.frames.push_back(f);
    }
    return d;
}

void Play(T_OBJ_3D* obj) {
    for (u32 dt : {0u, 7u, 33u, 100u, 1000u, 0xFFFFFF00u, 40000u, 1u}) {
        TimerRefHR += dt;
        ObjectSetInterDep(obj);
        ObjectSetInterFrame(obj);
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    const FuzzBytes anim(data, data + size);  // exact size: reads past it are caught
    if (!AnimCheck(anim.data(), u32(anim.size()), nullptr, 0)) return 0;
    static const FuzzBytes other = fixture::BuildAnim(Walk(3, 2));
    InitObjects(s_blend, sizeof s_blend, nullptr, nullptr);
    TimerRefHR = 1000;
    T_OBJ_3D obj{};
    obj.Body = obj.NextBody = 0;
    ObjectInitAnim(&obj, reinterpret_cast<intptr_t>(anim.data()));
    Play(&obj);
    const int frames = AnimNbFrames(anim.data());
    for (int k : {0, 1, frames - 1, frames, 70000}) {
        ObjectSetFrame(&obj, k);
        Play(&obj);
    }
    ObjectInitAnim(&obj, reinterpret_cast<intptr_t>(other.data()));
    Play(&obj);
    ObjectInitAnim(&obj, reinterpret_cast<intptr_t>(anim.data()));
    Play(&obj);
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (auto [groups, frames] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{5, 4}, std::pair{30, 2}})
        seeds.push_back(fixture::BuildAnim(Walk(u16(groups), frames)));
    return seeds;
}
