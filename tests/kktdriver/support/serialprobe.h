#pragma once

// A longer serial probe for the tests whose register answers the search:
// on a busy machine the emulator's answer may come later than the search's
// short time-out, and a late answer would be taken at the next baud rate.
// Ports that never answer cost this long at every rate, so the tests that
// probe silent ports keep the search's own time-out.

#include "tarnek/devicediscoverer.h"

namespace kkttest {

class SerialProbeTimeout
{
public:
    explicit SerialProbeTimeout(int ms)
        : m_previous(tarnek::DeviceDiscoverer::minimumSerialProbeTimeout())
    {
        tarnek::DeviceDiscoverer::setMinimumSerialProbeTimeout(ms);
    }
    ~SerialProbeTimeout() { tarnek::DeviceDiscoverer::setMinimumSerialProbeTimeout(m_previous); }
    SerialProbeTimeout(const SerialProbeTimeout &) = delete;
    SerialProbeTimeout &operator=(const SerialProbeTimeout &) = delete;

private:
    int m_previous;
};

} // namespace kkttest
