#include "cli/terminal.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>

namespace tessaron {

namespace {

// Only a console has a mode; the C library's isatty also says yes for the
// NUL device, where redrawing would be pointless.
bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Text for a console, handed to it as UTF-16. Bytes reach a console through
// the C library in the console's code page, an old 8-bit one by default, so
// that "Tëst" would show as "TÃ«st" (and the C library of Wine converts them
// by a code page of its own): UTF-16 shows as it is whatever the code page,
// and the console the shell shares is left as it was.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(bytes_, bytes_ + sizeof bytes_); }
    ~ConsoleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (!write_complete())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return write_complete() ? 0 : -1; }

private:
    // Writes what is buffered up to its last whole UTF-8 sequence; the start
    // of one cut off by a full buffer waits for its rest.
    bool write_complete()
    {
        const char* begin = pbase();
        const char* end = pptr();
        const char* whole = end;
        for (int back = 1; back <= 3 && whole - back >= begin; ++back) {
            const auto byte = static_cast<unsigned char>(*(end - back));
            if ((byte & 0xC0) == 0x80)
                continue; // a continuation byte
            const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back)
                whole = end - back;
            break;
        }
        bool ok = true;
        if (whole > begin) {
            const int size = static_cast<int>(whole - begin);
            std::wstring text(static_cast<std::size_t>(size), L'\0');
            text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, begin, size, text.data(), size)));
            DWORD written = 0;
            ok = WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
        }
        const std::string rest(whole, end);
        setp(bytes_, bytes_ + sizeof bytes_);
        for (const char c : rest)
            sputc(c);
        return ok;
    }

    HANDLE console_;
    char bytes_[1024];
};

// One standard stream turned to its console while this lives.
class ConsoleStream {
public:
    ConsoleStream(std::ostream& stream, HANDLE console) : stream_(stream), buffer_(console)
    {
        stream_.flush();
        previous_ = stream_.rdbuf(&buffer_);
    }
    ~ConsoleStream()
    {
        stream_.flush();
        stream_.rdbuf(previous_);
    }
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

private:
    std::ostream& stream_;
    ConsoleBuffer buffer_;
    std::streambuf* previous_ = nullptr;
};

} // namespace

bool stderr_is_terminal() { return is_console(GetStdHandle(STD_ERROR_HANDLE)); }

struct Utf8Console::Streams {
    std::optional<ConsoleStream> out;
    std::optional<ConsoleStream> err;
};

Utf8Console::Utf8Console() : streams_(std::make_unique<Streams>())
{
    if (const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); is_console(out))
        streams_->out.emplace(std::cout, out);
    if (const HANDLE err = GetStdHandle(STD_ERROR_HANDLE); is_console(err))
        streams_->err.emplace(std::cerr, err);
}

Utf8Console::~Utf8Console() = default;

// Straight to the handle, in one piece: the C library would send a console
// each character on its own. A console gets the text as UTF-16, as the
// streams above give it; a file or a pipe gets the UTF-8 bytes.
void write_stderr(std::string_view text)
{
    std::cerr.flush();
    std::fflush(stderr);
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(handle)) {
        const int size = static_cast<int>(text.size());
        std::wstring wide(text.size(), L'\0');
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), size)));
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return; // a console that refuses it loses only the progress line
    }
    std::string crlf;
    crlf.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    const char* next = crlf.data();
    DWORD left = static_cast<DWORD>(crlf.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, next, left, &written, nullptr) || written == 0) {
            return; // nowhere to write: the progress is only a courtesy
        }
        next += written;
        left -= written;
    }
}

std::string write_failure_reason(int error)
{
    const DWORD system = GetLastError();
    return std::strerror(system == ERROR_NO_DATA || system == ERROR_BROKEN_PIPE ? EPIPE : error);
}

} // namespace tessaron
