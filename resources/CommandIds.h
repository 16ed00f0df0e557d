// The command ids of the program's menus, accelerators and side-panel tabs:
// the menus of the resource library name them (Velluna.rc reads this header
// with its `constants` statement) and the command tables of the code use the
// same names. The framework's standard commands (File, Edit, Window, Help)
// are in platform/framework/FrameworkCommandIds.h.
//
// Every line that defines an id has the form `constexpr UINT NAME = NUMBER;`
// so that the resource compiler can read it.
#pragma once

#include "platform/win/WinTypes.h"

// ---- The application's commands ---------------------------------------------

constexpr UINT kCommandTwainAcquire = 32771;
constexpr UINT kCommandAcquire = 32772;
constexpr UINT kCommandAcquireThroughHook = 32904;
constexpr UINT kCommandUpdateFromSource = 32899;
constexpr UINT kCommandUnitsInches = 32780;
constexpr UINT kCommandUnitsCentimetres = 32781;
constexpr UINT kCommandUnitsPoints = 33243;
constexpr UINT kCommandUnitsPicas = 33244;
constexpr UINT kCommandUnitsPixels = 33245;
constexpr UINT kCommandResolutionMode0 = 32782;
constexpr UINT kCommandResolutionMode1 = 32783;
// Photo CD resolutions: base, 4 base, 16 base (5196..5198).
constexpr UINT kCommandPcdResolutionBase = 32874;
constexpr UINT kCommandPcdResolution4Base = 32875;
constexpr UINT kCommandPcdResolution16Base = 32876;
constexpr UINT kCommandVirtualMemory = 32779;
constexpr UINT kCommandPlugInFolder = 32869;
constexpr UINT kCommandStartupOptions = 32884;
constexpr UINT kCommandLabelOptions = 32872;
constexpr UINT kCommandDirectCatalog = 33222;
constexpr UINT kCommandAutoThumbnail = 33309;
constexpr UINT kCommandSaveThumbnails = 33313;
constexpr UINT kCommandOpenFolderAsSheet = 32831;
constexpr UINT kCommandFindImages = 32900;
constexpr UINT kCommandCloseAllDocuments = 32870;
constexpr UINT kCommandTileFill = 33124;
// The engine's rounded-rectangle and curve trackers on the image windows.
constexpr UINT kCommandDrawRoundedRect = 33440;
constexpr UINT kCommandDrawCurve = 33441;
// The print option dialogs: screens, transfer curve, the third and fourth.
constexpr UINT kCommandPrintScreens = 32966;
constexpr UINT kCommandPrintTransferCurve = 32967;
constexpr UINT kCommandPrintOptions3 = 32968;
constexpr UINT kCommandPrintOptions4 = 32969;
// The floating windows and their switches.
constexpr UINT kCommandColorReadout = 32821;
constexpr UINT kCommandColorPalette = 32871;
constexpr UINT kCommandPlaceFloatingWindows = 32855;
constexpr UINT kCommandWindowSwitch0 = 32961;
constexpr UINT kCommandWindowSwitch4 = 32962;
constexpr UINT kCommandOwnCheckSwitch = 32873;
constexpr UINT kCommandNothing32963 = 32963;
// Commands that are always disabled.
constexpr UINT kCommandDisabled32867 = 32867;
constexpr UINT kCommandDisabled32868 = 32868;
constexpr UINT kCommandDisabled33211 = 33211;
constexpr UINT kCommandDisabled33306 = 33306;

// ---- Collections and downloads ------------------------------------------------

constexpr UINT kCommandOpenCollection = 33210;
constexpr UINT kCommandNewCollection = 33272;
constexpr UINT kCommandDownloadAsk = 33382;
constexpr UINT kCommandDownloadOpen = 33383;
constexpr UINT kCommandDownloadIntoOpened = 33384;
constexpr UINT kCommandDownloadIntoCurrent = 33385;

// ---- The side panel's tabs ---------------------------------------------------

constexpr UINT kCommandPanelEnhanceTab = 1636;
constexpr UINT kCommandPanelShareTab = 1637;
constexpr UINT kCommandPanelWebLinksTab = 1638;
constexpr UINT kCommandPanelAcquireTab = 1651;

// ---- The main frame and the product's frame -----------------------------------

constexpr UINT kToggleStatusBarCommand = 32880;
constexpr UINT kStatusBarShownCommand = 32881; // what a status-bar mode of 1 runs: nothing
constexpr UINT kStatusBarOtherCommand = 32882; // what any other mode runs: nothing
constexpr UINT kIdleFrameCommand = 32883;      // nothing
constexpr UINT kFullScreenCommand = 33102;
constexpr UINT kDisabledFrameCommand = 33096;
constexpr UINT kToggleBar4321Command = 33106;
// Opens the magic wand's tolerance dialog.
constexpr UINT kCommandWandTolerance = 33108;
// The Choose Font dialog on the active image window's selected text object
// (the text tool's default style when none is selected).
constexpr UINT kCommandTextFont = 33109;
constexpr UINT kProductValueACommand = 33150;
constexpr UINT kProductValueAAltCommand = 1122;
constexpr UINT kProductValueB1Command = 33144;
constexpr UINT kProductValueB1AltCommand = 1124;
constexpr UINT kProductValueB2Command = 33145;
constexpr UINT kProductValueB2AltCommand = 1126;
// The paper texture dialog, from the Options menu and the side panel's button.
constexpr UINT kCommandPaperTexture = 33123;
constexpr UINT kCommandPaperTextureAlt = 1187;

// ---- The image document: File menu -------------------------------------------

constexpr UINT kCommandRevert = 32775;
constexpr UINT kCommandPrintLook = 32777;
constexpr UINT kCommandSendByMail = 32992;
constexpr UINT kCommandFileInfo = 32833;
constexpr UINT kCommandSaveSelectionAs = 33121;

// ---- The image document: Edit menu -------------------------------------------

constexpr UINT kCommandEditPasteInto = 32906;
constexpr UINT kCommandEditPasteOutside = 32907;
constexpr UINT kCommandEditPasteThreeQuarters = 33387;
constexpr UINT kCommandEditPasteOneQuarter = 33388;
constexpr UINT kCommandEditPasteFromFile = 32903;
constexpr UINT kCommandEditCrop = 32786;
constexpr UINT kCommandEditChooseCropTool = 33208;
// The free resize and free rotate tools made current from the menu. The
// document windows share one menu, so these keep clear of the photo page's
// commands (33213 is its Text Font).
constexpr UINT kCommandFreeResizeTool = 33442;
constexpr UINT kCommandFreeRotateTool = 33443;
constexpr UINT kCommandEditFloatControls = 32787;
constexpr UINT kCommandEditSelectAll = 32788;
constexpr UINT kCommandEditSelectNone = 32789;
constexpr UINT kCommandEditInvertSelection = 32790;
constexpr UINT kCommandEditFeather = 32791;
// Selection by colour: grow to similar colours, similar colours anywhere,
// the outline's colours.
constexpr UINT kCommandSelectGrow = 32915;
constexpr UINT kCommandSelectSimilar = 32916;
constexpr UINT kCommandSelectByOutlineColours = 32917;
// The selection mask loaded from and saved into the separate planes 4 to 6.
constexpr UINT kCommandLoadMaskPlane4 = 32926;
constexpr UINT kCommandLoadMaskPlane5 = 32927;
constexpr UINT kCommandLoadMaskPlane6 = 32928;
constexpr UINT kCommandSaveMaskPlane4 = 32929;
constexpr UINT kCommandSaveMaskPlane5 = 32930;
constexpr UINT kCommandSaveMaskPlane6 = 32931;
constexpr UINT kCommandNothing32932 = 32932;
constexpr UINT kCommandNothing32933 = 32933;
// Text objects.
constexpr UINT kCommandRenderSelectedText = 1144;
constexpr UINT kCommandFlattenTextObjects = 1143;
// What accelerators send: crop, select all, select none, feather, image
// size, and one that does nothing.
constexpr UINT kCommandCropKey = 1112;
constexpr UINT kCommandSelectAllKey = 1113;
constexpr UINT kCommandSelectNoneKey = 1115;
constexpr UINT kCommandFeatherKey = 1117;
constexpr UINT kCommandImageSizeKey = 2115;
constexpr UINT kCommandNothing1127 = 1127;

// ---- The image document: Image menu ------------------------------------------

// Colour modes.
constexpr UINT kCommandModeRgb = 32891;
constexpr UINT kCommandModeRgbLevels = 32892;
constexpr UINT kCommandModeIndexedImagePalette = 32893;
constexpr UINT kCommandModeIndexedWebPalette = 32894;
constexpr UINT kCommandModeGrey = 32895;
constexpr UINT kCommandModeGreyLevels = 32896;
constexpr UINT kCommandModeBilevel = 32897;
constexpr UINT kCommandModeIndexedDialog = 32910;
constexpr UINT kCommandModeCmyk = 32912;
constexpr UINT kCommandBilevelThreshold = 33127;
constexpr UINT kCommandBilevelPattern = 33128;
constexpr UINT kCommandBilevelDiffusion = 33151;
// Turns and size.
constexpr UINT kCommandTurnHalf = 32888;
constexpr UINT kCommandTurnLeft = 32889;
constexpr UINT kCommandTurnRight = 32890;
constexpr UINT kCommandImageSize = 32887;
constexpr UINT kCommandImageSizeToo = 32958;
constexpr UINT kCommandCanvasSize = 32959;
constexpr UINT kCommandResolution = 32960;
constexpr UINT kCommandRotateByAngle = 32839;
constexpr UINT kCommandLayerA = 32837;
constexpr UINT kCommandLayerB = 32838;
constexpr UINT kCommandNoAction = 32840;
// Cleanup.
constexpr UINT kCommandRemoveMoire = 32835;
// Levels, with its dialog, and the histogram of the selection.
constexpr UINT kCommandLevels = 33376;
constexpr UINT kCommandHistogram = 32902;
constexpr UINT kCommandRegionMode0 = 32834;
constexpr UINT kCommandRegionMode1 = 32865;
// The automatic fixes.
constexpr UINT kCommandAutoLevels = 33065;
constexpr UINT kCommandAutoTrim = 33066;
constexpr UINT kCommandAutoSoften = 33067;
constexpr UINT kCommandAutoColor = 33068;
constexpr UINT kCommandAutoSharpen = 33069;
constexpr UINT kCommandAutoStraighten = 33070;
constexpr UINT kCommandAutoFixAll = 33037;
// The edit dialog, the palette editors, full screen, colour replace.
constexpr UINT kCommandEditDialog0 = 32877;
constexpr UINT kCommandEditDialog1 = 32878;
constexpr UINT kCommandEditDialog2 = 32879;
constexpr UINT kCommandEditDialogPlain = 32905;
constexpr UINT kCommandPaletteHue = 33111;
constexpr UINT kCommandPaletteField = 33112;
constexpr UINT kCommandPaletteEditor = 33113;
constexpr UINT kCommandPaletteSwatches = 33114;
constexpr UINT kCommandLoadPalette = 33115;
constexpr UINT kCommandSavePalette = 33116;
constexpr UINT kCommandFullScreen = 33103;
constexpr UINT kCommandColorReplace = 1750;
// The command that works from an example picture.
constexpr UINT kCommandFromExamplePicture = 33197;

// ---- The image view ----------------------------------------------------------

constexpr UINT kCmdToggleSelectionOutline = 32918;
constexpr UINT kCmdToggleMaskOverlay = 32919;
// Overlay colours: red, green, blue, cyan, magenta, yellow.
constexpr UINT kCmdOverlayRed = 32920;
constexpr UINT kCmdOverlayYellow = 32925;
constexpr UINT kCmdFitInWindow = 32822;
constexpr UINT kCmdZoomIn = 32824;
constexpr UINT kCmdZoomOut = 32826;
constexpr UINT kCmdActualPixels = 32901;
constexpr UINT kCmdZoomDialog = 32934;
constexpr UINT kCmdSelectZoomTool = 33207;    // engine tool 18
constexpr UINT kCmdSelectZoomOutTool = 33315; // engine tool 27
// All channels, then twelve single channels and planes.
constexpr UINT kCmdShowAllChannels = 32936;
constexpr UINT kCmdShowLastChannel = 32948;
// The zoom presets 1 to 14 (1:32 up to 16:1), by preset index - 1.
constexpr UINT kCmdZoomPresets[14] = {33147, 33146, 33134, 33133, 33132, 33131, 33139,
                                      33135, 33136, 33137, 33138, 33130, 33148, 33149};
// Scroll commands: 1104 does nothing; 1105 the 1:1 preset; 1106 fit in
// window; 1107 to 1111 scroll this view to the top left, top right, bottom
// left, bottom right and centre; 1114, 1116, 1118, 1120 and 1123 do the same
// for every view of the document.
constexpr UINT kCmdViewNothing = 1104;
constexpr UINT kCmdViewActualSize = 1105;
constexpr UINT kCmdViewFit = 1106;
constexpr UINT kCmdScrollTopLeft = 1107;
constexpr UINT kCmdScrollTopRight = 1108;
constexpr UINT kCmdScrollBottomLeft = 1109;
constexpr UINT kCmdScrollBottomRight = 1110;
constexpr UINT kCmdScrollCentre = 1111;
constexpr UINT kCmdScrollAllTopLeft = 1114;
constexpr UINT kCmdScrollAllTopRight = 1116;
constexpr UINT kCmdScrollAllBottomLeft = 1118;
constexpr UINT kCmdScrollAllBottomRight = 1120;
constexpr UINT kCmdScrollAllCentre = 1123;
// Slide shows: a new show (File menu), printing the slide grid and the
// Photo CD portfolio export of the slide-show window.
constexpr UINT kCommandNewSlideShow = 33415;
constexpr UINT kCommandPrintSlideGrid = 33416;
constexpr UINT kCommandExportPortfolio = 33417;
// Photo pages: a new page from the template library (File menu).
constexpr UINT kCommandNewPhotoPage = 33460;
