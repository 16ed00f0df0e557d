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

// Brings up the engine layer once the resource library is loaded: the
// bitmap resources, the engine's image tables, the dialog kit (resource
// library, application name, its two hooks) and the screen's depth. Uses
// the resource instance set with SetResourceInstance.
void InitEngineLayer(const char* applicationName = "", const char* programFolder = "");

// Prepares the display after the engine layer is up: the screen display's
// start-up (InitScreenDisplay with the resource instance), then the screen
// palette of a blank white view.
void PrepareEngineDisplay();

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

// Hands the spill and memory settings to the tiled memory and starts it
// (its internal errors shown through ShowEngineMessage while its switch is
// on), then the region buffers' work area, then reads the screen again,
// keeping the display gamma of the preferences: 0 when the memory and the
// work area run, else the status of the first that failed.
int16_t ConnectEngineModules();
// Engine start after the modules are connected: 0. `storedPrintSettings`
// says that the print settings of the last run were read back, so the print
// defaults keep their ink values.
int16_t StartImagingEngine(bool storedPrintSettings = false);
// Releases the region buffers' work area, then stops the tiled memory:
// pages freed, spill files closed and deleted.
void StopImagingEngine();

// The resource library the engine modules load their resources from; start-
// up sets it once the library is loaded.
void SetResourceInstance(HINSTANCE instance);
HINSTANCE GetResourceInstance();


// The colour palette bar of the main frame: this program has none, so the
// tools use the global palette tables.
HWND GetColorPaletteBar();

// Set just before the main frame is made; ShutdownEngine does nothing
// while it is 0.
void SetEngineStarted(int started);
int GetEngineStarted();
// Writes the settings, releases the screen palettes, the blit state and the
// dialog kit's shared drawing objects, stops the engine and frees the image
// registry: 0.
int ShutdownEngine();
