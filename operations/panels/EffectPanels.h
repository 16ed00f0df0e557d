// The effect panels of the edit dialog and the fix-by-example page: one
// OperationPanel subclass per effect, each with its cell values, the
// parameter block it hands its registered operation, and its reactions to
// the host's More, Less, slider, invert and extra controls. The panels live
// by family in the headers below.
#pragma once

#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/FilterPanels.h"
#include "operations/panels/LookupTablePanels.h"
#include "operations/panels/OperationPanel.h"
#include "operations/panels/OrientationPanels.h"
#include "operations/panels/QuickFixPanels.h"
#include "operations/panels/TexturePanels.h"
#include "operations/panels/ValuePanels.h"

struct ImageDescriptorRecord;

// ids whose panels live elsewhere.
OperationPanel* CreateEffectPanel(int effectId, OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                  ImageDescriptorRecord* image, const ShortRect& sample);
