// What the dialog kit's tests share: the program's resource library for the
// kit's texts, a library of test templates (tests/data/DialogKitTemplates.rc)
// as the kit's own, a main window as the engine owner, and plain function
// pointers for hooks and callbacks that call whatever a test puts behind
// them.
#pragma once

#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Locale.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/tests/EngineLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

// A function pointer of the kit's kind whose body a test sets. N tells the
// slots apart.
template <int N>
struct Slot {
    static inline std::function<void()> body;
    static void Call()
    {
        if (body)
            body();
    }
};
template <int N>
struct EditSlot {
    static inline std::function<void(int16_t)> body;
    static void Call(int16_t code)
    {
        if (body)
            body(code);
    }
};
template <int N>
struct ScrollSlot {
    static inline std::function<void(int16_t, int16_t)> body;
    static void Call(int16_t zero, int16_t final)
    {
        if (body)
            body(zero, final);
    }
};

// Controls of template 300 (tests/data/DialogKitTemplates.rc).
constexpr int16_t kEditNumber = 110;
constexpr int16_t kEditWords = 111;
constexpr int16_t kCheck = 120;
constexpr int16_t kScroll = 130;
constexpr int16_t kTemplateStatic = 140;
constexpr int16_t kEmptyStatic = 141;
constexpr int16_t kThirdStatic = 142;
constexpr int16_t kCombo = 150;
constexpr int16_t kUserArea = 160;
constexpr int16_t kSpin = 170;
constexpr int16_t kPicture = 180;

// Init hooks of the records a test opens.
using InitSlot = Slot<100>;

class DialogKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine_.Get(), nullptr);
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_dialog_kit_templates.so").c_str());
        ASSERT_NE(templates_, nullptr);
        InitDialogKit(templates_, "Velluna");
        owner_ = vl::test::MakeOwnerWindow("Main", 50, 50, 600, 450);
        SetEngineOwnerWindow(owner_);
        ClearSlots();
    }

    void TearDown() override
    {
        // The callbacks may hold the test's locals, which are gone by now;
        // closing a dialog still notifies them (an edit loses the focus).
        ClearSlots();
        for (int slot = 0; slot < kDialogKitSlots; ++slot)
            CloseDialogRecord(MakeDialogRef(slot));
        SetDialogKitBaseUnit(0);
        vl::platform::ClearLocaleOverride();
        SetEngineOwnerWindow(nullptr);
        InitDialogKit(nullptr, "");
        EXPECT_TRUE(ui_.Failures().empty());
        if (templates_ != nullptr)
            FreeLibrary(templates_);
    }

    static void ClearSlots()
    {
        InitSlot::body = nullptr;
        Slot<0>::body = nullptr;
        Slot<1>::body = nullptr;
        Slot<2>::body = nullptr;
        Slot<3>::body = nullptr;
        EditSlot<0>::body = nullptr;
        EditSlot<1>::body = nullptr;
        ScrollSlot<0>::body = nullptr;
    }

    // Opens a record whose init hook runs `bind` with its reference, and
    // makes the dialog modelessly, shown.
    WindowRef OpenShown(int16_t templateId, std::function<void(WindowRef)> bind = {})
    {
        const WindowRef ref = OpenDialogRecord(0, templateId, InitSlot::Call);
        EXPECT_NE(ref, kNoWindowRef);
        InitSlot::body = [ref, bind] {
            if (bind)
                bind(ref);
        };
        HWND window = nullptr;
        CreateModelessDialog(ref, templateId, &window, 1);
        EXPECT_NE(window, nullptr);
        ui_.PumpUntilIdle();
        return ref;
    }

    // An item's value of type T; 0 (and a failure) when it has none.
    template <typename T>
    T Value(WindowRef ref, int16_t id)
    {
        const void* value = GetDialogItemValue(ref, id);
        EXPECT_NE(value, nullptr);
        T v{};
        if (value != nullptr)
            std::memcpy(&v, value, sizeof v);
        return v;
    }

    HWND Control(WindowRef ref, int id) const { return GetDlgItem(GetDialogWindow(ref), id); }

    std::string ControlText(WindowRef ref, int id) const
    {
        char text[300] = "";
        GetWindowText(Control(ref, id), text, sizeof text);
        return text;
    }

    void SetControlText(WindowRef ref, int id, const char* text) { SetWindowText(Control(ref, id), text); }

    // A notification of a control as its parent gets it.
    static LRESULT Notify(HWND dialog, int id, WORD code)
    {
        return SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                           reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    std::string String(UINT id) const
    {
        char text[300] = "";
        LoadString(engine_.Get(), id, text, sizeof text);
        return text;
    }

    vl::platform::test::UiDriver ui_;
    EngineLibrary engine_;
    HMODULE templates_ = nullptr;
    HWND owner_ = nullptr;
};
