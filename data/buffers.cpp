/*
 * Defines the shared buffer pointers; allocates nothing itself.
 */
#include "data/buffers.h"

// Static storage starts them null.
u8 *SkySeaTexture, *ObjTexture, *GroundTexture, *PtrScene, *TabPartFlow, *BufferPof, *BufferImpact;
u8 *BufferFile3D, *BufferValidePos, *IsleMapIndex, *BufText, *BufOrder, *BufMemoSeek, *BufferAnim;
