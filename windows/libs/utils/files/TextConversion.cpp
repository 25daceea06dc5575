/*
 * Converts between UTF-8 and UTF-16LE with one iconv descriptor per call, gathers the output in a
 * byte string, and copies it into the result type's units at the end.
 */
#include "utils/files/TextConversion.h"

#include <iconv.h>
#include <cerrno>

namespace {

// Converts with iconv; on an invalid or cut-off sequence one input unit is
// skipped and the replacement character written instead.
template <typename Out, typename In>
Out convert(const char* toCode, const char* fromCode, const In* text, size_t length, const char* replacement,
            size_t replacementSize) {
    Out result;
    if (length == 0)
        return result;
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
    size_t inLeft = length * sizeof(In);
    std::string bytes;
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        bytes.append(buffer, static_cast<size_t>(out - buffer));
        // E2BIG only means the 4096-byte buffer filled; it was just emptied into bytes, so the
        // loop goes on.
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one unit of input.
        bytes.append(replacement, replacementSize);
        // One unit is two bytes for UTF-16 input and one byte for UTF-8; the reset call clears any
        // shift state iconv kept from the bad sequence.
        size_t skip = inLeft < sizeof(In) ? inLeft : sizeof(In);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    // A trailing byte that does not fill a whole output unit is dropped.
    result.resize(bytes.size() / sizeof(typename Out::value_type));
    bytes.copy(reinterpret_cast<char*>(result.data()), result.size() * sizeof(typename Out::value_type));
    return result;
}

} // namespace

std::string WideToNarrow(const char16_t* text, size_t length) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    return convert<std::string>("UTF-8", "UTF-16LE", text, length, kReplacement, 3);
}

std::u16string NarrowToWide(const char* text, size_t length) {
    static const char kReplacement[] = "\xFD\xFF";
    return convert<std::u16string>("UTF-16LE", "UTF-8", text, length, kReplacement, 2);
}
