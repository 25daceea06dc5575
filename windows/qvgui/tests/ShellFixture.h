#pragma once

#include "CMainFrame.h"
#include "ShellCallback.h"

#include "TempAppData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A shell with its own application data folder and settings, the shell-wide
// callback state, and helpers to act as an engine thread and as the user.
class ShellFixture : public testing::Test {
protected:
    ShellFixture();
    ~ShellFixture() override;

    // A main window for the arguments, shown as the program shows it.
    CMainFrame& MakeFrame(const std::vector<std::string>& arguments);
    void DestroyFrame() { m_frame.reset(); }

    // Runs the window's messages until the condition holds; false on time-out.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
    static void Pump(int milliseconds);
    // Runs the call on a thread of its own, as an engine thread calls the
    // shell, keeping the window's messages flowing until it has returned.
    static void RunOnEngineThread(const std::function<void()>& call);
    // The same for a question; its answer.
    static int AskFromEngineThread(const std::function<int()>& question);

    enum class Repeat { Once, EveryTime };
    // When a modal dialog of that type shows, act on it (the user's part):
    // once, or every time one shows until the test ends.
    template <typename Dialog>
    void WhenShown(std::function<void(Dialog*)> action, Repeat repeat = Repeat::Once) {
        auto* timer = new QTimer(m_userActions.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, action, repeat] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                if (repeat == Repeat::Once)
                    timer->stop();
                action(dialog);
            }
        });
        timer->start();
    }

    qvtest::TempAppData appData;
    ShellCallback shell;
    std::unique_ptr<QObject> m_userActions = std::make_unique<QObject>();
    std::unique_ptr<CMainFrame> m_frame;
    bool closed = false;
};
