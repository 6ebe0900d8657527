# Records the SHA-256 of the executable that the case table has just
# passed, for tests/check-release-files.sh to compare with the executable in
# the archive. The test that runs this runs only when the table passed, and
# the record is removed before the table runs (tests/CMakeLists.txt).
#
# cmake -DEXECUTABLE=<program> -DRECORD=<file> -P record-tested.cmake

cmake_minimum_required(VERSION 3.25)
file(SHA256 "${EXECUTABLE}" sha256)
file(WRITE "${RECORD}" "${sha256}\n")
message(STATUS "the case table passed on ${EXECUTABLE}, SHA-256 ${sha256}")
