// Settings tables, model parameters and the search for a register (UDP
// announcements on 127.0.0.1, serial ports as pseudo-terminals).

#include "classictest.h"
#include "serialprobe.h"

#include "ng_tools/serialio.h"
#include "tarnek/devicediscoverer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using classictest::Connected;

// Adds nothing to Connected; the two search tests below build their own driver object and emulator
// beside the fixture's.
class ClassicTables : public Connected
{
};

TEST_F(ClassicTables, ReadAndWriteByTheFieldsType)
{
    connect();
    // A marker: the text field read next must not touch it.
    impl().ValueOfFieldInteger.set(77);
    impl().TableNumber.set(5);
    impl().RowNumber.set(1);
    impl().FieldNumber.set(1);
    ASSERT_EQ(ci->ReadTable(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(impl().ValueOfFieldString.get(), "НАЛИЧНЫМИ");
    EXPECT_EQ(impl().ValueOfFieldInteger.get(), 77) << "a text field leaves the number alone";

    impl().ValueOfFieldString.set("Карта");
    // Table 5 and field 1 are still set from the read above, so the write goes to row 3 of the
    // same column.
    impl().RowNumber.set(3);
    ASSERT_EQ(ci->WriteTable(), 0);
    EXPECT_EQ(emu->state().text(5, 3, 1), "Карта");

    impl().TableNumber.set(6);
    impl().RowNumber.set(2);
    // The field's type, not the caller, decides which of the two value properties is filled.
    ASSERT_EQ(ci->ReadTable(), 0);
    EXPECT_EQ(impl().ValueOfFieldInteger.get(), 1000);
    EXPECT_EQ(impl().ValueOfFieldString.get(), "Карта") << "a number field leaves the text alone";

    impl().TableNumber.set(17);
    impl().RowNumber.set(1);
    impl().FieldNumber.set(36);
    impl().ValueOfFieldInteger.set(255);
    ASSERT_EQ(ci->WriteTable(), 0);
    EXPECT_EQ(emu->state().number(17, 1, 36), 255u);
    emu->clearLog();
    impl().ValueOfFieldInteger.set(-1);
    // Cut to one byte, -1 would be 255, the value already stored, so the unchanged table alone
    // proves little. The empty list of 1E commands shows that no write was sent.
    EXPECT_EQ(ci->WriteTable(), -9);
    EXPECT_TRUE(all(0x1E).empty());
    EXPECT_EQ(emu->state().number(17, 1, 36), 255u);

    // Out of the command's range: nothing is sent.
    for (const auto &[table, row, field] : {std::tuple{256, 1, 1}, std::tuple{5, 65536, 1}, std::tuple{5, 1, -1}}) {
        impl().TableNumber.set(table);
        impl().RowNumber.set(row);
        impl().FieldNumber.set(field);
        EXPECT_EQ(ci->ReadTable(), -8);
        EXPECT_EQ(ci->WriteTable(), -8);
    }
    EXPECT_TRUE(commands().empty());
}

TEST_F(ClassicTables, ModelParametersComeFromTheModelsOwnDescription)
{
    // Read as a signed byte, 200 is 200 - 256 = -56, which the cases below expect.
    connect([](kktemu::State &s) { s.model.longRnmDigitCount = 200; });
    const std::pair<int, int> cases[] = {
        {0, 1}, {5, 0}, {6, 1}, {23, 0}, {36, 1}, {44, 1}, {64, 42}, {65, 21}, {67, 12},
        {69, -56}, {70, -56}, {75, 512}, {78, 1200}, {79, 26}, {81, 28}, {83, 21},
    };
    for (const auto &[number, value] : cases) {
        impl().ModelParamNumber.set(number);
        // 12345 is not among the expected values, so a parameter that was never written would be
        // noticed, even one whose value is 0.
        impl().ModelParamValue.set(12345);
        EXPECT_EQ(ci->ReadModelParamValue(), 0) << number;
        EXPECT_EQ(impl().ModelParamValue.get(), value) << number;
    }
    impl().ModelParamNumber.set(84);
    // An unknown number must leave the previous value in place, hence the 7 checked below.
    impl().ModelParamValue.set(7);
    kkttest::LogCapture capture;
    EXPECT_EQ(ci->ReadModelParamValue(), -8);
    EXPECT_EQ(impl().ModelParamValue.get(), 7);
    EXPECT_TRUE(capture.contains("ModelParamNumber")) << capture.dump();
}

// Lets the kernel choose a free UDP port and returns its number. The socket is closed again so
// that the discoverer can bind the port itself.
std::uint16_t freeLoopbackUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Zeroing the structure leaves the port at 0, which asks bind for a free one; getsockname then
    // tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // Both input and output: it gives the size of the buffer and receives the size of the address.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order.
    return ntohs(address.sin_port);
}

// Sends one datagram from a socket of its own. UDP has no connection, so a datagram sent while
// nobody listens is simply lost and the caller can repeat it.
void announce(std::uint16_t to, const std::string &text)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(fd);
}

TEST_F(ClassicTables, FindDeviceOnTheNetworkTakesTheAnnouncedAddressAndConnects)
{
    kktemu::Emulator target;
    // The endpoint is shared by the whole process, so it is kept and put back for later tests.
    const auto saved = tarnek::DeviceDiscoverer::listenEndpoint();
    const std::uint16_t listen = freeLoopbackUdpPort();
    tarnek::DeviceDiscoverer::setListenEndpoint("127.0.0.1", listen);
    // Written by the test's thread and read by the announcer's, hence atomic.
    std::atomic<bool> done{false};
    // A receive binds its socket anew each time: announce until found (3 s at most).
    std::thread announcer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done && std::chrono::steady_clock::now() < until) {
            announce(listen, "KKT SN 1234567; IP 127.0.0.1; port " + std::to_string(target.port()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    kkt_driver::classic_interface finder;
    auto &p = finder.impl();
    p.ConnectionType.set(6);
    p.UseIPAddress.set(true);
    p.Timeout.set(2000);
    const int result = finder.FindDevice();
    // The thread has to be stopped and joined before the first ASSERT: leaving the test with a
    // joinable std::thread would terminate the program.
    done = true;
    announcer.join();
    // Restored ahead of the assertions too, since a failed one returns from the test.
    tarnek::DeviceDiscoverer::setListenEndpoint(saved.first, saved.second);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(p.IPAddress.get(), "127.0.0.1");
    EXPECT_EQ(p.ComputerName.get(), "127.0.0.1");
    EXPECT_EQ(p.TCPPort.get(), target.port());
    // The Timeout set above comes back in the address as timeout=2000.
    EXPECT_EQ(p.ConnectionURI.get(),
              "tcp://127.0.0.1:" + std::to_string(target.port()) + "?timeout=2000&protocol=v1");
    // Nothing is set in between: what the search filled in is enough to connect.
    EXPECT_EQ(finder.Connect(), 0) << p.ResultCodeDescription.get();
    EXPECT_EQ(p.UModel.get(), 22);
}

TEST_F(ClassicTables, FindDeviceOnSerialPortsTakesThePortAndRate)
{
    kktemu::Emulator target(hostbytes::options(kktemu::Protocol::V1, kktemu::Link::Pty));
    const std::string path = target.ptyPath();
    // The replacement lists just the emulator's terminal, so no real port is probed. The call
    // returns the lister it replaced, and the lambda refers to path, so it must be taken out
    // before path goes away.
    const auto previous = ng_tools::setSerialPortLister([&] { return std::vector<std::string>{path}; });
    kkt_driver::classic_interface finder;
    auto &p = finder.impl();
    p.ConnectionType.set(0);
    // The rate and the port number start out wrong, so the values checked later can only come from
    // the search.
    p.BaudRate.set(1);
    p.ComNumber.set(-5);
    int result = -1;
    {
        // The probe timeout applies within this block; the object's lifetime limits it to the one
        // search.
        const kkttest::SerialProbeTimeout probe(5000);
        result = finder.FindDevice();
    }
    ng_tools::setSerialPortLister(previous);
    ASSERT_EQ(result, 0);
    // BaudRate is an index and not a speed: 6 stands for the 115200 seen in the address below.
    EXPECT_EQ(p.BaudRate.get(), 6);
    EXPECT_EQ(p.ComPath.get(), path);
    // The number is read from the first digit of the path on: /dev/pts/12 gives 12.
    EXPECT_EQ(p.ComNumber.get(), std::stoi(path.substr(path.find_first_of("0123456789"))));
    EXPECT_EQ(p.ConnectionURI.get(), "serial://" + path + "?timeout=15000&protocol=v1&baudrate=115200");
    EXPECT_EQ(finder.Connect(), 0) << p.ResultCodeDescription.get();
    EXPECT_EQ(p.UModel.get(), 22);

    // Nothing found: nothing changes, and the search still succeeds.
    const auto none = ng_tools::setSerialPortLister([] { return std::vector<std::string>{}; });
    // Different from the 6 found before, so both a new result and a repeat of the old one would
    // show.
    p.BaudRate.set(2);
    EXPECT_EQ(finder.FindDevice(), 0);
    // Here none holds the lister that was replaced, not the empty one.
    ng_tools::setSerialPortLister(none);
    EXPECT_EQ(p.BaudRate.get(), 2);
}

} // namespace
