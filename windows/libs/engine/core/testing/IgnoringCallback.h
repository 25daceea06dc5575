#pragma once

#include "engine/core/EngineCallback.h"

namespace qvtest {

// Stands in for a program that shows nothing: every report is dropped, and
// every question is answered by nobody (-1). Tests and benchmarks derive
// from it and watch the few messages they need.
class IgnoringCallback : public EngineCallback {
public:
    int ErrorReportScreen(const ErrorReportParams&) override { return -1; }
    int SuccessScreen(const DialogParams&) override { return -1; }
    int ConfirmScreen(const DialogParams&) override { return -1; }
    void SetLinkState(int) override {}
    void SetINetState(int) override {}
    void SetDataDir(int) override {}
    void Progress(const ProgressParams&) override {}
    void SetProgressText(const std::string&) override {}
    void DoQuit() override {}
    void CommandComplete(int) override {}
    void CreateShortCut(const std::string&) override {}
    void RemoveShortCut() override {}
};

} // namespace qvtest
