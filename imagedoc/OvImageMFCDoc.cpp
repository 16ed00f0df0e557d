/*
 * Joins an image's data to the framework's OLE server document: it dispatches commands, names the
 * document, asks about saving, notifies the container and moves the picture through archives.
 * OnCmdMsg offers a command to plug-ins, then to registered operation objects, then to the
 * framework's map, whose handlers look the id up in row tables. These routes share image_,
 * imageWindow_, viewCore_ and journal_; the window and core are chosen again when their view
 * closes. Opening puts a media entry in the pending slot before the data's OnOpenDocument runs,
 * and Serialize reads embedded pictures the same way.
 */
#include "imagedoc/OvImageMFCDoc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <iterator>
#include <new>
#include <string>

#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDocumentCommands.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageDocSrvrItem.h"
#include "imagedoc/SelectionCommands.h"
#include "imagedoc/UntitledName.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/image/TypedImage.h"
#include "model/DeviceMenu.h"
#include "model/FileFormatCalls.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/ImageModeConversion.h"
#include "model/ImageWindowSetup.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/MediaFile.h"
#include "model/PluginHostCalls.h"
#include "operations/ImageOperation.h"
#include "platform/framework/Archive.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/Status.h"
#include "tools/PendingToolAction.h"

namespace {

// Cause of the archive exception every failed serialization raises.
constexpr int kSerializeFailure = CArchiveException::badIndex; // 5
// Embedded images are stored as JPEG of quality 95 (bits 16 to 22).
constexpr int32_t kJpegQuality95 = 0x005F0000;
// The piece in which the temporary file and the archive are copied.
constexpr UINT kCopyPiece = 16384;
// The device corrections and the device menu reach the object registered
// under the device command.
constexpr UINT kDeviceCommand = 33340;
constexpr UINT kFirstDeviceCorrection = 33341;
constexpr UINT kLastDeviceCorrection = 33350;
constexpr int16_t kFloatingPlane = 2;
constexpr UINT kStringOutOfMemory = 7001;

// Copies `length` bytes in pieces of 16384 through one moveable block;
// false when the block cannot be had or a piece cannot be read whole.
template <class Read, class Write>
bool CopyInPieces(ULONGLONG length, Read read, Write write)
{
    // One block serves the whole copy, so the memory needed stays at 16384 bytes whatever the
    // length is.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, kCopyPiece);
    if (block == nullptr)
        return false;
    auto* piece = static_cast<BYTE*>(::GlobalLock(block));
    // A failed lock skips the loop but still reaches the free below. A length of 0 also skips it
    // and counts as copied.
    bool copied = piece != nullptr;
    while (copied && length > 0) {
        // The last piece is the remainder: 40000 bytes go as 16384, 16384 and 7232.
        const UINT n = static_cast<UINT>(std::min<ULONGLONG>(length, kCopyPiece));
        copied = read(piece, n);
        if (copied)
            write(piece, n);
        // The length also drops after a failed read, which does no harm because `copied` ends the
        // loop first.
        length -= n;
    }
    if (piece != nullptr)
        ::GlobalUnlock(block);
    ::GlobalFree(block);
    return copied;
}

bool IsDeviceCorrection(UINT id) { return id >= kFirstDeviceCorrection && id <= kLastDeviceCorrection; }

// Maps an id to the one its object is registered under: 33345 becomes 33340, and so does a device
// menu id, while other ids stay as they are. Callers keep the original id as well, since it tells
// which correction or device was meant.
UINT RegisteredId(UINT id) { return IsDeviceCorrection(id) || IsDeviceMenuId(id) ? kDeviceCommand : id; }

ImageOperation* FindRegisteredObject(UINT id, int* secondId)
{
    *secondId = 0;
    ImagingAppServices* services = GetAppServices();
    // `secondId` was zeroed above, so callers can read it even when there are no services and null
    // is returned.
    return services != nullptr ? services->FindCommandObject(static_cast<int32_t>(id), secondId) : nullptr;
}

// The command rows: the body of each command id, its update body (none:
// always enabled), whether the update body decides a check mark, and
// whether the after-command notification follows the command.
struct ImageCommandRow {
    UINT id;
    // The bodies belong to ImageDocumentData, so the handlers cast the document to that base
    // before calling through these pointers.
    void (ImageDocumentData::*command)();
    void (ImageDocumentData::*update)(CommandUiState*);
    bool check;
    bool notifyAfter;
};

using D = ImageDocumentData;
// The image size command of the engine's dispatcher.
constexpr int16_t kEngineImageSize = 5164;

// A menu id and a key id may share one body, as the two crop rows do. A null update body means
// that GetCommandMap registers no update handler for the id. The first row with an id wins, so a
// second row for the same id would not be reached.
const ImageCommandRow kImageCommands[] = {
    {ID_FILE_SAVE, &ImageDocumentData::FileSave, &ImageDocumentData::UpdateFileSave, false, false},
    {ID_FILE_SAVE_AS, &ImageDocumentData::FileSaveAs, &ImageDocumentData::UpdateFileSaveAs, false, false},
    // Edit menu (ImageEditCommands.cpp).
    {ID_EDIT_UNDO, &D::EngineCommandBody<kCommandUndo>, &D::UpdateUndo, false, true},
    {ID_EDIT_REDO, &D::EngineCommandBody<kCommandRedo>, &D::UpdateRedo, false, true},
    {ID_EDIT_CUT, &D::Cut, &D::UpdateCutCopy, false, true},
    {ID_EDIT_COPY, &D::Copy, &D::UpdateCutCopy, false, false},
    {ID_EDIT_PASTE, &D::PasteWithImport, &D::UpdatePaste, false, false},
    {kCommandEditPasteInto, &D::PasteIntoSelection, &D::UpdatePasteIntoSelection, false, false},
    {kCommandEditPasteOutside, &D::PasteOutsideSelection, &D::UpdatePasteIntoSelection, false, false},
    {kCommandEditPasteThreeQuarters, &D::PasteThreeQuarters, &D::UpdatePaste, false, false},
    {kCommandEditPasteOneQuarter, &D::PasteOneQuarter, &D::UpdatePaste, false, false},
    {kCommandEditPasteFromFile, &D::PasteFromFile, nullptr, false, false},
    {ID_EDIT_CLEAR, &D::EngineCommandBody<kCommandClear>, &D::UpdateClear, false, true},
    {kCommandEditCrop, &D::EngineCommandBody<kCommandCrop>, &D::UpdateCrop, false, true},
    {kCommandCropKey, &D::EngineCommandBody<kCommandCrop>, &D::UpdateCrop, false, true},
    {kCommandEditChooseCropTool, &D::ChooseCropTool, &D::UpdateChooseCropTool, true, true},
    {kCommandFreeResizeTool, &D::RegisteredToolBody<0x3201>, &D::RegisteredToolUpdate<0x3201>, true, true},
    {kCommandFreeRotateTool, &D::RegisteredToolBody<0x3202>, &D::RegisteredToolUpdate<0x3202>, true, true},
    {kCommandEditFloatControls, &D::RunFloatImageControls, &D::UpdateFloatImageControls, false, false},
    {kCommandEditSelectAll, &D::EngineCommandBody<kCommandSelectAll>, &D::UpdateSelectAll, false, false},
    {kCommandSelectAllKey, &D::EngineCommandBody<kCommandSelectAll>, &D::UpdateSelectAll, false, false},
    {kCommandEditSelectNone, &D::EngineCommandBody<kCommandSelectNone>, &D::UpdateNeedsSelection, false, false},
    {kCommandSelectNoneKey, &D::EngineCommandBody<kCommandSelectNone>, &D::UpdateNeedsSelection, false, false},
    {kCommandEditInvertSelection, &D::EngineCommandBody<kCommandInvertSelection>, &D::UpdateNeedsSelection, false, false},
    {kCommandEditFeather, &D::DispatchedCommandBody<kCommandFeatherSelection>, &D::UpdateNeedsSelection, false, false},
    {kCommandFeatherKey, &D::DispatchedCommandBody<kCommandFeatherSelection>, &D::UpdateNeedsSelection, false, false},
    {kCommandImageSizeKey, &D::DispatchedCommandBody<kEngineImageSize>, &D::UpdateSelectionChannels, false, false},
    {kCommandNothing1127, &D::NoCommandAction, &D::UpdateSelectionChannels, false, false},
    {kCommandSelectGrow, &D::EngineCommandBody<5087>, &D::UpdateNeedsSelection, false, false},
    {kCommandSelectSimilar, &D::EngineCommandBody<5088>, &D::UpdateNeedsSelection, false, false},
    {kCommandSelectByOutlineColours, &D::EngineCommandBody<5089>, &D::UpdateNeedsSelection, false, false},
    {kCommandLoadMaskPlane4, &D::EngineCommandBody<5091>, &D::UpdateSelectionStore<0x10>, false, false},
    {kCommandLoadMaskPlane5, &D::EngineCommandBody<5092>, &D::UpdateSelectionStore<0x20>, false, false},
    {kCommandLoadMaskPlane6, &D::EngineCommandBody<5093>, &D::UpdateSelectionStore<0x40>, false, false},
    {kCommandSaveMaskPlane4, &D::EngineCommandBody<5094>, &D::UpdateSelectionStore<0x10>, false, false},
    {kCommandSaveMaskPlane5, &D::EngineCommandBody<5095>, &D::UpdateSelectionStore<0x20>, false, false},
    {kCommandSaveMaskPlane6, &D::EngineCommandBody<5096>, &D::UpdateSelectionStore<0x40>, false, false},
    {kCommandNothing32932, &D::NoCommandAction, nullptr, false, false},
    {kCommandNothing32933, &D::NoCommandAction, nullptr, false, false},
    {kCommandRenderSelectedText, &D::RenderSelectedText, &D::UpdateRenderSelectedText, false, false},
    {kCommandFlattenTextObjects, &D::FlattenTextObjects, &D::UpdateFlattenTextObjects, false, false},
};

// Null is an ordinary answer here: OnImageCommand and OnUpdateImageCommand then look in the mode
// and file rows.
const ImageCommandRow* FindCommandRow(UINT id)
{
    for (const ImageCommandRow& row : kImageCommands)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

OvImageMFCDoc::~OvImageMFCDoc()
{
    // The application's active view kind goes back to 0 when CountImageWindows finds no window.
    if (CountImageWindows() == 0)
        if (ImagingAppServices* services = GetAppServices())
            services->SetActiveViewKind(0);
    // Harmless when Serialize has already cleaned up, since both the handle and the name are
    // tested there.
    DeleteTemporaryFile();
}

// ---- Command map and routing -------------------------------------------------------------

const CommandMap* OvImageMFCDoc::GetCommandMap() const
{
    // Built on the first call and shared by every document afterwards, so the row tables must be
    // complete by then; a row added later at run time would not be routed.
    static const CommandMap map = [this] {
        CommandMapBuilder<OvImageMFCDoc> builder(COleServerDoc::GetCommandMap());
        for (const ImageCommandRow& row : kImageCommands) {
            // Each id is registered as a range of one because a range handler receives the id;
            // that lets a single method serve all rows.
            builder.OnCommandRange(row.id, row.id, &OvImageMFCDoc::OnImageCommand);
            if (row.update != nullptr)
                builder.OnUpdate(row.id, &OvImageMFCDoc::OnUpdateImageCommand);
        }
        // These rows use the same two handlers, which tell them from the rows above by looking the
        // id up again.
        for (auto table : {ImageModeCommandRows, ImageFileCommandRows}) {
            size_t count = 0;
            const ImageDocumentCommandRow* rows = table(&count);
            for (size_t i = 0; i < count; ++i) {
                builder.OnCommandRange(rows[i].id, rows[i].id, &OvImageMFCDoc::OnImageCommand);
                if (rows[i].update != nullptr)
                    builder.OnUpdate(rows[i].id, &OvImageMFCDoc::OnUpdateImageCommand);
            }
        }
        return builder.Build();
    }();
    return &map;
}

void OvImageMFCDoc::OnImageCommand(UINT id)
{
    // The lookup order here must match OnUpdateImageCommand; otherwise an id present in both
    // tables would be enabled by one row and run by another.
    const ImageCommandRow* row = FindCommandRow(id);
    if (row == nullptr) {
        // The status is dropped here; callers that need it call RunImageDocumentCommand directly.
        RunImageDocumentCommand(id);
        return;
    }
    (static_cast<ImageDocumentData*>(this)->*row->command)();
    if (row->notifyAfter)
        NotifyAfterCommand();
}

// Runs a mode or file row and hands back its status. An id without a row answers 0, the same value
// a row's own run may return.
int16_t OvImageMFCDoc::RunImageDocumentCommand(UINT id)
{
    const ImageDocumentCommandRow* row = FindImageDocumentCommand(id);
    if (row == nullptr)
        return 0;
    const int16_t status = row->run(*this, id);
    // The notification does not depend on the status, so it also follows a run that reported a
    // failure.
    if (row->notifyAfter)
        NotifyAfterCommand();
    return status;
}

void OvImageMFCDoc::OnUpdateImageCommand(CCmdUI* commandUi)
{
    const ImageCommandRow* row = FindCommandRow(commandUi->m_nID);
    if (row != nullptr && row->update != nullptr) {
        RunUpdateBody(commandUi, row->update, row->check);
        return;
    }
    const ImageDocumentCommandRow* own = FindImageDocumentCommand(commandUi->m_nID);
    if (own == nullptr || own->update == nullptr)
        return;
    // The update body writes its answer into this state, and the menu item is changed only after
    // the body has returned.
    CommandUiState state;
    state.commandUi = commandUi;
    own->update(*this, commandUi->m_nID, &state);
    commandUi->Enable(state.enabled != 0);
    // The check mark is set only for rows that decide one; the others leave the item's mark alone.
    if (own->check)
        commandUi->SetCheck(state.checkState);
}

void OvImageMFCDoc::RunUpdateBody(CCmdUI* commandUi, void (ImageDocumentData::*body)(CommandUiState*),
                                  bool withCheck)
{
    CommandUiState state;
    state.commandUi = commandUi;
    (static_cast<ImageDocumentData*>(this)->*body)(&state);
    commandUi->Enable(state.enabled != 0);
    if (withCheck)
        commandUi->SetCheck(state.checkState);
}

void OvImageMFCDoc::NotifyAfterCommand()
{
    // Only a document shown in a container has to be marked here; for a standalone one the method
    // does nothing.
    if (!IsEmbedded() && !IsInPlaceActive())
        return;
    // While plane 2 is current, select none runs before the document is marked modified, so the
    // container is not offered a picture with that plane still in work.
    if (image_ != nullptr && image_->currentPlane == kFloatingPlane)
        ExecuteImageCommand(imageWindow_, kCommandSelectNone);
    SetModifiedFlag(TRUE);
}

BOOL OvImageMFCDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With handler information requested, the framework is only asking who would handle the
    // command, so nothing may run: no plug-in, no registered object and no ending of the pending
    // tool action.
    if (pHandlerInfo != nullptr)
        return COleServerDoc::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    // A command of the document's own rows is the document's, also when a
    // registered object carries the same id (the automatic contrast object
    // stays registered under the fix-all menu command for those that fetch
    // it by id).
    const bool own = FindImageDocumentCommand(nID) != nullptr;
    PluginCommandContext context;
    context.window = imageWindow_;
    // The document learns its window when it first needs it; a plug-in
    // command needs it now.
    int pluginKind = 0;
    // The kind itself is not used here; the call only tests whether the id belongs to a plug-in,
    // so other commands do not trigger the window lookup.
    if (context.window == nullptr && GetPluginCommandKind(nID, &pluginKind))
        context.window = GetImageWindow();
    context.image = image_;
    context.journal = journal_;
    if (nCode == CN_UPDATE_COMMAND_UI) {
        auto* commandUi = static_cast<CCmdUI*>(pExtra);
        if (UpdatePluginCommandUi(nID, commandUi, &context) || (!own && UpdateRegisteredCommand(nID, commandUi)))
            return TRUE;
    } else if (nCode == CN_COMMAND) {
        // This comes before any routing, so a pending tool action ends even for a command that the
        // document then passes on to the framework.
        EndPendingToolAction(imageWindow_);
        int kind = 0;
        const bool filter = GetPluginCommandKind(nID, &kind) && kind == kPluginKindFilter;
        // The list may be null when there is no journal; both uses below test for that.
        JournalOperationRecord* list = journal_ != nullptr ? journal_->GetOperationList() : nullptr;
        // A filter plug-in cannot be journaled: the user agrees to stop the
        // journal first.
        if (filter && list != nullptr && list->IsRecording() &&
            AfxMessageBox(kStringFilterStopsJournal, MB_OKCANCEL, 0) == IDCANCEL)
            return TRUE;
        // Recording stops only after the plug-in command has been taken. An id that is declined
        // here leaves the journal running and goes on to the next route.
        if (RunPluginCommand(nID, &context)) {
            if (filter && list != nullptr)
                list->StopRecording();
            return TRUE;
        }
        if (!own && RunRegisteredCommand(nID))
            return TRUE;
    }
    return COleServerDoc::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Returning FALSE means that no object is registered, which lets OnCmdMsg go on to the framework's
// map.
BOOL OvImageMFCDoc::UpdateRegisteredCommand(UINT id, CCmdUI* commandUi)
{
    // Device menu entries are enabled without asking the device object whether it is applicable.
    if (IsDeviceMenuId(id)) {
        commandUi->Enable(TRUE);
        return TRUE;
    }
    int secondId = 0;
    ImageOperation* object = FindRegisteredObject(RegisteredId(id), &secondId);
    if (object == nullptr)
        return FALSE;
    commandUi->Enable(object->IsApplicable(viewCore_) ? TRUE : FALSE);
    return TRUE;
}

BOOL OvImageMFCDoc::RunRegisteredCommand(UINT id)
{
    // Both ids are needed: 33342 finds its object under 33340, but SetParameters below still
    // receives 33342.
    const UINT lookedUp = RegisteredId(id);
    int secondId = 0;
    ImageOperation* object = FindRegisteredObject(lookedUp, &secondId);
    if (object == nullptr)
        return FALSE;
    // A device menu id only selects the device; no operation runs and the picture is not marked
    // modified.
    if (IsDeviceMenuId(id)) {
        SelectMenuDevice(object, id);
        return TRUE;
    }
    // An object registered with a second id runs through the edit dialog, which gets the
    // registered id, not the one that came in.
    if (secondId) {
        RunCommandInEditDialog(lookedUp);
        return TRUE;
    }
    // Comes before imageWindow_ is read below, so that the image and the state saved from it are
    // taken after the refresh.
    RefreshImageWindow();
    // A correction command tells the device object which correction it is.
    const uint16_t received = static_cast<uint16_t>(id);
    if (IsDeviceCorrection(id))
        object->SetParameters(&received);
    // The bit is added with OR so that flags already set on the shared object survive.
    object->flags = static_cast<uint16_t>(object->flags | 2);
    ImageDescriptorRecord* image = imageWindow_ != nullptr ? imageWindow_->image : nullptr;
    object->destImage = image;
    // Plane 0's image number from before the run; TakeBackCancelledRun needs it to know what the
    // picture had at the start.
    const int16_t before = image != nullptr ? image->planes[0].tmmImage : 0;
    // The run works on the descriptor through its pointer, so the earlier state has to be copied
    // out beforehand to be compared afterwards.
    ImageDescriptorRecord recordBefore;
    if (image != nullptr)
        recordBefore = *image;
    // Status 0 marks the picture modified unless nothing changed, and kStatusAlreadyReported takes
    // a partial run back. Any other status leaves the modified mark alone. The command counts as
    // handled in all cases.
    const int16_t status = object->RunOnView(viewCore_, nullptr);
    if (status == 0) {
        // A dialog's OK with nothing moved gives the picture back as it was:
        // nothing to save, nothing to undo.
        if (image == nullptr || !TakeBackRunThatChangedNothing(image, recordBefore))
            SetModified(1);
    } else if (status == kStatusAlreadyReported && image != nullptr) {
        // Cancelled part way: the tiles already done go back with the undo
        // version the run saved, and the picture shows as it was.
        TakeBackCancelledRun(image, before);
        UpdateAllViews(0);
    }
    return TRUE;
}

// ---- Title, path and the save question -----------------------------------------------------

void OvImageMFCDoc::SetPathName(LPCSTR path, BOOL addToMRU)
{
    // The caller's path is used only for a picture with a file. A picture being edited for a
    // journal gets a made-up name, for example JOURNL3 for untitled number 3, and an untitled one
    // gets its numbered name.
    std::string name = path != nullptr ? path : "";
    bool formatted = false;
    if (image_ != nullptr && image_->pictureEdit != nullptr) {
        char journalName[32];
        FormatUntitledName(journalName, sizeof journalName, "JOURNL%d", image_->untitledNumber);
        name = journalName;
        formatted = true;
        addToMRU = FALSE;
    } else if (image_ != nullptr && image_->untitledNumber != 0) {
        name = LoadUntitledName(kStringUntitledImage, 80, image_->untitledNumber, "IMAGE%d");
        formatted = true;
    }
    // A document whose loading is deferred stays out of the recent file list whatever the caller
    // asked for.
    if (deferredLoad_)
        addToMRU = FALSE;
    COleServerDoc::SetPathName(name.c_str(), addToMRU);
    if (formatted) {
        // A made-up name is stored whole, while a real path is cut down to its file name.
        SetName(name.c_str());
    } else {
        FilePath file(name.c_str());
        SetName(file.GetFileName());
    }
}

BOOL OvImageMFCDoc::OnNewDocument()
{
    // The first call on an embedded document only sets the latch and succeeds without a picture. A
    // later call gets past this test and asks for a new image.
    if (IsEmbedded() && embeddingLatch_ == 0) {
        embeddingLatch_ = 1;
        return TRUE;
    }
    if (!COleServerDoc::OnNewDocument())
        return FALSE;
    if (IsEmbedded()) {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        if (image == nullptr) {
            AfxMessageBox(kStringOutOfMemory, MB_OK, 0);
            return FALSE;
        }
        // Until SetPendingNewImage the descriptor belongs to this method, so a cancelled dialog or
        // missing services must free it here.
        ImagingAppServices* services = GetAppServices();
        if (services == nullptr || !services->NewImageDialog(image)) {
            FreeImage(image);
            return FALSE;
        }
        // The slot has to be filled before ImageDocumentData::OnNewDocument runs below.
        SetPendingNewImage(image);
    }
    if (!ImageDocumentData::OnNewDocument())
        return FALSE;
    const DynString name = GetName();
    SetTitle(name.Text() != nullptr ? name.Text() : "");
    // An embedded or in-place document gets a title only; a path would present it as a file of its
    // own.
    if (!IsEmbedded() && !IsInPlaceActive())
        SetPathName(name.Text() != nullptr ? name.Text() : "", FALSE);
    SetModified(1);
    return TRUE;
}

BOOL OvImageMFCDoc::OnOpenDocument(LPCSTR path) { return COleServerDoc::OnOpenDocument(path); }

// TRUE lets the closing go on. An unchanged picture, or one edited for a journal, passes without a
// question, an embedded one is handed to its container, and the rest ask the user.
BOOL OvImageMFCDoc::SaveModified()
{
    // What the window still shows pending (text being typed, a curve with
    // its handles) is part of the picture before it is asked about; the
    // window's own ending would store it only after the question.
    CommitPendingEdits();
    if (image_ == nullptr || image_->changed == 0 || image_->pictureEdit != nullptr)
        return TRUE;
    if (IsEmbedded() || IsInPlaceActive()) {
        RefreshImageWindow();
        ExecuteImageCommand(imageWindow_, kCommandSelectNone);
        SetModifiedFlag(TRUE);
        NotifyChanged();
        // Cleared before the items are notified, so OnUpdateDocument, if the base calls it, does
        // not send the same notice again.
        image_->changed = 0;
        UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
        return COleServerDoc::SaveModified();
    }
    std::string name = GetPathName().str();
    // An untitled picture has no path, so the question shows its numbered name instead.
    if (name.empty())
        name = LoadUntitledName(kStringUntitledImage, 80, image_->untitledNumber);
    const CString prompt = AfxFrameworkString(AFX_IDP_ASK_TO_SAVE, name.c_str());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDYES:
        FileSave();
        // FileSave returns nothing, so the changed flag gives the result: if it is still set, the
        // save failed or was cancelled, and the document stays open. The image is tested again
        // because the save may have replaced it.
        return image_ != nullptr && image_->changed != 0 ? FALSE : TRUE;
    case IDNO: return TRUE;
    default: return FALSE;
    }
}

int OvImageMFCDoc::CanClose() { return SaveModified() ? 1 : 0; }

// ---- Container notices ------------------------------------------------------------------

void OvImageMFCDoc::PushImageToContainer(bool selectNone)
{
    // Select none comes before the notices, since a container may ask for a new drawing as soon as
    // it is told of the change.
    if (selectNone)
        ExecuteImageCommand(imageWindow_, kCommandSelectNone);
    SetModifiedFlag(TRUE);
    // A null sender means that no item is left out of the notice; only the content aspect is
    // reported as changed.
    UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
}

BOOL OvImageMFCDoc::OnUpdateDocument()
{
    // An unchanged picture sends no notice, but the base still does its own update.
    if (image_ != nullptr && image_->changed != 0) {
        SetModifiedFlag(TRUE);
        UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
    }
    return COleServerDoc::OnUpdateDocument();
}

COleServerItem* OvImageMFCDoc::OnGetEmbeddedItem() { return new OvImageDocSrvrItem(this); }

void OvImageMFCDoc::OnClose(DWORD saveOption)
{
    // The container must get the picture before the base call, because closing may destroy the
    // document.
    if (IsEmbedded() || IsInPlaceActive())
        PushImageToContainer(true);
    COleServerDoc::OnClose(saveOption);
}

void OvImageMFCDoc::OnSetHostNames(LPCSTR host, LPCSTR hostObject)
{
    // The base goes first, so the document's own name replaces any title it made from the host's
    // names.
    COleServerDoc::OnSetHostNames(host, hostObject);
    if (IsEmbedded()) {
        const DynString name = GetName();
        SetTitle(name.Text() != nullptr ? name.Text() : "");
    }
}

void OvImageMFCDoc::DestroyInPlaceFrame(BOOL recycle)
{
    // Tested before the base call, which ends the in-place state; afterwards the selection would
    // no longer be dropped.
    if (IsInPlaceActive())
        ExecuteImageCommand(imageWindow_, kCommandSelectNone);
    NotifyChanged();
    UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
    COleServerDoc::DestroyInPlaceFrame(recycle);
}

// ---- Added operations ---------------------------------------------------------------------

int OvImageMFCDoc::PrepareOpenFromPath(const char* path)
{
    // Checks that a file can be read and leaves its entry in the pending slot for the document's
    // opening. The entry is deleted here on failure and belongs to the slot after success.
    MediaFile* entry = NewImageEntry(path);
    if (entry == nullptr)
        return 0;
    // Opening is only a trial: the file is closed again at once, and IdentifyFile then works from
    // the entry.
    if (!entry->OpenFile(kEntryOpenRead)) {
        delete entry;
        return 0;
    }
    entry->CloseFile();
    // The file's format, from its name and its header.
    entry->IdentifyFile();
    SetPendingOpenEntry(entry);
    return 1;
}

namespace {

// The file type of a file loaded by path: the text after the last point,
// at most three characters, compared in upper case.
int16_t LoadedFileType(const char* path)
{
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    if (dot == nullptr)
        return kFileTypeUnknown;
    // Four zeroed characters keep the text terminated after at most three copied ones. So
    // "scan.tiff" is compared as TIF and found, while "scan.jpeg" gives JPE, which is not in the
    // table and answers kFileTypeUnknown.
    char extension[4] = {};
    for (int i = 0; i < 3 && dot[1 + i] != '\0'; ++i)
        extension[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[1 + i])));
    static constexpr struct {
        const char* extension;
        int16_t type;
    } kTypes[] = {{"PCX", kFileTypePcx}, {"PCC", kFileTypePcx},  {"BMP", kFileTypeBmp},  {"PCT", kFileTypePict},
                  {"PNT", kFileTypePnt}, {"GIF", kFileTypeGif},  {"TIF", kFileTypeTiff}, {"JPG", kFileTypeJpeg},
                  {"PCD", kFileTypePhotoCd}};
    for (const auto& known : kTypes)
        if (std::strcmp(extension, known.extension) == 0)
            return known.type;
    return kFileTypeUnknown;
}

} // namespace

// Reads a file into an image of its own, without touching the document's. The caller owns the
// result; null stands for any failure, from opening the file to adopting the pixels.
TmmTypedImage* OvImageMFCDoc::LoadImageFileAsTypedImage(const char* path)
{
    CFileStream file;
    file.SetPath(FilePath(path != nullptr ? path : ""));
    if (!file.Open(kEntryOpenRead))
        return nullptr;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr) {
        file.Close();
        return nullptr;
    }
    image->fileType = LoadedFileType(path);
    // The codec reads through the stream's handle, so the stream must stay open until
    // ReadOpenedImage has returned.
    image->codecHandle = file.GetHandle();
    // Only negative statuses are failures; 0 and positive values go on to the reading.
    int16_t status = OpenImageAndAllocate(image);
    if (status >= 0)
        status = ReadOpenedImage(image);
    file.Close();

    TmmTypedImage* typed = nullptr;
    if (status >= 0) {
        typed = new (std::nothrow) TmmTypedImage;
        if (typed != nullptr && typed->AdoptDescriptor(*image) != kTypedImageOk) {
            delete typed;
            typed = nullptr;
        }
    }
    // Pixels the typed image did not take over go with the record.
    if (typed == nullptr && image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    // The record is freed on both outcomes. After a successful adoption the pixels live on in the
    // typed image.
    FreeImageDescriptor(image);
    return typed;
}

void OvImageMFCDoc::SetStorageFlags(BOOL value)
{
    // The two framework flags tell a save whether to keep the storage it wrote and whether it is
    // the one loaded from. They change together, so a copy written for someone else does not
    // become the document's own storage.
    m_bRemember = value;
    m_bSameAsLoad = value;
}

// ---- What the document supplies to its data -------------------------------------------------

void OvImageMFCDoc::CloseDocument() { OnCloseDocument(); }

void OvImageMFCDoc::RefreshViewCores()
{
    // The cores keep nothing of the document that would need refreshing.
}

void OvImageMFCDoc::OnPathChanged()
{
    const char* path = filePath_.GetPath();
    SetPathName(path != nullptr ? path : "", TRUE);
    // The framework titled the document with the bare file name; the views
    // put their zoom (and the modified mark) back after it.
    for (CView* view : m_viewList) {
        // Views that host no image core are passed over.
        auto* host = dynamic_cast<ImageViewCoreHost*>(view);
        if (ImageViewCore* core = host != nullptr ? host->GetViewCore() : nullptr)
            core->UpdateTitle();
    }
}

// More than a getter: it also makes the chosen view's core the document's, so calling it can
// change which window later commands act on.
ImageWindowRecord* OvImageMFCDoc::GetImageWindow()
{
    // Without a view the core set earlier is left as it is.
    if (m_viewList.empty())
        return nullptr;
    // With several windows on the picture its commands act through the one
    // the user works in: that window's viewed channels, zoom and selection
    // outline are the ones the command must follow. Without one of them in
    // front, the first window.
    CView* chosen = m_viewList.front();
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CMDIChildWnd* front = main != nullptr ? main->MDIGetActive() : nullptr;
    // If the window in front belongs to another document, no view matches and the first one stays
    // chosen.
    if (front != nullptr)
        for (CView* view : m_viewList)
            if (view->GetParentFrame() == front && dynamic_cast<ImageViewCoreHost*>(view) != nullptr) {
                chosen = view;
                break;
            }
    auto* host = dynamic_cast<ImageViewCoreHost*>(chosen);
    ImageViewCore* core = host != nullptr ? host->GetViewCore() : nullptr;
    SetViewCore(core);
    return core != nullptr ? core->GetImageWindow() : nullptr;
}

void OvImageMFCDoc::OnChangedViewList()
{
    // With the last view gone there is nothing to choose from, and the pointers are left for the
    // closing that follows.
    if (!m_viewList.empty() && (viewCore_ != nullptr || imageWindow_ != nullptr)) {
        bool attachedLeft = false;
        for (CView* view : m_viewList) {
            auto* host = dynamic_cast<ImageViewCoreHost*>(view);
            // The stored core is compared as a bare pointer first and used only once it matches a
            // view still in the list, so a freed core is not touched. Core and window must both
            // match.
            if (host != nullptr && host->GetViewCore() == viewCore_ && viewCore_ != nullptr &&
                viewCore_->GetImageWindow() == imageWindow_)
                attachedLeft = true;
        }
        // The closed window's core and record are freed: nothing may reach
        // them through the document any more.
        if (!attachedLeft)
            imageWindow_ = GetImageWindow();
    }
    // Last on purpose: the framework's handler closes an automatically deleted document when its
    // list is empty, so no member may be used after it.
    COleServerDoc::OnChangedViewList();
}

int16_t OvImageMFCDoc::CountOwnImageWindows()
{
    int16_t count = 0;
    for (CView* view : m_viewList) {
        auto* host = dynamic_cast<ImageViewCoreHost*>(view);
        ImageViewCore* core = host != nullptr ? host->GetViewCore() : nullptr;
        // Views whose core has no window yet are not counted, so the result can be smaller than
        // the number of views.
        if (core != nullptr && core->GetImageWindow() != nullptr)
            ++count;
    }
    return count;
}

void OvImageMFCDoc::UpdateAllViews(LPARAM hint) { CDocument::UpdateAllViews(nullptr, hint, nullptr); }

// ---- Serialization --------------------------------------------------------------------------

bool OvImageMFCDoc::OpenTemporaryFile()
{
    char folder[MAX_PATH] = {};
    // With 0 as its number, GetTempFileName creates the file as well as the name. The name is
    // emptied on failure, so that DeleteTemporaryFile has nothing to remove.
    if (::GetTempPath(sizeof folder, folder) == 0 || ::GetTempFileName(folder, "PTMP", 0, temporaryFileName_) == 0) {
        temporaryFileName_[0] = '\0';
        return false;
    }
    // If this fails, the name is kept, and DeleteTemporaryFile can still remove the file already
    // created.
    return temporaryFile_.Open(temporaryFileName_, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary) !=
           FALSE;
}

void OvImageMFCDoc::DeleteTemporaryFile()
{
    // The handle is closed first, since Windows would not delete a file held open here. Abort
    // closes without throwing, which also suits the destructor.
    if (temporaryFile_.m_hFile != CFile::hFileNull)
        temporaryFile_.Abort();
    if (temporaryFileName_[0] != '\0') {
        ::DeleteFile(temporaryFileName_);
        // An empty name marks the file as gone and makes a second call do nothing.
        temporaryFileName_[0] = '\0';
    }
}

bool OvImageMFCDoc::WriteEmbeddedImage(CFile* file)
{
    if (image_ == nullptr)
        return false;
    // The conversion works on a copy of its own, so the document's image
    // keeps its depth, pixels and undo versions whatever the save does.
    ImageDescriptorRecord* copy = DuplicateImage(image_);
    if (copy == nullptr)
        return false;
    // The encoder writes straight to this handle, so the caller must pass an open file and keep it
    // open until the save returns.
    copy->codecHandle = file->m_hFile;
    // The value is 0x5F, which is 95, shifted up by 16 bits.
    copy->formatOptions = kJpegQuality95;
    copy->fileType = kFileTypeJpeg;
    // The conversion comes first, and a failure there skips the save. It must answer exactly 0,
    // while the save passes with any status that is not negative.
    const bool written = ConvertImageMode(nullptr, copy, kConvertToRgb) == 0 && SaveImageByType(copy) >= 0;
    FreeImage(copy);
    return written;
}

bool OvImageMFCDoc::ReadEmbeddedImage(CFile* file)
{
    // The path is taken while the file is still open, because the reopening and the opening by
    // name below both depend on it.
    const std::string path = file->GetFilePath();
    const bool temporary = file == &temporaryFile_;
    // Closed so that the entry can open the same file by its path. The ways out below that follow
    // call reopen, which gives the archive its file back; the temporary file stays closed, as
    // Serialize deletes it next.
    file->Close();
    auto reopen = [&] {
        if (!temporary)
            file->Open(path.c_str(), CFile::modeRead | CFile::typeBinary);
    };
    // A journal file handed over for this file is no image: the document
    // takes its entry as it is and replays the journal on its source.
    if (MediaFile* pending = temporary ? nullptr : GetPendingOpenEntry();
        pending != nullptr && pending->GetKind() == kEntryKindJournal && pending->GetPathText() != nullptr) {
        std::error_code error;
        // Compares the files themselves, so two spellings of one path still match. With the error
        // code a missing file gives false instead of an exception.
        if (std::filesystem::equivalent(pending->GetPathText(), path, error)) {
            const int opened = ImageDocumentData::OnOpenDocument(FilePath(path.c_str()));
            reopen();
            return opened != 0;
        }
    }
    MediaFile* entry = NewImageEntry(path.c_str());
    if (entry == nullptr) {
        reopen();
        return false;
    }
    ImagingAppServices* services = GetAppServices();
    if (!path.empty() && services != nullptr)
        services->MatchFileType(path.c_str(), 0);
    // A trial opening, as in PrepareOpenFromPath; until the entry is in the pending slot a failure
    // must delete it here.
    if (!entry->OpenFile(kEntryOpenRead)) {
        reopen();
        delete entry;
        return false;
    }
    entry->CloseFile();
    entry->IdentifyFile();
    if (services != nullptr)
        services->MatchFileType(path.c_str(), 1);
    // The entry has to be in the slot before OnOpenDocument runs, and from here on this method no
    // longer deletes it.
    SetPendingOpenEntry(entry);
    SetPendingOpenArea(nullptr);
    const int opened = ImageDocumentData::OnOpenDocument(FilePath(path.c_str()));
    // An entry the document did not take (it adopted a pending journal
    // document instead) is not left behind in the slot.
    if (GetMediaEntry() != entry && GetPendingOpenEntry() == entry)
        SetPendingOpenEntry(nullptr);
    reopen();
    return opened != 0;
}

bool OvImageMFCDoc::CopyTemporaryFileToArchive(CArchive& ar)
{
    const ULONGLONG length = temporaryFile_.GetLength();
    // Writing left the position at the end of the data, so the copy has to go back to the start.
    temporaryFile_.Seek(0, CFile::begin);
    return CopyInPieces(
        length, [&](BYTE* piece, UINT n) { return temporaryFile_.Read(piece, n) == n; },
        [&](const BYTE* piece, UINT n) { ar.Write(piece, n); });
}

bool OvImageMFCDoc::CopyArchiveToTemporaryFile(CArchive& ar)
{
    // The length is that of the archive's whole file, so the picture must be its only content. Had
    // something been read before, the last piece would come up short and the copy would fail.
    const bool copied = CopyInPieces(
        ar.GetFile()->GetLength(), [&](BYTE* piece, UINT n) { return ar.Read(piece, n) == n; },
        [&](const BYTE* piece, UINT n) { temporaryFile_.Write(piece, n); });
    if (copied)
        temporaryFile_.Seek(0, CFile::begin);
    return copied;
}

void OvImageMFCDoc::Serialize(CArchive& ar)
{
    // Storing without ready content writes nothing and still counts as success; loading is not
    // held back by this.
    if (ar.IsStoring() && ContentReady == 0)
        return;
    CFile* file = ar.GetFile();
    // A document in a container's storage has no file name of its own; the
    // image goes through a temporary file there.
    const bool useTemporary = file == nullptr || file->GetFilePath().empty();
    // Stays false when the temporary file cannot be opened, so that case also ends in the
    // exception below.
    bool done = false;
    try {
        if (!useTemporary || OpenTemporaryFile()) {
            CFile* target = useTemporary ? &temporaryFile_ : file;
            // The archive gets the temporary file's bytes only after the whole picture has been
            // written, so a failed conversion or encoding puts nothing into it.
            if (ar.IsStoring())
                done = WriteEmbeddedImage(target) && (!useTemporary || CopyTemporaryFileToArchive(ar));
            else if (useTemporary)
                done = CopyArchiveToTemporaryFile(ar) && ReadEmbeddedImage(&temporaryFile_);
            else
                done = ReadEmbeddedImage(file);
        }
    } catch (const CFileException&) {
        // The exception is held back so that the temporary file can be removed first; the caller
        // then gets a single kind of failure.
        done = false;
    } catch (const CArchiveException&) {
        done = false;
    }
    // Must come before the throw, which would otherwise skip it and leave the file until the
    // document is destroyed.
    if (useTemporary)
        DeleteTemporaryFile();
    if (!done)
        throw CArchiveException(kSerializeFailure);
}
