// Replays the seed corpora and the saved crashes of the fuzz targets in the
// normal build, so a regression shows up without the fuzzing build.
#include "targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Target
{
    const char *name;
    int (*run)(const std::uint8_t *, std::size_t);
};

const Target kTargets[] = {
    {"text", kktfuzz::textConversions},
    {"answer", kktfuzz::answerReader},
    {"protocol_v1", kktfuzz::protocolV1Reader},
    {"protocol_v2", kktfuzz::protocolV2Reader},
    {"tlv", kktfuzz::tlvReaders},
    {"task", kktfuzz::taskEntry},
};

std::vector<std::uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every regular file of the folder except the placeholder.
std::vector<std::filesystem::path> inputsOf(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != ".keep")
            files.push_back(entry.path());
    }
    return files;
}

TEST(FuzzReplay, SeedCorporaAndSavedCrashes)
{
    const std::filesystem::path root = KKT_FUZZ_DIR;
    for (const auto &target : kTargets) {
        const auto seeds = inputsOf(root / "corpus" / target.name);
        EXPECT_FALSE(seeds.empty()) << target.name;
        auto inputs = seeds;
        const auto crashes = inputsOf(root / "crashes" / target.name);
        inputs.insert(inputs.end(), crashes.begin(), crashes.end());
        for (const auto &input : inputs) {
            const auto bytes = readFile(input);
            EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0) << input;
        }
    }
}

} // namespace
