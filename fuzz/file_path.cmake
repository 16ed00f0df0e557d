vl_fuzz_target(file_path LIBS vl_services)
