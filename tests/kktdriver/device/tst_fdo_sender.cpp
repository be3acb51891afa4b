// The fiscal data operator sender between the register emulator's fiscal
// storage and a fake operator server on 127.0.0.1.

#include "devicetest.h"
#include "logcapture.h"
#include "ofdserver.h"

#include "tarnek/factorypasswords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <thread>

using namespace devicetest;

namespace {

using Clock = std::chrono::steady_clock;

// Consecutive byte values make a lost, repeated or swapped block visible when messages are
// compared. The values wrap after 255: sequence(40, 1) runs from 1 to 40, sequence(100, 0x40) from
// 64 to 163.
std::vector<std::uint8_t> sequence(std::size_t size, std::uint8_t first)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds returns true without a
    // pause. It is polled about every 10 ms and has to be safe to call repeatedly.
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Tests reach the sender in two ways: some call exchange() directly with a ready configuration,
// others start the device's thread. The thread takes its settings from the register's table unless
// a configuration was set beforehand.
class Sender : public testing::Test
{
protected:
    Sender()
        : emu(hostbytes::options(Protocol::V2))
    {
        emu.update([](kktemu::State &s) {
            // The block sizes are chosen so that neither direction divides evenly: 40 bytes out in
            // blocks of 16 are 16, 16 and 8, and a 130-byte answer in blocks of 50 is 50, 50 and
            // 30.
            s.fn.outgoing = sequence(40, 1);
            s.fn.outgoingBlockSize = 16;
            s.fn.incomingBlockSize = 50;
        });
    }

    void pointOfdTableAt(std::uint16_t port, std::uint64_t timeout)
    {
        // Fields 2 and 3 of the operator table hold the port and the time-out. They must be set
        // before the thread starts, since it reads them from the register.
        emu.update([&](kktemu::State &s) {
            s.setNumber(kktemu::kOfdTable, 1, 2, port);
            s.setNumber(kktemu::kOfdTable, 1, 3, timeout);
        });
    }

    tarnek::FdoSenderConfig configFor(std::uint16_t port) const
    {
        // A complete configuration with a 2000 ms time-out, marked valid, so that exchange() needs
        // nothing from the operator table.
        return {"127.0.0.1", port, 2000, true, tarnek::factoryPasswords().sysAdminPassword};
    }

    Emulator emu;
    kkttest::LogCapture capture;
};

TEST_F(Sender, TheMessageGoesOutUnchangedAndTheAnswerComesBackInBlocks)
{
    kkttest::FakeOfdServer server(40, {sequence(100, 0x40), 3, 0});
    auto device = deviceOn(emu, Protocol::V2);
    tarnek::FDOSenderService sender(device.get(), configFor(server.port()), 0);

    // Runs one whole exchange on the test's own thread, so the results can be checked right after
    // it without waiting.
    EXPECT_EQ(sender.exchange(), 0) << capture.dump();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], sequence(40, 1));
    const auto state = emu.state();
    ASSERT_EQ(state.fn.operatorAnswers.size(), 1u);
    EXPECT_EQ(state.fn.operatorAnswers[0], server.fullAnswer());
    const auto start = commandsOf(emu, 0xFF32);
    ASSERT_EQ(start.size(), 1u);
    // The full answer is a 30-byte header and the 100-byte body. The storage is told the total
    // before the first block.
    EXPECT_EQ(start[0].field("size"), "130");
    // The emulator refuses a block whose offset does not follow the bytes already received, so a
    // sum of 130 over the blocks means the answer was written without gaps.
    int written = 0;
    for (const auto &block : commandsOf(emu, 0xFF33))
        written += std::stoi(block.field("size"));
    EXPECT_EQ(written, 130);
    EXPECT_EQ(commandsOf(emu, 0xFF31).size(), 3u) << "40 bytes in blocks of 16";
}

TEST_F(Sender, AShortAnswerIsNotWritten)
{
    // The server declares 130 bytes and stops after 50. The length has to be checked before
    // 0xFF32, so that no write is begun in the storage.
    kkttest::FakeOfdServer server(40, {sequence(100, 0x40), 1, 50});
    auto device = deviceOn(emu, Protocol::V2);
    tarnek::FDOSenderService sender(device.get(), configFor(server.port()), 0);
    EXPECT_EQ(sender.exchange(), -1);
    EXPECT_TRUE(capture.contains("FDO sent less data, then declared in header 50 < 130")) << capture.dump();
    EXPECT_TRUE(commandsOf(emu, 0xFF32).empty());
    EXPECT_TRUE(emu.state().fn.operatorAnswers.empty());
}

TEST_F(Sender, AnAnswerLongerThanTheStorageTakesIsNotWrittenUnderAWrappedSize)
{
    // 30 + 65535 bytes: the storage's 16-bit size would wrap to 29.
    kkttest::FakeOfdServer server(40, {std::vector<std::uint8_t>(65535, 0x5A), 1, 0});
    auto device = deviceOn(emu, Protocol::V2);
    tarnek::FDOSenderService sender(device.get(), configFor(server.port()), 0);
    // The size field of 0xFF32 has 16 bits: 65565 - 65536 is 29, and the storage would take 29
    // bytes for a complete answer. The exchange must fail before sending it.
    EXPECT_EQ(sender.exchange(), -1);
    EXPECT_TRUE(capture.contains("answer of 65565 bytes is longer than the fiscal storage takes (65535)"))
        << capture.dump();
    EXPECT_TRUE(commandsOf(emu, 0xFF32).empty());
    EXPECT_TRUE(commandsOf(emu, 0xFF33).empty());
    EXPECT_TRUE(emu.state().fn.operatorAnswers.empty());
}

TEST_F(Sender, NothingWaitingConnectsNowhere)
{
    // With an empty buffer the storage reports 0 waiting bytes. That counts as success, and the
    // sender does not even open a connection to the operator.
    emu.update([](kktemu::State &s) { s.fn.outgoing.clear(); });
    kkttest::FakeOfdServer server(40, {sequence(10, 0), 1, 0});
    auto device = deviceOn(emu, Protocol::V2);
    tarnek::FDOSenderService sender(device.get(), configFor(server.port()), 0);
    EXPECT_EQ(sender.exchange(), 0);
    EXPECT_TRUE(capture.contains("no data to send"));
    EXPECT_EQ(server.connections(), 0);

    // And an operator that cannot be reached fails the exchange.
    emu.update([](kktemu::State &s) { s.fn.outgoing = sequence(40, 1); });
    // Nothing listens on this port, so the connection is refused and the waiting message stays in
    // the storage.
    tarnek::FDOSenderService unreachable(device.get(), configFor(kkttest::closedLoopbackPort()), 0);
    EXPECT_EQ(unreachable.exchange(), -1);
    EXPECT_TRUE(capture.contains("connection to 127.0.0.1:")) << capture.dump();
}

TEST_F(Sender, TheThreadReadsItsSettingsFromTheRegisterAndStops)
{
    kkttest::FakeOfdServer server(40, {sequence(100, 0x40), 2, 0});
    // A time-out of 0 in the table is no usable value; the thread replaces it by 30000 ms, as the
    // log and the configuration show below.
    pointOfdTableAt(server.port(), 0);
    auto device = deviceOn(emu, Protocol::V2);
    EXPECT_TRUE(device->startFdoSender(0));
    EXPECT_TRUE(device->startFdoSender(0)) << "a second start starts nothing";
    // The exchange runs on the device's thread, so the test has to wait until the answer has
    // reached the storage.
    EXPECT_TRUE(waitFor([&] { return !emu.state().fn.operatorAnswers.empty(); })) << capture.dump();
    // Called twice on purpose: stopping a sender that is already stopped must do no harm.
    device->stopFdoSender();
    device->stopFdoSender();

    EXPECT_TRUE(capture.contains("OFD exchange timeout 0, set to 30000ms")) << capture.dump();
    EXPECT_TRUE(capture.contains("OFD address: 127.0.0.1:" + std::to_string(server.port()) +
                                 ", service password: ***"))
        << capture.dump();
    EXPECT_TRUE(capture.contains("stopping") || capture.count("no data to send") > 0);
    const auto config = device->fdoSenderConfig();
    EXPECT_TRUE(config.valid);
    EXPECT_EQ(config.port, server.port());
    EXPECT_EQ(config.timeoutMs, 30000);
    // Once the last block of the answer is in, the emulator clears the outgoing message. Later
    // rounds find nothing to send and do not connect, even with an interval of 0.
    EXPECT_EQ(server.connections(), 1) << "the acknowledged message is not sent again";
}

TEST_F(Sender, ARegisterWithoutEndOfDataSupportEndsTheThreadOnce)
{
    // Bit 44 tells the sender whether the register supports this exchange. Without it the thread
    // logs one line and ends.
    emu.update([](kktemu::State &s) { s.model.flags &= ~(1ULL << 44); });
    kkttest::FakeOfdServer server(40, {sequence(10, 0), 1, 0});
    pointOfdTableAt(server.port(), 1000);
    auto device = deviceOn(emu, Protocol::V2);
    device->startFdoSender(0);
    EXPECT_TRUE(waitFor([&] { return capture.contains("EoD not supported by device"); }));
    // Gives the thread time to finish after its log line, so that the second start meets a thread
    // that has already ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device->startFdoSender(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still one line after the second start, so the check was not run again.
    EXPECT_EQ(capture.count("EoD not supported by device"), 1u);
    device->stopFdoSender();
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(Sender, DestroyingTheDeviceEndsALongWait)
{
    kkttest::FakeOfdServer server(40, {sequence(100, 0x40), 1, 0});
    pointOfdTableAt(server.port(), 1000);
    auto device = deviceOn(emu, Protocol::V2);
    device->startFdoSender(3600);
    // By now the first exchange has begun; after it the thread would pause for 3600 s before the
    // next one.
    EXPECT_TRUE(server.waitForRequests(1, 5000));
    // The device is destroyed on another thread so that the time can be measured. Ending within 5
    // s means the long pause was interrupted, not waited out.
    auto ended = std::async(std::launch::async, [&] { device.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(Sender, PrintingWhileTheSenderLoadsThePropertiesNeverHangs)
{
    kkttest::FakeOfdServer server(40, {sequence(100, 0x40), 1, 0});
    auto device = deviceOn(emu, Protocol::V2);
    device->setFdoSenderConfig(configFor(server.port()));
    // Prints from a second thread while the sender's thread loads the properties over the same
    // connection. Both need the link and the property data, so locks taken in opposite orders
    // would block the two for good.
    auto printing = std::async(std::launch::async, [&] {
        int failures = 0;
        for (int i = 0; i < 30; ++i)
            failures += device->nativePrinter()->printBasicLineWithFont(2, 1, std::string(100, 'B')).result != 0;
        return failures;
    });
    device->startFdoSender(0);
    ASSERT_EQ(printing.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the print hangs";
    // Each of the 30 lines must succeed: a command mixed up with the sender's traffic would count
    // as a failure.
    EXPECT_EQ(printing.get(), 0);
    EXPECT_TRUE(server.waitForRequests(1, 5000));
    device->stopFdoSender();
    // This test never asks for the properties itself, so finding all parts loaded shows that the
    // sender's thread did it.
    EXPECT_TRUE(device->cachedProperties().loaded(tarnek::DeviceProperties::kAllParts));
}

} // namespace
