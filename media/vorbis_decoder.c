/* The Ogg Vorbis decoder of the music sources, compiled once from the system's
   stb_vorbis. The push-data interface is not used. */
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>
