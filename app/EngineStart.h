// Engine start and stop: the working-memory budget, the spill drives, the
// wiring of the engine modules and the tiled memory's start and stop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class AppSettings;
struct PreferencesBlock;

// KB of working memory for a machine with `totalBytes` of physical memory:
// the total less 2560 KB, at least 1024 KB; 2048 KB when the total is 0.
uint32_t WorkingMemoryBudgetFor(uint64_t totalBytes);
uint32_t GetWorkingMemoryBudget();

// Brings up the engine's own tables (the image registry and the image
// windows) before anything else of the engine is used.
void InitEngineLayer();

// Reads the memory settings, finds the spill drives and starts the engine:
// 0 when it is up; -1 after the -6001 box (splash removed) when the first
// spill drive offers less than 1024 KB or the tiled memory cannot start.
int16_t SetUpWorkingMemory(AppSettings& settings);

// Enters spill drive `index` (0 the first folder, 1 the second) of `folder`
// in the drive table at the current count: its reserve and usable capacity
// from the preferences, bounded by the drive's free space.
void RegisterSpillDrive(int index, uint64_t drive, const std::string& folder, const PreferencesBlock& prefs);

// The spill-drive table as SetUpWorkingMemory left it.
int16_t GetRegisteredSpillDriveCount();
uint32_t GetSpillDriveReserveKB(int index);
uint32_t GetSpillDriveCapacityKB(int index);

// Hands the spill and memory settings to the tiled memory and starts it:
// the tiled memory's status (0 when it runs).
int16_t ConnectEngineModules();
// Engine start after the modules are connected: 0.
int16_t StartImagingEngine();
// Stops the tiled memory: pages freed, spill files closed and deleted.
void StopImagingEngine();

// The resource library the engine modules load their resources from; start-
// up sets it once the library is loaded.
void SetResourceInstance(HINSTANCE instance);
HINSTANCE GetResourceInstance();

// Set just before the main frame is made; ShutdownEngine does nothing
// while it is 0.
void SetEngineStarted(int started);
int GetEngineStarted();
// Writes the settings, stops the engine and frees the image registry: 0.
int ShutdownEngine();
