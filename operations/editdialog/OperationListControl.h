// The column of icon buttons down the side of the edit dialog: one row per
// operation of the dialog's mode, a 32 x 32 icon in a raised frame (sunken
// for the operation shown), a scroll bar, and a label that names the shown
// operation or, while the mouse is over the list, the operation under it.
// A press on another row asks the owner to show that operation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

class EditDialog;

// Records of the operation table: effects 0 to 17, 19, 18, 20 to 43.
constexpr int kOperationTableRecords = 44;
constexpr int kOperationNameLength = 64;
constexpr int kOperationIconSize = 32;
constexpr int kOperationIconStrip = 1134;

// The effect ids of a mode's rows (modes 0 and 3 share mode 0's rows; mode
// 4 has its own; mode 1 and any other value take mode 1's rows).
std::vector<int32_t> OperationListRows(int mode);

class OperationListControl {
public:
    OperationListControl(EditDialog* owner, WindowRef dialog, int16_t listItem, int16_t scrollItem,
                         int16_t labelItem, int mode, int32_t effectId);
    ~OperationListControl();
    OperationListControl(const OperationListControl&) = delete;
    OperationListControl& operator=(const OperationListControl&) = delete;

    void DrawRows();
    void DrawRow(int row, bool selected);
    ShortRect RowRect(int row) const;
    void DrawIcon(int32_t effectId, int x, int y);
    void SetLabel(int32_t effectId);
    void OnListPress(ShortPoint point);
    void OnMouseMove(ShortPoint point);
    void OnScroll();
    // The row (of all rows) whose rectangle holds the point, -1 for none.
    int RowAt(ShortPoint point) const;

    // Rows that fit in the list item; one value shared by every list.
    static int16_t VisibleRows();
    // The engine's instance for this group of modules, set once at start.
    static void SetEngineModuleInstance(HINSTANCE instance);
    // The name of an effect's table record, "" for none.
    static const char* EffectName(int32_t effectId);

    EditDialog* owner;
    WindowRef dialog;
    int16_t listItem;
    int16_t scrollItem;
    int16_t labelItem;
    int16_t entryCount = 0;
    int16_t selectedRow = 0;
    int16_t topRow = 0;
    std::vector<int32_t> entries;
    int16_t hoverRow = -1;
    int32_t hovering = 0;
    int16_t rowWidth = kOperationIconSize;
    int16_t rowHeight = kOperationIconSize;
    int16_t rowGap = 9;
    ShortRect listRect{};
};
