#include "CStampoloDoc.h"

#include <QSaveFile>

#include "PictureDecoder.h"
#include "StampoloStatus.h"

CStampoloDoc::CStampoloDoc(QObject* parent) : QObject(parent) {}

CStampoloDoc::~CStampoloDoc() {
    OnCloseDocument();
}

int CStampoloDoc::OnOpenDocument(const QString& path, RowOrder pngRowOrder) {
    OnCloseDocument();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly) || file_.size() <= 0) {
        file_.close();
        emit documentChanged();
        return kStatusNotValidDocument;
    }
    mapping_ = file_.map(0, file_.size());
    const std::span<const std::uint8_t> bytes(mapping_,
                                              mapping_ != nullptr ? static_cast<std::size_t>(file_.size()) : 0);
    if (mapping_ == nullptr || reader_.Open(bytes) != kStatusSuccess) {
        OnCloseDocument();
        return kStatusNotValidDocument;
    }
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
    const QString path = path_;
    const int page = currentPage_;
    const int status = OnOpenDocument(path, pngRowOrder);
    if (status == kStatusSuccess)
        SetCurrentPage(page);
    return status;
}

int CStampoloDoc::SaveCopyAs(const QString& path) const {
    if (!IsOpen())
        return kStatusCannotWriteFile;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return kStatusCannotWriteFile;
    const qint64 size = file_.size();
    if (out.write(reinterpret_cast<const char*>(mapping_), size) != size || !out.commit())
        return kStatusCannotWriteFile;
    return kStatusSuccess;
}

void CStampoloDoc::SetCurrentPage(int page) {
    if (page < 0 || page >= PageCount() || page == currentPage_)
        return;
    currentPage_ = page;
    emit pageChanged(currentPage_);
}

const DibSection* CStampoloDoc::Picture(int index) {
    if (index < 0 || index >= PageCount())
        return nullptr;
    if (index != cachedIndex_) {
        cachedIndex_ = index;
        cachedStatus_ = PictureDecoder::Decode(reader_.Picture(index), pngRowOrder_, cachedPicture_);
    }
    return cachedStatus_ == kStatusSuccess ? &cachedPicture_ : nullptr;
}
