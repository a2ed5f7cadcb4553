// Runs the SQL Server stand-in until it is ended (Ctrl+C, or the pipe on its
// standard input closing), for a try of the program without a SQL Server and for the
// benches that measure a client against it.
//
//   tds_standin [--port N] [--login NAME] [--password TEXT]
//               [--conversation FILE]... [--database NAME=SQLITE_FILE]...
//
// It prints "127.0.0.1,<port>" once it listens.

#include "tds/TdsStandIn.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    tds::TStandInConfig config;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tds_standin: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port")
            config.Port = static_cast<uint16_t>(std::atoi(value().c_str()));
        else if (a == "--login")
            config.Login = value();
        else if (a == "--password")
            config.Password = value();
        else if (a == "--conversation")
            config.Conversations.push_back(value());
        else if (a == "--database") {
            std::string v = value();
            size_t eq = v.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "tds_standin: --database takes NAME=SQLITE_FILE\n");
                return 2;
            }
            config.Databases[v.substr(0, eq)] = v.substr(eq + 1);
        } else {
            std::fprintf(stderr,
                         "usage: tds_standin [--port N] [--login NAME] [--password TEXT]\n"
                         "                   [--conversation FILE]... [--database NAME=SQLITE_FILE]...\n");
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        tds::TStandIn server(config);
        std::printf("%s\n", server.Address().c_str());
        std::fflush(stdout);
        // Ends on a signal, or when a pipe on standard input closes (the
        // program that started it has gone).
        struct stat in {};
        const bool piped = fstat(0, &in) == 0 && S_ISFIFO(in.st_mode);
        for (;;) {
            timespec tick{0, 200000000};
            if (sigtimedwait(&signals, nullptr, &tick) > 0)
                break;
            pollfd p{0, POLLIN, 0};
            char c;
            if (piped && poll(&p, 1, 0) == 1 && read(0, &c, 1) == 0)
                break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tds_standin: %s\n", e.what());
        return 1;
    }
    return 0;
}
