# What every target of ours shares, and only ours: third-party code built here (GoogleTest from
# source in the Windows build) keeps its own flags, so a new compiler's warnings in someone else's
# code cannot stop our build.

# The warnings, and -Werror when DONATION_TALLY_WERROR is on. Each of our targets links this
# PRIVATE-ly: the flags reach its own sources, never those of a target that links it.
add_library(donation_tally_warnings INTERFACE)
# C++ only: the resource compiler of the Windows programs takes no such flags.
if(MSVC)
  set(warnings /W4 $<$<BOOL:${DONATION_TALLY_WERROR}>:/WX>)
else()
  set(warnings -Wall -Wextra -Wpedantic $<$<BOOL:${DONATION_TALLY_WERROR}>:-Werror>)
endif()
target_compile_options(donation_tally_warnings INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${warnings}>")

# donation_tally_public_headers(TARGET HEADER...): TARGET and whatever links it include each HEADER
# (a path from the repository's root, such as tally/error.h) by that path, and nothing else of the
# repository. A folder in the build tree holds a one-line header for each that includes the real one,
# so the sources stay where they are and the folders beside them stay out of reach.
function(donation_tally_public_headers target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-include)
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${target}: no header ${header}")
    endif()
    # A path relative to the forwarding header itself, so that no header of the build names the
    # folder the sources were checked out in. Written only when it changes, so configuring again
    # rebuilds nothing.
    cmake_path(GET header PARENT_PATH headerFolder)
    file(RELATIVE_PATH real ${dir}/${headerFolder} ${PROJECT_SOURCE_DIR}/${header})
    file(CONFIGURE OUTPUT ${dir}/${header} CONTENT "#pragma once\n#include \"${real}\"\n")
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# Fails the configuration when a target compiled from our sources does not link
# donation_tally_warnings, so a new target cannot slip by without the warnings. Folders outside the
# repository (third-party code) are not looked at.
function(donation_tally_check_warnings dir)
  get_directory_property(sourceDir DIRECTORY ${dir} SOURCE_DIR)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${sourceDir}" ours)
  if(NOT ours)
    return()
  endif()
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT "donation_tally_warnings" IN_LIST links)
        message(FATAL_ERROR "${target} does not link donation_tally_warnings (cmake/OwnTargets.cmake)")
      endif()
    endif()
  endforeach()
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    donation_tally_check_warnings(${subdir})
  endforeach()
endfunction()
