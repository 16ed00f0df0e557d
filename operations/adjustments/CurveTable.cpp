#include "operations/adjustments/CurveTable.h"

#include "model/CurveSegment.h"

namespace {

uint8_t* g_curveTable = nullptr;

} // namespace

uint8_t* SetCurveTable(uint8_t* table)
{
    g_curveTable = table;
    return table;
}

void SubdivideCurveSegment(uint8_t x0, uint8_t xc, uint8_t yc, uint8_t x1)
{
    FillCurveSegment(g_curveTable, x0, xc, yc, x1);
}
