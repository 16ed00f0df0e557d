// The Direct Catalog dialog (155 of the resource library), where the user
// says whether downloaded images go into a catalog, in which file format,
// into which image and catalog folders and with thumbnails made at once,
// and the format chooser (156), which picks one format of a given list.
// Both run modally through the dialog kit over the services' values.
#pragma once

#include <cstdint>

class SettingsHost;

constexpr int16_t kDirectCatalogTemplate = 155;
constexpr int16_t kFormatChooserTemplate = 156;
// Items of the format chooser.
constexpr int16_t kFormatChooserCurrentText = 515;
constexpr int16_t kFormatChooserList = 516;
// The chooser modes of the two folder buttons.
constexpr int16_t kImageFolderChooserMode = 2;
constexpr int16_t kCatalogFolderChooserMode = 3;

// The forms of the Direct Catalog dialog: the imaging layer's, whose radio
// buttons 515 and 516 say whether downloads go into a catalog, and the
// product's, where the download option says that and the two buttons stay
// unbound.
enum class DirectCatalogForm { WithSaveChoice, Product };

// The dialog's result: 1 for OK, 2 for Cancel (0 when it could not be
// made). OK stores the choices in the services; Cancel stores nothing.
int RunDirectCatalogDialog(SettingsHost& host, DirectCatalogForm form = DirectCatalogForm::WithSaveChoice);
// 1 when a format was chosen (it becomes the services' file format), 0
// when cancelled or when there is nothing to choose from.
int RunFormatChooserDialog(SettingsHost& host, const int16_t* codes, int count);
