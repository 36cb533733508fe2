# Two extra packaged builds for the update tests, made cheaply from the main build:
#   update-test/old/Varnex.app   version 1.41.0
#   update-test/new/Varnex.app   version 1.42.0
# Both records point at a loopback endpoint and trust a key pair and a CA made here, once per
# build folder. Only the record (app-record/record.cpp), main.cpp and write_plist.cpp are compiled
# again; everything else links the libraries of the main build.
if(NOT VARNEX_DESKTOP)
  return()
endif()

set(VARNEX_UPDATE_TEST_PORT 47831 CACHE STRING
    "Fixed loopback port of the update tests' HTTPS server (127.0.0.1)")
set(update_test_dir ${CMAKE_BINARY_DIR}/update-test)
set(update_test_endpoint "https://127.0.0.1:${VARNEX_UPDATE_TEST_PORT}/app/latest.json")
set(update_test_base_url "https://127.0.0.1:${VARNEX_UPDATE_TEST_PORT}/app")
file(MAKE_DIRECTORY ${update_test_dir}/keys)

function(update_test_must)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out
                  INPUT_FILE /dev/null)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "update test fixtures: ${ARGN} failed (${status}): ${out}")
  endif()
endfunction()

# Made once: regenerating them would change the records and rebuild the bundles each configure.
set(test_key ${update_test_dir}/keys/release.key)
set(test_pub ${update_test_dir}/keys/release.pub)
if(NOT EXISTS ${test_key} OR NOT EXISTS ${test_pub})
  update_test_must(minisign -G -W -f -p ${test_pub} -s ${test_key})
endif()
set(ca ${update_test_dir}/keys/ca.crt)
set(server_cert ${update_test_dir}/keys/server.crt)
set(server_key ${update_test_dir}/keys/server.key)
if(NOT EXISTS ${ca} OR NOT EXISTS ${server_cert} OR NOT EXISTS ${server_key})
  set(ca_key ${update_test_dir}/keys/ca.key)
  set(csr ${update_test_dir}/keys/server.csr)
  set(ext ${update_test_dir}/keys/server.ext)
  update_test_must(openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
    -keyout ${ca_key} -out ${ca} -days 3650 -subj "/CN=Varnex Update Test CA"
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")
  update_test_must(openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
    -keyout ${server_key} -out ${csr} -subj "/CN=127.0.0.1")
  file(WRITE ${ext} "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
  update_test_must(openssl x509 -req -in ${csr} -CA ${ca} -CAkey ${ca_key} -CAcreateserial
    -out ${server_cert} -days 3650 -extfile ${ext})
endif()
execute_process(COMMAND openssl base64 -A -in ${test_pub} OUTPUT_VARIABLE test_pubkey_base64
                RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR test_pubkey_base64 STREQUAL "")
  message(FATAL_ERROR "update test fixtures: cannot read ${test_pub}")
endif()

# main.cpp and write_plist.cpp once, for both builds.
add_library(update_test_main OBJECT ${PROJECT_SOURCE_DIR}/src/main/main.cpp)
target_link_libraries(update_test_main PRIVATE varnex_core varnex_linux)
add_library(update_test_write_plist OBJECT ${PROJECT_SOURCE_DIR}/app-record/write_plist.cpp)
target_include_directories(update_test_write_plist PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(update_test_write_plist PRIVATE varnex_acl)

set(update_test_bundle_targets)
# slot: old or new
function(update_test_build slot version)
  string(REPLACE "." "_" id ${version})
  set(config_dir ${update_test_dir}/record-${version})
  # These shadow the cache variables in this function only.
  set(VARNEX_VERSION ${version})
  set(VARNEX_UPDATE_ENDPOINT ${update_test_endpoint})
  set(VARNEX_UPDATE_PUBKEY ${test_pubkey_base64})
  set(VARNEX_UPDATE_CA_FILE ${ca})
  configure_file(${PROJECT_SOURCE_DIR}/app-record/config.hpp.in ${config_dir}/app-record/config.hpp @ONLY)

  # The record's own objects come first on the link line, so the linker never takes record.o
  # from libvarnex_record.a (its embedded page still comes from there).
  add_library(update_test_record_${id} OBJECT ${PROJECT_SOURCE_DIR}/app-record/record.cpp)
  target_include_directories(update_test_record_${id} BEFORE PRIVATE ${config_dir})
  target_include_directories(update_test_record_${id} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(update_test_record_${id} PRIVATE varnex_acl nlohmann_json::nlohmann_json)

  add_executable(update_test_varnex_${id}
    $<TARGET_OBJECTS:update_test_main> $<TARGET_OBJECTS:update_test_record_${id}>)
  target_link_libraries(update_test_varnex_${id} PRIVATE varnex_core varnex_desktop_loader)
  set_target_properties(update_test_varnex_${id} PROPERTIES
    OUTPUT_NAME varnex RUNTIME_OUTPUT_DIRECTORY ${update_test_dir}/bin-${version})

  add_executable(update_test_write_plist_${id}
    $<TARGET_OBJECTS:update_test_write_plist> $<TARGET_OBJECTS:update_test_record_${id}>)
  target_link_libraries(update_test_write_plist_${id} PRIVATE varnex_record)
  set_target_properties(update_test_write_plist_${id} PROPERTIES
    OUTPUT_NAME write-plist RUNTIME_OUTPUT_DIRECTORY ${update_test_dir}/bin-${version})

  # The bundle: stripped copies keep the packages (and each test's copy) small.
  set(contents ${update_test_dir}/${slot}/Varnex.app/Contents)
  set(engine_dir ${PROJECT_SOURCE_DIR}/tests/updates/engine)
  add_custom_command(OUTPUT ${contents}/Info.plist ${contents}/MacOS/varnex
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${update_test_dir}/${slot}/Varnex.app
    COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/MacOS ${contents}/Frameworks
            ${contents}/Resources/engine
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${contents}/MacOS/varnex $<TARGET_FILE:update_test_varnex_${id}>
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${contents}/Frameworks/$<TARGET_FILE_NAME:varnex_updater_module>
            $<TARGET_FILE:varnex_updater_module>
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${contents}/Frameworks/$<TARGET_FILE_NAME:varnex_desktop_module>
            $<TARGET_FILE:varnex_desktop_module>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/engine/varnex-engine.in
            ${contents}/MacOS/varnex-engine
    COMMAND chmod 755 ${contents}/MacOS/varnex-engine
    COMMAND ${CMAKE_COMMAND} -E copy ${engine_dir}/main.js ${contents}/Resources/engine/main.js
    COMMAND $<TARGET_FILE:update_test_write_plist_${id}> ${contents}/Info.plist varnex
    DEPENDS update_test_varnex_${id} update_test_write_plist_${id} varnex_updater_module
            varnex_desktop_module
            ${engine_dir}/main.js ${PROJECT_SOURCE_DIR}/examples/engine/varnex-engine.in
    COMMENT "Laying out update-test/${slot}/Varnex.app (${version})")
  add_custom_target(update_test_bundle_${slot} ALL DEPENDS ${contents}/Info.plist)
endfunction()

update_test_build(old 1.41.0)
update_test_build(new 1.42.0)
