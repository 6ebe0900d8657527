# The downloads, what each runs on and how a person tells which fits and
# checks it, written here once. From here cmake/readme-tables.cmake writes
# the README's table of downloads, cmake/release-notes.cmake the release
# notes, cmake/archive-texts.cmake fills each archive's README.txt, and
# tests/windows.cmake gives the check of a Windows executable's header its
# oldest Windows.

# Each download, by the end of its archive's name (download_file, below), in
# the order of the tables.
set(downloads linux-x86_64 linux-i686 linux-aarch64 linux-arm linux-riscv64 win32 win64)

# The preset that builds each (CMakePresets.json).
set(download_linux-x86_64_preset release)
set(download_linux-i686_preset linux-i386)
set(download_linux-aarch64_preset linux-aarch64)
set(download_linux-arm_preset linux-arm)
set(download_linux-riscv64_preset linux-riscv64)
set(download_win32_preset win32)
set(download_win64_preset win64)

# What each runs on, in words for the people who choose one. A Linux
# download's words name every processor that its preset's tests run on (the
# -cpu of its emulator, and PROGRAM_EMULATOR_MORE_CPUS), by the name below;
# cmake/archive-texts.cmake stops the configure of a build whose processor
# they do not name.
set(download_linux-x86_64_runs_on "Linux on x86-64 (64-bit PCs)")
set(download_linux-i686_runs_on
  "Linux on 32-bit x86, i686 (Pentium II) or later, or on x86-64 with 32-bit support")
set(download_linux-aarch64_runs_on
  "Linux on 64-bit ARM, Cortex-A53 or later (Raspberry Pi 3 or later with a 64-bit system, ARM servers and laptops)")
set(download_linux-arm_runs_on
  "Linux on 32-bit ARM, ARMv5TE (ARM926) or later, Debian's armel and armhf alike (every Raspberry Pi with a 32-bit system, the Pi 1 and Zero with their ARM1176 included)")
set(download_linux-riscv64_runs_on
  "Linux on 64-bit RISC-V, RV64GC, from the SiFive U54 on (VisionFive 2, Milk-V, Lichee Pi 4A and other boards)")
set(download_win32_runs_on "Windows XP or later, 32-bit or 64-bit")
set(download_win64_runs_on "64-bit Windows, Windows XP Professional x64 Edition or later")

# The name for people of each processor that qemu emulates for a test, by
# qemu's name for it.
set(processor_name_pentium2 "Pentium II")
set(processor_name_cortex-a53 "Cortex-A53")
set(processor_name_arm926 "ARM926")
set(processor_name_arm1176 "ARM1176")
set(processor_name_sifive-u54 "SiFive U54")

# What a computer says of itself that tells which download fits it: for
# Linux, what `uname -m` prints and, on Debian and the systems made from it,
# `dpkg --print-architecture`; for Windows, the "System type" that its
# settings show. The archives' README.txt and the release notes list them.
set(download_linux-x86_64_uname "x86_64")
set(download_linux-x86_64_dpkg "amd64")
set(download_linux-i686_uname "i686")
set(download_linux-i686_dpkg "i386")
set(download_linux-aarch64_uname "aarch64")
set(download_linux-aarch64_dpkg "arm64")
set(download_linux-arm_uname "armv8l, armv7l, armv6l, armv5tel, armv5tejl")
set(download_linux-arm_dpkg "armhf, armel")
set(download_linux-riscv64_uname "riscv64")
set(download_linux-riscv64_dpkg "riscv64")
set(download_win32_system_type "32-bit operating system (the 32-bit zip runs on 64-bit Windows too)")
set(download_win64_system_type "64-bit operating system")

# The C library that each Linux download carries, linked in statically:
# musl where Debian 12 has it for the architecture, else glibc.
# cmake/packaging.cmake stops the configure of a build that links another.
# The Windows downloads take the system's msvcrt.dll.
set(download_linux-x86_64_c_library musl)
set(download_linux-i686_c_library musl)
set(download_linux-aarch64_c_library musl)
set(download_linux-arm_c_library musl)
set(download_linux-riscv64_c_library glibc)

# How a person checks a download against SHA256SUMS, @FILE@ standing for the
# archive's name; the archives' README.txt and the release notes give these
# commands. On Linux, one that both GNU coreutils' sha256sum and BusyBox's
# take (BusyBox's, on small systems, has no --ignore-missing); on Windows,
# one for a Command Prompt (certutil, from Windows 7) and one for
# PowerShell (Get-FileHash, from PowerShell 4).
set(check_linux "grep ' @FILE@$' SHA256SUMS | sha256sum -c")
set(check_windows_cmd "certutil -hashfile @FILE@ SHA256")
set(check_windows_powershell "Get-FileHash @FILE@")

# A Windows download's oldest Windows, which its words name before "or
# later", and that Windows's version, major.minor as a PE header gives it:
# the executable's header may ask for no later one.
set(download_win32_oldest_windows "Windows XP")
set(download_win32_oldest_windows_version 5.1)
set(download_win64_oldest_windows "Windows XP Professional x64 Edition")
set(download_win64_oldest_windows_version 5.2)

foreach(system IN LISTS downloads)
  if(system MATCHES "^win")
    set(facts preset runs_on system_type oldest_windows oldest_windows_version)
  else()
    set(facts preset runs_on uname dpkg c_library)
  endif()
  foreach(fact IN LISTS facts)
    if("${download_${system}_${fact}}" STREQUAL "")
      message(FATAL_ERROR "cmake/downloads.cmake: the download ${system} has no download_${system}_${fact}")
    endif()
  endforeach()
  if(system MATCHES "^win" AND NOT download_${system}_runs_on MATCHES
      "(^|, )${download_${system}_oldest_windows} or later")
    message(FATAL_ERROR "cmake/downloads.cmake: what ${system} runs on does not name its oldest"
      " Windows, ${download_${system}_oldest_windows}, \"or later\"")
  endif()
endforeach()

# download_file(VARIABLE SYSTEM VERSION): the file name of the download's
# archive: a zip for Windows, a gzipped tar for Linux.
function(download_file variable system version)
  if(system MATCHES "^win")
    set(${variable} "test-${version}-${system}.zip" PARENT_SCOPE)
  else()
    set(${variable} "test-${version}-${system}.tar.gz" PARENT_SCOPE)
  endif()
endfunction()

# downloads_table(VARIABLE VERSION): the table of downloads, in Markdown.
function(downloads_table variable version)
  set(table "| file | runs on | C library |\n|---|---|---|\n")
  foreach(system IN LISTS downloads)
    download_file(file ${system} "${version}")
    if(system MATCHES "^win")
      set(library "the system's msvcrt.dll")
    else()
      set(library "${download_${system}_c_library}, linked in")
    endif()
    string(APPEND table "| `${file}` | ${download_${system}_runs_on} | ${library} |\n")
  endforeach()
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()
