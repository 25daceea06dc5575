/*
 * Wraps one libcurl easy handle that Send reuses for every request: it resets the options, sets
 * them again from the request, and collects the body and the lowercased headers through the two
 * callbacks into a CurlAnswer. Because curl_easy_reset keeps live connections, consecutive sends
 * can share a keep-alive connection, which NewConnections shows.
 */
#include "CurlClient.h"

#include <algorithm>
#include <cctype>

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    // The status line has no colon and is skipped; a repeated header keeps its last value.
    // "Content-Range: bytes 0-0/10000\r\n" is stored as "content-range" with value "bytes
    // 0-0/10000".
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n") + 1);
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value;
    }
    // Returning the full size tells libcurl the data was taken; any other count aborts the
    // transfer.
    return size * count;
}

} // namespace

std::string CurlAnswer::Header(const std::string& lowerCaseName) const {
    auto found = headers.find(lowerCaseName);
    // An absent header and an empty one both give an empty string.
    return found == headers.end() ? std::string() : found->second;
}

CurlRequest CurlRequest::Get(std::string url, std::vector<std::string> headers) {
    CurlRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

CurlRequest CurlRequest::Head(std::string url) {
    CurlRequest request = Get(std::move(url));
    request.method = "HEAD";
    return request;
}

CurlRequest CurlRequest::Post(std::string url, std::vector<std::string> headers, std::string body) {
    CurlRequest request = Get(std::move(url), std::move(headers));
    request.method = "POST";
    request.body = std::move(body);
    return request;
}

CurlClient::CurlClient() : handle_(curl_easy_init()) {}

CurlClient::~CurlClient() {
    curl_easy_cleanup(handle_);
}

CurlAnswer CurlClient::Send(const CurlRequest& request) {
    CurlAnswer answer;
    curl_easy_reset(handle_);
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, request.timeoutMilliseconds);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &answer.headers);
    // With pathAsIs set, libcurl sends "/../" and "/./" as written instead of collapsing them.
    curl_easy_setopt(handle_, CURLOPT_PATH_AS_IS, request.pathAsIs ? 1L : 0L);
    // No proxy from the environment is used for any host, so requests reach the loopback server
    // directly.
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, "*");
    if (request.method == "HEAD") {
        curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        // libcurl does not copy POSTFIELDS; the body stays alive in `request` until perform
        // returns.
        curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    answer.result = curl_easy_perform(handle_);
    // libcurl reports 0 when no response arrived; result then holds the transfer's error code.
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    return answer;
}

long CurlClient::NewConnections() const {
    long count = 0;
    // Counts the new connections the last Send had to open: 0 when it reused one.
    curl_easy_getinfo(handle_, CURLINFO_NUM_CONNECTS, &count);
    return count;
}
