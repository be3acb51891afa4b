// Finding registers: announcements by UDP datagram on 127.0.0.1 and a free
// port, and the serial probe over pseudo-terminals with the emulator on one
// of them.

#include "emulator.h"
#include "hostbytes.h"
#include "logcapture.h"
#include "ptypair.h"
#include "serialprobe.h"

#include "ng_tools/serialio.h"
#include "tarnek/devicediscoverer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A UDP port on 127.0.0.1 that nothing holds (bound once, then released).
std::uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Zero-initialised, so the port stays 0 and bind lets the system choose a free one.
    // getsockname then writes the chosen port into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The port is held in network byte order and has to be turned back before use as a plain
    // number.
    return ntohs(address.sin_port);
}

void sendDatagram(std::uint16_t port, const std::string &text)
{
    // Each datagram gets a socket of its own. UDP needs no listener at that moment: a datagram
    // nobody receives is simply lost, which is why the callers send repeatedly.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(fd);
}

// Listens on 127.0.0.1 and a free port for the test's duration.
class Announcements : public testing::Test
{
protected:
    void SetUp() override
    {
        port = freeUdpPort();
        // The endpoint is shared by the whole process, so the old one is saved here, before the
        // change, and put back in TearDown for the tests that follow.
        saved = tarnek::DeviceDiscoverer::listenEndpoint();
        tarnek::DeviceDiscoverer::setListenEndpoint("127.0.0.1", port);
    }
    void TearDown() override { tarnek::DeviceDiscoverer::setListenEndpoint(saved.first, saved.second); }

    // Sends `text` every 20 ms (a receive binds its socket anew each time,
    // so one datagram could fall between two) until `done` holds for the
    // log or 3 s passed.
    std::thread announcer(const std::string &text, std::function<bool()> done)
    {
        // The text and the condition are moved or copied into the thread, which outlives this
        // call. The port is read through the fixture, so a test must join the thread before it
        // ends.
        return std::thread([this, text, done = std::move(done)] {
            // The deadline ends the thread even if the awaited log line never comes, so join()
            // cannot block for good.
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (!done() && Clock::now() < until) {
                sendDatagram(port, text);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    std::uint16_t port = 0;
    std::pair<std::string, std::uint16_t> saved;
    kkttest::LogCapture capture;
};

TEST_F(Announcements, AnAnnouncementAnywhereInTheDatagramGivesOneDevice)
{
    // Sending goes on until the duplicate is logged, which takes at least two received datagrams.
    // The stray text on both sides shows that the announcement need not start or end the datagram.
    auto sender = announcer("x KKT SN 12345; IP 127.0.0.1; port 7778 y",
                            [&] { return capture.contains("duplicate device discovered on 127.0.0.1:7778 skipping"); });
    // With false the search listens for the whole 1500 ms instead of returning at the first
    // device, so the repeats are received too.
    const auto devices = tarnek::DeviceDiscoverer::listenNetwork(1500, false);
    // Joined before the first ASSERT: a failed one returns at once, and destroying a thread that
    // is still joinable would end the whole program.
    sender.join();
    ASSERT_EQ(devices.size(), 1u) << capture.dump();
    EXPECT_EQ(devices[0].serialNumber, "12345");
    EXPECT_EQ(devices[0].ip, "127.0.0.1");
    EXPECT_EQ(devices[0].port, 7778);
    EXPECT_EQ(capture.count("new device with SN 12345 can be found on 127.0.0.1:7778"), 1u);
    EXPECT_TRUE(capture.contains("duplicate device discovered on 127.0.0.1:7778 skipping")) << capture.dump();
}

TEST_F(Announcements, BadPortsAndOtherDatagramsAreSkipped)
{
    // Written by the test and read by the sending thread, hence atomic.
    std::atomic<bool> stop{false};
    auto sender = std::thread([&] {
        // One datagram at a time: a receive takes one and closes its socket.
        const char *texts[] = {"KKT SN 1; IP 10.0.0.1; port 99999", "KKT SN 2; IP 10.0.0.2; port 0", "hello"};
        // Takes the three texts in turn. At one every 15 ms there are at most about 60 in the 900
        // ms search, some 20 of each, so each kind has many chances to be received.
        for (int i = 0; !stop; ++i) {
            sendDatagram(port, texts[i % 3]);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    const auto devices = tarnek::DeviceDiscoverer::listenNetwork(900, false);
    stop = true;
    sender.join();
    EXPECT_TRUE(devices.empty());
    // 99999 is above 65535, the largest port, and 0 is no usable port. Both are refused, though
    // the rest of the announcement is well formed.
    EXPECT_TRUE(capture.contains("bad port: 99999, skip device")) << capture.dump();
    EXPECT_TRUE(capture.contains("bad port: 0, skip device")) << capture.dump();
    EXPECT_TRUE(capture.contains("message does not contain valid KKT broadcast")) << capture.dump();
}

TEST_F(Announcements, ReturnFirstReturnsBeforeTheTimeOut)
{
    auto sender = announcer("KKT SN 777; IP 192.168.1.5; port 5555",
                            [&] { return capture.contains("new device with SN 777"); });
    const auto start = Clock::now();
    // With true the search ends at the first device. The check for under 4000 ms tells that apart
    // from waiting out the full 5000 ms.
    const auto devices = tarnek::DeviceDiscoverer::listenNetwork(5000, true);
    const auto took = Clock::now() - start;
    sender.join();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].port, 5555);
    EXPECT_LT(took, std::chrono::milliseconds(4000));
}

TEST_F(Announcements, NothingHeardIsAnEmptyList)
{
    EXPECT_TRUE(tarnek::DeviceDiscoverer::listenNetwork(200, false).empty());
    EXPECT_TRUE(capture.contains("no more broadcast message received in 200 ms")) << capture.dump();

    tarnek::UdpBroadcastRecevier receiver("127.0.0.1", port);
    // 5 ms is below the smallest wait and is raised to 10. With nobody sending, the receive then
    // fails with -1 and leaves an error code behind.
    EXPECT_EQ(receiver.waitForMessage(5), -1);
    EXPECT_TRUE(capture.contains("timeout too small, setting to 10ms"));
    EXPECT_NE(receiver.lastError(), 0);
}

TEST(SerialProbe, FindsTheRegisterOnTheSecondPort)
{
    // A pseudo-terminal with nothing answering at its other end. It is listed first, so the search
    // has to give up on it before it reaches the register.
    kkttest::PtyPair silent;
    kktemu::Emulator emu(hostbytes::options(kktemu::Protocol::V1, kktemu::Link::Pty));
    // The replacement refers to local objects, so the previous lister must be back in place before
    // they are destroyed.
    const auto previous = ng_tools::setSerialPortLister(
        [&] { return std::vector<std::string>{silent.slavePath(), emu.ptyPath()}; });
    kkttest::LogCapture capture;
    // 100 ms is the search's own; the emulator's answer may take longer on a
    // busy machine (the silent port then costs 7 x 2 s).
    const kkttest::SerialProbeTimeout probe(2000);
    const auto devices = tarnek::DeviceDiscoverer::searchComPorts(true, 100);
    // Restored ahead of the assertions, because a failed ASSERT leaves the test at once and would
    // skip this.
    ng_tools::setSerialPortLister(previous);

    ASSERT_EQ(devices.size(), 1u) << capture.dump();
    EXPECT_EQ(devices[0].portName, emu.ptyPath());
    EXPECT_EQ(devices[0].baudRate, 115200);
    EXPECT_TRUE(devices[0].protocolFlag);
    for (const int rate : {115200, 57600, 38400, 19200, 9600, 4800, 2400})
        EXPECT_TRUE(capture.contains("trying port " + silent.slavePath() + " baudrate " + std::to_string(rate)));
    // One failure for each of the seven rates on the silent port. The register answers at 115200,
    // the first rate tried, so its port is opened just once.
    EXPECT_EQ(capture.count("unable to connect"), 7u);
    EXPECT_EQ(capture.count("trying port " + emu.ptyPath()), 1u);
    EXPECT_TRUE(capture.contains("can be found on port " + emu.ptyPath() + " with baudrate 115200"));
}

} // namespace
