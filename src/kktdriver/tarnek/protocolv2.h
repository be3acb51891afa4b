#pragma once

#include "tarnek/protocol.h"

#include <span>

// Link protocol version 2: every message is one frame 8F LEN(2) number(2)
// data CRC(2), byte-stuffed after the start byte (8F -> 9F 81, 9F -> 9F 83);
// the link is synchronised by the empty frame 8F 00 00 0F 1D, which the
// register answers with its current packet number.
namespace tarnek {

// CRC-16/CCITT-FALSE: polynomial 1021, initial FFFF, no reflection.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);
// Appends the stuffed form of `bytes` to `out`; with `mask`, one flag per
// written byte (a stuffed pair takes its source's flag).
void stuffInto(std::vector<std::uint8_t> &out, std::span<const std::uint8_t> bytes, const std::vector<bool> *flags = nullptr,
               std::vector<bool> *mask = nullptr);

class ProtocolV2 : public PrinterProtocol
{
public:
    static constexpr std::size_t kBufferSize = 131078;

    explicit ProtocolV2(std::unique_ptr<ng_tools::IoLayer> io);
    ~ProtocolV2() override;

    bool synchronize();
    // Reads one frame into the trace's stream: 0 a good frame whose number
    // is `expected` (or any, for -1), -1 otherwise.
    int readFrame(int expected, CommandTrace &trace);

    std::uint16_t packetNumber() const { return m_packetNumber; }

protected:
    bool connectDevice() override;
    int transact(const BaseCommand &command, CommandTrace &trace) override;

private:
    std::uint16_t m_packetNumber = 1;
    // The number of a command that went out and got no answer: its late
    // answer is dropped with a log line.
    std::optional<std::uint16_t> m_lostNumber;
    // Where the frame being read starts in the held incoming bytes.
    std::size_t m_heldFrameStart = 0;
};

} // namespace tarnek
