# Shared part of the mingw-w64 toolchain files: the caller sets
# ZEMBA_MINGW_TRIPLET (i686-w64-mingw32 or x86_64-w64-mingw32).
#
# Tcl for Windows is not found by searching: ZEMBA_TCL names the
# installation prefix of a Tcl 8.6 or 9.0 cross-built with the same
# compilers (lib/tclConfig.sh, include/tcl.h, its stubs library and
# bin/tclsh86.exe or bin/tclsh90.exe; cmake/ZembaTcl.cmake).

# The POSIX thread model where Debian offers both; the C++ runtime and its
# helpers are linked statically, so the DLL needs no compiler DLLs beside it.
foreach(tool gcc g++)
  if(EXISTS /usr/bin/${ZEMBA_MINGW_TRIPLET}-${tool}-posix)
    set(ZEMBA_MINGW_${tool} /usr/bin/${ZEMBA_MINGW_TRIPLET}-${tool}-posix)
  else()
    set(ZEMBA_MINGW_${tool} ${ZEMBA_MINGW_TRIPLET}-${tool})
  endif()
endforeach()
set(CMAKE_C_COMPILER ${ZEMBA_MINGW_gcc})
set(CMAKE_CXX_COMPILER ${ZEMBA_MINGW_g++})
set(CMAKE_RC_COMPILER ${ZEMBA_MINGW_TRIPLET}-windres)
set(ZEMBA_WIDL ${ZEMBA_MINGW_TRIPLET}-widl CACHE STRING "IDL compiler")

set(CMAKE_FIND_ROOT_PATH /usr/${ZEMBA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
