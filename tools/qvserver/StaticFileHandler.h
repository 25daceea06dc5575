// GET and HEAD of the files below the root.
#pragma once

#include "ContentRoot.h"
#include "RequestHandler.h"

namespace qvserver {

class StaticFileHandler : public RequestHandler {
public:
    explicit StaticFileHandler(const ContentRoot& root) : root_(root) {}
    bool Handle(const Exchange& exchange, Reply& reply) override;

private:
    const ContentRoot& root_;
};

} // namespace qvserver
