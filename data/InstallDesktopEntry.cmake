# Runs when installing: writes the desktop entry with the program's full
# path under the prefix of this install and installs it.
set(RINGSHOT_EXEC "${CMAKE_INSTALL_PREFIX}/${RINGSHOT_INSTALL_BINDIR}/ringshot")
string(REGEX REPLACE "/+" "/" RINGSHOT_EXEC "${RINGSHOT_EXEC}")
# The Exec rules: a path with blanks or other reserved characters goes in
# double quotes, with " ` $ \ escaped by a backslash; a literal % is %%. The
# key's value is a string, in which each backslash is written twice.
string(REPLACE "%" "%%" RINGSHOT_EXEC "${RINGSHOT_EXEC}")
if(RINGSHOT_EXEC MATCHES "[^-A-Za-z0-9_./+%,:@]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" RINGSHOT_EXEC "${RINGSHOT_EXEC}")
  string(REPLACE "\\" "\\\\" RINGSHOT_EXEC "${RINGSHOT_EXEC}")
  set(RINGSHOT_EXEC "\"${RINGSHOT_EXEC}\"")
endif()
configure_file("${RINGSHOT_DESKTOP_IN}" "${RINGSHOT_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${RINGSHOT_APPLICATIONS_DIR}" TYPE FILE
     FILES "${RINGSHOT_DESKTOP_OUT}")
