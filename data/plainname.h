#pragma once
// Names read from game data or a disc image, before they become part of a
// path: such a name is never a path itself.
#include <cstddef>

// Whether the n bytes at name make one entry's name that can be joined to a
// folder without leaving it: not empty, not "." or "..", and holding no '/',
// backslash, NUL or other control byte.
bool Files_IsBareName(const char* name, size_t n);
