/*
 * Checks how help packages unpack: the shipped package must hold exactly the HTML help source,
 * broken packages must end with their error codes, and the engine must unpack the installed copy.
 * The helper `unpack` returns the document and its file name, then deletes both files the
 * unpacking made. `image` builds packages in memory, where the first record gives the document's
 * extension and the second holds the document.
 */
#include "engine/images/HelpPackage.h"
#include "engine/images/MemoryImageSink.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/operations/CEngine.h"
#include "engine/operations/QVCommandLine.h"

#include "utils/files/FileManager.h"

#include "IgnoringCallback.h"
#include "ImageTestSupport.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kShippedPackage = std::string(QV_SOURCE_DIR) + "/data/control/dh.zpk";
const std::string kHelpSource = std::string(QV_SOURCE_DIR) + "/tools/zpktool/help/quorva-help.html";

// Unpacks and returns the document; removes the files it made.
int unpack(const std::string& package, std::string& document, std::string& fileName) {
    FileLocation out;
    // 110 means success; on any other result `out` is not read and nothing is deleted.
    int result = HelpPackage::unpack(FileManager::makeLocation(package), &out);
    if (result != 110)
        return result;
    fileName = out.FileName();
    document = qvtest::readWholeFile(out.Path());
    FileManager::Delete(out);
    // The temporary name the document's name was made from.
    FileManager::Delete(FileManager::makeLocation(out.Path().substr(0, out.Path().rfind('.'))));
    return result;
}

// Each string becomes one ZPK2 record at address 0, in order, so `image({".html", "<html/>"})` is
// an extension record followed by a document record.
std::string image(const std::vector<std::string>& records) {
    Ref<SharedBytes> bytes = SharedBytes::Create();
    ZPK2Writer writer;
    writer.open(std::make_unique<MemoryImageSink>(bytes));
    for (const std::string& record : records)
        writer.writeRecord(0, reinterpret_cast<const uint8_t*>(record.data()), static_cast<uint32_t>(record.size()));
    writer.close();
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

TEST(HelpPackageTest, ShippedPackageHoldsTheHelpDocument) {
    std::string document, fileName;
    ASSERT_EQ(unpack(kShippedPackage, document, fileName), 110);
    // Only the name's ending is checked, because the rest of the name comes from a temporary name.
    EXPECT_EQ(fileName.substr(fileName.size() - 5), ".html");
    EXPECT_EQ(document, qvtest::readWholeFile(kHelpSource))
        << "data/control/dh.zpk is older than its source: build the help_package target";
}

TEST(HelpPackageTest, BrokenPackagesAreRefused) {
    qvtest::TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"extension record only", image({".html"}), 116},
        {"no records", image({}), 116},
        {"extension leading out of the folder", image({"/../../x", "<html/>"}), 115},
        {"extension with a blank", image({".ht ml", "<html/>"}), 115},
        {"not an image", "<html>help</html>", 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string document, fileName;
        EXPECT_EQ(unpack(folder.Write("dh.zpk", c.bytes), document, fileName), c.result);
    }
    std::string document, fileName;
    // A file that does not exist ends with 138, which is apart from the codes for bad content.
    EXPECT_EQ(unpack(folder.Path() + "/missing.zpk", document, fileName), 138);
    // The length 9 keeps the NUL and "junk" inside the extension record; built from the literal
    // alone, the string would stop at the NUL.
    ASSERT_EQ(unpack(folder.Write("dh.zpk", image({std::string(".txt\0junk", 9), "hello"})), document, fileName), 110);
    EXPECT_EQ(fileName.substr(fileName.size() - 4), ".txt") << "the extension ends at a NUL";
    EXPECT_EQ(document, "hello");
}

TEST(HelpPackageTest, EngineUnpacksTheInstalledPackage) {
    qvtest::TempAppData appData;
    appData.write("control/base.config.xml", "<configuration/>");
    appData.write("control/dh.zpk", qvtest::readWholeFile(kShippedPackage));
    QVCommandLine::Shutdown();
    {
        qvtest::IgnoringCallback program;
        CEngine engine(nullptr, QVCommandLine::get(), program);
        FileLocation out;
        ASSERT_EQ(engine.getDevHelpFile(&out), 110);
        EXPECT_EQ(qvtest::readWholeFile(out.Path()), qvtest::readWholeFile(kHelpSource));
        FileManager::Delete(out);
        // Same cleanup as in `unpack`: both the document and the temporary name its name was made
        // from.
        FileManager::Delete(FileManager::makeLocation(out.Path().substr(0, out.Path().rfind('.'))));
    }
    QVCommandLine::Shutdown();
}

} // namespace
