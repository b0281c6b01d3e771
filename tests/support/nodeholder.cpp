// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Another program that reads a device's buffer, for the tests: it opens the node NODE, sets the
// device up as asked (each ATTRIBUTE=VALUE written in turn, ATTRIBUTE relative to the device's
// FOLDER), prints "held" and holds the node for SECONDS; or prints "busy" and the error, and
// ends with 1. It puts nothing back, as a program that is killed does not.
//
//     nodeholder NODE FOLDER SECONDS [ATTRIBUTE=VALUE]...

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: nodeholder NODE FOLDER SECONDS [ATTRIBUTE=VALUE]...\n");
        return 2;
    }
    const int node = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (node < 0) {
        std::printf("busy %s\n", std::strerror(errno));
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const char *equals = std::strchr(argv[i], '=');
        if (!equals)
            return 2;
        const std::string path
            = std::string(argv[2]) + '/' + std::string(argv[i], size_t(equals - argv[i]));
        const std::string value = std::string(equals + 1) + '\n';
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0 || write(fd, value.data(), value.size()) != ssize_t(value.size())) {
            std::printf("refused %s %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        close(fd);
    }
    std::printf("held\n");
    std::fflush(stdout);
    usleep(useconds_t(std::atof(argv[3]) * 1e6));
    close(node);
    return 0;
}
