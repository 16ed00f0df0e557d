// The Modified Huffman codes of ITU-T Recommendation T.4 for one-dimensional
// fax coding, shared by the CCITT decoder and encoder: terminating codes for
// runs 0 to 63 and make-up codes for multiples of 64, per colour, with the
// extended make-up codes 1792 to 2560 common to both colours.
#pragma once

#include <array>
#include <cstdint>

// A code of `length` bits, held in the low bits of `bits`.
struct CcittCode {
    uint8_t length;
    uint16_t bits;
};

// The encoder's table: white terminating 0 to 63 (entries 0 to 63), white
// make-up 64 to 2560 (64 to 103), black terminating (104 to 167), black
// make-up (168 to 207).
constexpr int kCcittCodeCount = 208;
extern const std::array<CcittCode, kCcittCodeCount> kCcittCodes;

constexpr int kCcittWhiteTerminating = 0;
constexpr int kCcittWhiteMakeUp = 63; // + run / 64
constexpr int kCcittBlackTerminating = 104;
constexpr int kCcittBlackMakeUp = 167; // + run / 64
constexpr int kCcittLongestMakeUp = 2560;

// The end-of-line code: 11 zero bits and a 1.
constexpr CcittCode kCcittEol = {12, 1};

// The decoder's code trees, one per colour: each node has a child for a 0
// and for a 1 bit (0 where no code goes on) or is a leaf with its run
// length; the white tree also has the end-of-line code.
constexpr int kCcittEolLeaf = -1;

struct CcittTreeNode {
    int16_t next[2];
    int16_t run; // a leaf's value; kCcittInner for inner nodes
};
constexpr int16_t kCcittInner = INT16_MIN;

constexpr int kCcittTreeNodes = 256;
struct CcittTree {
    std::array<CcittTreeNode, kCcittTreeNodes> nodes;
    int count;
};

extern const CcittTree kCcittWhiteTree;
extern const CcittTree kCcittBlackTree;
