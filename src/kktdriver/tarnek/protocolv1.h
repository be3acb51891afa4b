#pragma once

#include "tarnek/protocol.h"

#include <span>

// Link protocol version 1: the ENQ handshake (answered NAK when ready, or ACK
// and an answer that was never delivered), command frames STX LEN data LRC,
// answers ACK STX LEN data LRC acknowledged with ACK, and the optional plain
// transfer form (LEN data both ways, no handshake, no checksum).
namespace tarnek {

// Exclusive-or of the bytes, starting from `initial`.
std::uint8_t xorChecksum(std::span<const std::uint8_t> bytes, std::uint8_t initial = 0);

class ProtocolV1 : public PrinterProtocol
{
public:
    static constexpr std::size_t kBufferSize = 384;
    static constexpr std::size_t kMaxData = 254;
    enum EnqMode { EnqAuto = 0, EnqEnforced = 1 };

    explicit ProtocolV1(std::unique_ptr<ng_tools::IoLayer> io);
    ~ProtocolV1() override;

    // The ENQ handshake until NAK or the deadline.
    bool checkState(const Deadline &deadline);
    // One answer for transact: 0 received, -1 failure or time-out, -11 bad
    // answer (a frame whose LRC does not match). Bytes that cannot start an
    // answer are skipped (the first logged).
    int readAnswer(ByteStream &stream, CommandTrace &trace);
    bool switchToPlainTransfer();

    void setAckTimeout(std::int64_t ms);
    void setEnqMode(int mode) { m_enqMode = mode; }
    void setPlainTransferActive(bool active);
    void setPlainTransferWanted(bool wanted) { m_plainTransferWanted = wanted; }
    // Plain transfer from the start (the URI's "force"/"on"); closing the
    // link comes back to it.
    void setPlainTransferForced(bool forced);
    bool plainTransferForced() const { return m_plainTransferForced; }

    std::int64_t ackTimeout() const { return m_ackTimeoutMs; }
    int enqMode() const { return m_enqMode; }
    bool plainTransferActive() const { return m_plainTransferActive; }
    bool plainTransferWanted() const { return m_plainTransferWanted; }
    bool inSync() const { return m_inSync; }

protected:
    bool connectDevice() override;
    void onConnected() override;
    void disconnectDevice() override;
    int transact(const BaseCommand &command, CommandTrace &trace) override;

private:
    // readAnswer's result when `nakEnds` and a NAK came before any answer:
    // the register owes nothing more.
    static constexpr int kLineQuiet = 1;
    int receive(ByteStream &stream, CommandTrace &trace, bool nakEnds);
    static bool startsWithCode(const ByteStream &stream, std::uint16_t code);
    // Sets the transport's time-out to what remains of `deadline` (at least 0).
    void limitIo(const Deadline &deadline);
    // Reads the bytes waiting on the line (without waiting for more) and
    // logs each whole answer frame among them as dropped.
    void dropWaitingAnswers(const Deadline &deadline);
    // Writes ACK, repeating while nothing is written; false on failure or
    // when the deadline passes.
    bool writeAck(const Deadline &deadline);

    bool m_inSync = true;
    // An answer that belongs to no command was seen (or bytes waited before
    // a command): answers are confirmed by ENQ until the line shows quiet.
    bool m_staleAround = false;
    bool m_plainTransferActive = false;
    bool m_plainTransferWanted = false;
    bool m_plainTransferForced = false;
    std::int64_t m_ackTimeoutMs = 15000;
    int m_enqMode = EnqAuto;
};

} // namespace tarnek
