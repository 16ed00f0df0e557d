// The masks of the shape rasteriser: 8-bit images of one channel, the size
// of the image a shape is drawn into, kept in the tiled memory so that they
// count against the page budget and spill like any image. A shape on a very
// large image therefore needs no more memory than the budget allows; the
// rasteriser works on small windows of a mask and pieces of it at a time.
#pragma once

#include <cstdint>

class ShapeMaskImage {
public:
    // A mask of the size, every byte `fill`. Made() is false when the tiled
    // memory cannot take it (or is not running).
    ShapeMaskImage(int width, int height, uint8_t fill);
    ~ShapeMaskImage();
    ShapeMaskImage(const ShapeMaskImage&) = delete;
    ShapeMaskImage& operator=(const ShapeMaskImage&) = delete;

    bool Made() const { return handle_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Rectangles (row, column, rows, columns) inside the mask, row after row
    // without padding: 0 or a tiled-memory status.
    int16_t Get(uint8_t* buffer, int row, int column, int rows, int columns) const;
    int16_t Put(const uint8_t* buffer, int row, int column, int rows, int columns);

private:
    int16_t handle_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// A window of at most 64 x 64 pixels of a mask, held in memory while the
// rasteriser draws into it; its bytes go back to the mask when it moves and
// when it is flushed, only when they changed. A failed read leaves the
// window zero, a failed write is ignored (the drawing goes on).
class ShapeMaskWindow {
public:
    static constexpr int kSide = 64;

    explicit ShapeMaskWindow(ShapeMaskImage& mask) : mask_(mask) {}
    ~ShapeMaskWindow() { Flush(); }
    ShapeMaskWindow(const ShapeMaskWindow&) = delete;
    ShapeMaskWindow& operator=(const ShapeMaskWindow&) = delete;

    // Writes the window back and reads the one at (left, top), at most
    // kSide each way.
    void MoveTo(int left, int top, int width, int height);
    // The window of at most kSide x kSide around (x, y): from 32 to its left
    // and above (no further than the mask's edge), cut at the mask's right
    // and bottom.
    void MoveAround(int x, int y);
    bool Contains(int x, int y) const
    {
        return x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_;
    }
    // Bytes of the window; (x, y) must lie inside it.
    void Set(int x, int y, uint8_t value)
    {
        uint8_t& b = bytes_[(y - top_) * width_ + (x - left_)];
        if (b != value) {
            b = value;
            dirty_ = true;
        }
    }
    // Keeps the larger of the byte and `value`.
    void Raise(int x, int y, uint8_t value)
    {
        uint8_t& b = bytes_[(y - top_) * width_ + (x - left_)];
        if (value > b) {
            b = value;
            dirty_ = true;
        }
    }
    // Raises the n x n bytes at (left, top) to the stamp's values (row after
    // row), each cell only where it lies inside the window.
    void RaiseStamp(int left, int top, int n, const uint8_t* stamp)
    {
        if (left >= left_ && top >= top_ && left + n <= left_ + width_ && top + n <= top_ + height_) {
            uint8_t* row = bytes_ + (top - top_) * width_ + (left - left_);
            bool raised = false;
            for (int r = 0; r < n; ++r, row += width_, stamp += n)
                for (int c = 0; c < n; ++c)
                    if (stamp[c] > row[c]) {
                        row[c] = stamp[c];
                        raised = true;
                    }
            dirty_ = dirty_ || raised;
            return;
        }
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const uint8_t m = stamp[r * n + c];
                if (m != 0 && Contains(left + c, top + r))
                    Raise(left + c, top + r, m);
            }
    }
    void Flush();

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    ShapeMaskImage& mask_;
    uint8_t bytes_[kSide * kSide] = {};
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool dirty_ = false;
};
