# unpack.cmake --
#
#	Unpacks the Windows package zip into a fresh folder, for the package
#	tests to load it from there:
#
#	    cmake -DZIP=FILE.zip -DDIR=FOLDER -P unpack.cmake
#
#	FOLDER is removed first, so nothing of an earlier run is left in it.

cmake_minimum_required(VERSION 3.18)
if(NOT ZIP OR NOT DIR)
  message(FATAL_ERROR "usage: cmake -DZIP=FILE.zip -DDIR=FOLDER -P unpack.cmake")
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${DIR})
