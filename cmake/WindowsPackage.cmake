# The installed tree on Windows, laid out as a Tcl package folder that Tcl
# finds under its lib folder or on auto_path:
#
#   lib/zemba1<version>/pkgIndex.tcl     loads the DLL of the interpreter's
#                                        pointer size (cmake/pkgIndex-windows.tcl.in)
#   lib/zemba1<version>/zemba1-x86.dll   from a 32-bit build
#   lib/zemba1<version>/zemba1-x64.dll   from a 64-bit build
#   lib/zemba1<version>/zemba1.n         the manual
#
# Each architecture's build installs its own DLL under its own name, so the
# builds of both, installed into one prefix, make the package of both.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZEMBA_WIN_DLL_NAME zemba1-x64.dll)
else()
  set(ZEMBA_WIN_DLL_NAME zemba1-x86.dll)
endif()
set(ZEMBA_WIN_PACKAGE_DIR lib/zemba1${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/cmake/pkgIndex-windows.tcl.in
               ${CMAKE_BINARY_DIR}/pkgindex-windows/pkgIndex.tcl @ONLY)
install(FILES $<TARGET_FILE:zemba1> DESTINATION ${ZEMBA_WIN_PACKAGE_DIR}
        RENAME ${ZEMBA_WIN_DLL_NAME})
install(FILES ${CMAKE_BINARY_DIR}/pkgindex-windows/pkgIndex.tcl
              ${CMAKE_SOURCE_DIR}/doc/zemba1.n
        DESTINATION ${ZEMBA_WIN_PACKAGE_DIR})
