# Runs tessellon-brick-sheet --gltf on a folder that is not there (two levels deep), then on a
# folder that a file stands in the way of.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${SHEET} --gltf ${WORK}/new/models RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "--gltf into a new folder failed (${result}): ${err}")
endif()
foreach(name 4x2.glb 4x2_modular.glb 1x1Pyramid.glb)
  if(NOT EXISTS ${WORK}/new/models/${name})
    message(FATAL_ERROR "--gltf wrote no ${name}: ${out}")
  endif()
endforeach()

file(WRITE ${WORK}/blocked "a file, not a folder")
execute_process(COMMAND ${SHEET} --gltf ${WORK}/blocked/models RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err MATCHES "cannot make the folder")
  message(FATAL_ERROR "--gltf under a file should fail saying why, got ${result}: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
