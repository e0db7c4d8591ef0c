// Runs the real Windows runners, each copied into its own temporary folder so
// that the history file they keep beside themselves is the test's own. In CI
// this runs under Wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "bench/known_image.h"
#include "bench/sha256.h"
#include "history/history_format.h"
#include "tests/platform/windows/child_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each wait starts this limit afresh: the loops that poll a runner's stderr, ended_within() where
// it is given this value, and wait(). A test that polls first and then waits can therefore take
// longer than one such span.
constexpr auto process_timeout = std::chrono::seconds(40); // inside CTest's limit

// The build hands over the paths of the runners and of the history holder relative to this folder,
// so finding them does not depend on the directory the tests are started from.
fs::path test_program_directory()
{
    // 32768 wide characters hold the longest path Windows handles, with its terminator. The call
    // returns the length without the terminator, so the resize leaves exactly the path; had it
    // failed, the length would be 0 and the path empty.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path).parent_path();
}

// Reads the bytes as they are, so carriage returns stay visible to the tests that look for them. A
// file that is missing or cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps LF from becoming CR LF, which the byte comparisons need. The temporary stream
// closes at the end of the statement, so the whole text is in the file before a runner is started.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The runner writes its standard streams as text: CR LF line ends.
std::vector<std::string> lines_of(const std::string& text)
{
    // A line end at the very end adds no empty line: "a\r\nb\r\n" gives two lines. Blank lines in
    // between are kept, so a count of lines notices them.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only one carriage return is taken off, and only if there is one, so text with plain LF
        // ends passes through unchanged.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Sorted because the order in which a directory is walked is unspecified; only then can the result
// be compared with a fixed list.
std::vector<std::string> directory_listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One argument of a command line, quoted so that the C runtime of the child
// splits it back out unchanged.
std::wstring quoted(const std::wstring& argument)
{
    // An empty argument has to be quoted too, or it would vanish from the command line and shift
    // the ones after it. Backslashes alone need no quotes, since they are special only in front of
    // a quotation mark.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    // Backslashes are counted, not written at once, because how many are needed depends on the
    // character after the run of them.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // In front of a quotation mark the run is doubled and one more escapes the mark; in front
        // of anything else it stays as it is. So a space-holding argument with \" in it gets three
        // backslashes and the mark (1 * 2 + 1), while the one in C:\my dir stays single.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

// Opens a file so that a child can inherit the handle. Sharing everything lets the test read a
// runner's stderr while the runner still writes to it. Gives INVALID_HANDLE_VALUE on failure.
HANDLE inheritable_file(const fs::path& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What wait() hands back. The exit code stays at its largest value when the program never started
// or was collected before; out and err also stay empty when the output went to a console screen.
struct Finished {
    DWORD exit_code = static_cast<DWORD>(-1);
    std::string out;
    std::string err;
};

// One started runner and the owner of its process handle. The constructor starts it, wait()
// collects it once and gives up the handle, and the destructor ends whatever was not collected.
// Copying is ruled out because two owners would close the same handle.
class Process {
public:
    // Without a console of its own unless it is to share the caller's, which
    // console stop requests need. Its output goes to files in io, or, when
    // given, to screen, an inheritable handle of the shared console.
    Process(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& io,
            bool share_console, HANDLE screen = nullptr)
        : out_path(screen == nullptr ? io / "stdout" : fs::path()),
          err_path(screen == nullptr ? io / "stderr" : fs::path())
    {
        // The command line begins with the program itself: Windows passes the line on as it is,
        // and the child takes its first argument from it.
        std::wstring command_line = quoted(exe.wstring());
        for (const std::string& arg : args) {
            command_line += L" " + quoted(fs::path(arg).wstring());
        }
        // Standard input is the null device, so a runner that read from it would meet the end of
        // the input at once and not wait for whoever runs the tests.
        const HANDLE in = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
        // CREATE_ALWAYS empties the files of an earlier run, so one io folder serves several runs
        // in a test, one after another.
        const HANDLE out = screen == nullptr ? inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS) : screen;
        const HANDLE err = screen == nullptr ? inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS) : screen;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION created{};
        const DWORD flags = share_console ? 0 : CREATE_NO_WINDOW;
        // Wine now and then fails a start with an internal error; the next try works.
        DWORD error = ERROR_INTERNAL_ERROR;
        // The error starts as the one worth retrying, so the first attempt is made. Success or
        // another error ends the loop; otherwise there are five attempts, each followed by 100 ms,
        // half a second of sleep at most.
        for (int attempt = 0; attempt < 5 && error == ERROR_INTERNAL_ERROR; ++attempt) {
            // The command line is passed through data() because CreateProcessW may write into it.
            // TRUE lets the child inherit the three handles. No environment is given, so the child
            // gets the test's current one; that is how LOCALAPPDATA and TESSARON_TEST_FAULTY_CPU
            // reach a runner.
            error = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                   cwd.c_str(), &startup, &created)
                        ? ERROR_SUCCESS
                        : GetLastError();
            if (error == ERROR_INTERNAL_ERROR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (error == ERROR_SUCCESS) {
            CloseHandle(created.hThread);
            process = created.hProcess;
        } else {
            // A failure recorded here does not stop the test. The handle stays null,
            // ended_within() then says false, and wait() returns a Finished that no expected exit
            // code matches.
            ADD_FAILURE() << "cannot start " << exe << ": error " << error;
        }
        // The child has its own copies of these handles. Were the test's kept open,
        // wait_until_closed() could never open the output files alone. The screen belongs to the
        // caller, who still reads from it after the run.
        for (const HANDLE handle : {in, out, err}) {
            if (handle != INVALID_HANDLE_VALUE && handle != screen) {
                CloseHandle(handle);
            }
        }
    }

    // Reached with a live handle when a test leaves early, by a failed assertion or a skip.
    // Waiting after the termination matters, because the test's folder is removed next and a
    // running program would still hold its copy and its files.
    ~Process()
    {
        if (process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads the file from its start each time, while the runner may still be writing; the tests
    // poll it for a word that shows how far the runner has come. Empty when the output goes to a
    // screen.
    std::string stderr_so_far() const { return read_file(err_path); }

    // Without collecting it: wait() does that.
    bool ended_within(std::chrono::milliseconds timeout) const
    {
        // Leaves the handle open, so the exit code can still be fetched afterwards. False also for
        // a process that never started or has been collected.
        return process != nullptr && WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    }

    // Waits for the end, takes the exit code, gives up the handle and then reads the two output
    // files. A second call finds no handle and returns the defaults.
    Finished wait()
    {
        Finished finished;
        if (process == nullptr) {
            return finished;
        }
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(process_timeout).count();
        if (WaitForSingleObject(process, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "process did not end in time";
            // The test has failed by now, but the runner must not live on. Termination only begins
            // here, so the wait after it makes sure that the exit code read below is final; it is
            // then the 1 given here.
            TerminateProcess(process, 1);
            WaitForSingleObject(process, INFINITE);
        }
        // Has to come before the handle is closed: the exit code is reachable only through it.
        GetExitCodeProcess(process, &finished.exit_code);
        CloseHandle(process);
        process = nullptr;
        // An empty path means the output went to a screen, so there are no files to wait for or
        // read.
        if (!out_path.empty()) {
            wait_until_closed(out_path);
            wait_until_closed(err_path);
            finished.out = read_file(out_path);
            finished.err = read_file(err_path);
        }
        return finished;
    }

private:
    // Wine reports a program's end a moment before it has closed the program's
    // files; removing one then leaves it pending, and the standard library's
    // remove_all waits for it for ever. A file that nothing else holds opens
    // without sharing. On a busy machine the moment can last seconds.
    static void wait_until_closed(const fs::path& file)
    {
        // 3000 attempts with 10 ms between them allow at least 30 seconds, and the loop ends as
        // soon as the file is free.
        for (int attempt = 0; attempt < 3000; ++attempt) {
            // A share mode of 0 makes the open fail while any other handle to the file that reads,
            // writes or may delete is open, so success shows that the program's own is gone.
            // OPEN_EXISTING keeps the check from creating a file.
            const HANDLE alone = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (alone != INVALID_HANDLE_VALUE) {
                CloseHandle(alone);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << file << " stays open after its program ended";
    }

    // Null before a successful start and after wait(); every method that uses the handle checks
    // this first.
    HANDLE process = nullptr;
    fs::path out_path;
    fs::path err_path;
};

class CliRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // create_directory() says false when the name is already there, so the folder is one this
        // test made and not one left by, or in use by, another run. After 100 taken names root
        // stays empty and the assertion below stops the test.
        for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("tessaron-cli-test-" + std::to_string(random()));
            if (fs::create_directory(candidate)) {
                root = candidate;
            }
        }
        ASSERT_FALSE(root.empty());
        for (const char* sub : {"bin", "io", "work", "appdata"}) {
            fs::create_directory(root / sub);
        }
        // Where the runners would turn if their own folder could not be written.
        if (const wchar_t* old = _wgetenv(L"LOCALAPPDATA")) {
            old_local_app_data = old;
        }
        // Changes the environment that started programs inherit. Has to happen before the first
        // runner starts, or the runner would see the real user's folder.
        SetEnvironmentVariableW(L"LOCALAPPDATA", (root / "appdata").c_str());
        cli = install(TESSARON_CLI);
        test_workload_cli = install(TESSARON_CLI_TEST_WORKLOAD);
    }

    void TearDown() override
    {
        // A null value removes the variable, which restores the case where it was not set at all;
        // that is why the old value is an optional and not an empty string.
        SetEnvironmentVariableW(L"LOCALAPPDATA", old_local_app_data ? old_local_app_data->c_str() : nullptr);
        std::error_code ignored;
        // With an error code the removal does not throw, so a leftover file does not turn a
        // finished test into a failed one.
        fs::remove_all(root, ignored);
    }

    fs::path install(const fs::path& relative_to_tests)
    {
        // The configured path may lead through parent folders; normalising it works on the text
        // alone, without looking at the disk.
        const fs::path exe = (test_program_directory() / relative_to_tests).lexically_normal();
        const fs::path copy = root / "bin" / exe.filename();
        // Throws if the copy is already there, so a program can be installed only once per test.
        fs::copy_file(exe, copy);
        return copy;
    }

    // Outputs land in work\, which is also the current directory.
    Finished run(const fs::path& exe, const std::vector<std::string>& args)
    {
        // The temporary Process lives until wait() has returned, so the runner has ended and its
        // files are closed when this returns. The next run overwrites those files, but the result
        // holds copies of their text.
        return Process(exe, args, work(), root / "io", false).wait();
    }

    json run_json(const fs::path& exe, const std::vector<std::string>& args)
    {
        // Adds --json to a copy of the arguments and expects success and a stdout that is one JSON
        // document from beginning to end; a stray line of text before or after it makes the parse
        // fail.
        std::vector<std::string> with_json = args;
        with_json.push_back("--json");
        const Finished finished = run(exe, with_json);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // so cannot stand in a function that returns one.
        EXPECT_EQ(finished.exit_code, 0u) << finished.err;
        try {
            return json::parse(finished.out);
        } catch (const json::exception& e) {
            ADD_FAILURE() << "stdout is not one JSON document: " << e.what() << "\n" << finished.out;
            return json::object();
        }
    }

    fs::path work() const { return root / "work"; }
    fs::path history() const { return root / "bin" / "history.json"; }
    // Looks in both places a runner could record to: beside the installed programs and in the
    // replaced data folder.
    bool nothing_recorded() const { return !fs::exists(history()) && fs::is_empty(root / "appdata"); }

    fs::path root;
    fs::path cli;
    fs::path test_workload_cli;
    std::optional<std::wstring> old_local_app_data;
};

// Appends a picture small enough to render quickly. It is not the standard workload, and the image
// test counts on such a run leaving no history.
std::vector<std::string> small_workload(std::vector<std::string> args)
{
    args.insert(args.end(), {"--size", "96x54", "--spp", "2", "--depth", "8"});
    return args;
}

// SHA-256 has 256 bits, four to a hexadecimal digit, so 64 digits. Capital letters are refused.
bool is_sha256_hex(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(CliRun, ImageIsTheSameOnOneAndOnTwoThreadsAndMatchesItsHashAndItsPng)
{
    // The same picture is rendered on one thread and on two, then compared in four ways: raw bytes
    // with raw bytes, the reported hashes with one computed here, and the decoded PNG with the raw
    // bytes.
    const json single = run_json(cli, small_workload({"--mode", "single", "--rgba", "single.rgba"}));
    const json multi =
        run_json(cli, small_workload({"--mode", "multi", "--threads", "2", "--rgba", "multi.rgba", "--png", "multi.png"}));
    const std::string single_bytes = read_file(work() / "single.rgba");
    const std::string multi_bytes = read_file(work() / "multi.rgba");
    // 96 * 54 pixels of four bytes are 20736 bytes. A file written in text mode would come out
    // longer, because every byte with the value of LF would gain a CR. ASSERT, since the
    // comparisons below mean nothing at another size.
    ASSERT_EQ(single_bytes.size(), 96u * 54u * 4u) << "the image file is not written byte for byte";
    // Compared inside EXPECT_TRUE so that a difference prints the message and not two images'
    // worth of bytes.
    EXPECT_TRUE(single_bytes == multi_bytes) << "the image depends on the thread count";

    const std::string hash = tessaron::sha256_hex(
        {reinterpret_cast<const std::uint8_t*>(single_bytes.data()), single_bytes.size()});
    EXPECT_EQ(single["runs"][0]["image_sha256"], hash);
    EXPECT_EQ(multi["runs"][0]["image_sha256"], hash);
    EXPECT_TRUE(is_sha256_hex(hash));

    int w = 0;
    int h = 0;
    int channels = 0;
    const std::string png = read_file(work() / "multi.png");
    // The last argument asks for four channels whatever the PNG holds, so the decoded pixels have
    // the layout of the raw file; channels receives the PNG's own count.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                             static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 54);
    EXPECT_TRUE(std::memcmp(decoded, multi_bytes.data(), multi_bytes.size()) == 0);
    stbi_image_free(decoded);
    EXPECT_TRUE(nothing_recorded());
}

TEST_F(CliRun, JsonHoldsTheWindowsMachineFacts)
{
    const json document = run_json(cli, small_workload({"--mode", "multi"}));
    const json& machine = document["machine"];
    // These have to be present as text, but only the processor, system and computer names are also
    // required to say something; a cache or graphics name may be empty.
    for (const char* key : {"cpu_name", "l1_cache", "l2_cache", "l3_cache", "gpu_name", "os_name", "computer_name"}) {
        EXPECT_TRUE(machine[key].is_string()) << key;
    }
    EXPECT_FALSE(machine["cpu_name"].get<std::string>().empty());
    EXPECT_GE(machine["logical_threads"].get<int>(), 1);
    EXPECT_GT(machine["total_ram_mb"].get<std::uint64_t>(), 0u);
    EXPECT_NE(machine["os_name"].get<std::string>().find("Windows"), std::string::npos) << machine["os_name"];
    EXPECT_FALSE(machine["computer_name"].get<std::string>().empty());
    EXPECT_GE(machine["physical_cores"].get<int>(), 1);
    // Under Wine nothing limits the process: one group, every processor.
    EXPECT_EQ(machine["usable_threads"], machine["logical_threads"]);
    EXPECT_TRUE(machine["thread_limit"].is_null());
    const json& run = document["runs"][0];
    // No --threads was given, so the run has to use every processor the process may use.
    EXPECT_EQ(run["threads"], machine["usable_threads"]);
    EXPECT_GT(run["load_balance"].get<double>(), 0.0);
    EXPECT_LE(run["load_balance"].get<double>(), 1.0);
}

// Each worker of the stability test is bound to its processor (a group and a
// number), so a processor made faulty is named, and only it.
TEST_F(CliRun, TheStabilityTestNamesTheFaultyProcessor)
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // The faulty processor is number 1, counted from 0, so there have to be at least two; the
    // second one also shows that a sound processor is not blamed.
    if (system.dwNumberOfProcessors < 2) {
        GTEST_SKIP() << "needs two processors";
    }
    // Both ways of running the test have to find the fault, and a run without one has to report
    // none, which shows that the errors come from the fault and not from the test itself.
    const struct {
        bool per_core;
        bool fault;
    } cases[] = {{true, true}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.per_core ? "core by core" : "all cores") + (c.fault ? ", faulty" : ", sound"));
        // The runner inherits this variable; null removes it for the sound case.
        SetEnvironmentVariableW(L"TESSARON_TEST_FAULTY_CPU", c.fault ? L"1" : nullptr);
        std::vector<std::string> args = {"--stability", "0.05", "--json"};
        if (c.per_core) {
            args.push_back("--per-core");
        }
        const Finished finished = run(test_workload_cli, args);
        // Removed before any assertion can leave the test, so no later runner inherits the fault.
        SetEnvironmentVariableW(L"TESSARON_TEST_FAULTY_CPU", nullptr);
        EXPECT_EQ(finished.exit_code, c.fault ? 3u : 0u) << finished.err;
        const json document = json::parse(finished.out);
        ASSERT_GE(document["processors"].size(), 2u);
        for (const json& processor : document["processors"]) {
            // Every processor must have done some work, or its having no errors would show
            // nothing.
            EXPECT_GT(processor["tiles"].get<int>(), 0) << processor;
            // Checks both directions at once: errors on processor 1 when it is faulty, and none on
            // any other processor or in the sound case.
            EXPECT_EQ(processor["errors"].get<int>() > 0, c.fault && processor["logical_processor"] == 1) << processor;
        }
        EXPECT_TRUE(fs::exists(fs::path(document["log"].get<std::string>())));
        EXPECT_FALSE(fs::exists(history()));
    }
}

// The Windows build renders the very images the Linux build does: they check
// out against the same known fingerprints.
TEST_F(CliRun, ImagesAreVerifiedAgainstTheKnownImagesOfEveryPlatform)
{
    const json quick = run_json(cli, {"--quick", "--mode", "multi", "--no-record"});
    const json& run = quick["runs"][0];
    EXPECT_EQ(run["verified"], true);
    EXPECT_EQ(run["wrong_tiles"], json::array());
    // Describes by hand the picture that --quick is expected to render, 480x270 at 16 samples,
    // with the other settings at their defaults. If --quick changed its picture, the hash found
    // for this one would no longer match.
    tessaron::BenchmarkConfig config;
    config.width = 480;
    config.height = 270;
    config.samples_per_pixel = 16;
    // The lookup gives a null pointer for a configuration without a known image, so it is checked
    // before the hash is read.
    const tessaron::KnownImage* known = tessaron::find_known_image(config);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(run["image_sha256"], known->image_sha256);

    const json standard = run_json(test_workload_cli, {"--mode", "single", "--no-record"});
    EXPECT_EQ(standard["runs"][0]["verified"], true);
}

// The file that the window program and the Linux runner write, byte for byte:
// LF line ends, an indent of two, members in key order, no final line end.
TEST_F(CliRun, AStandardRunIsRecordedBesideTheExecutableInTheSharedFormat)
{
    const json standard = run_json(test_workload_cli, {"--mode", "single"});
    ASSERT_EQ(standard["runs"].size(), 1u);
    const json& reported = standard["runs"][0];
    EXPECT_EQ(reported["recorded"], true);
    // The folder of the executable can be written, so the runner has no reason to turn to the
    // user's data folder.
    EXPECT_TRUE(fs::is_empty(root / "appdata"));

    const std::string text = read_file(history());
    ASSERT_FALSE(text.empty()) << "nothing beside the executable";
    EXPECT_EQ(text.find('\r'), std::string::npos) << "carriage returns in the history";
    EXPECT_EQ(text.back(), '}');
    const std::vector<std::string> lines = lines_of(text);
    // What differs from run to run (processor, date, score, time) is taken from the runner's own
    // JSON output and written with dump(), so quotes and digits are formatted alike; everything
    // else is fixed text. A new member or a changed order in the history format fails here.
    const std::vector<std::string> expected = {
        "{",
        "  \"runs\": [",
        "    {",
        "      \"cpu\": " + json(standard["machine"]["cpu_name"]).dump() + ",",
        "      \"date\": " + reported["date"].dump() + ",",
        "      \"resolution_h\": 1080,",
        "      \"resolution_w\": 1920,",
        "      \"samples\": 128,",
        "      \"score\": " + reported["score"].dump() + ",",
        "      \"threads\": 1,",
        "      \"time_seconds\": " + reported["time_seconds"].dump() + ",",
        "      \"type\": \"single\"",
        "    }",
        "  ]",
        "}",
    };
    EXPECT_EQ(lines, expected) << text;
    std::istringstream in(text);
    const auto runs = tessaron::read_history_json(in);
    ASSERT_TRUE(runs.has_value());
    // Reading the file and writing it again gives the same bytes, so the shared reader and writer
    // neither lose nor reformat anything.
    EXPECT_EQ(tessaron::write_history_json(*runs), text);

    // A second run keeps the first, and the listing reads them back.
    const json multi = run_json(test_workload_cli, {"--mode", "multi", "--threads", "2"});
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 2u);
    // The file keeps the oldest run first and appends the new one.
    EXPECT_EQ(stored["runs"][0]["date"], reported["date"]);
    EXPECT_EQ(stored["runs"][1]["type"], "multi");
    EXPECT_EQ(stored["runs"][1]["score"], multi["runs"][0]["score"]);

    const Finished listing = run(cli, {"--history"});
    EXPECT_EQ(listing.exit_code, 0u) << listing.err;
    const std::vector<std::string> rows = lines_of(listing.out);
    ASSERT_EQ(rows.size(), 5u) << listing.out; // header, rule, two runs, count
    // The listing goes the other way round from the file: the newer multi run comes first, the
    // older single run after it.
    EXPECT_NE(rows[2].find("multi"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("single"), std::string::npos) << rows[3];

    // For scripts: the file's path (UTF-8) and its runs as stored.
    const Finished listing_json = run(cli, {"--history", "--json"});
    EXPECT_EQ(listing_json.exit_code, 0u) << listing_json.err;
    const json listed = json::parse(listing_json.out);
    const std::string path = listed["path"];
    // Going through u8string makes the path decode as UTF-8 and not as the code page. equivalent()
    // asks whether both names lead to the same file, so a different spelling of the folder does
    // not matter.
    EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(path.begin(), path.end())), history())) << path;
    EXPECT_EQ(listed["runs"], stored["runs"]);
}

TEST_F(CliRun, TheSummarySaysWhereTheRunWasRecorded)
{
    const Finished finished = run(test_workload_cli, {"--mode", "single"});
    ASSERT_EQ(finished.exit_code, 0u) << finished.err;
    const std::string marker = "Recorded in  ";
    const auto at = finished.out.find(marker);
    ASSERT_NE(at, std::string::npos) << finished.out;
    // Cuts from just after the marker to the end of that line; lines_of() also takes off the
    // carriage return, which would otherwise become part of the path.
    const std::string shown = lines_of(finished.out.substr(at + marker.size())).front();
    EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(shown.begin(), shown.end())), history())) << shown;
    // Not a console: plain progress lines, the last one complete.
    EXPECT_NE(finished.err.find("tiles  100.0 %"), std::string::npos) << finished.err;
}

// Windows gives the executable's path in UTF-16; the history goes beside it
// whatever the folder is called, and the summary names it in UTF-8.
TEST_F(CliRun, AFolderWithANameOutsideTheCodePageHoldsTheHistory)
{
    // The name mixes an accented Latin, a Chinese and a Greek letter. Code page 1252, for one, has
    // only the first, so a path that went through it would come out wrong.
    const fs::path folder = root / L"bin-\u00e9\u4e2d\u03a9";
    fs::create_directory(folder);
    const fs::path exe = folder / test_workload_cli.filename();
    fs::copy_file(test_workload_cli, exe);
    const Finished finished = run(exe, {"--mode", "single"});
    ASSERT_EQ(finished.exit_code, 0u) << finished.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "history.json"));
    // This looks at bin and appdata, neither of which is the folder the runner was started from
    // here.
    EXPECT_TRUE(nothing_recorded()) << "recorded elsewhere too";
    // The captured output is plain bytes, so the expected path is turned into its UTF-8 bytes and
    // searched for as such.
    const std::u8string utf8 = (folder / "history.json").u8string();
    EXPECT_NE(finished.out.find(std::string(utf8.begin(), utf8.end())), std::string::npos) << finished.out;
}

// The parameters are built before any test has its folder, so an argument can hold @WORK@, which
// the test replaces with its own work folder.
struct BadArguments {
    std::vector<std::string> args;
    std::string complaint; // part of the one line on stderr
};

// GoogleTest finds this by its name and uses it to show the parameter in its messages; without it,
// it would print the raw bytes of the struct.
void PrintTo(const BadArguments& bad, std::ostream* out)
{
    for (const std::string& arg : bad.args) {
        *out << arg << ' ';
    }
}

class CliBadArguments : public CliRun, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(CliBadArguments, ExitTwoWithOneLineAndAHintAndWriteNothing)
{
    // A file that one of the cases names as its output. Its content shows later whether the runner
    // opened it for writing before it had looked at all the arguments.
    write_text(work() / "existing.rgba", "keep");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        const std::size_t at = arg.find("@WORK@");
        if (at != std::string::npos) {
            // 6 is the length of @WORK@; the rest of the argument, such as \missing\out.png, stays
            // behind the folder.
            arg.replace(at, 6, work().string());
        }
    }
    const Finished finished = run(cli, args);
    EXPECT_EQ(finished.exit_code, 2u);
    EXPECT_EQ(finished.out, "");
    const std::vector<std::string> lines = lines_of(finished.err);
    ASSERT_EQ(lines.size(), 2u) << finished.err;
    EXPECT_NE(lines[0].find(GetParam().complaint), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Run with --help for more information.");
    // No output file was created, not even an empty one, and the one that was there keeps its
    // content.
    EXPECT_EQ(directory_listing(work()), std::vector<std::string>{"existing.rgba"});
    EXPECT_EQ(read_file(work() / "existing.rgba"), "keep");
    EXPECT_TRUE(nothing_recorded());
}

// The outputs that cannot be written are a path in a folder that does not exist and the work
// folder itself. The case with --depth 0 names a good output next to a bad setting, so only the
// order of the runner's checks protects the existing file.
INSTANTIATE_TEST_SUITE_P(Cases, CliBadArguments,
                         ::testing::Values(BadArguments{{"--bogus"}, "--bogus"},
                                           BadArguments{{"--size", "96x"}, "--size"},
                                           BadArguments{{"--png", "@WORK@\\missing\\out.png"}, "missing"},
                                           BadArguments{{"--rgba", "@WORK@"}, "cannot write"},
                                           BadArguments{{"--rgba", "@WORK@\\existing.rgba", "--depth", "0"},
                                                        "--depth"},
                                           BadArguments{{"--verify", ""}, "--verify needs a file name"},
                                           BadArguments{{"--png", ""}, "--png needs a file name"},
                                           BadArguments{{"--rgba", ""}, "--rgba needs a file name"},
                                           BadArguments{{"--tile-work", ""}, "--tile-work needs a file name"}));

TEST_F(CliRun, HelpAndVersionSucceed)
{
    const Finished help = run(cli, {"--help"});
    EXPECT_EQ(help.exit_code, 0u);
    EXPECT_NE(help.out.find("--no-record"), std::string::npos) << help.out;
    const Finished version = run(cli, {"--version"});
    EXPECT_EQ(version.exit_code, 0u);
    EXPECT_EQ(lines_of(version.out), std::vector<std::string>{"tessaron-cli " + std::string(TESSARON_VERSION_TEXT)});
}

// A console of the test's own that the runner shares: console stop requests go
// to every process attached to one. The test ignores them itself.
class OwnConsole {
public:
    OwnConsole()
    {
        // A process can be attached to one console at a time, so the inherited one has to be given
        // up before a new one can be made.
        FreeConsole();
        attached_ = AllocConsole() != 0;
        // Comes after the console is made, because attaching to or leaving a console resets the
        // list of handlers. Without it the stop requests below would end the test program along
        // with the runner.
        SetConsoleCtrlHandler(ignore, TRUE);
    }
    // Gives up the test's console and goes back to that of the parent process, if it has one, so
    // that later output appears where it did before.
    ~OwnConsole()
    {
        SetConsoleCtrlHandler(ignore, FALSE);
        FreeConsole();
        AttachConsole(ATTACH_PARENT_PROCESS);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool attached() const { return attached_; }

private:
    // TRUE tells Windows that the event is dealt with, so the default handler, which would end the
    // process, is not called.
    static BOOL WINAPI ignore(DWORD) { return TRUE; }
    bool attached_ = false;
};

// One way of asking for a stop: the events are sent one straight after the other, and the name
// becomes part of the test's name.
struct StopCase {
    std::string name;
    std::vector<DWORD> events;
    bool says_why; // a second request ends the runner at once, without a word
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class CliStopRequest : public CliRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStopRequest, CancelsTheRunExitsWith130AndRecordsNothing)
{
    // Declared before the runner, so it is destroyed after it: the console outlasts the program
    // that shares it.
    const OwnConsole console;
    ASSERT_TRUE(console.attached());
    // A standard run that takes long enough to be cut short: the full workload.
    Process process(cli, {"--mode", "single", "--rgba", "out.rgba"}, work(), root / "io", true);
    // The first progress line shows that the run is under way, so the stop meets a rendering
    // runner and not one still starting. If the line never comes, the loop gives up at the
    // deadline and the expectations below decide.
    const auto deadline = std::chrono::steady_clock::now() + process_timeout;
    while (process.stderr_so_far().find("tiles") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const DWORD event : GetParam().events) {
        // Process group 0 means every process on this console, the test included. If the event
        // cannot be sent, the test is skipped and the destructor of Process ends the runner.
        if (!GenerateConsoleCtrlEvent(event, 0)) {
            GTEST_SKIP() << "this console does not deliver the event (error " << GetLastError() << ")";
        }
    }
    const Finished finished = process.wait();
    // 130 is 128 plus 2, the number of the interrupt signal, as shells report a program stopped by
    // Ctrl+C. Ctrl+Break is expected to give the same status.
    EXPECT_EQ(finished.exit_code, 130u) << finished.err;
    EXPECT_EQ(finished.out, "");
    if (GetParam().says_why) {
        EXPECT_NE(finished.err.find("interrupted, the cancelled run is not recorded"), std::string::npos)
            << finished.err;
    }
    EXPECT_EQ(finished.err.find("tiles  100.0 %"), std::string::npos) << "the run was not cut short";
    // The run was asked for out.rgba, so an empty folder shows that a cancelled run leaves no
    // image, not even a part of one.
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(nothing_recorded());
}

INSTANTIATE_TEST_SUITE_P(Events, CliStopRequest,
                         ::testing::Values(StopCase{"CtrlC", {CTRL_C_EVENT}, true},
                                           StopCase{"CtrlCTwice", {CTRL_C_EVENT, CTRL_C_EVENT}, false},
                                           StopCase{"CtrlBreak", {CTRL_BREAK_EVENT}, true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// What can stand where the runner looks for a file it reads, and which file
// it is: the image to verify, the history listed or recorded into, its lock.
enum class Stands { folder, nothing };
// Decides which program is run, with which arguments, and where the folder is put; the checks
// after the run depend on it as well.
enum class Role { verify, history_listing, history_recording, lock_recording };

struct FileCase {
    std::string name;
    Role role;
    Stands stands;
    DWORD exit_code;
    std::string out; // part of stdout
    std::string err; // part of stderr; empty: no complaint at all
};

void PrintTo(const FileCase& file_case, std::ostream* out) { *out << file_case.name; }

class CliFiles : public CliRun, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CliFiles, EachKindHasItsExitStatusAndMessageAndNothingIsLost)
{
    const FileCase& c = GetParam();
    // These defaults record a run into the history; the branches below change only what their role
    // needs.
    fs::path place = history();
    fs::path exe = test_workload_cli;
    std::vector<std::string> args = {"--mode", "single"};
    if (c.role == Role::verify) {
        place = work() / "image.rgba";
        exe = cli;
        args = {"--verify", "image.rgba", "--size", "192x108", "--spp", "1", "--depth", "4"};
    } else if (c.role == Role::history_listing) {
        exe = cli;
        args = {"--history"};
    } else if (c.role == Role::lock_recording) {
        // += extends the file name itself, giving history.json.lock, where / would have named
        // something inside history.json.
        place += ".lock";
    }
    if (c.stands == Stands::folder) {
        fs::create_directory(place);
    }

    const Finished finished = run(exe, args);
    EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
    // An empty expectation is found in any text, so this line and the next pass for it; that an
    // empty one means no complaint is checked separately below.
    EXPECT_NE(finished.out.find(c.out), std::string::npos) << finished.out;
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
    // The two recording roles are left out because a run writes its progress to stderr even when
    // all goes well.
    if (c.err.empty() && c.role != Role::history_recording && c.role != Role::lock_recording) {
        EXPECT_EQ(finished.err, "");
    }
    fs::path kept = history();
    kept += ".unreadable";
    switch (c.role) {
    case Role::verify:
        // The complaint and one more line, as for a bad argument.
        EXPECT_EQ(lines_of(finished.err).size(), 2u) << finished.err;
        EXPECT_TRUE(nothing_recorded());
        break;
    case Role::history_listing:
        // Listing only looks: a folder stays where it is, and it is not moved aside as recording
        // would do.
        EXPECT_EQ(fs::is_directory(place), c.stands == Stands::folder) << "looking changed the history";
        EXPECT_FALSE(fs::exists(kept));
        break;
    case Role::history_recording:
        // A folder in place of the file is kept aside, never written over.
        EXPECT_EQ(fs::is_directory(kept), c.stands == Stands::folder);
        // Whatever stood there before, the new history is a readable file with just this run in
        // it.
        EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);
        break;
    case Role::lock_recording:
        if (c.stands == Stands::folder) {
            // Without the lock nothing may be written: the folder is left alone, and the result
            // goes neither beside the executable nor into the data folder.
            EXPECT_TRUE(fs::is_directory(place));
            EXPECT_TRUE(nothing_recorded());
        } else {
            EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);
        }
        break;
    }
}

// The end of the message for a listing that meets a folder. The case RecordOverFolder checks that
// recording then does what is announced here.
const std::string not_a_history = "; it is kept aside, not written over, when a run is next recorded";

// The exit statuses differ by what was lost: 2 for an image that cannot be read, 1 for a result
// that could not be stored, and 0 where the history could still be listed or started anew.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CliFiles,
    ::testing::Values(
        FileCase{"VerifyFolder", Role::verify, Stands::folder, 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a folder, not a regular file"},
        FileCase{"VerifyMissing", Role::verify, Stands::nothing, 2, "",
                 "tessaron-cli: cannot read image.rgba: No such file or directory"},
        FileCase{"ListFolder", Role::history_listing, Stands::folder, 0, "No results",
                 "history.json: it is a folder, not a regular file" + not_a_history},
        FileCase{"ListMissing", Role::history_listing, Stands::nothing, 0, "No results", ""},
        FileCase{"RecordOverFolder", Role::history_recording, Stands::folder, 0, "Recorded in", ""},
        FileCase{"RecordOverMissing", Role::history_recording, Stands::nothing, 0, "Recorded in", ""},
        FileCase{"LockFolder", Role::lock_recording, Stands::folder, 1, "",
                 "history.json.lock: it is a folder, not a regular file"},
        FileCase{"LockMissing", Role::lock_recording, Stands::nothing, 0, "Recorded in", ""}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// A device is no file to verify, whatever its name.
TEST_F(CliRun, VerifyRefusesTheNullDevice)
{
    const Finished finished = run(cli, {"--verify", "NUL", "--size", "192x108", "--spp", "1", "--depth", "4"});
    EXPECT_EQ(finished.exit_code, 2u);
    EXPECT_NE(finished.err.find("cannot read NUL: it is a device, not a regular file"), std::string::npos)
        << finished.err;
}

// Another program has history.json open (a virus scanner, a backup or sync
// tool, a search indexer: sharing nothing, only reading, or only deletion),
// or holds the history's lock, while a run is recorded or the history
// listed. A file in use is neither empty nor damaged: it is waited for
// boundedly (as long as another program's save goes on), never kept aside,
// never written over, and a result that could not be stored says why.
enum class Holder { share_none, share_read, share_delete, lock, saving };
// What the test does about the holder. Two of these wait until the runner says that it is waiting;
// keep_holding lets the runner come to its own end first.
enum class Then { release_when_waiting, keep_holding, interrupt_when_waiting };
enum class Task { record, list_json };

// One holder, what becomes of it and what the runner has to make of it. hold_seconds is handed to
// the holding program, which then lets go by itself.
struct HeldCase {
    std::string name;
    Holder holder;
    int hold_seconds; // 0: until the test ends it
    Then then;
    Task task;
    DWORD exit_code;
    std::string err; // part of stderr
};

void PrintTo(const HeldCase& held, std::ostream* out) { *out << held.name; }

class CliHeldHistory : public CliRun, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(CliHeldHistory, TheRunWaitsBoundedlyAndNeverLosesOrHidesTheHistory)
{
    const HeldCase& c = GetParam();
    // Four runs with scores 5000 to 5003, so that a fifth one, or a lost or reordered one, can be
    // recognised afterwards.
    json four = {{"runs", json::array()}};
    for (int i = 0; i < 4; ++i) {
        four["runs"].push_back({{"score", 5000 + i}, {"type", "single"}});
    }
    write_text(history(), four.dump(2));
    const std::string before = read_file(history());

    // Only the interrupted case needs a console to send Ctrl+C through. It is made before the
    // runner starts, because the runner shares the console that the test has at that moment.
    std::optional<OwnConsole> console;
    if (c.then == Then::interrupt_when_waiting) {
        console.emplace();
        ASSERT_TRUE(console->attached());
    }
    fs::path lock = history();
    lock += ".lock";
    const std::wstring hold = std::to_wstring(c.hold_seconds);
    std::vector<std::wstring> holder_args;
    // The words for the holding program: what to do, the file, and how it is shared. For saving,
    // the seconds stand before the last word, so they are put in here and not appended below.
    switch (c.holder) {
    case Holder::share_none: holder_args = {L"hold", history().wstring(), L"none"}; break;
    case Holder::share_read: holder_args = {L"hold", history().wstring(), L"read"}; break;
    case Holder::share_delete: holder_args = {L"hold", history().wstring(), L"delete"}; break;
    case Holder::lock: holder_args = {L"lock", lock.wstring()}; break;
    case Holder::saving: holder_args = {L"lock", lock.wstring(), hold, L"saving"}; break;
    }
    if (c.hold_seconds > 0 && c.holder != Holder::saving) {
        holder_args.push_back(hold);
    }
    tessaron::testing_support::ChildProcess holder(holder_args,
                                                   (test_program_directory() / TESSARON_HISTORY_CHILD).lexically_normal());
    // Waits for the holder's word that it has the file. Without this the runner could get there
    // first and meet no obstacle at all.
    ASSERT_EQ(holder.first_line(), "held");

    const std::vector<std::string> args =
        c.task == Task::record ? std::vector<std::string>{"--mode", "single"} : std::vector<std::string>{"--history", "--json"};
    Process runner(c.task == Task::record ? test_workload_cli : cli, args, work(), root / "io", console.has_value());
    // Acting before the runner has met the holder would test nothing, so the test waits for its
    // message on stderr.
    if (c.then != Then::keep_holding) {
        const auto deadline = std::chrono::steady_clock::now() + process_timeout;
        while (runner.stderr_so_far().find("waiting: ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The time is taken from the test's own action, so rendering and starting do not count towards
    // the limit checked at the end.
    const auto acted = std::chrono::steady_clock::now();
    if (c.then == Then::release_when_waiting) {
        holder.end();
    } else if (c.then == Then::interrupt_when_waiting) {
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    } else {
        // Wine leaves an ended program's files open while the holder lives
        // on: the holder goes once the runner has ended, and its files are
        // read after that.
        EXPECT_TRUE(runner.ended_within(process_timeout));
        holder.end();
    }
    const Finished finished = runner.wait();
    const auto took = std::chrono::steady_clock::now() - acted;
    // In the interrupted case the holder is still there; it has to go before the history is read
    // and the folder removed.
    holder.end();

    EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
    if (c.task == Task::record && c.exit_code == 0) {
        const json stored = json::parse(read_file(history()));
        // The four old runs and the new one: the oldest is still first, and the last has the
        // single thread of the run just made.
        ASSERT_EQ(stored["runs"].size(), 5u);
        EXPECT_EQ(stored["runs"][0]["score"], 5000);
        EXPECT_EQ(stored["runs"][4]["threads"], 1);
    } else {
        // Covers a listing, a result that could not be stored and an interrupted run: the file has
        // to be the same byte for byte.
        EXPECT_EQ(read_file(history()), before);
        // Works in both directions. A failed listing and an interrupted run print nothing on
        // stdout, but a run whose result could not be stored still has to show that result.
        EXPECT_EQ(finished.out.empty(), c.task == Task::list_json || c.exit_code == 130) << finished.out;
    }
    for (const std::string& name : directory_listing(root / "bin")) {
        EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;
    }
    if (c.exit_code == 130) {
        // Three seconds is less than the five that the runner waits for a lock, so an end this
        // early comes from the stop and not from the wait running out.
        EXPECT_LT(took, std::chrono::seconds(3)) << "the stop did not end the wait at once";
    }
}

// The holder that saves keeps its lock for 7 seconds, longer than the 5 after which a plain lock
// is given up, and the run still has to be recorded.
INSTANTIATE_TEST_SUITE_P(
    Holders, CliHeldHistory,
    ::testing::Values(
        HeldCase{"SharingNothingReleasedWhileWaiting", Holder::share_none, 0, Then::release_when_waiting,
                 Task::record, 0, "is in use by another program (sharing violation)"},
        HeldCase{"SharingReadingReleasedWhileWaiting", Holder::share_read, 0, Then::release_when_waiting,
                 Task::record, 0, "is in use by another program"},
        HeldCase{"SharingDeletionReleasedWhileWaiting", Holder::share_delete, 0, Then::release_when_waiting,
                 Task::record, 0, "is in use by another program (sharing violation)"},
        HeldCase{"SharingDeletionKept", Holder::share_delete, 0, Then::keep_holding, Task::record, 1,
                 "the single-core result could not be stored: "},
        HeldCase{"SharingReadingKept", Holder::share_read, 0, Then::keep_holding, Task::record, 1,
                 "is in use by another program"},
        HeldCase{"LockKept", Holder::lock, 0, Then::keep_holding, Task::record, 1, "locked for 5 s"},
        HeldCase{"AnotherProgramSavingLongerThanTheUsualWait", Holder::saving, 7, Then::keep_holding, Task::record, 0,
                 "waiting: another program is saving "},
        HeldCase{"InterruptedWhileWaiting", Holder::lock, 0, Then::interrupt_when_waiting, Task::record, 130,
                 "interrupted while waiting for the history, the single-core result is not recorded"},
        HeldCase{"ListedAsJsonWhileSharingNothing", Holder::share_none, 0, Then::keep_holding, Task::list_json, 1,
                 "history.json is in use by another program (sharing violation), still after 5 s"}),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

// One invalid byte or a cut-off end hides every run of the file: said at
// once, with the runs it held, and listed with the history from then on.
TEST_F(CliRun, ADamagedHistoryIsKeptAsideSaidAtOnceAndListed)
{
    json four = {{"runs", json::array()}};
    for (int i = 0; i < 4; ++i) {
        four["runs"].push_back({{"score", 5000 + i}, {"type", "single"}});
    }
    std::string damaged = four.dump(2);
    // Cuts the text at the bracket that closes the list and then begins a fifth run that breaks
    // off in the middle of its score. Four complete runs remain to be counted, and the whole is no
    // longer valid JSON.
    damaged.resize(damaged.rfind(']'));
    damaged += ",\n    {\"score\": 50";
    write_text(history(), damaged);

    const Finished finished = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(finished.exit_code, 0u) << finished.err;
    // The line is matched up to its CR LF, so nothing may follow the number of runs.
    EXPECT_NE(finished.err.find("tessaron-cli: " + history().string() +
                                " was damaged and kept as history.json.unreadable; it held 4 complete runs\r\n"),
              std::string::npos)
        << finished.err;
    fs::path kept = history();
    kept += ".unreadable";
    // The damaged file is moved aside with every byte it had, so its runs can still be recovered
    // by hand.
    EXPECT_EQ(read_file(kept), damaged);
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);

    const Finished listing = run(cli, {"--history"});
    EXPECT_EQ(listing.exit_code, 0u) << listing.err;
    const std::vector<std::string> lines = lines_of(listing.out);
    ASSERT_EQ(lines.size(), 5u) << listing.out; // header, rule, the run, count, the file kept aside
    EXPECT_EQ(lines[4], "Kept aside   " + kept.string() + " (could not be read; its runs are not shown)");
}

// What the runner writes reaches a console as the text it is, whatever the
// folder is called, and the console's code page is as it was afterwards.
// Read back from the console's screen, not from a pipe.
TEST_F(CliRun, AConsoleShowsAPathWithAccentsAsItIs)
{
    // Has to come first: the name CONOUT$ below refers to the console the process is attached to
    // at that moment.
    const OwnConsole console;
    ASSERT_TRUE(console.attached());
    const fs::path folder = root / L"T\u00ebst F\u00f6lder";
    fs::create_directory(folder);
    const fs::path exe = folder / cli.filename();
    fs::copy_file(cli, exe);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Reading is needed to see what the runner wrote, writing to clear the screen first, and the
    // handle is inheritable because it becomes the runner's stdout and stderr.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        CloseHandle(screen);
        // Wine's console works only with a display: the window checks run this one in theirs.
        GTEST_SKIP() << "this console has no screen to read back";
    }
    // The whole buffer and not just the visible window: 80 columns by 300 rows would be 24000
    // cells.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    // Blank cells and a cursor in the top left corner make sure that the text found later is the
    // runner's and begins at the first row.
    FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen, COORD{0, 0});
    const UINT code_page = GetConsoleOutputCP();

    // With a screen given, no files are written in io, so only the exit code of the result means
    // anything here.
    const Finished finished = Process(exe, {"--history"}, work(), root / "io", true, screen).wait();
    EXPECT_EQ(finished.exit_code, 0u);

    std::wstring shown(cells, L' ');
    DWORD read = 0;
    const bool readable = ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &read) != 0;
    CloseHandle(screen);
    ASSERT_TRUE(readable) << GetLastError();
    // Rows one after another: a line longer than the console is wide goes on in the next.
    shown.resize(read);
    const std::wstring expected = L"No results stored in " + (folder / "history.json").wstring();
    EXPECT_NE(shown.find(expected), std::wstring::npos) << fs::path(shown.substr(0, 240)).string();
    // The code page belongs to the console and outlives the runner, so a runner that changed it
    // has to put it back before it ends.
    EXPECT_EQ(GetConsoleOutputCP(), code_page) << "the console's code page changed";
}

// The runner's manifest, read from the built program as Windows reads it.
TEST(RunnerResources, ManifestAsksForLongPathsAndNoElevation)
{
    const fs::path exe = (test_program_directory() / TESSARON_CLI).lexically_normal();
    // Loaded as data, the program is only mapped for its resources; none of its code runs.
    const HMODULE module =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << exe;
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    std::string manifest;
    if (found != nullptr) {
        // Copied into a string because the resource's memory goes away with the module. If nothing
        // was found, the string stays empty and the checks below fail.
        manifest.assign(static_cast<const char*>(LockResource(LoadResource(module, found))),
                        SizeofResource(module, found));
    }
    FreeLibrary(module);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "true</longPathAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

} // namespace
