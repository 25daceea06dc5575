#pragma once

// libFitwell loaded the way the installation program loads it: by name, with
// the two functions looked up by their C names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace fitwell::testsupport {

class FitwellLibrary {
public:
    using installDriverFunction = int (*)(const char*);
    using updateTollwickAclFunction = int (*)();

    FitwellLibrary() {
        m_handle = dlopen((std::string(QV_BIN_DIR) + "/libFitwell.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        if (m_handle == nullptr)
            return;
        InstallDriver = reinterpret_cast<installDriverFunction>(dlsym(m_handle, "InstallDriver"));
        UpdateTollwickAcl = reinterpret_cast<updateTollwickAclFunction>(dlsym(m_handle, "UpdateTollwickAcl"));
        EXPECT_NE(InstallDriver, nullptr);
        EXPECT_NE(UpdateTollwickAcl, nullptr);
    }
    ~FitwellLibrary() {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    FitwellLibrary(const FitwellLibrary&) = delete;
    FitwellLibrary& operator=(const FitwellLibrary&) = delete;

    // The library, loaded once for the whole test program.
    static FitwellLibrary& Shared() {
        static FitwellLibrary library;
        return library;
    }

    bool IsLoaded() const { return InstallDriver != nullptr && UpdateTollwickAcl != nullptr; }

    installDriverFunction InstallDriver = nullptr;
    updateTollwickAclFunction UpdateTollwickAcl = nullptr;

private:
    void* m_handle = nullptr;
};

} // namespace fitwell::testsupport
