#include "operations/ImageOperation.h"

EffectController* CurrentEffectController = nullptr;
ImageDescriptorRecord* EffectPreviewImage = nullptr;
