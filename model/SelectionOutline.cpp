#include "model/SelectionOutline.h"

#include <algorithm>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/DisplayToolCalls.h"
#include "model/SelectionEngineState.h"
#include "model/ViewToolCalls.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"

namespace {

// Bits of the image's layer flags.
constexpr uint16_t kLayerLifted = 0x100;
constexpr uint16_t kLayerPastedBy5059 = 0x200;
constexpr uint16_t kLayerPasted = 0x400;

SelectionZoom Normalised(int16_t numerator, int16_t denominator)
{
    if (numerator == denominator || numerator <= 0 || denominator <= 0)
        return SelectionZoom{};
    return SelectionZoom{numerator, denominator};
}

// The zoom of the active image window, 1/1 without one.
SelectionZoom ActiveWindowZoom()
{
    const ImageWindowRecord* window = GetActiveImageWindow();
    if (window == nullptr)
        return SelectionZoom{};
    return Normalised(window->zoomNumerator, window->zoomDenominator);
}

// Runs `use` on the image's block, locked for the call; `otherwise` without
// a block or when it cannot be locked.
template <class Use>
int WithOutlineBlock(const ImageDescriptorRecord* image, int otherwise, Use use)
{
    SelectionOutlineBlock block = LockSelectionOutline(image);
    if (!block.Valid())
        return otherwise;
    const int result = use(block);
    UnlockSelectionOutline();
    return result;
}

} // namespace

// ---- Block layout ----------------------------------------------------------

uint32_t SelectionOutlineBytesForLimit(uint32_t limitKB)
{
    if (limitKB <= 1024)
        return 64 * 1024;
    if (limitKB <= 2048)
        return 128 * 1024;
    return 256 * 1024;
}

uint32_t GetSelectionOutlineBytes() { return GetSelectionEngineState().outlineBlockBytes; }

int32_t SelectionOutlineBlock::Read32(uint32_t at) const
{
    const uint8_t* p = bytes_ + at;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void SelectionOutlineBlock::Write32(uint32_t at, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    uint8_t* p = bytes_ + at;
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

uint16_t SelectionOutlineBlock::Read16(uint32_t at) const
{
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

void SelectionOutlineBlock::Write16(uint32_t at, uint16_t v)
{
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
}

bool SelectionOutlineBlock::LayOut(uint16_t columns, uint16_t rows)
{
    if (!Valid())
        return false;
    const uint32_t cells = kOutlineHeaderBytes + 2u * rows;
    if (cells > size_)
        return false;
    Write16(20, columns);
    Write16(22, rows);
    Write32(26, static_cast<int32_t>(cells));
    const uint32_t capacity = (size_ - cells) / kOutlineCellBytes;
    Write16(24, static_cast<uint16_t>(std::min<uint32_t>(capacity, 65535)));
    Write16(30, 0);
    std::fill(bytes_ + kOutlineHeaderBytes, bytes_ + cells, uint8_t{0});
    return true;
}

uint16_t SelectionOutlineBlock::RowHead(int row) const
{
    if (!Valid() || row < 0 || row >= Rows() || kOutlineHeaderBytes + 2u * Rows() > size_)
        return 0;
    return Read16(kOutlineHeaderBytes + 2u * static_cast<uint32_t>(row));
}

OutlineCell SelectionOutlineBlock::Cell(uint16_t number) const
{
    OutlineCell cell;
    if (!Valid() || number == 0 || number > CellsUsed())
        return cell;
    const uint32_t at = CellsOffset() + (number - 1u) * kOutlineCellBytes;
    if (at + kOutlineCellBytes > size_)
        return cell;
    cell.edges = bytes_[at];
    cell.start = Read16(at + 1);
    cell.end = Read16(at + 3);
    cell.next = Read16(at + 5);
    return cell;
}

void SelectionOutlineBlock::SetCell(uint16_t number, const OutlineCell& cell)
{
    if (!Valid() || number == 0 || number > CellCapacity())
        return;
    const uint32_t at = CellsOffset() + (number - 1u) * kOutlineCellBytes;
    if (at + kOutlineCellBytes > size_)
        return;
    bytes_[at] = cell.edges;
    Write16(at + 1, cell.start);
    Write16(at + 3, cell.end);
    Write16(at + 5, cell.next);
}

uint16_t SelectionOutlineBlock::AddCell(int row, uint8_t edges, uint16_t start, uint16_t end)
{
    if (!Valid() || row < 0 || row >= Rows())
        return 0;
    const uint16_t used = CellsUsed();
    if (used >= CellCapacity())
        return 0;
    const uint16_t number = static_cast<uint16_t>(used + 1);
    SetCellsUsed(number);
    // Find the cell after which the new run belongs, so that the chain stays
    // in order of start columns. Runs are mostly added left to right, so the
    // walk ends at the chain's tail.
    const uint32_t headAt = kOutlineHeaderBytes + 2u * static_cast<uint32_t>(row);
    uint16_t previous = 0;
    uint16_t next = Read16(headAt);
    while (next != 0 && Cell(next).start <= start) {
        previous = next;
        next = Cell(next).next;
    }
    SetCell(number, OutlineCell{edges, start, end, next});
    if (previous == 0) {
        Write16(headAt, number);
    } else {
        OutlineCell before = Cell(previous);
        before.next = number;
        SetCell(previous, before);
    }
    return number;
}

// ---- Blocks of images --------------------------------------------------------

HGLOBAL AllocateSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return nullptr;
    if (image->outline != nullptr)
        return image->outline;
    SelectionEngineState& state = GetSelectionEngineState();
    if (state.outlineBlockBytes == 0)
        state.outlineBlockBytes = SelectionOutlineBytesForLimit(TmmGetMaximumMemoryKB());
    image->outline = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, state.outlineBlockBytes);
    if (image->outline == nullptr)
        return nullptr;
    if (HasSelectionOutline(image))
        ResetSelectionOutline(image);
    else
        WithOutlineBlock(image, 0, [](SelectionOutlineBlock& block) {
            block.SetVisible(1);
            return 0;
        });
    return image->outline;
}

void FreeSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->outline == nullptr)
        return;
    SelectionEngineState& state = GetSelectionEngineState();
    if (state.lockedOutline == image->outline)
        UnlockSelectionOutline();
    GlobalFree(image->outline);
    image->outline = nullptr;
}

SelectionOutlineBlock LockSelectionOutline(const ImageDescriptorRecord* image)
{
    UnlockSelectionOutline();
    if (image == nullptr || image->outline == nullptr)
        return SelectionOutlineBlock();
    auto* bytes = static_cast<uint8_t*>(GlobalLock(image->outline));
    if (bytes == nullptr)
        return SelectionOutlineBlock();
    GetSelectionEngineState().lockedOutline = image->outline;
    return SelectionOutlineBlock(bytes, static_cast<uint32_t>(GlobalSize(image->outline)));
}

void UnlockSelectionOutline()
{
    SelectionEngineState& state = GetSelectionEngineState();
    if (state.lockedOutline != nullptr)
        GlobalUnlock(state.lockedOutline);
    state.lockedOutline = nullptr;
}

// ---- Activation and resets -----------------------------------------------------

int ResetSelectionOutline(ImageDescriptorRecord* image)
{
    GetSelectionEngineState().currentZoom = ActiveWindowZoom();
    const int locked = WithOutlineBlock(image, 0, [](SelectionOutlineBlock& block) {
        block.SetRectangular(0);
        block.SetBuilt(0);
        block.SetEdgeSnapped(0);
        block.SetBuildFailed(0);
        block.SetVisible(1);
        return 1;
    });
    if (locked != 0)
        ActivateSelectionOutline(image);
    return 1;
}

int MarkSelectionRectangular(ImageDescriptorRecord* image)
{
    const int locked = WithOutlineBlock(image, 0, [](SelectionOutlineBlock& block) {
        block.SetBuilt(1);
        block.SetRectangular(1);
        block.SetEdgeSnapped(0);
        block.SetCellCapacity(0);
        block.SetCellsUsed(0);
        return 1;
    });
    if (locked != 0)
        ActivateSelectionOutline(image);
    return 1;
}

int IsSelectionRectangular(const ImageDescriptorRecord* image)
{
    if (image == nullptr || image->outlineShown == 0)
        return 0;
    return WithOutlineBlock(image, 0, [](SelectionOutlineBlock& block) { return block.Rectangular(); });
}

void ActivateSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return;
    image->outlineShown = 1;
    StartMarchingAntsTimer();
}

ImageDescriptorRecord* DeactivateSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return image;
    StopMarchingAntsTimer();
    image->outlineShown = 0;
    return image;
}

// ---- Queries ---------------------------------------------------------------------

bool HasSelectionOutline(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->outlineShown != 0 && image->outline != nullptr;
}

bool GetSelectionBounds(const ImageDescriptorRecord* image, ShortRect* bounds)
{
    if (!HasSelectionOutline(image) || bounds == nullptr)
        return false;
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    const ImagePlaneDescriptor& plane = image->planes[index];
    *bounds = plane.selection;
    bounds->Offset(plane.origin.x, plane.origin.y);
    return true;
}

int GetBaseSelectionRect(const ImageDescriptorRecord* image, ShortRect* rect)
{
    if (!HasSelectionOutline(image) || IsLiftedFloatImage(image) || rect == nullptr)
        return 0;
    *rect = image->planes[0].selection;
    return 1;
}

int IsLiftedFloatImage(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->currentPlane == 2 && (image->layerFlags & kLayerLifted) != 0 ? 1 : 0;
}

int IsPastedFloatImage(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->currentPlane == 2 &&
                   (image->layerFlags & (kLayerPastedBy5059 | kLayerPasted)) != 0
               ? 1
               : 0;
}

int HasUnliftedSelection(const ImageDescriptorRecord* image)
{
    return HasSelectionOutline(image) && !IsLiftedFloatImage(image) ? 1 : 0;
}

int IsSelectionOutlineBuilt(const ImageDescriptorRecord* image)
{
    return WithOutlineBlock(image, 0, [](SelectionOutlineBlock& block) { return block.Built(); });
}

int ShowSelectionOutline(ImageDescriptorRecord* image, int visible)
{
    return WithOutlineBlock(image, 0, [visible](SelectionOutlineBlock& block) {
        const int before = block.Visible();
        block.SetVisible(visible);
        return before;
    });
}

void EraseSelectionOutline(ImageWindowRecord* window) { GetViewToolCalls().eraseSelectionOutline(window); }

void DrawSelectionOutline(ImageWindowRecord* window) { GetDisplayToolCalls().drawSelectionOutline(window); }

// ---- Zoom ------------------------------------------------------------------------

void SyncSelectionOutlineZoom(ImageDescriptorRecord* image)
{
    const ImageWindowRecord* window = GetActiveImageWindow();
    if (window != nullptr && image != nullptr && window->image == image && HasSelectionOutline(image) &&
        IsSelectionRectangular(image) == 0) {
        SelectionEngineState& state = GetSelectionEngineState();
        const SelectionZoom shown = Normalised(window->zoomNumerator, window->zoomDenominator);
        if (shown.denominator != state.currentZoom.denominator) {
            const bool atOne = state.currentZoom.numerator == 1 && state.currentZoom.denominator == 1;
            const bool shownAtOne = shown.numerator == 1 && shown.denominator == 1;
            if (atOne && !shownAtOne)
                state.currentZoom = shown;
            else
                ResetSelectionOutline(image);
        }
    }
    GetDisplayToolCalls().syncSelectionOutlineZoom(image);
}

void GetSelectionOutlineZoom(int16_t* numerator, int16_t* denominator)
{
    const SelectionZoom& zoom = GetSelectionEngineState().currentZoom;
    if (numerator != nullptr)
        *numerator = zoom.numerator;
    if (denominator != nullptr)
        *denominator = zoom.denominator;
}

void GetSelectionBuildZoom(int16_t* numerator, int16_t* denominator)
{
    const SelectionZoom& zoom = GetSelectionEngineState().buildZoom;
    if (numerator != nullptr)
        *numerator = zoom.numerator;
    if (denominator != nullptr)
        *denominator = zoom.denominator;
}

void SetSelectionBuildZoom(int16_t numerator, int16_t denominator)
{
    GetSelectionEngineState().buildZoom = Normalised(numerator, denominator);
}

// ---- Flags and timer -----------------------------------------------------------------

// The cached flags live beside the floating plane, whose discard reads them.
uint16_t CacheSelectionDisplayFlags()
{
    SetCachedDisplayFlags(static_cast<uint16_t>(GetSelectionDisplayFlags()));
    return GetCachedDisplayFlags();
}

uint16_t GetCachedSelectionDisplayFlags() { return GetCachedDisplayFlags(); }

int IsFloatDragActive() { return GetSelectionEngineState().floatDragActive != 0 ? 1 : 0; }

void SetFloatDragActive(int active) { GetSelectionEngineState().floatDragActive = active != 0 ? 1 : 0; }

void StartMarchingAntsTimer()
{
    SelectionEngineState& state = GetSelectionEngineState();
    if (state.antsUsers == 0)
        StartEngineTimer(kMarchingAntsTimer, kMarchingAntsPeriodMs);
    ++state.antsUsers;
}

void StopMarchingAntsTimer()
{
    SelectionEngineState& state = GetSelectionEngineState();
    --state.antsUsers;
    if (state.antsUsers == 0)
        StopEngineTimer(kMarchingAntsTimer);
}

int32_t GetMarchingAntsUsers() { return GetSelectionEngineState().antsUsers; }

void ResetMarchingAntsUsers() { GetSelectionEngineState().antsUsers = 0; }
