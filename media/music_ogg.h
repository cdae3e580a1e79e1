#pragma once
// Ogg Vorbis music through libvorbisfile. A start frame seeks to the Ogg page
// that holds that sample and then to the Vorbis frame inside it, so a restart
// can begin slightly early.
bool PlayOggFile(const char* path, int frame);
class MusicSource;
// The opening and seeking steps alone; *frame becomes the frame in effect (0
// after a failed seek). Null when the file does not open or decode.
MusicSource* OpenOggSource(const char* path, int* frame);
