// Every operation the edit dialog and its operation list can show is known
// by an effect id, 0 to 47. The table gives each its command id (also the
// dialog's help context while its panel is shown), the command ids that map
// back to it, the name string and icon of its row in the operation list, and
// the list modes that offer it.
#pragma once

#include <cstdint>

constexpr int kEffectCount = 48;
// Effects without a row in any list, or without a command.
constexpr int16_t kEffectNoIcon = -1;

// List modes, as bits of EffectTableRow::modes.
constexpr uint8_t kEffectMode0 = 0x1;
constexpr uint8_t kEffectMode1 = 0x2;
constexpr uint8_t kEffectMode2 = 0x4;

struct EffectTableRow {
    int16_t effectId;
    int32_t commandId;       // 0: none
    int32_t fromCommands[2]; // command ids that give this effect; 0 ends
    uint16_t nameString;     // 0: none
    int16_t icon;            // index in the icon strip, kEffectNoIcon for none
    uint8_t modes;
};

// The row of an effect id, null outside 0 .. 47.
const EffectTableRow* FindEffectRow(int32_t effectId);

// The command id of the effect; 0 for effects without one (23, 45 to 47)
// and for ids outside the table.
int32_t EffectIdToCommandId(int32_t effectId);
// The effect id a command id gives; 0 for command ids no row lists (which
// is also effect 0's id: callers that must tell them apart check the
// command first with CommandHasEffect).
int32_t CommandIdToEffectId(int32_t commandId);
bool CommandHasEffect(int32_t commandId);

// The slow operations: their panels look for a user cancel between cells
// and wait for a sample square when the image has no selection.
constexpr bool IsSlowEffect(int32_t effectId) { return effectId == 12 || effectId == 17 || effectId == 18; }
