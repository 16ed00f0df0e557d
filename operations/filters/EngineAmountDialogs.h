// The small amount dialogs of four engine commands on an image window:
// feather the selection (5077, dialog 218), make the selection a border band
// (5090, dialog 298), blur (5143, dialog 299) and unsharp masking (5144,
// dialog 300). Each keeps its amounts for as long as the program runs and
// opens with the values entered last; OK stores them and runs the command.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

constexpr int16_t kFeatherDialog = 218;
constexpr int16_t kFeatherAmountItem = 21251;
constexpr int16_t kBorderDialog = 298;
constexpr int16_t kBorderAmountItem = 1155;
constexpr int16_t kBlurAmountDialog = 299;
constexpr int16_t kBlurAmountItem = 1171;
constexpr int16_t kUnsharpDialog = 300;
constexpr int16_t kUnsharpFirstItem = 1187;  // strength 1..100
constexpr int16_t kUnsharpSecondItem = 1188; // radius amount 0..100, scaled to the image
constexpr int16_t kUnsharpThirdItem = 1189;  // threshold 0..255

constexpr int16_t kCommandBlurAmount = 5143;
constexpr int16_t kCommandUnsharpAmounts = 5144;

// Each answers the command's status after OK, 0 after Cancel, and -1 when
// no dialog record is free (nothing shown).
int16_t RunFeatherDialog(ImageWindowRecord* window);
int16_t RunBorderDialog(ImageWindowRecord* window);
// OK with an amount of 0 stores it and runs nothing.
int16_t RunCommand5143Dialog(ImageWindowRecord* window);
// OK with a second amount of 0 stores the three and runs nothing.
int16_t RunCommand5144Dialog(ImageWindowRecord* window);

// The blur amount (25 until set) and the unsharp amounts (50, 25, 0).
int16_t GetCommand5143Amount();
void SetCommand5143Amount(int16_t amount);
void GetCommand5144Amounts(int16_t* first, int16_t* second, int16_t* third);
void SetCommand5144Amounts(int16_t first, int16_t second, int16_t third);

// The feather and border amounts in pixels for the image, scaled as their
// journal replays scale them.
int32_t ScaleFeatherAmount(const ImageDescriptorRecord* image, int32_t amount);
int32_t ScaleBorderAmount(const ImageDescriptorRecord* image, int32_t amount);
