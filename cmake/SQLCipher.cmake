# SQLCipher from source: distributions' builds lack the full-text options that the module needs.

set(cache_home "$ENV{XDG_CACHE_HOME}")
if(NOT cache_home)
  set(cache_home "$ENV{HOME}/.cache")
endif()
set(QDATA_CACHE_DIR "${cache_home}/qdata" CACHE PATH "Where the prepared SQLCipher source is kept")
set(QDATA_SQLCIPHER_TARBALL "" CACHE FILEPATH "The SQLCipher 4.6.1 source archive; fetched through apt when empty")

set(sqlcipher_dir "${QDATA_CACHE_DIR}/sqlcipher-4.6.1")
execute_process(
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-sqlcipher" "${sqlcipher_dir}" "${QDATA_SQLCIPHER_TARBALL}"
  COMMAND_ERROR_IS_FATAL ANY)

add_library(sqlcipher STATIC "${sqlcipher_dir}/sqlite3.c")
target_include_directories(sqlcipher SYSTEM PUBLIC "${sqlcipher_dir}")
target_compile_definitions(sqlcipher
  PUBLIC
    SQLITE_HAS_CODEC
  PRIVATE
    SQLCIPHER_CRYPTO_OPENSSL
    SQLCIPHER_OMIT_DEFAULT_LOGGING # or a wrong key is reported on the host's standard error
    SQLITE_ENABLE_FTS3
    SQLITE_ENABLE_FTS3_PARENTHESIS
    SQLITE_ENABLE_FTS3_TOKENIZER
    SQLITE_THREADSAFE=1
    SQLITE_TEMP_STORE=2
    SQLITE_MAX_ATTACHED=10
    HAVE_USLEEP
    HAVE_FDATASYNC
    HAVE_LOCALTIME_R)
# Not instrumented: its WAL index is shared without locks by design, which the sanitizers would report. They still
# see its allocations and mutexes.
target_compile_options(sqlcipher PRIVATE -O2 -w -fno-sanitize=all -fno-semantic-interposition)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
