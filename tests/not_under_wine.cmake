# Tests that cannot run under wine, each a regular expression on the test's name and the reason.
# They stay in the list of tests as "Not Run (Disabled)". What only one system does at all belongs
# in *_posix_test.cpp instead (never built for Windows); this list is for the rest.
set(VANDU5_NOT_UNDER_WINE
  "^SignedSendAllTest\\.RefusedFilesSendNothingInEitherButton$"
  "times out under wine (300 s) while the same window logic's other send-all tests pass there: the cause is not yet found, the behaviour is checked on Linux"
  "^InterruptedWriteCli\\.ASecondCtrlCSaysWhatTheDeviceHoldsAndRecordsTheKeptBackup$"
  "under wine the first Ctrl-C comes before the simulator has served the backup read: the cause (console control event timing) is not yet found, the behaviour is checked on Linux"
  "^SimulatorLimits\\.TftpRefusesTheBlockThatPassesTheLimit$"
  "two images of 64 MiB are 262,000 datagram round trips, over five minutes under wine's sockets (the server's code is the same on both systems)"
  "^TftpInterop\\."
  "in.tftpd (tftpd-hpa) is a Linux program (the client is tried against the simulator's TFTP server too)"
  "^SendFirmwareTest\\.PackageReachesInTftpdAsItsImage$"
  "in.tftpd (tftpd-hpa) is a Linux program"
  "^InterruptTest\\."
  "Ctrl+C is sent as SIGINT with kill(), where Windows delivers console control events"
  "^Rows/FaultTable\\..*/[A-Za-z]*DiskFull( |$)"
  "a full disk is a file-size limit (setrlimit RLIMIT_FSIZE), which Windows does not have"
  "^(PackageCli\\.FileSizeLimitIsAnErrorThatKeepsTheEarlierPackage|InterruptedWriteCli\\.MakePackageLeavesNoTemporaryFile)$"
  "a full disk is a file-size limit (setrlimit RLIMIT_FSIZE), which Windows does not have"
  "^Rows/FaultTable\\..*/[A-Za-z]*ReadOnly( |$)"
  "a folder is made unwritable by its mode bits, which Windows ignores on folders"
  "^ReplaceFile\\.(ALinkOfTheUsersOwnIsFollowedAndStays|ADanglingLinkIsNeverFollowedToCreateAFile)$"
  "symbolic links: MinGW's std::filesystem::create_symlink is not implemented (and Windows needs a right for them)"
  "^NamesSameFile\\.ByResolvedNameAndByInode$"
  "symbolic links: MinGW's std::filesystem::create_symlink is not implemented"
  "^(Languages\\.FilesThatCannotBeReadOrAreTooLargeAreSkipped|MpfsLabel\\.UnreadableFileKeepsTheLabelAndShowsWhy|FnameChangeTest\\.UnreadableFileShowsReasonAndChangesNothing|InfoCli\\.UnreadableFileIsReportedOnce)$"
  "an unreadable file is a link to /proc/self/mem, which Windows does not have"
  "^ReadWholeFileUpTo\\.RefusesAFileOverTheLimitBeforeReading$"
  "a sparse file of 1 TiB: wine refuses to set its end (File too large)"
  "^(ReportFiles\\.ANamedPipeIsNotAFile|FleetTest\\.ANamedPipeAsTheCommandsFileIsRefusedLikeASingleDeviceRunDoes)$"
  "Windows makes no named pipe at a path among files (only in its own pipe namespace)"
  "^RecordLock\\.EightDevicesAndAWindowCommandQueueBehindAHeldLock$"
  "the test counts the waiters of a lock in /proc/locks and Windows lists none"
  "^MakePackageTest\\.FailedWriteKeepsTheEarlierPackageAndLeavesNoPartialFile$"
  "a full disk is a file-size limit (setrlimit RLIMIT_FSIZE), which Windows does not have"
  "^UdpReceive\\.PortUnreachableIsAReceiveError$"
  "wine gives an unconnected UDP socket no port-unreachable report (Windows gives it as WSAECONNRESET on the next receive), so a probe to a closed port is silence there"
  "^ProbeCli\\.Outcomes$"
  "a probe to a closed port: wine gives no port-unreachable report"
  "^Outcomes/AuthoriseRows\\.PermissionsLogAndDialogs/ReceiveError( |$)"
  "a probe to a closed port: wine gives no port-unreachable report"
  "^Authorise\\.(ArpIsClearedAfterEachUnansweredAttemptWhenTickedAndVisible|OnlyTheDevicesAddressAnswersTheProbe)$"
  "a probe to a closed port: wine gives no port-unreachable report"
  "^Rows/FaultTable\\..*/ProbeReset( |$)"
  "a probe to a closed port: wine gives no port-unreachable report"
  "^(DiscoverScan|FleetTest)\\."
  "simulated devices on 127.0.0.2 and up share their UDP ports, but wine binds a UDP socket to the whole interface of its address (for broadcasts), so a second address cannot take the same port"
  "^TftpClientTest\\.RequestAnswerFromAnotherHostIsNotTaken$"
  "wine sends a UDP socket's datagrams bound to 127.0.0.2 from 127.0.0.1, so no datagram from another host can be made"
  "^DayCount\\.NowFollowsLocalWallClockAcrossDaylightSaving$"
  "the C runtime of Windows reads TZ only in the form CET-1CEST (with US daylight-saving dates), not a zone name like Europe/Prague"
  "^WebImageFixture\\.FileNameCannotAddHeaderLines$"
  "the file's name holds a double quote, CR, LF and a colon, which Windows does not allow in a name"
  "^OddFileNames\\.OfFilesThatExist$"
  "the file's name holds LF and ESC, which Windows does not allow in a name (the names of missing files run)"
  "^(FwInfoCli\\.PackagesOfTheOtherImplementation|PackageCli\\.MadePackagesReadBackByTheOtherImplementation)$"
  "the other implementation of the package format is a Python script, a Linux program that the Windows shell (cmd.exe) does not start"
  "^LoginCli\\.ProbePortRejected$"
  "a probe to a closed port: wine gives no port-unreachable report"
)

list(LENGTH VANDU5_NOT_UNDER_WINE _n)
math(EXPR _odd "${_n} % 2")
if(_odd)
  message(FATAL_ERROR "VANDU5_NOT_UNDER_WINE pairs a pattern with a reason; a reason may not hold a semicolon")
endif()

# The tests of a program are known only when ctest lists them (DISCOVERY_MODE PRE_TEST), so the
# list is applied by a script that ctest runs after the lists of every test program.
set(_script ${CMAKE_CURRENT_BINARY_DIR}/not_under_wine_ctest.cmake)
set(_programs)
foreach(dir ${VANDU5_TEST_DIRS})
  if(TARGET test_${dir})
    list(APPEND _programs test_${dir})
  endif()
endforeach()
file(CONFIGURE OUTPUT ${_script} @ONLY CONTENT [==[
set(_rules [=[@VANDU5_NOT_UNDER_WINE@]=])
foreach(_program @_programs@)
  foreach(_test IN LISTS ${_program}_TESTS)
    set(_rest ${_rules})
    while(_rest)
      list(POP_FRONT _rest _pattern _reason)
      if(_test MATCHES "${_pattern}")
        set_tests_properties("${_test}" PROPERTIES DISABLED TRUE)
        break()
      endif()
    endwhile()
    # 65536 TFTP blocks, each a round of wine's server: some 100 s on an idle machine.
    if(_test STREQUAL "TftpClientTest.BlockNumberWrapsFrom65535ToZero")
      set_tests_properties("${_test}" PROPERTIES TIMEOUT 900)
    endif()
  endforeach()
endforeach()
]==])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
