// The host framework's file download: a file sent as the whole HTTP response.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace KOVA {

class APIDownload {
 public:
  APIDownload();
  ~APIDownload();
  APIDownload(const APIDownload&) = delete;
  APIDownload& operator=(const APIDownload&) = delete;

  // Adds an HTTP response header.
  void SetHeader(const std::string& name, const std::string& value);
  // Sets the content type.
  void SetMimeType(const std::string& type);
  // Sends the headers and the file's bytes to the host's output; everything has been written
  // when it returns. 0 on success, negative when the file could not be sent whole.
  int Output(const std::string& path);

 private:
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string mime_type_;
};

}  // namespace KOVA
