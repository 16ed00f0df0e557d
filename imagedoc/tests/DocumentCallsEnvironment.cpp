// The documents' tests run with the calls installed that the program
// installs beneath the documents when its engine starts: the operations'
// journal replays and device-output sharpening, the documents' own command
// runner, replays and save calls, and the entries of journal files.
#include <gtest/gtest.h>

#include "formats/MediaEntryFactory.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "imagedoc/LoadedImageEntry.h"
#include "operations/OperationCalls.h"

namespace {

class DocumentCallsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        InstallOperationCalls();
        InstallImageDocumentCalls();
        MediaEntryMakers makers;
        makers.journal = MakeLoadedImageEntry;
        SetMediaEntryMakers(makers);
    }
};

[[maybe_unused]] ::testing::Environment* const g_documentCallsEnvironment =
    ::testing::AddGlobalTestEnvironment(new DocumentCallsEnvironment);

} // namespace
