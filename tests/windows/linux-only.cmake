# Test sources left out of the Windows build: their fixtures are Linux programs or Linux-only
# system calls (mkfifo, chmod modes, fork and signals, Unix sockets, POSIX sockets, the Java test
# game driven through POSIX processes). Paths are relative to tests/.
set(QM_LINUX_ONLY_TEST_SOURCES
  support/fake_game_server.cpp         # POSIX sockets (the server-list ping fake)
  unit/online/server_ping_test.cpp     # uses the fake above
  unit/core/spawn_descriptors_test.cpp # descriptors a Linux child inherits, read in /proc
  unit/core/second_copy_test.cpp       # fork and signals for a second copy of the program
  unit/content/full_disk_test.cpp     # a small tmpfs mount
  unit/content/pack_download_kill_test.cpp # a child process killed with SIGKILL
  unit/content/startup_cleanup_kill_test.cpp # the same, at several moments, then a start's clean-up
  unit/desktop/discord_test.cpp        # a Unix-socket Discord client
  unit/desktop/linux_jobs_test.cpp     # a read-only tmpfs mount; launcher files started by gio
  unit/launch/launch_game_test.cpp     # the test game as a POSIX process (fcntl, kill)
  unit/launch/launch_game_e2e_test.cpp # the same game through the whole launch
  unit/launch/selftest_test.cpp        # POSIX process helpers
  unit/instances/special_files_test.cpp # FIFOs and links to /dev/zero in place of instance files
)
