#pragma once

#include <QString>

class QPrinter;

// Makes a PDF that a printer writes appear complete or not at all. While it
// lives, the printer writes into a new temporary file beside the target (in
// the same folder, so that the rename stays on one file system); Commit puts
// the finished file in place of the target. When printing fails, the
// temporary file is removed and an earlier file of the target's name stays as
// it was.
class PdfOutputFile {
public:
    // Redirects the printer when it writes a PDF file; a printer that prints
    // on paper or into a print preview is left alone.
    explicit PdfOutputFile(QPrinter& printer);
    // Removes the temporary file unless it was committed, and points the
    // printer at the target again for the next print.
    ~PdfOutputFile();
    PdfOutputFile(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(const PdfOutputFile&) = delete;

    // Whether the printer writes into a temporary file.
    bool IsActive() const { return !temporary_.isEmpty(); }
    const QString& Target() const { return target_; }
    // Why the temporary file could not be made or committed; empty when it
    // could.
    const QString& Error() const { return error_; }

    // Replaces the target with the printed file. False (with Error()) when
    // the printer wrote no PDF or the file cannot be put in place.
    bool Commit();

private:
    QPrinter& printer_;
    QString target_;
    QString temporary_;
    QString error_;
    bool committed_ = false;
};
