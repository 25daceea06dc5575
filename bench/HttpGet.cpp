// One download through the program's HTTP client, as a whole program: the
// counterpart of "curl -s -o /dev/null URL" in the HTTP benchmark.
//
//     qv_http_get URL        exit code 0 when the answer was 200
#include "CountingSink.h"

#include "utils/http/http.h"

#include <cstdio>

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
