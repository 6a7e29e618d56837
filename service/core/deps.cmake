# The service core: HTTP (cpp-httplib, with OpenSSL for TLS), Argon2id passwords, TOTP (liboath),
# mail through an SMTP relay (libcurl).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PENNOX_SERVICE_CORE REQUIRED IMPORTED_TARGET cpp-httplib libargon2 liboath)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(pennox_service PUBLIC PkgConfig::PENNOX_SERVICE_CORE CURL::libcurl
  OpenSSL::SSL OpenSSL::Crypto)
