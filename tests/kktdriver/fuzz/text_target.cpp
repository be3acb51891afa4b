/*
 * Runs the text conversions on arbitrary bytes and checks properties that need no expected text:
 * length limits and round trips. It also holds check(), the common way for a target to stop on a
 * broken rule.
 */
#include "targets.h"

#include "tarnek/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kktfuzz {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        // The abort signal makes libFuzzer report a crash and keep the input that caused it.
        std::abort();
    }
}

int textConversions(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto fill = data[0];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    const std::string device = tarnek::toDeviceText(text, fill);
    check(device.size() <= text.size(), "toDeviceText grows the text");
    // With fill 0, a zero byte in the result is accepted only if the text already held one.
    if (fill == 0)
        check(device.find('\0') == std::string::npos || text.find('\0') != std::string_view::npos,
              "toDeviceText without fill makes a zero byte");

    // Windows-1251 bytes without the unassigned 98 survive the way to UTF-8
    // and back.
    const std::string utf8 = tarnek::fromDeviceText(text);
    if (text.find('\x98') == std::string_view::npos)
        check(tarnek::toDeviceText(utf8, 0) == text, "Windows-1251 round trip");

    const std::string cp866 = tarnek::cp1251ToCp866(text);
    check(cp866.size() == text.size(), "cp1251ToCp866 keeps the length");
    check(tarnek::cp866ToCp1251(text).size() == text.size(), "cp866ToCp1251 keeps the length");
    // Starts from `cp866`, not from `text`: the two code pages hold different characters, so the
    // first conversion may lose some, and only its result has to survive.
    check(tarnek::cp1251ToCp866(tarnek::cp866ToCp1251(cp866)) == cp866, "code page 866 round trip");
    // The result is not compared; the call only has to finish without a crash.
    tarnek::cp866ToUtf8(text);
    check(tarnek::utf8ToCp866(text).size() <= text.size(), "utf8ToCp866 grows the text");
    // Two digits make one byte, so five characters may give at most two.
    check(tarnek::hexToBytes(text).size() <= text.size() / 2, "hexToBytes makes too many bytes");
    return 0;
}

} // namespace kktfuzz
