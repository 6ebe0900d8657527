# Included at the end of project() (before-project.cmake says why): the
# user's TMPDIR again, for everything after it.
if(DEFINED user_tmpdir)
  set(ENV{TMPDIR} "${user_tmpdir}")
  unset(user_tmpdir)
endif()
