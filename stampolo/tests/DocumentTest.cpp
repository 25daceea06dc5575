/*
 * Opens, reopens, copies and assembles picture documents built from fixture PNG and JPEG files in
 * a temporary folder. CStampoloDoc's status codes, its open error text, its page count and its
 * per-page decoded pictures are checked against known document bytes. The document is opened with
 * a row order that applies to PNG pages only: JPEG pages are expected top-down either way.
 * DocumentAssembler output is compared byte for byte with BuildPictureDocument, then read back,
 * including assemblies that skipped or stopped on a file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "CStampoloDoc.h"
#include "DocumentAssembler.h"
#include "PictureDocumentHeader.h"
#include "PictureFixtures.h"
#include "StampoloMessages.h"
#include "StampoloStatus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr Rgb kRed{250, 0, 0};
constexpr Rgb kBlue{0, 0, 250};

class DocumentTest : public testing::Test {
protected:
    QString Path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    QString Write(const char* name, const Bytes& bytes) const {
        WriteBytes(Path(name).toStdString(), bytes);
        return Path(name);
    }
    QTemporaryDir folder_;
    // The fixtures are 40 × 30 PNG and 48 × 32 JPEG pictures, so the width of each decoded page
    // shows which file it came from.
    const Bytes png_ = EncodePng(MakeFlat(40, 30, kRed), PngKind::Rgb);
    const Bytes jpeg_ = EncodeJpeg(MakeFlat(48, 32, kBlue));
};

TEST_F(DocumentTest, OpensPagesAndDecodesEachPicture) {
    const QString path = Write("two.spf", BuildPictureDocument({png_, jpeg_}));
    const QDateTime written = QFileInfo(path).lastModified();
    CStampoloDoc document;
    QSignalSpy pages(&document, &CStampoloDoc::pageChanged);
    ASSERT_EQ(document.OnOpenDocument(path, RowOrder::BottomUp), kStatusSuccess);
    EXPECT_EQ(document.PageCount(), 2);
    EXPECT_EQ(document.CurrentPage(), 0);
    const DibSection* first = document.Picture(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 40);
    // The PNG follows the requested bottom-up order, while the JPEG below stays top-down.
    EXPECT_EQ(first->Order(), RowOrder::BottomUp);
    const DibSection* second = document.Picture(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Width(), 48);
    EXPECT_EQ(second->Order(), RowOrder::TopDown);
    EXPECT_EQ(document.Picture(2), nullptr);
    document.SetCurrentPage(1);
    // Page 5 does not exist; the call is refused and the current page stays 1.
    document.SetCurrentPage(5);
    EXPECT_EQ(document.CurrentPage(), 1);
    EXPECT_EQ(pages.count(), 2);
    // Viewing never changes the file.
    document.OnCloseDocument();
    EXPECT_EQ(ReadBytes(path.toStdString()), BuildPictureDocument({png_, jpeg_}));
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

// Files that open but are no documents are invalid (message 137); files
// that cannot be opened keep the system's reason.
TEST_F(DocumentTest, RefusedFilesLeaveTheDocumentClosed) {
    Bytes longHeader = BuildPictureDocument({png_});
    longHeader[4] = 19;
    struct Case {
        const char* name;
        QString path;
        int status;
        QString openError;
    };
    const std::vector<Case> cases = {
        {"header length 19", Write("long.spf", longHeader), kStatusNotValidDocument, {}},
        {"empty file", Write("empty.spf", Bytes{}), kStatusNotValidDocument, {}},
        {"a picture, not a document", Write("picture.spf", png_), kStatusNotValidDocument, {}},
        {"missing file", Path("missing.spf"), kStatusCannotOpenFile, QStringLiteral("No such file or directory")},
        {"a folder", folder_.path(), kStatusCannotOpenFile, QStringLiteral("Is a directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStampoloDoc document;
        // A good document is opened first in each case, so every failed open must also close what
        // was open before.
        ASSERT_EQ(document.OnOpenDocument(Write("good.spf", BuildPictureDocument({png_})), RowOrder::TopDown),
                  kStatusSuccess);
        EXPECT_EQ(document.OnOpenDocument(c.path, RowOrder::TopDown), c.status);
        EXPECT_EQ(document.OpenError(), c.openError);
        EXPECT_FALSE(document.IsOpen());
        EXPECT_EQ(document.PageCount(), 0);
        EXPECT_EQ(document.Picture(0), nullptr);
    }
    // File names containing %s or %1 are placed into the message as plain text, not read as format
    // markers.
    EXPECT_EQ(StampoloMessages::OpenFailed(QStringLiteral("100%s.spf"), {}),
              QStringLiteral("100%s.spf is not a valid Stampolo file."));
    EXPECT_EQ(StampoloMessages::OpenFailed(QStringLiteral("100%1.spf"), QStringLiteral("Permission denied")),
              QStringLiteral("100%1.spf could not be opened (Permission denied)."));
}

TEST_F(DocumentTest, DocumentWithoutPicturesOpensWithNoPages) {
    CStampoloDoc document;
    ASSERT_EQ(document.OnOpenDocument(Write("none.spf", BuildPictureDocument({})), RowOrder::TopDown), kStatusSuccess);
    EXPECT_TRUE(document.IsOpen());
    EXPECT_EQ(document.PageCount(), 0);
    EXPECT_EQ(document.Picture(0), nullptr);
}

TEST_F(DocumentTest, CorruptPictureShowsNothingOnItsPageOnly) {
    Bytes broken = png_;
    // Cutting the PNG in half leaves an undecodable page 0, while the document and its JPEG page
    // still open.
    broken.resize(broken.size() / 2);
    CStampoloDoc document;
    ASSERT_EQ(document.OnOpenDocument(Write("broken.spf", BuildPictureDocument({broken, jpeg_})), RowOrder::TopDown),
              kStatusSuccess);
    EXPECT_EQ(document.Picture(0), nullptr);
    EXPECT_NE(document.Picture(1), nullptr);
    // Asked a second time, page 0 still gives null after page 1 has been decoded.
    EXPECT_EQ(document.Picture(0), nullptr);
}

TEST_F(DocumentTest, ReopenKeepsThePageAndTakesTheNewRowOrder) {
    CStampoloDoc document;
    ASSERT_EQ(document.OnOpenDocument(Write("three.spf", BuildPictureDocument({jpeg_, png_, png_})), RowOrder::TopDown),
              kStatusSuccess);
    document.SetCurrentPage(2);
    ASSERT_EQ(document.Picture(2)->Order(), RowOrder::TopDown);
    // Reopen decodes again with the new row order and keeps page 2 current.
    ASSERT_EQ(document.Reopen(RowOrder::BottomUp), kStatusSuccess);
    EXPECT_EQ(document.CurrentPage(), 2);
    EXPECT_EQ(document.Picture(2)->Order(), RowOrder::BottomUp);
}

TEST_F(DocumentTest, SaveAsCopiesTheFileUnchanged) {
    const Bytes bytes = BuildPictureDocument({png_, jpeg_});
    CStampoloDoc document;
    ASSERT_EQ(document.OnOpenDocument(Write("original.spf", bytes), RowOrder::TopDown), kStatusSuccess);
    ASSERT_EQ(document.SaveCopyAs(Path("copy.spf")), kStatusSuccess);
    EXPECT_EQ(ReadBytes(Path("copy.spf").toStdString()), bytes);
    // A missing target folder gives kStatusCannotWriteFile, not an exception.
    EXPECT_EQ(document.SaveCopyAs(Path("no-such-folder/copy.spf")), kStatusCannotWriteFile);
}

TEST_F(DocumentTest, AssembledDocumentReadsBack) {
    const QString output = Path("assembled.spf");
    ASSERT_EQ(DocumentAssembler::Assemble({Write("a.png", png_), Write("b.jpg", jpeg_)}, output), kStatusSuccess);
    EXPECT_EQ(ReadBytes(output.toStdString()), BuildPictureDocument({png_, jpeg_}));
    CStampoloDoc document;
    ASSERT_EQ(document.OnOpenDocument(output, RowOrder::TopDown), kStatusSuccess);
    EXPECT_EQ(document.PageCount(), 2);
    EXPECT_NE(document.Picture(0), nullptr);
    EXPECT_NE(document.Picture(1), nullptr);
}

// An empty file is skipped (its entry stays 0); a missing one stops the
// assembly with "Not all files added". Both documents open safely.
TEST_F(DocumentTest, InterruptedAssemblyStillOpens) {
    const QString skipped = Path("skipped.spf");
    // The empty PNG is skipped but still takes a page, so "skipped" has 3 pages with page 1 empty.
    ASSERT_EQ(DocumentAssembler::Assemble({Write("a.png", png_), Write("empty.png", Bytes{}), Write("b.jpg", jpeg_)},
                                          skipped),
              kStatusSuccess);
    const QString stopped = Path("stopped.spf");
    // The missing gone.png stops the assembly with kStatusNotAllFilesAdded. The document keeps 3
    // entries, and both the missing page and the JPEG after it have no picture.
    ASSERT_EQ(DocumentAssembler::Assemble({Write("a.png", png_), Path("gone.png"), Write("b.jpg", jpeg_)}, stopped),
              kStatusNotAllFilesAdded);
    struct Case {
        QString path;
        bool pages[3];
    };
    for (const Case& c : {Case{skipped, {true, false, true}}, Case{stopped, {true, false, false}}}) {
        SCOPED_TRACE(c.path.toStdString());
        CStampoloDoc document;
        ASSERT_EQ(document.OnOpenDocument(c.path, RowOrder::TopDown), kStatusSuccess);
        ASSERT_EQ(document.PageCount(), 3);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(document.Picture(page) != nullptr, c.pages[page]) << "page " << page;
    }
    // a.png exists from earlier in this test, so only the missing output folder can cause the
    // failure.
    EXPECT_EQ(DocumentAssembler::Assemble({Path("a.png")}, Path("no-such-folder/out.spf")), kStatusCannotWriteFile);
}

} // namespace
