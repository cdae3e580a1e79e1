#pragma once
// Full-motion video: the pieces of PlayVmf that tests reach directly. The
// public calls are declared in media/media.h.
#include "platform/types.h"

struct Movie;

constexpr u32 kVideoMixBytes = 131072;

// One chosen track's sound of the current frame, as the movie decoder gives it.
struct VideoTrackSound {
    int track;          // 0..6
    const u8* data;     // null or empty: no sound this frame
    u32 bytes;
    u32 rate;
    int channels;       // 1 or 2
    int bits;           // 8 (unsigned) or 16 (signed)
};

// Frames whose sound is pushed before the first picture; 0 = none.
unsigned long Video_PrerollFrames(unsigned long frames);
// Mixes the chosen tracks (the first fixes the output format) into out, which
// holds kVideoMixBytes; the byte count to push, 0 for nothing.
u32 Video_MixFrameSound(const VideoTrackSound* tracks, int count, double usPerFrame, u8* out);
// Mixes the current frame's sound of the chosen tracks and pushes it into videoStream.
void PushCurrentFrameVideoAudio(const Movie* movie, const u8* chosen, int count, const u8* bits, const unsigned long* rates,
                                const u8* channels, double usPerFrame);
// Where a 320 x 200 movie lands in a W x H screen.
struct VideoPlacement {
    int left, top, width, height;
};
VideoPlacement Video_Placement(u32 screenW, u32 screenH, int fullScreen);
// Scales a 320 x 200 frame into Log at the placement, nearest neighbour.
void Video_ScaleFrame(const u8* frame, const VideoPlacement& at);
