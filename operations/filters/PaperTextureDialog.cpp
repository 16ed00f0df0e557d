/*
 * Lets the user choose a paper grain with its strength, orientation and inversion, and keeps the
 * choice in one PaperSettings object. While the dialog is up, a change of paper, orientation or
 * inversion reloads the shared texture at strength 100 and redraws the swatch, which applies the
 * strength itself. OK stores the choices and Cancel leaves them; both then reload the texture at
 * the kept strength and close the dialog record.
 */
#include "operations/filters/PaperTextureDialog.h"

#include <algorithm>
#include <cstdio>

#include "imaging/display/DisplayPath.h"
#include "model/ImagingAppServices.h"
#include "operations/filters/PaperTexture.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"
#include "services/EngineServices.h"

namespace {

// The open dialog, or kNoWindowRef. The item handlers read and write through it, and LoadPaper
// looks at it to decide how to recover from a failed read.
WindowRef g_dialog = kNoWindowRef;

// The fallback ends in a separator because PaperFilePath appends the file name directly.
std::string PapersFolder()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetPapersFolder() : vl::platform::ProgramFolder() + "PAPERS/";
}

// The group is read through its first item, and its value is the id of the chosen button, not an
// index.
int16_t SelectedRadio(int16_t id, int16_t fallback)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_dialog, id));
    return value != nullptr ? *value : fallback;
}

// A missing or out-of-range list value gives the kept paper, so a bad value never becomes a string
// number.
int16_t ChosenPaper()
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_dialog, kPaperListItem));
    return value != nullptr && *value >= 0 && *value < kPaperCount ? *value : CurrentPaperSettings().paper;
}

bool ChosenTransposed() { return SelectedRadio(kPaperNormalItem, kPaperNormalItem) == kPaperTransposedItem; }

bool ChosenInverted()
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_dialog, kPaperInvertItem));
    return value != nullptr && *value != 0;
}

// The field's number is clamped, so 150 counts as 100; without a value the kept strength is used.
int ChosenStrength()
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_dialog, kPaperStrengthEdit));
    return value != nullptr ? std::clamp<int32_t>(*value, 0, 100) : CurrentPaperSettings().strength;
}

// A strength such as 30 has no button of its own and selects the "other" one, which opens the edit
// field.
int16_t StrengthRadio(int strength)
{
    return strength == 15 ? kPaperStrength15Item
                          : (strength == 25 ? kPaperStrength25Item
                                            : (strength == 50 ? kPaperStrength50Item : kPaperStrengthOtherItem));
}

void DrawSwatch()
{
    ShortRect item;
    if (g_dialog == kNoWindowRef || GetDialogItemRect(g_dialog, kPaperSwatchItem, &item) == 0)
        return;
    // The frame lies 2 pixels inside the item and the grain 4 further in: an item 60 wide gives a
    // frame of 56 and a block of 48.
    const ShortRect frame(static_cast<int16_t>(item.left + 2), static_cast<int16_t>(item.top + 2),
                          static_cast<int16_t>(item.right - 2), static_cast<int16_t>(item.bottom - 2));
    const ShortRect inner(static_cast<int16_t>(frame.left + 4), static_cast<int16_t>(frame.top + 4),
                          static_cast<int16_t>(frame.right - 4), static_cast<int16_t>(frame.bottom - 4));
    BeginDialogDrawing(g_dialog);
    FillColorRect(g_dialog, frame, RgbColor{192, 192, 192});
    RECT outline{frame.left, frame.top, frame.right, frame.bottom};
    FrameRectBlack(g_dialog, outline);
    EndDialogDrawing(g_dialog);
    const int w = inner.right - inner.left, h = inner.bottom - inner.top;
    if (w <= 0 || h <= 0)
        return;
    const std::vector<uint8_t> block = PaperSwatchPixels(ChosenStrength(), w, h);
    if (BeginWindowImageDraw(GetDialogWindow(g_dialog), w, h, 1)) {
        DrawWindowImageRows(block.data(), inner.left, inner.top);
        EndWindowImageDraw();
    }
}

// The rectangle passed in is ignored; the swatch is redrawn whole.
void PaintSwatch(ShortRect) { DrawSwatch(); }

// The grain is shown at full strength while the dialog is up; the swatch
// scales it.
void ReloadChosen()
{
    // Loaded before drawing, because a failed read moves the list and the grain back to the last
    // paper read.
    LoadPaper(ChosenPaper(), 100, ChosenInverted(), ChosenTransposed());
    DrawSwatch();
}

void OnStrengthRadio()
{
    const int16_t chosen = SelectedRadio(kPaperStrength15Item, kPaperStrengthOtherItem);
    const int32_t presets[3] = {15, 25, 50};
    // The ids of the three preset buttons are consecutive and in the order of the presets: 1801 -
    // 1800 = 1 picks 25. The "other" button leaves the number as it is.
    if (chosen >= kPaperStrength15Item && chosen <= kPaperStrength50Item)
        SetDialogItemValue(g_dialog, kPaperStrengthEdit, &presets[chosen - kPaperStrength15Item]);
    EnableDialogItem(g_dialog, kPaperStrengthEdit, chosen == kPaperStrengthOtherItem ? 1 : 0);
    EnableDialogItem(g_dialog, kPaperStrengthSpin, chosen == kPaperStrengthOtherItem ? 1 : 0);
    DrawSwatch();
}

void OnStrengthEdit(int16_t code)
{
    // A new strength needs no reload, since PaperSwatchPixels applies it to the grain in memory.
    if (code == kEditChanged)
        DrawSwatch();
}

void OnOk()
{
    // The choices are read while g_dialog is still set, because the Chosen functions go through
    // it.
    PaperSettings& settings = CurrentPaperSettings();
    settings.paper = ChosenPaper();
    settings.strength = static_cast<int16_t>(ChosenStrength());
    settings.transposed = ChosenTransposed() ? 1 : 0;
    settings.inverted = ChosenInverted() ? 1 : 0;
    // Clearing g_dialog before the load makes a failed LoadPaper correct the kept paper instead of
    // the list; the local copy is still needed to close the record.
    const WindowRef ref = g_dialog;
    g_dialog = kNoWindowRef;
    LoadPaper(settings.paper, settings.strength, settings.inverted != 0, settings.transposed != 0);
    CloseDialogRecord(ref);
}

void OnCancel()
{
    // The previews changed at most lastLoaded, so the kept paper, strength, orientation and
    // inversion are still those from before the dialog.
    const PaperSettings& settings = CurrentPaperSettings();
    const WindowRef ref = g_dialog;
    g_dialog = kNoWindowRef;
    LoadPaper(settings.paper, settings.strength, settings.inverted != 0, settings.transposed != 0);
    CloseDialogRecord(ref);
}

void BindPaperItems()
{
    const PaperSettings& settings = CurrentPaperSettings();
    BindPushButton(g_dialog, IDOK, OnOk);
    BindPushButton(g_dialog, IDCANCEL, OnCancel);
    // The list shows strings 7321 to 7341, but its value is the paper index from 0.
    BindComboBoxStringRange(g_dialog, kPaperListItem, static_cast<int16_t>(kPaperFirstName),
                            static_cast<int16_t>(kPaperFirstName),
                            static_cast<int16_t>(kPaperFirstName + kPaperCount - 1), settings.paper, ReloadChosen, 0);
    BindUserItem(g_dialog, kPaperSwatchItem, nullptr, PaintSwatch, nullptr, nullptr, nullptr, nullptr);
    BindRadioGroup(g_dialog, 0, kPaperNormalItem, kPaperTransposedItem,
                   settings.transposed != 0 ? kPaperTransposedItem : kPaperNormalItem, ReloadChosen);
    BindCheckBox(g_dialog, kPaperInvertItem, settings.inverted, ReloadChosen);
    const int16_t radio = StrengthRadio(settings.strength);
    BindRadioGroup(g_dialog, 0, kPaperStrength15Item, kPaperStrengthOtherItem, radio, OnStrengthRadio);
    BindEditInteger(g_dialog, kPaperStrengthEdit, 0, 100, settings.strength, 1, 0, 0, 0, OnStrengthEdit,
                    kPaperStrengthSpin);
    EnableDialogItem(g_dialog, kPaperStrengthEdit, radio == kPaperStrengthOtherItem ? 1 : 0);
    EnableDialogItem(g_dialog, kPaperStrengthSpin, radio == kPaperStrengthOtherItem ? 1 : 0);
    // The swatch shows the grain at full strength from the start.
    LoadPaperTexture(PaperFilePath(settings.paper).c_str(), 100, settings.inverted != 0, settings.transposed != 0);
}

} // namespace

PaperSettings& CurrentPaperSettings()
{
    static PaperSettings settings;
    return settings;
}

std::string PaperFilePath(int index)
{
    const std::string folder = PapersFolder();
    // An index outside 0 to 20 gives the folder alone instead of reading an unrelated string.
    if (index < 0 || index >= kPaperCount)
        return folder;
    // Paper 18, for example, takes its name from string 7251 + 18 = 7269.
    const std::string name = LoadResourceText(kPaperFirstFile + static_cast<UINT>(index), 9) + ".bmp";
    // The folder may spell the name in another case.
    WIN32_FIND_DATA found{};
    const HANDLE find = FindFirstFile((folder + name).c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        return folder + found.cFileName;
    }
    // A file that is not found still gets a path, so that the failure message can name it.
    return folder + name;
}

int16_t LoadPaper(int index, int strength, bool invert, bool transpose)
{
    const std::string path = PaperFilePath(index);
    // A failed read leaves the texture flat, which is why the branches below load the earlier
    // paper again.
    if (LoadPaperTexture(path.c_str(), strength, invert, transpose) != 0) {
        CurrentPaperSettings().lastLoaded = static_cast<int16_t>(index);
        return 1;
    }
    PaperSettings& settings = CurrentPaperSettings();
    const std::string format = LoadResourceText(kPaperUnreadableString, 256);
    // Large enough for one path in place of the format's %s, plus the terminator.
    std::vector<char> text(format.size() + path.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), path.c_str());
    AfxMessageBox(text.data(), MB_OK, 0);
    if (g_dialog != kNoWindowRef) {
        // The list goes back to the paper last read, and so does the grain,
        // so that the swatch shows what the list says.
        const int16_t previous = settings.lastLoaded;
        SetDialogItemValue(g_dialog, kPaperListItem, &previous);
        if (previous != index)
            LoadPaperTexture(PaperFilePath(previous).c_str(), strength, invert, transpose);
    } else if (settings.paper == index && settings.lastLoaded != index) {
        // A chosen paper that cannot be read is not kept as the choice.
        settings.paper = settings.lastLoaded;
        // Calls LoadPaperTexture directly, so a second failure shows no further message and cannot
        // recurse.
        LoadPaperTexture(PaperFilePath(settings.paper).c_str(), strength, invert, transpose);
    }
    return 0;
}

std::vector<uint8_t> PaperSwatchPixels(int strength, int width, int height)
{
    std::vector<uint8_t> block;
    if (width <= 0 || height <= 0)
        return block;
    block.assign(static_cast<size_t>(width) * height, 0);
    PaperTextureDescriptor grain;
    GetPaperTexture(&grain);
    // Without a texture the block keeps its full size, filled with zeros, so the caller can still
    // draw it.
    if (grain.pixels == nullptr || grain.width <= 0 || grain.height <= 0)
        return block;
    strength = std::clamp(strength, 0, 100);
    // Weak strengths are lifted in the swatch: 25 gives 25 + 75 / 3 = 50, and 0 still gives 33.
    const int scale = strength + (100 - strength) / 3;
    uint8_t t[256];
    for (int v = 0; v < 256; ++v)
        t[v] = static_cast<uint8_t>(v * scale / 100);
    for (int y = 0; y < height; ++y) {
        // The grain repeats in both directions: at a grain width of 128, x = 130 reads column 2.
        const uint8_t* row = grain.pixels + static_cast<size_t>(y % grain.height) * grain.width;
        for (int x = 0; x < width; ++x)
            block[static_cast<size_t>(y) * width + x] = t[row[x % grain.width]];
    }
    return block;
}

int16_t RunPaperTextureDialog()
{
    if (InitPaperTexture() == 0)
        return 0;
    const WindowRef ref = OpenDialogRecord(0, kPaperTextureDialog, BindPaperItems);
    if (ref == kNoWindowRef)
        return 0;
    // Must be set before the modal loop, whose handlers use it.
    g_dialog = ref;
    const int16_t answer = RunModalDialog(ref, kPaperTextureDialog);
    // OnOk and OnCancel close the record themselves; after an answer of 0 it is closed here.
    if (answer == 0) {
        g_dialog = kNoWindowRef;
        CloseDialogRecord(ref);
    }
    return answer;
}
