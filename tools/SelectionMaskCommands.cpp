/*
 * Fills the first plane's mask with 255 or 0 and then sets its selection rectangle to the full
 * plane or to an empty one; any other command returns 0 with nothing changed.
 */
#include "tools/SelectionMaskCommands.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"

int16_t ApplySelectionMaskCommand(ImageDescriptorRecord* image, int, int command)
{
    if (image == nullptr || (command != kSelectAllCommand && command != kSelectNoneCommand))
        return 0;
    ImagePlaneDescriptor& plane = image->planes[0];
    const bool all = command == kSelectAllCommand;
    int16_t status = TmmSelectImage(MaskPlaneHandle(&plane));
    if (status >= 0)
        status = TmmFillPlaneRectForDepth(all ? 255 : 0, 0, 0, plane.height, plane.width);
    // On failure the selection rectangle keeps its old value.
    if (status < 0)
        return status;
    plane.selection = all ? ShortRect(0, 0, plane.width, plane.height) : ShortRect();
    return 0;
}
