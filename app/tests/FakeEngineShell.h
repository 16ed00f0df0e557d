// An engine shell for tests: records what the engine asked of the
// application and its main frame.
#pragma once

#include "app/EngineShell.h"

#include <map>
#include <string>
#include <vector>

namespace vl::test {

// Answers the engine's shell calls from plain members, so engine code can run in a test without a
// real main frame. Status texts and splash removals append to vectors, while the modifier, icon
// and tool status keep just the last value and stay -1 until first set. Strings and the pointer
// colour flow the other way: the test fills them in beforehand.
class FakeEngineShell : public EngineShell {
public:
    void RemoveSplash(int force) override { splashRemovals.push_back(force); }
    void WriteSettings() override { ++settingsWritten; }
    std::string LoadResourceString(UINT id) override
    {
        auto found = strings.find(id);
        return found == strings.end() ? std::string() : found->second;
    }
    void ShowStatusString(const std::string& text) override { pane0.push_back(text); }
    // Shares the list with the status strings, so a test can check the order of texts and
    // restores.
    void RestoreStatusText() override { pane0.push_back("<idle>"); }
    void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void ShowModifierIndicator(int flag) override { modifier = flag; }
    void ShowStatusIcon(int index) override { icon = index; }
    void ShowToolStatus(int number) override { toolStatus = number; }
    bool ReadPointerColour(const ImageWindowRecord*, POINT, BYTE rgb[3]) override
    {
        if (!colourReadable)
            return false;
        rgb[0] = 12;
        rgb[1] = 34;
        rgb[2] = 255;
        return true;
    }

    std::map<UINT, std::string> strings;
    std::vector<int> splashRemovals;
    int settingsWritten = 0;
    std::vector<std::string> pane0, statusTexts;
    int modifier = -1, icon = -1, toolStatus = -1;
    bool colourReadable = true;
};

} // namespace vl::test
