// The web image upload's request body: multipart/form-data with one file part, streamed from the
// file while it is sent.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "platform/files.h"
#include "http/client.h"
#include "platform/secrets.h"

namespace v5 {

// "--------" and fifteen digits of the moment: month, day, two-digit year, hour, minute, second
// (two digits each) and millisecond (three).
std::string FormDataBoundary(const CivilTime& t);

// The file name as it stands between the quotes of the part header: `"`, CR and LF are written as
// %22, %0D and %0A, so that a name cannot end the header or add lines; every other byte is kept.
std::string FormDataFileName(const std::string& name);

// What goes before and after the file's bytes.
struct FormDataFrame {
  std::string head;  // boundary line, Content-Disposition, Content-Type, empty line
  std::string tail;  // CR LF, then the closing boundary line
};
FormDataFrame BuildFormDataFrame(const std::string& boundary, const std::string& field,
                                 const std::string& fileName, const std::string& contentType);

// The body with the file named `path` as its one part. The file is opened at once (throwing
// CommandError naming it when it cannot be) and read while the body is sent; a file whose size no
// longer matches ends the read with HttpError "file changed while sending".
class FileFormData : public HttpBody {
 public:
  FileFormData(const std::string& path, const std::string& field, const std::string& boundary);

  std::string ContentType() const override { return "multipart/form-data; boundary=" + boundary_; }
  std::uint64_t Length() const override { return frame_.head.size() + file_.Size() + frame_.tail.size(); }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

  // From now on the file's bytes are hashed as they are read.
  void HashFile() { hash_.emplace(); }
  // The size and SHA-256 of the whole file: the bytes the body read, and when it stopped early the
  // rest, read from the same open file. Nothing when not hashing or when the rest cannot be read.
  std::optional<FileDigest> Digest();

 private:
  std::string boundary_;
  InputFile file_;
  FormDataFrame frame_;
  std::uint64_t position_ = 0;  // within the whole body
  std::optional<Sha256Stream> hash_;
};

}  // namespace v5
