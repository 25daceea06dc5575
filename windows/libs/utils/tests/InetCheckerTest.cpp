// The internet check and the opening of addresses in the browser, against a
// real qvserver, with stand-in xdg-open and browser commands.
#include "Eventually.h"
#include "HttpFixture.h"
#include "ScopedEnvironment.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/http/InetChecker.h"
#include "utils/http/OpenURLInBrowser.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

using namespace qvtest;

namespace {

// An address on which nothing listens: a port that was free a moment ago.
std::string deadAddress() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

using InetCheckerTest = HttpTest;

TEST_F(InetCheckerTest, CountsEveryAnswerBelow500AsConnected) {
    m_server.WriteFile("index.html", "<html/>");
    struct Case {
        std::string path;
        bool connected;
    };
    const Case cases[] = {
        {"/index.html", true},
        {"/missing.html", true},
        {"/index.html?qv-status=403", true},
        {"/index.html?qv-status=500", false},
        {"/index.html?qv-status=503", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(InetChecker::HasInternetConnection(url(test.path).c_str()), test.connected);
        EXPECT_EQ(m_server.Requests().back().method, "HEAD");
    }
    EXPECT_FALSE(InetChecker::HasInternetConnection(deadAddress().c_str()));
}

// Puts stand-in commands first on the PATH: each writes its arguments as one
// line into a file, so the test sees what was opened.
class OpenURLInBrowserTest : public HttpTest {
protected:
    OpenURLInBrowserTest() : m_path("PATH"), m_browser("BROWSER") {
        m_path.set((m_commands.Path() + ":/usr/bin:/bin").c_str());
        m_browser.set(nullptr);
        config::main().setValue("inet-connection-local404", "pages/noconnection.htm");
        m_server.WriteFile("start.html", "<html/>");
    }

    // A command that notes its arguments, then (like a browser that stays
    // open) waits for the test to release it, for 10 s at most.
    void writeCommand(const std::string& name, int exitStatus, const char* release = nullptr) {
        std::string script = "#!/bin/sh\necho \"" + name + " $*\" >> " + m_commands.Path() + "/opened.txt\n";
        if (release)
            script +=
                "for i in $(seq 200); do [ -f " + m_commands.Path() + "/" + release + " ] && break; sleep 0.05; done\n";
        script += "exit " + std::to_string(exitStatus) + "\n";
        chmod(m_commands.Write(name, script).c_str(), 0755);
    }

    // The lines written so far, once at least `count` are there (or after 10 s).
    std::string openedAfter(size_t count) const {
        std::string lines;
        Eventually([&] {
            lines = readWholeFile(m_commands.Path() + "/opened.txt");
            return static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) >= count;
        });
        return lines;
    }

    TemporaryFolder m_commands;
    ScopedEnvironment m_path;
    ScopedEnvironment m_browser;
};

TEST_F(OpenURLInBrowserTest, OpensAReachableAddressWithXdgOpen) {
    writeCommand("xdg-open", 0);
    OpenURLInBrowser(nullptr);
    OpenURLInBrowser("");
    OpenURLInBrowser(url("/start.html").c_str());
    EXPECT_EQ(openedAfter(1), "xdg-open " + url("/start.html") + "\n") << "empty addresses open nothing";
    EXPECT_EQ(m_server.Requests().size(), 1u) << "one check, for the one address";
}

TEST_F(OpenURLInBrowserTest, OpensNothingButWebAddresses) {
    writeCommand("xdg-open", 0);
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/etc/passwd", "smb://host/share",
                                "http://", "http:///etc/passwd"})
        OpenURLInBrowser(address);
    const std::string upper = "HTTP" + url("/start.html").substr(4);
    OpenURLInBrowser(upper.c_str());
    EXPECT_EQ(openedAfter(1), "xdg-open " + upper + "\n") << "only the web address was opened";
}

TEST_F(OpenURLInBrowserTest, ReturnsWithoutWaitingForTheBrowser) {
    writeCommand("xdg-open", 0, "released");
    auto opening = std::async(std::launch::async, [this] { OpenURLInBrowser(url("/start.html").c_str()); });
    const bool returned = opening.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    m_commands.Write("released", "");
    EXPECT_TRUE(returned) << "the caller must not wait for the browser";
    EXPECT_EQ(openedAfter(1), "xdg-open " + url("/start.html") + "\n");
}

TEST_F(OpenURLInBrowserTest, FallsBackToTheBrowserCommand) {
    writeCommand("xdg-open", 3);
    writeCommand("browser", 0);
    m_browser.set("browser --new-window");
    OpenURLInBrowser(url("/start.html").c_str());
    EXPECT_EQ(openedAfter(2), "xdg-open " + url("/start.html") + "\nbrowser --new-window " + url("/start.html") + "\n");
}

// With no opener at all the caller hears so, to tell the user.
TEST_F(OpenURLInBrowserTest, SaysWhenThereIsNothingToOpenWith) {
    m_path.set(m_commands.Path().c_str());
    EXPECT_FALSE(OpenURLInBrowser(url("/start.html").c_str())) << "no xdg-open, no $BROWSER";
    writeCommand("browser", 0);
    m_browser.set((m_commands.Path() + "/browser").c_str());
    EXPECT_TRUE(OpenURLInBrowser(url("/start.html").c_str()));
    EXPECT_EQ(openedAfter(1), "browser " + url("/start.html") + "\n");
    m_browser.set(nullptr);
    writeCommand("xdg-open", 0);
    EXPECT_TRUE(OpenURLInBrowser(url("/start.html").c_str()));
    EXPECT_FALSE(OpenURLInBrowser("file:///etc/passwd")) << "not a web address";
}

TEST_F(OpenURLInBrowserTest, OpensTheLocalPageWithoutAConnection) {
    writeCommand("xdg-open", 0);
    OpenURLInBrowser((url("/start.html") + "?qv-status=503").c_str());
    EXPECT_EQ(openedAfter(1), "xdg-open " + m_appData.dataDirectory().Child("pages/noconnection.htm").Path() + "\n");
}

} // namespace
