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
    // A command's frame goes out at most this many times more (always with
    // its own number, so the register answers them from its stored answer),
    // each after a pause.
    static constexpr int kMaxResends = 3;
    static constexpr std::int64_t kResendPauseMs = 100;

    explicit ProtocolV2(std::unique_ptr<ng_tools::IoLayer> io);
    ~ProtocolV2() override;

    bool synchronize();
    // Reads one frame into the trace's stream: 0 a good frame whose number
    // is `expected` (or any, for -1), -1 otherwise. Never moves the counter.
    int readFrame(int expected, CommandTrace &trace);

    std::uint16_t packetNumber() const { return m_packetNumber; }

protected:
    bool connectDevice() override;
    // Takes only the frame numbered as the command with data behind the
    // number. A frame with another number (a late or repeated answer) is
    // logged and dropped and the line asked with a synchronisation frame,
    // whose answer comes behind whatever the register still sends; a garbled
    // frame, or a quiet line whose register holds this number, makes the
    // frame go again (bounded). A fiscal command is never sent again when the
    // register's number says it may not hold its answer.
    int transact(const BaseCommand &command, CommandTrace &trace) override;

private:
    struct Received
    {
        enum Kind { None, Damaged, Frame } kind = None;
        std::uint16_t number = 0;
        bool hasData = false; // false: a synchronisation answer
    };
    // One frame into `stream` (its window: the data behind the number).
    // None: the deadline passed or the transport failed; Damaged: broken
    // stuffing in the header or a wrong CRC. LEN below 2 throws -11.
    Received readOne(ByteStream &stream, const Deadline &deadline);
    bool writeFrame(const std::uint8_t *data, std::size_t size, const Deadline &deadline);
    // Logs a frame that answers nothing awaited (`awaited` -1: a
    // synchronisation) and keeps it out of the traffic as a late answer.
    void dropFrame(const Received &got, const ByteStream &stream, int awaited);
    // Reads up to the answer of a synchronisation sent while waiting.
    void takeOwedSync(const Deadline &deadline);

    std::uint16_t m_packetNumber = 1;
    // The number of a command that went out and got no answer: its late
    // answer is dropped with a log line.
    std::optional<std::uint16_t> m_lostNumber;
    // Where the frame being read starts in the held incoming bytes.
    std::size_t m_heldFrameStart = 0;
};

} // namespace tarnek
