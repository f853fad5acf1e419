// A platform that hands every service to another one; a view or a decorator derives from
// it and replaces only the services it changes (most often the HID backend).
#pragma once

#include "platform/platform.h"

namespace orv::platform {

class ForwardingPlatform : public Platform {
public:
    explicit ForwardingPlatform(Platform& inner) : inner(inner) {}

    HidBackend& hid() override { return inner.hid(); }
    DeviceInstances& instances() override { return inner.instances(); }
    Clock& clock() override { return inner.clock(); }
    Network& network() override { return inner.network(); }
    Files& files() override { return inner.files(); }
    Processes& processes() override { return inner.processes(); }
    ModuleResources& resources() override { return inner.resources(); }

protected:
    Platform& inner;
};

}  // namespace orv::platform
