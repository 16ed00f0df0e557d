// Tile fill: fills the selection of the active image with a tile picture
// from the tiles folder (tiles of at most 96 x 96 pixels), with progress.
#pragma once

// Command 33124. The tile pictures and their chooser belong to the image
// operations, which offer none yet: the command leaves the image as it is.
void TileFillCommand();
