/*
 * Vets an animation's bytes before playback: the fix-up runs the bounds check, and on failure logs
 * the reason, refuses the entry and zeroes its key-frame count, which AnimPlayable then rejects.
 */
#include "render/anim.h"

#include <cstdio>

#include "data/hqr.h"
#include "platform/log.h"

bool AnimCheck(const u8* anim, u32 size, char* why, u32 whySize) {
    auto fail = [&](const char* text) {
        if (why && whySize) snprintf(why, whySize, "%s", text);
        return false;
    };
    if (why && whySize) why[0] = 0;
    if (!anim || size < kAnimHeaderSize) return fail("no complete header");
    const int frames = AnimNbFrames(anim), groups = AnimNbGroups(anim);
    if (frames < 1) return fail("no key frame");
    if (groups < 1 || groups > kAnimMaxGroups) return fail("group count outside 1..30");
    if (AnimLoopFrame(anim) >= frames) return fail("loop frame past the last key frame");
    // The offset of frame number frames is the end of the last one: 2 groups and 3 frames need 8 +
    // 3 * 3 * 8 = 80 bytes. This must pass before the loop below reads each time unguarded.
    if (u64(AnimFrameOffset(groups, frames)) > size) return fail("key frames run past the end");
    for (int k = 0; k < frames; k++)
        if (AnimRead16(anim + AnimFrameOffset(groups, k)) > kAnimMaxTime)
            return fail("key-frame time of 32768 ms or more");
    return true;
}

void AnimFromLE(void* data, u32 size) {
    char why[96];
    auto* anim = static_cast<u8*>(data);
    if (AnimCheck(anim, size, why, sizeof why)) return;
    Log_Error("[anim] %s entry %d refused: %s", HQR_FixupName && *HQR_FixupName ? HQR_FixupName : "(no archive)",
              HQR_FixupIndex, why);
    // Refused outright inside a cache; marked in place too when the entry is
    // long enough, for callers that keep the data themselves.
    HQR_RefuseEntry();
    // A body under two bytes has no whole count to clear.
    if (anim && size >= 2) anim[0] = anim[1] = 0;
}
