#pragma once

namespace qvtest {

// Makes the calling thread's file accesses obey the files' permissions even
// when the test runs as root, for the object's life: it lowers the
// capabilities that let root open any file (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) from the thread's effective set and raises them again
// when it goes. Threads started meanwhile keep the lowered set. For a user
// other than root it changes nothing.
class FilePermissionsEnforced {
public:
    FilePermissionsEnforced();
    ~FilePermissionsEnforced();
    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

private:
    bool m_lowered = false;
};

// For a child process between fork and exec: takes the same capabilities out
// of its bounding set, so that the program it runs obeys the files'
// permissions even as root. Safe to call in a child of a threaded process.
void EnforceFilePermissionsInChild();

} // namespace qvtest
