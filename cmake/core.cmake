# The core: the libraries the programs share, which the browser build links
# with nothing but libspng and zlib. None of them may see the graphics
# library: allegro.h comes first on their include path as a header that
# stops the compiler, and configuring fails when a core library links the
# library, whether itself or through another.

function(tilekit_core target)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/no_allegro)
  set_property(GLOBAL APPEND PROPERTY TILEKIT_CORE_TARGETS ${target})
endfunction()

# Every library a core target links, followed through targets; any whose
# name, include directories or definitions speak of the library fails.
function(tilekit_check_core)
  get_property(pending GLOBAL PROPERTY TILEKIT_CORE_TARGETS)
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    set(said "${item}")
    if(TARGET ${item})
      set(properties INTERFACE_LINK_LIBRARIES INTERFACE_INCLUDE_DIRECTORIES
                     INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(type ${item} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND properties LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
      endif()
      foreach(property ${properties})
        get_target_property(value ${item} ${property})
        if(value)
          string(APPEND said " ${value}")
          if(property MATCHES "LINK_LIBRARIES")
            list(APPEND pending ${value})
          endif()
        endif()
      endforeach()
    endif()
    string(REPLACE "${PROJECT_SOURCE_DIR}/cmake/no_allegro" "" said "${said}")
    string(TOLOWER "${said}" said)
    if(said MATCHES "alleg")
      message(FATAL_ERROR "the core must not use the graphics library, but ${item} does: ${said}")
    endif()
  endwhile()
endfunction()
