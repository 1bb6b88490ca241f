# Run by the build after the ANTLR tool (cmake/KQM.cmake): the generated
# headers include the runtime through KQMAntlr4Runtime.h instead of the
# runtime's "antlr4-runtime.h" (why: cmake/KQM.cmake). Nothing else changes.
# Usage: cmake -DKQM_GENERATED_DIR=<folder> -P KQMRuntimeInclude.cmake
foreach(name KQMLexer KQMParser KQMListener KQMBaseListener)
  set(header "${KQM_GENERATED_DIR}/${name}.h")
  file(READ "${header}" text)
  string(REPLACE "#include \"antlr4-runtime.h\"" "#include \"KQMAntlr4Runtime.h\"" text "${text}")
  file(WRITE "${header}" "${text}")
endforeach()
