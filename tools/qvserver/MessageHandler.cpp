/*
 * When the request's rule carries a message, answers with its text as text/xml and status 200 for
 * any method; otherwise returns false and leaves the reply untouched.
 */
#include "MessageHandler.h"

namespace qvserver {

bool MessageHandler::Handle(const Exchange& exchange, Reply& reply) {
    if (!exchange.rule.message)
        return false;
    reply = Reply::Text(200, exchange.rule.message->Text());
    reply.contentType = "text/xml";
    return true;
}

} // namespace qvserver
