// A stand-in child process for runner tests, driven by its arguments:
//   --out TEXT    write TEXT to standard output ("\r" and "\n" escapes understood)
//   --err TEXT    write TEXT to standard error
//   --exit N      exit status
//   --kill        die of SIGKILL after writing (on Windows: end as a crashed process does)
//   --args-file F write every argument received, one per line (\x1f-separated), to F
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes as given: text mode would put a CR before every LF, also after the CR asked for.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    int code = 0;
    bool kill_self = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) { const std::string t = unescape(argv[++i]); fwrite(t.data(), 1, t.size(), stdout); }
        else if (a == "--err" && i + 1 < argc) { const std::string t = unescape(argv[++i]); fwrite(t.data(), 1, t.size(), stderr); }
        else if (a == "--exit" && i + 1 < argc) code = std::atoi(argv[++i]);
        else if (a == "--kill") kill_self = true;
        else if (a == "--args-file" && i + 1 < argc) {
            FILE* f = std::fopen(argv[++i], "wb");
            for (int j = 1; j < argc; ++j) { std::fputs(argv[j], f); std::fputc('\x1f', f); }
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
