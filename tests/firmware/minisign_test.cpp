/*
 * Exercises the minisign-format layer: parsing and formatting public keys, secret keys and
 * signature files, signing and verifying bytes, and the trusted-key loading and signature verdicts
 * built on top of them. Every test creates fresh keys with NewMinisignKey, so only the one public
 * key text below is fixed. Round trips run a Format function, then the matching Parse function,
 * and compare the parsed fields. Malformed input must raise InvalidFileError whose message starts
 * with the name handed to the parser, which ExpectRefused checks for each table row.
 */
#include "firmware/minisign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "firmware/signature.h"
#include "base/errors.h"
#include "platform/secrets.h"
#include "platform/signing.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::TempDir;

// A public key as minisign 0.11 wrote it (minisign -G -W).
const char kMinisignPublic[] =
    "untrusted comment: minisign public key F432BD636EE44030\n"
    "RWQwQORuY70y9FfdcNGH9kDiFkSSLx+f+YqU5JvWb0ByzUPT1VyFUgY9\n";

TEST(Minisign, KeyIdIsShownAsMinisignShowsIt) {
  // The second argument is the name that error messages begin with, as ExpectRefused checks
  // further down.
  const MinisignPublicKey k = ParseMinisignPublicKey(kMinisignPublic, "k.pub");
  EXPECT_EQ(k.IdText(), "F432BD636EE44030");
  // Formatting the parsed key must reproduce the text byte for byte, including the comment line
  // that carries the key id and the final newline.
  EXPECT_EQ(FormatMinisignPublicKey(k), kMinisignPublic);
}

TEST(Minisign, SignedBytesVerifyAndAnyChangeOrOtherKeyFails) {
  // other is used only to show that a signature does not verify under a public key it was not made
  // with.
  const MinisignSecretKey key = NewMinisignKey(), other = NewMinisignKey();
  // The data is large so that a change deep inside it, at offset 30000, is caught, and not only a
  // change near the start.
  const std::string data(40000, 'x');
  // The third argument becomes the trusted comment, which the read-back check below expects to
  // find again as "file:a.bin".
  const MinisignSignature sig = SignWithMinisignKey(data, key, "file:a.bin");
  EXPECT_TRUE(VerifyMinisignSignature(sig, key.PublicKey(), data));
  std::string changed = data;
  changed[30000] = 'y';
  EXPECT_FALSE(VerifyMinisignSignature(sig, key.PublicKey(), changed));
  EXPECT_FALSE(VerifyMinisignSignature(sig, other.PublicKey(), data));
  // The trusted comment is covered by the global signature.
  MinisignSignature forged = sig;
  // Only the comment changes while the signature over the data stays intact, so the failure has to
  // come from the global signature, which covers the comment.
  forged.trustedComment = "file:b.bin";
  EXPECT_FALSE(VerifyMinisignSignature(forged, key.PublicKey(), data));
  // Written and read back.
  const MinisignSignature back = ParseMinisignSignature(FormatMinisignSignature(sig, "x"), "a.bin.minisig");
  EXPECT_TRUE(VerifyMinisignSignature(back, key.PublicKey(), data));
  EXPECT_EQ(back.trustedComment, "file:a.bin");
}

TEST(Minisign, SecretKeyWithAndWithoutPassword) {
  const MinisignSecretKey key = NewMinisignKey();
  // std::nullopt as the password writes an unencrypted key, which NeedsPassword reports as false
  // and which parses with an empty password.
  const std::string plain = FormatMinisignSecretKey(key, std::nullopt);
  EXPECT_FALSE(MinisignSecretKeyNeedsPassword(plain, "k"));
  EXPECT_EQ(ParseMinisignSecretKey(plain, "k", "").secretKey, key.secretKey);
  // Light limits: the work is the library's; what is tested is the format around it.
  const std::string locked = FormatMinisignSecretKey(key, std::string_view("geheim"), 1u << 15, 1u << 24);
  EXPECT_TRUE(MinisignSecretKeyNeedsPassword(locked, "k"));
  EXPECT_EQ(ParseMinisignSecretKey(locked, "k", "geheim").secretKey, key.secretKey);
  // A wrong password must throw, not return a different key; FAIL() after the call catches the
  // case where parsing succeeds.
  try {
    ParseMinisignSecretKey(locked, "k.key", "wrong");
    FAIL() << "a wrong password opened the key";
  } catch (const InvalidFileError& e) {
    // The message starts with the name given to this call, "k.key", not with the "k" used in the
    // earlier calls.
    EXPECT_STREQ(e.what(), "k.key: wrong password for the secret key");
  }
}

// `parse` refuses its file with a message that starts with the file's name and says why.
void ExpectRefused(const std::function<void()>& parse, const std::string& name, const std::string& says) {
  // Any failure inside is tagged with the expected reason, so a failing table row can be told
  // apart from the others.
  SCOPED_TRACE(says);
  try {
    parse();
    // Reaching here means parse accepted the text, so the test is marked failed.
    ADD_FAILURE() << "accepted";
  } catch (const InvalidFileError& e) {
    // rfind from position 0 can match only at the very start, so this checks that the message
    // begins with the name and ": ", e.g. "fw.bin.minisig: ...".
    EXPECT_EQ(std::string(e.what()).rfind(name + ": ", 0), 0u) << e.what();
    // The reason may appear anywhere in the message; only its presence is checked.
    EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
  }
}

// Every file from outside that breaks the format is refused with a message naming it.
TEST(Minisign, MalformedFilesAreRefusedWithTheirReason) {
  const MinisignSecretKey key = NewMinisignKey();
  const std::string good = FormatMinisignSignature(SignWithMinisignKey("abc", key, "c"), "u");
  // line(n) returns line n of good, counting from zero and without its newline: 0 is the untrusted
  // comment, 1 the Base64 signature, 2 the trusted comment line and 3 the global signature, as the
  // rows below rebuild them.
  const auto line = [&](int n) {
    std::size_t from = 0;
    // Each pass moves from to just past the next newline; for n = 0 the loop does not run and the
    // first line is returned.
    for (int i = 0; i < n; ++i) from = good.find('\n', from) + 1;
    return good.substr(from, good.find('\n', from) - from);
  };
  // Changing the second byte of the decoded signature line alters its leading algorithm bytes,
  // which the parser must refuse with the "not Ed25519" reason.
  std::string legacyTag = Base64Decode(line(1)).value();
  legacyTag[1] = 'X';
  const struct {
    std::string text, says;
  } signatures[] = {
      {good.substr(0, good.size() / 2), "truncated"},
      {std::string(kSignatureFileLimit + 1, 'a'), "larger than 16384 bytes"},
      {"untrusted comment: u\n!!not base64!!\n" + line(2) + "\n" + line(3) + "\n", "signature is not Base64"},
      {"untrusted comment: u\n" + Base64Encode(legacyTag) + "\n" + line(2) + "\n" + line(3) + "\n",
       "algorithm is not Ed25519"},
      {"untrusted comment: u\n" + line(1) + "\nno trusted line\n" + line(3) + "\n",
       "no \"trusted comment:\""},
      {"untrusted comment: u\n" + line(1) +
           "\ntrusted comment: " + std::string(kTrustedCommentLimit + 1, 'c') + "\n" + line(3) + "\n",
       "trusted comment is too long"},
      {"hello\n" + line(1) + "\n" + line(2) + "\n" + line(3) + "\n", "not a minisign signature"},
      {good + "extra\n", "lines after the global signature"},
  };
  // Every row is parsed under the same name, so each message must begin with "fw.bin.minisig: ".
  for (const auto& c : signatures)
    ExpectRefused([&] { ParseMinisignSignature(c.text, "fw.bin.minisig"); }, "fw.bin.minisig", c.says);
  const struct {
    std::string text, says;
  } publicKeys[] = {
      {FormatMinisignSecretKey(key, std::nullopt), "holds a secret key"},
      {"untrusted comment: x\nRWQwQORuY70y9Ffd\n", "wrong length"},
      {"untrusted comment: x\n***\n", "not Base64"},
      {"RWQwQORuY70y9FfdcNGH9kDiFkSSLx+f+YqU5JvWb0ByzUPT1VyFUgY9\n", "not a minisign key file"},
      {"", "not a minisign key file"},
  };
  for (const auto& c : publicKeys)
    ExpectRefused([&] { ParseMinisignPublicKey(c.text, "maker.pub"); }, "maker.pub", c.says);
}

// The legacy form (the signature of the whole file, not of its hash) verifies, as `minisign -V`
// accepts it unless told -H.
TEST(Minisign, LegacySignaturesVerify) {
  const MinisignSecretKey key = NewMinisignKey();
  MinisignSignature sig;
  // Builds a legacy signature by hand: the signature covers the raw data rather than a hash, and
  // the global signature covers the signature bytes followed by the trusted comment.
  sig.prehashed = false;
  sig.keyId = key.keyId;
  sig.signature = Ed25519Sign("data", key.secretKey);
  sig.trustedComment = "c";
  sig.globalSignature = Ed25519Sign(sig.signature + sig.trustedComment, key.secretKey);
  const MinisignSignature back = ParseMinisignSignature(FormatMinisignSignature(sig, "u"), "s");
  // The prehashed flag must survive formatting and parsing, or verification would hash the data
  // first and fail.
  EXPECT_FALSE(back.prehashed);
  EXPECT_TRUE(VerifyMinisignSignature(back, key.PublicKey(), "data"));
  // A single changed character must make the legacy signature fail too.
  EXPECT_FALSE(VerifyMinisignSignature(back, key.PublicKey(), "date"));
}

TEST(TrustedKeys, FolderKeysAreRequiredFilesOthersIgnored) {
  TempDir d;
  const MinisignSecretKey key = NewMinisignKey();
  // A missing folder is not an error: loading succeeds and fromFolder stays false.
  EXPECT_FALSE(LoadTrustedKeys(d / "none", {}).fromFolder);  // a missing folder holds no key
  std::filesystem::create_directory(d / "keys");
  d.Write("keys/readme.txt", "not a key");
  // readme.txt is ignored, so a folder holding only that file still supplies no key.
  EXPECT_FALSE(LoadTrustedKeys(d / "keys", {}).fromFolder);
  d.Write("keys/maker.pub", FormatMinisignPublicKey(key.PublicKey()));
  const TrustedKeys keys = LoadTrustedKeys(d / "keys", {});
  EXPECT_TRUE(keys.fromFolder);
  ASSERT_EQ(keys.keys.size(), 1u);
  EXPECT_EQ(keys.keys[0].keyId, key.keyId);

  // Once broken.pub is present it must parse, so one bad key file makes the whole load throw
  // instead of being skipped.
  d.Write("keys/broken.pub", "untrusted comment: x\nnot a key\n");
  EXPECT_THROW(LoadTrustedKeys(d / "keys", {}), InvalidFileError);
  // The second argument lists key files by path; a missing one throws even though the folder is
  // missing as well.
  EXPECT_THROW(LoadTrustedKeys(d / "none", {d / "missing.pub"}), InvalidFileError);
  d.Write("file", "x");
  EXPECT_THROW(LoadTrustedKeys(d / "file", {}), InvalidFileError);  // not a folder
}

TEST(TrustedKeys, VerdictsOfCheckSignature) {
  TempDir d;
  const MinisignSecretKey key = NewMinisignKey(), stranger = NewMinisignKey();
  // Built directly, so trust comes from this list alone and no folder is read.
  TrustedKeys keys;
  keys.keys.push_back(key.PublicKey());
  const std::string data = "package bytes";
  const std::string file = d.Write("fw.bin", data);
  // With no .minisig file beside fw.bin, the last argument decides the verdict: false gives None
  // and true gives Missing.
  EXPECT_EQ(CheckSignature(file, data, keys, false).state, SignatureState::None);
  EXPECT_EQ(CheckSignature(file, data, keys, true).state, SignatureState::Missing);
  // The trusted comment ends in an escape byte, so the description below must show it escaped as
  // \x1B.
  d.Write("fw.bin.minisig", FormatMinisignSignature(SignWithMinisignKey(data, key, "c\x1b"), "u"));
  const SignatureVerdict good = CheckSignature(file, data, keys, true);
  EXPECT_EQ(good.state, SignatureState::Good);
  // The description joins the key's id text with the quoted, escaped trusted comment.
  EXPECT_EQ(DescribeSignature(good), "good (key " + key.PublicKey().IdText() + ", \"c\\x1B\")");
  // The file on disk is unchanged but the bytes passed in differ, so the verdict is Bad: the data
  // argument is what gets verified.
  EXPECT_EQ(CheckSignature(file, "package bytez", keys, false).state, SignatureState::Bad);
  d.Write("fw.bin.minisig", FormatMinisignSignature(SignWithMinisignKey(data, stranger, "c"), "u"));
  const SignatureVerdict untrusted = CheckSignature(file, data, keys, false);
  // A valid signature from a key that is not in the list gives Untrusted, and the verdict carries
  // the signer's id text.
  EXPECT_EQ(untrusted.state, SignatureState::Untrusted);
  EXPECT_EQ(untrusted.keyId, stranger.PublicKey().IdText());
}

}  // namespace
}  // namespace v5
