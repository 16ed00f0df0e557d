// The filter parameter dialogs run headless on the program's own templates:
// what each kind shows, what OK hands to the callback, Cancel, the amounts
// at and beyond their ends, the kinds that show nothing, a full dialog
// table, and the values remembered between openings. Also the sharpen
// filter's options dialog, and the row filters' span dialog.
#include "operations/filters/FilterParameterDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/tests/EngineTestSupport.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/DialogKitTable.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

struct Call {
    int16_t code;
    std::vector<int16_t> values;
};

std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// Copies what it is handed (as many 16-bit values as the code's record
// holds) and answers 77.
int16_t Recording(int16_t code, void* record)
{
    const size_t count = code == 1 ? 28 : (code == 3 ? 7 : 1);
    const auto* values = static_cast<const int16_t*>(record);
    Calls().push_back({code, std::vector<int16_t>(values, values + count)});
    return 77;
}

class FilterParameterDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        saved_ = RememberedFilterDialogValues();
        Calls().clear();
        ui_.SetResponder([this](HWND dialog) {
            char caption[64] = "";
            GetWindowText(dialog, caption, sizeof caption);
            captions_.push_back(caption);
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        RememberedFilterDialogValues() = saved_;
        EXPECT_TRUE(ui_.Failures().empty());
        EXPECT_TRUE(turns_.Empty());
        host_.reset();
    }
    static void Field(HWND dialog, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        SetWindowText(edit, text.c_str());
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    }
    static std::string Text(HWND dialog, int id, int longest = 31)
    {
        std::string text(static_cast<size_t>(longest) + 1, '\0');
        GetDlgItemText(dialog, id, text.data(), longest + 1);
        return text.c_str();
    }
    // A value the edit's own checks would not let through from the keyboard,
    // put straight into the item (as a hand-made or older template could).
    static void Value(HWND dialog, int id, int32_t value)
    {
        SetDialogItemValue(FindDialogByWindow(dialog), static_cast<int16_t>(id), &value);
    }
    static void Press(HWND dialog, int id) { SendMessage(dialog, WM_COMMAND, id, 0); }
    // One opening of the kind: `act` reads and types, then `button` is pressed.
    int16_t Open(int16_t kind, const std::function<void(HWND)>& act, int button = IDOK)
    {
        turns_.Push([act, button](HWND dialog) {
            if (act)
                act(dialog);
            Press(dialog, button);
        });
        return RunFilterParameterDialog(kind, Recording);
    }

    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    FilterDialogValues saved_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    std::vector<std::string> captions_;
};

TEST_F(FilterParameterDialogTest, EachKindShowsItsRememberedValuesAndHandsItsRecordOnOk)
{
    RememberedFilterDialogValues() = FilterDialogValues();
    struct Case {
        int16_t kind;
        const char* caption;
        std::vector<std::pair<int, std::string>> shown; // items and the text they start with
        std::vector<std::pair<int, std::string>> typed;
        int16_t code;
        std::vector<int16_t> handed;
    };
    std::vector<int16_t> kernel(28, 0);
    kernel[0] = 5;
    kernel[1] = -40;  // offset
    kernel[2] = 17;   // divisor
    kernel[3] = 127;  // first weight
    kernel[3 + 12] = 12;
    kernel[3 + 7] = kernel[3 + 11] = kernel[3 + 13] = kernel[3 + 17] = -1;
    kernel[3 + 24] = -127; // last weight
    EmbossParameters emboss;
    SetupEmbossKernel(&emboss, 5, 60, 20, -180);
    std::vector<int16_t> embossValues(7);
    std::memcpy(embossValues.data(), &emboss, sizeof emboss);
    const Case cases[] = {
        {kFilterDialogKernel, "Custom Filter",
         {{8194 + 12, "12"}, {8194 + 7, "-1"}, {8194, "0"}, {8219, "8"}, {8220, "0"}},
         {{8194, "127"}, {8218, "-127"}, {8219, "17"}, {8220, "-40"}}, 1, kernel},
        {kFilterDialogEmboss, "Emboss",
         {{8194, "3"}, {8195, "100"}, {8196, "50"}, {8197, "135"}},
         {{8194, "4"}, {8195, "60"}, {8196, "20"}, {8197, "-180"}}, 3, embossValues},
        {kFilterDialogAmountA, "Sharpen", {{8196, "50"}}, {{8196, "30"}}, 5, {30}},
        {kFilterDialogAmountB, "Soften", {{8196, "50"}}, {{8196, "101"}}, 6, {100}},
        {kFilterDialogAmountC, "Find Edges", {{8196, "50"}}, {{8196, "250"}}, 7, {100}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption);
        Calls().clear();
        captions_.clear();
        std::vector<std::string> shown;
        EXPECT_EQ(Open(k.kind,
                       [&](HWND dialog) {
                           for (const auto& [id, text] : k.shown)
                               shown.push_back(Text(dialog, id));
                           for (const auto& [id, text] : k.typed) {
                               if (std::stoi(text) > 100 && k.kind >= kFilterDialogAmountA)
                                   Value(dialog, id, std::stoi(text));
                               else
                                   Field(dialog, id, text);
                           }
                       }),
                  77);
        EXPECT_EQ(captions_, std::vector<std::string>{k.caption});
        for (size_t i = 0; i < k.shown.size() && i < shown.size(); ++i)
            EXPECT_EQ(shown[i], k.shown[i].second) << "item " << k.shown[i].first;
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].code, k.code);
        EXPECT_EQ(Calls()[0].values, k.handed);
        // The next opening starts from what OK took.
        std::vector<std::string> again;
        EXPECT_EQ(Open(k.kind,
                       [&](HWND dialog) {
                           for (const auto& [id, text] : k.typed)
                               again.push_back(Text(dialog, id));
                       },
                       IDCANCEL),
                  1);
        for (size_t i = 0; i < k.typed.size() && i < again.size(); ++i) {
            const int16_t id = static_cast<int16_t>(k.typed[i].first);
            std::string expected = k.typed[i].second;
            if (k.kind >= kFilterDialogAmountB)
                expected = "100";
            EXPECT_EQ(again[i], expected) << "item " << id;
        }
        EXPECT_EQ(Calls().size(), 1u); // Cancel calls nothing
    }
    EXPECT_EQ(RememberedFilterDialogValues().embossSize, 4);
    EXPECT_EQ(std::memcmp(&RememberedFilterDialogValues().emboss, &emboss, sizeof emboss), 0);
    EXPECT_EQ(RememberedFilterDialogValues().amounts[0], 30);
}

// The explaining text of each dialog is the one its template gives, word
// for word: the kit keeps at most 79 characters of a control's own text, so
// a longer template text would be shown cut off.
TEST_F(FilterParameterDialogTest, EachDialogShowsItsTemplatesTextWhole)
{
    struct Case {
        int16_t kind;
        int templateId, textId;
    };
    const Case cases[] = {
        {kFilterDialogKernel, 244, 8223}, {kFilterDialogEmboss, 245, 8206}, {kFilterDialogAmountA, 243, 8197},
        {kFilterDialogAmountB, 258, 8197}, {kFilterDialogAmountC, 257, 8197}, {kFilterDialogChoice, 246, 8198},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.templateId);
        // The template's text, from a dialog made of the template alone.
        HWND plain = CreateDialogParam(host_->Resources(), MAKEINTRESOURCE(k.templateId), host_->Owner(),
                                       [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; },
                                       0);
        ASSERT_NE(plain, nullptr);
        const std::string expected = Text(plain, k.textId, 512);
        DestroyWindow(plain);
        ASSERT_FALSE(expected.empty());
        std::string shown;
        EXPECT_EQ(Open(k.kind, [&](HWND dialog) { shown = Text(dialog, k.textId, 512); }, IDCANCEL), 1);
        EXPECT_EQ(shown, expected);
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(FilterParameterDialogTest, TheChoiceHandsSixteenThirtyTwoOrSixtyFourAndRemembersTheButton)
{
    RememberedFilterDialogValues() = FilterDialogValues();
    const std::pair<int, int16_t> choices[] = {{8195, 32}, {8196, 64}, {8194, 16}};
    int previous = 8194;
    for (const auto& [button, value] : choices) {
        SCOPED_TRACE(button);
        Calls().clear();
        bool wasChecked = false;
        EXPECT_EQ(Open(kFilterDialogChoice,
                       [&, b = button](HWND dialog) {
                           wasChecked = IsDlgButtonChecked(dialog, previous) == BST_CHECKED;
                           SendMessage(dialog, WM_COMMAND, MAKEWPARAM(b, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, b)));
                       }),
                  77);
        EXPECT_TRUE(wasChecked);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].code, 10);
        EXPECT_EQ(Calls()[0].values, std::vector<int16_t>{value});
        EXPECT_EQ(RememberedFilterDialogValues().choiceItem, button);
        previous = button;
    }
    EXPECT_EQ(captions_, std::vector<std::string>(3, "Blur"));
}

TEST_F(FilterParameterDialogTest, CancelAnAmountOfZeroOrLessAndUnknownKindsCallNothing)
{
    RememberedFilterDialogValues() = FilterDialogValues();
    for (int16_t kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Open(kind, nullptr, IDCANCEL), 1);
    }
    EXPECT_EQ(Open(kFilterDialogAmountA, [](HWND d) { Field(d, kAmountItem, "0"); }), 1);
    EXPECT_EQ(Open(kFilterDialogAmountA, [](HWND d) { Value(d, kAmountItem, -5); }), 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(RememberedFilterDialogValues().amounts[0], 50);
    const size_t shown = captions_.size();
    for (int16_t kind : {int16_t{0}, int16_t{7}, int16_t{-1}})
        EXPECT_EQ(RunFilterParameterDialog(kind, Recording), 0);
    EXPECT_EQ(captions_.size(), shown);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(FilterParameterDialogTest, WithEveryDialogRecordTakenNothingShowsAndTheAnswerIsMinusOne)
{
    std::vector<WindowRef> taken;
    for (;;) {
        const WindowRef ref = OpenDialogRecord(0, 243, nullptr);
        if (ref == kNoWindowRef)
            break;
        taken.push_back(ref);
        ASSERT_LT(taken.size(), 100u);
    }
    EXPECT_EQ(RunFilterParameterDialog(kFilterDialogEmboss, Recording), -1);
    for (WindowRef ref : taken)
        CloseDialogRecord(ref);
    EXPECT_TRUE(captions_.empty());
    EXPECT_TRUE(Calls().empty());
}

// Without the resource library there is no template: the dialog kit reports
// it, nothing runs and the answer is 0.
TEST_F(FilterParameterDialogTest, ADialogThatCannotBeShownAnswersZeroAndCallsNothing)
{
    static std::vector<int16_t> reports;
    reports.clear();
    SetReportErrorCodeHandler([](int16_t code, int16_t) { reports.push_back(code); });
    InitDialogKit(nullptr, "Velluna");
    for (int16_t kind = 1; kind <= 6; ++kind)
        EXPECT_EQ(RunFilterParameterDialog(kind, Recording), 0) << kind;
    SetReportErrorCodeHandler(nullptr);
    EXPECT_EQ(reports, std::vector<int16_t>(6, -265));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(captions_.empty());
}

// The sharpen filter's options: the three edits start at 50, 25 and 0 each
// time; the third is the amount.
TEST_F(FilterParameterDialogTest, TheSharpenOptionsResetEachTimeAndTheThirdEditIsTheAmount)
{
    SharpenSoftenFilter filter;
    std::vector<std::string> shown;
    auto read = [&shown](HWND d) {
        shown = {Text(d, kSharpenFirstItem), Text(d, kSharpenSecondItem), Text(d, kSharpenAmountItem)};
    };
    turns_.Push([&](HWND d) {
        read(d);
        Field(d, kSharpenFirstItem, "10");
        Field(d, kSharpenAmountItem, "80");
        Press(d, IDOK);
    });
    EXPECT_EQ(filter.OptionsDialog(), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"50", "25", "0"}));
    EXPECT_EQ(filter.amount, 80);
    EXPECT_EQ(filter.flags & kOperationShowDialogNow, 0);
    turns_.Push([&](HWND d) {
        read(d);
        Field(d, kSharpenAmountItem, "40");
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(filter.OptionsDialog(), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"50", "25", "0"}));
    EXPECT_EQ(filter.amount, 80);
    EXPECT_EQ(captions_, std::vector<std::string>(2, "Sharpen Options"));
}

// The row filters' span: the edit starts at the current span (at least 1);
// OK takes it, held to 1 .. 15; Cancel changes nothing.
TEST_F(FilterParameterDialogTest, TheZigzagSpanDialogTakesOneToFifteenAndStaysOpenBelow)
{
    ZigzagFilter zigzag;
    std::vector<std::string> shown;
    turns_.Push([&](HWND d) {
        shown.push_back(Text(d, kAreaFilterSpanItem));
        Field(d, kAreaFilterSpanItem, "6");
        Press(d, IDOK);
    });
    EXPECT_EQ(zigzag.OptionsDialog(), 0);
    EXPECT_EQ(zigzag.span, 6);
    EXPECT_EQ(zigzag.flags & kOperationShowDialogNow, 0);

    turns_.Push([&](HWND d) {
        shown.push_back(Text(d, kAreaFilterSpanItem));
        Value(d, kAreaFilterSpanItem, 40);
        Press(d, IDOK);
    });
    EXPECT_EQ(zigzag.OptionsDialog(), 0);
    EXPECT_EQ(zigzag.span, 15);

    // The edit holds what is put into it to 1 .. 15.
    turns_.Push([&](HWND d) {
        shown.push_back(Text(d, kAreaFilterSpanItem));
        Value(d, kAreaFilterSpanItem, -3);
        Press(d, IDOK);
    });
    EXPECT_EQ(zigzag.OptionsDialog(), 0);
    EXPECT_EQ(zigzag.span, 1);

    turns_.Push([&](HWND d) {
        shown.push_back(Text(d, kAreaFilterSpanItem));
        Field(d, kAreaFilterSpanItem, "9");
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(zigzag.OptionsDialog(), 1);
    EXPECT_EQ(zigzag.span, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "6", "15", "1"}));
    EXPECT_EQ(captions_.size(), 4u);
}

// A span dialog that cannot be shown (every dialog record taken, or no
// template) counts as Cancel: the run ends with 1 before anything is read,
// whatever the previous dialog answered.
TEST_F(FilterParameterDialogTest, ASpanDialogThatCannotBeShownCountsAsCancel)
{
    ZigzagFilter zigzag;
    const int16_t span = 4;
    zigzag.SetParameters(&span);
    zigzag.SetShowDialog(true);
    ImagePlaneDescriptor plane{};
    OperationDialogResult = 0; // as a previous dialog's OK left it
    std::vector<WindowRef> taken;
    for (;;) {
        const WindowRef ref = OpenDialogRecord(0, 243, nullptr);
        if (ref == kNoWindowRef)
            break;
        taken.push_back(ref);
        ASSERT_LT(taken.size(), 100u);
    }
    EXPECT_EQ(zigzag.RunOnPlane(&plane, nullptr), 1);
    for (WindowRef ref : taken)
        CloseDialogRecord(ref);

    static std::vector<int16_t> reports;
    reports.clear();
    SetReportErrorCodeHandler([](int16_t code, int16_t) { reports.push_back(code); });
    InitDialogKit(nullptr, "Velluna");
    OperationDialogResult = 0;
    EXPECT_EQ(zigzag.RunOnPlane(&plane, nullptr), 1);
    SetReportErrorCodeHandler(nullptr);
    EXPECT_EQ(reports, std::vector<int16_t>{-265});
    EXPECT_TRUE(captions_.empty());
    EXPECT_EQ(zigzag.span, 4);
}

} // namespace
