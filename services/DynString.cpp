/*
 * Implements a byte string that moves between an inline buffer and a heap block as its text
 * changes. Constructors set storedLength_ and capacity_ first, because Allocate picks the buffer
 * from capacity_ alone. InsertString and Substring add their text through InsertChar, which
 * doubles capacity_ when the buffer is full; Delete closes the gap and lets Shrink halve it. Both
 * then call Reallocate to carry the contents over. After a failed allocation buffer_ is null,
 * which is why the methods test it as well as error_.
 */
#include "services/DynString.h"

#include <climits>
#include <cstring>
#include <iostream>
#include <new>

namespace {

// Capacity a constructor gives to a stored length: the next multiple of 16.
int32_t RoundedCapacity(uint32_t storedLength)
{
    // A text of 14 characters stores 16 bytes and gets 16, which fits inline; one of 15 stores 17
    // and gets 32, which needs the heap.
    return static_cast<int32_t>((storedLength + 15u) / 16u * 16u);
}

// Texts whose buffer could not be sized in the signed capacity are refused.
constexpr size_t kLargestText = static_cast<size_t>(INT32_MAX) - 32;

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The one character handed out for every index outside the text.
char sharedZero = 0;

} // namespace

void DynString::InitEmpty()
{
    capacity_ = kInlineSize;
    storedLength_ = 2;
    buffer_ = inline_;
    inline_[0] = 0;
    inline_[1] = 0;
}

DynString::DynString(const char* text)
{
    // Null counts as an empty text.
    size_t length = text ? std::strlen(text) : 0;
    if (length > kLargestText) {
        InitEmpty();
        SetError(1);
        return;
    }
    storedLength_ = static_cast<uint32_t>(length + 2);
    capacity_ = RoundedCapacity(storedLength_);
    if (!Allocate()) {
        // Keeps the length at zero for a string whose buffer_ is now null.
        storedLength_ = 2;
        return;
    }
    buffer_[0] = 0;
    if (length)
        std::memcpy(buffer_ + 1, text, length);
    buffer_[length + 1] = 0;
}

DynString::DynString(const DynString& other)
{
    if (!other.buffer_) {
        InitEmpty();
        return;
    }
    // The capacity is copied too, so the copy keeps the source's spare room. The error flag is not
    // copied.
    storedLength_ = other.storedLength_;
    capacity_ = other.capacity_;
    if (!Allocate()) {
        storedLength_ = 2;
        return;
    }
    std::memcpy(buffer_, other.buffer_, storedLength_);
}

DynString::DynString(int fill, int n)
{
    // A negative count gives an empty string.
    if (n < 0)
        n = 0;
    if (static_cast<size_t>(n) > kLargestText) {
        InitEmpty();
        SetError(1);
        return;
    }
    storedLength_ = static_cast<uint32_t>(n) + 2;
    capacity_ = RoundedCapacity(storedLength_);
    if (!Allocate()) {
        storedLength_ = 2;
        return;
    }
    buffer_[0] = 0;
    std::memset(buffer_ + 1, fill, static_cast<size_t>(n));
    buffer_[n + 1] = 0;
}

DynString::DynString(const unsigned char* counted)
{
    if (!counted) {
        InitEmpty();
        return;
    }
    // The count is one unsigned byte, so at most 255 characters follow and no size check is
    // needed.
    unsigned count = counted[0];
    storedLength_ = count + 2;
    capacity_ = RoundedCapacity(storedLength_);
    if (!Allocate()) {
        storedLength_ = 2;
        return;
    }
    // The length byte is copied along with the text and lands in the reserved byte 0; the source
    // needs no closing zero, as one is added next.
    std::memcpy(buffer_, counted, count + 1);
    buffer_[count + 1] = 0;
}

DynString::~DynString()
{
    ReleaseBuffer();
}

DynString& DynString::operator=(const DynString& other)
{
    // Without this test, ReleaseBuffer would free the block that is about to be copied.
    if (this == &other)
        return *this;
    if (!other.buffer_) {
        // Nothing is copied from a string that has no buffer.
        ReleaseBuffer();
        capacity_ = kInlineSize;
        storedLength_ = 2;
        inline_[0] = 0;
        inline_[1] = 0;
        return *this;
    }
    storedLength_ = other.storedLength_;
    capacity_ = other.capacity_;
    // Must come before Allocate, which overwrites buffer_ without freeing the old block.
    ReleaseBuffer();
    if (!Allocate()) {
        storedLength_ = 2;
        return *this;
    }
    std::memcpy(buffer_, other.buffer_, storedLength_);
    return *this;
}

DynString& DynString::operator+=(const DynString& other)
{
    if (error_)
        return *this;
    *this = *this + other;
    return *this;
}

DynString ConcatDynStrings(const DynString& a, const DynString& b)
{
    int lengthA = a.Length();
    int lengthB = b.Length();
    // Filled with blanks merely to get a buffer of the final size; both texts are then copied over
    // them.
    DynString result(' ', lengthA + lengthB);
    if (!result.Text())
        return result;
    if (lengthA > 0)
        std::memcpy(result.CharAt(0), a.Text(), static_cast<size_t>(lengthA));
    // Skipping an empty part matters: CharAt(lengthA) would then lie outside the text and return
    // the shared zero instead of a place in the buffer.
    if (lengthB > 0)
        std::memcpy(result.CharAt(lengthA), b.Text(), static_cast<size_t>(lengthB));
    return result;
}

DynString operator+(const DynString& a, const DynString& b)
{
    return ConcatDynStrings(a, b);
}

int DynString::IsValid() const
{
    return buffer_ != nullptr && capacity_ >= 0 && static_cast<uint32_t>(capacity_) >= storedLength_;
}

// The pointer allows writing into the text and holds only until an edit moves the buffer.
char* DynString::CharAt(int index)
{
    if (error_ || !buffer_ || index < 0 || index >= Length()) {
        // Reset on each use, since an earlier caller may have written through the pointer.
        sharedZero = 0;
        return &sharedZero;
    }
    return buffer_ + 1 + index;
}

char DynString::GetChar(int index) const
{
    if (error_ || !buffer_ || index < 0 || index >= Length())
        return 0;
    return buffer_[1 + index];
}

void DynString::CopyTo(char* destination, int size) const
{
    if (!destination || error_ || !buffer_ || size <= 0)
        return;
    // A zero byte inside the text ends the copy early. With size 4, "Volume" is cut to "Vol" and
    // its zero.
    size_t length = strnlen(buffer_ + 1, static_cast<size_t>(Length()));
    size_t room = static_cast<size_t>(size) - 1;
    if (length > room)
        length = room;
    std::memcpy(destination, buffer_ + 1, length);
    destination[length] = 0;
}

DynString DynString::Substring(int start, int n) const
{
    DynString result;
    if (error_ || !buffer_ || start < 0 || start >= Length() || n <= 0)
        return result;
    int available = Length() - start;
    // Start 4 and n 5 on "abcdef" leave two characters available, so the result is "ef".
    int count = n < available ? n : available;
    for (int i = 0; i < count; ++i)
        result.InsertChar(i, buffer_[1 + start + i]);
    return result;
}

void DynString::Print() const
{
    std::cout << (buffer_ ? buffer_ + 1 : "") << std::endl;
}

std::ostream& WriteDynString(std::ostream& out, const DynString& string)
{
    if (string.Text())
        out << string.Text();
    return out;
}

// Appends to what the string already holds, so a caller reading line by line must empty it in
// between.
std::istream& ReadDynStringLine(std::istream& in, DynString& string)
{
    bool consumed = false;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof())
            break;
        consumed = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            // Looks ahead so that a carriage return and line feed pair ends one line, not two.
            if (in.peek() == '\n')
                in.get();
            break;
        }
        string.InsertChar(string.Length(), static_cast<char>(c));
    }
    // Like getline: a last line without a line end still counts as read.
    if (consumed && in.fail() && in.eof())
        in.clear(std::ios::eofbit);
    return in;
}

int DynString::CompareText(const char* text, int ignoreCase) const
{
    if (!IsValid())
        return 0;
    if (!text)
        text = "";
    const char* own = buffer_ + 1;
    for (size_t i = 0;; ++i) {
        char a = own[i];
        char b = text[i];
        if (ignoreCase) {
            // Upper-cased and compared as signed bytes: bytes from 0x80 up
            // sort before every ASCII character and before the end.
            signed char ua = static_cast<signed char>(UpperAscii(a));
            signed char ub = static_cast<signed char>(UpperAscii(b));
            if (ua != ub)
                return ua < ub ? -1 : 1;
        } else {
            unsigned char ua = static_cast<unsigned char>(a);
            unsigned char ub = static_cast<unsigned char>(b);
            if (ua != ub)
                return ua < ub ? -1 : 1;
        }
        // Both bytes are equal here, so a zero means both texts ended together.
        if (a == 0)
            return 0;
    }
}

int DynString::Compare(const DynString& other, int ignoreCase) const
{
    return CompareText(other.Text(), ignoreCase);
}

int DynString::CompareRange(const char* text, int start, int end, int ignoreCase) const
{
    if (!IsValid())
        return 0;
    if (!text)
        text = "";
    // Resolved before the count is taken, so an end below zero means the rest of the text; an
    // empty or reversed range then compares as equal.
    if (end < 0)
        end = Length();
    int count = end - start;
    if (count <= 0)
        return 0;
    // A start outside the text compares an empty text.
    const char* own = (start < 0 || start > Length()) ? buffer_ + 1 + Length() : buffer_ + 1 + start;
    if (!ignoreCase)
        return std::strncmp(own, text, static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        signed char a = static_cast<signed char>(UpperAscii(own[i]));
        signed char b = static_cast<signed char>(UpperAscii(text[i]));
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
    return 0;
}

// Searches in linear time with a failure table, so the text index never moves back. For "ABAB" the
// table is -1, 0, 0, 1, 2. In "ABAABAB" the mismatch at index 3 drops j from 3 to 1 and then 0,
// and the match completes at index 6, giving position 6 - 4 + 1 = 3. *position is written only
// when something is found.
int DynString::Find(const DynString& pattern, int* position, int ignoreCase)
{
    if (!buffer_ || !pattern.Text())
        return 0;
    const int m = pattern.Length();
    // An empty pattern is found at position 0, even in an empty text.
    if (m == 0) {
        if (position)
            *position = 0;
        return 1;
    }
    auto* failure = static_cast<int32_t*>(AllocBuffer(static_cast<int32_t>((m + 1) * sizeof(int32_t))));
    if (!failure) {
        SetError(1);
        return 0;
    }
    const char* p = pattern.Text();
    auto same = [ignoreCase](char a, char b) {
        return ignoreCase ? UpperAscii(a) == UpperAscii(b) : a == b;
    };

    // failure[i]: length of the longest proper border of the first i
    // characters of the pattern (-1 for the empty prefix).
    failure[0] = -1;
    int k = -1;
    for (int i = 0; i < m;) {
        // Falls back to shorter borders until one can be extended, or to -1, which the increment
        // below turns into 0.
        while (k >= 0 && !same(p[i], p[k]))
            k = failure[k];
        ++i;
        ++k;
        failure[i] = k;
    }

    const char* t = buffer_ + 1;
    const int n = Length();
    int found = 0;
    int j = 0;
    for (int i = 0; i < n; ++i) {
        while (j >= 0 && !same(t[i], p[j]))
            j = failure[j];
        ++j;
        if (j == m) {
            if (position)
                *position = i - m + 1;
            found = 1;
            // Leaves before j, now equal to m, could be used to read past the pattern.
            break;
        }
    }
    FreeBuffer(failure);
    return found;
}

void DynString::InsertChar(int position, char ch)
{
    // A position equal to Length() is allowed and appends.
    if (error_ || !buffer_ || position < 0 || position > Length())
        return;
    // One more byte is needed, so a full buffer grows first: at 16 stored bytes the capacity
    // becomes 32 and the text leaves the inline buffer.
    if (storedLength_ >= static_cast<uint32_t>(capacity_)) {
        if (capacity_ > INT32_MAX / 2) {
            SetError(1);
            return;
        }
        capacity_ *= 2;
        if (!Reallocate())
            return;
    }
    // Taken after Reallocate, as that may have moved the text.
    char* at = buffer_ + 1 + position;
    // The characters from the position up to the terminator move up by one.
    std::memmove(at + 1, at, static_cast<size_t>(Length() - position) + 1);
    *at = ch;
    ++storedLength_;
}

void DynString::InsertString(int position, const DynString& other)
{
    if (error_ || other.IsEmpty() || !other.Text())
        return;
    // Each insertion changes the text being read: "ab" put before itself would become "aaab"
    // instead of "abab", so a copy serves as source.
    if (&other == this) {
        DynString copy(other);
        InsertString(position, copy);
        return;
    }
    const int count = other.Length();
    for (int i = 0; i < count; ++i)
        InsertChar(position + i, other.GetChar(i));
}

void DynString::Delete(int position, int count)
{
    if (error_ || !buffer_ || position < 0 || position >= Length() || count <= 0)
        return;
    int available = Length() - position;
    if (count > available)
        count = available;
    char* at = buffer_ + 1 + position;
    // Moves the tail with its closing zero. Deleting 2 at position 2 of "abcdef" moves three
    // bytes: "e", "f" and the zero.
    std::memmove(at, at + count, static_cast<size_t>(available - count) + 1);
    storedLength_ -= static_cast<uint32_t>(count);
    Shrink();
}

int DynString::MakeUpper()
{
    if (!error_ && buffer_)
        for (int i = 0; i < Length(); ++i)
            buffer_[1 + i] = UpperAscii(buffer_[1 + i]);
    return Length();
}

int DynString::MakeLower()
{
    if (!error_ && buffer_)
        for (int i = 0; i < Length(); ++i)
            buffer_[1 + i] = LowerAscii(buffer_[1 + i]);
    return Length();
}

// Upper-cases the first character and lower-cases the rest of the whole text, not word by word.
int DynString::Capitalize()
{
    if (!error_ && buffer_)
        for (int i = 0; i < Length(); ++i)
            buffer_[1 + i] = i == 0 ? UpperAscii(buffer_[1]) : LowerAscii(buffer_[1 + i]);
    return Length();
}

void* DynString::AllocBuffer(int32_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    // The nothrow form returns null on failure, which callers turn into the error flag. A derived
    // class that replaces this must replace FreeBuffer to match.
    return ::operator new(static_cast<size_t>(bytes), std::nothrow);
}

void DynString::FreeBuffer(void* block)
{
    ::operator delete(block);
}

// Neither frees nor copies the old buffer; that is left to the caller.
bool DynString::Allocate()
{
    if (capacity_ <= kInlineSize) {
        buffer_ = inline_;
        return true;
    }
    buffer_ = static_cast<char*>(AllocBuffer(capacity_));
    if (!buffer_) {
        SetError(1);
        return false;
    }
    return true;
}

// Leaves capacity_ and storedLength_ alone; the caller must set them to fit what comes next.
void DynString::ReleaseBuffer()
{
    if (buffer_ && buffer_ != inline_)
        FreeBuffer(buffer_);
    buffer_ = inline_;
}

// Expects capacity_ to hold the new size already and to be large enough for storedLength_ bytes.
bool DynString::Reallocate()
{
    char* old = buffer_;
    bool ok = Allocate();
    if (ok && buffer_ != old)
        std::memcpy(buffer_, old, storedLength_); // reserved byte, text, terminator
    if (old && old != inline_)
        FreeBuffer(old);
    if (!ok)
        storedLength_ = 2; // the text is gone with the old buffer
    return ok;
}

void DynString::Shrink()
{
    if (error_ || buffer_ == inline_ || !buffer_)
        return;
    // Halving waits until the contents fit in half the room: 32 bytes with 16 stored shrink to 16
    // and return inline, while 17 stored stay on the heap.
    if (static_cast<uint32_t>(capacity_) >= 2 * storedLength_) {
        capacity_ /= 2;
        Reallocate();
    }
}
