// A run meant for the simulator whose socket is refused reaches none of this machine's
// serial ports, as it finds none of its HID devices.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace orv::platform {
namespace {

// A pseudo-terminal standing for a serial adapter of this machine.
struct Terminal {
    Terminal() { ok = ::openpty(&master, &slave, name, nullptr, nullptr) == 0; }
    ~Terminal() {
        if (ok) {
            ::close(master);
            ::close(slave);
        }
    }
    bool ok = false;
    int master = -1;
    int slave = -1;
    char name[256] = {};
};

TEST(SystemSerialPorts, NoneWhereTheSimulatorIsRefused) {
    Terminal terminal;
    ASSERT_TRUE(terminal.ok);
    struct Case {
        const char* devsim;  // nullptr: unset
        bool opens;
    };
    const Case cases[] = {{nullptr, true}, {"/nonexistent/orvane.sock", false}};
    for (const Case& c : cases) {
        if (c.devsim)
            ::setenv("ORVANE_DEVSIM", c.devsim, 1);
        else
            ::unsetenv("ORVANE_DEVSIM");
        const auto ports = makeSystemSerialPorts();
        SerialOpenError why;
        EXPECT_EQ(ports->Open(terminal.name, why) != nullptr, c.opens) << (c.devsim ? c.devsim : "unset");
        if (!c.opens) {
            EXPECT_EQ(why.error, ENODEV);
            EXPECT_TRUE(ports->List().empty());
        }
    }
    ::unsetenv("ORVANE_DEVSIM");
}

}  // namespace
}  // namespace orv::platform
