// The runner's manual page is written from its --help at build time; these
// tests read the real page and the real --help of the built runner.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string help_text()
{
    // A cross-built runner through the emulator that runs the tests themselves.
    std::string command;
    for (const char* word : {
#ifdef TESSARON_CLI_EMULATOR
             TESSARON_CLI_EMULATOR,
#endif
             TESSARON_CLI}) {
        command += std::string("'") + word + "' ";
    }
    command += "--help";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    pclose(pipe);
    return text;
}

// The names in the option lines of --help: "  -h,--help  Print ..." gives -h and --help.
std::set<std::string> option_names(const std::string& help)
{
    std::set<std::string> names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == 0 || start == std::string::npos || line[start] != '-') {
            continue;
        }
        std::istringstream spec(line.substr(start, line.find(' ', start) - start));
        for (std::string name; std::getline(spec, name, ',');) {
            names.insert(name);
        }
    }
    return names;
}

// The manual page's OPTIONS section as plain text: roff font changes removed,
// escaped hyphens made plain.
std::string options_section(const std::string& roff)
{
    const std::size_t start = roff.find("\n.SH OPTIONS\n");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = roff.find("\n.SH ", start + 1);
    const std::string section = roff.substr(start, end == std::string::npos ? end : end - start);
    std::string plain;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section.compare(i, 2, "\\f") == 0 && i + 2 < section.size()) {
            i += 2; // \fB, \fR, \fI and the like
            continue;
        }
        if (section.compare(i, 2, "\\-") == 0) {
            plain += '-';
            ++i;
            continue;
        }
        if (section.compare(i, 2, "\\,") == 0 || section.compare(i, 2, "\\/") == 0) {
            ++i; // italic corrections
            continue;
        }
        plain += section[i];
    }
    return plain;
}

// Whether text holds name as a whole word: "-h" is not named by "--help".
bool names(const std::string& text, const std::string& name)
{
    auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool starts = at == 0 || !part_of_name(text[at - 1]);
        const bool ends = at + name.size() == text.size() || !part_of_name(text[at + name.size()]);
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

TEST(ManualPage, NamesEveryOptionThatHelpPrints)
{
    const std::set<std::string> help_options = option_names(help_text());
    ASSERT_TRUE(help_options.count("--help") == 1 && help_options.count("--version") == 1)
        << "the option lines of --help were not recognised";

    std::ifstream file(TESSARON_CLI_MANUAL);
    ASSERT_TRUE(file) << "no manual page at " << TESSARON_CLI_MANUAL;
    const std::string options = options_section({std::istreambuf_iterator<char>(file), {}});
    ASSERT_FALSE(options.empty()) << "the manual page has no OPTIONS section";
    for (const std::string& name : help_options) {
        EXPECT_TRUE(names(options, name)) << "the manual page does not name " << name;
    }
}

} // namespace
