# Included for a download whose musl_source_on names Debian releases
# (cmake/downloads.cmake). On those releases, which have no musl-dev for
# its architecture, it makes musl-dev at configure time from the release's
# own musl source package, into the build folder (cmake/musl-from-source.sh
# says how), and sets program_musl_specs to its specs file. Elsewhere it
# leaves the specs of Debian's package.
#
# What it made is kept: a later configure makes it again only when the
# script or the cross compiler has changed, which the stamp file records,
# or when a run did not finish.
set(os_release "")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID)=")
endif()
if(NOT "ID=debian" IN_LIST os_release)
  return()
endif()
list(FILTER os_release INCLUDE REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([^\"]*)\"?$" "\\1" this_release "${os_release}")
if(NOT this_release IN_LIST download_${PROGRAM_DOWNLOAD}_musl_source_on)
  return()
endif()

set(musl_arch ${download_${PROGRAM_DOWNLOAD}_dpkg})
set(musl_script ${CMAKE_CURRENT_LIST_DIR}/musl-from-source.sh)
set(musl_folder ${CMAKE_BINARY_DIR}/musl)
set(musl_stamp ${musl_folder}/made-by)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${musl_script})

execute_process(COMMAND dpkg-architecture -a ${musl_arch} -qDEB_HOST_GNU_TYPE
  OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dpkg-architecture knows no architecture ${musl_arch}"
    " (download_${PROGRAM_DOWNLOAD}_dpkg), or is missing: install the Debian package dpkg-dev"
    " (bash setup/debian-packages.sh all, as root)")
endif()
execute_process(COMMAND ${gnu_type}-gcc --version
  OUTPUT_VARIABLE gcc_version ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${gnu_type}-gcc not found: install the Debian packages that"
    " setup/debian-packages.sh names (bash setup/debian-packages.sh all, as root)")
endif()
string(REGEX REPLACE "\n.*" "" gcc_version "${gcc_version}")
file(SHA256 ${musl_script} script_sha256)
set(made_by "${script_sha256}\n${gcc_version}\n")

# Two configures of the same folder at once make it once.
file(MAKE_DIRECTORY ${musl_folder})
file(LOCK ${musl_folder} DIRECTORY GUARD FILE TIMEOUT 1800)
set(made_before "")
if(EXISTS ${musl_stamp})
  file(READ ${musl_stamp} made_before)
endif()
if(NOT made_before STREQUAL made_by)
  file(REMOVE ${musl_stamp})
  message(STATUS "musl-dev for ${musl_arch}: making it from Debian ${this_release}'s source"
    " package (log: ${musl_folder}.log)")
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MUSL_JOBS=${jobs}
    bash ${musl_script} ${musl_arch} ${musl_folder}
    OUTPUT_FILE ${musl_folder}.log ERROR_FILE ${musl_folder}.log RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "musl-dev for ${musl_arch} could not be made: ${musl_folder}.log says why")
  endif()
  file(WRITE ${musl_stamp} "${made_by}")
endif()
file(LOCK ${musl_folder} DIRECTORY RELEASE)
file(GLOB program_musl_specs ${musl_folder}/root/usr/lib/*/musl-gcc.specs)
