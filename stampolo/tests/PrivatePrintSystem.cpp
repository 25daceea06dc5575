/*
 * Runs a CUPS scheduler that belongs to the test. It runs under unshare in its own mount
 * namespace, with the test's configuration folder bind-mounted over /etc/cups, so the scheduler
 * and the cups-pdf back end both read the test's settings. Start checks the prerequisites, writes
 * the configuration, polls with lpstat until the scheduler answers, and then adds kPrinter as the
 * default printer. It must succeed before WaitForPdf is used. Every CLI call goes through Command,
 * which points the tool at Socket(), so the host's scheduler is never asked. The scheduler's
 * output and logs land in the folder's log directory, which LogTail quotes in every failure
 * message.
 */
#include "PrivatePrintSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Missing reports these two files as absent before any scheduler is started.
const char kBackend[] = "/usr/lib/cups/backend/cups-pdf";
const char kPrinterDescription[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// The back end reads /etc/cups/cups-pdf-<name>.conf for a device cups-pdf:/<name>.
const char kBackendName[] = "quorva";
// Bounded waits, ticking on the scheduler's own end so that no wait outlives it.
constexpr int kTickMs = 50;
// That is 200 ticks. Each tick also waits for an lpstat run, so the real bound is longer than 10
// s.
constexpr int kStartTicks = 10000 / kTickMs;
// That is 1800 ticks, with the same extra time taken by each lpstat run.
constexpr int kJobTicks = 90000 / kTickMs;

bool WriteText(const QString& path, const QString& text) {
    QFile file(path);
    // Succeeds only when the file opens and every UTF-8 byte of the text is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// Where a program of the print system or util-linux is, also when PATH lacks
// the folders of administrators' programs; empty when it is not installed.
QString ProgramPath(const QString& name) {
    // With folders given, findExecutable searches only those folders and ignores PATH.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// Reports the first missing item in the listed order, or an empty string when everything is
// present. Start turns that name into its message.
QString Missing() {
    for (const char* program : {"cupsd", "lpadmin", "lpstat", "unshare", "mount"})
        if (ProgramPath(QString::fromLatin1(program)).isEmpty())
            return QString::fromLatin1(program);
    for (const char* file : {kBackend, kPrinterDescription, "/etc/cups"})
        if (!QFileInfo::exists(QString::fromLatin1(file)))
            return QString::fromLatin1(file);
    return {};
}

} // namespace

// Skips stopping when the scheduler never started. Otherwise it asks cupsd to stop, then kills it
// if it has not ended after 10 s. The temporary folder goes away only afterwards, when its member
// is destroyed.
PrivatePrintSystem::~PrivatePrintSystem() {
    if (scheduler_.state() == QProcess::NotRunning)
        return;
    scheduler_.terminate();
    if (!scheduler_.waitForFinished(10000)) {
        scheduler_.kill();
        scheduler_.waitForFinished(10000);
    }
}

QString PrivatePrintSystem::Start() {
    if (const QString missing = Missing(); !missing.isEmpty())
        return QStringLiteral(
                   "%1 is missing (Debian packages cups and printer-driver-cups-pdf; tools/install-deps.sh "
                   "installs them)")
            .arg(missing);
    // Checked after the prerequisites, so a machine without CUPS reports the missing package
    // rather than the lack of root.
    if (geteuid() != 0)
        return QStringLiteral(
            "a private CUPS with the cups-pdf printer needs root: cups-pdf runs only for a scheduler "
            "started as root, and its settings can be made private only in a mount namespace");
    QString error;
    if (!folder_.isValid() || !WriteConfiguration(error))
        return QStringLiteral("the print system's folder cannot be made: %1").arg(error);
    const QString configuration = folder_.filePath(QStringLiteral("etc"));
    scheduler_.setProcessChannelMode(QProcess::MergedChannels);
    // cupsd's standard output and standard error both go to log/cupsd.out. LogTail picks that file
    // up with the scheduler's own logs.
    scheduler_.setStandardOutputFile(folder_.filePath(QStringLiteral("log/cupsd.out")));
    // The shell gets sh as $0, the configuration folder as $1, mount as $2 and cupsd as $3.
    // Private propagation keeps the bind mount over /etc/cups out of the host's namespace. exec
    // makes the QProcess cupsd itself, running in the foreground (-f), so terminate() in the
    // destructor reaches it.
    scheduler_.start(ProgramPath(QStringLiteral("unshare")),
                     {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                      QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                      QStringLiteral("\"$2\" --bind \"$1\" /etc/cups && "
                                     "exec \"$3\" -f -c \"$1/cupsd.conf\" -s \"$1/cups-files.conf\""),
                      QStringLiteral("sh"), configuration, ProgramPath(QStringLiteral("mount")),
                      ProgramPath(QStringLiteral("cupsd"))});
    // Between polls, the loop waits on the scheduler. If cupsd exits, for example because the
    // mount failed, Start fails at once with the logs instead of waiting out every tick.
    for (int tick = 0; tick < kStartTicks && !Answers(); ++tick)
        if (scheduler_.waitForFinished(kTickMs) || scheduler_.state() == QProcess::NotRunning)
            return QStringLiteral("cupsd could not start in a private mount namespace: %1").arg(LogTail());
    if (!Answers())
        return QStringLiteral("cupsd did not answer on %1: %2").arg(Socket(), LogTail());
    bool added = false;
    // -E enables the printer and lets it accept jobs. The device URI names kBackendName, so
    // cups-pdf reads cups-pdf-quorva.conf from the mounted configuration.
    Command(QStringLiteral("lpadmin"),
            {QStringLiteral("-p"), QString::fromLatin1(kPrinter), QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("cups-pdf:/%1").arg(QString::fromLatin1(kBackendName)), QStringLiteral("-P"),
             QString::fromLatin1(kPrinterDescription)},
            &added);
    // The default is set only when adding succeeded. `added` then reports the second command, so
    // both must succeed.
    if (added)
        Command(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QString::fromLatin1(kPrinter)}, &added);
    return added ? QString() : QStringLiteral("the cups-pdf printer could not be added: %1").arg(LogTail());
}

bool PrivatePrintSystem::WriteConfiguration(QString& error) {
    // Sets the folder to 0755, so the filters running as lp can reach the spool.
    const QString root = folder_.path();
    // The filters run as the user lp: they must reach the spool and write
    // their temporary files.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    for (const char* name : {"etc", "spool", "tmp", "state", "cache", "log", "out", "cups-pdf"})
        if (!QDir(root).mkpath(QString::fromLatin1(name))) {
            error = QStringLiteral("cannot make %1").arg(QString::fromLatin1(name));
            return false;
        }
    // tmp becomes world-writable with the sticky bit, so filters running as lp can write their
    // temporary files there.
    if (chmod(QFile::encodeName(folder_.filePath(QStringLiteral("tmp"))).constData(), 01777) != 0) {
        error = QStringLiteral("cannot open tmp to the filters");
        return false;
    }
    const QString files = QStringLiteral(
                              "SystemGroup root\n"
                              "ServerRoot %1/etc\n"
                              "RequestRoot %1/spool\n"
                              "TempDir %1/tmp\n"
                              "StateDir %1/state\n"
                              "CacheDir %1/cache\n"
                              "AccessLog %1/log/access_log\n"
                              "ErrorLog %1/log/error_log\n"
                              "PageLog %1/log/page_log\n")
                              .arg(root);
    // Only the socket, no network port; every request of the test allowed.
    const QString scheduler = QStringLiteral(
                                  "Listen %1\n"
                                  "Browsing No\n"
                                  "WebInterface No\n"
                                  "LogLevel info\n"
                                  "DefaultAuthType None\n"
                                  "<Policy default>\n"
                                  "  <Limit All>\n"
                                  "    Order deny,allow\n"
                                  "  </Limit>\n"
                                  "</Policy>\n")
                                  .arg(Socket());
    // Points the back end's PDF output at the out folder, which is the folder OutputFolder returns
    // and WaitForPdf reads.
    const QString backend = QStringLiteral(
                                "Out %1/out\n"
                                "AnonDirName %1/out\n"
                                "Spool %1/cups-pdf\n"
                                "Log %1/log\n"
                                "UserUMask 0022\n")
                                .arg(root);
    const QString etc = folder_.filePath(QStringLiteral("etc/"));
    // Writes the same three names that cupsd's -c/-s arguments and the back end look for under the
    // mounted /etc/cups.
    if (!WriteText(etc + QStringLiteral("cups-files.conf"), files) ||
        !WriteText(etc + QStringLiteral("cupsd.conf"), scheduler) ||
        !WriteText(etc + QStringLiteral("cups-pdf-%1.conf").arg(QString::fromLatin1(kBackendName)), backend)) {
        error = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

bool PrivatePrintSystem::Answers() {
    // lpstat -r ends with 0 either way: its words tell.
    return Command(QStringLiteral("lpstat"), {QStringLiteral("-r")}) == QLatin1String("scheduler is running\n");
}

QString PrivatePrintSystem::Command(const QString& program, const QStringList& arguments, bool* ok) {
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    command.setProcessEnvironment(environment);
    // "-h socket" is placed before the caller's arguments, so every tool talks to this scheduler
    // only.
    command.start(ProgramPath(program), QStringList{QStringLiteral("-h"), Socket()} + arguments);
    const bool ended = command.waitForFinished(30000);
    const bool succeeded = ended && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
    if (ok != nullptr)
        *ok = succeeded;
    // A timeout, crash or non-zero exit gives an empty string and sets `ok` to false.
    return succeeded ? QString::fromLocal8Bit(command.readAllStandardOutput()) : QString();
}

QString PrivatePrintSystem::WaitForPdf(int jobs) {
    for (int tick = 0; tick < kJobTicks; ++tick) {
        bool listed = false;
        const QString ended = Command(
            QStringLiteral("lpstat"),
            {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), QString::fromLatin1(kPrinter)},
            &listed);
        // lpstat prints one line per completed job, so the loop stops once at least `jobs` lines
        // are listed, or when the scheduler has ended.
        if (listed && ended.count(QLatin1Char('\n')) >= jobs)
            break;
        if (scheduler_.waitForFinished(kTickMs) || scheduler_.state() == QProcess::NotRunning)
            break;
    }
    // Runs even when the wait timed out. QDir::Time sorts the newest file first, so the most
    // recently written PDF is returned.
    const QStringList pdfs = QDir(OutputFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
    if (pdfs.isEmpty()) {
        ADD_FAILURE() << "no PDF arrived from job " << jobs << ": " << LogTail().toStdString();
        return {};
    }
    return QDir(OutputFolder()).filePath(pdfs.first());
}

QString PrivatePrintSystem::LogTail() const {
    QString text;
    // Appends the last 3000 bytes of each file in the log folder, headed by the file's name. Files
    // that cannot be read are skipped.
    for (const QFileInfo& log : QDir(folder_.filePath(QStringLiteral("log"))).entryInfoList(QDir::Files)) {
        QFile file(log.filePath());
        if (file.open(QIODevice::ReadOnly))
            text +=
                QStringLiteral("\n--- %1:\n%2").arg(log.fileName(), QString::fromLocal8Bit(file.readAll().right(3000)));
    }
    return text;
}
