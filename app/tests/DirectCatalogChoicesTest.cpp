/*
 * Checks the rules behind the Direct Catalog choices without opening a window. A fake settings
 * host supplies the values that a state is taken from and receives what is stored, so each effect
 * can be read back from its fields.
 */
#include "app/DirectCatalogChoices.h"
#include "app/tests/FakeSettingsHost.h"

#include <gtest/gtest.h>

TEST(DirectCatalogChoicesTest, FormatTable)
{
    struct Case {
        int16_t code;
        int index;
        UINT string;
    };
    // An unknown code such as 5 or -1 falls back to list position 0 but has string 0, which tells
    // it apart from the real code 0 with string 8600.
    for (Case c : {Case {0, 0, 8600}, Case {7, 1, 8601}, Case {3, 2, 8607}, Case {6, 3, 8603}, Case {11, 4, 8604},
                   Case {4, 5, 8608}, Case {2, 6, 8602}, Case {24, 7, 8609}, Case {5, 0, 0}, Case {-1, 0, 0}}) {
        EXPECT_EQ(c.index, CatalogFormatIndex(c.code)) << c.code;
        EXPECT_EQ(c.string, CatalogFormatString(c.code)) << c.code;
    }
}

TEST(DirectCatalogChoicesTest, DialogStartsFromTheServicesAndOkStoresTheChoice)
{
    vl::test::FakeHost host;
    host.imageFolder = "/pictures/";
    DirectCatalogState state = DirectCatalogState::Take(host);
    EXPECT_EQ(kDirectCatalogSaveNormally, state.InitialRadio());
    EXPECT_FALSE(DirectCatalogItemsEnabled(state.InitialRadio()));
    EXPECT_EQ(4, CatalogFormatIndex(state.fileFormat)); // JPEG
    EXPECT_EQ(1, state.autoThumbnail);

    state.ChooseCatalogFolder("/catalogs");
    // The last argument is a list position, not a code: position 7 is stored as code 24.
    state.Store(host, kDirectCatalogSaveToCatalog, FALSE, 7);
    EXPECT_EQ(1, host.saveToCatalog);
    EXPECT_EQ(0, host.autoThumbnail);
    EXPECT_EQ(24, host.fileFormat);
    EXPECT_EQ("/pictures/", host.imageFolder);
    EXPECT_EQ("/catalogs/", host.catalogFolder);
    EXPECT_TRUE(DirectCatalogItemsEnabled(kDirectCatalogSaveToCatalog));

    // A dialog opened without folders stores none.
    vl::test::FakeHost bare;
    DirectCatalogState none = DirectCatalogState::Take(bare);
    none.Store(bare, kDirectCatalogSaveNormally, TRUE, 0);
    EXPECT_FALSE(bare.imageFolder.has_value());
    EXPECT_FALSE(bare.catalogFolder.has_value());
    EXPECT_EQ(0, bare.fileFormat);
    EXPECT_EQ(0, bare.saveToCatalog);
}

TEST(DirectCatalogChoicesTest, FormatChooser)
{
    const int16_t codes[] = {11, 5, 0};
    EXPECT_EQ((std::vector<UINT> {8604, 0, 8600}), FormatChooserStrings(codes, 3));
    EXPECT_TRUE(FormatChooserStrings(codes, 0).empty());

    vl::test::FakeHost host;
    // Position 2 picks code 0. Positions 3 and -1 lie outside the three codes and are answered
    // with 0.
    EXPECT_EQ(1, StoreFormatChoice(host, codes, 3, 2));
    EXPECT_EQ(0, host.fileFormat);
    EXPECT_EQ(0, StoreFormatChoice(host, codes, 3, 3));
    EXPECT_EQ(0, StoreFormatChoice(host, codes, 3, -1));
}
