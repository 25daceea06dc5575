// The server message parser: what it takes from a message, what it passes
// over, and the messages it refuses.
#include "engine/web/ServerMessage.h"
#include "engine/web/ServerMessageParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Relative addresses in a message are resolved against this base. "content.zpk" gains the
// /sample/write/ folder, a path beginning with "/" keeps only the origin, and an absolute https
// address stays as it is.
const std::string kBase = "http://127.0.0.1:8602/sample/write/session.xml";

// The body is wrapped in a qv:message root whose qv prefix is bound to ServerMessage::kNamespace,
// so only elements and attributes in that namespace count.
std::string message(const std::string& body) {
    return std::string("<?xml version='1.0'?>\n<qv:message xmlns:qv='") + ServerMessage::kNamespace + "'>" + body +
           "</qv:message>";
}

// The parser fills result and returns 110 for an accepted message and 137 for a refused one.
int parse(const std::string& document, ServerMessage& result) {
    ServerMessageParser parser(result, kBase);
    return parser.parse(document.data(), document.size());
}

TEST(ServerMessageParserTest, TakesTheNamespacedUrlsSizesAndKeyword) {
    ServerMessage m;
    // An entry set before parsing must be gone afterwards, so parsing starts from an empty
    // message.
    m.setUrl("stale", "http://old/");
    ASSERT_EQ(parse(message("<qv:msg>upload_previous_warning</qv:msg>"
                            "<qv:url qv:type='zpk' qv:cartsize='262144'>\n  content.zpk  \n</qv:url>"
                            "<qv:url qv:type='success'>/sample/write/done.htm</qv:url>"
                            "<qv:url qv:type='error'>https://elsewhere.example/e.htm</qv:url>"),
                    m),
              110);
    EXPECT_EQ(m.msg(), "upload_previous_warning");
    // The whitespace and newlines around the element's text are dropped before the address is
    // resolved.
    EXPECT_EQ(m.url("zpk"), "http://127.0.0.1:8602/sample/write/content.zpk");
    EXPECT_EQ(m.size("zpk"), 262144);
    EXPECT_EQ(m.url("success"), "http://127.0.0.1:8602/sample/write/done.htm");
    EXPECT_EQ(m.url("error"), "https://elsewhere.example/e.htm");
    EXPECT_EQ(m.url("stale"), "") << "a new message starts empty";
    EXPECT_EQ(m.url("log"), "");
    // A url without a cartsize attribute reports kNoSize rather than 0.
    EXPECT_EQ(m.size("success"), ServerMessage::kNoSize);
}

TEST(ServerMessageParserTest, PassesOverWhatIsNotTheMessagesOwn) {
    ServerMessage m;
    // These are an unprefixed type attribute, a url with no type, a blank address, a url in
    // another namespace, and mixed content. A msg nested inside a foreign qv element is still
    // taken.
    ASSERT_EQ(parse(message("<qv:url type='zpk'>plain-attribute.zpk</qv:url>"
                            "<qv:url>no-type.zpk</qv:url>"
                            "<qv:url qv:type='log'>  </qv:url>"
                            "<url xmlns='urn:other' type='success'>other.htm</url>"
                            "<qv:url qv:type='success'>first<qv:b>inner</qv:b>last</qv:url>"
                            "<qv:other><qv:msg>inner keyword</qv:msg></qv:other>"),
                    m),
              110);
    EXPECT_EQ(m.url("zpk"), "") << "attributes count in the message namespace only";
    EXPECT_EQ(m.url("log"), "") << "an empty address is none";
    EXPECT_EQ(m.url("success"), "http://127.0.0.1:8602/sample/write/last") << "only the text after the last tag";
    EXPECT_EQ(m.msg(), "inner keyword");
}

TEST(ServerMessageParserTest, CartSizeIsAPlainDecimalUpTo2To31Minus1) {
    // Only plain decimal digits are accepted, leading zeros included, up to 2147483647. Signs,
    // spaces, hex, exponents, the empty string and overflow all give -1.
    const std::pair<const char*, int32_t> cases[] = {{"262144", 262144},
                                                     {"0", 0},
                                                     {"00012", 12},
                                                     {"2147483647", 2147483647},
                                                     {"2147483648", -1},
                                                     {"99999999999", -1},
                                                     {"-5", -1},
                                                     {"+5", -1},
                                                     {" 5", -1},
                                                     {"5 ", -1},
                                                     {"0x10", -1},
                                                     {"5e3", -1},
                                                     {"", -1}};
    for (const auto& [text, size] : cases)
        EXPECT_EQ(ServerMessageParser::cartSize(text), size) << "'" << text << "'";
}

TEST(ServerMessageParserTest, RefusesBrokenOversizedAndEntityMessages) {
    const std::string zpk = "<qv:url qv:type='zpk'>content.zpk</qv:url>";
    // In turn these are an unclosed element, an empty document, non-XML text, a DTD entity, a text
    // one byte over kMaximumTextBytes, and a whole document longer than kMaximumBytes.
    const std::string cases[] = {
        message(zpk + "<qv:msg>unclosed"),
        "",
        "not xml at all",
        "<!DOCTYPE m [<!ENTITY e 'x'>]>" + message("<qv:msg>&e;</qv:msg>"),
        message(zpk + "<qv:msg>" + std::string(ServerMessageParser::kMaximumTextBytes + 1, 'a') + "</qv:msg>"),
        message(zpk + std::string(ServerMessageParser::kMaximumBytes, ' ')),
    };
    for (const std::string& document : cases) {
        SCOPED_TRACE(document.substr(0, 60));
        ServerMessage m;
        ServerMessageParser parser(m, kBase);
        EXPECT_EQ(parser.parse(document.data(), document.size()), 137);
        // Once refused, the parser turns down any further input.
        EXPECT_FALSE(parser.write("<more/>", 7, false)) << "a refused message takes nothing more";
        // Several refused documents carry a valid zpk url before the fault, and even that is not
        // kept.
        EXPECT_EQ(m.url("zpk"), "") << "nothing of a refused message is kept";
    }
}

} // namespace
