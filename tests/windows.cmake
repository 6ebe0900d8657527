# The Windows builds' tests: the case table under Wine (wine.sh), for win32
# through the qemu guest where this kernel runs no 32-bit code, and the
# checks of the executable that running it does not show.

# wine.sh appends the Wine command to the case table's command line, after
# --emulator.
set(wine_sh bash ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh ${windows_build})
# wine.sh runs Wine by its path in /usr/lib/wine; WINE is looked for only
# so that a missing Wine stops the configure step, naming its package.
if(windows_build STREQUAL "win32")
  find_tool(WINE wine wine32:i386 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  set(wine_package wine32:i386)
  # 32-bit Wine runs directly where the kernel executes 32-bit x86 code,
  # else in a qemu guest (guest/i386.sh). The guest's kernel and initramfs
  # come from Debian's packages as apt names them now (guest/image.sh), so
  # they are made again when apt's lists change, and when the scripts do.
  set(guest ${CMAKE_BINARY_DIR}/guest)
  # apt's lists of amd64 packages, globbed again when the folder changes.
  file(GLOB apt_lists /var/lib/apt/lists/*_binary-amd64_Packages*)
  if(EXISTS /var/lib/apt/lists)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS /var/lib/apt/lists)
  endif()
  add_custom_command(OUTPUT ${guest}/kernel ${guest}/initramfs
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/guest/image.sh ${guest}
    DEPENDS guest/image.sh guest/init debian-download.sh ${apt_lists}
    COMMENT "Making the guest's kernel and initramfs" VERBATIM)
  add_custom_target(guest_image ALL DEPENDS ${guest}/kernel ${guest}/initramfs)
  set(guest_cpus 2)
  set(i386 bash ${CMAKE_CURRENT_SOURCE_DIR}/guest/i386.sh --image ${guest} --cpus ${guest_cpus})
  # How long a guest may run, in seconds (run.sh's --time-limit). A
  # table's guest needs time for its boot and Wine's start beside the
  # table's own limit. Making the prefix in a guest takes several times as
  # long as a table (docs/testing.md has the times).
  set(guest_time_limit 1200)
  set(guest_prefix_time_limit 1500)
  # The guest's boot took at most 19 s in docs/testing.md's measurements,
  # on one core beside three busy loops: 60 s leaves room for Wine's start.
  math(EXPR guest_time_needed "${table_time_limit} + 60")
  if(guest_time_limit LESS guest_time_needed)
    message(FATAL_ERROR "a guest's time limit (${guest_time_limit} s) must leave 60 s for its"
      " boot beside the table's (${table_time_limit} s)")
  endif()
  # The RUNNER of wine.sh's prefix mode, after its own "--".
  set(prefix_maker_runner
    -- ${i386} --writable ${CMAKE_BINARY_DIR} --time-limit ${guest_prefix_time_limit} --)
  set(wine_launcher ${i386} --time-limit ${guest_time_limit} --)
else()
  find_tool(WINE wine64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  set(wine_package wine64)
  set(prefix_maker_runner)
  set(wine_launcher)
endif()
# The prefix is made again when wine.sh changes or Wine is installed anew.
# The package's list of files (info/PACKAGE.list, beside its control files)
# stands for the install: dpkg writes it at each install, while the files
# and the control files keep the times that the package gave them.
execute_process(COMMAND dpkg-query --control-path ${wine_package} md5sums
  OUTPUT_VARIABLE wine_installed OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found)
string(REGEX REPLACE "\\.md5sums$" ".list" wine_installed "${wine_installed}")
if(NOT found EQUAL 0 OR NOT EXISTS "${wine_installed}")
  message(FATAL_ERROR "dpkg knows no files of ${wine_package}: install it (bash setup/debian-packages.sh all, as root)")
endif()
# The prefix is a folder, shared read-only by the tests, and its record,
# which the build makes (wine.sh's header says what it holds).
set(prefix_dir ${CMAKE_BINARY_DIR}/wine-prefix)
add_custom_command(OUTPUT ${prefix_dir}.record
  COMMAND ${wine_sh} prefix ${prefix_dir} ${prefix_maker_runner}
  DEPENDS wine.sh ${wine_installed}
  COMMENT "Making the Wine prefix" VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${prefix_dir}.record)
if(TARGET guest_image)
  # The prefix is made in the guest where this kernel runs no 32-bit code;
  # the image is made first whatever this kernel runs.
  add_dependencies(wine_prefix guest_image)
endif()
# Each test makes a prefix of its own from the shared one, so that the
# tests run side by side, each with its own wineserver.
set(wine_runners ${wine_sh} run ${prefix_dir} --prefix ${CMAKE_BINARY_DIR}/wine-@TEST@ --)
add_table_tests(cases RUNNERS ${wine_launcher} ${wine_runners} AFTER --windows --emulator)
if(windows_build STREQUAL "win32")
  # Where this kernel runs 32-bit code, cases runs Wine directly and
  # cases_guest runs the same table once more in the guest, so that both
  # ways keep working. Elsewhere cases runs in the guest, the only way.
  execute_process(COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/guest/i386.sh --probe
    RESULT_VARIABLE kernel_runs_i386)
  if(kernel_runs_i386 EQUAL 0)
    message(STATUS "This kernel runs 32-bit x86 code: cases runs Wine directly, cases_guest in a qemu guest")
    set(before ${table_tests})
    add_table_tests(cases_guest RUNNERS ${wine_launcher} ${wine_runners} AFTER --windows --emulator
      ENVIRONMENT I386_GUEST=1)
    set(guest_tests ${table_tests})
    list(REMOVE_ITEM guest_tests ${before})
  else()
    message(STATUS "This kernel runs no 32-bit x86 code: cases runs Wine in a qemu guest")
    set(guest_tests ${table_tests})
  endif()
  # A guest boots in seconds but emulates every instruction, so it keeps a
  # host thread busy for each of its processors. PROCESSORS makes CTest
  # count them against its parallel level, which the test command sets to
  # the machine's processors: on 2 cores one guest runs at a time. TIMEOUT
  # is a minute more than the guest's own limit, so that run.sh stops the
  # guest first and says why.
  math(EXPR guest_test_timeout "${guest_time_limit} + 60")
  set_tests_properties(${guest_tests} PROPERTIES TIMEOUT ${guest_test_timeout}
    PROCESSORS ${guest_cpus})
endif()

# A run as root can write into the shared prefix, which its permissions
# do not stop: once every Wine test has run, the prefix must still be what
# its record says was made. The check removes the record of a prefix that
# a run changed, so that the next build makes it anew.
set_property(TEST ${table_tests} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
add_test(NAME wine_prefix_unchanged COMMAND ${wine_sh} check ${prefix_dir})
set_tests_properties(wine_prefix_unchanged PROPERTIES FIXTURES_CLEANUP wine_prefix)
# That check notices each kind of change, on copies of the prefix.
add_test(NAME prefix_record
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-prefix-record.sh ${windows_build} ${prefix_dir})

# What running it does not show: the executable's format, that it asks for
# no Windows later than the oldest that its download names
# (cmake/downloads.cmake), that it imports only allowed functions, and
# that its printf is msvcrt.dll's (a build with MinGW's replacement printf
# would pass the case table too).
if(windows_build STREQUAL "win32")
  set(pe_format pei-i386)
else()
  set(pe_format pei-x86-64)
endif()
add_test(NAME windows_executable
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXECUTABLE=$<TARGET_FILE:program>
    -DBUILD=${windows_build} -DFORMAT=${pe_format}
    "-DOLDEST_WINDOWS=${download_${windows_build}_oldest_windows}"
    -DOLDEST_WINDOWS_VERSION=${download_${windows_build}_oldest_windows_version}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check-windows-executable.cmake)
