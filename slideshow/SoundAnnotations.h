// Catalog sound annotations through the sound subsystem: recorded with the
// sound recorder (a temporary file, at most 10 seconds) and played from
// memory to the end. Installed at start-up.
#pragma once

void InstallSoundAnnotationCalls();
