/*
 * Answers every POST through FileResponder, using the rule's answer file or else the file at the
 * request path. When the rule names an answer file that does not resolve to a regular file, the
 * answer is 404. A request path with no such file gets an empty 200.
 */
#include "PostHandler.h"

#include "FileResponder.h"

namespace qvserver {

bool PostHandler::Handle(const Exchange& exchange, Reply& reply) {
    if (exchange.request.method != "POST")
        return false;
    // The rule's file, when given, replaces the request path but is still confined to the root.
    const std::string& answerPath = exchange.rule.answerFile.value_or(exchange.request.path);
    auto answer = root_.Resolve(answerPath);
    if (answer && std::filesystem::is_regular_file(*answer)) {
        reply = FileResponder::Answer(exchange, *answer);
    } else if (exchange.rule.answerFile) {
        reply = Reply::Text(404, "Answer file not found\n");
    } else {
        reply = Reply::Text(200, "");
    }
    return true;
}

} // namespace qvserver
