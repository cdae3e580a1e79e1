/*
 * Walks both strings in step, folding ASCII letters to lower case and skipping each non-ASCII run
 * whole, whatever its length.
 */
#include "ui/textcompare.h"

bool EqualsIgnoringCaseAndEncoding(const char* a, const char* b) {
    // Unsigned, because with a signed char bytes from 0x80 up would be negative and pass for
    // ASCII.
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    while (*p) {
        if (!*q) return false;
        if (*p < 0x80 && *q < 0x80) {
            int c = (*p >= 'A' && *p <= 'Z') ? *p + 32 : *p;
            int d = (*q >= 'A' && *q <= 'Z') ? *q + 32 : *q;
            if (c != d) return false;
            p++, q++;
        } else if (*p < 0x80 || *q < 0x80) {
            return false;
        } else {
            while (*p >= 0x80) p++;
            while (*q >= 0x80) q++;
        }
    }
    return !*q;
}
