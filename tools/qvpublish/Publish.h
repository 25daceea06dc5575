#pragma once

#include <ostream>
#include <string>
#include <vector>

// qvpublish: publishes an update of the program's data files for the version
// document at a web address, in one command (UpdatePublisher).
//
//   qvpublish -k KEY [-k KEY]... -o VERSIONING_URL [-e DAYS] [-n VERSION]
//             [--offer VERSION --download-page URL [--policy P] [--applies-to VERSION]...]
//             [--revoke KEY_ID]... SITE [LOCAL=FILE]...
//
// Exit codes: 0 published, 1 a file could not be read or written or minisign
// failed (named on standard error), 2 a wrong command line.
class Publish {
public:
    Publish(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    int run(const std::vector<std::string>& arguments);

private:
    std::ostream& m_out;
    std::ostream& m_err;
};
