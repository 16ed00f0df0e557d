// Image lists: equally sized images kept as device bitmaps, each with a
// monochrome mask when the list is masked (mask bit 1: transparent). Masked
// images are stored black where they are transparent, so that drawing is an
// AND with the mask followed by an OR with the image.
#include "platform/win/CommonControls.h"

#include "platform/win/Resources.h"
#include "platform/win/ResourceTemplates.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// Keeps sets of equally sized images and draws them with optional transparency. A list handle is a
// heap pointer that ImageList_Create enters in a registry and ImageList_Destroy takes out;
// functions given a handle look it up there before reading through it. Both ways of adding images
// end in AddStrip, which cuts a wide bitmap into 32-bit images, builds the masks and blacks out
// the transparent pixels. ImageList_Draw relies on that blacking when it combines mask and image.
// ImageList_LoadBitmap runs the whole path, from a bitmap resource to a filled list.
struct IMAGELIST__ {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    // With CLR_NONE masked images are drawn transparently even without ILD_TRANSPARENT; another
    // colour is filled in behind them first.
    COLORREF bk = CLR_NONE;
    struct Image {
        HBITMAP color = nullptr;
        // Null in a list made without ILC_MASK; such an image is drawn as a full rectangle.
        HBITMAP mask = nullptr;
    };
    std::vector<Image> images;
};

namespace {

// Raster operation "destination AND NOT source".
constexpr DWORD kDstAndNotSrc = 0x00220326;
// Sizes beyond this are refused rather than allocated.
constexpr int kMaxSide = 4096;

std::set<HIMAGELIST>& Lists()
{
    static std::set<HIMAGELIST> lists;
    return lists;
}

// Looks the pointer up by value without reading through it, so a handle that was already destroyed
// can still be tested.
bool Valid(HIMAGELIST list) { return list != nullptr && Lists().count(list) != 0; }

// Reads the flags unchecked, so the handle must have passed Valid first.
bool Masked(HIMAGELIST list) { return (list->flags & ILC_MASK) != 0; }

// A memory DC with a bitmap selected, undone on leaving the scope.
class BitmapDc {
public:
    explicit BitmapDc(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr))
    {
        if (dc_ != nullptr)
            old_ = SelectObject(dc_, bitmap);
    }
    // The former bitmap goes back in before the DC is deleted, which leaves the caller's bitmap
    // free to be selected elsewhere or deleted.
    ~BitmapDc()
    {
        if (dc_ != nullptr) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
    }
    // A copy would restore and delete the same DC a second time.
    BitmapDc(const BitmapDc&) = delete;
    BitmapDc& operator=(const BitmapDc&) = delete;
    HDC get() const { return dc_; }
    bool ok() const { return dc_ != nullptr && old_ != nullptr; }

private:
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

void FreeImage(IMAGELIST__::Image& image)
{
    if (image.color != nullptr)
        DeleteObject(image.color);
    if (image.mask != nullptr)
        DeleteObject(image.mask);
    // With the handles back to null, a second call on the same image deletes nothing.
    image = {};
}

// Cuts the strip `source` into images; `maskSource` is a monochrome strip of
// the same layout, or null with `maskColor` naming the transparent colour
// (CLR_NONE: no mask at all).
int AddStrip(HIMAGELIST list, HBITMAP source, HBITMAP maskSource, COLORREF maskColor)
{
    if (!Valid(list) || source == nullptr)
        return -1;
    BITMAP bm{};
    // The strip must hold at least one whole image, which also keeps the count below from being 0.
    if (GetObject(source, sizeof bm, &bm) == 0 || bm.bmWidth < list->cx || bm.bmHeight <= 0)
        return -1;
    // Only whole images count: a strip 100 pixels wide with cx 16 gives 6 images, and the last 4
    // columns are dropped.
    int count = bm.bmWidth / list->cx;
    BitmapDc src(source);
    if (!src.ok())
        return -1;
    std::unique_ptr<BitmapDc> maskSrc;
    if (maskSource != nullptr && Masked(list)) {
        maskSrc = std::make_unique<BitmapDc>(maskSource);
        if (!maskSrc->ok())
            return -1;
    }
    // A masked list given neither a mask strip nor a colour still gets a mask for the image, but
    // an all-black one, so the image draws opaque.
    bool wantMask = Masked(list) && (maskSrc != nullptr || maskColor != CLR_NONE);
    int first = static_cast<int>(list->images.size());
    // A strip shorter than the list's images fills only their top rows; a taller one is cut off at
    // cy.
    int rows = std::min(list->cy, static_cast<int>(bm.bmHeight));
    for (int i = 0; i < count; ++i) {
        IMAGELIST__::Image image;
        image.color = CreateBitmap(list->cx, list->cy, 1, 32, nullptr);
        if (image.color == nullptr)
            return -1;
        BitmapDc color(image.color);
        // The bitmap was created without initial bits. Clearing it leaves the rows below a short
        // strip black, as stored transparent pixels have to be.
        PatBlt(color.get(), 0, 0, list->cx, list->cy, BLACKNESS);
        BitBlt(color.get(), 0, 0, list->cx, rows, src.get(), i * list->cx, 0, SRCCOPY);
        if (Masked(list)) {
            image.mask = CreateBitmap(list->cx, list->cy, 1, 1, nullptr);
            if (image.mask == nullptr) {
                FreeImage(image);
                return -1;
            }
            BitmapDc mask(image.mask);
            // Rows the source does not cover are transparent.
            PatBlt(mask.get(), 0, 0, list->cx, list->cy, wantMask ? WHITENESS : BLACKNESS);
            if (maskSrc != nullptr) {
                BitBlt(mask.get(), 0, 0, list->cx, rows, maskSrc->get(), i * list->cx, 0, SRCCOPY);
            } else if (maskColor != CLR_NONE) {
                // Pixels of the source DC's background colour turn white.
                COLORREF oldBk = SetBkColor(src.get(), maskColor);
                // With RGB(255, 0, 255) as mask colour, a pixel of exactly that colour gives mask
                // bit 1 and other pixels give 0.
                BitBlt(mask.get(), 0, 0, list->cx, rows, src.get(), i * list->cx, 0, SRCCOPY);
                SetBkColor(src.get(), oldBk);
            }
            if (wantMask) {
                // Transparent pixels of the stored image become black.
                COLORREF oldText = SetTextColor(color.get(), RGB(0, 0, 0));
                COLORREF oldBk = SetBkColor(color.get(), RGB(255, 255, 255));
                // The mask is expanded to black and white and each colour pixel becomes colour AND
                // NOT mask: under white it turns 0, under black it keeps its value.
                BitBlt(color.get(), 0, 0, list->cx, list->cy, mask.get(), 0, 0, kDstAndNotSrc);
                SetTextColor(color.get(), oldText);
                SetBkColor(color.get(), oldBk);
            }
        }
        // From here the list owns both handles; ImageList_Remove and ImageList_Destroy release
        // them through FreeImage.
        list->images.push_back(image);
    }
    // The index of the first new image; the others follow it. Adding 3 images to a list of 5
    // answers 5 and fills 5 to 7.
    return count > 0 ? first : -1;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
{
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide)
        return nullptr;
    auto* list = new IMAGELIST__();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    // Only a hint that reserves room: the new list is empty, and a value outside 1 to 1023 is
    // ignored.
    if (initial > 0 && initial < 1024)
        list->images.reserve(static_cast<size_t>(initial));
    (void)grow;  // storage grows as needed
    Lists().insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    if (!Valid(list))
        return FALSE;
    for (auto& image : list->images)
        FreeImage(image);
    Lists().erase(list);
    delete list;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return Valid(list) ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    if (!Valid(list) || cx == nullptr || cy == nullptr)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    return AddStrip(list, image, mask, CLR_NONE);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor)
{
    return AddStrip(list, image, nullptr, maskColor == CLR_DEFAULT ? CLR_NONE : maskColor);
}

// Index -1 empties the list but keeps it usable. Removing a single image moves the later ones
// down: after removing 2, the former image 3 is image 2.
BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    if (!Valid(list))
        return FALSE;
    if (index == -1) {
        for (auto& image : list->images)
            FreeImage(image);
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    FreeImage(list->images[static_cast<size_t>(index)]);
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

// Answers the former colour so that the caller can put it back. CLR_NONE comes back both for an
// invalid handle and for a list that had no colour.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color)
{
    if (!Valid(list))
        return CLR_NONE;
    COLORREF old = list->bk;
    list->bk = color;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) { return Valid(list) ? list->bk : CLR_NONE; }

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style)
{
    if (!Valid(list) || dc == nullptr || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    const IMAGELIST__::Image& image = list->images[static_cast<size_t>(index)];
    int cx = list->cx;
    int cy = list->cy;
    // Monochrome sources paint 0 bits in the text colour, 1 bits in the background colour.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    BOOL done = TRUE;
    // ILD_MASK goes before the other styles and draws the mask alone. An image without a mask
    // gives solid black, the picture of a mask that is opaque throughout.
    if (style & ILD_MASK) {
        if (image.mask != nullptr) {
            BitmapDc mask(image.mask);
            done = BitBlt(dc, x, y, cx, cy, mask.get(), 0, 0, SRCCOPY);
        } else {
            done = PatBlt(dc, x, y, cx, cy, BLACKNESS);
        }
    } else if (image.mask == nullptr) {
        BitmapDc color(image.color);
        done = BitBlt(dc, x, y, cx, cy, color.get(), 0, 0, SRCCOPY);
    } else {
        bool transparent = (style & ILD_TRANSPARENT) || list->bk == CLR_NONE;
        // Filling first makes the pixels that the mask leaves alone show the list's colour instead
        // of what the DC held.
        if (!transparent) {
            HBRUSH bk = CreateSolidBrush(list->bk);
            RECT r{x, y, x + cx, y + cy};
            FillRect(dc, &r, bk);
            DeleteObject(bk);
        }
        BitmapDc mask(image.mask);
        BitmapDc color(image.color);
        // Opaque pixel: destination AND black is 0, and OR with the image gives the image.
        // Transparent pixel: destination AND white is unchanged, and OR with the stored black
        // leaves it so. If the first step fails, the second is skipped.
        done = BitBlt(dc, x, y, cx, cy, mask.get(), 0, 0, SRCAND) &&
               BitBlt(dc, x, y, cx, cy, color.get(), 0, 0, SRCPAINT);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    return done;
}

HIMAGELIST ImageList_LoadBitmap(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF maskColor)
{
    vl::platform::DibView dib;
    if (cx <= 0 || !vl::platform::ReadBitmapResource(instance, name, &dib))
        return nullptr;
    int width = dib.header.biWidth;
    // A negative biHeight marks rows stored top down. Only the size is needed here; the copied
    // header still tells StretchDIBits the direction.
    int height = std::abs(dib.header.biHeight);
    if (width <= 0 || height <= 0 || width > 65536 || height > kMaxSide || width < cx)
        return nullptr;
    // The resource drawn into a 32-bit bitmap through a full-length header.
    std::vector<BYTE> head(sizeof(BITMAPINFOHEADER) + (dib.colors.size() + 3) * sizeof(RGBQUAD));
    // Built in the order BITMAPINFO asks for: the header, then either the colour masks or the
    // colour table. The 3 extra entries in the buffer leave room for the masks when there is no
    // table.
    std::memcpy(head.data(), &dib.header, sizeof dib.header);
    if (dib.header.biCompression == BI_BITFIELDS)
        std::memcpy(head.data() + sizeof dib.header, dib.masks, sizeof dib.masks);
    else if (!dib.colors.empty())
        std::memcpy(head.data() + sizeof dib.header, dib.colors.data(), dib.colors.size() * sizeof(RGBQUAD));
    HBITMAP strip = CreateBitmap(width, height, 1, 32, nullptr);
    if (strip == nullptr)
        return nullptr;
    {
        // The inner scope ends this selection before the strip is cut, because AddStrip selects
        // the same bitmap into its own DC and a bitmap can be in only one DC at a time.
        BitmapDc dc(strip);
        StretchDIBits(dc.get(), 0, 0, width, height, 0, 0, width, height, dib.bits,
                      reinterpret_cast<const BITMAPINFO*>(head.data()), DIB_RGB_COLORS, SRCCOPY);
    }
    UINT flags = ILC_COLOR32 | (maskColor != CLR_NONE ? ILC_MASK : 0);
    HIMAGELIST list = ImageList_Create(cx, height, flags, width / cx, grow);
    int first = list != nullptr ? (maskColor != CLR_NONE ? ImageList_AddMasked(list, strip, maskColor)
                                                         : ImageList_Add(list, strip, nullptr))
                                : -1;
    // The list holds copies of the pixels, so the strip goes whether adding worked or not.
    DeleteObject(strip);
    // A failed cut takes the whole list with it, including images already added, and the caller
    // gets null.
    if (first < 0 && list != nullptr) {
        ImageList_Destroy(list);
        return nullptr;
    }
    return list;
}
