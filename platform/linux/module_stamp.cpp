// Every module's stamp of the build it comes from (module_file.hpp).

extern "C" __attribute__((visibility("default"))) const char* varnex_module_stamp() {
    return VARNEX_BUILD_STAMP;
}
