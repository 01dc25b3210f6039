/*
 * Runs Xvfb as a child process and learns over a pipe which display number it picked. The number
 * arrives once the server is ready, so reading it also serves as the wait for startup.
 */
#include "display/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<VirtualDisplay> startVirtualDisplay(const std::vector<std::string>& extra_args) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        // The server writes the display number it chose to this descriptor.
        std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                                         "-nolisten", "tcp"};
        for (const std::string& a : extra_args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // With the parent's write end closed, a server that dies leads to end of file instead of a
    // wait for the full timeout.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reading stops at the newline, at end of file or after 20 s without data. "7\n" gives the
    // name ":7".
    char c = 0;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    VirtualDisplay display{pid, ":" + number};
    if (number.empty()) {
        stopVirtualDisplay(display);
        return std::nullopt;
    }
    return display;
}

void stopVirtualDisplay(VirtualDisplay& display) {
    if (display.pid <= 0) return;
    kill(display.pid, SIGTERM);
    int status = 0;
    waitpid(display.pid, &status, 0);
    // Makes a second stop do nothing, so a reused pid is not signalled.
    display.pid = -1;
}

