#include "WebSessionFixture.h"

#include "ImageTestSupport.h"

#include "engine/core/EngineMessage.h"
#include "utils/files/FileManager.h"
#include "utils/http/cacheIndex.h"
#include "utils/log/CLogTask.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

namespace qvtest {

// A server that fails to start is reported as a test failure, but construction carries on.
WebSessionTest::WebSessionTest() : server(std::string(QV_BIN_DIR) + "/qvserver", serverFolder.Path()) {
    EXPECT_TRUE(server.Started()) << server.StartError();
    server.CopyIntoRoot(qvserver::testing::BuiltSitesFolder());
    // Each test starts with an empty cache of its own.
    cacheIndex::instance().unload();
    // The script writes its first argument as one line per opened page, and chmod makes it
    // executable.
    const std::string opener =
        m_commands.Write("xdg-open", "#!/bin/sh\necho \"$1\" >> " + m_commands.Path() + "/opened.txt\n");
    chmod(opener.c_str(), 0755);
    m_path.set((m_commands.Path() + ":/usr/bin:/bin").c_str());
    m_browser.set(nullptr);
    m_log = std::make_unique<CLogger>("QV2002.twx");
    m_log->LogTask()->SetQueueWait(20); // so that closing it is quick
    log = m_log.get();
    writeScript = script('S', "/sample/write/session.xml");
}

WebSessionTest::~WebSessionTest() {
    // The engine goes first so that nothing is still writing to the log when it shuts down. The
    // cache is unloaded last so the next test starts empty.
    engine.reset();
    if (m_log)
        m_log->Shutdown();
    cacheIndex::instance().unload();
}

std::string WebSessionTest::script(char kind, const std::string& path) {
    // The counter gives each script its own file, session1.tws, session2.tws and so on, within the
    // test's folder.
    const std::string file = folder.Path() + "/session" + std::to_string(++m_scripts) + ".tws";
    server.WriteContentScript(file, kind, path);
    return file;
}

int WebSessionTest::runSession(const std::string& scriptFile) {
    makeEngine(QVCommandLine::ClientToQV);
    const int result = run([&](CEngine& target) { target.RunACP(FileManager::makeLocation(scriptFile)); });
    // A session ends the program: the engine quits by itself.
    EXPECT_TRUE(recorder.waitFor(Message::DoQuit));
    return result;
}

int WebSessionTest::runDiskSession(const std::string& scriptFile, const std::string& outputFile) {
    makeEngine(QVCommandLine::ClientToFile);
    const int result = run([&](CEngine& target) {
        target.RunACPDisk(FileManager::makeLocation(scriptFile), FileManager::makeLocation(outputFile));
    });
    EXPECT_TRUE(recorder.waitFor(Message::DoQuit));
    return result;
}

std::vector<std::string> WebSessionTest::opened() {
    std::vector<std::string> pages;
    std::istringstream in(readWholeFile(m_commands.Path() + "/opened.txt"));
    for (std::string line; std::getline(in, line);)
        pages.push_back(line);
    return pages;
}

std::vector<std::string> WebSessionTest::reportedResults() {
    std::vector<std::string> results;
    for (const auto& request : server.Journal().To("GET", "/sample/write/log.htm"))
        results.push_back(request.QueryValue("result").value_or("(none)"));
    return results;
}

int WebSessionTest::count(qvtest::Message messageType) {
    const std::vector<qvtest::Message> types = recorder.types();
    return static_cast<int>(std::count(types.begin(), types.end(), messageType));
}

std::vector<std::string> WebSessionTest::closeLog() {
    // Releasing the engine, shutting the logger down and clearing log, in that order, lets the log
    // be read whole with nothing left holding it.
    engine.reset();
    m_log->Shutdown();
    m_log.reset();
    log = nullptr;
    return appData.logLines();
}

std::string WebSessionTest::sampleImagePath() {
    return (qvserver::testing::BuiltSitesFolder() / "sample/write/content.zpk").string();
}

CartridgeContent WebSessionTest::sampleContent() {
    return CartridgeContent::of(readImageFile(sampleImagePath()));
}

} // namespace qvtest
