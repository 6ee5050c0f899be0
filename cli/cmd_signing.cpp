// Keys and signatures of firmware packages, in minisign's formats.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/errors.h"
#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "firmware/minisign.h"
#include "firmware/package.h"
#include "firmware/signature.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/secrets.h"

namespace v5::cli {

namespace {

// Writes a new file, private to the user; an existing one is replaced only with `force`.
void WriteKeyFile(const std::string& path, const std::string& text, bool force, bool secret) {
  // Both writers below take bytes, so the text is copied once here.
  const Bytes data(text.begin(), text.end());
  // With --force and a regular file present, a secret key file is removed so that CreateNewFile
  // makes it anew, like a missing one, while a public key file is replaced atomically and the
  // function ends there; a path of any other kind falls through to CreateNewFile.
  if (force && LinkStatusOf(path).kind == FileKind::Regular) {
    if (secret) {
      std::error_code ec;
      // A failed removal is ignored: the file is then still there, and CreateNewFile reports it as
      // existing.
      std::filesystem::remove(FsPath(path), ec);
    } else {
      WriteFileAtomic(path, data);
      return;
    }
  }
  // EEXIST gets a hint about --force; any other errno is reported through strerror.
  if (auto failure = CreateNewFile(path, data)) {
    if (failure->error == EEXIST)
      throw CommandError("File exists (use --force to replace it): " + OutsideName(path));
    throw CommandError("Cannot create file " + OutsideName(path) + ": " + std::strerror(failure->error));
  }
}

}  // namespace

// Checks every option and both paths before any key is made, so a refused call leaves no files
// behind.
int KeygenCommand(App&, std::vector<std::string>& args) {
  const auto secretFile = TakeOption(args, "--secret-key"), publicFile = TakeOption(args, "--public-key");
  const auto comment = TakeOption(args, "--comment"), passwordFile = TakeOption(args, "--key-password-file");
  const bool force = TakeFlag(args, "--force");
  if (!secretFile || !publicFile) throw UsageError{"keygen needs --secret-key FILE and --public-key FILE"};
  if (!args.empty()) throw UsageError{"unexpected argument \"" + OutsideText(args.front()) + "\""};
  if (comment &&
      (comment->size() > kUntrustedCommentLimit || comment->find_first_of("\r\n") != std::string::npos))
    throw UsageError{"--comment: one line of at most " + std::to_string(kUntrustedCommentLimit) + " bytes"};
  // Caught by file identity and also by the exact strings, so either kind of match is refused.
  if (NamesSameFile(*secretFile, *publicFile) || *secretFile == *publicFile)
    throw UsageError{"--secret-key and --public-key name the same file"};
  // Without --force, one existing name refuses the whole call, so neither key is written.
  if (!force)
    for (const std::string& f : {*secretFile, *publicFile})
      if (LinkStatusOf(f).kind != FileKind::Missing)
        throw CommandError("File exists (use --force to replace it): " + OutsideName(f));
  std::optional<std::string> password;
  // The password, and below the secret key text, are wiped on every way out, throws included.
  WipeOnExit wipe(password);
  if (passwordFile) password = ReadPasswordFile(*passwordFile);
  const MinisignSecretKey key = NewMinisignKey();
  std::string secretText =
      FormatMinisignSecretKey(key, password ? std::optional<std::string_view>(*password) : std::nullopt);
  WipeOnExit wipeText(secretText);
  // The secret key's comment line stays minisign's; the comment goes to the public key's.
  std::string publicText = FormatMinisignPublicKey(key.PublicKey());
  // Keeps everything from the first line break on and puts the given comment in place of
  // minisign's first line: a comment "lab" gives "untrusted comment: lab" followed by the key
  // line.
  if (comment) publicText = "untrusted comment: " + *comment + publicText.substr(publicText.find('\n'));
  WriteKeyFile(*secretFile, secretText, force, true);
  WriteKeyFile(*publicFile, publicText, force, false);
  // Only a key written without a password file gets this warning on standard error.
  if (!password) std::fputs("warning: the secret key is not protected by a password\n", stderr);
  std::printf("key id: %s\n", key.PublicKey().IdText().c_str());
  return 0;
}

// Options are taken before OnePositional, so the one argument left is the package; the signature
// file's name is printed on success.
int SignPackageCommand(App&, std::vector<std::string>& args) {
  const auto secretFile = TakeOption(args, "--secret-key");
  const auto passwordFile = TakeOption(args, "--key-password-file");
  const auto comment = TakeOption(args, "--trusted-comment");
  if (!secretFile) throw UsageError{"sign-package needs --secret-key FILE"};
  const std::string package = OnePositional(args, "package file");
  SignPackageFile(package, *secretFile, passwordFile, comment);
  std::printf("%s\n", OutsideName(SignatureFileOf(package)).c_str());
  return 0;
}

// Returns false only when the verdict is refused; a missing file prints nothing and passes.
bool PrintSignature(App& app, const std::string& file) {
  if (!FileExists(file)) return true;
  // Without signatures and trusted keys the output stays as it always was.
  const TrustedKeys keys = SessionTrustedKeys(app.s());
  // No trusted keys, no requirement and no signature file: nothing is printed.
  if (keys.keys.empty() && !SignatureRequired(app.s(), keys) &&
      LinkStatusOf(SignatureFileOf(file)).kind == FileKind::Missing)
    return true;
  const SignatureVerdict v = InspectSignature(app.s(), file);
  std::printf("signature: %s\n", OneLine(DescribeSignature(v)).c_str());
  return !v.Refused();
}

void SignPackageFile(const std::string& package, const std::string& secretKeyFile,
                     const std::optional<std::string>& passwordFile,
                     const std::optional<std::string>& comment) {
  // The comment is checked before the key is read, so a bad comment never opens the key file.
  if (comment && comment->size() > kTrustedCommentLimit)
    throw UsageError{"--trusted-comment: longer than " + std::to_string(kTrustedCommentLimit) + " bytes"};
  if (comment && comment->find_first_of("\r\n") != std::string::npos)
    throw UsageError{"--trusted-comment: one line only"};
  std::string keyText = ReadSmallFile(secretKeyFile, kKeyFileLimit);
  WipeOnExit wipeKey(keyText);
  // An empty key text from a file that does not exist is named as missing; other empty text goes
  // on to the parser.
  if (keyText.empty() && LinkStatusOf(secretKeyFile).kind == FileKind::Missing)
    throw CommandError("Cannot open file " + OutsideName(secretKeyFile) + ": no such file");
  std::optional<std::string> password;
  WipeOnExit wipe(password);
  // A password is sought only for a protected key: the password file first, else a prompt when
  // standard input is a terminal, else a usage error.
  if (MinisignSecretKeyNeedsPassword(keyText, secretKeyFile)) {
    if (passwordFile)
      password = ReadPasswordFile(*passwordFile);
    else if (StdinIsTerminal())
      password = PromptLine("Password of the secret key " + OutsideName(secretKeyFile), false);
    if (!password) throw UsageError{"the secret key is protected: give --key-password-file FILE"};
  }
  const MinisignSecretKey key = ParseMinisignSecretKey(keyText, secretKeyFile, password.value_or(""));
  const Bytes data = ReadFirmwareFile(package);
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  const MinisignSignature sig =
      SignWithMinisignKey(bytes, key, comment.value_or(DefaultTrustedComment(package, bytes)));
  const std::string text =
      FormatMinisignSignature(sig, "signature from vandu5-cli secret key " + key.PublicKey().IdText());
  // The signature goes next to the package at SignatureFileOf, written atomically over any earlier
  // one.
  WriteFileAtomic(SignatureFileOf(package), Bytes(text.begin(), text.end()));
}

}  // namespace v5::cli
