// A small libcurl client for the server's tests, independent of the program's
// own HTTP client.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <vector>

struct CurlAnswer {
    CURLcode result = CURLE_OK;
    long status = 0;
    // Header names in lower case; the last value of a repeated header wins.
    std::map<std::string, std::string> headers;
    std::string body;

    std::string Header(const std::string& lowerCaseName) const;
};

struct CurlRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    long timeoutMilliseconds = 10000;
    bool pathAsIs = false;

    static CurlRequest Get(std::string url, std::vector<std::string> headers = {});
    static CurlRequest Head(std::string url);
    static CurlRequest Post(std::string url, std::vector<std::string> headers, std::string body);
};

class CurlClient {
public:
    CurlClient();
    ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    CurlAnswer Send(const CurlRequest& request);
    // Connections opened by the last transfer (0 when a kept one was reused).
    long NewConnections() const;

private:
    CURL* handle_;
};
