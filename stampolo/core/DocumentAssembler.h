#pragma once

#include <QStringList>

// Builds a picture document from picture files, one page per file in the
// order given. The header counts every chosen file; the table is filled in
// as each file is appended. A file that cannot be opened stops the assembly
// (the rest keep table entries of zero); a file that cannot be read whole is
// skipped and keeps a zero entry. Either way the document opens and those
// pages show nothing.
class DocumentAssembler {
public:
    // A document holds at most this many pictures (a 16-bit count).
    static constexpr int kMaxPictures = 65535;

    // 110; kStatusNotAllFilesAdded ("Not all files added") when a file could
    // not be opened or there were more files than a document holds;
    // kStatusCannotWriteFile when the output cannot be written.
    static int Assemble(const QStringList& pictureFiles, const QString& outputPath);
};
