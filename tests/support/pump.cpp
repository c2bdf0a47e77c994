// Moving bytes through the program's pipes without blocking on either side.
#include "pump.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

namespace testsupport::detail {

int pipe_bytes_waiting(int fd) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

namespace {

// No write of a block fits in the pipe any more.
bool pipe_is_full(int fd) { return pipe_bytes_waiting(fd) >= fcntl(fd, F_GETPIPE_SZ); }

}  // namespace

bool pump(Pipes& pipes, const Producer& produce, bool one_byte_at_a_time, bool slow_reader,
          const Consumer& on_output, const Consumer& on_error, Clock::time_point deadline,
          unsigned long long& input_bytes) {
    signal(SIGPIPE, SIG_IGN);  // the program may stop reading before all input is sent
    // Never block on input while the program may be blocked on its output.
    if (pipes.in >= 0) set_nonblocking(pipes.in);
    auto finish = [](int& fd) {
        close(fd);
        fd = -1;
    };
    std::vector<char> chunk(1 << 20);
    size_t chunk_at = 0, chunk_end = 0;
    std::vector<char> buffer(1 << 20);
    while (pipes.in >= 0 || pipes.out >= 0 || pipes.err >= 0) {
        if (Clock::now() > deadline) return false;
        if (pipes.in >= 0 && chunk_at == chunk_end) {
            chunk_at = 0;
            chunk_end = produce(chunk.data(), one_byte_at_a_time ? 1 : chunk.size());
            if (chunk_end == 0) finish(pipes.in);
        }
        // One byte at a time: the next byte goes only once the last was read.
        const bool may_write = pipes.in >= 0 && (!one_byte_at_a_time || pipe_bytes_waiting(pipes.in) == 0);
        // A slow reader takes the output only when the pipe is full; it learns
        // of the program's end by the hang-up, whatever it polls for.
        const bool may_read = pipes.out >= 0 && (!slow_reader || pipe_is_full(pipes.out));
        pollfd fds[3];
        int count = 0;
        // Polled even when no byte may go, to learn that the program no longer
        // reads (POLLERR: its end of the pipe is closed).
        if (pipes.in >= 0) fds[count++] = {pipes.in, static_cast<short>(may_write ? POLLOUT : 0), 0};
        if (pipes.out >= 0) fds[count++] = {pipes.out, static_cast<short>(may_read ? POLLIN : 0), 0};
        if (pipes.err >= 0) fds[count++] = {pipes.err, POLLIN, 0};
        // While one byte waits in the pipe there is nothing to wait on but output;
        // look again soon for the reader having taken it.
        // So does a slow reader while the pipe fills.
        const int wait_ms = (pipes.in >= 0 && !may_write) || (pipes.out >= 0 && !may_read) ? 1 : 1000;
        if (poll(fds, static_cast<nfds_t>(count), wait_ms) < 0 && errno != EINTR) return true;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == pipes.in) {
                if (!(fds[i].revents & POLLOUT)) {
                    finish(pipes.in);  // the reader has gone: the rest stays unsent
                    continue;
                }
                const ssize_t n = write(pipes.in, chunk.data() + chunk_at, chunk_end - chunk_at);
                if (n > 0) {
                    chunk_at += static_cast<size_t>(n);
                    input_bytes += static_cast<unsigned long long>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    finish(pipes.in);  // the program no longer reads
                }
            } else {
                int& fd = fds[i].fd == pipes.out ? pipes.out : pipes.err;
                const ssize_t n = read(fd, buffer.data(), buffer.size());
                if (n > 0) {
                    (&fd == &pipes.out ? on_output : on_error)(std::string_view(buffer.data(), static_cast<size_t>(n)));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    finish(fd);
                }
            }
        }
    }
    return true;
}

}  // namespace testsupport::detail
