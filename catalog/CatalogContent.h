// The catalog content of both contact-sheet documents: a catalog-backed
// content whose entry texts hold three fields. The 256-character text of a
// catalog entry is laid out as
//
//   0 .. 31    first line: its text, a line feed, blanks up to character 31
//   32 .. 63   second line, the same way
//   64 ..      the note: at most 191 characters, nothing added
#pragma once

#include "catalog/CatalogContentBase.h"

constexpr int kEntryFirstLineOffset = 0;
constexpr int kEntrySecondLineOffset = 32;
constexpr int kEntryLineLength = 32;
constexpr int kEntryNoteOffset = 64;
constexpr int kEntryNoteLength = 192;

class CatalogContent : public CatalogContentBase {
public:
    virtual void GetNameCopy(DynString& out) { out = GetName(); }
    virtual CatalogFile* GetCatalogFileOf() { return GetCatalogFile(); }

    // The properties dialog of an entry (397 photo pages, 381 images, 398
    // others): OK stores its three texts. 1 after OK.
    int EditItemProperties(int index) override { return EditCatalogItemProperties(index); }
    virtual int EditCatalogItemProperties(int index);
    // The collection's description and sound annotation (dialog 380).
    void ShowContentInfo() override { EditCollectionProperties(); }
    virtual void EditCollectionProperties();

    void GetFirstLine(int index, DynString& out) { GetTextField(index, kEntryFirstLineOffset, kEntryLineLength, out, true); }
    void SetFirstLine(int index, const DynString& text) { SetTextField(index, kEntryFirstLineOffset, kEntryLineLength, text, true); }
    void GetSecondLine(int index, DynString& out) { GetTextField(index, kEntrySecondLineOffset, kEntryLineLength, out, true); }
    void SetSecondLine(int index, const DynString& text) { SetTextField(index, kEntrySecondLineOffset, kEntryLineLength, text, true); }
    void GetNote(int index, DynString& out) { GetTextField(index, kEntryNoteOffset, kEntryNoteLength, out, false); }
    void SetNote(int index, const DynString& text) { SetTextField(index, kEntryNoteOffset, kEntryNoteLength, text, false); }

    // At most length - 1 characters of the entry text from the offset,
    // ending early at the end of the text and, for the lines, at a line feed.
    void GetTextField(int index, int offset, int length, DynString& out, bool stopAtLineFeed);
    // Puts at most length - 1 characters of the text at the offset; a line
    // is ended by a line feed and blanks up to offset + length. 1 when the
    // entry text was stored.
    int SetTextField(int index, int offset, int length, const DynString& text, bool pad);
};
