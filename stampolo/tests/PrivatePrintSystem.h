#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A print system of the test's own: Debian's CUPS scheduler with one virtual
// printer, the cups-pdf printer, which turns every job into a PDF file in a
// folder of the test. Everything it keeps lives in a temporary folder: its
// configuration, spool, state, logs and the PDF files, and it listens only
// on a Unix socket there (CUPS_SERVER names it). The machine's print system,
// if any, is neither used nor touched.
//
// The cups-pdf back end reads its settings from /etc/cups and runs only for a
// scheduler started by root; so the scheduler runs as root in a mount
// namespace of its own, where the test's configuration folder is mounted over
// /etc/cups. Where that cannot be done (not root, no namespaces, CUPS or
// cups-pdf missing), Start says why.
class PrivatePrintSystem {
public:
    static constexpr const char* kPrinter = "QuorvaTestPDF";

    PrivatePrintSystem() = default;
    // Stops the scheduler and removes the folder.
    ~PrivatePrintSystem();
    PrivatePrintSystem(const PrivatePrintSystem&) = delete;
    PrivatePrintSystem& operator=(const PrivatePrintSystem&) = delete;

    // Starts the scheduler, waits (bounded) until it answers and adds the
    // printer kPrinter as its default. Empty when it runs, else why not.
    QString Start();

    // The scheduler's socket, for CUPS_SERVER.
    QString Socket() const { return folder_.filePath(QStringLiteral("cups.sock")); }
    // Where the printer puts the PDF files.
    QString OutputFolder() const { return folder_.filePath(QStringLiteral("out")); }

    // Waits (bounded) until `jobs` jobs have ended and returns the PDF file
    // of the last one; empty, with a failure that quotes the scheduler's log,
    // when no PDF came.
    QString WaitForPdf(int jobs);

private:
    bool WriteConfiguration(QString& error);
    bool Answers();
    // Runs a CUPS command against the scheduler; its standard output, or
    // empty with `ok` false when it failed.
    QString Command(const QString& program, const QStringList& arguments, bool* ok = nullptr);
    QString LogTail() const;

    QTemporaryDir folder_;
    QProcess scheduler_;
};
