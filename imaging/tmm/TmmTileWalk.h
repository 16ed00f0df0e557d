// The walk over the tiles that a rectangle touches, shared by the rectangle
// calls: bands of tile rows top to bottom, pieces of tiles left to right.
#pragma once

#include <cstdint>

#include "imaging/tmm/TmmTypes.h"

struct TmmPiece {
    int entry;      // index of the tile's page entry
    int tileTop;    // image row of the tile's first row
    int tileLeft;   // image column (bytes) of the tile's first column
    int rowInTile;  // first row of the piece inside the tile
    int columnInTile;
    int rows;       // piece height
    int columns;    // piece width
    int bufferRow;  // where the piece starts in the caller's rectangle
    int bufferColumn;
};

// Calls piece(const TmmPiece&) -> status for every piece; stops at the first
// failure and answers it.
template <typename PieceFn>
int16_t TmmWalkTiles(int tileHeight, int tileWidth, int tilesPerRow, int row, int column, int rows, int columns,
                     PieceFn piece)
{
    int bufferRow = 0;
    int tileRow = row / tileHeight;
    int rowInTile = row % tileHeight;
    while (bufferRow < rows) {
        const int band = tileHeight - rowInTile < rows - bufferRow ? tileHeight - rowInTile : rows - bufferRow;
        int bufferColumn = 0;
        int tileColumn = column / tileWidth;
        int columnInTile = column % tileWidth;
        while (bufferColumn < columns) {
            const int width = tileWidth - columnInTile < columns - bufferColumn ? tileWidth - columnInTile
                                                                                 : columns - bufferColumn;
            TmmPiece p{tilesPerRow * tileRow + tileColumn, tileRow * tileHeight, tileColumn * tileWidth,
                       rowInTile, columnInTile, band, width, bufferRow, bufferColumn};
            int16_t status = piece(p);
            if (status < 0)
                return status;
            bufferColumn += width;
            ++tileColumn;
            columnInTile = 0;
        }
        bufferRow += band;
        ++tileRow;
        rowInTile = 0;
    }
    return kTmmOk;
}
