// What the scanner tests share: a private settings home whose Windows
// folder holds the source manager, the tiled memory, an owner window that
// the program's identity names, the application services that take each
// delivered image (its pixels read at once) or download file, a record of
// every failure reported, and the program's message loop with the source's
// events offered first.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "acquire/TwainSession.h"
#include "acquire/TwainTransfer.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImagingAppServices.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ScriptedTwainSource.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"

namespace vl::test {

// An image as it was handed over.
struct DeliveredImage {
    int16_t type = 0;
    int16_t depth = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    int32_t changed = 0;
    uint16_t paletteCount = 0;
    std::vector<uint8_t> palette; // count x RGB
    std::vector<uint8_t> pixels;  // the colour channels, row after row (1-bit: 0 or 255)
};

class RecordingServices : public ImagingAppServices {
public:
    int OpenNewImageDocument(ImageDescriptorRecord* image, int32_t) override
    {
        if (image == nullptr) {
            std::unique_ptr<FilePath> file(GetDownloadFile());
            takenFiles.push_back(file != nullptr && file->GetPath() != nullptr ? file->GetPath() : "");
            return accept ? 1 : 0;
        }
        DeliveredImage d;
        d.type = image->type;
        d.depth = image->depth;
        d.width = image->width;
        d.height = image->height;
        d.xResolution = image->xResolution;
        d.yResolution = image->yResolution;
        d.changed = image->changed;
        d.paletteCount = image->palette.count;
        for (int i = 0; i < image->palette.count; ++i)
            d.palette.insert(d.palette.end(), image->palette.entries[i], image->palette.entries[i] + 3);
        d.pixels = ReadPlanePixels(image->planes[0]);
        images.push_back(d);
        return accept ? 1 : 0;
    }
    int32_t GetSaveToCatalog() override { return saveToCatalog; }
    int FormatChooserDialog(const int16_t* codes, int count) override
    {
        chooserLists.emplace_back(codes, codes + count);
        if (chooserAnswer < 0)
            return 0;
        SetFileFormat(static_cast<int16_t>(chooserAnswer));
        return 1;
    }
    int PrepareDownloadFile(FilePath* out) override
    {
        if (prepareAnswer != 0) {
            *out = FilePath();
            return prepareAnswer;
        }
        const std::string path = folder + "scan" + std::to_string(prepared.size()) + ".dat";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f != nullptr)
            std::fclose(f);
        prepared.push_back(path);
        *out = FilePath(path.c_str());
        return 0;
    }
    FilePath* GetDownloadFile() override
    {
        return prepared.empty() ? nullptr : new FilePath(prepared.back().c_str());
    }

    std::vector<DeliveredImage> images;
    std::vector<std::string> takenFiles;
    std::vector<std::vector<int16_t>> chooserLists;
    std::vector<std::string> prepared;
    std::string folder;
    int32_t saveToCatalog = 0;
    int chooserAnswer = -1;  // the format chosen, -1: Cancel
    int prepareAnswer = 0;   // PrepareDownloadFile's answer other than 0
    bool accept = true;
};

inline std::vector<std::pair<int16_t, int16_t>>& TwainReports()
{
    static std::vector<std::pair<int16_t, int16_t>> reports;
    return reports;
}

// A source plan with a name, a path and images.
inline ScriptedSourcePlan PlanOf(const char* name, const char* path, std::vector<ScriptedImage> images = {})
{
    ScriptedSourcePlan plan;
    plan.entry = {name, "Velluna Tests", "Scripted", path};
    plan.images = std::move(images);
    return plan;
}

class TwainTest : public ::testing::Test {
protected:
    explicit TwainTest(std::vector<ScriptedSourcePlan> plans)
        : engine_(home_.Folder() + "spill", 64), scripted(std::move(plans))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(engine_.Started());
        scripted.Install();
        window = MakeOwnerWindow("Velluna", 0, 0, 400, 300);
        SetEngineOwnerWindow(window);
        services.folder = home_.Folder();
        TwainReports().clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { TwainReports().emplace_back(code, detail); });
        InitTwainIdentity(window, "Velluna");
    }

    void TearDown() override
    {
        CloseTwainSession();
        SetTwainTransferCallbacks(nullptr);
        SetReportErrorCodeHandler(nullptr);
        SetEngineOwnerWindow(nullptr);
        if (window != nullptr)
            DestroyWindow(window);
        EXPECT_EQ(vl::platform::twain::SourceManagerState(), 2);
    }

    void SetOptions(int32_t withoutDialog, int32_t showDialog, int32_t scanArea)
    {
        TwainAcquireOptions options{withoutDialog, showDialog, scanArea};
        SetTwainAcquireOptions(&options);
    }

    // The program's message loop: the source's events first, the rest
    // dispatched.
    void Pump()
    {
        MSG msg{};
        for (int guard = 0; guard < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
            if (ProcessTwainEvent(&msg) != 0)
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    vl::platform::test::UiDriver ui;

private:
    SettingsHome home_;
    ScopedEngineMemory engine_;

protected:
    ScriptedTwainSource scripted;
    RecordingServices services;
    HWND window = nullptr;
};

} // namespace vl::test
