// What the image operations install with the layers beneath them when the
// program starts: the replay of their journal items (transforms and
// orientations) and the sharpening of device output in the codec frame.
#pragma once

void InstallOperationCalls();
