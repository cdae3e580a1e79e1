#include "data/lzss.h"
#include <cstring>

namespace {

constexpr int kWindowSize = 4096;
constexpr int kWindowMask = kWindowSize - 1;
constexpr int kLookAhead = 17;       // longest match: 2 + 15
constexpr int kMinMatch = 2;
constexpr int kRoot = kWindowSize;   // node 4096 is the root; its larger child is the tree
constexpr int kNone = -1;

struct Node {
    int parent;
    int smaller;
    int larger;
};

u8 s_window[kWindowSize];
Node s_tree[kWindowSize + 1];
int s_currentPosition;
int s_matchPosition;

// Puts newNode where oldNode hangs (same parent link); oldNode leaves the tree.
void ContractNode(int oldNode, int newNode) {
    int parent = s_tree[oldNode].parent;
    if (newNode != kNone) s_tree[newNode].parent = parent;
    if (s_tree[parent].larger == oldNode)
        s_tree[parent].larger = newNode;
    else
        s_tree[parent].smaller = newNode;
    s_tree[oldNode].parent = kNone;
}

// newNode takes oldNode's place with its parent and both children.
void ReplaceNode(int oldNode, int newNode) {
    int parent = s_tree[oldNode].parent;
    if (s_tree[parent].smaller == oldNode)
        s_tree[parent].smaller = newNode;
    else
        s_tree[parent].larger = newNode;
    s_tree[newNode] = s_tree[oldNode];
    if (s_tree[newNode].smaller != kNone) s_tree[s_tree[newNode].smaller].parent = newNode;
    if (s_tree[newNode].larger != kNone) s_tree[s_tree[newNode].larger].parent = newNode;
    s_tree[oldNode].parent = kNone;
}

// Largest node of the smaller subtree.
int FindNextNode(int node) {
    int next = s_tree[node].smaller;
    while (s_tree[next].larger != kNone) next = s_tree[next].larger;
    return next;
}

void DeleteString(int p) {
    if (s_tree[p].parent == kNone) return;
    if (s_tree[p].larger == kNone) {
        ContractNode(p, s_tree[p].smaller);
    } else if (s_tree[p].smaller == kNone) {
        ContractNode(p, s_tree[p].larger);
    } else {
        int replacement = FindNextNode(p);
        DeleteString(replacement);   // it has no larger child: a plain contraction
        ReplaceNode(p, replacement);
    }
}

// Inserts newNode and returns the longest match found on the way down; among
// equally long matches the deeper node wins. A full-length match replaces the
// old node, so runs of equal data never deepen the tree.
int AddString(int newNode) {
    int test = s_tree[kRoot].larger;
    int matchLength = 0;
    for (;;) {
        int i = 0;
        int delta = 0;
        for (; i < kLookAhead; i++) {
            delta = s_window[(newNode + i) & kWindowMask] - s_window[(test + i) & kWindowMask];
            if (delta != 0) break;
        }
        if (i >= matchLength) {
            matchLength = i;
            s_matchPosition = test;
        }
        if (i >= kLookAhead) {
            ReplaceNode(test, newNode);
            return matchLength;
        }
        int* child = delta > 0 ? &s_tree[test].larger : &s_tree[test].smaller;
        if (*child == kNone) {
            *child = newNode;
            s_tree[newNode].parent = test;
            s_tree[newNode].smaller = kNone;
            s_tree[newNode].larger = kNone;
            return matchLength;
        }
        test = *child;
    }
}

}  // namespace

u32 Compress_LZSS(const u8* src, u8* dst, u32 size) {
    if (size < 2) return size;

    // A fresh window each call: equal inputs always give equal streams.
    memset(s_window, 0, sizeof s_window);
    u32 in = 0;
    int lookAhead = 0;
    while (lookAhead < kLookAhead && in < size) s_window[lookAhead++] = src[in++];
    for (Node& n : s_tree) n = {kNone, kNone, kNone};
    s_tree[kRoot].larger = 0;
    s_tree[0].parent = kRoot;
    s_currentPosition = 0;
    s_matchPosition = 0;
    int matchLength = 0;

    dst[0] = 0;
    u32 count = 1;
    u32 flagPos = 0;
    u32 mask = 1;

    while (lookAhead > 0) {
        if (matchLength > lookAhead) matchLength = lookAhead;
        if (matchLength < kMinMatch) {
            dst[flagPos] |= (u8)mask;
            dst[count++] = s_window[s_currentPosition];
            matchLength = 1;
            if (count >= size) return size;
        } else {
            if (count + 2 >= size) return size;
            u32 token = ((u32)((s_currentPosition - s_matchPosition - 1) & kWindowMask) << 4) |
                        (u32)(matchLength - kMinMatch);
            dst[count] = (u8)token;
            dst[count + 1] = (u8)(token >> 8);
            count += 2;
        }
        mask <<= 1;
        if (mask == 0x100) {
            if (count + 1 >= size) return size;
            mask = 1;
            flagPos = count;
            dst[count++] = 0;
        }
        int coded = matchLength;
        for (int k = 0; k < coded; k++) {
            int slot = (s_currentPosition + kLookAhead) & kWindowMask;
            DeleteString(slot);
            if (in < size)
                s_window[slot] = src[in++];
            else
                lookAhead--;
            s_currentPosition = (s_currentPosition + 1) & kWindowMask;
            if (lookAhead != 0) matchLength = AddString(s_currentPosition);
        }
    }
    // A flag byte opened for an item that never came is not part of the stream.
    return mask == 1 ? count - 1 : count;
}
