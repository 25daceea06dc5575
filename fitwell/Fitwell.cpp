// The two exports of libFitwell. Nothing may escape to the installation
// program, which is not C++: every exception ends here as a status.
#include "Fitwell.h"

#include "DriverInstaller.h"
#include "TollwickAcl.h"
#include "UserMessage.h"

#include <cerrno>
#include <string>

extern "C" FITWELL_EXPORT int InstallDriver(const char* rulesFile) {
    try {
        return fitwell::CDriverInstaller().Install(rulesFile);
    } catch (...) {
        // Only running out of memory throws here.
        fitwell::CUserMessage::Warn("Setup API error " + std::to_string(ENOMEM));
        return fitwell::installFailed;
    }
}

extern "C" FITWELL_EXPORT int UpdateTollwickAcl(void) {
    try {
        return fitwell::CTollwickAcl().Update();
    } catch (...) {
        return fitwell::aclFailed;
    }
}
