# The service core: HTTP (cpp-httplib, with OpenSSL for TLS; answers packed with zstd or Brotli),
# Argon2id passwords, TOTP (liboath), mail through an SMTP relay (libcurl), IDNA for the
# domains of e-mail addresses (libidn2).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PENNOX_SERVICE_CORE REQUIRED IMPORTED_TARGET cpp-httplib libargon2 liboath libzstd libidn2)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(pennox_service PUBLIC PkgConfig::PENNOX_SERVICE_CORE CURL::libcurl
  OpenSSL::SSL OpenSSL::Crypto)

# The load test: run by hand (20 s, 200 clients; or --abuse); short bounded smoke runs in the test suite.
add_executable(ostrane-service-load ${CMAKE_CURRENT_SOURCE_DIR}/core/main_load.cpp)
target_include_directories(ostrane-service-load PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(ostrane-service-load PRIVATE PkgConfig::PENNOX_SERVICE_CORE OpenSSL::SSL
  OpenSSL::Crypto Threads::Threads PkgConfig::LIBZIP)
set_target_properties(ostrane-service-load PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(PENNOX_TESTS)
  add_test(NAME service_load_smoke
    COMMAND ${CMAKE_BINARY_DIR}/ostrane-service-load --seconds 2 --clients 20 --accounts 4 --light)
  set_tests_properties(service_load_smoke PROPERTIES TIMEOUT 120)
  # The service keeps serving another client under slow, idle and oversized connections, and
  # keeps none of its own memory per refused request. The sanitizers' own memory puts the absolute
  # bound out of reach; the growth is bounded still, with room for the sanitizer's state of every
  # worker thread, which the one author's slow uploads may wake all at once (up to some 90 MB).
  set(pennox_abuse_memory "")
  if(PENNOX_SANITIZE)
    set(pennox_abuse_memory --max-rss-mb 0 --max-growth-mb 160)
  endif()
  add_test(NAME service_abuse_smoke
    COMMAND ${CMAKE_BINARY_DIR}/ostrane-service-load --abuse --seconds 3 --light ${pennox_abuse_memory})
  set_tests_properties(service_abuse_smoke PROPERTIES TIMEOUT 120)
  # Ten authors refreshing as the desktop does, for two seconds; the sanitizers slow every
  # refresh several times, so there only errors fail it.
  set(pennox_sync_refresh "")
  if(PENNOX_SANITIZE)
    set(pennox_sync_refresh --max-refresh-ms 0)
  endif()
  add_test(NAME service_sync_smoke
    COMMAND ${CMAKE_BINARY_DIR}/ostrane-service-load --sync --authors 10 --seconds 2 --light ${pennox_sync_refresh})
  set_tests_properties(service_sync_smoke PROPERTIES TIMEOUT 180)
  # clang's address sanitizer gives each of the load's hundreds of threads a second stack of its
  # own (for returns from a frame), which is its memory, not the service's.
  if(PENNOX_SANITIZE)
    # Its quarantine holds back what is freed, up to 256 MB and 1 MB more per thread by default:
    # a few MB of it here, so that the service's own memory shows what the service keeps.
    set_tests_properties(service_abuse_smoke PROPERTIES
      ENVIRONMENT_MODIFICATION
        "ASAN_OPTIONS=string_append::detect_stack_use_after_return=0:quarantine_size_mb=8:thread_local_quarantine_size_kb=16")
  endif()
endif()
