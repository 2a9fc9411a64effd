# Fuzz corpus replay: in the normal build (no libFuzzer), every file of a fuzz target's corpus
# folder goes through the target's LLVMFuzzerTestOneInput as a CTest test, so seeds and findings
# stay checked on every build. More fuzz targets add one line each below.

# Builds <name>_replay from the fuzz target's source and the replay driver, linked with the
# libraries named after the corpus folder (or the testing library), and runs it over the corpus
# folder as the test <name>_corpus.
function(arbel_add_fuzz_replay name source corpus_dir)
  set(libraries ${ARGN})
  if(NOT libraries)
    set(libraries arbel_test_support)
  endif()
  add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${libraries})
  arbel_set_warnings(${name}_replay)
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${corpus_dir})
  set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

arbel_add_fuzz_replay(reader ${PROJECT_SOURCE_DIR}/fuzz/ReaderFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/reader)
arbel_add_fuzz_replay(xmlscan ${PROJECT_SOURCE_DIR}/fuzz/XMLScanFuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/corpus/xmlscan)
arbel_add_fuzz_replay(objectxml ${PROJECT_SOURCE_DIR}/fuzz/ObjectXMLFuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/corpus/objectxml)
arbel_add_fuzz_replay(attributes ${PROJECT_SOURCE_DIR}/fuzz/AttributesFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/attributes)
arbel_add_fuzz_replay(utf8 ${PROJECT_SOURCE_DIR}/fuzz/Utf8Fuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/utf8)
arbel_add_fuzz_replay(hex ${PROJECT_SOURCE_DIR}/fuzz/HexFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/hex)
arbel_add_fuzz_replay(api ${PROJECT_SOURCE_DIR}/fuzz/ApiFuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/corpus/api)
arbel_add_fuzz_replay(window ${PROJECT_SOURCE_DIR}/fuzz/WindowFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/window)
arbel_add_fuzz_replay(objectroundtrip ${PROJECT_SOURCE_DIR}/fuzz/ObjectRoundTripFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/objectroundtrip)
arbel_add_fuzz_replay(xmldiff ${PROJECT_SOURCE_DIR}/fuzz/XMLDiffFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/xmldiff)
target_link_libraries(xmldiff_replay PRIVATE arbel_expat_support)
arbel_add_fuzz_replay(jsonimport ${PROJECT_SOURCE_DIR}/fuzz/JsonImportFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/jsonimport arbel_tool_core)
arbel_add_fuzz_replay(scandiff ${PROJECT_SOURCE_DIR}/fuzz/ScanDiffFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/fuzz/corpus/scandiff)
