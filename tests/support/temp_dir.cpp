/*
 * Gives tests throwaway folders and runs commands through the system shell with their output
 * captured. StateHome's folder and variables are set once, from a namespace-scope initialiser,
 * before any test runs. RunCapture builds one shell line from variable prefixes and redirections
 * into a fresh TempDir, then reads the files back.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/files.h"
#include "support/scoped_env.h"

namespace v5::test {

const std::string& StateHome() {
  // Programs record their device commands under $XDG_STATE_HOME (%LOCALAPPDATA% on Windows): every
  // test program, and every program it starts, records into a folder of its own that goes with it,
  // never the user's.
  static const TempDir home;
  // The comma expression sets both variables once, on the first call, after home exists; the
  // static TempDir is removed at program exit.
  static const bool set = (SetEnvironmentVariableTo("XDG_STATE_HOME", home.path()),
                           SetEnvironmentVariableTo("LOCALAPPDATA", home.path()), true);
  (void)set;
  return home.path();
}

namespace {
// Calling StateHome during static initialisation sets the variables before main, even in a test
// that never calls it.
const bool kStateHomeSet = !StateHome().empty();
}  // namespace

TempDir::TempDir() : path_(MakeTemporaryFolder("vandu5-test-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FsPath(path_), ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& data) const {
  // A file already there under that name is overwritten from the start.
  std::string p = *this / name;
  std::ofstream f(FsPath(p), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return p;
}

std::string TempDir::Write(const std::string& name, const std::string& data) const {
  return Write(name, std::vector<std::uint8_t>(data.begin(), data.end()));
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(path_)))
    out.push_back(Utf8Path(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(FsPath(path), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

int RunCapture(const std::string& command, std::string* out, std::string* err, const RunWith& with) {
  TempDir d;
  std::string cmd;
  for (const auto& [name, value] : with.env) cmd += SetVariable(name, value);
  // With no input file, standard input reads from the null device, so a command that reads input
  // sees end of file at once.
  cmd += command + " >" + (d / "out") + " 2>" + (d / "err") + " <" +
         (with.input.empty() ? std::string(kNullDevice) : Quoted(with.input));
  int rc = std::system(cmd.c_str());
  auto slurp = [](const std::string& p) {
    std::vector<std::uint8_t> b = ReadFile(p);
    return std::string(b.begin(), b.end());
  };
  // The files are read before d goes out of scope and removes them.
  if (out) *out = slurp(d / "out");
  if (err) *err = slurp(d / "err");
  return ExitCodeOfSystem(rc);
}

CliResult Cli(const std::string& args, const RunWith& with) {
  CliResult r;
  r.rc = RunCapture(std::string(VANDU5_CLI) + " " + args, &r.out, &r.err, with);
  return r;
}

}  // namespace v5::test
