#include "PdfOutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPrinter>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool WritesPdfFile(QPrinter& printer) {
    // A print preview paints through its own engine and writes no file.
    const QPaintEngine* engine = printer.paintEngine();
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() && engine != nullptr &&
           engine->type() == QPaintEngine::Pdf;
}

// Makes a new, empty file beside target, with the permissions a new file of
// the user gets, and returns its name; empty (with error) when the folder
// cannot take one.
QString CreateBeside(const QString& target, QString& error) {
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            info.dir().filePath(QStringLiteral(".%1.%2.part")
                                    .arg(info.fileName())
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const int file = open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            close(file);
            return name;
        }
        if (errno != EEXIST) {
            error = SystemError(errno);
            return {};
        }
    }
    error = SystemError(EEXIST);
    return {};
}

// Checks that path holds what a PDF writer wrote and has it on the disk
// before it replaces the target; returns the reason it does not, or empty.
QString FinishedPdfError(const QString& path) {
    const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return SystemError(errno);
    char header[5] = {};
    const bool isPdf = read(file, header, sizeof header) == sizeof header && std::memcmp(header, "%PDF-", 5) == 0;
    const int syncError = fsync(file) == 0 ? 0 : errno;
    close(file);
    if (!isPdf)
        return QStringLiteral("the printer wrote no PDF");
    return syncError == 0 ? QString() : SystemError(syncError);
}

} // namespace

PdfOutputFile::PdfOutputFile(QPrinter& printer) : printer_(printer) {
    if (!WritesPdfFile(printer))
        return;
    target_ = printer.outputFileName();
    temporary_ = CreateBeside(target_, error_);
    if (IsActive())
        printer.setOutputFileName(temporary_);
}

PdfOutputFile::~PdfOutputFile() {
    if (!IsActive())
        return;
    if (!committed_)
        unlink(QFile::encodeName(temporary_).constData());
    printer_.setOutputFileName(target_);
}

bool PdfOutputFile::Commit() {
    if (!IsActive())
        return true;
    error_ = FinishedPdfError(temporary_);
    if (!error_.isEmpty())
        return false;
    // rename replaces the target in one step: readers see the old file or
    // the new one, and a symbolic link in the target's place is replaced
    // rather than written through.
    if (rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = SystemError(errno);
        return false;
    }
    committed_ = true;
    return true;
}
