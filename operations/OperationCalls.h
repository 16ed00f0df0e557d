// What the image operations install with the layers beneath them when the
// program starts: the replay of their journal items (transforms and
// orientations), the sharpening of device output in the codec frame and the
// adjustment preview the image windows' rows pass through.
#pragma once

void InstallOperationCalls();
