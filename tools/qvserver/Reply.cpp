/*
 * Builds a text reply with the given status, the default content type and no extra headers.
 */
#include "Reply.h"

namespace qvserver {

Reply Reply::Text(int status, std::string text) {
    Reply reply;
    reply.status = status;
    reply.body = ReplyBody::Text(std::move(text));
    return reply;
}

} // namespace qvserver
