/*
 * Builds the fax code tables from one list of texts of zeros and ones, as constant expressions.
 * Parse turns a text into a length and bits, MakeCodes does so for the whole list as the encoder's
 * table, and MakeTree inserts one colour's entries into a tree that the decoder walks bit by bit.
 * An entry's place in the list alone decides its run length, so the order must match the header's
 * index constants.
 */
#include "formats/coders/CcittCodes.h"

namespace {

// The codes as the recommendation prints them, in the encoder's order.
constexpr const char* kCodeTexts[kCcittCodeCount] = {
    // White terminating codes, runs 0 to 63.
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000", "001000",
    "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111", "0000011", "0000100",
    "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010", "00011011", "00010010",
    "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001", "00101010", "00101011",
    "00101100", "00101101", "00000100", "00000101", "00001010", "00001011", "01010010", "01010011", "01010100",
    "01010101", "00100100", "00100101", "01011000", "01011001", "01011010", "01011011", "01001010", "01001011",
    "00110010", "00110011", "00110100",
    // White make-up codes, runs 64 to 1728.
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000", "01100111",
    "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111", "011011000",
    "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000", "010011011",
    // Extended make-up codes, runs 1792 to 2560 (both colours).
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111",
    // Black terminating codes, runs 0 to 63.
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011",
    "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100",
    "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010",
    "000001100110", "000001100111",
    // Black make-up codes, runs 64 to 1728.
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100", "000000110101",
    "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100", "0000001001101",
    "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110", "0000001110111",
    "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
    // Extended make-up codes again, runs 1792 to 2560.
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111",
};

// The length is counted apart from the value because leading zeros leave no trace in the bits:
// "000111" gives length 6 and bits 7. The longest text has 13 digits, so 16 bits hold each code.
constexpr CcittCode Parse(const char* text)
{
    CcittCode code{0, 0};
    for (const char* p = text; *p; ++p) {
        code.bits = static_cast<uint16_t>((code.bits << 1) | (*p == '1' ? 1 : 0));
        ++code.length;
    }
    return code;
}

constexpr std::array<CcittCode, kCcittCodeCount> MakeCodes()
{
    std::array<CcittCode, kCcittCodeCount> codes{};
    for (int i = 0; i < kCcittCodeCount; ++i)
        codes[i] = Parse(kCodeTexts[i]);
    return codes;
}

// The run length of table entry `index` of one colour.
constexpr int RunOf(int index, int terminating, int makeUp)
{
    // White entry 63 is run 63, entry 64 is (64 - 63) x 64 = 64 and entry 103 is 40 x 64 = 2560.
    return index - terminating < 64 ? index - terminating : (index - makeUp) * 64;
}

// Follows the code's bits from the root, adding nodes where the path is new, and makes the last
// node the leaf. No code may begin another, as the decoder stops at the first leaf it meets.
constexpr void Insert(CcittTree& tree, CcittCode code, int16_t run)
{
    int node = 0;
    // Highest bit first, as the decoder reads them; starting from the length gives leading zeros
    // their nodes too.
    for (int i = code.length - 1; i >= 0; --i) {
        const int bit = (code.bits >> i) & 1;
        int16_t& next = tree.nodes[node].next[bit];
        // Zero can mean "no child" because node 0 is the root, which is never a child.
        if (next == 0) {
            next = static_cast<int16_t>(tree.count);
            tree.nodes[tree.count] = CcittTreeNode{{0, 0}, kCcittInner};
            ++tree.count;
        }
        node = next;
    }
    tree.nodes[node].run = run;
}

constexpr CcittTree MakeTree(bool black)
{
    CcittTree tree{};
    tree.nodes[0] = CcittTreeNode{{0, 0}, kCcittInner};
    tree.count = 1;
    const std::array<CcittCode, kCcittCodeCount> codes = MakeCodes();
    const int terminating = black ? kCcittBlackTerminating : kCcittWhiteTerminating;
    const int makeUp = black ? kCcittBlackMakeUp : kCcittWhiteMakeUp;
    // 64 terminating, 27 make-up and 13 extended codes stand together for each colour, which is
    // why the list holds the extended ones twice.
    for (int i = terminating; i < terminating + 104; ++i)
        Insert(tree, codes[i], static_cast<int16_t>(RunOf(i, terminating, makeUp)));
    // Rows start with white, so an end of line at the start of a row is met in this tree. In the
    // black tree the eighth zero has no child, which the decoder reports as a bad code.
    if (!black)
        Insert(tree, kCcittEol, kCcittEolLeaf);
    return tree;
}

constexpr CcittTree kWhite = MakeTree(false);
constexpr CcittTree kBlack = MakeTree(true);
static_assert(kWhite.count <= kCcittTreeNodes && kBlack.count <= kCcittTreeNodes);

} // namespace

// The extern declarations in the header give these constants external linkage; const alone would
// make them local to this file.
const std::array<CcittCode, kCcittCodeCount> kCcittCodes = MakeCodes();
const CcittTree kCcittWhiteTree = kWhite;
const CcittTree kCcittBlackTree = kBlack;
