#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kkttest {

// A pseudo-terminal pair in raw mode (no echo, no line buffering, no
// XON/XOFF). The code under test opens slavePath(); the test talks through
// the master.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    int master() const { return m_master; }
    // The slave end held by the pair (its line settings are the line's).
    int slave() const { return m_slave; }
    const std::string &slavePath() const { return m_slavePath; }

    bool writeMaster(const std::vector<std::uint8_t> &bytes);
    // Reads up to `count` bytes from the master, waiting at most timeoutMs
    // for the whole of them; returns what came.
    std::vector<std::uint8_t> readMaster(std::size_t count, int timeoutMs);
    // Waits until `count` bytes wait in the slave's input queue.
    bool waitSlaveInput(int count, int timeoutMs);
    // Hangs the line up: the slave side then reads end of file or EIO.
    void closeMaster();
    void closeSlave();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace kkttest
