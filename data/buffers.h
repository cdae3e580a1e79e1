#pragma once
// The long-lived buffers: allocated once by the boot, before the first scene,
// and kept for the whole run. Null before that.
#include "platform/types.h"

extern u8 *SkySeaTexture, *ObjTexture, *GroundTexture, *PtrScene, *TabPartFlow, *BufferPof, *BufferImpact;
extern u8 *BufferFile3D, *BufferValidePos, *IsleMapIndex, *BufText, *BufOrder, *BufMemoSeek, *BufferAnim;
