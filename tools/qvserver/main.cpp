// qvserver: the stand-in for the maker's web server, on loopback.
#include "MessageHandler.h"
#include "PostHandler.h"
#include "QvServer.h"
#include "StaticFileHandler.h"

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

// Blocks the stop signals in every thread so that the main thread alone takes
// them with sigwait; must run before any thread is started.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signals;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    qvserver::ServerOptions options;
    if (const auto done = qvserver::ServerOptions::Parse(arguments, options, std::cout, std::cerr))
        return *done;

    sigset_t stopSignals = BlockStopSignals();
    qvserver::QvServer server(options);
    server.AddHandler(std::make_unique<qvserver::MessageHandler>());
    server.AddHandler(std::make_unique<qvserver::PostHandler>(server.Root()));
    server.AddHandler(std::make_unique<qvserver::StaticFileHandler>(server.Root()));

    int port = server.Bind();
    if (port < 0) {
        std::cerr << "qvserver: cannot listen on 127.0.0.1 port " << options.port << " or write the journal\n";
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);

    std::thread listener([&server] { server.Listen(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // The library would wait for idle keep-alive connections to time out (5 s)
    // before it lets go; the journal and stored bodies are already on disk, so
    // the process ends at once and the system closes the connections.
    server.EndWaits();
    std::fflush(nullptr);
    std::_Exit(0);
}
