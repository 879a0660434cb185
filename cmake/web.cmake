# The browser edition: configured with emcmake. Libraries built for
# WebAssembly (libspng, zlib, GoogleTest) come from TILEKIT_WEB_DEPS, the
# prefix web/build.sh deps fills; tests run under Node.
if(NOT TILEKIT_WEB_DEPS)
  if(DEFINED ENV{TILEKIT_WEB_DEPS})
    set(TILEKIT_WEB_DEPS "$ENV{TILEKIT_WEB_DEPS}")
  else()
    get_filename_component(TILEKIT_WEB_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-web/deps" ABSOLUTE)
  endif()
endif()
set(TILEKIT_WEB_DEPS "${TILEKIT_WEB_DEPS}" CACHE PATH "Libraries built for WebAssembly")
list(APPEND CMAKE_FIND_ROOT_PATH "${TILEKIT_WEB_DEPS}")

# pkg-config sees only the WebAssembly libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TILEKIT_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The programs' cores, without their commands, which need the graphics
# library; the browser runs them through web/.
set(TILEKIT_PROGRAMS tilepak tilerip tileview tilepick CACHE STRING "Programs to build")
# A build tree configured before tilepick holds the old default in its cache.
if(TILEKIT_PROGRAMS STREQUAL "tilepak;tilerip;tileview")
  set(TILEKIT_PROGRAMS tilepak tilerip tileview tilepick CACHE STRING "Programs to build" FORCE)
endif()

# Memory grows up to MAXIMUM_MEMORY, and an allocation past it must reach
# the code as std::bad_alloc, or a null from malloc: without growth
# emscripten aborts instead, and without -fexceptions at compile and link
# time so does every throw.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1GB)

# Debian's emcc links with JavaScript tools that need Debian's acorn, which a
# node from elsewhere does not look for.
if(EXISTS /usr/share/nodejs/acorn)
  foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  endforeach()
endif()

# emcmake's emulator hands Node a flag that Node 20 refuses, and the 3.1.6
# loader mistakes Node's fetch for a browser's, which cannot read a file.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR CMAKE_CROSSCOMPILING_EMULATOR MATCHES "experimental-wasm-threads")
  find_program(TILEKIT_NODE NAMES node nodejs REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TILEKIT_NODE};--no-experimental-fetch")
endif()
