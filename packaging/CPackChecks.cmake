# Read by cpack before it packages. Without dpkg-shlibdeps CPack would make a
# package that depends on none of the libraries the program links, and
# without file it stops with a message that does not say what to install.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(RINGSHOT_SHLIBDEPS dpkg-shlibdeps)
  find_program(RINGSHOT_FILE file)
  if(NOT RINGSHOT_SHLIBDEPS OR NOT RINGSHOT_FILE)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps and file: "
                        "install the packages dpkg-dev and file (./play package does).")
  endif()
endif()
