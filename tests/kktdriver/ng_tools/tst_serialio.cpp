#include "logcapture.h"
#include "ng_tools/iolayer.h"
#include "ng_tools/serialio.h"
#include "ptypair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ng_tools;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A serial transport made from a URI for the slave side of `pty`, opened.
std::unique_ptr<IoLayer> openedOn(const kkttest::PtyPair &pty, std::int64_t timeoutMs)
{
    auto io = IoLayer::createFromURI("serial://" + pty.slavePath() + "?baudrate=9600");
    io->setTimeout(timeoutMs);
    io->open();
    return io;
}

TEST(SerialIO, MovesBytesBothWaysOverAPseudoTerminal)
{
    kkttest::PtyPair pty;
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI("serial://" + pty.slavePath() + "?baudrate=115200");
    io->setTimeout(5000);
    ASSERT_TRUE(io->open()) << log.dump();
    EXPECT_TRUE(log.contains("port: " + pty.slavePath() +
                             ", baudrate: 115200, stop bits: OneStop, parity NoParity, flow control: NoFlowControl"));
    EXPECT_FALSE(io->supportsPlainTransfer());

    const Bytes request{0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0B};
    std::int64_t written = 0;
    EXPECT_TRUE(io->writeAll(request.data(), request.size(), written));
    EXPECT_EQ(pty.readMaster(request.size(), 5000), request);

    const Bytes answer{0x06, 0x02, 0x05, 0xFF, 0x00, 0x11};
    ASSERT_TRUE(pty.writeMaster(answer));
    Bytes in(answer.size());
    std::int64_t read = 0;
    EXPECT_TRUE(io->readExactly(in.data(), in.size(), read));
    EXPECT_EQ(in, answer);
}

TEST(SerialIO, HangUpFailsTheReadAndClosesTheTransport)
{
    kkttest::PtyPair pty;
    kkttest::LogCapture log;
    auto io = openedOn(pty, 5000);
    ASSERT_TRUE(io->isOpen());
    pty.closeSlave();
    pty.closeMaster();
    std::uint8_t b[4];
    EXPECT_EQ(io->read(b, sizeof b), -1);
    EXPECT_FALSE(io->isOpen());
    EXPECT_TRUE(log.contains("read problem: ")) << log.dump();
}

TEST(SerialIO, IdleReadGivesNothingAfterTheTimeout)
{
    kkttest::PtyPair pty;
    auto io = openedOn(pty, 100);
    ASSERT_TRUE(io->isOpen());
    std::uint8_t b[4];
    EXPECT_EQ(io->read(b, sizeof b), 0);
    EXPECT_TRUE(io->isOpen());
}

TEST(SerialIO, ClearsUnreadInput)
{
    kkttest::PtyPair pty;
    kkttest::LogCapture log;
    auto io = openedOn(pty, 5000);
    ASSERT_TRUE(io->isOpen());
    EXPECT_TRUE(io->clearReceiveBuffer());
    EXPECT_FALSE(log.contains("recv buffer"));
    ASSERT_TRUE(pty.writeMaster(Bytes(12, 0x15)));
    ASSERT_TRUE(pty.waitSlaveInput(12, 5000));
    EXPECT_TRUE(io->clearReceiveBuffer());
    EXPECT_TRUE(log.contains("12 bytes in recv buffer, clearing now")) << log.dump();
    EXPECT_TRUE(log.contains("cleared ok"));
    std::string sent, received;
    io->takeTrafficLog(sent, received);
    EXPECT_EQ(received, "");
    io->close();
    EXPECT_FALSE(io->clearReceiveBuffer());
}

struct SettingsCase
{
    int dataBits;
    int stopBits;
    int parity;
    bool opens;
    std::string line;
};

class SerialSettings : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(SerialSettings, OpenShowsAndAppliesThem)
{
    const auto &c = GetParam();
    kkttest::PtyPair pty;
    kkttest::LogCapture log;
    SerialIO io(pty.slavePath(), 9600, c.dataBits, c.stopBits, c.parity, 0);
    EXPECT_EQ(io.open(), c.opens) << log.dump();
    EXPECT_TRUE(log.contains(c.line)) << log.dump();
    if (!c.opens) {
        // The port was let go: the same transport opens with good settings.
        SerialIO good(pty.slavePath(), 9600, 8, 1, 0, 0);
        EXPECT_TRUE(good.open());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialSettings,
    testing::Values(SettingsCase{8, 1, 4, true, "stop bits: OneStop, parity SpaceParity"},
                    SettingsCase{8, 2, 5, true, "stop bits: TwoStop, parity MarkParity"},
                    SettingsCase{8, 7, 0, true, "stop bits: Unknown, parity NoParity, flow control: NoFlowControl"},
                    SettingsCase{8, 0, 1, true, "stop bits: Unknown, parity Unknown"},
                    SettingsCase{9, 1, 0, false, "invalid character_size value"}));

TEST(SerialIO, AMissingPortFailsTheOpen)
{
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI("serial://ttyNoSuchPort?baudrate=9600");
    EXPECT_FALSE(io->open());
    EXPECT_TRUE(log.contains("open: ")) << log.dump();
    EXPECT_TRUE(log.contains("port: ttyNoSuchPort,"));
    EXPECT_EQ(SerialIO::devicePath("ttyS3"), "/dev/ttyS3");
    EXPECT_EQ(SerialIO::devicePath("/dev/pts/3"), "/dev/pts/3");
}

TEST(SerialIO, APortOpenElsewhereIsBusy)
{
    kkttest::PtyPair pty;
    kkttest::LogCapture log;
    auto first = openedOn(pty, 500);
    ASSERT_TRUE(first->isOpen());
    auto second = IoLayer::createFromURI("serial://" + pty.slavePath() + "?baudrate=9600");
    EXPECT_FALSE(second->open());
    EXPECT_FALSE(second->isOpen());
    EXPECT_TRUE(log.contains("open: ")) << log.dump();

    // Closing gives the port up, for this transport and any other.
    first->close();
    EXPECT_TRUE(second->open()) << log.dump();
    second->close();
    EXPECT_TRUE(first->open()) << log.dump();
}

TEST(SerialIO, BaudRateOption)
{
    kkttest::PtyPair pty;
    kkttest::LogCapture log;
    SerialIO io(pty.slavePath(), 9600, 8, 1, 0, 0);
    EXPECT_TRUE(io.hasOption("baudrate"));
    EXPECT_FALSE(io.hasOption("timeout"));
    io.setOption("baudrate", 115200);
    EXPECT_TRUE(log.contains("set option baudrate = 115200"));
    ASSERT_NE(log.find("set_option"), nullptr) << log.dump(); // the closed port refuses it
    EXPECT_EQ(io.getOption("baudrate"), 115200);
    ASSERT_TRUE(io.open());
    EXPECT_TRUE(log.contains("baudrate: 115200,"));

    log.clear();
    io.setOption("timeout", 5);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"set option timeout = 5", "unknown option timeout"}));
    EXPECT_EQ(io.getOption("timeout"), 0);
    io.setOption("baudrate", 19200); // applied to the open port
    EXPECT_EQ(log.count("set_option"), 0u) << log.dump();
}

TEST(SerialPorts, ListTheTtysWithADevice)
{
    const auto root = std::filesystem::path(testing::TempDir()) / "tarnek_tty_class";
    std::filesystem::remove_all(root);
    for (const char *name : {"ttyS1", "ttyS0", "ttyUSB0", "tty1", "console"})
        std::filesystem::create_directories(root / name);
    for (const char *name : {"ttyS1", "ttyS0", "ttyUSB0"})
        std::ofstream(root / name / "device") << "";
    EXPECT_EQ(listSysfsSerialPorts(root.string()), (std::vector<std::string>{"ttyS0", "ttyS1", "ttyUSB0"}));
    EXPECT_TRUE(listSysfsSerialPorts((root / "missing").string()).empty());
    std::filesystem::remove_all(root);

    kkttest::PtyPair pty;
    auto previous = setSerialPortLister([&] { return std::vector<std::string>{pty.slavePath()}; });
    EXPECT_EQ(listSerialPorts(), std::vector<std::string>{pty.slavePath()});
    setSerialPortLister(previous);
}

} // namespace
