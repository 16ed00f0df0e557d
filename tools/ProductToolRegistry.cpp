#include "tools/ProductToolRegistry.h"

#include <new>

#include "tools/BrushTools.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ShapeTools.h"
#include "tools/ViewDispatchTool.h"

namespace {

// The tools after the seven brush tools, in list order: id and the engine
// code each selects. The shape, selection and fill tools are made by their
// own makers.
struct PlannedTool {
    int32_t id;
    int16_t code;
};
constexpr PlannedTool kPlaceholderTools[] = {
    {0x2001, 2},  {0x2004, 15}, {0x2002, 14}, {0x2003, 3},  {0x2005, 13}, {0x1200, -1}, {0x1220, -1},
    {0x1240, -1}, {0x1230, -1}, {0x1270, -1}, {0x3000, 5},  {0x3001, 5},
};

template <typename Tool, typename... Args>
void AddMade(ToolRegistry& registry, Args... args)
{
    // A tool that cannot be made for lack of memory is left out.
    if (Tool* tool = new (std::nothrow) Tool(args...))
        registry.AddTool(tool);
}

} // namespace

int ProductToolRegistry::PopulateToolRegistry()
{
    AddMade<PaintBrushTool>(*this);
    AddMade<SmudgeTool>(*this);
    AddMade<CloneBrushTool>(*this);
    AddMade<RedEyeTool>(*this);
    AddMade<DustTool>(*this);
    AddMade<EyedropperTool>(*this);
    AddMade<AirbrushTool>(*this);
    for (const PlannedTool& planned : kPlaceholderTools) {
        if (EditingTool* shape = MakeShapeTool(planned.id))
            AddTool(shape);
        else if (EditingTool* tool = MakeSelectionOrFillTool(planned.id))
            AddTool(tool);
        else
            AddMade<PlaceholderTool>(*this, planned.id, planned.code);
    }
    AddMade<ZoomTool>(*this);
    AddMade<ScrollTool>(*this);
    AddMade<CropTool>(*this);
    AddMade<FreeResizeTool>(*this);
    AddMade<FreeRotateTool>(*this);
    AddMade<TextObjectTool>(*this);
    return 1;
}
