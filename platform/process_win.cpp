// Starting programs on Windows, and the ARP entry cleared through the IP helper.
// In this order: the IP helper's types need the socket headers before it.
#include <winsock2.h>
// (kept apart so that sorting leaves the order)
#include <ws2ipdef.h>
//
#include <iphlpapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/process.h"
#include "platform/system_error_win.h"
#include "platform/utf16_win.h"

namespace v5 {
namespace {

// "error N: " and the system's message without its closing full stop.
std::string SystemText(DWORD error) {
  std::string text = SystemMessage(error);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return "error " + std::to_string(error) + (text.empty() ? "" : ": " + text);
}

// Starts the program with its standard handles on NUL and no console window; the process handle,
// or nothing with `error` set.
HANDLE Start(const std::string& program, const std::vector<std::string>& args, std::string* error,
             SpawnEnvironment environment) {
  const auto fail = [error](const std::string& why) -> HANDLE {
    if (error) *error = why;
    return nullptr;
  };
  const std::optional<std::wstring> name = WideText(program);
  if (!name || name->empty()) return fail("Invalid argument");
  std::wstring line;
  AppendCommandLineWord(line, *name);
  for (const std::string& a : args) {
    const std::optional<std::wstring> w = WideText(a);
    if (!w) return fail("Invalid argument");
    AppendCommandLineWord(line, *w);
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            0, nullptr);
  HANDLE out = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = out;
  // An empty environment block: its end alone.
  wchar_t noVariables[2] = {0, 0};
  // With an empty environment the name is used as it is; else Windows searches for it (PATH).
  const bool asIs = environment == SpawnEnvironment::Empty;
  PROCESS_INFORMATION info{};
  const BOOL ok = ::CreateProcessW(asIs ? name->c_str() : nullptr, line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                   asIs ? noVariables : nullptr, nullptr, &start, &info);
  const DWORD err = ::GetLastError();
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (!ok) return fail(SystemText(err));
  ::CloseHandle(info.hThread);
  return info.hProcess;
}

// Functions of iphlpapi.dll that not every system has (wine lacks DeleteIpNetEntry2): looked up
// when needed.
using GetIpNetTable2Fn = NETIOAPI_API (*)(ADDRESS_FAMILY, PMIB_IPNET_TABLE2*);
using DeleteIpNetEntry2Fn = NETIOAPI_API (*)(const MIB_IPNET_ROW2*);
using FreeMibTableFn = VOID(WINAPI*)(PVOID);

template <typename F>
F Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Removes the neighbour entries of the IPv4 address on every interface. False when the system
// cannot (the functions are missing, or the rights: an administrator's are needed).
bool DeleteArpEntry(const std::string& address) {
  IN_ADDR wanted{};
  {
    unsigned parts[4];
    char end = 0;
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
      return false;
    for (unsigned p : parts)
      if (p > 255) return false;
    wanted.S_un.S_un_b = {static_cast<UCHAR>(parts[0]), static_cast<UCHAR>(parts[1]),
                          static_cast<UCHAR>(parts[2]), static_cast<UCHAR>(parts[3])};
  }
  HMODULE helper = ::GetModuleHandleW(L"iphlpapi.dll");
  if (!helper) helper = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!helper) return false;
  const auto getTable = Lookup<GetIpNetTable2Fn>(helper, "GetIpNetTable2");
  const auto deleteEntry = Lookup<DeleteIpNetEntry2Fn>(helper, "DeleteIpNetEntry2");
  const auto freeTable = Lookup<FreeMibTableFn>(helper, "FreeMibTable");
  if (!getTable || !deleteEntry || !freeTable) return false;
  PMIB_IPNET_TABLE2 table = nullptr;
  if (getTable(AF_INET, &table) != NO_ERROR || !table) return false;
  bool cleared = true;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPNET_ROW2& row = table->Table[i];
    if (row.Address.si_family == AF_INET && row.Address.Ipv4.sin_addr.S_un.S_addr == wanted.S_un.S_addr)
      cleared = deleteEntry(&row) == NO_ERROR && cleared;
  }
  freeTable(table);
  return cleared;
}

}  // namespace

ProcessId SpawnQuiet(const std::string& program, const std::vector<std::string>& args, std::string* error,
                     SpawnEnvironment environment) {
  const HANDLE process = Start(program, args, error, environment);
  if (!process) return -1;
  const DWORD id = ::GetProcessId(process);
  // The caller waits for it by its id; the handle held here would only keep the process's entry.
  ::CloseHandle(process);
  return static_cast<ProcessId>(id);
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   SpawnEnvironment environment) {
  const HANDLE process = Start(program, args, nullptr, environment);
  if (!process) return false;
  ::CloseHandle(process);  // nothing to reap on Windows
  return true;
}

bool SpawnSystemArpTool(const std::vector<std::string>& args) {
  // Windows has no tool of that path: the entry goes through the IP helper.
  if (args.size() == 2 && args[0] == "-d") return DeleteArpEntry(args[1]);
  return false;
}

}  // namespace v5
