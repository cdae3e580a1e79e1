// Names that can stand alone in a path.
#include "data/plainname.h"

bool Files_IsBareName(const char* name, size_t n) {
    if (!name || n == 0) return false;
    if ((n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.')) return false;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = (unsigned char)name[i];
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    }
    return true;
}
