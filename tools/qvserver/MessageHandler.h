// Answers a request whose test rule carries a server message (a keyword and
// urls) with that message, whatever the method and whatever file stands at the
// path: an upload's answer chosen by rule, or a content session's message that
// no file holds.
#pragma once

#include "RequestHandler.h"

namespace qvserver {

class MessageHandler : public RequestHandler {
public:
    bool Handle(const Exchange& exchange, Reply& reply) override;
};

} // namespace qvserver
