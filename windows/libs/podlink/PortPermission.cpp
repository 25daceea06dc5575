/*
 * Builds the message for a user who may not open the station's serial ports. Each refused port is
 * listed with the group that owns its device file, found through stat and the group database. The
 * first port whose group is found decides the advice: log in again when the account is listed in
 * that group but this process lacks it, join the group when it is not root, otherwise install the
 * udev rule. The ports that were also opened are appended last.
 */
#include "PortPermission.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace podlink {
namespace {

// Puts ", " only between parts, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// The group that owns the port; none for a port that cannot be looked at.
bool owningGroup(const std::string& port, gid_t& group, std::string& name) {
    struct stat status {};
    if (stat(port.c_str(), &status) != 0) {
        return false;
    }
    group = status.st_gid;
    const struct group* entry = getgrgid(group);
    // A group missing from the group database is shown by its number.
    name = entry != nullptr ? entry->gr_name : std::to_string(group);
    return true;
}

std::string userName() {
    const struct passwd* user = getpwuid(getuid());
    // With no passwd entry the printed adduser command still shows where the user name goes.
    return user != nullptr ? user->pw_name : "YOUR-NAME";
}

// Whether the user is a member in the group list but this run (started
// before joining) does not have the group yet.
bool joinedSinceLogin(gid_t group) {
    const struct passwd* user = getpwuid(getuid());
    // getgrouplist fails when the account is in more than 64 groups, and this function then
    // answers false.
    int count = 64;
    std::vector<gid_t> listed(static_cast<size_t>(count));
    if (user == nullptr || getgrouplist(user->pw_name, user->pw_gid, listed.data(), &count) < 0) {
        return false;
    }
    listed.resize(static_cast<size_t>(count));
    // The first getgroups call only counts the groups; a -1 from either call becomes 0, giving an
    // empty list.
    std::vector<gid_t> current(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
    current.resize(static_cast<size_t>(std::max(getgroups(static_cast<int>(current.size()), current.data()), 0)));
    const bool member = std::find(listed.begin(), listed.end(), group) != listed.end();
    // The effective group is checked apart from the list, because getgroups need not include it.
    const bool active = getegid() == group || std::find(current.begin(), current.end(), group) != current.end();
    return member && !active;
}

} // namespace

std::string RefusedPortsAdvice(const std::vector<std::string>& refused, const std::vector<std::string>& alsoTried) {
    std::vector<std::string> ports;
    gid_t group = 0;
    std::string groupName;
    bool known = false;
    for (const std::string& port : refused) {
        gid_t owner = 0;
        std::string name;
        const bool found = owningGroup(port, owner, name);
        ports.push_back(found ? port + " (group " + name + ")" : port);
        // Only the first group found picks the advice; the groups of later ports appear only in
        // the list.
        if (found && !known) {
            group = owner;
            groupName = name;
            known = true;
        }
    }
    std::string text = joined(ports) + " may not be opened: ";
    if (known && joinedSinceLogin(group)) {
        text += "you joined the group " + groupName + " after logging in; log out and back in";
    } else if (known && group != 0) {
        text += "join the group " + groupName + " (sudo adduser " + userName() + " " + groupName +
                ") and log in again, or install the station's udev rule from the Quorva package";
    } else {
        text += "install the station's udev rule from the Quorva package";
    }
    if (!alsoTried.empty()) {
        text += "; also tried " + joined(alsoTried);
    }
    return text;
}

} // namespace podlink
