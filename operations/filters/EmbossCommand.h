// Emboss: turns the image into a relief on a flat grey. Every output value
// is the difference of two pixels on opposite sides of a small square
// window, scaled by a gain and lifted by a level, so edges across the
// chosen direction come out raised or sunk. Run from its menu command it
// asks for size, gain, level and angle first (dialog 245); the edit dialog
// and the effect panels hand it a parameter record instead.
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"
#include "operations/filters/EmbossKernel.h"

constexpr int16_t kEmbossDialog = 245;
constexpr int16_t kEmbossSizeItem = 8194;
constexpr int16_t kEmbossGainItem = 8195;
constexpr int16_t kEmbossLevelItem = 8196;
constexpr int16_t kEmbossAngleItem = 8197;
constexpr int16_t kEmbossTextItem = 8206;

class EmbossCommand : public KernelFilterOperation {
public:
    EmbossCommand();

    // A record (EmbossParameters) is taken when it is valid: size 3, 5 or
    // 7 and both points inside the window; then no dialog is wanted. A
    // record that is not valid is refused and the previous one stays. A
    // null pointer asks for the options dialog at the next run.
    void SetParameters(const void* block) override;
    // Dialog 245 with the remembered size, gain, level and angle: 0 after
    // OK (the new record is taken), 1 after Cancel (the record stays).
    int16_t OptionsDialog() override;
    int16_t ApplyToBand(uint8_t* output, const ShortRect& band, const uint8_t* padded) override;

    const EmbossParameters& Parameters() const { return parameters_; }

private:
    EmbossParameters parameters_;
};

// What the options dialog remembers for as long as the program runs, and
// the record it computed last.
struct EmbossDialogValues {
    int size = 3;
    int gain = 100;
    int level = 50;
    int angle = 135;
    EmbossParameters record;
};
EmbossDialogValues& RememberedEmbossValues();
