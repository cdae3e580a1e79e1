#pragma once
// A picture the built program wrote (a PNG capture or screenshot), read back
// by an independent decoder as RGB triples, for tests that look at it as a
// player would.
#include <stb/stb_image.h>

#include <string>
#include <vector>

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return rgb.data() + 3 * ((size_t)y * w + x); }
};

// The PNG at `path`; w 0 when it cannot be read.
inline Picture ReadPng(const std::string& path) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (data) p.rgb.assign(data, data + 3 * (size_t)p.w * p.h);
    else p.w = p.h = 0;
    stbi_image_free(data);
    return p;
}
