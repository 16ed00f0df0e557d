// What the engine frees when it shuts down, beyond the services' own
// objects: buffers that the tools and operations make on first use (the
// paper texture, the selection display buffers, the paint engine's). Each
// maker lists its release here when it first makes its buffer, so the
// engine shut-down (ImagingAppServices::ShutdownEngine) frees exactly what
// was made, whichever libraries the program holds.
#pragma once

// Lists the release; a release already listed is not listed again. At most
// 32 are kept (more is a programming error and is ignored).
void ReleaseAtEngineShutdown(void (*release)());
// Runs the listed releases in the order they were listed and empties the
// list.
void RunEngineReleases();
