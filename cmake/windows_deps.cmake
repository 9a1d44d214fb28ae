# The libraries of the Windows build, found in QM_WINDOWS_DEPS (made by scripts/build-windows)
# and the mingw-w64 system folders.
set(QM_WINDOWS_DEPS "" CACHE PATH "Folder with the Windows builds of libzip and GoogleTest")
set(QM_SQLITE_SOURCE "" CACHE PATH "Folder with the SQLite amalgamation (sqlite3.c, sqlite3.h)")
set(QM_EMBED_TOOL "" CACHE FILEPATH "The embedding tool built for the build machine")
list(PREPEND CMAKE_PREFIX_PATH ${QM_WINDOWS_DEPS})

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(libzip REQUIRED CONFIG)

enable_language(C)
add_library(qm_sqlite3 STATIC ${QM_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(qm_sqlite3 SYSTEM PUBLIC ${QM_SQLITE_SOURCE})
target_compile_definitions(qm_sqlite3 PRIVATE SQLITE_DQS=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_THREADSAFE=1)
target_compile_options(qm_sqlite3 PRIVATE -w)

add_library(qm_windows_deps INTERFACE)
target_include_directories(qm_windows_deps SYSTEM INTERFACE ${QM_WINDOWS_DEPS}/include)
target_link_libraries(qm_windows_deps INTERFACE
  libzip::zip qm_sqlite3 ZLIB::ZLIB Threads::Threads
  winhttp bcrypt ws2_32 shell32 ole32 advapi32 userenv shlwapi)

# The embedding tool runs during the build, so it is the build machine's.
if(QM_EMBED_TOOL)
  add_executable(qm_embed_tool IMPORTED GLOBAL)
  set_target_properties(qm_embed_tool PROPERTIES IMPORTED_LOCATION ${QM_EMBED_TOOL})
endif()
