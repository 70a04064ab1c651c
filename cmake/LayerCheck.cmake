# The layer rule: common/, datastore/ and core/ are plain C++ below the Qt
# programs. velmo_plain_layer(target folder...) makes the build of target fail
# when a source under the folders includes a Qt header, or when the target
# links a Qt library.
function(velmo_plain_layer target)
  string(REPLACE ";" "|" folders "${ARGN}")
  add_custom_target(${target}_layer_check
    COMMAND ${CMAKE_COMMAND} -DFOLDERS=${folders} -DTARGET=${target}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoQt.cmake
    COMMENT "Checking that ${target} includes no Qt header"
    VERBATIM)
  add_dependencies(${target} ${target}_layer_check)
  # Checked once every target is defined (its links are known by then).
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _velmo_check_links [[${target}]])")
endfunction()

function(_velmo_check_links target)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt[0-9]*::")
      message(FATAL_ERROR "${target} links ${t}: common/, datastore/ and core/ stay free of Qt")
    endif()
    if(TARGET ${t})
      get_target_property(libs ${t} LINK_LIBRARIES)
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      foreach(l IN LISTS libs ilibs)
        if(l AND NOT l MATCHES "-NOTFOUND$")
          list(APPEND todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
