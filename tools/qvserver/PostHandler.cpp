#include "PostHandler.h"

#include "FileResponder.h"

#include <fstream>

namespace qvserver {

PostHandler::PostHandler(const ContentRoot& root, std::filesystem::path store)
    : root_(root), store_(std::move(store)) {}

std::filesystem::path PostHandler::StoredBodyFile(const std::filesystem::path& store, std::uint64_t sequence) {
    return store / (std::to_string(sequence) + ".body");
}

bool PostHandler::Handle(const Exchange& exchange, Reply& reply) {
    if (exchange.request.method != "POST")
        return false;
    if (!Store(exchange)) {
        reply = Reply::Text(500, "The request body could not be stored\n");
        return true;
    }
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

bool PostHandler::Store(const Exchange& exchange) const {
    std::error_code error;
    std::filesystem::create_directories(store_, error);
    std::ofstream stream(StoredBodyFile(store_, exchange.sequence), std::ios::binary | std::ios::trunc);
    stream.write(exchange.request.body.data(), static_cast<std::streamsize>(exchange.request.body.size()));
    stream.close();
    return !stream.fail();
}

} // namespace qvserver
