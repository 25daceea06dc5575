/*
 * Claims only GET and HEAD and leaves other methods to later handlers; a path the root cannot
 * resolve still gets a 404 here rather than being passed on.
 */
#include "StaticFileHandler.h"

#include "FileResponder.h"

namespace qvserver {

bool StaticFileHandler::Handle(const Exchange& exchange, Reply& reply) {
    const std::string& method = exchange.request.method;
    if (method != "GET" && method != "HEAD")
        return false;
    auto file = root_.Resolve(exchange.request.path);
    reply = file ? FileResponder::Answer(exchange, *file) : Reply::Text(404, "Not found\n");
    return true;
}

} // namespace qvserver
