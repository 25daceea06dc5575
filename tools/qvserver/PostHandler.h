// Any POST (its body is already stored by the request journal): answered with
// the file named by the "answer" rule, else with the file at the request path
// when there is one, else with 200 and an empty body.
#pragma once

#include "ContentRoot.h"
#include "RequestHandler.h"

namespace qvserver {

class PostHandler : public RequestHandler {
public:
    explicit PostHandler(const ContentRoot& root) : root_(root) {}
    bool Handle(const Exchange& exchange, Reply& reply) override;

private:
    const ContentRoot& root_;
};

} // namespace qvserver
