// Marks the few symbols that the host reaches in the loaded module. Everything else is built
// with hidden visibility, and module/exports.map keeps the exported set exact.
#pragma once

#define APPBACKUP_EXPORT __attribute__((visibility("default")))
