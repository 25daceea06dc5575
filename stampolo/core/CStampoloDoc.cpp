/*
 * Holds one document at a time. OnOpenDocument closes any earlier one, opens the file by
 * descriptor, maps it whole and gives the mapped bytes to PictureDocumentReader. The mapping, the
 * reader and a cache of one decoded picture last until OnCloseDocument, which the destructor also
 * calls. documentChanged and pageChanged tell views when to redraw.
 */
#include "CStampoloDoc.h"

#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PictureDecoder.h"
#include "StampoloStatus.h"

namespace {

// Opens a file for reading; false with the system's reason when it cannot be
// (a folder cannot be read as a file).
bool OpenForReading(QFile& file, const QString& path, QString& error) {
    // Opening with open and fstat gives errno values, which strerror turns into the system's words
    // for OpenError; a folder is refused with EISDIR.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    int failure = descriptor < 0 ? errno : 0;
    if (failure == 0 && fstat(descriptor, &info) != 0)
        failure = errno;
    else if (failure == 0 && S_ISDIR(info.st_mode))
        failure = EISDIR;
    // On success the QFile takes the descriptor over and closes it with itself.
    if (failure == 0 && file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    // The system's reason comes first; QFile's own message is used only when open and fstat
    // succeeded but QFile refused the descriptor.
    error = failure != 0 ? QString::fromLocal8Bit(std::strerror(failure)) : file.errorString();
    if (descriptor >= 0)
        close(descriptor);
    return false;
}

} // namespace

CStampoloDoc::CStampoloDoc(QObject* parent) : QObject(parent) {}

CStampoloDoc::~CStampoloDoc() {
    OnCloseDocument();
}

int CStampoloDoc::OnOpenDocument(const QString& path, RowOrder pngRowOrder) {
    // Any earlier document is closed first, so a failed open leaves no document open rather than
    // the old one.
    OnCloseDocument();
    openError_.clear();
    if (!OpenForReading(file_, path, openError_)) {
        emit documentChanged();
        return kStatusCannotOpenFile;
    }
    // An empty file is refused before mapping; OpenError stays empty, so OpenFailed reports it as
    // not a valid file.
    if (file_.size() <= 0) {
        file_.close();
        emit documentChanged();
        return kStatusNotValidDocument;
    }
    mapping_ = file_.map(0, file_.size());
    // The length is zero when mapping failed, so the span never claims bytes at a null address.
    const std::span<const std::uint8_t> bytes(mapping_,
                                              mapping_ != nullptr ? static_cast<std::size_t>(file_.size()) : 0);
    // OnCloseDocument unmaps, closes and emits documentChanged, so this path needs no emit of its
    // own.
    if (mapping_ == nullptr || reader_.Open(bytes) != kStatusSuccess) {
        OnCloseDocument();
        return kStatusNotValidDocument;
    }
    // Path and row order are stored only after success; currentPage_ was reset to 0 by
    // OnCloseDocument, so a new document starts on its first page.
    path_ = path;
    pngRowOrder_ = pngRowOrder;
    emit documentChanged();
    emit pageChanged(currentPage_);
    return kStatusSuccess;
}

void CStampoloDoc::OnCloseDocument() {
    reader_.Close();
    cachedPicture_.Clear();
    cachedIndex_ = -1;
    currentPage_ = 0;
    path_.clear();
    if (mapping_ != nullptr)
        file_.unmap(mapping_);
    mapping_ = nullptr;
    file_.close();
    emit documentChanged();
}

int CStampoloDoc::Reopen(RowOrder pngRowOrder) {
    // Copies are needed because OnOpenDocument clears path_ and currentPage_ before it uses the
    // path it was given.
    const QString path = path_;
    const int page = currentPage_;
    const int status = OnOpenDocument(path, pngRowOrder);
    // The page comes back only if the reopened document still has it; otherwise SetCurrentPage
    // ignores it and page 0 stays.
    if (status == kStatusSuccess)
        SetCurrentPage(page);
    return status;
}

int CStampoloDoc::SaveCopyAs(const QString& path) const {
    if (!IsOpen())
        return kStatusCannotWriteFile;
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file at
    // `path` as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return kStatusCannotWriteFile;
    const qint64 size = file_.size();
    // The copy is written straight from the mapping, byte for byte as the file was opened.
    if (out.write(reinterpret_cast<const char*>(mapping_), size) != size || !out.commit())
        return kStatusCannotWriteFile;
    return kStatusSuccess;
}

void CStampoloDoc::SetCurrentPage(int page) {
    // Asking for the current page again emits nothing, so pageChanged is sent only on a real move.
    if (page < 0 || page >= PageCount() || page == currentPage_)
        return;
    currentPage_ = page;
    emit pageChanged(currentPage_);
}

const DibSection* CStampoloDoc::Picture(int index) {
    if (index < 0 || index >= PageCount())
        return nullptr;
    // Only one picture is kept: pages 2, 3, 2 decode page 2 twice. The status is cached too, so a
    // page that fails is not decoded again while it stays the cached one.
    if (index != cachedIndex_) {
        cachedIndex_ = index;
        cachedStatus_ = PictureDecoder::Decode(reader_.Picture(index), pngRowOrder_, cachedPicture_);
    }
    // The pointer refers to the single cache, so it changes as soon as another page is decoded.
    return cachedStatus_ == kStatusSuccess ? &cachedPicture_ : nullptr;
}
