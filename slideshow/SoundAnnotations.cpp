#include "slideshow/SoundAnnotations.h"

#include <string>

#include "catalog/CatalogFile.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Mci.h"
#include "platform/win/User.h"
#include "slideshow/SoundRecorderDialog.h"

namespace {

constexpr int16_t kAnnotationSeconds = 10;

void PlayAnnotation(const uint8_t* bytes, size_t size) { vl::platform::PlayWaveMemory(bytes, size); }

int RecordAnnotation(std::string* recordedPath)
{
    // The recorder belongs to the window it was asked from (the collection's
    // properties), which takes the keyboard back when the recorder closes.
    SoundRecorderDialog recorder(CWnd::FromHandle(::GetActiveWindow()));
    recorder.SetTemporaryFileMode(1);
    recorder.SetMaxSeconds(kAnnotationSeconds);
    const INT_PTR answer = recorder.DoModal();
    // The caller reads the file only when there is one.
    if (answer != IDOK || recorder.GetSavedFile() == nullptr)
        return answer == IDOK ? IDCANCEL : static_cast<int>(answer);
    *recordedPath = recorder.GetSavedFile()->GetPath();
    return IDOK;
}

} // namespace

void InstallSoundAnnotationCalls()
{
    static const CatalogSoundCalls calls{PlayAnnotation, RecordAnnotation};
    SetCatalogSoundCalls(&calls);
}
