// What the engine start, stop and status texts need of the application
// object and its main frame: the splash, the status-bar panes, the resource
// strings, the settings writer and the colour read-out under the pointer.
// The application object implements it and installs it at start-up; while
// none is installed, every request does nothing.
#pragma once

#include <string>

#include "imaging/image/ImageWindows.h"
#include "platform/win/WinTypes.h"

class EngineShell {
public:
    virtual ~EngineShell() = default;

    // Application services: removes the splash; with force 0 only when it
    // has been up long enough.
    virtual void RemoveSplash(int force) = 0;
    // Application: writes the settings at shut-down.
    virtual void WriteSettings() = 0;
    // A string of the resource library ("" when it has none).
    virtual std::string LoadResourceString(UINT id) = 0;

    // Main frame: status-bar pane 0, updated at once.
    virtual void ShowStatusString(const std::string& text) = 0;
    // Main frame: its idle text in pane 0.
    virtual void RestoreStatusText() = 0;
    // Main frame: the status-text operation (the product's tool pane).
    virtual void ShowStatusText(const std::string& text) = 0;
    virtual void ShowModifierIndicator(int flag) = 0;
    virtual void ShowStatusIcon(int index) = 0;
    virtual void ShowToolStatus(int number) = 0;

    // Colour read-out: the colour of the image pixel under `point` of the
    // view, false when it cannot be read.
    virtual bool ReadPointerColour(const ImageWindowRecord* view, POINT point, BYTE rgb[3]) = 0;
};

void SetEngineShell(EngineShell* shell);
EngineShell* GetEngineShell();
