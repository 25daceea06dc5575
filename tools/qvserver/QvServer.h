// The stand-in web server: one loopback listener, a chain of request handlers,
// the per-request test behaviours and the request journal.
#pragma once

#include "ContentRoot.h"
#include "RequestHandler.h"
#include "RequestJournal.h"
#include "ServerOptions.h"
#include "StopSignal.h"
#include "TestRules.h"

#include <httplib.h>

#include <memory>
#include <vector>

namespace qvserver {

class QvServer {
public:
    explicit QvServer(const ServerOptions& options);

    const ContentRoot& Root() const { return root_; }
    const ServerOptions& Options() const { return options_; }

    // Handlers are asked in the order they were added. Add them before Listen.
    void AddHandler(std::unique_ptr<RequestHandler> handler);

    // Binds 127.0.0.1 at the configured port; returns the port, or -1.
    int Bind();
    // Answers requests; returns only if the server could not run. The program
    // ends the process to stop it (see main).
    bool Listen();
    // Ends the delays of answers in progress (they answer 503); before the
    // process ends.
    void EndWaits();

private:
    void Dispatch(const httplib::Request& request, httplib::Response& response);
    Reply Route(const Exchange& exchange);
    void Send(const Reply& reply, const TestRule& rule, httplib::Response& response);

    ServerOptions options_;
    ContentRoot root_;
    TestRules rules_;
    RequestJournal journal_;
    StopSignal stopSignal_;
    std::vector<std::unique_ptr<RequestHandler>> handlers_;
    httplib::Server server_;
};

} // namespace qvserver
