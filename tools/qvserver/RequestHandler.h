// One kind of endpoint of the server. The server asks its handlers in the order
// they were added; the first that takes a request answers it. Endpoints such as
// content sessions, uploads or version documents are handlers of their own,
// added ahead of the plain file handlers.
#pragma once

#include "Exchange.h"
#include "Reply.h"

namespace qvserver {

class RequestHandler {
public:
    virtual ~RequestHandler() = default;

    // Called on a server thread, possibly on several at once. Returns false,
    // leaving the reply alone, when the request is not meant for this handler.
    virtual bool Handle(const Exchange& exchange, Reply& reply) = 0;
};

} // namespace qvserver
