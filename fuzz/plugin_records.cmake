vl_fuzz_target(plugin_records LIBS vl_acquire)
