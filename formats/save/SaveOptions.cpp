/*
 * Asks for the options of a file type and leaves the answer as a word of option bits in the
 * image's formatOptions. ShowSaveOptions sets up the shared g_options run, the Bind functions fill
 * a dialog from it, and the OK handlers turn the items back into the word. The handlers take no
 * arguments, so image, word and dialog reference all travel through g_options, which must be
 * filled before a dialog runs. The image is changed only at the end, and only if nothing was
 * cancelled.
 */
#include "formats/save/SaveOptions.h"

#include "formats/codec/FormatOptionBits.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "platform/win/Dialogs.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/SliderItems.h"

namespace {

// The run of one options dialog.
struct OptionsRun {
    ImageDescriptorRecord* image = nullptr;
    uint32_t word = 0;
    WindowRef ref = kNoWindowRef;
    // Starts true and is cleared only by Cancel, so a type without a dialog counts as accepted.
    bool ok = true;
};
OptionsRun g_options;

// Outlives the single run: an accepted quality becomes the slider's starting position in the next
// JPEG dialog.
int16_t g_jpegQuality = kJpegQualityInitial;

void OnCancel()
{
    g_options.ok = false;
    CloseDialogRecord(g_options.ref);
}

// Opens and runs a kit dialog; a dialog that cannot be made leaves the OK
// flag as it was.
void RunOptionsDialog(int16_t templateId, DialogHook bind)
{
    const WindowRef ref = OpenDialogRecord(0, templateId, bind);
    if (ref == kNoWindowRef)
        return;
    const WindowRef outer = g_options.ref;
    // The bind functions and button handlers find their dialog through this field, so it is set
    // before the modal run. The previous reference comes back afterwards.
    g_options.ref = ref;
    if (RunModalDialog(ref, templateId) == 0)
        CloseDialogRecord(ref);
    g_options.ref = outer;
}

int32_t CheckState(int16_t id)
{
    // A missing item value reads as 0, so the box counts as unticked.
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_options.ref, id));
    return state != nullptr ? *state : 0;
}

// ---- JPEG ---------------------------------------------------------------------

void ShowJpegQuality()
{
    const int32_t value = GetSliderValue(g_options.ref, kJpegQualitySlider, kSliderLowThumb);
    SetDialogItemValue(g_options.ref, kJpegQualityNumber, &value);
}

void OnJpegOk()
{
    g_jpegQuality = GetSliderValue(g_options.ref, kJpegQualitySlider, kSliderLowThumb);
    // Only the quality bits and bit 23 are replaced. The rest of the word has to survive because
    // this dialog also follows the TIFF one, whose JPEG choice is already in it.
    g_options.word = (g_options.word & ~(kJpegQualityMask | kJpegOptionBit23)) | JpegQualityBits(g_jpegQuality);
    CloseDialogRecord(g_options.ref);
}

void BindJpegItems()
{
    const WindowRef ref = g_options.ref;
    BindPushButton(ref, IDOK, OnJpegOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindStaticText(ref, kJpegQualityText, nullptr, 0, 0);
    // The slider starts at the remembered quality, not at the one held in the image's option word.
    AddSliderItem(ref, kJpegQualitySlider, kJpegQualityMinimum, kJpegQualityMaximum, g_jpegQuality, 0, 2,
                  ShowJpegQuality, ShowJpegQuality);
    BindStaticInteger(ref, kJpegQualityNumber, g_jpegQuality, 1, 0, 0, 0, nullptr);
}

// ---- TIFF ---------------------------------------------------------------------

int16_t TiffButtonOfWord(uint32_t word)
{
    if (word & kTiffOptionCcittHuffman)
        return kTiffCcittButton;
    if (word & kTiffOptionPackBits)
        return kTiffPackBitsButton;
    if (word & kTiffOptionLzw)
        return (word & kTiffOptionLzwPredictor) ? kTiffLzwPredictorButton : kTiffLzwButton;
    if (word & kTiffOptionJpeg)
        return kTiffJpegButton;
    return kTiffNoneButton;
}

uint32_t TiffWordOfButton(int16_t button)
{
    switch (button) {
    case kTiffPackBitsButton: return kTiffOptionPackBits;
    case kTiffCcittButton: return kTiffOptionCcittHuffman;
    case kTiffLzwButton: return kTiffOptionLzw | kTiffOptionLzwPlain;
    case kTiffLzwPredictorButton: return kTiffOptionLzw | kTiffOptionLzwPredictor;
    case kTiffJpegButton: return kTiffOptionJpeg;
    default: return kTiffOptionUncompressed;
    }
}

void OnTiffOk()
{
    // The group's selection is read through the id of its first button, and the value is the id of
    // the selected one.
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_options.ref, kTiffNoneButton));
    const int16_t button = selected != nullptr ? *selected : kTiffNoneButton;
    // The word is built anew, so no option from the file's earlier word is carried over.
    g_options.word = kTiffOptionThumbnail | TiffWordOfButton(button);

    // The preferences store the button's distance from the first one, so uncompressed is 0.
    // Bitmaps and deeper images have separate fields, and a choice made for one leaves the other's
    // alone.
    const auto position = static_cast<uint32_t>(button - kTiffNoneButton);
    uint32_t prefs = GetSaveOptionWord();
    if (g_options.image->depth == 1)
        prefs = (prefs & ~kSavePrefTiffBitmapChoiceMask) | position;
    else
        prefs = (prefs & ~kSavePrefTiffOtherChoiceMask) | (position << kSavePrefTiffOtherChoiceShift);
    prefs = (prefs & ~(kSavePrefTiff80 | kSavePrefTiff40)) | kSavePrefTiff100;
    SetSaveOptionWord(prefs);
    CloseDialogRecord(g_options.ref);
}

void BindTiffItems()
{
    const WindowRef ref = g_options.ref;
    BindPushButton(ref, IDOK, OnTiffOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindStaticText(ref, kSaveOptionsCaption, nullptr, 0, 0);
    // Predictors serve grey and colour rows; Modified Huffman codes bitmaps only.
    const int16_t unavailable = g_options.image->depth == 1 ? kTiffLzwPredictorButton : kTiffCcittButton;
    // A file whose compression this depth cannot take (a bitmap saved as
    // greys, a predictor picture saved as black and white) starts on LZW,
    // which is what the writer makes of it, never on a greyed-out button.
    int16_t initial = TiffButtonOfWord(g_options.word);
    if (initial == unavailable)
        initial = kTiffLzwButton;
    BindRadioGroup(ref, 0, kTiffNoneButton, kTiffJpegButton, initial, nullptr);
    // Counting through the ids relies on the buttons being numbered without gaps. All are enabled
    // first, then the one this depth cannot use is switched off.
    for (int16_t id = kTiffNoneButton; id <= kTiffJpegButton; ++id)
        EnableDialogItem(ref, id, 1);
    EnableDialogItem(ref, unavailable, 0);
}

// ---- EPS ----------------------------------------------------------------------

void OnEpsOk()
{
    // The answers go to two places: the preferences, which BindEpsItems reads the next time the
    // dialog opens, and the word for this save. The word starts from 0, so earlier bits of the
    // image's options are dropped.
    uint32_t prefs = GetSaveOptionWord() & ~kSavePrefEps1000;
    uint32_t word = 0;
    const auto* encoding = static_cast<const int16_t*>(GetDialogItemValue(g_options.ref, kEpsAsciiButton));
    if (encoding != nullptr && *encoding == kEpsBinaryButton) {
        prefs |= kSavePrefEpsBinary;
        word |= kEpsOptionBinary;
    } else {
        prefs &= ~kSavePrefEpsBinary;
    }
    if (CheckState(kEpsPreviewBox) != 0) {
        // Either preview preference ticks the box when the dialog opens, but accepting it ticked
        // leaves just kSavePrefEpsPreview set.
        prefs = (prefs | kSavePrefEpsPreview) & ~kSavePrefEpsPreviewOther;
        word |= kEpsOptionPreview;
    } else {
        prefs &= ~(kSavePrefEpsPreview | kSavePrefEpsPreviewOther);
    }
    SetSaveOptionWord(prefs);
    g_options.word = word;
    CloseDialogRecord(g_options.ref);
}

void BindEpsItems()
{
    const WindowRef ref = g_options.ref;
    const uint32_t prefs = GetSaveOptionWord();
    BindPushButton(ref, IDOK, OnEpsOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindStaticText(ref, kSaveOptionsCaption, nullptr, 0, 0);
    BindCheckBox(ref, kEpsPreviewBox, (prefs & (kSavePrefEpsPreview | kSavePrefEpsPreviewOther)) != 0 ? 1 : 0,
                 nullptr);
    BindRadioGroup(ref, 0, kEpsAsciiButton, kEpsBinaryButton,
                   (prefs & kSavePrefEpsBinary) != 0 ? kEpsBinaryButton : kEpsAsciiButton, nullptr);
}

// ---- GIF ----------------------------------------------------------------------

void OnGifOk()
{
    // The edit starts from the existing word, so bits this dialog does not handle are kept. A
    // transparent index from an earlier file is cleared whichever boxes are ticked.
    uint32_t word = g_options.word & ~kGifOptionTransparentIndexMask;
    if (CheckState(kGifInterlacedBox) != 0)
        word |= kGifOptionInterlaced;
    else
        word &= ~kGifOptionInterlaced;
    if (CheckState(kGifTransparentBox) != 0)
        word |= kGifOptionTransparent | kGifOptionTransparentBackground;
    else
        word &= ~kGifOptionTransparent;
    g_options.word = word;
    CloseDialogRecord(g_options.ref);
}

void BindGifItems()
{
    const WindowRef ref = g_options.ref;
    BindPushButton(ref, IDOK, OnGifOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindStaticText(ref, kSaveOptionsCaption, nullptr, 0, 0);
    BindCheckBox(ref, kGifInterlacedBox, (g_options.word & kGifOptionInterlaced) != 0 ? 1 : 0, nullptr);
    BindCheckBox(ref, kGifTransparentBox, (g_options.word & kGifOptionTransparent) != 0 ? 1 : 0, nullptr);
}

} // namespace

int ShowSaveOptions(ImageDescriptorRecord* image, int16_t fileType, int16_t command)
{
    if (image == nullptr)
        return 0;
    // The whole run is saved and put back at the end, so a call made while another options run is
    // open does not disturb it.
    const OptionsRun outer = g_options;
    g_options = OptionsRun{};
    g_options.image = image;
    // Option bits carry over only when the type stays the same. A TIFF image saved as GIF starts
    // from 0, because its TIFF bits would be misread as GIF options.
    if (command == kSaveUnderCurrentName || image->fileType == fileType)
        g_options.word = static_cast<uint32_t>(image->formatOptions);
    // A plain Save asks nothing: the word taken from the image is written back unchanged and the
    // answer is 1.
    if (command != kSaveUnderCurrentName) {
        switch (fileType) {
        case kFileTypeTiff:
            RunOptionsDialog(kTiffOptionsDialog, BindTiffItems);
            // JPEG inside TIFF asks for the quality next; Cancel there
            // cancels the whole.
            if (g_options.ok && (g_options.word & kTiffOptionJpeg) != 0)
                RunOptionsDialog(kJpegOptionsDialog, BindJpegItems);
            break;
        case kFileTypeEps: RunOptionsDialog(kEpsOptionsDialog, BindEpsItems); break;
        case kFileTypeGif: RunOptionsDialog(kGifOptionsDialog, BindGifItems); break;
        case kFileTypeJpeg: RunOptionsDialog(kJpegOptionsDialog, BindJpegItems); break;
        default: break;
        }
    }
    const bool ok = g_options.ok;
    // After Cancel the image keeps its old options, even if the TIFF dialog was accepted before
    // its quality dialog was cancelled. A type without a dialog still stores its word, which
    // clears the bits of the previous type.
    if (ok)
        image->formatOptions = static_cast<int32_t>(g_options.word);
    g_options = outer;
    return ok ? 1 : 0;
}

int16_t GetRememberedJpegQuality() { return g_jpegQuality; }
void SetRememberedJpegQuality(int16_t quality) { g_jpegQuality = quality; }
