// Windows: how a run's two output streams are best drained. The same child is
// started the same way on both sides; one side reads anonymous pipes on two
// reader threads (what run_command does), the other reads overlapped named
// pipes from the calling thread alone; a third reads 1 MiB named pipes on
// threads. Alternating rounds, as everywhere here; run_command itself is
// timed beside them for scale.
//
//   pipes_win32_bench [--rounds N] [--batch N] [--drain-rounds N] [--drain-mib N]

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_stats.hpp"
#include "platform/base/windows.hpp"
#include "platform/process/process.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pipes_win32_bench: %s (error %lu)\n", what, ::GetLastError());
    std::exit(1);
}

struct Output {
    std::string out, err;
};

struct Ends {
    HANDLE ours = nullptr;   // read end, not inheritable
    HANDLE child = nullptr;  // write end, inheritable
};

Ends anonymous_pipe() {
    Ends e;
    if (!::CreatePipe(&e.ours, &e.child, nullptr, 0)) fail("CreatePipe");
    ::SetHandleInformation(e.child, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return e;
}

// An anonymous pipe cannot be read overlapped: a named one of our own, with
// the same 1 MiB buffer the POSIX side asks for. Without `overlapped` it is
// read with blocking calls, which tells the buffer's share of a gain apart
// from the single thread's.
Ends named_pipe(bool overlapped) {
    static std::atomic<unsigned> serial{0};
    const std::wstring name = L"\\\\.\\pipe\\golden_bench." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                              std::to_wstring(serial++);
    Ends e;
    e.ours = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | (overlapped ? FILE_FLAG_OVERLAPPED : 0) | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 20, 1 << 20, 0, nullptr);
    if (e.ours == INVALID_HANDLE_VALUE) fail("CreateNamedPipeW");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    e.child = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (e.child == INVALID_HANDLE_VALUE) fail("CreateFileW on the pipe");
    return e;
}

// Starts `line` on an empty standard input and the two given write ends,
// which are closed here once the child has them.
HANDLE start(std::wstring line, Ends& out, Ends& err) {
    // The child reads this one: its read end is the one it inherits.
    Ends in = anonymous_pipe();
    ::SetHandleInformation(in.child, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(in.ours, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = in.ours;
    info.hStdOutput = out.child;
    info.hStdError = err.child;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &info, &pi))
        fail("CreateProcessW");
    ::CloseHandle(pi.hThread);
    ::CloseHandle(in.ours);
    ::CloseHandle(in.child);  // empty input
    ::CloseHandle(out.child);
    ::CloseHandle(err.child);
    return pi.hProcess;
}

void finish(HANDLE process) {
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
}

void drain_blocking(HANDLE pipe, std::string& sink) {
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr)) sink.append(buf, n);
    ::CloseHandle(pipe);
}

Output run_on_threads(const std::wstring& line, Ends out, Ends err) {
    const HANDLE process = start(line, out, err);
    Output o;
    std::thread a(drain_blocking, out.ours, std::ref(o.out));
    std::thread b(drain_blocking, err.ours, std::ref(o.err));
    finish(process);
    a.join();
    b.join();
    return o;
}

Output run_with_threads(const std::wstring& line) {
    return run_on_threads(line, anonymous_pipe(), anonymous_pipe());
}

Output run_with_threads_on_named_pipes(const std::wstring& line) {
    return run_on_threads(line, named_pipe(false), named_pipe(false));
}

struct Reading {
    Reading(HANDLE pipe_, std::string* sink_) : pipe(pipe_), sink(sink_) {}
    HANDLE pipe;
    std::string* sink;
    OVERLAPPED overlapped{};
    char buf[65536];
    bool open = true;

    // Asks for the next block; its completion sets the event.
    void next() {
        if (!::ReadFile(pipe, buf, sizeof buf, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING)
            open = false;
    }
};

Output run_overlapped(const std::wstring& line) {
    Ends out = named_pipe(true), err = named_pipe(true);
    const HANDLE process = start(line, out, err);
    Output o;
    Reading streams[2] = {Reading(out.ours, &o.out), Reading(err.ours, &o.err)};
    for (auto& s : streams) {
        s.overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s.next();
    }
    for (;;) {
        HANDLE events[2];
        Reading* owner[2];
        DWORD count = 0;
        for (auto& s : streams) {
            if (!s.open) continue;
            events[count] = s.overlapped.hEvent;
            owner[count++] = &s;
        }
        if (count == 0) break;
        const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, INFINITE);
        if (woke >= WAIT_OBJECT_0 + count) fail("WaitForMultipleObjects");
        Reading& s = *owner[woke - WAIT_OBJECT_0];
        DWORD n = 0;
        if (::GetOverlappedResult(s.pipe, &s.overlapped, &n, FALSE)) {
            s.sink->append(s.buf, n);
            s.next();
        } else {
            s.open = false;  // broken pipe: every writer has closed it
        }
    }
    for (auto& s : streams) {
        ::CloseHandle(s.overlapped.hEvent);
        ::CloseHandle(s.pipe);
    }
    finish(process);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::int_arg(argc, argv, "--rounds", 10);
    const int batch = bench::int_arg(argc, argv, "--batch", 20);
    const int drain_rounds = bench::int_arg(argc, argv, "--drain-rounds", 4);
    const int mib = bench::int_arg(argc, argv, "--drain-mib", 64);
    const std::string chatter_narrow = BENCH_CHATTER;
    const std::wstring chatter(chatter_narrow.begin(), chatter_narrow.end());  // ASCII

    const auto per_run = [&](auto run) {
        return [&, run] {
            return bench::seconds_of([&] {
                for (int i = 0; i < batch; ++i)
                    if (!run(L"\"" + chatter + L"\" 0").out.empty()) fail("a quiet child wrote");
            }) / batch;
        };
    };
    bench::report("quiet child (per run): overlapped vs threads", "ms", 1e3,
                  bench::alternate(rounds, per_run(run_overlapped), per_run(run_with_threads)));
    bench::report("quiet child (per run): threads on 1 MiB named pipes vs threads", "ms", 1e3,
                  bench::alternate(rounds, per_run(run_with_threads_on_named_pipes), per_run(run_with_threads)));
    const auto ours = [&] {
        return bench::seconds_of([&] {
            for (int i = 0; i < batch; ++i) {
                auto run = platform::run_command(platform::Command(chatter_narrow).arg("0"));
                if (!run || run.value().status.code != 0u) fail("run_command of the quiet child");
            }
        }) / batch;
    };
    bench::report("quiet child (per run): run_command vs threads", "ms", 1e3,
                  bench::alternate(rounds, ours, per_run(run_with_threads)));

    const std::size_t expected = static_cast<std::size_t>(mib) << 20;
    const auto drain = [&](auto run) {
        return [&, run] {
            return bench::seconds_of([&] {
                const Output o = run(L"\"" + chatter + L"\" " + std::to_wstring(mib));
                if (o.out.size() != expected || o.err.size() != expected) fail("bytes lost");
            });
        };
    };
    bench::report("drain 2 x " + std::to_string(mib) + " MiB: overlapped vs threads", "ms", 1e3,
                  bench::alternate(drain_rounds, drain(run_overlapped), drain(run_with_threads)), true);
    const auto ours_drain = [&] {
        return bench::seconds_of([&] {
            auto run = platform::run_command(platform::Command(chatter_narrow).arg(std::to_string(mib)));
            if (!run || run.value().stdout_bytes.size() != expected || run.value().stderr_bytes.size() != expected)
                fail("run_command lost bytes");
        });
    };
    bench::report("drain 2 x " + std::to_string(mib) + " MiB: run_command vs threads", "ms", 1e3,
                  bench::alternate(drain_rounds, ours_drain, drain(run_with_threads)), true);
    bench::report("drain 2 x " + std::to_string(mib) + " MiB: threads on 1 MiB named pipes vs threads", "ms", 1e3,
                  bench::alternate(drain_rounds, drain(run_with_threads_on_named_pipes), drain(run_with_threads)),
                  true);
    return 0;
}
