// tvxtool's argument split: which arguments are options in each form, and
// that a malformed one ends the split with the arguments before it kept (the
// commands report the first fault in the order given).

#include "tools/tvxtool/options.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tvx::tool {
namespace {

// The split written as "name=value" for options and "value" for positional ones.
std::vector<std::string> shown(const ParsedArgs& p) {
    std::vector<std::string> out;
    for (const Argument& a : p.arguments)
        out.push_back(a.positional() ? a.value : a.option + "=" + a.value);
    return out;
}

TEST(TvxtoolOptions, EachFormTellsOptionsFromPositionalArguments) {
    struct Case {
        OptionForm form;
        Args args;
        std::vector<std::string> split;
        std::string error;
    };
    const std::vector<std::string> withValue = {"--count"};
    const std::vector<std::string> flags = {"--new"};
    const Case cases[] = {
        // A phrase or a file name may be "-x" or "--".
        {OptionForm::LongName, {"f", "-x", "--", "-"}, {"f", "-x", "--", "-"}, ""},
        {OptionForm::LongName, {"f", "--count", "-3", "--new"}, {"f", "--count=-3", "--new="}, ""},
        {OptionForm::LongName, {"f", "--fast", "g"}, {"f"}, "unknown option: --fast"},
        {OptionForm::LongName, {"f", "--new", "--count"}, {"f", "--new="}, "--count needs a value"},
        // A value may begin with "-", but "--" alone is an option.
        {OptionForm::DoubleDash, {"Name", "-5"}, {"Name", "-5"}, ""},
        {OptionForm::DoubleDash, {"Name", "--"}, {"Name"}, "unknown option: --"},
        // Anything beginning with "-" is an option, a value after its option is not.
        {OptionForm::Dash, {"-x"}, {}, "unknown option: -x"},
        {OptionForm::Dash, {"-"}, {}, "unknown option: -"},
        {OptionForm::Dash, {"--count", "--new", "f"}, {"--count=--new", "f"}, ""},
        // File names are taken as they are.
        {OptionForm::None, {"--count", "-x", "--"}, {"--count", "-x", "--"}, ""},
    };
    for (const Case& c : cases) {
        const ParsedArgs p = parseArguments(c.args, c.form, withValue, flags);
        EXPECT_EQ(shown(p), c.split) << testing::PrintToString(c.args);
        EXPECT_EQ(p.error, c.error) << testing::PrintToString(c.args);
    }
}

TEST(TvxtoolOptions, PositionalArgumentsInOrder) {
    const ParsedArgs p = parseArguments({"a", "--count", "1", "b", "--new", "c"},
                                        OptionForm::LongName, {"--count"}, {"--new"});
    EXPECT_EQ(p.positional(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TvxtoolOptions, WholeNumbersWithinTheirBounds) {
    struct Case {
        std::string text;
        long long min, max;
        std::optional<long long> value;
    };
    constexpr long long Max = std::numeric_limits<long long>::max();
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"11", 0, 10, std::nullopt},
        {"-1", 0, 10, std::nullopt},
        {"-1", -5, 10, -1},
        {"", 0, 10, std::nullopt},
        {"+1", 0, 10, std::nullopt},
        {" 1", 0, 10, std::nullopt},
        {"1x", 0, 10, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"9223372036854775807", 0, Max, Max},
        {"9223372036854775808", 0, Max, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInteger(c.text, c.min, c.max), c.value) << '"' << c.text << '"';
}

} // namespace
} // namespace tvx::tool
