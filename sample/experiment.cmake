# Writes the sample's stored experiment into a build folder: sample.zlb,
# which names the two sample meshes by absolute path (so that it loads from
# wherever Vexlor is started), and its three position files beside it.
#   cmake -DSAMPLE_DIR=<this folder> -DOUT_DIR=<folder to write> -P experiment.cmake
# The error lines are those of the stored runs, for people to read.
if(NOT SAMPLE_DIR OR NOT OUT_DIR)
  message(FATAL_ERROR "experiment.cmake needs SAMPLE_DIR and OUT_DIR")
endif()
get_filename_component(SAMPLE_DIR "${SAMPLE_DIR}" ABSOLUTE)
file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/sample.zlb"
     "Archivos alineados:\n\n${SAMPLE_DIR}/part1.ply\n${SAMPLE_DIR}/part2.ply\n\n"
     "Error cometido en los test:\n\nError ICP:\t\t0.000917\nError ICP Color:\t0.000602\n")
foreach(position PosInicial PosICP PosICPcolor)
  configure_file("${SAMPLE_DIR}/sample_${position}.xf" "${OUT_DIR}/sample_${position}.xf" COPYONLY)
endforeach()
