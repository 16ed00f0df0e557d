// The command registry: search order and the second-id flag, the product's
// twenty entries, single deletion of shared objects, and registration that
// stops at the first entry without memory.
#include "app/CommandRegistry.h"

#include "acquire/AcquireDeviceOperation.h"
#include "app/ImagingAppServices.h"
#include "operations/RegisteredOperations.h"
#include "platform/win/Memory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <typeinfo>
#include <vector>

namespace {

// An operation that counts its deletions.
int g_deleted = 0;
class CountedOperation : public ImageOperation {
public:
    ~CountedOperation() override { ++g_deleted; }
};

// Services whose registration is the product's.
class ProductServices : public ImagingAppServices {
public:
    void RegisterCommandObjects() override
    {
        commandRegistry_ = new CommandRegistry();
        registered = RegisterProductCommandObjects(*commandRegistry_);
    }
    int registered = -1;
};

struct Row {
    int32_t firstId;
    int32_t secondId;
    const std::type_info& type;
    int16_t commandNumber;
};

// The product's entries, in order.
const Row kProductRows[] = {
    {-1, 33351, typeid(RemapOperation), 5220},
    {-1, 33199, typeid(RemapOperation), 5220},
    {-1, 33204, typeid(MosaicFilter), 5223},
    {33340, -1, typeid(AcquireDeviceOperation), 0},
    {32902, -1, typeid(HistogramCommand), 5243},
    {-1, 33224, typeid(BrownToneOperation), 5227},
    {-1, 33196, typeid(SobelEdgesFilter), 5331},
    {-1, 33226, typeid(SharpenSoftenFilter), 5229},
    {-1, 33179, typeid(CellShuffleFilter), 5324},
    {-1, 33195, typeid(MotionBlurFilter), 5321},
    {-1, 33197, typeid(TexturizeFilter), 5315},
    {33376, -1, typeid(LevelsOperation), 5243},
    {33052, 33187, typeid(SquishDistortion), 5323},
    {33055, 33193, typeid(StretchDistortion), 5322},
    {32817, 33178, typeid(BlurFilter), 5228},
    {33053, 33189, typeid(ModeFilter), 5316},
    {32811, 33191, typeid(EmbossCommand), 5222},
    {33061, 33198, typeid(CellRotateFilter), 5325},
    {32814, 33188, typeid(ZigzagFilter), 5226},
    {33037, -1, typeid(AutoContrastOperation), 5243},
};

class CommandRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { g_deleted = 0; }
    void TearDown() override { vl::platform::FailAllocationsAfter(-1); }
};

TEST_F(CommandRegistryTest, FirstIdIsTestedBeforeSecondAndEarlierEntriesWin)
{
    CommandRegistry registry;
    auto* a = new CountedOperation();
    auto* b = new CountedOperation();
    ASSERT_EQ(registry.Add(a, 100, 200), 1);
    ASSERT_EQ(registry.Add(b, 200, 100), 1);
    ASSERT_EQ(registry.Add(nullptr, 300, 400), 1);

    struct Case {
        int32_t id;
        ImageOperation* expected;
        int flag;
    };
    const Case cases[] = {
        {100, a, 0},       // a's first id
        {200, a, 1},       // a's second id beats b's first id
        {300, nullptr, 0}, // an entry without object
        {400, nullptr, 1},
        {500, nullptr, 0},
        {-1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int flag = 7;
        EXPECT_EQ(registry.Find(c.id, &flag), c.expected);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(registry.Find(c.id, nullptr), c.expected);
    }
    registry.DeleteObjects();
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(CommandRegistryTest, SharedObjectIsDeletedOnce)
{
    auto* registry = new CommandRegistry();
    auto* shared = new CountedOperation();
    auto* single = new CountedOperation();
    registry->Add(shared, -1, 1);
    registry->Add(single, 2, -1);
    registry->Add(shared, -1, 3);
    registry->Add(shared, 4, 5);
    registry->DeleteObjects();
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(registry->Find(3, nullptr), nullptr);
    registry->FreeNodes();
    EXPECT_EQ(registry->First(), nullptr);
    delete registry;
}

TEST_F(CommandRegistryTest, AddWithoutMemoryKeepsNothing)
{
    CommandRegistry registry;
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(registry.Add(nullptr, 1, 2), 0);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(registry.First(), nullptr);
    EXPECT_EQ(registry.Find(1, nullptr), nullptr);
}

TEST_F(CommandRegistryTest, ProductRegistrationFindsEveryObject)
{
    ProductServices services;
    services.InitializeApplication();
    ASSERT_EQ(services.registered, 20);

    std::vector<const ImageOperation*> objects;
    for (const Row& row : kProductRows) {
        for (int role = 0; role < 2; ++role) {
            const int32_t id = role == 0 ? row.firstId : row.secondId;
            if (id == -1)
                continue;
            SCOPED_TRACE(id);
            int flag = 7;
            ImageOperation* object = services.FindCommandObject(id, &flag);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(flag, role);
            EXPECT_EQ(typeid(*object), row.type);
            EXPECT_EQ(object->progressTextId, row.commandNumber);
            EXPECT_EQ(services.GetCommandObject(id, nullptr), object);
            if (std::find(objects.begin(), objects.end(), object) == objects.end())
                objects.push_back(object);
        }
    }
    // 19 objects in 20 entries: 33199 is the object of 33351.
    EXPECT_EQ(objects.size(), 19u);
    int flag = 0;
    EXPECT_EQ(services.FindCommandObject(33199, &flag), services.FindCommandObject(33351, nullptr));
    EXPECT_EQ(flag, 1);

    for (int32_t absent : {33200, 0, 33341, 32773}) {
        flag = 7;
        EXPECT_EQ(services.FindCommandObject(absent, &flag), nullptr);
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(services.GetCommandRegistryForward(), services.GetCommandRegistry());
    // The services' destructor deletes every object once (the address
    // sanitizer build reports a second deletion or a leak).
}

TEST_F(CommandRegistryTest, RegistrationStopsAtTheFirstFailedEntry)
{
    // Four node blocks can be had, the fifth cannot.
    ProductServices services;
    vl::platform::FailAllocationsAfter(4);
    services.InitializeApplication();
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(services.registered, 4);
    for (int i = 0; i < 20; ++i) {
        const Row& row = kProductRows[i];
        const int32_t id = row.firstId != -1 ? row.firstId : row.secondId;
        SCOPED_TRACE(id);
        EXPECT_EQ(services.FindCommandObject(id, nullptr) != nullptr, i < 4);
    }
}

TEST_F(CommandRegistryTest, ServicesReleaseTheRegistryWithTheirObjectsOnce)
{
    class CountedServices : public ImagingAppServices {
    public:
        void RegisterCommandObjects() override
        {
            commandRegistry_ = new CommandRegistry();
            auto* shared = new CountedOperation();
            commandRegistry_->Add(shared, -1, 33351);
            commandRegistry_->Add(shared, -1, 33199);
            commandRegistry_->Add(new CountedOperation(), 33037, -1);
        }
    };
    {
        CountedServices services;
        services.InitializeApplication();
        ASSERT_NE(services.GetCommandRegistry(), nullptr);
        services.ReleaseCommandRegistry();
        EXPECT_EQ(g_deleted, 2);
        EXPECT_EQ(services.GetCommandRegistry(), nullptr);
        services.ReleaseCommandRegistry();
        EXPECT_EQ(g_deleted, 2);
        // The interface's own shut-down body releases what the services own.
        services.RegisterCommandObjects();
        EXPECT_EQ(services.ShutdownEngine(), 1);
        EXPECT_EQ(g_deleted, 4);
        services.RegisterCommandObjects();
    }
    EXPECT_EQ(g_deleted, 6);
}

TEST_F(CommandRegistryTest, WithoutRegistryNothingIsFoundAndTheFlagIsLeft)
{
    ImagingAppServices services;
    EXPECT_EQ(services.InitializeApplication(), 1);
    EXPECT_EQ(services.GetCommandRegistry(), nullptr);
    int flag = 7;
    EXPECT_EQ(services.FindCommandObject(33351, &flag), nullptr);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(services.GetCommandObject(33351, &flag), nullptr);
    EXPECT_EQ(flag, 7);
}

} // namespace
