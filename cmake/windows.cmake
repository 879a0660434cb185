# Windows: executables that need no DLL beyond those Windows ships, laid out
# flat for the zip, and run under Wine for the tests when cross-built.

# libstdc++, libgcc and winpthread go into each executable.
add_link_options(-static)

# The programs sit at the top of the zip, beside the README and the pages.
set(CMAKE_INSTALL_BINDIR .)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TILEKIT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(TILEKIT_WINE)
    set(TILEKIT_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine.sh.in ${CMAKE_BINARY_DIR}/wine.sh @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine.sh)
    # Wine's first start builds the prefix, which takes a while: better now
    # than while a test program lists its tests.
    if(NOT EXISTS ${TILEKIT_WINEPREFIX}/system.reg)
      execute_process(COMMAND ${CMAKE_BINARY_DIR}/wine.sh --start)
    endif()
  endif()
endif()
