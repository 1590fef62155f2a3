# The package indexes (cmake/pkgIndex.tcl.in): one for the build tree
# (lappend auto_path to the build folder), copied there when the extension
# is built, and one for the installed tree, where the libraries sit beside
# it. Each lists the file of each package for Tcl 8.6 and for Tcl 9 as a
# build of that Tcl names it (zemba_tcl_library_name), so one index serves
# a folder that holds the builds of both; the Windows package folder, which
# holds both pointer sizes too, gets its own list (WindowsPackage.cmake).

math(EXPR ZEMBA_BITS "8 * ${CMAKE_SIZEOF_VOID_P}")
if(WIN32)
  set(ZEMBA_INDEX_PLATFORM windows)
  set(zemba_lib_prefix "")
  set(zemba_lib_suffix .dll)
else()
  set(ZEMBA_INDEX_PLATFORM unix)
  set(zemba_lib_prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
  set(zemba_lib_suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()

# zemba_index_entries(BASE FOLDER OUT) --
#   Sets OUT to the index's list of BASE's files in a build of this
#   platform and pointer size: "MAJOR BITS PATH" for Tcl 8 and Tcl 9, the
#   path under the folder FOLDER ("" for the index's own folder).
function(zemba_index_entries base folder out)
  set(entries "")
  foreach(major 8 9)
    zemba_tcl_library_name(${base} ${major} name)
    string(APPEND entries
           " ${major} ${ZEMBA_BITS} ${folder}${zemba_lib_prefix}${name}${zemba_lib_suffix}")
  endforeach()
  string(STRIP "${entries}" entries)
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# zemba_package_index(FILE LIBRARIES SERVER_LIBRARIES) --
#   Writes the index FILE for the given lists of the two packages' files
#   (an empty server list leaves zembaserver out).
function(zemba_package_index file libraries server_libraries)
  set(ZEMBA_LIBRARIES "${libraries}")
  set(ZEMBA_SERVER_LIBRARIES "${server_libraries}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/pkgIndex.tcl.in ${file} @ONLY)
endfunction()

zemba_index_entries(zemba1 "" zemba_libs)
set(zemba_server_build "")
set(zemba_server_install "")
if(TARGET zembaserver)
  zemba_index_entries(zembaserver server/ zemba_server_build)
  zemba_index_entries(zembaserver "" zemba_server_install)
endif()
zemba_package_index(${CMAKE_BINARY_DIR}/pkgindex-build/pkgIndex.tcl
                    "${zemba_libs}" "${zemba_server_build}")
zemba_package_index(${CMAKE_BINARY_DIR}/pkgindex-install/pkgIndex.tcl
                    "${zemba_libs}" "${zemba_server_install}")
add_custom_command(TARGET zemba1 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/pkgindex-build/pkgIndex.tcl
          ${CMAKE_BINARY_DIR}/pkgIndex.tcl)
