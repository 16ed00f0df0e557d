// The layer's wave audio over SDL2 audio, opened whatever the presenter:
// recording from the default input and playing to the default output. Every
// SDL audio driver counts, SDL's dummy and file-writing ones included, so
// that tests can record from and play into files (SDL_AUDIODRIVER=disk).
#pragma once

namespace vl::platform {

// Installs it as the current wave audio (SetWaveAudio) when SDL2 loads and
// its audio starts; false (nothing installed) otherwise: then there are no
// wave devices.
bool InstallSdlWaveAudio();

} // namespace vl::platform
