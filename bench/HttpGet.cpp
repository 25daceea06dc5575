// One download through the program's HTTP client, as a whole program: the
// counterpart of "curl -s -o /dev/null URL" in the HTTP benchmark.
//
//     qv_http_get URL        exit code 0 when the answer was 200
#include "utils/http/http.h"
#include "utils/http/httpDataSink.h"

#include <cstdio>

namespace {

// Counts the body, as a download that hands it on would see it.
class CountingSink : public httpDataSink {
public:
    bool write(const char*, size_t length, bool last) override {
        if (!last)
            bytes += length;
        return true;
    }
    size_t bytes = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_http_get URL\n");
        return 2;
    }
    CountingSink sink;
    int status = 0;
    {
        http client;
        status = client.get(argv[1], nullptr, &sink);
    }
    return status == 200 ? 0 : 1;
}
