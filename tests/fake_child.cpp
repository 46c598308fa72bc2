// A stand-in child process for runner tests, driven by its arguments:
//   --out TEXT    write TEXT to standard output ("\r" and "\n" escapes understood)
//   --err TEXT    write TEXT to standard error
//   --exit N      exit status
//   --lines N TEXT  write TEXT and a line feed N times to standard output; -1: without end
//   --kill        die of SIGKILL after writing (on Windows: end as a crashed process does)
//   --args-file F write every argument received, one per line (\x1f-separated), to F
// FAKE_CHILD_ARGS, when set, stands in for the arguments (one per line): for a copy run under a
// tool's name by a caller that passes the tool's own arguments.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

static std::string unescape(const char* s) {
    std::string out;
    for (; *s; ++s) {
        if (*s == '\\' && s[1] == 'n') { out += '\n'; ++s; }
        else if (*s == '\\' && s[1] == 't') { out += '\t'; ++s; }
        else if (*s == '\\' && s[1] == 'r') { out += '\r'; ++s; }
        else if (*s == '\\' && s[1] == 'x' && s[2] && s[3]) {
            out += static_cast<char>(std::strtol(std::string(s + 2, 2).c_str(), nullptr, 16));
            s += 3;
        } else out += *s;
    }
    return out;
}

// An argument as hdc reads it: on Windows hdc takes its narrow arguments (the system's ANSI code
// page) to UTF-8.
static std::string as_hdc_reads(const char* arg) {
#ifdef _WIN32
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, arg, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, arg, -1, wide.data(), wide_size);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    return utf8.c_str();
#else
    return arg;
#endif
}

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes as given: text mode would put a CR before every LF, also after the CR asked for.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::vector<std::string> args;
    if (const char* given = std::getenv("FAKE_CHILD_ARGS")) {
        std::string rest = given;
        for (size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) args.push_back(rest.substr(0, end));
        if (!rest.empty()) args.push_back(rest);
    } else {
        for (int i = 1; i < argc; ++i) args.push_back(as_hdc_reads(argv[i]));
    }
    int code = 0;
    bool kill_self = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--out" && has_value) { const std::string t = unescape(args[++i].c_str()); fwrite(t.data(), 1, t.size(), stdout); }
        else if (a == "--err" && has_value) { const std::string t = unescape(args[++i].c_str()); fwrite(t.data(), 1, t.size(), stderr); }
        else if (a == "--lines" && i + 2 < args.size()) {
            const long long count = std::atoll(args[++i].c_str());
            const std::string line = unescape(args[++i].c_str()) + '\n';
            for (long long n = 0; count < 0 || n < count; ++n) {
                if (fwrite(line.data(), 1, line.size(), stdout) != line.size()) return 1;  // the reader is gone
            }
        }
        else if (a == "--exit" && has_value) code = std::atoi(args[++i].c_str());
        else if (a == "--kill") kill_self = true;
        else if (a == "--args-file" && has_value) {
            FILE* f = std::fopen(args[++i].c_str(), "wb");
            for (const std::string& arg : args) { std::fputs(arg.c_str(), f); std::fputc('\x1f', f); }
            std::fclose(f);
        }
    }
    fflush(stdout);
    fflush(stderr);
#ifdef _WIN32
    // What Windows reports for a crashed process: an NTSTATUS failure as the exit code.
    if (kill_self) TerminateProcess(GetCurrentProcess(), 0xC0000005);
#else
    if (kill_self) raise(SIGKILL);
#endif
    return code;
}
