# The Windows zip: tilekit-<version>-win64/ with the programs, the
# README, the page as one file and every program's manual page as plain
# text with CR LF line ends.

find_program(TILEKIT_GROFF groff REQUIRED)
set(tilekit_pages)
foreach(program ${TILEKIT_PROGRAMS})
  if(TARGET ${program})
    set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
    set(text ${CMAKE_BINARY_DIR}/manual/${program}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${TILEKIT_GROFF} -DPAGE=${page} -DTEXT=${text}
              -P ${CMAKE_CURRENT_LIST_DIR}/render_page.cmake
      DEPENDS ${page} ${CMAKE_CURRENT_LIST_DIR}/render_page.cmake
      VERBATIM)
    list(APPEND tilekit_pages ${text})
  endif()
endforeach()
add_custom_target(manual_text ALL DEPENDS ${tilekit_pages})
install(FILES ${tilekit_pages} DESTINATION manual)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The browser edition as one file that opens from disk, as web/build.sh site
# writes it; packaging/windows.sh builds it first and checks the zip has it.
set(TILEKIT_ONE_FILE_PAGE ${PROJECT_SOURCE_DIR}/build-web/tilekit.html CACHE FILEPATH
    "The page as one file, for the zip")
install(FILES ${TILEKIT_ONE_FILE_PAGE} DESTINATION . OPTIONAL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PRE_BUILD_SCRIPTS)
set(CPACK_STRIP_FILES ON)
