# The downloads: what each runs on, how it is built and tested here, and how
# a person picks one and checks it. The README's table of downloads, the
# release notes and each archive's README.txt are written from these facts.

# Each download, by the end of its archive's name, in the order of the
# tables.
set(downloads linux-x86_64 linux-i686 linux-aarch64 linux-arm linux-riscv64 linux-ppc64le
  linux-s390x linux-mips64el win32 win64)

# How each Linux download is built and tested here; its preset names it
# (PROGRAM_DOWNLOAD) and its toolchain file.
# - musl_specs: the musl-gcc.specs of Debian's musl-dev for its
#   architecture, through which it is linked statically with musl. The
#   path is written in full so that tests/check-packages.sh sees which
#   build uses which musl-dev.
# - musl_source_on: the Debian releases that have no musl-dev for its
#   architecture; there the build makes it from the release's own musl
#   source package (cmake/musl-from-source.cmake), for the architecture
#   that its dpkg names.
# - emulator: the qemu-user program that runs its tests.
# - cpus: qemu's names for the processors to emulate, the oldest that the
#   download's words name first (qemu_cpu, below, gives qemu the -cpu of
#   each). The case table runs once on each.
set(download_linux-x86_64_musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
set(download_linux-i686_musl_specs /usr/lib/i386-linux-musl/musl-gcc.specs)
set(download_linux-i686_emulator qemu-i386)
set(download_linux-i686_cpus pentium2)
set(download_linux-aarch64_musl_specs /usr/lib/aarch64-linux-musl/musl-gcc.specs)
set(download_linux-aarch64_emulator qemu-aarch64)
set(download_linux-aarch64_cpus cortex-a53)
set(download_linux-arm_musl_specs /usr/lib/arm-linux-musleabi/musl-gcc.specs)
set(download_linux-arm_emulator qemu-arm)
set(download_linux-arm_cpus arm926 arm1176)
set(download_linux-riscv64_musl_specs /usr/lib/riscv64-linux-musl/musl-gcc.specs)
set(download_linux-riscv64_musl_source_on 12)
set(download_linux-riscv64_emulator qemu-riscv64)
set(download_linux-riscv64_cpus sifive-u54)
set(download_linux-ppc64le_musl_specs /usr/lib/powerpc64le-linux-musl/musl-gcc.specs)
set(download_linux-ppc64le_emulator qemu-ppc64le)
set(download_linux-ppc64le_cpus power8)
set(download_linux-s390x_musl_specs /usr/lib/s390x-linux-musl/musl-gcc.specs)
set(download_linux-s390x_emulator qemu-s390x)
set(download_linux-s390x_cpus z196-base)
set(download_linux-mips64el_musl_specs /usr/lib/mips64el-linux-musl/musl-gcc.specs)
set(download_linux-mips64el_musl_source_on 13)
set(download_linux-mips64el_emulator qemu-mips64el)
set(download_linux-mips64el_cpus MIPS64R2-generic Loongson-3A1000)

# What qemu's -cpu is given for one of the cpus whose name alone does not
# start it, qemu_cpu_<cpu>. Without KVM, qemu (7.2 in Debian 12, 10.0 in
# Debian 13) refuses each of its models of the z196 while a facility that
# it cannot emulate is on: decimal floating point (dfp, dfphp, pfpo), the
# extensions of hexadecimal floating point (hfpm, hfpue), the DES and SHA-1
# functions of the crypto facility, the parsing and CMPSC enhancements, and
# facilities of the operating system's. The z196's base model with those
# turned off keeps the rest of the z196, and lacks the vector facility of
# the z13 and later: a program built for the z13 stops on it.
set(qemu_cpu_z196-base "z196-base,klmd-sha-1=off,kimd-sha-1=off,km-tdea-192=off,km-tdea-128=off,km-dea=off,kmc-tdea-192=off,kmc-tdea-128=off,kmc-dea=off,kmac-tdea-192=off,kmac-tdea-128=off,kmac-dea=off,dateh2=off,cmpsceh=off,pfpo=off,dfphp=off,dfp=off,emon=off,parseh=off,hfpue=off,hfpm=off,nonqks=off,csske=off,asnlxr=off,tods=off")

# What each runs on, for the people who choose one. A Linux download's words
# must name each of its cpus by its processor_name (checked below).
set(download_linux-x86_64_runs_on "Linux on x86-64 (64-bit PCs)")
set(download_linux-i686_runs_on
  "Linux on 32-bit x86, i686 (Pentium II) or later, or on x86-64 with 32-bit support")
set(download_linux-aarch64_runs_on
  "Linux on 64-bit ARM, Cortex-A53 or later (Raspberry Pi 3 or later with a 64-bit system, ARM servers and laptops)")
set(download_linux-arm_runs_on
  "Linux on 32-bit ARM, ARMv5TE (ARM926) or later, Debian's armel and armhf alike (every Raspberry Pi with a 32-bit system, the Pi 1 and Zero with their ARM1176 included)")
set(download_linux-riscv64_runs_on
  "Linux on 64-bit RISC-V, RV64GC, from the SiFive U54 on (VisionFive 2, Milk-V, Lichee Pi 4A and other boards)")
set(download_linux-ppc64le_runs_on
  "Linux on 64-bit little-endian POWER, POWER8 or later (IBM Power Systems and other POWER servers)")
set(download_linux-s390x_runs_on
  "Linux on IBM Z (s390x), z196 or later (IBM Z mainframes from the zEnterprise 196 on, and LinuxONE)")
set(download_linux-mips64el_runs_on
  "Linux on 64-bit little-endian MIPS, MIPS64r2 or later but not MIPS64r6 (Loongson 3A1000 to 3A4000 and other boards)")
set(download_win32_runs_on "Windows XP or later, 32-bit or 64-bit")
set(download_win64_runs_on "64-bit Windows, Windows XP Professional x64 Edition or later")

# processor_name_<cpu>: what people call each processor that qemu emulates.
set(processor_name_pentium2 "Pentium II")
set(processor_name_cortex-a53 "Cortex-A53")
set(processor_name_arm926 "ARM926")
set(processor_name_arm1176 "ARM1176")
set(processor_name_sifive-u54 "SiFive U54")
set(processor_name_power8 "POWER8")
set(processor_name_z196-base "z196")
set(processor_name_MIPS64R2-generic "MIPS64r2")
set(processor_name_Loongson-3A1000 "Loongson 3A1000")

# What a computer says that tells which download fits it: on Linux, what
# `uname -m` prints and, on Debian and the systems made from it, `dpkg
# --print-architecture`; on Windows, the "System type" in its settings.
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
set(download_linux-ppc64le_uname "ppc64le")
set(download_linux-ppc64le_dpkg "ppc64el")
set(download_linux-s390x_uname "s390x")
set(download_linux-s390x_dpkg "s390x")
# 64-bit MIPS prints mips64 whether it is little-endian or big-endian; the
# download runs only on a little-endian one (README-linux.txt.in says how to
# tell).
set(download_linux-mips64el_uname "mips64 (little-endian)")
set(download_linux-mips64el_dpkg "mips64el")
set(download_win32_system_type "32-bit operating system (the 32-bit zip runs on 64-bit Windows too)")
set(download_win64_system_type "64-bit operating system")

# The commands that check a download against SHA256SUMS, @FILE@ standing
# for the archive's name. The Linux one works with GNU coreutils' sha256sum
# and with BusyBox's, which has no --ignore-missing. On Windows, certutil
# needs Windows 7 and Get-FileHash PowerShell 4. rename_linux gives its name
# back to a download that a browser saved as "NAME (1).tar.gz", @NAME@
# standing for the archive's name without its ending.
set(check_linux "grep ' @FILE@$' SHA256SUMS | sha256sum -c")
set(rename_linux "mv \"@NAME@ (1).tar.gz\" \\\n      @NAME@.tar.gz")
set(check_windows_cmd "certutil -hashfile @FILE@ SHA256")
set(check_windows_powershell "Get-FileHash @FILE@")

# A Windows download's oldest Windows, which its words must name before "or
# later", and that Windows's version, major.minor as a PE header gives it:
# the executable's header may ask for no later one.
set(download_win32_oldest_windows "Windows XP")
set(download_win32_oldest_windows_version 5.1)
set(download_win64_oldest_windows "Windows XP Professional x64 Edition")
set(download_win64_oldest_windows_version 5.2)

# Checks the facts above wherever this file is read, and sets each Linux
# download's C library, download_<download>_c_library: musl.
get_cmake_property(variables VARIABLES)
set(processors_used "")
foreach(download IN LISTS downloads)
  if(download MATCHES "^win")
    set(facts runs_on system_type oldest_windows oldest_windows_version)
  else()
    set(facts runs_on uname dpkg)
  endif()
  foreach(fact IN LISTS facts)
    if("${download_${download}_${fact}}" STREQUAL "")
      message(FATAL_ERROR "cmake/downloads.cmake: the download ${download} has no download_${download}_${fact}")
    endif()
  endforeach()
  set(runs_on "${download_${download}_runs_on}")
  if(download MATCHES "^win")
    if(NOT runs_on MATCHES "(^|, )${download_${download}_oldest_windows} or later")
      message(FATAL_ERROR "cmake/downloads.cmake: what ${download} runs on does not name its oldest"
        " Windows, ${download_${download}_oldest_windows}, \"or later\"")
    endif()
    continue()
  endif()
  # Every Linux download carries musl, so that all say the same of their
  # errors.
  if(NOT download_${download}_musl_specs)
    message(FATAL_ERROR "cmake/downloads.cmake: ${download} has no musl_specs")
  endif()
  set(download_${download}_c_library musl)
  if(DEFINED download_${download}_musl_source_on AND
      NOT download_${download}_dpkg MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "cmake/downloads.cmake: ${download} makes musl from source on Debian"
      " ${download_${download}_musl_source_on}, for the architecture that its dpkg names,"
      " which must be one: ${download_${download}_dpkg}")
  endif()
  if(download_${download}_emulator STREQUAL "" AND NOT download_${download}_cpus STREQUAL "")
    message(FATAL_ERROR "cmake/downloads.cmake: ${download} names cpus and no emulator")
  elseif(NOT download_${download}_emulator STREQUAL "" AND download_${download}_cpus STREQUAL "")
    message(FATAL_ERROR "cmake/downloads.cmake: ${download} names the emulator"
      " ${download_${download}_emulator} and no cpus for it")
  endif()
  foreach(cpu IN LISTS download_${download}_cpus)
    if(NOT DEFINED processor_name_${cpu})
      message(FATAL_ERROR "cmake/downloads.cmake has no processor_name_${cpu}, the name for people"
        " of qemu's -cpu ${cpu}, which ${download}'s tests run on")
    endif()
    if(NOT runs_on MATCHES "(^|[^A-Za-z0-9])${processor_name_${cpu}}([^A-Za-z0-9]|$)")
      message(FATAL_ERROR "cmake/downloads.cmake: what ${download} runs on does not name"
        " ${processor_name_${cpu}} (qemu's -cpu ${cpu}), which its tests run on: ${runs_on}")
    endif()
    list(APPEND processors_used ${cpu})
  endforeach()
endforeach()
foreach(variable IN LISTS variables)
  if(variable MATCHES "^(processor_name|qemu_cpu)_(.+)$")
    list(FIND processors_used "${CMAKE_MATCH_2}" used)
    if(used EQUAL -1)
      message(FATAL_ERROR "cmake/downloads.cmake: ${variable} names a processor that no"
        " download's cpus hold")
    endif()
  endif()
endforeach()

# qemu_cpu(VARIABLE CPU): what qemu's -cpu is given for one of the cpus:
# its qemu_cpu_<cpu>, else its name.
function(qemu_cpu variable cpu)
  if(DEFINED qemu_cpu_${cpu})
    set(${variable} "${qemu_cpu_${cpu}}" PARENT_SCOPE)
  else()
    set(${variable} "${cpu}" PARENT_SCOPE)
  endif()
endfunction()

# download_file(VARIABLE DOWNLOAD VERSION): the file name of the download's
# archive: a zip for Windows, a gzipped tar for Linux.
function(download_file variable download version)
  if(download MATCHES "^win")
    set(${variable} "test-${version}-${download}.zip" PARENT_SCOPE)
  else()
    set(${variable} "test-${version}-${download}.tar.gz" PARENT_SCOPE)
  endif()
endfunction()

# downloads_table(VARIABLE VERSION): the table of downloads, in Markdown.
function(downloads_table variable version)
  set(table "| file | runs on | C library |\n|---|---|---|\n")
  foreach(download IN LISTS downloads)
    download_file(file ${download} "${version}")
    if(download MATCHES "^win")
      set(library "the system's msvcrt.dll")
    else()
      set(library "${download_${download}_c_library}, linked in")
    endif()
    string(APPEND table "| `${file}` | ${download_${download}_runs_on} | ${library} |\n")
  endforeach()
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()
