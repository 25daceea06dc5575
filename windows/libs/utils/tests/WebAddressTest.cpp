// What counts as a web address, how addresses in server messages are
// resolved, and which addresses share an origin.
#include "utils/http/WebAddress.h"

#include <gtest/gtest.h>

namespace {

// IsWeb requires an http or https scheme, in any case, followed by a host. A missing host, other
// schemes, relative paths, spaces and control characters are all rejected.
TEST(WebAddressTest, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses) {
    for (const char* address : {"http://host", "https://host/a?b=c", "HTTP://Host:8080/", "https://[::1]:443/x"})
        EXPECT_TRUE(WebAddress::IsWeb(address)) << address;
    for (const char* address :
         {"", "http://", "https://", "http:///etc/passwd", "file:///etc/passwd", "javascript:alert(1)", "ftp://host/",
          "/sample/page.htm", "page.htm", "http://host/a b", "http://host/\n", "httpx://host/", "http://:80/"})
        EXPECT_FALSE(WebAddress::IsWeb(address)) << address;
}

// Fields are listed base first, but Resolve takes the reference first.
struct ResolveCase {
    const char* base;
    const char* reference;
    const char* expected;
};

// An absolute http or https reference is kept as written, case included. A leading slash keeps the
// base's scheme, host and port. Any other reference, including other schemes, is appended to the
// base's folder, with leading and trailing whitespace trimmed and the base's query dropped.
TEST(WebAddressTest, ResolvesAgainstTheMessagesAddress) {
    const ResolveCase cases[] = {
        // An absolute web address stands as it is, in any case.
        {"http://a:1/s/m.xml", "http://b/c.zpk", "http://b/c.zpk"},
        {"http://a:1/s/m.xml", "HTTPS://b/c.zpk", "HTTPS://b/c.zpk"},
        // "/" keeps the scheme, the host and the port.
        {"http://a:1/s/m.xml", "/c.zpk", "http://a:1/c.zpk"},
        {"https://a/s/m.xml?x=/y", "/c.zpk", "https://a/c.zpk"},
        {"http://a:1", "/c.zpk", "http://a:1/c.zpk"},
        // Anything else is relative to the folder, the query left out.
        {"http://a:1/s/m.xml", "c.zpk", "http://a:1/s/c.zpk"},
        {"http://a:1/s/m.xml", "  c.zpk\n", "http://a:1/s/c.zpk"},
        {"http://a:1/s/m.xml?from=/x/y", "c.zpk", "http://a:1/s/c.zpk"},
        {"http://a:1/s/", "c.zpk?v=2", "http://a:1/s/c.zpk?v=2"},
        {"http://a:1", "c.zpk", "http://a:1/c.zpk"},
        {"http://a:1/s/m.xml", "file:///etc/passwd", "http://a:1/s/file:///etc/passwd"},
        {"http://a:1/s/m.xml", "ftp://b/c", "http://a:1/s/ftp://b/c"},
    };
    // The base's query is left out even when it contains slashes, so only the path decides the
    // folder.
    for (const ResolveCase& c : cases)
        EXPECT_EQ(WebAddress::Resolve(c.reference, c.base), c.expected) << c.base << " + " << c.reference;
}

// An origin is lower-case scheme and host plus an explicit port, with 80 or 443 filled in by
// default. User information, path and query are dropped.
TEST(WebAddressTest, OriginsNameSchemeHostAndPort) {
    EXPECT_EQ(WebAddress::Origin("http://Host/a"), "http://host:80");
    EXPECT_EQ(WebAddress::Origin("HTTPS://host/a"), "https://host:443");
    EXPECT_EQ(WebAddress::Origin("http://user:pw@host:8602/a?b"), "http://host:8602");
    EXPECT_EQ(WebAddress::Origin("http://[::1]:81/"), "http://[::1]:81");
    EXPECT_EQ(WebAddress::Origin("http://[::1]/"), "http://[::1]:80");
    // A non-web address has an empty origin.
    EXPECT_EQ(WebAddress::Origin("file:///etc/passwd"), "");
    // An explicit default port and a differently cased host give equal origins.
    EXPECT_EQ(WebAddress::Origin("http://host:80/x"), WebAddress::Origin("http://HOST/y"));
    EXPECT_NE(WebAddress::Origin("http://host/x"), WebAddress::Origin("https://host/x"));
    EXPECT_NE(WebAddress::Origin("http://host:8602/x"), WebAddress::Origin("http://host:8603/x"));
}

} // namespace
