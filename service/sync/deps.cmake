# The synchronisation benchmark: the endpoints through HTTP beside the back end's own commands on
# the same data (run by hand: build*/bench/pennox_bench_service_sync).
if(PENNOX_BENCH AND PENNOX_TESTS)
  find_package(benchmark REQUIRED)
  find_package(GTest REQUIRED)
  add_executable(pennox_bench_service_sync
    ${PROJECT_SOURCE_DIR}/tests/service/sync/sync_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/service/support/service_process.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/test_store.cpp)
  target_include_directories(pennox_bench_service_sync PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(pennox_bench_service_sync PRIVATE pennox_service GTest::gtest
    benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(pennox_bench_service_sync PRIVATE
    PENNOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PENNOX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(pennox_bench_service_sync PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
