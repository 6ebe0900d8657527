# Run at the end of project() (CMAKE_PROJECT_INCLUDE): gives back the
# user's TMPDIR, which before-project.cmake set aside.
if(DEFINED user_tmpdir)
  set(ENV{TMPDIR} "${user_tmpdir}")
  unset(user_tmpdir)
endif()
