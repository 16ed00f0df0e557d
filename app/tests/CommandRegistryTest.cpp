// The command registry: search order and the second-id flag, the product's
// twenty-five entries, single deletion of shared objects, registration that
// stops at the first entry without memory, and the orientation operations
// run on planes as the edit dialog's panels find them.
#include "app/ProductCommandObjects.h"
#include "model/CommandRegistry.h"

#include "acquire/AcquireDeviceOperation.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImagingAppServices.h"
#include "operations/RegisteredOperations.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/OrientationOperation.h"
#include "operations/tests/OrientationReference.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <typeinfo>
#include <vector>

namespace {

// An operation that counts its deletions.
int g_deleted = 0;
// The registry holds ImageOperation pointers, so the count rises only because the base destructor
// is virtual: deleting through the base pointer still reaches this override.
class CountedOperation : public ImageOperation {
public:
    ~CountedOperation() override { ++g_deleted; }
};

// Services whose registration is the product's.
class ProductServices : public ImagingAppServices {
public:
    // InitializeApplication calls this hook, so a test that limits memory must set the limit
    // before that call. The return value is kept because it counts the entries made: 25 when all
    // succeed, fewer when a node could not be had.
    void RegisterCommandObjects() override
    {
        commandRegistry_ = new CommandRegistry();
        registered = RegisterProductCommandObjects(*commandRegistry_);
    }
    // Starts at -1 so that a hook that did not run differs from a registration that ran and added
    // 0 entries.
    int registered = -1;
};

// One expected entry. An id of -1 means the entry has none in that role, and the tests skip it
// instead of looking it up.
struct Row {
    int32_t firstId;
    int32_t secondId;
    // A type_info cannot be copied, so the row keeps a reference; what typeid refers to lives
    // until the program ends.
    const std::type_info& type;
    // Compared with the object's progressTextId. It does not identify an object: 5243, for one,
    // belongs to three different types.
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
    {23, -1, typeid(OrientationOperation), 5162},
    {24, -1, typeid(OrientationOperation), 5162},
    {25, -1, typeid(OrientationOperation), 5162},
    {26, -1, typeid(OrientationOperation), 5162},
    {27, -1, typeid(OrientationOperation), 5162},
};

class CommandRegistryTest : public ::testing::Test {
protected:
    // The counter is global, so deletions from an earlier test, including those made by
    // destructors after its last check, would otherwise be counted here.
    void SetUp() override { g_deleted = 0; }
    // Runs even after a fatal assertion has left the test body, so a limit on allocations cannot
    // carry over into the next test.
    void TearDown() override { vl::platform::FailAllocationsAfter(-1); }
};

TEST_F(CommandRegistryTest, FirstIdIsTestedBeforeSecondAndEarlierEntriesWin)
{
    CommandRegistry registry;
    auto* a = new CountedOperation();
    auto* b = new CountedOperation();
    ASSERT_EQ(registry.Add(a, 100, 200), 1);
    // The ids of b are those of a swapped, so 100 and 200 each occur in both entries and only the
    // search order decides which object is found.
    ASSERT_EQ(registry.Add(b, 200, 100), 1);
    ASSERT_EQ(registry.Add(nullptr, 300, 400), 1);

    struct Case {
        int32_t id;
        ImageOperation* expected;
        int flag;
    };
    // The flag tells more than the pointer: 400 and 500 both give null, but 400 matched the second
    // id of an entry without object and sets 1, while 500 matched nothing and gives 0.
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
        // 7 is a value Find does not produce, so a flag left unwritten fails the comparison, for a
        // miss as well.
        int flag = 7;
        EXPECT_EQ(registry.Find(c.id, &flag), c.expected);
        EXPECT_EQ(flag, c.flag);
        // The flag is optional: a null pointer must give the same object.
        EXPECT_EQ(registry.Find(c.id, nullptr), c.expected);
    }
    registry.DeleteObjects();
    // Three entries but two deletions, since the third entry holds no object.
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(CommandRegistryTest, SharedObjectIsDeletedOnce)
{
    auto* registry = new CommandRegistry();
    auto* shared = new CountedOperation();
    auto* single = new CountedOperation();
    registry->Add(shared, -1, 1);
    registry->Add(single, 2, -1);
    // The shared object sits in entries 1, 3 and 4 with another object between, so it must be
    // recognised both next to its earlier entry and further away. Deleting per entry would count 4
    // instead of 2.
    registry->Add(shared, -1, 3);
    registry->Add(shared, 4, 5);
    registry->DeleteObjects();
    EXPECT_EQ(g_deleted, 2);
    // After the deletion a lookup must not hand out the dead object's address. The objects go
    // first and the nodes after them, because the nodes are the way to the objects.
    EXPECT_EQ(registry->Find(3, nullptr), nullptr);
    registry->FreeNodes();
    EXPECT_EQ(registry->First(), nullptr);
    delete registry;
}

TEST_F(CommandRegistryTest, AddWithoutMemoryKeepsNothing)
{
    CommandRegistry registry;
    // The argument is how many allocations may still succeed: 0 fails the very next one, and -1
    // lifts the limit.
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
    ASSERT_EQ(services.registered, 25);

    std::vector<const ImageOperation*> objects;
    for (const Row& row : kProductRows) {
        // The role doubles as the expected flag: 0 looks up the first id, 1 the second. A row such
        // as 33052 and 33187 is looked up both ways and must give one object.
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
            // Collects distinct addresses, so an object reached through two ids or two entries
            // counts once.
            if (std::find(objects.begin(), objects.end(), object) == objects.end())
                objects.push_back(object);
        }
    }
    // 24 objects in 25 entries: 33199 is the object of 33351.
    EXPECT_EQ(objects.size(), 24u);
    // These five entries share one type and one number, so the checks above cannot tell them
    // apart; only the orientation shows that each code got its own object.
    for (int16_t code = 23; code <= 27; ++code)
        EXPECT_EQ(static_cast<OrientationOperation*>(services.FindCommandObject(code, nullptr))->Orientation(), code);
    int flag = 0;
    EXPECT_EQ(services.FindCommandObject(33199, &flag), services.FindCommandObject(33351, nullptr));
    EXPECT_EQ(flag, 1);

    // With a registry present, a miss resets the flag to 0. 33200 and 33341 lie right beside the
    // registered 33199 and 33340, so a near match would show.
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
    for (int i = 0; i < static_cast<int>(std::size(kProductRows)); ++i) {
        const Row& row = kProductRows[i];
        // Each row has at least one id, so this picks a usable one: the first if present,
        // otherwise the second.
        const int32_t id = row.firstId != -1 ? row.firstId : row.secondId;
        SCOPED_TRACE(id);
        // Rows 0 to 3 are found and the rest, from 32902 on, are not. This holds only while the
        // table keeps the order of registration.
        EXPECT_EQ(services.FindCommandObject(id, nullptr) != nullptr, i < 4);
    }
}

// Returns the plane's bytes packed row by row without padding, one byte per pixel for the mask and
// three for the colours: a 130 x 70 plane gives 9100 or 27300 bytes.
std::vector<uint8_t> RegistryReadPlane(const ImagePlaneDescriptor& plane, bool mask)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height * (mask ? 1 : 3));
    // The reading calls take no handle and work on the image selected last, so the selection must
    // come first.
    EXPECT_GE(TmmSelectImage(mask ? MaskPlaneHandle(&plane) : plane.tmmImage), 0);
    EXPECT_EQ(mask ? TmmGetPlaneRect(bytes.data(), 0, 0, plane.height, plane.width)
                   : TmmGetPixelRect(bytes.data(), 0, 0, plane.height, plane.width, 0x07),
              kTmmOk);
    return bytes;
}

// Global because the handler that fills it captures nothing and so cannot reach the fixture.
std::vector<std::pair<int16_t, int16_t>> g_registryReports;

class RegistryOrientationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(memory_.Started());
        g_registryReports.clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_registryReports.emplace_back(code, detail); });
        services_.InitializeApplication();
    }
    void TearDown() override
    {
        // The images must go while memory_ still runs; the fixture's members are destroyed only
        // after TearDown.
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        SetReportErrorCodeHandler(nullptr);
    }
    // A 24-bit image of seeded noise whose mask holds noise too.
    ImageDescriptorRecord* Noise(int width, int height, unsigned seed)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 0);
        // Recorded at once, so TearDown frees the image even if a later assertion ends the test.
        images_.push_back(image);
        std::mt19937 random(seed);
        // Four bytes per pixel: the first three quarters are the colours and the last quarter the
        // mask. For 130 x 70 that is 36400 bytes, with the mask starting at 27300.
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        const ImagePlaneDescriptor& plane = image->planes[0];
        EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
        EXPECT_EQ(TmmPutPixelRect(bytes.data(), 0, 0, height, width, 0x07), kTmmOk);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_EQ(TmmPutPlaneRect(bytes.data() + static_cast<size_t>(width) * height * 3, 0, 0, height, width), kTmmOk);
        return image;
    }
    // The orientation codes are first ids, hence the flag 0. The checks here do not stop the test,
    // so callers must test the result for null before using it.
    ImageOperation* Registered(int16_t code)
    {
        int flag = 7;
        ImageOperation* object = services_.GetCommandObject(code, &flag);
        EXPECT_NE(object, nullptr);
        EXPECT_EQ(flag, 0);
        return object;
    }

    vl::test::TempFolder folder_{"vl-registry-orient."};
    // Declared after folder_, whose path it needs, and before services_; destruction runs in
    // reverse, so the folder outlasts the memory that spills into it.
    ScopedEngineMemory memory_{folder_.Path("spill/"), 256};
    ProductServices services_;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(RegistryOrientationTest, EachCodeWritesTheSourceMirroredOrTurnedIntoTheDestination)
{
    // Planes wider than the tiled memory's 64-pixel grid, not square.
    ImageDescriptorRecord* source = Noise(130, 70, 21);
    const std::vector<uint8_t> pixels = RegistryReadPlane(source->planes[0], false);
    const std::vector<uint8_t> mask = RegistryReadPlane(source->planes[0], true);
    const uint8_t background[4] = {9, 8, 7, 0};
    for (int16_t code = 23; code <= 27; ++code) {
        SCOPED_TRACE(code);
        const bool quarter = code == kOrientTurnClockwise || code == kOrientTurnAnticlockwise;
        // A quarter turn swaps the sides, so 130 x 70 needs a 70 x 130 destination. It starts with
        // noise from another seed, so pixels left unwritten differ from the expected result.
        ImageDescriptorRecord* destination = Noise(quarter ? 70 : 130, quarter ? 130 : 70, 22);
        ImageOperation* operation = Registered(code);
        ASSERT_NE(operation, nullptr);
        operation->SetParameters(background);
        const ShortRect from(0, 0, 130, 70);
        const ShortRect to(0, 0, destination->width, destination->height);
        ASSERT_EQ(operation->RunOnPlanes(&source->planes[0], &from, &destination->planes[0], &to), 0);
        EXPECT_EQ(RegistryReadPlane(destination->planes[0], false), NaivelyOriented(pixels, 130, 70, 3, code));
        EXPECT_EQ(RegistryReadPlane(destination->planes[0], true), NaivelyOriented(mask, 130, 70, 1, code));
    }
    EXPECT_TRUE(g_registryReports.empty());
}

TEST_F(RegistryOrientationTest, ATurnIntoARectangleOfTheSameShapeLeavesTheBackgroundBesideIt)
{
    // A quarter turn of a 6 x 4 rectangle into the same rectangle: the 4 x 6
    // result is centred and cut at the top and bottom; the columns beside
    // it take the background and are selected.
    ImageDescriptorRecord* source = Noise(10, 8, 23);
    ImageDescriptorRecord* destination = Noise(10, 8, 24);
    const std::vector<uint8_t> pixels = RegistryReadPlane(source->planes[0], false);
    const std::vector<uint8_t> before = RegistryReadPlane(destination->planes[0], false);
    // Left, top, right, bottom, with right and bottom exclusive: columns 2 to 7 and rows 3 to 6.
    const ShortRect area(2, 3, 8, 7);
    std::vector<uint8_t> piece;
    // Cuts the area out as a packed 6 x 4 piece, 18 bytes from each row of 10 pixels. Row 3 gives
    // bytes 96 to 113.
    for (int y = 3; y < 7; ++y)
        piece.insert(piece.end(), pixels.begin() + (y * 10 + 2) * 3, pixels.begin() + (y * 10 + 8) * 3);
    const std::vector<uint8_t> turned = NaivelyOriented(piece, 6, 4, 3, kOrientTurnClockwise); // 4 x 6

    ImageOperation* operation = Registered(kOrientTurnClockwise);
    ASSERT_NE(operation, nullptr);
    const uint8_t background[4] = {200, 100, 50, 0};
    operation->SetParameters(background);
    ASSERT_EQ(operation->RunOnPlanes(&source->planes[0], &area, &destination->planes[0], &area), 0);
    const std::vector<uint8_t> after = RegistryReadPlane(destination->planes[0], false);
    const std::vector<uint8_t> afterMask = RegistryReadPlane(destination->planes[0], true);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            const size_t at = (static_cast<size_t>(y) * 10 + x) * 3;
            // The default expectation is the destination's earlier pixel: outside the area nothing
            // may change.
            std::vector<uint8_t> expected(before.begin() + at, before.begin() + at + 3);
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                // Centring gives left 2 + (6 - 4) / 2 = 3 and top 3 + (4 - 6) / 2 = 2. Rows 3 to 6
                // of the area therefore show rows 1 to 4 of the piece, and its rows 0 and 5 are
                // cut off.
                const int tx = x - 3, ty = y - 2; // the turned piece lands at (3, 2)
                if (tx >= 0 && tx < 4)
                    expected.assign(turned.begin() + (ty * 4 + tx) * 3, turned.begin() + (ty * 4 + tx) * 3 + 3);
                else
                    expected = {200, 100, 50};
                // True inside the area only for columns 2 and 7, where tx is -1 and 4.
                if (tx < 0 || tx >= 4) {
                    EXPECT_EQ(afterMask[y * 10 + x], 255);
                }
            }
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.begin() + at + 3), expected);
        }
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
        // Releasing again must do nothing, which the count, still 2, confirms.
        services.ReleaseCommandRegistry();
        EXPECT_EQ(g_deleted, 2);
        // The interface's own shut-down body releases what the services own.
        services.RegisterCommandObjects();
        // The hook was called directly to make a second registry; that loses nothing because the
        // release had left the pointer null. Shutting down deletes its two objects, making 4.
        EXPECT_EQ(services.ShutdownEngine(), 1);
        EXPECT_EQ(g_deleted, 4);
        // This third registry is left for the destructor at the end of the block, which brings the
        // count to 6.
        services.RegisterCommandObjects();
    }
    EXPECT_EQ(g_deleted, 6);
}

TEST_F(CommandRegistryTest, WithoutRegistryNothingIsFoundAndTheFlagIsLeft)
{
    // The base class's own registration hook makes no registry, yet initialization still succeeds.
    ImagingAppServices services;
    EXPECT_EQ(services.InitializeApplication(), 1);
    EXPECT_EQ(services.GetCommandRegistry(), nullptr);
    int flag = 7;
    EXPECT_EQ(services.FindCommandObject(33351, &flag), nullptr);
    // Unlike a miss in an existing registry, which writes 0, a lookup without a registry leaves
    // the flag alone, so callers must set it beforehand if they read it.
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(services.GetCommandObject(33351, &flag), nullptr);
    EXPECT_EQ(flag, 7);
}

} // namespace
