#include "QvServer.h"

#include "BodyStream.h"

namespace qvserver {
namespace {

// Clients such as the program's HTTP client keep their connection for a whole
// session; the library's default of 5 requests per connection is too few.
constexpr std::size_t kRequestsPerConnection = 10000;

// The library applies a parsed Range header, and compresses text for clients
// that accept it, on top of whatever a handler answers. Our handlers decide
// ranges themselves (with If-Range) and always send bodies as stored, so both
// are taken away from the library before it writes the answer. The request is
// a plain object of the library's connection loop, so changing it is sound.
void TakeOverFromLibrary(const httplib::Request& request) {
    auto& mutableRequest = const_cast<httplib::Request&>(request);
    mutableRequest.ranges.clear();
    mutableRequest.headers.erase("Accept-Encoding");
}

} // namespace

QvServer::QvServer(const ServerOptions& options)
    : options_(options),
      root_(options.root),
      rules_(options.rulesFile),
      journal_(options.journalFile, options.storeFolder) {
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    server_.Get(".*", dispatch);
    server_.Post(".*", dispatch);
    server_.set_keep_alive_max_count(kRequestsPerConnection);
}

void QvServer::AddHandler(std::unique_ptr<RequestHandler> handler) {
    handlers_.push_back(std::move(handler));
}

int QvServer::Bind() {
    if (!journal_.IsUsable())
        return -1;
    if (options_.port == 0)
        return server_.bind_to_any_port("127.0.0.1");
    return server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
}

bool QvServer::Listen() {
    return server_.listen_after_bind();
}

void QvServer::EndWaits() {
    stopSignal_.Raise();
}

void QvServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    TakeOverFromLibrary(request);
    RequestJournal::Recorded recorded = journal_.Record(request);
    TestRule rule = rules_.For(request.path, request.target, request.params);
    if (recorded.bodyLost) {
        Send(Reply::Text(500, "The request body could not be stored\n"), rule, response);
        return;
    }
    if (rule.delayMilliseconds > 0 && stopSignal_.WaitFor(std::chrono::milliseconds(rule.delayMilliseconds))) {
        Send(Reply::Text(503, "Server stopping\n"), rule, response);
        return;
    }
    if (rule.forcedStatus) {
        Send(Reply::Text(*rule.forcedStatus,
                         "Status " + std::to_string(*rule.forcedStatus) + " forced by a test rule\n"),
             rule, response);
        return;
    }
    Send(Route(Exchange{request, rule, recorded.sequence}), rule, response);
}

Reply QvServer::Route(const Exchange& exchange) {
    Reply reply;
    for (const auto& handler : handlers_) {
        if (handler->Handle(exchange, reply))
            return reply;
    }
    return Reply::Text(404, "Not found\n");
}

void QvServer::Send(const Reply& reply, const TestRule& rule, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    if (reply.body.Length() == 0)
        return;

    auto stream = std::make_shared<BodyStream>(reply.body, rule, stopSignal_);
    auto writeNext = [stream](std::size_t offset, httplib::DataSink& sink) {
        return stream->WriteNext(offset, sink);
    };
    switch (stream->BodyFraming()) {
    case BodyStream::Framing::ContentLength:
        response.set_content_provider(
            stream->Length(), reply.contentType,
            [writeNext](std::size_t offset, std::size_t, httplib::DataSink& sink) { return writeNext(offset, sink); });
        break;
    case BodyStream::Framing::Chunked:
        response.set_chunked_content_provider(reply.contentType, writeNext);
        break;
    case BodyStream::Framing::CloseDelimited:
        response.set_header("Connection", "close");
        response.set_content_provider(reply.contentType, writeNext);
        break;
    }
}

} // namespace qvserver
