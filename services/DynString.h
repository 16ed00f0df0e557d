// The engine's own dynamic string. Short texts live in a 16-byte buffer inside
// the object, longer ones in a heap block whose capacity doubles as the text
// grows and halves as it shrinks. A failed allocation never throws: it sets an
// error flag, and from then on the string refuses every edit.
//
// Buffer layout: byte 0 is reserved (a length-prefixed source keeps its length
// byte there), the text starts at byte 1 and is followed by a zero byte. The
// stored length counts all of these bytes, so it is the text length + 2.
#pragma once

#include <cstdint>
#include <iosfwd>

class DynString {
public:
    DynString(const char* text = nullptr);
    DynString(const DynString& other);
    // n copies of the fill character.
    DynString(int fill, int n);
    // A length-prefixed string: a length byte c followed by c characters.
    explicit DynString(const unsigned char* counted);

    // Virtual operations, in the order derived strings see them.
    virtual ~DynString();
    virtual void Delete(int position, int count);
    virtual void InsertString(int position, const DynString& other);
    virtual void InsertChar(int position, char ch);
    virtual void Print() const;
    virtual int IsValid() const;
    virtual void Shrink();
    virtual void* AllocBuffer(int32_t bytes);
    virtual void FreeBuffer(void* block);

    DynString& operator=(const DynString& other);
    DynString& operator+=(const DynString& other);

    // Reading.
    const char* Text() const { return buffer_ ? buffer_ + 1 : nullptr; }
    int Length() const { return buffer_ ? static_cast<int>(storedLength_) - 2 : 0; }
    int IsEmpty() const { return storedLength_ <= 2; }
    char* CharAt(int index);
    char GetChar(int index) const;
    // Copies the text into `destination` of `size` bytes; a text that does
    // not fit is cut so that the copy always ends with a zero byte.
    void CopyTo(char* destination, int size) const;
    DynString Substring(int start, int n) const;

    // Comparison and search. Case folding maps only a-z and A-Z.
    int CompareText(const char* text, int ignoreCase) const;
    int Compare(const DynString& other, int ignoreCase) const;
    // Compares the own text from `start` for end - start characters (end < 0:
    // to the end of the text) with `text`.
    int CompareRange(const char* text, int start, int end, int ignoreCase) const;
    // First occurrence of the pattern's text; 1 and its index, else 0.
    int Find(const DynString& pattern, int* position, int ignoreCase);

    // Editing; each returns Length().
    int MakeUpper();
    int MakeLower();
    int Capitalize();

    void SetError(int value) { error_ = value; }
    int GetError() const { return error_; }

    // Buffer facts, for callers that size their own work.
    int32_t Capacity() const { return capacity_; }
    uint32_t StoredLength() const { return storedLength_; }
    bool UsesInlineBuffer() const { return buffer_ == inline_; }
    unsigned char ReservedByte() const { return buffer_ ? static_cast<unsigned char>(buffer_[0]) : 0; }

protected:
    bool Allocate();
    void ReleaseBuffer();
    bool Reallocate();

private:
    static constexpr int32_t kInlineSize = 16;

    void InitEmpty();

    int32_t capacity_ = kInlineSize;
    uint32_t storedLength_ = 2;
    char* buffer_ = nullptr;
    char inline_[kInlineSize] = {};
    int error_ = 0;
};

DynString ConcatDynStrings(const DynString& a, const DynString& b);
DynString operator+(const DynString& a, const DynString& b);

// Writes the text.
std::ostream& WriteDynString(std::ostream& out, const DynString& string);
// Appends characters up to a line feed, a carriage return (a following line
// feed is consumed too) or the end of input; the line end is not stored.
std::istream& ReadDynStringLine(std::istream& in, DynString& string);
