# The Tcl that the build compiles and tests against.
#
#   -DZEMBA_TCL=DIR   the folder that holds that Tcl's tclConfig.sh, or the
#                     installation prefix whose lib/ holds it (a Tcl 8.6 or
#                     9.0, for this host or cross-built for Windows)
#   no ZEMBA_TCL      the system's Tcl 8.6, found by CMake's FindTCL (for
#                     a cross build, the older -DZEMBA_TCL_WIN_DIR=PREFIX)
#
# Sets TCL_INCLUDE_PATH, TCL_STUB_LIBRARY, TCL_LIBRARY (the Tcl library that
# host programs such as the unit tests link), ZEMBA_TCLSH (that Tcl's shell),
# ZEMBA_TCL_VERSION (8.6, 9.0) and ZEMBA_TCL_MAJOR, and the function
# zemba_tcl_library_name below.

set(ZEMBA_TCL "" CACHE PATH
    "The Tcl to build against: its tclConfig.sh folder or its prefix (empty: the system's Tcl 8.6)")
if(NOT ZEMBA_TCL AND WIN32 AND CMAKE_CROSSCOMPILING)
  set(ZEMBA_TCL_WIN_DIR "" CACHE PATH
      "Installation prefix of a Tcl built for Windows (the older name of ZEMBA_TCL)")
  if(NOT ZEMBA_TCL_WIN_DIR)
    message(FATAL_ERROR "A cross build needs -DZEMBA_TCL=PREFIX of a Tcl built for Windows (lib/tclConfig.sh)")
  endif()
  set(ZEMBA_TCL_SELECTED ${ZEMBA_TCL_WIN_DIR})
else()
  set(ZEMBA_TCL_SELECTED ${ZEMBA_TCL})
endif()

# zemba_tcl_config_value(CONFIG NAME OUT) --
#   Sets OUT to the value of NAME='...' in the tclConfig.sh text CONFIG.
function(zemba_tcl_config_value config name out)
  if(config MATCHES "(^|\n)${name}='([^'\n]*)'")
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

if(ZEMBA_TCL_SELECTED)
  if(EXISTS ${ZEMBA_TCL_SELECTED}/tclConfig.sh)
    set(ZEMBA_TCL_CONFIG ${ZEMBA_TCL_SELECTED}/tclConfig.sh)
  elseif(EXISTS ${ZEMBA_TCL_SELECTED}/lib/tclConfig.sh)
    set(ZEMBA_TCL_CONFIG ${ZEMBA_TCL_SELECTED}/lib/tclConfig.sh)
  else()
    message(FATAL_ERROR "${ZEMBA_TCL_SELECTED} holds no tclConfig.sh, nor does its lib/")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEMBA_TCL_CONFIG})
  file(READ ${ZEMBA_TCL_CONFIG} config)
  zemba_tcl_config_value("${config}" TCL_VERSION ZEMBA_TCL_VERSION)
  zemba_tcl_config_value("${config}" TCL_MAJOR_VERSION ZEMBA_TCL_MAJOR)
  zemba_tcl_config_value("${config}" TCL_EXEC_PREFIX exec_prefix)
  zemba_tcl_config_value("${config}" TCL_INCLUDE_SPEC include_spec)
  zemba_tcl_config_value("${config}" TCL_STUB_LIB_PATH TCL_STUB_LIBRARY)
  zemba_tcl_config_value("${config}" TCL_LIB_SPEC lib_spec)
  string(REGEX REPLACE "^-I" "" TCL_INCLUDE_PATH "${include_spec}")
  string(REGEX MATCH "-L([^ ]+) -l([^ ]+)" lib_match "${lib_spec}")
  if(WIN32)
    set(TCL_LIBRARY ${CMAKE_MATCH_1}/lib${CMAKE_MATCH_2}.dll.a)
    string(REPLACE "." "" nodot ${ZEMBA_TCL_VERSION})
    set(ZEMBA_TCLSH ${exec_prefix}/bin/tclsh${nodot}.exe)
  else()
    set(TCL_LIBRARY
        ${CMAKE_MATCH_1}/${CMAKE_SHARED_LIBRARY_PREFIX}${CMAKE_MATCH_2}${CMAKE_SHARED_LIBRARY_SUFFIX})
    set(ZEMBA_TCLSH ${exec_prefix}/bin/tclsh${ZEMBA_TCL_VERSION})
  endif()
  foreach(file ${TCL_INCLUDE_PATH}/tcl.h ${TCL_STUB_LIBRARY})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${ZEMBA_TCL_CONFIG} names ${file}, which is missing")
    endif()
  endforeach()
else()
  # -DTCL_INCLUDE_PATH=, -DTCL_LIBRARY= and -DTCL_STUB_LIBRARY= choose
  # another (an installed Tcl 9 on Windows, say); tcl.h tells its version.
  find_package(TCL REQUIRED)
  find_package(TclStub REQUIRED)
  file(STRINGS ${TCL_INCLUDE_PATH}/tcl.h version_line
       REGEX "^#define[ \t]+TCL_VERSION[ \t]+\"[0-9.]+\"")
  string(REGEX MATCH "[0-9]+\\.[0-9]+" ZEMBA_TCL_VERSION "${version_line}")
  string(REGEX MATCH "^[0-9]+" ZEMBA_TCL_MAJOR "${ZEMBA_TCL_VERSION}")
  string(REPLACE "." "" nodot "${ZEMBA_TCL_VERSION}")
  find_program(ZEMBA_TCLSH NAMES tclsh${ZEMBA_TCL_VERSION} tclsh${nodot} tclsh)
endif()
if(NOT ZEMBA_TCL_MAJOR MATCHES "^(8|9)$")
  message(FATAL_ERROR "Tcl ${ZEMBA_TCL_VERSION} is neither 8.6 nor 9.x")
endif()
message(STATUS "Building against Tcl ${ZEMBA_TCL_VERSION} (${TCL_INCLUDE_PATH})")

# zemba_tcl_library_name(BASE MAJOR OUT) --
#   Sets OUT to the name, without prefix and suffix, of the library BASE
#   built for Tcl MAJOR: Tcl 9 looks for tcl9BASE first (libtcl9zemba1.so,
#   tcl9zemba1.dll), and 8.6 takes the plain name, so both stand in one folder.
function(zemba_tcl_library_name base major out)
  if(major EQUAL 9)
    set(${out} tcl9${base} PARENT_SCOPE)
  else()
    set(${out} ${base} PARENT_SCOPE)
  endif()
endfunction()

# zemba_tcl_module(TARGET DEF) --
#   Makes the shared library TARGET a loadable Tcl package for the Tcl it is
#   built against: its name as zemba_tcl_library_name gives it, hidden
#   symbols, and on Windows no "lib" prefix and the exports of the module
#   definition file DEF alone.
function(zemba_tcl_module target def)
  zemba_tcl_library_name(${target} ${ZEMBA_TCL_MAJOR} name)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE ${def})
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()
