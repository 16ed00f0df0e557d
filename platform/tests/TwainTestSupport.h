// What the source manager's tests share: a host that drives DSM_Entry from
// a window of its own, walks the manager up to a state and back down, and
// collects the blocks of a memory transfer.
#pragma once

#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Memory.h"
#include "platform/win/TestDriver.h"
#include "platform/win/TwainSourceManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::platform::testing {

struct TransferredBlock {
    TW_UINT32 yOffset = 0;
    TW_UINT32 rows = 0;
    TW_UINT32 bytesPerRow = 0;
    std::string bytes;
};

class TwainHost {
public:
    TwainHost()
    {
        window = vl::test::MakeOwnerWindow("Host", 0, 0, 300, 200);
        app.Version.MajorNum = 1;
        app.Version.Language = TWLG_USA;
        app.Version.Country = TWCY_USA;
        app.ProtocolMajor = 1;
        app.ProtocolMinor = 5;
        app.SupportedGroups = DG_CONTROL | DG_IMAGE;
        std::strcpy(app.ProductName, "Host");
    }

    TW_UINT16 Manager(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        return DSM_Entry(&app, nullptr, DG_CONTROL, dat, msg, data);
    }
    TW_UINT16 Source(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        return DSM_Entry(&app, &source, group, dat, msg, data);
    }

    TW_UINT16 OpenManager() { return Manager(DAT_PARENT, MSG_OPENDSM, &window); }
    // Opens the named source, or the default one for an empty name.
    TW_UINT16 OpenSource(const char* name = "")
    {
        source = TW_IDENTITY{};
        std::strncpy(source.ProductName, name, sizeof source.ProductName - 1);
        return Manager(DAT_IDENTITY, MSG_OPENDS, &source);
    }
    TW_UINT16 Enable(bool showUI)
    {
        TW_USERINTERFACE ui{};
        ui.ShowUI = showUI ? 1 : 0;
        ui.ModalUI = 0;
        ui.hParent = window;
        return Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }

    // Offers the source's queued events to the manager, as a host's message
    // loop does, until one is claimed; answers its TWMessage (MSG_NULL when
    // none was). Events of an earlier session are not claimed.
    TW_UINT16 NextEvent()
    {
        MSG msg{};
        UINT id = vl::platform::twain::TwainEventMessage();
        while (PeekMessage(&msg, window, id, id, PM_REMOVE)) {
            TW_EVENT event{&msg, MSG_NULL};
            if (Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT)
                return event.TWMessage;
        }
        return MSG_NULL;
    }

    // Sets a capability with a one-value container.
    TW_UINT16 SetCap(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item)
    {
        TW_CAPABILITY c{cap, TWON_ONEVALUE, GlobalAlloc(GHND, sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(c.hContainer));
        one->ItemType = itemType;
        one->Item = item;
        GlobalUnlock(c.hContainer);
        TW_UINT16 rc = Source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
        GlobalFree(c.hContainer);
        return rc;
    }
    // The current item of a capability (MSG_GETCURRENT); false on failure.
    bool CurrentCap(TW_UINT16 cap, TW_UINT32* item)
    {
        TW_CAPABILITY c{cap, TWON_DONTCARE16, nullptr};
        if (Source(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) != TWRC_SUCCESS)
            return false;
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(c.hContainer));
        *item = one->Item;
        GlobalUnlock(c.hContainer);
        GlobalFree(c.hContainer);
        return true;
    }
    TW_UINT16 SetFrame(TW_UINT16 units, double left, double top, double right, double bottom)
    {
        if (SetCap(ICAP_UNITS, TWTY_UINT16, units) != TWRC_SUCCESS)
            return TWRC_FAILURE;
        TW_IMAGELAYOUT layout{};
        layout.Frame = {FloatToFix32(left), FloatToFix32(top), FloatToFix32(right), FloatToFix32(bottom)};
        return Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    }
    TW_UINT16 SetResolution(double dpi)
    {
        TW_UINT16 a = SetCap(ICAP_XRESOLUTION, TWTY_FIX32, Fix32ToItem(FloatToFix32(dpi)));
        TW_UINT16 b = SetCap(ICAP_YRESOLUTION, TWTY_FIX32, Fix32ToItem(FloatToFix32(dpi)));
        return a != TWRC_SUCCESS ? a : b;
    }

    // Reads memory blocks of at most `bufferSize` bytes until the source
    // says the image is done or something else; answers that last code.
    TW_UINT16 ReadImage(std::vector<TransferredBlock>* blocks, TW_UINT32 bufferSize = 65536)
    {
        std::vector<char> buffer(bufferSize);
        for (int guard = 0; guard < 100000; ++guard) {
            TW_IMAGEMEMXFER x{};
            x.Memory = {TWMF_APPOWNS | TWMF_POINTER, bufferSize, buffer.data()};
            TW_UINT16 rc = Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
                return rc;
            EXPECT_EQ(x.Compression, TWCP_NONE);
            blocks->push_back({x.YOffset, x.Rows, x.BytesPerRow, std::string(buffer.data(), x.BytesWritten)});
            if (rc == TWRC_XFERDONE)
                return rc;
        }
        return TWRC_FAILURE;
    }
    // The rows of a chunky image laid end to end.
    static std::string Joined(const std::vector<TransferredBlock>& blocks)
    {
        std::string out;
        for (const auto& b : blocks)
            out += b.bytes;
        return out;
    }

    TW_UINT16 EndTransfer(TW_UINT16* count)
    {
        TW_PENDINGXFERS p{};
        TW_UINT16 rc = Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p);
        *count = p.Count;
        return rc;
    }

    // Walks the manager back to state 2 whatever state it is in.
    void Unwind()
    {
        using vl::platform::twain::SourceManagerState;
        for (int guard = 0; guard < 50 && SourceManagerState() > 2; ++guard) {
            TW_PENDINGXFERS p{};
            TW_USERINTERFACE ui{0, 0, window};
            switch (SourceManagerState()) {
            case 7:
            case 6: Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p); break;
            case 5: Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui); break;
            case 4: Manager(DAT_IDENTITY, MSG_CLOSEDS, &source); break;
            case 3: Manager(DAT_PARENT, MSG_CLOSEDSM, &window); break;
            default: break;
            }
        }
        EXPECT_EQ(SourceManagerState(), 2);
    }

    vl::platform::test::UiDriver ui;
    vl::test::SettingsHome home;
    HWND window = nullptr;
    TW_IDENTITY app{};
    TW_IDENTITY source{};
};

} // namespace vl::platform::testing
