/*
 * Checks which command line argument, if any, is reported as unknown. Each case lists the
 * arguments after the program's name and the expected answer, and one parameterized test runs them
 * all.
 */
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ArgumentCase {
    std::vector<const char*> arguments; // after the program's name
    // Empty when all the arguments are accepted.
    std::optional<std::string> unknown;
};

class CommandLineTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineTest, NamesTheFirstArgumentNeitherKeloNorQtTakes)
{
    // The list starts with the program's name, as in main(), so that a case's arguments begin at
    // index 1.
    std::vector<const char*> argv{"kelo"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(kelo::first_unknown_argument(static_cast<int>(argv.size()), argv.data()), GetParam().unknown);
}

// The first offender is the answer: with "-reverse" and "--verison" the first is taken and the
// second is named. "--version" is accepted alone but named when "--help" follows it, and
// "-platform" is named itself when its value is absent.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest,
                         testing::Values(ArgumentCase{{}, std::nullopt}, ArgumentCase{{"--help"}, std::nullopt},
                                         ArgumentCase{{"-h"}, std::nullopt}, ArgumentCase{{"--version"}, std::nullopt},
                                         ArgumentCase{{"--linux-recorder"}, std::nullopt},
                                         // Qt's options, with their values in every form Qt reads.
                                         ArgumentCase{{"-platform", "offscreen"}, std::nullopt},
                                         ArgumentCase{{"--platform", "xcb", "-reverse"}, std::nullopt},
                                         ArgumentCase{{"-style=fusion", "-display", ":1"}, std::nullopt},
                                         ArgumentCase{{"-qmljsdebugger=port:1234"}, std::nullopt},
                                         // Mistakes.
                                         ArgumentCase{{"--bogus"}, "--bogus"}, ArgumentCase{{"-x"}, "-x"},
                                         ArgumentCase{{"layout.json"}, "layout.json"},
                                         ArgumentCase{{"--version", "--help"}, "--version"},
                                         ArgumentCase{{"-platform"}, "-platform"},
                                         ArgumentCase{{"-reverse", "--verison"}, "--verison"}));

} // namespace
