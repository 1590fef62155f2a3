# Cross build for 32-bit Windows with Debian's mingw-w64 compilers.
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
#         -DZEMBA_TCL=<prefix of a Tcl for Windows>
#
# The POSIX thread model of the compilers is chosen where both exist, so
# the C++ runtime links statically without a winpthread DLL beside it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEMBA_MINGW_TRIPLET i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
