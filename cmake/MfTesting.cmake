# app_add_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [GUI])
# One QtTest program per unit, registered with CTest under a layer label.
# Gui tests run on the offscreen platform.
function(app_add_test name)
  cmake_parse_arguments(T "GUI" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mf_settings Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    MF_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen")
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
