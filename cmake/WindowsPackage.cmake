# The installed tree on Windows, laid out as a Tcl package folder that Tcl
# finds under its lib folder or on auto_path:
#
#   lib/zemba1-<version>/pkgIndex.tcl         loads the DLL of the running
#                                             Tcl and pointer size
#                                             (cmake/pkgIndex.tcl.in)
#   lib/zemba1-<version>/zemba1-x86.dll       Tcl 8.6, 32-bit
#   lib/zemba1-<version>/zemba1-x64.dll       Tcl 8.6, 64-bit
#   lib/zemba1-<version>/tcl9zemba1-x86.dll   Tcl 9, 32-bit
#   lib/zemba1-<version>/tcl9zemba1-x64.dll   Tcl 9, 64-bit
#   lib/zemba1-<version>/NAME.dll.debug       the debugging information of
#                                             each, which its DLL names
#   lib/zemba1-<version>/zemba1.n             the manual
#
# Each build installs its own DLL under its Tcl's and architecture's name,
# stripped of its debugging information, which goes into a file of its own
# that the DLL links to by name (gdb finds it beside the DLL). The builds
# of both Tcls and both architectures, installed into one prefix, make the
# package of all four. The server package, where it is built for Windows,
# goes into the same folder the same way (zembaserver-x86.dll, ...).

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZEMBA_WIN_ARCH x64)
else()
  set(ZEMBA_WIN_ARCH x86)
endif()
set(ZEMBA_WIN_PACKAGE_DIR lib/zemba1-${PROJECT_VERSION})
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy of the cross compilers is needed to strip the DLLs")
endif()

# zemba_windows_entries(BASE OUT) --
#   Sets OUT to the package index's list of BASE's four DLLs.
function(zemba_windows_entries base out)
  set(entries "")
  foreach(major 8 9)
    zemba_tcl_library_name(${base} ${major} name)
    string(APPEND entries " ${major} 32 ${name}-x86.dll ${major} 64 ${name}-x64.dll")
  endforeach()
  string(STRIP "${entries}" entries)
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# zemba_windows_package_library(TARGET BASE) --
#   After each build of TARGET (of any folder), makes its stripped copy and
#   its debugging information under the package's name in package/ of the
#   build tree, and installs both into the package folder.
function(zemba_windows_package_library target base)
  zemba_tcl_library_name(${base} ${ZEMBA_TCL_MAJOR} name)
  set(dll ${CMAKE_BINARY_DIR}/package/${name}-${ZEMBA_WIN_ARCH}.dll)
  add_custom_command(OUTPUT ${dll} ${dll}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${dll}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${dll}.debug
            $<TARGET_FILE:${target}> ${dll}
    DEPENDS ${target}
    VERBATIM)
  add_custom_target(${target}_package ALL DEPENDS ${dll} ${dll}.debug)
  install(FILES ${dll} ${dll}.debug DESTINATION ${ZEMBA_WIN_PACKAGE_DIR})
endfunction()

zemba_windows_entries(zemba1 zemba_win_libs)
zemba_windows_package_library(zemba1 zemba1)
set(zemba_win_server_libs "")
set(zemba_win_manuals ${CMAKE_SOURCE_DIR}/doc/zemba1.n)
if(TARGET zembaserver)
  zemba_windows_entries(zembaserver zemba_win_server_libs)
  zemba_windows_package_library(zembaserver zembaserver)
  list(APPEND zemba_win_manuals ${CMAKE_SOURCE_DIR}/doc/zembaserver.n)
endif()
zemba_package_index(${CMAKE_BINARY_DIR}/pkgindex-windows/pkgIndex.tcl
                    "${zemba_win_libs}" "${zemba_win_server_libs}")
install(FILES ${CMAKE_BINARY_DIR}/pkgindex-windows/pkgIndex.tcl ${zemba_win_manuals}
        DESTINATION ${ZEMBA_WIN_PACKAGE_DIR})
