// The version of the module, readable in the built file (`strings libappbackup.so`); it is
// not exported, so the host's view of the module stays its two tables.
#ifndef KOVA_MODULE_VERSION
#error "KOVA_MODULE_VERSION comes from the build (project version)"
#endif

[[gnu::used]] static const char kModuleVersion[] = "libappbackup.so version " KOVA_MODULE_VERSION;
