// The four device operations of the dialog's buttons and the serial link they open
// in COM mode. The dialog calls them; the download code implements them.
#pragma once

#include "link/hid_finder.h"
#include "link/hid_link.h"
#include "protocol/rom_image.h"
#include "updater/shell/updater_state.h"
#include "updater/shell/updater_view.h"

namespace orv::updater {

// What an operation works on; all of it belongs to the dialog, for the whole run.
// Watch ticks may run inside an operation's message boxes and serial waits and then
// change the census, the link and the finder's ActiveIdentity.
struct OperationContext {
    UpdaterView& view;
    UpdaterState& state;
    RomImage& rom;
    HidLink& link;
    // The watch's finder: operations read its ActiveIdentity and search on its census
    // with finders of their own, which leave that identity alone.
    HidFinder& finder;
};

class DownloadOperations {
public:
    virtual ~DownloadOperations() = default;

    // Start-up: clear the report buffers and counters the transfers keep.
    virtual void ClearTransferState() = 0;

    virtual void RunDownload(OperationContext& context) = 0;        // Download 1001
    virtual void RunErase(OperationContext& context) = 0;           // Erase 3
    virtual void EnterDownloadMode(OperationContext& context) = 0;  // Connect 1004
    virtual void RestoreDefaults(OperationContext& context) = 0;    // Default 1005

    // Ends the receive thread and closes the COM port; nothing when it is not open.
    // A transfer waiting for a serial reply then ends with its own failure handling.
    virtual void StopSerialLink() = 0;
    virtual bool SerialLinkRunning() const = 0;
    // Whether the last operation ended on a cancel request.
    virtual bool LastCancelled() const { return false; }
};

}  // namespace orv::updater
