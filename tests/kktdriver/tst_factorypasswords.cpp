#include "subprocess.h"
#include "tarnek/factorypasswords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct PasswordCase
{
    const char *operatorText;
    const char *sysAdminText;
    std::uint32_t operatorPassword;
    std::uint32_t sysAdminPassword;
    std::size_t warnings;
};

class FactoryPasswordText : public testing::TestWithParam<PasswordCase>
{
};

TEST_P(FactoryPasswordText, KeepsTheDefaultForABadValue)
{
    const auto &c = GetParam();
    std::vector<std::string> warnings;
    const auto p = tarnek::readFactoryPasswords(c.operatorText, c.sysAdminText, warnings);
    EXPECT_EQ(p.operatorPassword, c.operatorPassword);
    EXPECT_EQ(p.sysAdminPassword, c.sysAdminPassword);
    ASSERT_EQ(warnings.size(), c.warnings);
    for (const auto &w : warnings) {
        if (c.operatorText && *c.operatorText)
            EXPECT_EQ(w.find(c.operatorText), std::string::npos) << w;
        if (c.sysAdminText && *c.sysAdminText)
            EXPECT_EQ(w.find(c.sysAdminText), std::string::npos) << w;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FactoryPasswordText,
    testing::Values(PasswordCase{nullptr, nullptr, 1, 30, 0},
                    PasswordCase{"7", nullptr, 7, 30, 0},
                    PasswordCase{nullptr, "4294967295", 1, 4294967295u, 0},
                    PasswordCase{"0", "0", 0, 0, 0},
                    PasswordCase{"12ab", "31", 1, 31, 1},
                    PasswordCase{"", " 5", 1, 30, 2},
                    PasswordCase{"-3", "4294967296", 1, 30, 2},
                    PasswordCase{"99999999999999999999", "+4", 1, 30, 2}));

TEST(FactoryPasswords, DefaultsWithoutTheEnvironment)
{
    if (std::getenv("TARNEK_OPERATOR_PASSWORD") || std::getenv("TARNEK_SYSADMIN_PASSWORD"))
        GTEST_SKIP() << "the environment overrides the passwords";
    EXPECT_EQ(tarnek::factoryPasswords().operatorPassword, 1u);
    EXPECT_EQ(tarnek::factoryPasswords().sysAdminPassword, 30u);
}

TEST(FactoryPasswords, ProcessTakesTheEnvironmentAndNeverShowsABadValue)
{
    const std::string dir = testing::TempDir();
    auto good = kkttest::runProcess(kkttest::probeProgram(), {"passwords"},
                                    {"TARNEK_LOG_PATH=NUL", "TARNEK_OPERATOR_PASSWORD=4711",
                                     "TARNEK_SYSADMIN_PASSWORD=815"},
                                    dir);
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, "4711 815\n");

    auto bad = kkttest::runProcess(kkttest::probeProgram(), {"passwords"},
                                   {"TARNEK_DEBUG_CONSOLE=", "TARNEK_OPERATOR_PASSWORD=secret98765",
                                    "TARNEK_SYSADMIN_PASSWORD=44"},
                                   dir);
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "1 44\n");
    EXPECT_NE(bad.err.find("TARNEK_OPERATOR_PASSWORD is not a number"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("secret98765"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("SYSADMIN"), std::string::npos) << bad.err;
}

} // namespace
