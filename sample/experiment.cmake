# Writes the sample's stored experiment into a build folder: sample.zlb,
# with the two sample meshes named by absolute path (so that it loads from
# wherever Vexlor is started), and its three position files beside it.
#   cmake -DSAMPLE_DIR=<this folder> -DOUT_DIR=<folder to write> -P experiment.cmake
# The stored record sample.zlb.in is the experiment file the program saved,
# its meshes cut to their file names; only those two lines are changed here.
if(NOT SAMPLE_DIR OR NOT OUT_DIR)
  message(FATAL_ERROR "experiment.cmake needs SAMPLE_DIR and OUT_DIR")
endif()
get_filename_component(SAMPLE_DIR "${SAMPLE_DIR}" ABSOLUTE)
file(READ "${SAMPLE_DIR}/sample.zlb.in" stored)
if(NOT stored MATCHES "^(Archivos alineados:\n\n)([^\n/]+)\n([^\n/]+)\n(.*)$")
  message(FATAL_ERROR "${SAMPLE_DIR}/sample.zlb.in does not name two meshes beside it")
endif()
file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/sample.zlb" "${CMAKE_MATCH_1}${SAMPLE_DIR}/${CMAKE_MATCH_2}\n"
     "${SAMPLE_DIR}/${CMAKE_MATCH_3}\n${CMAKE_MATCH_4}")
foreach(position PosInicial PosICP PosICPcolor)
  configure_file("${SAMPLE_DIR}/sample_${position}.xf" "${OUT_DIR}/sample_${position}.xf" COPYONLY)
endforeach()
