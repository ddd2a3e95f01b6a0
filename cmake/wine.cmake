# Tests of the Windows build run under Wine: CTest runs each test program through the script this configures.
set(VARO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_dirs ${QT6_INSTALL_PREFIX}/bin /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
set(VARO_WINEPATH)
foreach(dir IN LISTS wine_dirs)
  string(REPLACE "/" "\\" dir "Z:${dir}")
  list(APPEND VARO_WINEPATH ${dir})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
# The window tests at twice the pixel density run in a prefix of their own, where Windows scales by 200 %.
set(VARO_WINE_DENSE_ENV "VARO_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix-192;VARO_WINE_LOG_PIXELS=192")
# The prefixes are made once with the build (about 10 s each), so that no test's time includes them.
add_custom_target(wine-prefix ALL COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --boot
  COMMAND ${CMAKE_COMMAND} -E env ${VARO_WINE_DENSE_ENV} ${CMAKE_CROSSCOMPILING_EMULATOR} --boot VERBATIM)
