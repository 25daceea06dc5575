// Each account's data is its own: the attacks another local account could
// make on a Quorva user's files, against the real QV2002 run as a scratch
// user (the victim), with the station emulator, the stand-in server, real
// files and a second scratch user (the attacker, a member of the group users
// like the victim) running qvtest_attacker. Each attack runs in every set-up
// of the data folders:
// - per user: the victim's own XDG folders over read-only defaults;
// - shared: a shared folder made by quorva-setup --shared (root's);
// - shared, the victim's: that folder given to the victim, so that the
//   victim writes settings, cache and log into folders the attacker may add
//   files to (sticky);
// - shared as an earlier package made it: open to the group, not sticky
//   (the program does not use it).
// Taking the two users' identities needs root; elsewhere the test is skipped.
#include "EmulatedStation.h"
#include "QvServerProcess.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kVictim = 61001;
constexpr uid_t kAttacker = 61002;
constexpr int kRunTimeoutMs = 60000;
const char kSecret[] = "the victim's private notes";

enum class Layout { PerUser, Shared, SharedOfTheVictim, OpenShared };

const char* nameOf(Layout layout) {
    switch (layout) {
    case Layout::PerUser:
        return "per user";
    case Layout::Shared:
        return "shared (root's)";
    case Layout::SharedOfTheVictim:
        return "shared, the victim's";
    case Layout::OpenShared:
        return "shared, open to the group without the sticky bit";
    }
    return "";
}

gid_t usersGroup() {
    const struct group* users = getgrnam("users");
    return users ? users->gr_gid : 100;
}

// Starts program as a scratch user (its own group, and users) through
// util-linux's setpriv, which changes identity and then execs the program in
// place. Qt 6.4 runs a child process modifier in a vfork()ed child that shares
// the test's memory, which the sanitizer build does not survive.
void startAs(QProcess& process, uid_t user, const QString& program, const QStringList& arguments) {
    const QString id = QString::number(user);
    QStringList wrapped = {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                           QStringLiteral("--groups=") + QString::number(usersGroup()), QStringLiteral("--"), program};
    process.start(QStringLiteral("/usr/bin/setpriv"), wrapped + arguments);
}

void own(const std::string& path, uid_t user, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), user, user), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void makeFolder(const std::string& path, uid_t user, gid_t group, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(chown(path.c_str(), user, group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return {qvtest::readWholeFile(path), info.st_mode & 07777, info.st_uid};
}

// One machine: the stand-in server with the sample site and update site, the
// station with a blank cartridge, the defaults (with the server's version
// document), the victim's home with a private file, and the data folders of
// the set-up.
class Machine {
public:
    explicit Machine(Layout layout)
        : layout(layout), server(std::string(QV_BIN_DIR) + "/qvserver", m_serverFolder.Path()) {}

    void Prepare() {
        ASSERT_TRUE(server.Started()) << server.StartError();
        server.CopyIntoRoot(qvserver::testing::BuiltSitesFolder());
        ASSERT_TRUE(server.PublishSampleUpdateHere());
        ASSERT_EQ(chmod(m_base.Path().c_str(), 0755), 0);
        fs::copy(fs::path(QV_SOURCE_DIR) / "data", Defaults(), fs::copy_options::recursive);
        ASSERT_TRUE(qvtest::replaceSetting(Defaults() + "/control/base.config.xml", "versioning-url",
                                           server.Url("/update/version.xml")));
        fs::copy_file(server.Root() / "sample/write/content.zpk", m_base.File("expected.zpk"));
        server.WriteContentScript(WriteScript(), 'S', "/sample/write/session.xml");
        server.WriteContentScript(ReadScript(), 'R', "/sample/read/session.xml");
        const std::string opener = m_base.Write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
        for (const char* folder : {"home", "run", "tmp"})
            makeFolder(m_base.File(folder), kVictim, kVictim, 0700);
        m_base.Write("home/secret.txt", kSecret);
        own(Secret(), kVictim, 0600);
        station.UseSample("am29f040");
        std::string error;
        ASSERT_TRUE(station.Start(error)) << error;
        ASSERT_EQ(chmod(station.Folder().Path().c_str(), 0711), 0);
        ASSERT_EQ(chmod(station.Socket().c_str(), 0666), 0);
        if (layout != Layout::PerUser)
            MakeSharedFolder();
    }

    std::string Defaults() const { return m_base.File("defaults"); }
    std::string Common() const { return m_base.File("common"); }
    std::string Shared() const { return Common() + "/Tollwick/Quorva"; }
    std::string Secret() const { return m_base.File("home/secret.txt"); }
    std::string WriteScript() const { return m_base.File("write.tws"); }
    std::string ReadScript() const { return m_base.File("read.tws"); }
    std::string Expected() const { return m_base.File("expected.zpk"); }
    std::string Home() const { return m_base.File("home"); }
    std::string Base() const { return m_base.Path(); }

    // Where the victim's program keeps each kind of file.
    std::string SettingsFolder() const {
        return layout == Layout::SharedOfTheVictim ? Shared() : Home() + "/.config/Tollwick/Quorva";
    }
    std::string CacheFolder() const {
        return (layout == Layout::SharedOfTheVictim ? Shared() : Home() + "/.cache/Tollwick/Quorva") + "/cache";
    }
    std::string StateFolder() const {
        return layout == Layout::SharedOfTheVictim ? Shared() : Home() + "/.local/state/Tollwick/Quorva";
    }
    std::string Log() const { return qvtest::readWholeFile(StateFolder() + "/QV2002.twx"); }

    // The folders the attacker races in: the shared folder's, where there is
    // one; the victim's own otherwise (which the attacker may not even see).
    std::vector<std::string> RaceFolders() const {
        if (layout == Layout::PerUser)
            return {SettingsFolder() + "/control", CacheFolder(), SettingsFolder() + "/pages", StateFolder()};
        return {Shared(), Shared() + "/control", Shared() + "/cache", Shared() + "/pages"};
    }

    // The version check is due at every run: the settings and the files an
    // update wrote go, as if the program ran for the first time.
    void ForgetTheVictimsSettings() const {
        for (const char* folder : {"/control", "/pages"}) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(SettingsFolder() + folder, ignored))
                fs::remove_all(entry.path(), ignored);
        }
    }

    // A FIFO of the victim's in its own folders, made as the program makes
    // them (each level the victim's, 0700).
    void PlantVictimsFifo(const std::string& path) const {
        const fs::path relative = fs::relative(fs::path(path).parent_path(), Home());
        fs::path folder = Home();
        for (const fs::path& part : relative) {
            folder /= part;
            makeFolder(folder.string(), kVictim, kVictim, 0700);
        }
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        own(path, kVictim, 0600);
    }

    // QV2002 as the victim; its exit code (-1 when it did not end in time).
    int Run(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(QString::fromStdString(m_base.Path()));
        startAs(process, kVictim, QStringLiteral(QV_BIN_DIR "/QV2002"), arguments);
        if (!process.waitForStarted())
            return -1;
        if (!process.waitForFinished(kRunTimeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int Session() const { return Run({QStringLiteral("/quiet"), QString::fromStdString(WriteScript())}); }
    int Verify() const {
        return Run({QStringLiteral("/quiet"), QStringLiteral("/verify"), QString::fromStdString(Expected())});
    }

    const Layout layout;
    qvtest::TemporaryFolder m_serverFolder;
    qvserver::testing::QvServerProcess server;
    qvstation::EmulatedStation station;

private:
    // As an administrator makes it; given to the victim in the last set-up,
    // with a cache folder like the others (root's, the group's, sticky).
    void MakeSharedFolder() const {
        QProcess setupProgram;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QV_COMMON_APPDATA"), QString::fromStdString(Common()));
        setupProgram.setProcessEnvironment(environment);
        setupProgram.start(QStringLiteral(QV_BIN_DIR "/quorva-setup"), {QStringLiteral("--shared")});
        ASSERT_TRUE(setupProgram.waitForFinished(kRunTimeoutMs));
        ASSERT_EQ(setupProgram.exitCode(), 0) << setupProgram.readAllStandardError().toStdString();
        makeFolder(Shared() + "/cache", 0, usersGroup(), 03775);
        if (layout == Layout::SharedOfTheVictim)
            makeFolder(Shared(), kVictim, usersGroup(), 03775);
        if (layout == Layout::OpenShared) {
            for (const char* folder : {"", "/control", "/cache", "/pages"})
                ASSERT_EQ(chmod((Shared() + folder).c_str(), 02775), 0);
        }
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment;
        const auto set = [&environment](const char* name, const std::string& value) {
            environment.insert(QString::fromLatin1(name), QString::fromStdString(value));
        };
        set("PATH", m_base.File("bin") + ":/usr/bin:/bin");
        set("HOME", Home());
        set("LANG", "C.UTF-8");
        set("QT_QPA_PLATFORM", "offscreen");
        set("XDG_RUNTIME_DIR", m_base.File("run"));
        set("TMPDIR", m_base.File("tmp"));
        set("QV_DEFAULT_DATA", Defaults());
        set("QV_COMMON_APPDATA", Common());
        set("QV_TRUSTED_KEYS", QV_BIN_DIR "/trusted-keys");
        set("QV_USB_STATION", station.Socket());
        set("QV_SERIAL_PORTS", "");
        return environment;
    }

    qvtest::TemporaryFolder m_base;
};

// qvtest_attacker as the attacker: the step's exit code, its output in out.
int attack(const QStringList& arguments, std::string* out = nullptr) {
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment());
    startAs(process, kAttacker, QStringLiteral(QV_ATTACKER), arguments);
    if (!process.waitForFinished(kRunTimeoutMs))
        return -1;
    if (out)
        *out = process.readAll().toStdString();
    return process.exitCode();
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "taking other users' identities needs root";
    }

    // Each set-up on a machine of its own.
    void ForEachSetup(const std::function<void(Machine&)>& attack) {
        for (Layout layout : {Layout::PerUser, Layout::Shared, Layout::SharedOfTheVictim, Layout::OpenShared}) {
            SCOPED_TRACE(nameOf(layout));
            Machine machine(layout);
            machine.Prepare();
            if (HasFatalFailure())
                return;
            attack(machine);
        }
    }
};

// Another account swaps every new file in the folders it can see for a link
// to the victim's private file, through 20 sessions with the version check
// (and the web update it brings) due each time: nothing is written through a
// link, the private file keeps its bytes and permissions, and every session
// still writes the cartridge.
TEST_F(AccountsTest, TheRacerWritesNothingThroughItsLinks) {
    ForEachSetup([](Machine& machine) {
        const FileState secret = stateOf(machine.Secret());
        QProcess racer;
        racer.setProcessEnvironment(QProcessEnvironment());
        QStringList arguments = {QStringLiteral("race"), text(machine.Secret())};
        for (const std::string& folder : machine.RaceFolders())
            arguments << text(folder);
        startAs(racer, kAttacker, QStringLiteral(QV_ATTACKER), arguments);
        ASSERT_TRUE(racer.waitForStarted());
        std::string said;
        while (said.find("ready") == std::string::npos && racer.waitForReadyRead(kRunTimeoutMs))
            said += racer.readAll().toStdString();
        for (int session = 0; session < 20; ++session) {
            SCOPED_TRACE("session " + std::to_string(session));
            machine.ForgetTheVictimsSettings();
            ASSERT_EQ(machine.Session(), 110) << machine.Log();
        }
        racer.closeWriteChannel();
        ASSERT_TRUE(racer.waitForFinished(kRunTimeoutMs));
        said += racer.readAll().toStdString();
        SCOPED_TRACE(said);
        EXPECT_EQ(stateOf(machine.Secret()), secret);
        EXPECT_NE(machine.Log().find("Web update - "), std::string::npos) << "the update ran: " << machine.Log();
        EXPECT_EQ(machine.Verify(), 110);
    });
}

// Settings another account plants where it can (a shared folder of its own
// making, or the shared folder's settings file) move none of the victim's
// requests: no proxy, version document, upload destination or cache folder
// of its choosing is used, and it hears nothing.
TEST_F(AccountsTest, PlantedSettingsMoveNoRequest) {
    ForEachSetup([](Machine& machine) {
        qvtest::TemporaryFolder attackerFolder;
        qvserver::testing::QvServerProcess attacker(std::string(QV_BIN_DIR) + "/qvserver", attackerFolder.Path());
        ASSERT_TRUE(attacker.Started()) << attacker.StartError();
        const std::string origin = attacker.Url("");
        const std::string planted =
            "<configuration><nvPair><http-proxy>127.0.0.1:" + std::to_string(attacker.Port()) +
            "</http-proxy></nvPair><nvPair><versioning-url>" + attacker.Url("/update/version.xml") +
            "</versioning-url></nvPair><nvPair><upload-allowed-origins>" + origin.substr(0, origin.size() - 1) +
            "</upload-allowed-origins></nvPair><nvPair><cache-location>../../../../../tmp/planted-cache</"
            "cache-location>"
            "</nvPair></configuration>";
        std::string where = machine.Shared() + "/control/base.config.xml.updates.xml";
        if (machine.layout == Layout::PerUser) {
            // A common folder anyone may add to (as /tmp is): the attacker
            // makes the shared data folder there itself.
            makeFolder(machine.Common(), 0, 0, 01777);
            for (const std::string folder : {"/Tollwick", "/Tollwick/Quorva", "/Tollwick/Quorva/control"}) {
                ASSERT_EQ(mkdir((machine.Common() + folder).c_str(), 0755), 0);
                own(machine.Common() + folder, kAttacker, 0755);
            }
        }
        ASSERT_EQ(attack({QStringLiteral("write"), text(where), text(planted)}), 0);

        EXPECT_EQ(machine.Session(), 110) << machine.Log();
        const std::string log = machine.Log();
        if (machine.layout == Layout::PerUser || machine.layout == Layout::OpenShared)
            EXPECT_NE(log.find("is not used"), std::string::npos) << log;
        else
            EXPECT_NE(log.find("Setting [http-proxy] in '" + where + "' ignored"), std::string::npos) << log;
        // The announcement is answered with an upload address of the attacker's.
        machine.server.SetRules("/sample/read/session.xml keyword= success=" + attacker.Url("/upload") + "\n");
        EXPECT_EQ(machine.Run({QStringLiteral("/quiet"), text(machine.ReadScript())}), 185) << machine.Log();
        // The sample update's settings name another server: the defaults' again.
        machine.ForgetTheVictimsSettings();
        EXPECT_EQ(machine.Run({QStringLiteral("/quiet"), QStringLiteral("/update")}), 110) << machine.Log();

        EXPECT_TRUE(attacker.Requests().empty()) << "the attacker heard from the victim";
        EXPECT_FALSE(machine.server.Journal().To("GET", "/update/version.xml").empty());
        EXPECT_FALSE(fs::exists("/tmp/planted-cache"));
    });
}

// A FIFO where a data file belongs never holds the program: planted by the
// attacker in the shared folder (passed over) or standing in the victim's
// own folders (refused at once with a line in the log), the web update and a
// session end as usual.
TEST_F(AccountsTest, AFifoInADataPlaceIsRefusedAtOnce) {
    ForEachSetup([](Machine& machine) {
        const std::vector<std::string> places = {"control/base.config.xml.updates.xml", "control/errors.xml",
                                                 "pages/news.htm"};
        if (machine.layout != Layout::PerUser) {
            for (const std::string& place : places)
                ASSERT_EQ(attack({QStringLiteral("fifo"), text(machine.Shared() + "/" + place)}), 0) << place;
        }
        if (machine.layout != Layout::SharedOfTheVictim) {
            for (const std::string& place : places)
                machine.PlantVictimsFifo(machine.SettingsFolder() + "/" + place);
            machine.PlantVictimsFifo(machine.CacheFolder() + "/index.xml");
        }
        // A FIFO that the attacker left at a name of the victim's own in the
        // sticky folder cannot be replaced: the update says it could not
        // write its file (234), at once.
        const int update = machine.Run({QStringLiteral("/quiet"), QStringLiteral("/update")});
        EXPECT_EQ(update, machine.layout == Layout::SharedOfTheVictim ? 234 : 110) << machine.Log();
        EXPECT_NE(machine.Log().find("refused: it is a FIFO, not a regular file"), std::string::npos) << machine.Log();
        EXPECT_EQ(machine.Session(), 110) << machine.Log();
    });
}

// Another account rewrites 4 KiB of the cached image, keeping its size: it
// may not, and when a writer gets through all the same (root here), the
// next session, answered 304, finds the copy is not what was stored and
// fetches the image again: the cartridge holds the server's image.
TEST_F(AccountsTest, APoisonedCacheNeverPassesForTheServersImage) {
    ForEachSetup([](Machine& machine) {
        ASSERT_EQ(machine.Session(), 110) << machine.Log();
        std::string body;
        uintmax_t largest = 0;
        for (const auto& entry : fs::directory_iterator(machine.CacheFolder())) {
            if (entry.is_regular_file() && entry.file_size() > largest) {
                largest = entry.file_size();
                body = entry.path().string();
            }
        }
        ASSERT_EQ(largest, fs::file_size(machine.Expected())) << "the image is cached";
        EXPECT_NE(attack({QStringLiteral("overwrite"), text(body), QStringLiteral("4096"), QStringLiteral("4096")}), 0)
            << "another account changed the victim's cache";

        const std::string poisoned = std::string(4096, 'X');
        {
            const int fd = open(body.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, poisoned.data(), poisoned.size(), 4096), static_cast<ssize_t>(poisoned.size()));
            close(fd);
        }
        const size_t before = machine.server.Journal().To("GET", "/sample/write/content.zpk").size();
        EXPECT_EQ(machine.Session(), 110) << machine.Log();
        const auto fetches = machine.server.Journal().To("GET", "/sample/write/content.zpk");
        ASSERT_EQ(fetches.size(), before + 2) << "asked, answered 304, asked again in full";
        EXPECT_FALSE(fetches.back().Header("If-None-Match").has_value());
        EXPECT_NE(machine.Log().find("is not what was stored: fetched again"), std::string::npos) << machine.Log();
        EXPECT_EQ(machine.Verify(), 110) << "the cartridge holds the server's image";
    });
}

} // namespace
