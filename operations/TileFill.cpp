/*
 * An empty command handler: it reads no state and changes nothing.
 */
#include "operations/TileFill.h"

void TileFillCommand() {}
