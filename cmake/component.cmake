# suite_component(NAME [DEPS lib...] [LIBS extra...])
#   One static library per folder, named after it, from every *.cpp of the
#   folder that is not a test (*_test.cpp) nor a program main (*_main.cpp).
#   The folder's *_test.cpp files form one GoogleTest executable NAME_test.
function(suite_component name)
  cmake_parse_arguments(C "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_main.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(mains)
    list(REMOVE_ITEM srcs ${mains})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${C_DEPS} ${C_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${C_DEPS} ${C_LIBS})
  endif()
  if(tests AND GTest_FOUND)
    add_executable(${name}_test ${tests} ${PROJECT_SOURCE_DIR}/cmake/test_env.cpp)
    target_compile_definitions(${name}_test PRIVATE
      SUITE_SOURCE_DIR_VALUE="${PROJECT_SOURCE_DIR}"
      SUITE_BINARY_DIR_VALUE="${PROJECT_BINARY_DIR}")
    target_link_libraries(${name}_test PRIVATE ${name} ${C_TEST_LIBS} GTest::gtest GTest::gtest_main)
    # g++ 12 at -O3 reports std::string concatenations in test bodies as
    # overlapping copies (a known false positive of -Wrestrict) depending
    # on what else the test file inlines.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name}_test PRIVATE -Wno-restrict)
    endif()
    gtest_discover_tests(${name}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# suite_program(NAME SOURCE [DEPS lib...]): a program of the suite or a tool.
function(suite_program name src)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${P_DEPS})
endfunction()

# suite_meta_fixtures(TEST NAME...): the metamodel fixtures of a test
#   program, each testdata/NAME.meta of the folder compiled with metac into
#   testdata/NAME.cmp and NAME.lst of the folder's build directory, before
#   TEST is built.
function(suite_meta_fixtures test)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/testdata)
  file(MAKE_DIRECTORY ${dir})
  set(outs "")
  foreach(name IN LISTS ARGN)
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/testdata/${name}.meta)
    add_custom_command(
      OUTPUT ${dir}/${name}.cmp ${dir}/${name}.lst
      COMMAND metac ${src} ${dir}/${name}.cmp ${dir}/${name}.lst
      DEPENDS metac ${src}
      COMMENT "Compiling the metamodel fixture ${name}"
      VERBATIM)
    list(APPEND outs ${dir}/${name}.cmp)
  endforeach()
  add_custom_target(${test}_metas DEPENDS ${outs})
  add_dependencies(${test} ${test}_metas)
endfunction()

# suite_dict_fixtures(TEST NAME SET [NAME SET ...]): the dictionary fixtures
#   of a test program, each testdata/NAME.dict of the folder built with
#   dictbuild as the dictionary SET ("pcqdd" or "sld") into
#   testdata/NAME/SET.dat and .idx of the folder's build directory, before
#   TEST is built. Field statements name the fields of the build's system
#   forms. The fixtures after the word DERIVED also get the relationship
#   records that saving their entities would derive.
function(suite_dict_fixtures test)
  set(outs "")
  set(args ${ARGN})
  set(derive "")
  set(derive_deps "")
  while(args)
    list(POP_FRONT args name)
    if(name STREQUAL "DERIVED")
      # The fixtures that follow get their relationship records.
      set(derive --derive)
      set(derive_deps ${SUITE_SYS_DIR}/sld.cmp)
      continue()
    endif()
    list(POP_FRONT args set)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/testdata/${name})
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/testdata/${name}.dict)
    file(MAKE_DIRECTORY ${dir})
    add_custom_command(
      OUTPUT ${dir}/${set}.dat ${dir}/${set}.idx
      # Built from its own directory: the set is named by a short relative
      # name (a set's path is at most 59 characters).
      COMMAND dictbuild --forms ${SUITE_SYS_DIR}/ ${derive} ${src} ${set}
      WORKING_DIRECTORY ${dir}
      DEPENDS dictbuild ${src} ${SUITE_SYS_DIR}/formsys.dat ${derive_deps}
      COMMENT "Building the dictionary fixture ${name}"
      VERBATIM)
    list(APPEND outs ${dir}/${set}.dat)
  endwhile()
  add_custom_target(${test}_dicts DEPENDS ${outs})
  # Field statements read the compiled system forms.
  add_dependencies(${test}_dicts suite_forms)
  add_dependencies(${test} ${test}_dicts)
endfunction()

# suite_form_fixtures(TEST SOURCE...): the forms fixtures of a test program,
#   testdata/SOURCE.frm of the folder compiled without the form checks (they
#   may be defective on purpose) into tf/formsys of the folder's build
#   directory, before TEST is built.
function(suite_form_fixtures test)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/tf)
  file(MAKE_DIRECTORY ${dir})
  set(srcs "")
  foreach(name IN LISTS ARGN)
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/testdata/${name}.frm)
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/formsys.dat ${dir}/formsys.idx
    COMMAND formc --unchecked formsys ${srcs}
    WORKING_DIRECTORY ${dir}
    DEPENDS formc ${srcs}
    COMMENT "Compiling the forms fixtures of ${test}"
    VERBATIM)
  add_custom_target(${test}_forms DEPENDS ${dir}/formsys.dat)
  add_dependencies(${test} ${test}_forms)
endfunction()

# suite_graph_fixtures(TEST DIR NAME...): the diagram fixtures of a test
#   program, each testdata/NAME.src of the folder compiled with graphc (and
#   checked against the suite's metamodel) into testdata/DIR/NAME of the
#   folder's build directory, before TEST is built. DIR is usually the
#   directory of the dictionary fixture whose entities name the diagrams.
function(suite_graph_fixtures test dir)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/testdata/${dir})
  file(MAKE_DIRECTORY ${out_dir})
  set(meta_src ${PROJECT_SOURCE_DIR}/suite/meta/sld.meta)
  set(outs "")
  foreach(name IN LISTS ARGN)
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/testdata/${name}.src)
    add_custom_command(
      OUTPUT ${out_dir}/${name}
      COMMAND graphc ${meta_src} ${src} ${out_dir}/${name}
      DEPENDS graphc ${src} ${meta_src}
      COMMENT "Compiling the diagram fixture ${name}"
      VERBATIM)
    list(APPEND outs ${out_dir}/${name})
  endforeach()
  add_custom_target(${test}_graphs_${dir} DEPENDS ${outs})
  add_dependencies(${test} ${test}_graphs_${dir})
endfunction()
