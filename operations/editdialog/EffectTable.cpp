/*
 * Translates between effect ids and command ids through one constant table. An effect id indexes
 * the table directly, while a command id is searched for row by row and the first match wins. The
 * two directions are not mirror images: some rows share a command id or answer to a different one,
 * so a round trip can end at another effect or at none.
 */
#include "operations/editdialog/EffectTable.h"

namespace {

constexpr uint8_t M0 = kEffectMode0, M1 = kEffectMode1, M2 = kEffectMode2;

// Rows must stand in id order without gaps, because FindEffectRow uses the id as the index.
// Effects 11 and 35 both yield command 33188, yet 33188 gives no effect and 33353 gives 35.
// Likewise 33199 gives effect 0, and 33354 gives 44.
constexpr EffectTableRow kEffects[kEffectCount] = {
    {0, 33199, {33199, 0}, 20033, 0, M0},
    {1, 33202, {33202, 0}, 20034, 1, M0},
    {2, 33203, {33203, 0}, 20035, 2, M0},
    {3, 33223, {33223, 0}, 20036, 3, M0},
    {4, 33182, {33182, 0}, 20037, 4, M0 | M2},
    {5, 33178, {33178, 0}, 20038, 5, M0},
    {6, 32818, {32818, 33226}, 20039, 6, M0},
    {7, 33224, {33224, 0}, 20040, 7, M0 | M2},
    {8, 33191, {33191, 0}, 20041, 8, M0 | M2},
    {9, 33204, {33204, 0}, 20042, 9, M0 | M2},
    {10, 32813, {32813, 0}, 20043, 10, M2},
    {11, 33188, {0, 0}, 20044, 11, M2},
    {12, 32865, {32865, 0}, 20045, 12, M1},
    {13, 33196, {33196, 0}, 20046, 13, M0 | M2},
    {14, 33190, {33190, 0}, 20047, 14, M0 | M2},
    {15, 32848, {32848, 0}, 20048, kEffectNoIcon, 0},
    {16, 32847, {32847, 0}, 20049, kEffectNoIcon, 0},
    {17, 32834, {32834, 0}, 20050, 15, M1},
    {18, 32835, {32835, 0}, 20051, 26, M1},
    {19, 32837, {32837, 0}, 20052, 20, M1},
    {20, 32838, {32838, 0}, 20053, 21, M1},
    {21, 32839, {32839, 0}, 20054, 19, M1},
    {22, 32836, {32836, 0}, 20055, kEffectNoIcon, 0},
    {23, 0, {0, 0}, 20056, 18, 0},
    {24, 32846, {32846, 0}, 20057, 1, M2},
    {25, 33201, {33201, 0}, 20078, 39, M0},
    {26, 33225, {33225, 0}, 20079, 40, M0},
    {27, 33197, {33197, 0}, 20083, 22, M0},
    {28, 33176, {33176, 0}, 20084, 23, M0},
    {29, 33180, {33180, 0}, 20085, 24, M0},
    {30, 33181, {33181, 0}, 20086, 25, M0},
    {31, 33183, {33183, 0}, 20051, 26, M0},
    {32, 33184, {33184, 0}, 20082, 27, M0},
    {33, 33186, {33186, 0}, 20088, 28, M0},
    {34, 33187, {33187, 0}, 20089, 29, M0},
    {35, 33188, {33353, 0}, 20091, 30, M0},
    {36, 33189, {33189, 0}, 20092, 31, M0},
    {37, 33192, {33192, 0}, 20093, 32, M0},
    {38, 33193, {33193, 0}, 20090, 33, M0},
    {39, 33194, {33194, 0}, 20096, 34, M0},
    {40, 33195, {33195, 0}, 20094, 35, M0},
    {41, 33200, {33200, 0}, 20095, 36, M0},
    {42, 33198, {33198, 0}, 20103, 38, M0},
    {43, 33179, {33179, 0}, 20081, 37, M0},
    {44, 33199, {33354, 0}, 0, kEffectNoIcon, 0},
    // The texture panels of the control panel only.
    {45, 0, {0, 0}, 0, kEffectNoIcon, 0},
    {46, 0, {0, 0}, 0, kEffectNoIcon, 0},
    {47, 0, {0, 0}, 0, kEffectNoIcon, 0},
};

const EffectTableRow* RowForCommand(int32_t commandId)
{
    // Unused fromCommands slots hold 0, so without this test command 0 would match the second slot
    // of row 0.
    if (commandId == 0)
        return nullptr;
    for (const EffectTableRow& row : kEffects)
        if (row.fromCommands[0] == commandId || row.fromCommands[1] == commandId)
            return &row;
    return nullptr;
}

} // namespace

const EffectTableRow* FindEffectRow(int32_t effectId)
{
    return effectId >= 0 && effectId < kEffectCount ? &kEffects[effectId] : nullptr;
}

int32_t EffectIdToCommandId(int32_t effectId)
{
    const EffectTableRow* row = FindEffectRow(effectId);
    return row != nullptr ? row->commandId : 0;
}

// Commands 32818 and 33226 both give effect 6. An unlisted command gives 0, the same answer as
// 33199.
int32_t CommandIdToEffectId(int32_t commandId)
{
    const EffectTableRow* row = RowForCommand(commandId);
    return row != nullptr ? row->effectId : 0;
}

bool CommandHasEffect(int32_t commandId) { return RowForCommand(commandId) != nullptr; }
