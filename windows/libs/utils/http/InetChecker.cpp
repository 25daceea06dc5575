/*
 * Sends one HEAD request with a timeout and takes any status from 200 to 499 as proof that the web
 * is reachable.
 */
#include "utils/http/InetChecker.h"

#include "utils/http/http.h"

const char* const InetChecker::kHomePage = "https://www.tollwick.example/quorva/";

bool InetChecker::HasInternetConnection(const char* address) {
    http client;
    client.timeout(kTimeoutSeconds);
    char headers[2048];
    uint32_t space = sizeof headers;
    const int status = client.head(address ? address : kHomePage, headers, &space);
    return status >= 200 && status <= 499;
}
