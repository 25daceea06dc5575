// Any POST: the body is stored as "<store>/<request number>.body" (the number is
// the one in the request journal), then the request is answered with the file
// named by the "answer" rule, else with the file at the request path when there
// is one, else with 200 and an empty body.
#pragma once

#include "ContentRoot.h"
#include "RequestHandler.h"

#include <filesystem>

namespace qvserver {

class PostHandler : public RequestHandler {
public:
    PostHandler(const ContentRoot& root, std::filesystem::path store);
    bool Handle(const Exchange& exchange, Reply& reply) override;

    static std::filesystem::path StoredBodyFile(const std::filesystem::path& store, std::uint64_t sequence);

private:
    bool Store(const Exchange& exchange) const;

    const ContentRoot& root_;
    std::filesystem::path store_;
};

} // namespace qvserver
