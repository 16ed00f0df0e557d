// The framework's text string: UTF-8 bytes with the operations application
// code uses (pieces, search, case, formatting, loading from resources).
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdarg>
#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : s_(text != nullptr ? text : "") {}
    CString(const char* text, int length) : s_(text != nullptr ? std::string(text, static_cast<size_t>(length)) : "") {}
    CString(const std::string& text) : s_(text) {}
    CString(char ch, int repeat = 1) : s_(static_cast<size_t>(repeat > 0 ? repeat : 0), ch) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    BOOL IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
    void SetAt(int i, char ch) { s_.at(static_cast<size_t>(i)) = ch; }
    char operator[](int i) const { return GetAt(i); }
    operator const char*() const { return s_.c_str(); }
    const char* c_str() const { return s_.c_str(); }
    const std::string& str() const { return s_; }

    CString& operator=(const char* text) { s_ = text != nullptr ? text : ""; return *this; }
    CString& operator+=(const char* text) { if (text != nullptr) s_ += text; return *this; }
    CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
    CString& operator+=(char ch) { s_ += ch; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
    friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

    int Compare(const char* o) const;
    // Compares without regard to ASCII case.
    int CompareNoCase(const char* o) const;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Positions are byte offsets; -1 when not found.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* set) const;

    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void Trim() { TrimRight(); TrimLeft(); }
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    // Loads string `id` of the application's resource module; FALSE (and
    // empty) when there is none.
    BOOL LoadString(UINT id);

    // Direct access to the bytes: GetBuffer gives room for at least
    // `minLength` characters; ReleaseBuffer takes the length (-1: up to the
    // first zero).
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    char* GetBufferSetLength(int length);

private:
    std::string s_;
};

// Replaces "%1" (and "%2") in the string resource `id` by the given texts.
void AfxFormatString1(CString& out, UINT id, const char* text1);
void AfxFormatString2(CString& out, UINT id, const char* text1, const char* text2);
