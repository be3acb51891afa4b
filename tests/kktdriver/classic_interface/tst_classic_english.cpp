// The classic interface's log start and its texts in English. The first
// test must see the process's first classic-interface object: keep it first.

#include "emulator.h"
#include "hostbytes.h"
#include "logcapture.h"

#include "classic_interface/classic_interface.h"
#include "classic_interface/impl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using kkt_driver::classic_interface;

namespace {

// Checks what the interface logs and reports when the language variable is "en", set during static
// initialization. The start lines come once per process, so the first test builds two objects
// without connecting and reads the captured records for count, order and logger. The second test
// connects to an emulator and compares result texts for success, an unsupported method and a bad
// address.
const bool kEnglish = ::setenv("TARNEK_LANG", "en", 1) == 0;

TEST(ClassicLogStart, StartLinesOnceAndTheMarkingClientWritesToTheObjectsLog)
{
    ASSERT_TRUE(kEnglish);
    kkttest::LogCapture capture;
    std::string firstLogger;
    {
        classic_interface first;
        firstLogger = first.impl().logger->name();
        // The logger's name may be padded with spaces while the records are compared without them.
        // A name without padding stays unchanged, since erasing from its end removes nothing.
        firstLogger.erase(firstLogger.find_last_not_of(' ') + 1);
    }
    {
        classic_interface second;
    }
    const auto records = capture.records();
    std::vector<std::string> startLines;
    // The record count stands for "not found", so just the first constructor line is stored.
    std::size_t firstObject = records.size();
    std::size_t lastStartLine = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].logger == "classic_tarnek") {
            startLines.push_back(records[i].text);
            lastStartLine = i;
        }
        if (records[i].text == "classic_interface()" && firstObject == records.size())
            firstObject = i;
    }
    EXPECT_EQ(startLines, (std::vector<std::string>{"classic_tarnek log start!", "classic_tarnek version: 1.6.0.447",
                                                    "build date: 2026-04-07T15:57:02"}))
        << capture.dump();
    EXPECT_LT(lastStartLine, firstObject);
    std::size_t constructions = 0;
    // Each comparison adds 0 or 1.
    for (const auto &record : records)
        constructions += record.text == "classic_interface()";
    EXPECT_EQ(constructions, 2u);

    // The first object's own lines, its marking client's among them.
    std::vector<std::string> own;
    for (const auto &record : records) {
        if (record.logger == firstLogger)
            own.push_back(record.text);
    }
    // (The second object may reuse the first one's address and name.)
    ASSERT_GE(own.size(), 4u) << capture.dump();
    // The marking client's lines enclose the object's own: it starts before the constructor's line
    // and ends after the destructor's.
    EXPECT_EQ(own[0], "dapi: dapi_fr_init(config: NULL)");
    EXPECT_EQ(own[1], "classic_interface()");
    EXPECT_EQ(own[2], "~classic_interface()");
    EXPECT_TRUE(std::regex_match(own[3], std::regex("dapi: dapi_fr_deinit\\(context: 0x[0-9a-f]+\\)"))) << own[3];
}

TEST(ClassicEnglish, ResultTextsComeInEnglish)
{
    kktemu::Emulator emu(hostbytes::options(kktemu::Protocol::V1));
    classic_interface ci;
    ci.Set_ConnectionURI("tcp://127.0.0.1:" + std::to_string(emu.port()) + "?timeout=2000");
    ASSERT_EQ(ci.Connect(), 0);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "No errors");
    // The static text must agree with the property's text after a success.
    EXPECT_STREQ(classic_interface::successDescription(), "No errors");
    EXPECT_EQ(ci.PrintBarcodeGraph(), -12);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Not supported");
    ci.Disconnect();

    ci.Set_ConnectionURI("tcpfd://abc");
    EXPECT_EQ(ci.Connect(), -8);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Unknown error");
}

} // namespace
